#pragma once
// Whether a profile root is the user's own, as ssh asks of a key file: the
// root and every folder below it belong to the user and no one else can write
// to them, and every folder above it belongs to the user or to root and is
// writable by others only when sticky (as /tmp is). A folder that others can
// write is one with the write bit for others, or for a group other than the
// user's private group (the group of the user's own name, without other
// members). Links below the root are not followed; links on the way to it
// must belong to the user or to root.
//
// The check runs once per process and root, when the root is first used
// (platform::profile_root), and walks the folders below the root then.
// Folders that the stand-in creates later are made with mode 0755, so no
// other user can reach into the tree afterwards.

#include <string>

namespace platform {

// Empty when the root may be used; else what is wrong, for a person.
std::string profile_root_problem(const std::string& root);

// Checks a root once: a refused one ends the process with a message on
// standard error and exit code 1 before anything is written.
void require_own_profile_root(const std::string& root);

}  // namespace platform
