/*
 * Ends running copies of the product, politely first and by force if that fails. A named semaphore
 * tells whether a copy runs; only then does the channel conversation start, and any nonzero result
 * of it leads to termination by executable path. The conversation is a chain of handlers around
 * one process_id_request: each stage stores the code that holds if nothing more happens and
 * restarts the timer, so whatever ends the loop leaves the right result behind.
 * terminate_installed_processes stands outside this chain and reports its own failure.
 */
#include "installer/logic/close_running.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <string>

#include "installer/logic/paths.h"
#include "platform/process/process.h"
#include "platform/process/semaphore.h"
#include "platform/system/scoped_handle.h"
#include "utils/local_peer.h"

namespace installer::logic {
namespace {

constexpr int process_id_wait_ms = 10000;
constexpr int shutdown_confirm_wait_ms = 10000;
// Must stay longer than process_end_wait_ms: the timer runs on while that wait blocks the loop, so
// 12000 - 10000 leaves about 2000 ms of loop time.
constexpr int after_confirm_wait_ms = 12000;
constexpr DWORD process_end_wait_ms = 10000;
constexpr DWORD termination_wait_ms = 10000;
constexpr DWORD process_list_size = 1024;
constexpr DWORD module_name_size = 1024;

// What one channel conversation shares with its handlers; lives on the
// request's thread for the length of the request.
struct process_id_request {
  // The last stage reached: 20 at the start, 21 once an id arrived, 23 once the shutdown command
  // was sent, 0 once the process ended.
  int result = static_cast<int>(error_code::terminate_connect_timeout);
  QEventLoop* loop = nullptr;
  QTimer* timer = nullptr;
  Utils::LocalPeer* peer = nullptr;
  scoped_handle process;
};

void on_shutdown_sent(process_id_request& request) {
  request.result = static_cast<int>(error_code::terminate_shutdown_sent);
  request.timer->start(after_confirm_wait_ms);
  // This blocks the request's own thread, so no event is handled meanwhile. On a timeout the loop
  // goes on with code 23 until the timer or a peer error ends it.
  if (WaitForSingleObject(request.process.get(), process_end_wait_ms) == WAIT_TIMEOUT) return;
  request.result = static_cast<int>(error_code::ok);
  request.loop->quit();
}

void on_process_id_received(process_id_request& request, uint process_id) {
  request.result = static_cast<int>(error_code::terminate_procid_rcvd);
  request.timer->start(shutdown_confirm_wait_ms);
  // Opened before the shutdown is requested, so that the handle still stands for this process if
  // it ends quickly. SYNCHRONIZE is all that the later wait needs.
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, process_id);
  if (!process) {
    request.result = static_cast<int>(error_code::terminate_open_proc_failed);
    request.loop->quit();
    return;
  }
  request.process.reset(process);
  // Connected before shutdownProcess, so that the signal cannot be missed.
  QObject::connect(
      request.peer, &Utils::LocalPeer::commandSent, request.peer, [&request]() { on_shutdown_sent(request); },
      Qt::DirectConnection);
  request.timer->start(shutdown_confirm_wait_ms);
  request.peer->shutdownProcess();
}

// Calls `on_match(process_id, handle)` for every process whose executable is
// `path`, the process opened with `access` (which includes the rights to read
// its module name); the handle is closed afterwards.
template <class F>
void for_each_process_of(const QString& path, DWORD access, F on_match) {
  std::vector<DWORD> ids(process_list_size);
  DWORD bytes = 0;
  if (!K32EnumProcesses(ids.data(), process_list_size * sizeof(DWORD), &bytes)) return;
  // The call reports bytes, not ids: 800 bytes are 200 ids of 4 bytes.
  ids.resize(bytes / sizeof(DWORD));
  const QString wanted = path.toLower();
  for (const DWORD id : ids) {
    // Id 0 is the system's idle process, which cannot be opened.
    if (id == 0) continue;
    HANDLE handle = OpenProcess(access, FALSE, id);
    if (!handle) continue;
    scoped_handle process(handle);
    HMODULE module = nullptr;
    DWORD needed = 0;
    wchar_t name[module_name_size] = {};
    // There is room for one module only, which is enough: the first one is the executable itself.
    if (!K32EnumProcessModules(process.get(), &module, sizeof module, &needed)) continue;
    if (!K32GetModuleFileNameExW(process.get(), module, name, module_name_size)) continue;
    if (wanted == QString::fromWCharArray(name).toLower()) on_match(id, process.get());
  }
}

installer::error close_running(bool old) {
  const std::string name(get_main_mutex_name(old));
  // CreateSemaphoreA also succeeds when the name exists and tells so only through the last error.
  // It is therefore cleared before the call and must be read directly after it.
  SetLastError(ERROR_SUCCESS);
  HANDLE semaphore = CreateSemaphoreA(nullptr, 0, 1, name.c_str());
  const bool running = GetLastError() == static_cast<DWORD>(ERROR_ALREADY_EXISTS);
  scoped_handle owner(semaphore && semaphore != INVALID_HANDLE_VALUE ? semaphore : nullptr);
  if (running && request_process_id(old) != 0) terminate_processes_by_path(old);
  return {};
}

}  // namespace

