/*
 * Decides from owners and mode bits whether a profile root belongs to the effective user alone,
 * and ends the process if it does not. The check finds the part of the path that exists, looks at
 * the links on the way, resolves them, judges each real folder from "/" down, and last walks the
 * tree below the root. Each helper returns an empty string for "no problem" or a text for the
 * user, and the first problem found ends the check.
 */
#include "platform/system/profile_check.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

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

std::string problem_inside(const std::string& folder, const struct stat& st, uid_t user) {
  if (st.st_uid != user) return folder + " belongs to another user";
  if (others_can_write(st)) return folder + " is writable by other users";
  return {};
}

// The folders below the root, without following links.
std::string problem_below(const std::string& root, uid_t user) {
  // A list of pending folders takes the place of recursion. A folder is judged before it is added,
  // and the root itself was judged by the caller.
  std::vector<std::string> pending{root};
  while (!pending.empty()) {
    std::string folder = std::move(pending.back());
    pending.pop_back();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) continue;
    while (dirent* entry = ::readdir(dir)) {
      if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..")) continue;
      // Some file systems do not fill in the entry type, so DT_UNKNOWN goes on to lstat. Since
      // lstat does not follow links, a link to a folder is skipped there.
      if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
      std::string path = folder + "/" + entry->d_name;
      struct stat st {};
      if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
      if (std::string problem = problem_inside(path, st, user); !problem.empty()) {
        ::closedir(dir);
        return problem;
      }
      pending.push_back(std::move(path));
    }
    ::closedir(dir);
  }
  return {};
}

}  // namespace

std::string profile_root_problem(const std::string& root) {
  if (root.empty() || root[0] != '/') return "the profile root is not an absolute path";
  const uid_t user = ::geteuid();
  // The part of the path that exists; links on the way belong to the user or root.
  std::string existing = root;
  struct stat st {};
  // Cuts the path back until something exists: with only "/home/u" present, "/home/u/x/y" ends as
  // "/home/u". Errors other than a missing entry refuse the root.
  while (::lstat(existing.c_str(), &st) != 0) {
    if (errno != ENOENT) return existing + ": " + std::strerror(errno);
    existing = parent_of(existing);
  }
  // This pass looks at the path as written, because the links in it disappear once realpath has
  // resolved them.
  for (const std::string& step : prefixes(existing)) {
    if (::lstat(step.c_str(), &st) != 0) return step + ": " + std::strerror(errno);
    if (S_ISLNK(st.st_mode) && st.st_uid != user && st.st_uid != 0)
      return step + " on the way to it is a link of another user";
  }
  char real[PATH_MAX];
  if (!::realpath(existing.c_str(), real)) return existing + ": " + std::strerror(errno);
  const bool root_exists = existing == root;
  const std::vector<std::string> folders = prefixes(real);
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (::lstat(folders[i].c_str(), &st) != 0) return folders[i] + ": " + std::strerror(errno);
    // Only the last folder can be the root, and only if the root exists already. Otherwise every
    // folder counts as one above it, under the milder rule that accepts root's ownership and
    // sticky folders.
    const bool is_root = root_exists && i + 1 == folders.size();
    if (is_root && !S_ISDIR(st.st_mode)) return root + " is not a folder";
    std::string problem = is_root ? problem_inside(folders[i], st, user) : problem_above(folders[i], st, user);
    if (!problem.empty()) return problem;
  }
  return root_exists ? problem_below(real, user) : std::string();
}

void require_own_profile_root(const std::string& root) {
  static std::mutex lock;
  static std::string checked;
  // Held during the whole check, so a second thread waits for the verdict before it uses the root.
  std::lock_guard<std::mutex> guard(lock);
  // Only the root accepted last is remembered; a change to another root runs the full check again.
  if (root == checked) return;
  std::string problem = profile_root_problem(root);
  if (!problem.empty()) {
    std::string message = "zintra: refusing the profile root " + root + ": " + problem + "\n";
    (void)!::write(STDERR_FILENO, message.data(), message.size());
    // _Exit runs no destructors or exit handlers and flushes no streams, which is why the message
    // goes out through write.
    std::_Exit(1);
  }
  checked = root;
}

}  // namespace platform
