/*
 * Turns a JSON text into four arrays indexed directly by key, then answers reads from them. The
 * constructor runs one parse function per section, and each goes through parse_section with its
 * own reader. Value and feature reads look in the attached override record first, but only while
 * external_url_config is on in the parsed table. The parsed tables are not written after
 * construction, so only the record pointer and its flag are guarded, by a spin lock that
 * locked_record and set_external take briefly.
 */
#include "config/config.h"

#include <optional>

#include <rapidjson/document.h>

#include "config/json_readers.h"
#include "config/key_tables.h"

namespace config {

// Held only while external_record and external_set are read or replaced.
class configuration::lock_guard {
 public:
  // exchange returns the previous word, so reading 0 means this thread took the lock and reading 1
  // means another holder exists. The lock is not recursive: a second guard on the same thread
  // would spin forever.
  explicit lock_guard(std::atomic<std::int32_t>& word) : word_(word) {
    while (word_.exchange(1, std::memory_order_seq_cst) != 0) {
    }
  }
  // The release store publishes the writes made under the lock to the thread whose exchange next
  // reads 0.
  ~lock_guard() { word_.store(0, std::memory_order_release); }
  lock_guard(const lock_guard&) = delete;
  lock_guard& operator=(const lock_guard&) = delete;

 private:
  std::atomic<std::int32_t>& word_;
};

namespace {

template <class Key, class Value, std::size_t N>
using table = std::array<entry<Key, Value>, N>;

template <class Key, class Value, std::size_t N>
bool keys_in_order(const table<Key, Value, N>& entries) {
  for (std::size_t i = 1; i < N; ++i)
    if (entries[i].key < entries[i - 1].key) return false;
  return true;
}

// Reads one section with `read(section_value, position)`. Nothing when the
// root is no object, the section is missing or its keys fail the order check.
template <class Key, class Value, std::size_t N, class Reader>
std::optional<table<Key, Value, N>> parse_section(const rapidjson::Value& root, const char* name, Reader read) {
  // FindMember requires an object, so a root such as an array or a number is turned away first.
  if (!root.IsObject()) return std::nullopt;
  const auto section = root.FindMember(name);
  if (section == root.MemberEnd()) return std::nullopt;
  table<Key, Value, N> entries;
  for (std::size_t i = 0; i < N; ++i) {
    // The key equals the array position, which is what lets the lookups index by key instead of
    // searching.
    entries[i].key = static_cast<Key>(i);
    // A section that is present but is no object still succeeds: the JSON readers give their
    // defaults, so the table is filled with empty texts, zeros or false.
    entries[i].value = read(section->value, i);
  }
  if (!keys_in_order(entries)) return std::nullopt;
  return entries;
}

auto parse_urls(const rapidjson::Value& root) {
  return parse_section<urls, std::string, url_count>(
      root, "urls", [](const rapidjson::Value& v, std::size_t i) { return get_json_string(v, url_names[i]); });
}

auto parse_values(const rapidjson::Value& root) {
  return parse_section<values, value_type, value_count>(
      root, "values", [](const rapidjson::Value& v, std::size_t i) -> value_type {
        // The kind in the key table, not the JSON, picks the variant alternative. A number stored
        // under a text key therefore reads as empty text and is not converted.
        const value_key& key = value_keys[i];
        switch (key.kind) {
          case value_kind::integer:
            return get_json_int64(v, key.name);
          case value_kind::text:
            return get_json_string(v, key.name);
          // Such a key has a null name, which must not reach the JSON readers.
          case value_kind::none:
            break;
        }
        return std::string();
      });
}

auto parse_features(const rapidjson::Value& root) {
  return parse_section<features, bool, feature_count>(
      root, "features", [](const rapidjson::Value& v, std::size_t i) { return get_json_bool(v, feature_names[i]); });
}

auto parse_translations(const rapidjson::Value& root) {
  return parse_section<translations, std::string, translation_count>(
      root, "translations",
      [](const rapidjson::Value& v, std::size_t i) { return get_json_string(v, translation_names[i]); });
}

template <class Key>
constexpr std::size_t position(Key key) {
  // No bounds check follows at the lookups, so a key must lie below the entry count of its table.
  return static_cast<std::size_t>(key);
}

}  // namespace

configuration::configuration(bool construction_flag, const char* text, std::size_t length)
    : lock_word(std::make_unique<std::atomic<std::int32_t>>(0)), construction_flag(construction_flag) {
  // If parsing stops before the values section is stored, each cell holds integer 0, so string()
  // gives an empty view even for text keys.
  for (auto& e : value_entries) e.value = std::int64_t{0};

  // The iterative parser accepts exactly what the default one does, without
  // recursing on deeply nested input.
  rapidjson::Document document;
  // A null text is parsed with length 0 whatever length was passed. An empty document is a parse
  // error, so the object then stays not valid.
  document.Parse<rapidjson::kParseDefaultFlags | rapidjson::kParseIterativeFlag>(text ? text : "", text ? length : 0);
  if (document.HasParseError()) return;

  auto url_table = parse_urls(document);
  if (!url_table) return;
  // Tables are stored as they succeed and are not rolled back. Without a "features" section, for
  // example, urls and values stay filled, features and translations keep their defaults, and valid
  // stays false.
  url_entries = std::move(*url_table);

  auto value_table = parse_values(document);
  if (!value_table) return;
  value_entries = std::move(*value_table);

  auto feature_table = parse_features(document);
  if (!feature_table) return;
  feature_entries = *feature_table;

  auto translation_table = parse_translations(document);
  if (!translation_table) return;
  translation_entries = std::move(*translation_table);

  valid = true;
  // is_on reads feature_entries, so this has to follow their assignment. The new record is empty
  // and overrides nothing until set_external replaces it.
  if (is_on(features::external_url_config)) external_record = std::make_shared<external_configuration>();
}

configuration::~configuration() = default;

std::shared_ptr<external_configuration> configuration::locked_record() const {
  // The copy is made under the lock, so the returned pointer keeps the record alive even if
  // set_external swaps it out a moment later.
  lock_guard lock(*lock_word);
  return external_record;
}

const value_type* configuration::value(values key) const {
  // The result points into this table or into the attached record, so it is usable only as long as
  // that owner lives.
  const value_type* own = &value_entries[position(key)].value;
  if (!feature_entries[position(features::external_url_config)].value) return own;
  const auto record = locked_record();
  if (!record) return own;
  // The search is linear and the first match wins when a key is listed twice.
  for (const auto& [k, cell] : record->value_overrides)
    if (k == key) return &cell;  // the record stays attached while readers hold this
  return own;
}

std::string_view configuration::string(values key) const {
  const value_type* cell = value(key);
  // get_if gives null for an integer or double cell, which ends in the empty view below.
  if (const auto* text = std::get_if<std::string>(cell)) return *text;
  return {};
}

std::string_view configuration::url(urls key) const { return url_entries[position(key)].value; }

std::string_view configuration::translation(translations key) const {
  return translation_entries[position(key)].value;
}

bool configuration::is_on(features key) const {
  const bool own = feature_entries[position(key)].value;
  // The switch itself is answered from the parsed table only, so a record cannot turn off the
  // feature that makes it count.
  if (!feature_entries[position(features::external_url_config)].value || key == features::external_url_config)
    return own;
  const auto record = locked_record();
  if (!record) return own;
  for (const auto& [k, flag] : record->feature_overrides)
    if (k == key) return flag;
  return own;
}

bool configuration::has_feature_override(features key) const {
  // Same conditions as in is_on, so true means that is_on takes its answer from the record, even
  // if the override equals the parsed flag.
  if (!feature_entries[position(features::external_url_config)].value || key == features::external_url_config)
    return false;
  const auto record = locked_record();
  if (!record) return false;
  for (const auto& override_entry : record->feature_overrides)
    if (override_entry.first == key) return true;
  return false;
}

bool configuration::has_value_override(values key) const {
  if (!feature_entries[position(features::external_url_config)].value) return false;
  const auto record = locked_record();
  if (!record) return false;
  for (const auto& override_entry : record->value_overrides)
    if (override_entry.first == key) return true;
  return false;
}

// Returns the record even while external_url_config is off, when the value and feature reads
// ignore it.
std::shared_ptr<external_configuration> configuration::external() const { return locked_record(); }

void configuration::set_external(std::shared_ptr<external_configuration> record, bool flag) {
  std::shared_ptr<external_configuration> previous;
  {
    lock_guard lock(*lock_word);
    // Moving the old pointer out keeps the record's destruction out of the locked block, where
    // other threads would be spinning meanwhile.
    previous = std::move(external_record);
    external_record = std::move(record);
    external_set = flag;
  }
  // `previous` is released here, outside the lock.
}

void configuration::reset_external() { set_external(nullptr, false); }

void configuration::set_host(std::wstring text) { host = std::move(text); }

std::wstring configuration::host_url(bool https) const {
  // The host is inserted as it stands, so one that already ends in '/' yields two slashes.
  return (https ? L"https://" : L"http://") + host + L'/';
}

}  // namespace config
