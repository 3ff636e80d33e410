#include "platform/system/profile_check.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "platform/system/text.h"

namespace platform {
namespace {

// Which regular files directly in a place the stand-in reads as state.
enum class state_files { none, all, links };

// A folder of the layout that the stand-in writes into or reads from, below
// the root; each part of its path is one of them too.
struct layout_place {
  const char* path;
  state_files files;
  bool subfolders_too;  // the folders directly in it hold such files as well
};

constexpr layout_place layout_places[] = {
    // The menu folder of a program is a folder directly in Programs.
    {"AppData/Roaming/Microsoft/Windows/Start Menu/Programs", state_files::links, true},
    {"AppData/Roaming/Microsoft/Windows/Start Menu", state_files::links, false},
    {"AppData/Roaming/Microsoft/Internet Explorer/Quick Launch", state_files::links, false},
    {"AppData/Roaming/Microsoft/Internet Explorer/Quick Launch/User Pinned/TaskBar", state_files::all, false},
    {"AppData/Roaming/Microsoft/Internet Explorer/Quick Launch/User Pinned/StartMenu", state_files::all, false},
    {"AppData/Local/Temp", state_files::none, false},
    {"Desktop", state_files::links, false},
    {"registry", state_files::all, false},  // the hive, its lock
    {"objects", state_files::all, false},   // the kernel objects' files
    {"certs/ROOT", state_files::all, false},
    {"certs/CA", state_files::all, false},
};

// The stand-in's own files directly in the root.
constexpr const char* root_files[] = {"system.json", "pending_file_renames.txt"};

bool is_state_file(state_files kind, const char* name) {
  switch (kind) {
    case state_files::none: return false;
    case state_files::all: return true;
    case state_files::links: {
      const std::size_t length = std::strlen(name);
      return length > 4 && ::strcasecmp(name + length - 4, ".lnk") == 0;
    }
  }
  return false;
}

// The group of the user's own name with no other members.
bool private_group(gid_t gid) {
  // Only the process's effective group can qualify; a folder of some other group counts as
  // writable by others once its group write bit is set.
  if (gid != ::getegid()) return false;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd pw{};
  passwd* user = nullptr;
  if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &user) != 0 || !user) return false;
  const std::string name = user->pw_name;
  std::vector<char> group_buffer(65536);
  group gr{};
  group* found = nullptr;
  if (::getgrgid_r(gid, &gr, group_buffer.data(), group_buffer.size(), &found) != 0 || !found) return false;
  if (name != found->gr_name) return false;
  for (char** member = found->gr_mem; member && *member; ++member)
    if (name != *member) return false;
  return true;
}

bool others_can_write(const struct stat& st) {
  // The group database is asked only when the group write bit is set, so folders with mode 0755
  // cost no lookup.
  return (st.st_mode & S_IWOTH) || ((st.st_mode & S_IWGRP) && !private_group(st.st_gid));
}

// "/a/b" gives "/a", and "/a" gives "/", which is where the upward search in profile_root_problem
// ends.
std::string parent_of(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Every folder from "/" down to `path` (an absolute path without links).
std::vector<std::string> prefixes(const std::string& path) {
  std::vector<std::string> out{"/"};
  for (std::size_t pos = 1; pos <= path.size(); ++pos)
    if (pos == path.size() || path[pos] == '/') out.push_back(path.substr(0, pos));
  // For "/" the loop adds a second "/", which is dropped here. "/a/b" gives "/", "/a" and "/a/b".
  if (path == "/") out.pop_back();
  return out;
}

std::string problem_above(const std::string& folder, const struct stat& st, uid_t user) {
  if (st.st_uid != user && st.st_uid != 0) return folder + " above it belongs to another user";
  // In a sticky folder a user can rename or remove only their own entries, so a writable one does
  // not let others replace the next folder on the path.
  if (others_can_write(st) && !(st.st_mode & S_ISVTX)) return folder + " above it is writable by other users";
  return {};
}

std::string problem_inside(const std::string& path, const struct stat& st, uid_t user) {
  if (st.st_uid != user) return path + " belongs to another user";
  if (others_can_write(st)) return path + " is writable by other users";
  return {};
}

// A name that Windows does not allow as a whole: one that ends in '.' or ' '
// (Windows drops those), or a reserved device name, with or without an
// extension ("CON", "nul.txt", "COM1.log"). "." and ".." are path syntax.
std::string name_problem(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return {};
  if (name.back() == '.' || name.back() == ' ')
    return "its path holds the name '" + std::string(name) + "', which ends in '" + name.back() +
           "' and which Windows therefore cannot keep";
  std::string base = lower_case(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  static const std::set<std::string> devices = {"con", "prn", "aux", "nul"};
  const bool numbered = base.size() == 4 && (base.compare(0, 3, "com") == 0 || base.compare(0, 3, "lpt") == 0) &&
                        base[3] >= '1' && base[3] <= '9';
  if (devices.count(base) || numbered)
    return "its path holds the name '" + std::string(name) + "', a device name that Windows reserves";
  return {};
}

// Why a root's path has no Windows form, if it has none: a character that
// Windows forbids in a name, a name it does not allow, or bytes that do not
// come back unchanged from the Windows form (text that is not UTF-8).
std::string windows_form_problem(const std::string& root) {
  for (const char c : root) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      char text[80];
      std::snprintf(text, sizeof text, "its path holds the control character 0x%02X, which Windows forbids", byte);
      return text;
    }
    if (std::strchr("\\\"<>:|?*", c)) return std::string("its path holds '") + c + "', which Windows forbids in a name";
  }
  if (!is_utf8(root)) return "its path holds bytes that are not UTF-8 text, which have no Windows form";
  for (std::size_t start = 0; start < root.size();) {
    const std::size_t end = std::min(root.find('/', start), root.size());
    if (std::string problem = name_problem(std::string_view(root).substr(start, end - start)); !problem.empty())
      return problem;
    start = end + 1;
  }
  return {};
}

