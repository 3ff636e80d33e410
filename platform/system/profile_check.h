#pragma once
// Whether a profile root is the user's own, as ssh asks of a key file: the
// root and every folder below it belong to the user and no one else can write
// to them, and every folder above it belongs to the user or to root and is
// writable by others only when sticky (as /tmp is). A folder that others can
// write is one with the write bit for others, or for a group other than the
// user's private group (the group of the user's own name, without other
// members). Links on the way to the root must belong to the user or to root.
//
// The files that the stand-in reads as state are held to the same rule as
// the folders: the hive and its lock, the kernel objects' files, the
// certificates, the pins and shell links (the .lnk files of the desktop, the
// menus and Quick Launch), system.json, the pending moves, and the files of
// the places a program names as holding state (its settings). Each belongs to
// the user and no one else can write it, also through a hard link (the owner
// and the rights are the file's own, whichever name reaches it).
//
// Links are followed, as the stand-in writes through them: every link met
// below the root that leads somewhere leads to something that is held to the
// root's rules (it is the user's own, and the folders above it are as above a
// root). A link to a device, FIFO or socket needs only the folders above it
// so: the stand-in reads and writes regular files only. A link that leads
// nowhere (dangling, a loop) is harmless where the stand-in uses nothing; at
// one of its places a dangling one is held to the rules of a root not made
// yet, and a loop is refused. What lies behind a link is not walked: there
// only the stand-in's own places are looked at, each part of their paths, the
// folders directly in them and their files of state (places_problem). So a
// start costs a walk of the profile's own folders, a few calls per link and
// per place, and one per file of state, however large a linked tree is.
//
// The root's path must have a Windows form that comes back unchanged: UTF-8
// text, no character that Windows forbids in a name ('\', '"', '<', '>', ':',
// '|', '?', '*'), no control character, and no name that Windows does not
// allow as a whole (one ending in '.' or ' ', a reserved device name such as
// CON, NUL, COM1 or LPT1, with or without an extension).
//
// The check runs once per process and root, when the root is first used
// (platform::profile_root). Folders and files that the stand-in creates later
// are closed to others whatever the umask, so no other user can reach into
// the tree afterwards.

#include <string>
#include <vector>

namespace platform {

// A place of a program, an absolute path below the root.
struct own_place {
  std::string path;
  bool files_hold_state = false;  // the files directly in it are read as state
};

// Empty when the root may be used; else what is wrong, for a person. The
// stand-in's own places (the layout's folders) are checked with it.
std::string profile_root_problem(const std::string& root);

// The same for further places of a program (paths not below the root are
// skipped), as far as they exist.
std::string places_problem(const std::string& root, const std::vector<own_place>& places);

// Checks a root once: a refused one ends the process with a message on
// standard error and exit code 1 before anything is written.
void require_own_profile_root(const std::string& root);

// Checks a program's places below `root` the same way, and ends the process
// as require_own_profile_root does when one is refused.
void require_own_places(const std::string& root, const std::vector<own_place>& places);

}  // namespace platform
