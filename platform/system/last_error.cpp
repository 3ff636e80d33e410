/*
 * Keeps one error code per thread, so threads never overwrite each other's.
 */
#include "platform/system/windows_types.h"

namespace {
thread_local DWORD last_error = 0;
}

DWORD GetLastError() { return last_error; }
void SetLastError(DWORD error) { last_error = error; }
