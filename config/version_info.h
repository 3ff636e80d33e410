#pragma once
// The installer's four-part build version, "major.minor.patch.build".

#include <string>

namespace config {

// The build version of this installer.
inline constexpr const char* build_version_text = "23.2.0.48119";

class version_info {
 public:
  // The build version.
  version_info();
  // Throws std::invalid_argument or std::out_of_range for a piece that is no int.
  explicit version_info(const std::string& text);

  // Splits at '.'; each piece converts like std::stoi. Three pieces fill
  // major, minor and build (patch 0); four fill all four; any other count of
  // two or more fills major and minor only. A text of fewer than two pieces
  // leaves the record unchanged.
  void parse(const std::string& text);
  // The four fields joined by '.'.
  std::string to_string() const;

  int major = 0;
  int minor = 0;
  int patch = 0;
  int build = 0;
};

}  // namespace config
