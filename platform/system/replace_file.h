#pragma once
// Whole-file replacement for the stand-in's own files (the hive, shell links):
// the new content goes into a temporary file made beside the target with
// mkstemp (created new and exclusively, so never through a link that someone
// placed there), gets mode 0644 whatever the umask, is flushed when asked and
// renamed over the target. A reader, or a crash at any moment, sees the old
// or the new file whole.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The temporary file is named <path><tag>XXXXXX (tag such as ".tmp.").
// False with errno set on failure; the temporary file is gone then.
bool replace_file(const std::string& path, std::string_view tag, std::string_view content, bool sync);
// The same with the content given in parts, written in order.
bool replace_file(const std::string& path, std::string_view tag, const std::vector<std::string_view>& parts,
                  bool sync);

}  // namespace platform
