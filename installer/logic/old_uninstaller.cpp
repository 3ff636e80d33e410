/*
 * Runs the uninstall command that the old product left in the registry and waits for it to end.
 * The step is best effort: no old product, no usable command, a failed start and a finished run
 * all give an empty error, so the caller cannot tell them apart.
 */
#include "config/config.h"
#include "installer/logic/cleanup_steps.h"
#include "installer/logic/paths.h"
#include "installer/logic/registry_values.h"
#include "platform/process/create_process.h"
#include "platform/system/scoped_handle.h"

namespace installer::logic {
namespace {

constexpr DWORD command_room = 1024;

// The old product's "UninstallString", used verbatim; false when it is missing
// or not a terminated text.
bool read_uninstall_command(std::wstring& command) {
  scoped_key version, uninstall, product;
  constexpr REGSAM access = KEY_READ | KEY_WRITE;
  if (!open_key(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion", access, version) ||
      !open_key(version.get(), "Uninstall", access, uninstall) ||
      !open_key(uninstall.get(), get_old_product_key_name(), access, product))
    return false;
  wchar_t buffer[command_room] = {};
  DWORD type = 0;
  DWORD size = sizeof buffer;
  if (RegQueryValueExW(product.get(), L"UninstallString", nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                       &size) != ERROR_SUCCESS)
    return false;
  // size counts bytes and includes the NUL: a 9-character command gives 20, and 20 / 2 - 1 = 9 is
  // the NUL's index. The size tests come first because an empty value would index before the
  // buffer.
  if ((type != REG_SZ && type != REG_EXPAND_SZ) || size % sizeof(wchar_t) != 0 || size < sizeof(wchar_t) ||
      buffer[size / sizeof(wchar_t) - 1] != L'\0')
    return false;
  command.assign(buffer);
  return true;
}

}  // namespace

installer::error run_old_uninstaller() {
  // Without an old product there is no entry to look for.
  if (config::get_config()->string(config::values::product_name_old).empty()) return installer::error();
  std::wstring command;
  if (!read_uninstall_command(command) || command.empty()) return installer::error();

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, hence the mutable data(). With no application
  // name given, the program is taken from the start of the command.
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return installer::error();
  scoped_handle process_handle(process.hProcess), thread_handle(process.hThread);
  // There is no time limit, and only this process is awaited, not others it may start.
  WaitForSingleObject(process_handle.get(), INFINITE);
  return installer::error();
}

}  // namespace installer::logic
