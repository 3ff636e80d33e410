/*
 * Starts the product as a detached process and returns without waiting for it, so success means
 * only that the process was created.
 */
#include <cstdlib>

#include "installer/logic/cleanup_steps.h"
#include "installer/logic/option_flags.h"
#include "installer/logic/paths.h"
#include "platform/process/create_process.h"
#include "platform/system/scoped_handle.h"

namespace installer::logic {

installer::error start_product() {
  const QString program = '"' + get_product_exe_path() + '"';
  std::wstring command = windows_form(program).toStdWString();
  if (get_option_flags().startup) command += L" /startup";

  const char* system_root = std::getenv("SystemRoot");
  const std::wstring folder = system_root ? QString::fromLocal8Bit(system_root).toStdWString() : L"C:\\WINDOWS";

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, so it gets a mutable buffer; with no
  // application name given, the quotes keep a path with spaces whole.
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, folder.c_str(),
                      &startup, &process))
    return installer::error(installer::error_code::start_exe, "start process: " + program);
  // Closing these handles does not end the process.
  scoped_handle process_handle(process.hProcess), thread_handle(process.hThread);
  return installer::error();
}

}  // namespace installer::logic
