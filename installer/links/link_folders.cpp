#include "installer/links/link_folders.h"

#include <cwchar>
#include <vector>

#include "platform/files/files.h"
#include "platform/shell/shell.h"

namespace installer::links {
namespace {

bool folder_exists(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Creates the folder and every missing one above it; errors are ignored.
void create_folder_tree(const std::wstring& path) {
  for (std::size_t pos = path.find(L'\\', 1); ; pos = path.find(L'\\', pos + 1)) {
    std::wstring part = path.substr(0, pos);
    if (!part.empty() && part.back() != L':' && !folder_exists(part)) CreateDirectoryW(part.c_str(), nullptr);
    if (pos == std::wstring::npos) break;
  }
}

}  // namespace

bool get_special_folder(int csidl, bool create, std::wstring& folder) {
  std::vector<wchar_t> buffer(4096, L'\0');
  if (!SHGetSpecialFolderPathW(nullptr, buffer.data(), csidl, create ? TRUE : FALSE)) return false;
  folder.assign(buffer.data(), std::wcslen(buffer.data()));
  return true;
}

std::wstring get_quick_launch_folder() {
  std::wstring folder;
  if (!get_special_folder(CSIDL_APPDATA, true, folder)) return {};
  // Only the closing backslashes go: a leading one belongs to the path (a
  // network share "\\server\share", a root-based path).
  while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  folder += L"\\Microsoft\\Internet Explorer\\Quick Launch";
  if (!folder_exists(folder)) create_folder_tree(folder);
  return folder;
}

}  // namespace installer::links
