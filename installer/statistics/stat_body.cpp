/*
 * Builds the JSON text that is posted for one error. The "general" part describes the build and
 * the machine, with the machine id going in only as a shortened hash; the "events" array holds a
 * single event, named through the event table.
 */
#include "installer/statistics/stat_body.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <vector>

#include "config/system_info.h"
#include "config/version_info.h"
#include "installer/statistics/stat_events.h"

namespace installer::statisctics {

std::string get_device_id() {
  const std::string machine_id = config::get_machine_id();
  // The explicit length hashes the id's bytes as they are, even past a zero byte.
  const QByteArray digest = QCryptographicHash::hash(QByteArray(machine_id.data(), static_cast<int>(machine_id.size())),
                                                     QCryptographicHash::Sha256);
  return digest.left(16).toHex().toStdString();
}

std::string make_stat_body(const send_task_data& data) {
  using rapidjson::StringRef;
  rapidjson::Document document(rapidjson::kObjectType);
  auto& allocator = document.GetAllocator();
  // Passing the allocator makes rapidjson copy the characters. Most callers hand in temporaries,
  // which are gone before the document is written.
  auto text_value = [&](const std::string& text) { return rapidjson::Value(text.c_str(), static_cast<rapidjson::SizeType>(text.size()), allocator); };

  // "10.0.1234" gives app_ver "10.0" and app_build "1234". With two parts app_build is left out,
  // with fewer both are; parts after the third are ignored.
  std::vector<std::string> parts;
  for (auto& part : config::split_string(config::build_version_text, '.'))
    if (!part.empty()) parts.push_back(part);

  rapidjson::Value general(rapidjson::kObjectType);
  if (parts.size() >= 2) general.AddMember("app_ver", text_value(parts[0] + "." + parts[1]), allocator);
  if (parts.size() >= 3) general.AddMember("app_build", text_value(parts[2]), allocator);
  general.AddMember("developer_id", text_value(std::string(config::get_dev_id())), allocator);
  general.AddMember("os_version", text_value(config::get_os_version_name()), allocator);
  general.AddMember("device_id", text_value(get_device_id()), allocator);
  // AddMember moves the value and leaves `general` null, so its members have to be added before
  // this line.
  document.AddMember("general", general, allocator);

  rapidjson::Value event(rapidjson::kObjectType);
  // Code 5 looks up event 6005; a code without a row sends an empty name.
  event.AddMember("name", text_value(std::string(get_stat_event_name(data.code + 6000))), allocator);
  if (!data.text.isEmpty()) {
    rapidjson::Value params(rapidjson::kObjectType);
    params.AddMember("text", text_value(data.text.toUtf8().toStdString()), allocator);
    event.AddMember("params", params, allocator);
  }
  rapidjson::Value events(rapidjson::kArrayType);
  events.PushBack(event, allocator);
  document.AddMember("events", events, allocator);

  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  document.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace installer::statisctics
