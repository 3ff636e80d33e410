/*
 * Parses dotted version text into four integers through split_string and to_int, and joins them
 * again.
 */
#include "config/version_info.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "config/system_info.h"

namespace config {
namespace {

// std::stoi in base 10: leading whitespace, an optional sign, digits; the rest
// is ignored. Throws with the texts the installer's own runtime uses.
int to_int(const std::string& piece) {
  const char* begin = piece.c_str();
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would look
  // like a failure.
  errno = 0;
  const long value = std::strtol(begin, &end, 10);
  if (end == begin) throw std::invalid_argument("invalid stoi argument");
  // long has 32 bits on Windows, so there only ERANGE reveals an overflow.
  if (errno == ERANGE || value < INT_MIN || value > INT_MAX) throw std::out_of_range("stoi argument out of range");
  return static_cast<int>(value);
}

}  // namespace

version_info::version_info() { parse(build_version_text); }

version_info::version_info(const std::string& text) { parse(text); }

void version_info::parse(const std::string& text) {
  const std::vector<std::string> pieces = split_string(text, '.');
  if (pieces.size() < 2) return;
  // Fields are stored as they convert: "7.x" sets major to 7 and then throws.
  major = to_int(pieces[0]);
  minor = to_int(pieces[1]);
  if (pieces.size() == 3) {
    // Cleared explicitly because parse may run on a record that is already filled.
    patch = 0;
    build = to_int(pieces[2]);
  } else if (pieces.size() == 4) {
    patch = to_int(pieces[2]);
    build = to_int(pieces[3]);
  }
}

std::string version_info::to_string() const {
  return std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch) + '.' +
         std::to_string(build);
}

}  // namespace config
