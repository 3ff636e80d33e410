#pragma once
// The crash handler's set-up at start-up, and a test-only way to crash.

#include <string>

namespace core::dump {

inline constexpr char crash_product_id[] = "zintra.dekstop.installer";

// The short form of the roaming application-data folder, '/', product_path:
// the product folder spelled with the short form of its parent.
std::wstring crash_dump_folder();

// After a crash_handler was constructed: both sets of hooks (each only when
// dump_type.txt does not switch dumps off), then the relaunch in every case.
void install_crash_handler();

// Tests only: crashes on purpose when "-crash_test" is among the process's
// arguments and the environment variable ZINTRA_CRASH_TEST names a kind: segv, pool
// (segv on a thread of the global pool), race (four pool threads at once),
// fpe, abort, pure, terminate, overflow (stack), pool_overflow (stack, on a
// pool thread), debug_print (the debug-output exception, which goes on), wait
// (writes its process id to "crash_test_waiting" in the profile root and
// waits for signals). Without both, nothing happens.
void crash_if_asked();

}  // namespace core::dump
