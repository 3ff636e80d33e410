#pragma once
// What the crash path reads, prepared while the hooks are set up so that a
// crash needs no allocation: the folders and file names as wide texts, the
// lines of crash.log that do not change, and the local time offset.

#include <string>

namespace core::dump::detail {

struct crash_path {
  std::wstring dump_folder;
  std::wstring reports_folder;     // with a trailing backslash, as it is created
  std::wstring crash_log;
  std::wstring dump_prefix;        // <reports>\<product name>_
  std::string header_lines;       // "Package: " up to the "Model: " line
  long utc_offset_seconds = 0;
};

crash_path& prepared();

// "Www Mmm dd hh:mm:ss yyyy\n" of a time in seconds since 1970, already
// shifted to local time; out holds at least 26 characters.
void format_ctime(long long local_seconds, char* out);

}  // namespace core::dump::detail
