#pragma once
// Whether a profile root is the user's own, as ssh asks of a key file: the
// root and every folder below it belong to the user and no one else can write
// to them, and every folder above it belongs to the user or to root and is
// writable by others only when sticky (as /tmp is). A folder that others can
// write is one with the write bit for others, or for a group other than the
// user's private group (the group of the user's own name, without other
// members). Links on the way to the root must belong to the user or to root.
//
// Links are followed, as the stand-in writes through them: every link met
// below the root leads to something that is held to the root's rules (it is
// the user's own, and the folders above it are as above a root); a dangling
// one as a root not made yet. A link to a device, FIFO or socket needs only
// the folders above it so: the stand-in reads and writes regular files only. What lies behind a link is not walked: there
// only the stand-in's own places are looked at, each part of their paths and
// the folders directly in them (places_problem). So a start costs a walk of
// the profile's own folders and a few calls per link and per place, however
// large a linked tree is.
//
// The root's path must have a Windows form: no character that Windows
// forbids in a name ('\', '"', '<', '>', ':', '|', '?', '*') and no control
// character.
//
// The check runs once per process and root, when the root is first used
// (platform::profile_root). Folders that the stand-in creates later are made
// with mode 0755, so no other user can reach into the tree afterwards.

#include <string>
#include <vector>

namespace platform {

// Empty when the root may be used; else what is wrong, for a person. The
// stand-in's own places (the layout's folders) are checked with it.
std::string profile_root_problem(const std::string& root);

// The same for further places of a program (absolute paths below the root;
// others are skipped), as far as they exist.
std::string places_problem(const std::string& root, const std::vector<std::string>& places);

// Checks a root once: a refused one ends the process with a message on
// standard error and exit code 1 before anything is written.
void require_own_profile_root(const std::string& root);

// Checks a program's places below `root` the same way, and ends the process
// as require_own_profile_root does when one is refused.
void require_own_places(const std::string& root, const std::vector<std::string>& places);

}  // namespace platform
