#pragma once
// The profile root: the folder below which all state of the simulated Windows
// user lives ($ZINTRA_PROFILE_ROOT, else $XDG_DATA_HOME/zintra-profile when
// that is an absolute path, else ~/.local/share/zintra-profile, the home taken
// from $HOME or, without it, from the password database). Read from the
// environment at every call, so a test may point each case at a fresh root.
// A root that is not the user's own ends the process at its first use (see
// platform/system/profile_check.h).

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The profile root as a Linux path without a trailing '/'.
std::string profile_root();
// A path below the profile root ("registry/HKCU.json" -> "<root>/registry/HKCU.json").
std::string profile_path(std::string_view relative);
// The same, with the folders up to and including `relative` created.
std::string profile_folder(std::string_view relative);

// A Windows-form path is the Linux path with every '/' written as '\'. The
// conversions are exact or fail: nullopt for a path without a counterpart in
// the other form (bytes that are not UTF-8, characters that are not Unicode
// scalar values), for which a call fails with ERROR_INVALID_NAME.
std::optional<std::wstring> to_windows_path(std::string_view linux_path);
std::optional<std::string> from_windows_path(std::wstring_view windows_path);
// The same without trailing separators ("/" stays), so that the last
// component names the entry itself, also when it is a link.
std::optional<std::string> entry_path(std::wstring_view windows_path);

// Creates every missing folder of `path`; true when it exists afterwards.
bool create_folders(const std::string& path);

}  // namespace platform
