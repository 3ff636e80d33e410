#pragma once
// Named semaphores. A named semaphore exists exactly while some live process
// holds a handle to it: when its last holder closes the handle or dies (a
// crash or SIGKILL included), it is gone. Each name is a lock file in the
// profile root's objects/ folder that every holder keeps locked (flock, shared);
// the kernel drops a dead holder's lock, so no stale semaphore survives it.
// The file itself is removed by the last holder's close, or, after a holder
// died, by the next look-up of the name. Something else with the name of a
// lock file, or of the guard objects/.objects.lock (a folder, a FIFO, a link),
// is replaced. A call waits at most 5 s for the guard (a stopped process may
// hold it) and fails then with ERROR_LOCK_VIOLATION; after that, calls of this
// process try once without waiting until one gets the guard again.
//
// Names compare case-sensitively, as Windows' object names do. A null or empty
// name makes an unnamed semaphore, known only to its handle. Only existence is
// shared between processes; the count is not (no Part waits on these).
//
// Fault injection: each call asks platform::fault::hit with its own name and
// the semaphore's name first and fails (null, ERROR_ACCESS_DENIED) when hit.

#include "platform/system/kernel_object.h"
#include "platform/system/windows_structs.h"
#include "platform/system/windows_types.h"

constexpr DWORD SEMAPHORE_MODIFY_STATE = 0x0002;
constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD SEMAPHORE_ALL_ACCESS = 0x001F0003;

// Creates the semaphore, or opens it when it exists. Returns a handle and sets
// the last error to ERROR_ALREADY_EXISTS when it existed, to 0 when it was
// created; null with ERROR_INVALID_PARAMETER for counts that are not
// 0 <= initial <= maximum, 0 < maximum, or with the error of the failure.
HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES attributes, LONG initial_count, LONG maximum_count, LPCSTR name);
HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES attributes, LONG initial_count, LONG maximum_count, LPCWSTR name);
// Opens an existing semaphore: a handle, or null with ERROR_FILE_NOT_FOUND when
// no live process holds one of that name (ERROR_INVALID_PARAMETER for no name).
HANDLE OpenSemaphoreA(DWORD desired_access, BOOL inherit_handle, LPCSTR name);
HANDLE OpenSemaphoreW(DWORD desired_access, BOOL inherit_handle, LPCWSTR name);
// Adds to the count of a semaphore of this process; FALSE with
// ERROR_TOO_MANY_POSTS when the maximum would be passed.
constexpr LONG ERROR_TOO_MANY_POSTS = 298;
BOOL ReleaseSemaphore(HANDLE semaphore, LONG release_count, LONG* previous_count);
