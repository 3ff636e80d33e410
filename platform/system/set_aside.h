#pragma once
// What stands in the place of one of the stand-in's own files and is not that
// file (a folder with what it holds, a FIFO, a socket, a damaged hive, ...) is
// kept under a new name in the same folder, never deleted: <name>.broken, or
// <name>.broken.1, .2, ... when that is taken. The entry itself is renamed (a
// link, not what it leads to), and never over another entry.

#include <sys/stat.h>

#include <string>

namespace platform {

// Renames the entry at `path` to the first free set-aside name and returns
// that name; empty, with errno set, when nothing was moved. With `seen` (the
// entry's lstat), only that entry is set aside: one that another process put
// in its place meanwhile is put back (errno EAGAIN).
std::string set_aside(const std::string& path, const struct stat* seen = nullptr);

// How the stand-in treats a link at the name of one of its files.
enum class link_at_name {
  followed,  // read or appended to through the link: what it leads to counts
  replaced,  // written whole by a rename, which replaces the link itself
};

// Sets aside what is at `path` when that is not a regular file (a folder,
// FIFO, socket, device; a link to one of these when links are followed). A
// regular file, a link that is followed to one or that is replaced, and
// nothing at all (a dangling link too) stay. False, with errno set, when what
// is there could not be set aside.
bool set_aside_unless_regular(const std::string& path, link_at_name links);

}  // namespace platform
