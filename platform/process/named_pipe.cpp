#include "platform/process/named_pipe.h"

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/system/profile.h"

namespace platform {
namespace {

constexpr std::size_t max_socket_path = sizeof(sockaddr_un::sun_path) - 1;
// The socket's own name: 16 hex digits.
constexpr std::size_t socket_name_length = 16;
// Qt binds in a temporary folder beside the socket and renames it into place,
// so that folder's paths must fit too ("XXXXXX/s": 9 bytes more).
constexpr std::size_t bind_room = 9;

std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string folder_name() { return "zintra-pipes-" + std::to_string(::geteuid()); }

// A real folder (no link) of this user that nobody else may enter or write.
bool is_private_folder(const std::string& folder) {
  struct stat st {};
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// The runtime folder when it is usable and leaves room for the socket paths.
std::string runtime_folder() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (!xdg || xdg[0] != '/') return {};
  std::string folder = xdg;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::size_t socket_path = folder.size() + 1 + folder_name().size() + 1 + socket_name_length;
  if (socket_path + bind_room > max_socket_path || !is_private_folder(folder)) return {};
  return folder;
}

}  // namespace

std::string pipe_folder_in(const std::string& parent) {
  const std::string folder = parent + '/' + folder_name();
  if (::mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST) return {};
  return is_private_folder(folder) ? folder : std::string();
}

std::string named_pipe_path(std::string_view pipe_name) {
  if (pipe_name.empty()) return {};
  std::string folder;
  if (const std::string runtime = runtime_folder(); !runtime.empty()) folder = pipe_folder_in(runtime);
  if (folder.empty()) folder = pipe_folder_in("/tmp");
  if (folder.empty()) return {};
  std::error_code ec;
  std::string subject = std::filesystem::absolute(profile_root(), ec).lexically_normal().string();
  if (ec) subject = profile_root();
  while (subject.size() > 1 && subject.back() == '/') subject.pop_back();
  subject += '\0';
  subject += pipe_name;
  char name[socket_name_length + 1];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(fnv1a(subject)));
  return folder + '/' + name;
}

}  // namespace platform
