#include "platform/system/profile.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/system/profile_check.h"
#include "platform/system/text.h"

namespace platform {

namespace {

// The user's home: $HOME, else the password database's entry.
std::string home_folder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when it knows no limit; 16384 bytes are used then.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd pw{};
  passwd* user = nullptr;
  if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &user) == 0 && user && user->pw_dir)
    return user->pw_dir;
  return {};
}

// What the process creates, the stand-in or a library on its behalf (Qt's
// folders and copies), is closed to others, as the profile's inherited rights
// keep it on Windows: the umask takes away at least the write bits of group
// and others. Never less strict in between.
void close_new_files_to_others() {
  static std::once_flag once;
  std::call_once(once, [] { ::umask(::umask(022) | 022); });
}

}  // namespace

std::string profile_root() {
  std::string root;
  if (const char* env = std::getenv("ZINTRA_PROFILE_ROOT"); env && *env) {
    root = env;
  } else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    root = std::string(xdg) + "/zintra-profile";
  } else {
    root = home_folder() + "/.local/share/zintra-profile";
  }
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  require_own_profile_root(root);
  close_new_files_to_others();
  return root;
}

std::string profile_path(std::string_view relative) {
  std::string path = profile_root();
  if (!relative.empty()) {
    path += '/';
    path += relative;
  }
  return path;
}

std::string profile_folder(std::string_view relative) {
  std::string path = profile_path(relative);
  create_folders(path);
  return path;
}

std::optional<std::wstring> to_windows_path(std::string_view linux_path) {
  // A '\\' would come back as a '/', and a NUL would end the path.
  if (linux_path.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos || !is_utf8(linux_path))
    return std::nullopt;
  std::wstring path = from_utf8(linux_path);
  for (auto& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

std::optional<std::string> from_windows_path(std::wstring_view windows_path) {
  if (windows_path.find(L'\0') != std::wstring_view::npos || !is_unicode(windows_path)) return std::nullopt;
  std::string path = to_utf8(windows_path);
  for (auto& c : path)
    if (c == '\\') c = '/';
  return path;
}

std::optional<std::string> entry_path(std::wstring_view windows_path) {
  std::optional<std::string> path = from_windows_path(windows_path);
  while (path && path->size() > 1 && path->back() == '/') path->pop_back();
  return path;
}

bool create_folders(const std::string& path) {
  if (path.empty()) return false;
  // Starting at 1 skips the leading slash. For "/a/b" the loop makes "/a" at position 2 and "/a/b"
  // at the end of the string.
  for (std::size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    std::string part = path.substr(0, pos);
    // EEXIST also comes back when a plain file has the name, so the stat after the loop decides
    // whether the path really is a folder.
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace platform
