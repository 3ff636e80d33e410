#pragma once
// Windows' in-use rule for the stand-in: the image file of a running process
// cannot be deleted (it can be renamed or moved). Any process whose executable
// Linux lets this user see counts, not only those started below this profile
// root, as on Windows, where any running program holds its image. A file is the
// image when it is the same file (device and inode) as /proc/PID/exe, so a copy
// or a file put in the image's place later is not.

#include <sys/stat.h>
#include <sys/types.h>

#include <set>
#include <string>
#include <utility>

namespace platform {

// The images of the processes running when it is made.
class running_images {
 public:
  running_images();
  // True for a regular file that is the image of one of those processes.
  bool holds(const struct stat& file) const;

 private:
  std::set<std::pair<dev_t, ino_t>> images_;
};

// True when the regular file at `linux_path` (not followed when a link) is
// the image of a running process now.
bool is_running_image(const std::string& linux_path);

}  // namespace platform
