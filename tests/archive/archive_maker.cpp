/*
 * Lets tests build folder trees, pack and unpack them with the 7z command, and compare the results
 * as maps from relative path to content. Commands go through the shell, so paths are quoted first,
 * and only the exit status comes back.
 */
#include "tests/archive/archive_maker.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace archive_test {

namespace fs = std::filesystem;

scratch_folder::scratch_folder() {
  std::string pattern = (fs::temp_directory_path() / "zintra-archive-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so pattern holds the real name only after it
  // succeeds.
  if (::mkdtemp(pattern.data())) path_ = pattern;
}

scratch_folder::~scratch_folder() {
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  if (!path_.empty()) fs::remove_all(path_, ec);
}

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  // A quote closes the string, adds an escaped quote and reopens it: a'b becomes 'a'\''b'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

void write_tree(const std::string& folder, const std::map<std::string, std::string>& files) {
  for (const auto& [name, content] : files) {
    fs::path p = fs::path(folder) / name;
    // A name ending in a slash makes a folder, which allows empty ones.
    if (!name.empty() && name.back() == '/') {
      fs::create_directories(p);
      continue;
    }
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << content;
  }
}

bool make_archive(const std::string& folder, const std::string& archive, const std::string& options) {
  // After the cd, a relative archive path resolves inside folder. The options stay unquoted so
  // they can hold several switches.
  return run("cd " + shell_quoted(folder) + " && 7z a -t7z -bd -y " + options + " " + shell_quoted(archive) + " .");
}

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::map<std::string, std::string> read_tree(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_regular_file()) files[fs::relative(e.path(), folder).generic_string()] = read_bytes(e.path().string());
  }
  return files;
}

std::map<std::string, std::string> extract_with_7z(const std::string& archive) {
  scratch_folder out;
  // An empty map can mean failure or an archive without regular files.
  if (!run("7z x -bd -y -o" + shell_quoted(out.path()) + " " + shell_quoted(archive))) return {};
  return read_tree(out.path());
}

}  // namespace archive_test