installer::error close_running_instance() { return close_running(false); }

installer::error close_running_old_instance() { return close_running(true); }

int request_process_id(bool old) {
  process_id_request request;
  {
    auto loop = std::make_unique<QEventLoop>();
    auto timer = std::make_unique<QTimer>();
    auto peer = std::make_unique<Utils::LocalPeer>(nullptr, false, old);
    request.loop = loop.get();
    request.timer = timer.get();
    request.peer = peer.get();
    timer->setSingleShot(true);
    // A timeout or a peer error only quits the loop; the result stays as the last handler left it.
    QObject::connect(timer.get(), &QTimer::timeout, loop.get(), &QEventLoop::quit);
    QObject::connect(peer.get(), &Utils::LocalPeer::error, loop.get(), &QEventLoop::quit);
    // The handler keeps a reference to request, which is declared outside this block and so
    // outlives the peer.
    QObject::connect(
        peer.get(), &Utils::LocalPeer::processIdReceived, peer.get(),
        [&request](uint id) { on_process_id_received(request, id); }, Qt::DirectConnection);
    timer->start(process_id_wait_ms);
    peer->getProcessId();
    loop->exec();
    // Destroy the finished connections here, on this thread, before the peer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    peer.reset();
    timer.reset();
    loop.reset();
  }
  request.process.close();
  return request.result;
}

int terminate_processes_by_path(bool old) {
  // The ids are collected first with query rights, then each process is opened again with the
  // right to terminate it. One that can no longer be opened is skipped.
  for (const std::uint32_t id : find_processes_by_path(old)) {
    HANDLE handle = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
    if (!handle) continue;
    scoped_handle process(handle);
    TerminateProcess(process.get(), 0);
    // TerminateProcess only starts the termination, so the end has to be waited for.
    WaitForSingleObject(process.get(), termination_wait_ms);
  }
  return 0;
}

std::vector<std::uint32_t> find_processes_by_path(bool old) {
  std::vector<std::uint32_t> found;
  for_each_process_of(get_installed_product_path(old), PROCESS_QUERY_INFORMATION | PROCESS_VM_READ,
                      [&found](DWORD id, HANDLE) { found.push_back(id); });
  return found;
}

installer::error terminate_installed_processes() {
  installer::error result;
  const DWORD access = SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_TERMINATE;
  for_each_process_of(get_installed_product_path(false), access, [&result](DWORD, HANDLE process) {
    // A process gets 10 s to end by itself and 10 s more after termination, so each can take up to
    // 20 s. A failure does not stop the loop; the remaining processes are still handled.
    if (WaitForSingleObject(process, termination_wait_ms) != WAIT_TIMEOUT) return;
    TerminateProcess(process, 0);
    if (WaitForSingleObject(process, termination_wait_ms) == WAIT_TIMEOUT)
      result = installer::error(error_code::terminate_abnormal_wait_timeout, QString());
  });
  return result;
}

}  // namespace installer::logic