// One check's rules and what it has already found fine, so that the folders
// shared by many paths (those above the root, above link targets) are looked
// at once.
class checker {
 public:
  // The rules of a root for `path`: links on the way belong to the user or
  // root; what it resolves to is the user's own (a folder when
  // `folder_only`), every folder above that is as above a root. For a path
  // that does not exist, its existing part is held to the rules above a
  // root. `real` is the resolved path when it exists, else empty.
  std::string as_root(const std::string& path, bool folder_only, std::string& real) {
    real.clear();
    std::string existing = path;
    struct stat st {};
    while (::lstat(existing.c_str(), &st) != 0) {
      if (errno != ENOENT) return existing + ": " + std::strerror(errno);
      existing = parent_of(existing);
    }
    for (const std::string& step : prefixes(existing)) {
      if (::lstat(step.c_str(), &st) != 0) return step + ": " + std::strerror(errno);
      if (S_ISLNK(st.st_mode) && st.st_uid != user_ && st.st_uid != 0)
        return step + " on the way to it is a link of another user";
    }
    char resolved[PATH_MAX];
    if (!::realpath(existing.c_str(), resolved)) return existing + ": " + std::strerror(errno);
    const bool exists = existing == path;
    const std::vector<std::string> folders = prefixes(resolved);
    for (std::size_t i = 0; i < folders.size(); ++i) {
      if (exists && i + 1 == folders.size()) break;
      if (std::string problem = above(folders[i]); !problem.empty()) return problem;
    }
    if (!exists) return {};
    if (::lstat(resolved, &st) != 0) return std::string(resolved) + ": " + std::strerror(errno);
    if (folder_only && !S_ISDIR(st.st_mode)) return path + " is not a folder";
    // A device, FIFO or socket is never read as state nor written through
    // (only regular files are), so its own rights do not matter: /dev/zero
    // stays harmless behind a link.
    const bool holds_state = S_ISDIR(st.st_mode) || S_ISREG(st.st_mode);
    if (std::string problem = holds_state ? problem_inside(resolved, st, user_) : std::string();
        !problem.empty())
      return problem;
    real = resolved;
    return {};
  }

  // A link met in the profile or on a place: what it leads to is held to the
  // root's rules.
  std::string link(const std::string& link_path) {
    std::vector<char> text(PATH_MAX + 1);
    const ssize_t n = ::readlink(link_path.c_str(), text.data(), text.size() - 1);
    if (n <= 0) return {};
    std::string target(text.data(), static_cast<std::size_t>(n));
    if (target[0] != '/') target = parent_of(link_path) + "/" + target;
    if (!followed_.insert(target).second) return {};
    std::string real;
    std::string problem = as_root(target, false, real);
    return problem.empty() ? problem : "the link " + link_path + " leads to " + target + ": " + problem;
  }

  // The folders below a root's resolved path, each the user's own, and the
  // links among them followed once; what a link leads to is not walked. A
  // link that leads nowhere (dangling, a loop) is harmless here, where the
  // stand-in uses nothing: the places are checked on their own.
  std::string below(const std::string& root) {
    std::vector<std::string> pending{root};
    while (!pending.empty()) {
      std::string folder = std::move(pending.back());
      pending.pop_back();
      if (std::string problem = entries_of(folder, state_files::none, &pending); !problem.empty()) return problem;
    }
    return {};
  }

  // A place below a root's resolved path: each part of it that exists,
  // through links, the folders and links directly in it, and the files in it
  // that hold state (`files`; with `subfolders_too` those of the folders
  // directly in it as well). What does not exist yet is the stand-in's to
  // make; a link on the way that leads nowhere fails here, before anything is
  // written through it.
  std::string place(const std::string& root, const std::string& relative, state_files files = state_files::none,
                    bool subfolders_too = false) {
    std::string current = root;
    std::size_t start = 0;
    while (start < relative.size()) {
      std::size_t end = relative.find('/', start);
      if (end == std::string::npos) end = relative.size();
      const std::string part = relative.substr(start, end - start);
      start = end + 1;
      if (part.empty() || part == ".") continue;
      std::string next = current + "/" + part;
      if (!enter(next)) return problem_;
      current = std::move(next);
    }
    std::vector<std::string> subfolders;
    if (std::string problem = entries_of(current, files, subfolders_too ? &subfolders : nullptr, true);
        !problem.empty())
      return problem;
    for (std::string& folder : subfolders) {
      if (!enter(folder)) {
        if (!problem_.empty()) return problem_;
        continue;
      }
      if (std::string problem = entries_of(folder, files, nullptr, true); !problem.empty()) return problem;
    }
    return {};
  }

