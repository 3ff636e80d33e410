#pragma once
// A test-only way to crash the installer in each of the ways the crash handler
// meets.

namespace core::dump {

// Tests only: crashes on purpose when "-crash_test" is among the process's
// arguments and the environment variable ZINTRA_CRASH_TEST names a kind: segv, pool
// (segv on a thread of the global pool), race (four pool threads at once),
// fpe, abort, pure, terminate, overflow (stack), pool_overflow (stack, on a
// pool thread), debug_print (the debug-output exception, which goes on), wait
// (writes its process id to "crash_test_waiting" in the profile root and
// waits for signals). Without both, nothing happens.
void crash_if_asked();

}  // namespace core::dump
