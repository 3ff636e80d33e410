#pragma once
// Named pipes of the simulated user. A pipe name (the text both ends of a
// local channel agree on) becomes a Unix socket file below the profile root,
// "objects/pipes/<name>", so that every profile root has pipes of its own and
// processes on different roots never meet. Characters that cannot stand in a
// file name ('/', '\', NUL) are written as '_'. Where that path would not fit
// into a Unix socket address, the socket lives in the temporary folder under a
// name derived from the whole path ("zintra-pipe-<hash>"), still one per root
// and name.

#include <string>
#include <string_view>

namespace platform {

// The socket path for `pipe_name`, its folder created; empty for an empty name.
std::string named_pipe_path(std::string_view pipe_name);

}  // namespace platform
