#pragma once
// Closing a running messenger before its files are replaced or removed. A step
// acts only when the messenger's running-instance semaphore exists: it asks
// the running copy over the command channel for its process id and to shut
// down, waits for its process to end, and otherwise terminates every process
// whose executable is the installed messenger. The steps always succeed.
//
// The channel conversation runs an event loop of its own on the calling
// thread (a pool thread in the chains) and creates and destroys its peer,
// sockets and connections there.

#include <cstdint>
#include <vector>

#include "installer/logic/error.h"

namespace installer::logic {

installer::error close_running_instance();
installer::error close_running_old_instance();

// The channel conversation: 0 when the copy confirmed the shutdown and ended;
// 20 no process id arrived, 21 the shutdown was not confirmed, 22 the process
// could not be opened, 23 it still ran when the wait ran out.
int request_process_id(bool old);
// Terminates every process of the installed executable; returns 0.
int terminate_processes_by_path(bool old);
// The ids of the processes whose executable is the installed executable, in
// the order of the enumeration (letter case ignored in the comparison).
std::vector<std::uint32_t> find_processes_by_path(bool old);
// Waits for each process of the current installed executable to end, else
// terminates it; code 25 when one outlives both waits.
installer::error terminate_installed_processes();

}  // namespace installer::logic
