#pragma once
// Archives made by the 7-Zip command line at test time, and what `7z x`
// extracts from them.

#include <map>
#include <string>
#include <vector>

namespace archive_test {

// A fresh folder below the system's temporary folder, removed with the object.
class scratch_folder {
 public:
  scratch_folder();
  ~scratch_folder();
  scratch_folder(const scratch_folder&) = delete;
  scratch_folder& operator=(const scratch_folder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Runs a shell command; true when it exited with 0.
bool run(const std::string& command);
// Single-quotes a text for the shell.
std::string shell_quoted(const std::string& text);

// Writes `files` (relative path -> content; a path ending in '/' is an empty
// folder) below `folder`.
void write_tree(const std::string& folder, const std::map<std::string, std::string>& files);
// Archives everything in `folder` with `7z a -t7z <options>` into `archive`.
bool make_archive(const std::string& folder, const std::string& archive, const std::string& options);
// The bytes of a file.
std::string read_bytes(const std::string& path);
// Every regular file below `folder`: relative path ('/' separators) -> content.
std::map<std::string, std::string> read_tree(const std::string& folder);
// What `7z x` extracts from `archive`, as read_tree gives it.
std::map<std::string, std::string> extract_with_7z(const std::string& archive);

}  // namespace archive_test
