#include "platform/named_pipe.h"

#include <sys/un.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/profile.h"

namespace platform {
namespace {

constexpr std::size_t max_socket_path = sizeof(sockaddr_un::sun_path) - 1;

std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string temp_folder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = tmp && *tmp ? tmp : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

std::string named_pipe_path(std::string_view pipe_name) {
  if (pipe_name.empty()) return {};
  std::string file(pipe_name);
  for (auto& c : file)
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  if (file == "." || file == "..") file.insert(0, "_");
  // Qt binds in a temporary folder beside the socket and renames it into
  // place, so the folder's paths must fit too ("/XXXXXX/s": 9 bytes more).
  const std::string folder = profile_path("objects/pipes");
  std::string path = folder + '/' + file;
  if (path.size() + 9 <= max_socket_path && folder.size() + 9 <= max_socket_path) {
    create_folders(folder);
    return path;
  }
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(fnv1a(path)));
  return temp_folder() + "/zintra-pipe-" + hash;
}

}  // namespace platform