  // The stand-in's own files directly in a root's resolved path.
  std::string root_file(const std::string& root, const char* name) {
    const std::string path = root + "/" + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {};
    if (S_ISLNK(st.st_mode)) return link(path);
    return S_ISREG(st.st_mode) ? problem_inside(path, st, user_) : std::string();
  }

 private:
  // Checks the folder at `path` (a link resolved, into `path`); false when
  // there is nothing to go on with, with problem_ set when that is a fault.
  bool enter(std::string& path) {
    problem_.clear();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) {
      if (problem_ = link(path); !problem_.empty()) return false;
      char resolved[PATH_MAX];
      if (!::realpath(path.c_str(), resolved) || ::stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
      path = resolved;
      return true;
    }
    if (!S_ISDIR(st.st_mode)) return false;
    problem_ = problem_inside(path, st, user_);
    return problem_.empty();
  }

  // The folders and links directly in `folder`, and its regular files that
  // hold state (`files`). Real folders go to `pending` when it is given.
  // Links that lead nowhere are followed only at a place (`at_place`).
  std::string entries_of(const std::string& folder, state_files files, std::vector<std::string>* pending,
                         bool at_place = false) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return {};
    std::string problem;
    while (dirent* entry = ::readdir(dir)) {
      if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..")) continue;
      const bool state = is_state_file(files, entry->d_name);
      if (entry->d_type != DT_DIR && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN &&
          !(entry->d_type == DT_REG && state))
        continue;
      std::string path = folder + "/" + entry->d_name;
      struct stat st {};
      if (::lstat(path.c_str(), &st) != 0) continue;
      if (S_ISLNK(st.st_mode)) {
        struct stat target {};
        if (at_place || ::stat(path.c_str(), &target) == 0) problem = link(path);
        if (pending && at_place) pending->push_back(std::move(path));
      } else if (S_ISDIR(st.st_mode)) {
        problem = problem_inside(path, st, user_);
        if (pending) pending->push_back(std::move(path));
      } else if (S_ISREG(st.st_mode) && state) {
        problem = problem_inside(path, st, user_);
      }
      if (!problem.empty()) break;
    }
    ::closedir(dir);
    return problem;
  }

  std::string above(const std::string& folder) {
    if (fine_above_.count(folder)) return {};
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return folder + ": " + std::strerror(errno);
    if (std::string problem = problem_above(folder, st, user_); !problem.empty()) return problem;
    fine_above_.insert(folder);
    return {};
  }

  const uid_t user_ = ::geteuid();
  std::string problem_;  // of the last enter()
  std::set<std::string> fine_above_;
  std::set<std::string> followed_;
};

[[noreturn]] void refuse(const std::string& root, const std::string& problem) {
  std::string message = "zintra: refusing the profile root " + root + ": " + problem + "\n";
  (void)!::write(STDERR_FILENO, message.data(), message.size());
  std::_Exit(1);
}

}  // namespace

std::string profile_root_problem(const std::string& root) {
  if (root.empty() || root[0] != '/') return "the profile root is not an absolute path";
  if (std::string problem = windows_form_problem(root); !problem.empty()) return problem;
  checker check;
  std::string real;
  if (std::string problem = check.as_root(root, true, real); !problem.empty() || real.empty()) return problem;
  if (std::string problem = check.below(real); !problem.empty()) return problem;
  for (const layout_place& place : layout_places)
    if (std::string problem = check.place(real, place.path, place.files, place.subfolders_too); !problem.empty())
      return problem;
  for (const char* name : root_files)
    if (std::string problem = check.root_file(real, name); !problem.empty()) return problem;
  return {};
}

std::string places_problem(const std::string& root, const std::vector<own_place>& places) {
  char real[PATH_MAX];
  if (!::realpath(root.c_str(), real)) return {};
  checker check;
  const std::string below_root = root + "/";
  for (const own_place& place : places) {
    if (place.path.compare(0, below_root.size(), below_root) != 0) continue;
    const state_files files = place.files_hold_state ? state_files::all : state_files::none;
    if (std::string problem = check.place(real, place.path.substr(below_root.size()), files); !problem.empty())
      return problem;
  }
  return {};
}

void require_own_profile_root(const std::string& root) {
  static std::mutex lock;
  static std::string checked;
  std::lock_guard<std::mutex> guard(lock);
  if (root == checked) return;
  if (std::string problem = profile_root_problem(root); !problem.empty()) refuse(root, problem);
  checked = root;
}

void require_own_places(const std::string& root, const std::vector<own_place>& places) {
  if (std::string problem = places_problem(root, places); !problem.empty()) refuse(root, problem);
}

}  // namespace platform
