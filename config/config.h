#pragma once
// The product configuration: the embedded JSON document, parsed once per
// process into four fixed tables read by key (urls, values, features,
// translations), and an optional override record consulted for features and
// values while the feature `external_url_config` is on.
//
// Reads never fail: a key the document lacks, or holds in another JSON kind,
// reads as the empty text, false or 0.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "config/keys.h"

namespace config {

// A value cell: integer (index 0), double (1, only from an override record) or text (2).
using value_type = std::variant<std::int64_t, double, std::string>;

struct external_configuration {
  std::vector<std::pair<features, bool>> feature_overrides;
  std::vector<std::pair<values, value_type>> value_overrides;
};

template <class Key, class Value>
struct entry {
  Key key{};
  Value value{};
};

class configuration {
 public:
  configuration(bool construction_flag, const char* text, std::size_t length);
  configuration(const configuration&) = delete;
  configuration& operator=(const configuration&) = delete;
  ~configuration();

  const value_type* value(values key) const;
  // The text of value(key), empty when that cell holds no text.
  std::string_view string(values key) const;
  std::string_view url(urls key) const;
  std::string_view translation(translations key) const;
  bool is_on(features key) const;

  bool has_feature_override(features key) const;
  bool has_value_override(values key) const;
  std::shared_ptr<external_configuration> external() const;
  void set_external(std::shared_ptr<external_configuration> record, bool flag);
  void reset_external();

  bool is_valid() const { return valid; }
  bool construction_flag_value() const { return construction_flag; }

  void set_host(std::wstring text);
  // "https://" or "http://", the host, then '/'.
  std::wstring host_url(bool https) const;

 private:
  class lock_guard;
  std::shared_ptr<external_configuration> locked_record() const;

  std::array<entry<urls, std::string>, url_count> url_entries;
  std::array<entry<features, bool>, feature_count> feature_entries;
  std::array<entry<values, value_type>, value_count> value_entries;
  std::array<entry<translations, std::string>, translation_count> translation_entries;
  std::unique_ptr<std::atomic<std::int32_t>> lock_word;
  std::shared_ptr<external_configuration> external_record;
  bool construction_flag = false;
  bool external_set = false;
  bool valid = false;
  std::wstring host;
};

// The process-wide configuration, built from the embedded document on first use; never null.
configuration* get_config();
// Destroys the configuration now; the next get_config builds a new one.
void reset_config();
// Replaces the configuration with `instance` (the old one is destroyed); used by tests.
void replace_config(std::unique_ptr<configuration> instance);
bool config_exists();
// The current configuration without creating one; null when none exists.
configuration* get_config_if_exists();

bool is_feature_overridden(features key);
bool is_value_overridden(values key);
void set_external_configuration(bool flag, std::shared_ptr<external_configuration> record);
void reset_external_configuration();

// The embedded product document (its bytes, without the NUL that follows them).
std::string_view embedded_document();

}  // namespace config
