#include "core/dump/crash_test.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cwchar>
#include <exception>
#include <fstream>
#include <string>
#include <thread>

#include "platform/crash/crash_hooks.h"
#include "platform/process/command_line.h"
#include "platform/process/process.h"
#include "platform/system/profile.h"

namespace core::dump {

// Types with external linkage: the compiler cannot assume it knows every
// override, so the call is not turned into a direct one.
namespace crash_test_types {
struct pure_base;
void call_work(pure_base* object);
// Called through a pointer the compiler cannot see through, so that the call
// of a pure virtual function during construction really goes to the runtime.
void (*volatile call_work_pointer)(pure_base*) = call_work;

struct pure_base {
  pure_base() { call_work_pointer(this); }
  virtual ~pure_base() = default;
  virtual void work() = 0;
};
__attribute__((no_sanitize("undefined"))) void call_work(pure_base* object) { object->work(); }
struct pure_derived : pure_base {
  void work() override {}
};
}  // namespace crash_test_types

namespace {

// The faults are wanted: no sanitizer is to turn them into its own report.
__attribute__((noinline, no_sanitize("undefined"))) void write_to_null() {
  volatile int* volatile pointer = nullptr;
  *pointer = 1;
}

__attribute__((noinline, no_sanitize("undefined"))) void divide_by_zero() {
  volatile int zero = 0, seven = 7;
  volatile int result = seven / zero;
  (void)result;
}

__attribute__((noinline)) int overflow(volatile int depth) {
  volatile char block[4096];
  block[0] = static_cast<char>(depth);
  if (depth < 0) return 0;
  return overflow(depth + 1) + block[0];
}

// Runs f on a thread of the global pool the way the installer's tasks run
// there, and waits for the pool.
template <typename F>
void on_pool(F f, int count = 1) {
  for (int i = 0; i < count; ++i)
    QThreadPool::globalInstance()->start([f] {
      platform::crash::prepare_thread();
      f();
    });
  QThreadPool::globalInstance()->waitForDone();
}

// Tells the test that the handlers are in place, then waits for its signals,
// as do two pool threads.
[[noreturn]] void wait_for_signals() {
  for (int i = 0; i < 2; ++i)
    QThreadPool::globalInstance()->start([] {
      platform::crash::prepare_thread();
      for (;;) Sleep(INFINITE);
    });
  std::ofstream(platform::profile_path("crash_test_waiting")) << GetCurrentProcessId();
  for (;;) Sleep(INFINITE);
}

}  // namespace

void crash_if_asked() {
  const char* kind = std::getenv("ZINTRA_CRASH_TEST");
  if (!kind) return;
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  bool asked = false;
  for (int i = 0; arguments && i < count; ++i) asked = asked || std::wcscmp(arguments[i], L"-crash_test") == 0;
  LocalFree(arguments);
  if (!asked) return;
  const std::string k = kind;
  if (k == "segv") write_to_null();
  if (k == "pool") on_pool([] { write_to_null(); });
  if (k == "race") {  // several pool threads crash at the same moment
    static std::atomic<bool> go{false};
    static std::atomic<int> ready{0};
    QThreadPool::globalInstance()->setMaxThreadCount(std::max(4, QThreadPool::globalInstance()->maxThreadCount()));
    std::thread starter([] {
      while (ready.load() < 4) {
      }
      go = true;
    });
    on_pool(
        [] {
          ++ready;
          while (!go.load()) {
          }
          write_to_null();
        },
        4);
    starter.join();
  }
  if (k == "pool_overflow") on_pool([] { overflow(0); });
  if (k == "wait") wait_for_signals();
  if (k == "fpe") divide_by_zero();
  if (k == "abort") std::abort();
  if (k == "pure") crash_test_types::pure_derived object;
  if (k == "terminate") std::terminate();
  if (k == "overflow") overflow(0);
  if (k == "debug_print") RaiseException(DBG_PRINTEXCEPTION_C, 0, 0, nullptr);
}

}  // namespace core::dump
