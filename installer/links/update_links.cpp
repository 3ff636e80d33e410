/*
 * Searches a folder tree for links to one executable and cleans usage records, removes the link or
 * retargets it. A single COM object serves the whole walk: loading a file through its IPersistFile
 * replaces the state that its IShellLinkW then reads and edits, so each link is finished before
 * the next is loaded. The path buffer and the depth counter are shared by all levels, and each
 * level restores them after visiting a subfolder.
 */
#include "installer/links/update_links.h"

#include <cwchar>

#include "installer/links/pins.h"
#include "installer/links/user_assist.h"
#include "platform/files/files.h"
#include "platform/files/find_files.h"

namespace installer::links {
namespace {

constexpr std::size_t path_room = 4096;
constexpr int max_depth = 10;

// Looks at the last dot and compares case as well: "a.lnk" passes, "a.lnk.bak" and "a.LNK" do not.
bool is_link_name(const std::wstring& name) {
  std::size_t dot = name.rfind(L'.');
  return dot != std::wstring::npos && name.compare(dot, std::wstring::npos, L".lnk") == 0;
}

// What the walk does with one link file whose target is the executable.
void handle_link(IShellLinkW* link, IPersistFile* file, const std::wstring& path, const std::wstring& name,
                 const std::wstring& new_target, bool remove, bool clean_usage, const std::wstring& arguments) {
  // clean_usage wins over remove. The records are matched by the link's own file name, not by the
  // executable's, and the link file stays as it is.
  if (clean_usage) {
    clean_user_assist(name);
  } else if (remove) {
    unpin_link(path);
    DeleteFileW(path.c_str());
  } else {
    link->SetPath(new_target.c_str());
    link->SetIconLocation(new_target.c_str(), 0);
    if (!arguments.empty()) link->SetArguments(arguments.c_str());
    // A null name saves back to the file that the walk has just loaded into this object.
    file->Save(nullptr, TRUE);
  }
}

}  // namespace

bool update_links_to_exe(bool remove, bool recursive, const std::wstring& folder, const std::wstring& exe_name,
                         const std::wstring& new_target, bool clean_usage, const std::wstring& arguments) {
  platform::com_ptr<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void())))
    return false;
  platform::com_ptr<IPersistFile> file;
  if (FAILED(link->QueryInterface(IID_IPersistFile, file.put_void()))) return false;
  std::wstring path = folder;
  int depth = 0;
  return walk_links_in_folder(link.get(), file.get(), path, exe_name, new_target, remove, depth, recursive,
                              clean_usage, arguments);
}

bool walk_links_in_folder(IShellLinkW* link, IPersistFile* file, std::wstring& folder,
                          const std::wstring& exe_name, const std::wstring& new_target, bool remove, int& depth,
                          bool recursive, bool clean_usage, const std::wstring& arguments) {
  // The starting folder has depth 0, so folders ten levels below it are still read. Reaching the
  // limit is not a failure.
  if (depth > max_depth) return true;
  folder.reserve(path_room);

  WIN32_FIND_DATAW entry{};
  HANDLE find = FindFirstFileW((folder + L"\\*.*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return false;
  do {
    std::wstring name(entry.cFileName, std::wcslen(entry.cFileName));
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // Skips "." and "..", which would lead the walk back into itself or its parent, and with
      // them any folder whose name starts with a dot.
      if (!recursive || name.empty() || name[0] == L'.') continue;
      folder += L"\\" + name;
      ++depth;
      // The result is not used, so an unreadable subfolder does not stop the walk or change this
      // level's answer.
      walk_links_in_folder(link, file, folder, exe_name, new_target, remove, depth, recursive, clean_usage,
                           arguments);
      --depth;
      // Undoes the append above: "C:\a\b" is cut at its last backslash and becomes "C:\a" again.
      folder.erase(folder.rfind(L'\\'));
      continue;
    }
    if (!is_link_name(name)) continue;
    const std::wstring path = folder + L"\\" + name;
    wchar_t target[path_room] = {};
    if (FAILED(file->Load(path.c_str(), STGM_READ)) ||
        FAILED(link->GetPath(target, static_cast<int>(path_room), nullptr, SLGP_RAWPATH)))
      continue;
    // The folder part of the target is ignored and the file name must match exactly, case
    // included. A target without a backslash, such as an empty one, is passed over.
    const wchar_t* slash = std::wcsrchr(target, L'\\');
    if (!slash || exe_name != slash + 1) continue;
    handle_link(link, file, path, name, new_target, remove, clean_usage, arguments);
  } while (FindNextFileW(find, &entry));
  // Read before FindClose, which could overwrite the error code.
  const bool ended_normally = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(find);
  return ended_normally;
}

}  // namespace installer::links
