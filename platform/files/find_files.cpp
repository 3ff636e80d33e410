#include "platform/files/find_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cwchar>
#include <cwctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/fault_injection.h"
#include "platform/system/kernel_object.h"
#include "platform/system/profile.h"
#include "platform/system/text.h"

namespace {

constexpr DWORD attribute_directory = 0x10;
constexpr DWORD attribute_normal = 0x80;

struct found_entry {
  std::wstring name;
  DWORD attributes;
  std::uint64_t size;
};

class find_object final : public platform::kernel_object {
 public:
  std::vector<found_entry> entries;
  // Index of the entry that the next FindNextFileW call returns.
  std::size_t next = 0;
};

// Windows wildcard match: '*' any run, '?' one character, without case.
bool matches(const wchar_t* pattern, const wchar_t* name) {
  // This is tested at each step of the recursion, so it also holds for the rest of a pattern:
  // "a*.*" matches "abc", although that name has no dot.
  if (std::wcscmp(pattern, L"*.*") == 0 || std::wcscmp(pattern, L"*") == 0) return true;
  if (!*pattern) return !*name;
  // The star either ends here or takes one more character. With "*.txt" and "a.txt", ".txt" first
  // fails against "a.txt"; the star then takes the "a" and the rest matches.
  if (*pattern == L'*') return matches(pattern + 1, name) || (*name && matches(pattern, name + 1));
  if (!*name) return false;
  if (*pattern != L'?' && std::towlower(*pattern) != std::towlower(*name)) return false;
  return matches(pattern + 1, name + 1);
}

void fill(const found_entry& entry, WIN32_FIND_DATAW* data) {
  *data = WIN32_FIND_DATAW{};
  data->dwFileAttributes = entry.attributes;
  // The size is split into two 32-bit halves: 5 GiB gives 1 in the high part and 1073741824 in the
  // low part.
  data->nFileSizeHigh = static_cast<DWORD>(entry.size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(entry.size);
  // At most 259 characters are copied, which leaves the last of the 260 places for the closing
  // null.
  std::size_t n = std::min<std::size_t>(entry.name.size(), 259);
  std::wmemcpy(data->cFileName, entry.name.c_str(), n);
  data->cFileName[n] = 0;
}

}  // namespace

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data) {
  if (!pattern || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  if (platform::fault::hit("FindFirstFileW", std::wstring_view(pattern))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  std::wstring text(pattern);
  std::size_t slash = text.find_last_of(L"\\/");
  std::wstring folder = slash == std::wstring::npos ? L"." : text.substr(0, slash);
  std::wstring mask = slash == std::wstring::npos ? text : text.substr(slash + 1);
  const std::optional<std::string> form = platform::from_windows_path(folder.empty() ? L"/" : folder);
  if (!form) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  const std::string& linux_folder = *form;

  DIR* dir = ::opendir(linux_folder.c_str());
  if (!dir) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto find = std::make_unique<find_object>();
  std::vector<found_entry> others;
  while (dirent* e = ::readdir(dir)) {
    // A name without a Windows form (not UTF-8, or with a '\\') cannot be
    // named back by the caller: Windows would not list it.
    const std::optional<std::wstring> windows_name = platform::to_windows_path(e->d_name);
    if (!windows_name) continue;
    const std::wstring& name = *windows_name;
    if (!matches(mask.c_str(), name.c_str())) continue;
    struct stat st {};
    std::string full = linux_folder + "/" + e->d_name;
    bool folder_entry = ::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    found_entry entry{name, folder_entry ? attribute_directory : attribute_normal,
                      folder_entry ? 0 : static_cast<std::uint64_t>(st.st_size)};
    if (name == L"." || name == L"..")
      find->entries.push_back(entry);
    else
      others.push_back(entry);
  }
  ::closedir(dir);
  find->entries.insert(find->entries.end(), others.begin(), others.end());
  if (find->entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  fill(find->entries[0], data);
  find->next = 1;
  return platform::make_handle(std::move(find));
}

BOOL FindNextFileW(HANDLE handle, WIN32_FIND_DATAW* data) {
  auto* find = platform::object_as<find_object>(handle);
  if (!find || !data) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (platform::fault::hit("FindNextFileW")) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (find->next >= find->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  fill(find->entries[find->next++], data);
  return TRUE;
}

BOOL FindClose(HANDLE handle) {
  // The type is checked first so that a handle of another kind is refused and not closed.
  if (!platform::object_as<find_object>(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return CloseHandle(handle);
}
