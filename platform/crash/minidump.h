#pragma once
// The minidump writer (dbghelp's MiniDumpWriteDump), writing the documented
// minidump file format for this Linux process: header and stream directory,
// system information, the thread list (each thread's stack memory and the
// registers that can be had: the full context of the crashing thread, the
// stack and instruction pointer of a thread blocked in a system call), the
// threads' names, the module list from /proc/self/maps (with the ELF build id
// as the CodeView record that dump_syms and the stack walkers expect, so that
// the symbol files of dump_syms are found),
// the exception stream with the crashing context, the memory list and the
// user streams. MiniDumpWithFullMemory adds every readable mapping as a
// Memory64List stream (mappings above 256 MiB, and anything past 1 GiB in all,
// are left out).
//
// Linux dumps report the signal: the exception stream's code is the signal
// number with si_code as flags, or 0xFFFFFFFF (dump requested) when no signal
// is being handled. The writer is async-signal-safe and allocates nothing.

#include "platform/crash/crash_hooks.h"
#include "platform/system/windows_types.h"

using MINIDUMP_TYPE = int;
constexpr MINIDUMP_TYPE MiniDumpNormal = 0;
constexpr MINIDUMP_TYPE MiniDumpWithFullMemory = 2;

constexpr ULONG CommentStreamA = 10;

struct MINIDUMP_EXCEPTION_INFORMATION {
  DWORD ThreadId;
  EXCEPTION_POINTERS* ExceptionPointers;
  BOOL ClientPointers;
};
struct MINIDUMP_USER_STREAM {
  ULONG Type;
  ULONG BufferSize;
  void* Buffer;
};
struct MINIDUMP_USER_STREAM_INFORMATION {
  ULONG UserStreamCount;
  MINIDUMP_USER_STREAM* UserStreamArray;
};
struct MINIDUMP_CALLBACK_INFORMATION {
  void* CallbackRoutine;
  void* CallbackParam;
};

// `file` is a handle of platform::crash_safe::CreateFileW; `process` the
// current process. FALSE when the file cannot be written.
BOOL MiniDumpWriteDump(HANDLE process, DWORD process_id, HANDLE file, MINIDUMP_TYPE type,
                       const MINIDUMP_EXCEPTION_INFORMATION* exception, const MINIDUMP_USER_STREAM_INFORMATION* user,
                       const MINIDUMP_CALLBACK_INFORMATION* callback);
