#include "platform/files/running_images.h"

#include <dirent.h>

#include <cctype>
#include <memory>

namespace platform {

running_images::running_images() {
  std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), &::closedir);
  if (!proc) return;
  while (const dirent* entry = ::readdir(proc.get())) {
    const char* name = entry->d_name;
    bool number = *name != '\0';
    for (const char* c = name; *c; ++c) number = number && std::isdigit(static_cast<unsigned char>(*c));
    if (!number) continue;
    // A zombie, a process of another user or one that just ended has no
    // readable image and holds nothing.
    struct stat image {};
    if (::stat((std::string("/proc/") + name + "/exe").c_str(), &image) == 0 && S_ISREG(image.st_mode))
      images_.emplace(image.st_dev, image.st_ino);
  }
}

bool running_images::holds(const struct stat& file) const {
  return S_ISREG(file.st_mode) && images_.count({file.st_dev, file.st_ino}) != 0;
}

bool is_running_image(const std::string& linux_path) {
  struct stat st {};
  if (::lstat(linux_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return running_images().holds(st);
}

}  // namespace platform
