/*
 * Each reader looks the member up through find_member and then checks its JSON kind before calling
 * the matching getter, since RapidJSON getters require the right kind.
 */
#include "config/json_readers.h"

namespace config {
namespace {

const rapidjson::Value* find_member(const rapidjson::Value& object, const char* name) {
  if (!object.IsObject()) return nullptr;
  // FindMember searches from the front, so the first of two equal names counts.
  const auto it = object.FindMember(name);
  return it == object.MemberEnd() ? nullptr : &it->value;
}

}  // namespace

std::string get_json_string(const rapidjson::Value& object, const char* name) {
  const rapidjson::Value* member = find_member(object, name);
  if (!member || !member->IsString()) return {};
  // Passing the length keeps text after an embedded NUL.
  return std::string(member->GetString(), member->GetStringLength());
}

bool get_json_bool(const rapidjson::Value& object, const char* name) {
  const rapidjson::Value* member = find_member(object, name);
  if (!member) return false;
  if (member->IsBool()) return member->GetBool();
  if (member->IsInt()) return member->GetInt() != 0;
  // Reached by integers above the signed range: 3000000000 is true here, while 5000000000 fits
  // neither test and gives false.
  if (member->IsUint()) return member->GetUint() != 0;
  return false;
}

std::int64_t get_json_int64(const rapidjson::Value& object, const char* name) {
  const rapidjson::Value* member = find_member(object, name);
  // A number written as 1.5 is no integer and gives 0.
  if (!member || !member->IsInt64()) return 0;
  return member->GetInt64();
}

}  // namespace config
