#pragma once
// Named pipes of the simulated user. A pipe name (the text both ends of a
// local channel agree on) becomes a Unix socket in a folder that only the
// current user may enter: "$XDG_RUNTIME_DIR/zintra-pipes-<uid>" when the
// runtime folder is the user's own and private, else "/tmp/zintra-pipes-<uid>".
// The socket is named after a hash of the profile root and the pipe name, so
// every profile root has pipes of its own, and the path always fits into a
// Unix socket address, however long the profile root is.

#include <string>
#include <string_view>

namespace platform {

// The socket path for `pipe_name`, its folder created; empty for an empty
// name, and when no private folder can be had.
std::string named_pipe_path(std::string_view pipe_name);

// "<parent>/zintra-pipes-<uid>", created with mode 0700 when missing; empty
// when it cannot be made, or is not a folder of this user closed to everyone
// else (one that another user planted, or a link, is refused).
std::string pipe_folder_in(const std::string& parent);

}  // namespace platform
