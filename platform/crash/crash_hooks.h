#pragma once
// The crash hooks of Windows and its C runtime, on Linux.
//
// - SetUnhandledExceptionFilter: the filter receives the hardware faults
//   (SIGSEGV, SIGBUS, SIGFPE, SIGILL) of every thread that has no runtime
//   signal handler of its own, with an EXCEPTION_RECORD and the faulting
//   CONTEXT made from the signal's siginfo and ucontext. RaiseException calls
//   it directly, as a software exception.
// - platform::crt::signal: the runtime's signal(). SIGSEGV, SIGFPE and SIGILL
//   handlers belong to the calling thread (as on Windows); SIGABRT, SIGINT and
//   SIGTERM to the process. A handler stays installed while it runs and
//   after (unlike the Windows runtime, which resets it first: a second signal
//   during a crash must not end the process with its default action). While
//   a handler runs, its thread blocks every other catchable signal except the
//   synchronous faults. All of them run on the alternate signal stack; a
//   thread registering its own handlers gets one, and every other thread that
//   runs installer code calls platform::crash::prepare_thread, so that a
//   stack overflow anywhere is still handled. __pxcptinfoptrs gives the
//   pointers of the signal being handled on the calling thread.
// - _set_new_handler: std::set_new_handler; a handler that returns 0 makes
//   the allocation fail with std::bad_alloc.
// - set_unexpected: std::set_terminate (an exception that escapes, a noexcept
//   violation, std::terminate).
// - _set_purecall_handler: called by the C++ runtime's pure-virtual-call
//   entry, which this layer defines; a pure call that still reaches the
//   library's own entry ends in std::terminate, that is in set_unexpected's
//   handler.
// - _set_invalid_parameter_handler and _set_abort_behavior: recorded only.
//   This runtime has no invalid-parameter checks, so that handler is never
//   called; abort() raises SIGABRT whatever the abort behaviour says.

#include <cstddef>
#include <cstdint>

#include "platform/system/windows_types.h"

using DWORD64 = std::uint64_t;
using ULONG_PTR = std::uintptr_t;
using PVOID = void*;

constexpr DWORD EXCEPTION_ACCESS_VIOLATION = 0xC0000005u;
constexpr DWORD EXCEPTION_IN_PAGE_ERROR = 0xC0000006u;
constexpr DWORD EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001Du;
constexpr DWORD EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094u;
constexpr DWORD EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090u;
constexpr DWORD DBG_PRINTEXCEPTION_C = 0x40010006u;
constexpr DWORD DBG_PRINTEXCEPTION_WIDE_C = 0x4001000Au;
constexpr DWORD MS_VC_THREAD_NAME_EXCEPTION = 0x406D1388u;

constexpr LONG EXCEPTION_EXECUTE_HANDLER = 1;
constexpr LONG EXCEPTION_CONTINUE_SEARCH = 0;
constexpr LONG EXCEPTION_CONTINUE_EXECUTION = -1;
constexpr DWORD EXCEPTION_MAXIMUM_PARAMETERS = 15;

// Context flags of the x64 processor context.
constexpr DWORD CONTEXT_AMD64 = 0x00100000u;
constexpr DWORD CONTEXT_CONTROL = CONTEXT_AMD64 | 0x1u;
constexpr DWORD CONTEXT_INTEGER = CONTEXT_AMD64 | 0x2u;
constexpr DWORD CONTEXT_SEGMENTS = CONTEXT_AMD64 | 0x4u;
constexpr DWORD CONTEXT_FLOATING_POINT = CONTEXT_AMD64 | 0x8u;
constexpr DWORD CONTEXT_FULL = CONTEXT_CONTROL | CONTEXT_INTEGER | CONTEXT_FLOATING_POINT;

struct EXCEPTION_RECORD {
  DWORD ExceptionCode;
  DWORD ExceptionFlags;
  EXCEPTION_RECORD* ExceptionRecord;
  PVOID ExceptionAddress;
  DWORD NumberParameters;
  ULONG_PTR ExceptionInformation[EXCEPTION_MAXIMUM_PARAMETERS];
};

// The x64 processor context, in the layout a minidump stores.
struct alignas(16) CONTEXT {
  DWORD64 P1Home, P2Home, P3Home, P4Home, P5Home, P6Home;
  DWORD ContextFlags;
  DWORD MxCsr;
  WORD SegCs, SegDs, SegEs, SegFs, SegGs, SegSs;
  DWORD EFlags;
  DWORD64 Dr0, Dr1, Dr2, Dr3, Dr6, Dr7;
  DWORD64 Rax, Rcx, Rdx, Rbx, Rsp, Rbp, Rsi, Rdi;
  DWORD64 R8, R9, R10, R11, R12, R13, R14, R15;
  DWORD64 Rip;
  BYTE FltSave[512];  // the FXSAVE area
  BYTE VectorRegister[26 * 16];
  DWORD64 VectorControl;
  DWORD64 DebugControl, LastBranchToRip, LastBranchFromRip, LastExceptionToRip, LastExceptionFromRip;
};
static_assert(sizeof(CONTEXT) == 1232, "x64 context layout");

struct EXCEPTION_POINTERS {
  EXCEPTION_RECORD* ExceptionRecord;
  CONTEXT* ContextRecord;
};

using LPTOP_LEVEL_EXCEPTION_FILTER = LONG (*)(EXCEPTION_POINTERS*);
using _purecall_handler = void (*)();
using _PNH = int (*)(std::size_t);
using _invalid_parameter_handler = void (*)(const wchar_t*, const wchar_t*, const wchar_t*, unsigned int,
                                            std::uintptr_t);
using unexpected_handler = void (*)();

constexpr unsigned int _WRITE_ABORT_MSG = 0x1;
constexpr unsigned int _CALL_REPORTFAULT = 0x2;

LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);
// A software exception: the filter decides; anything but
// EXCEPTION_CONTINUE_EXECUTION ends the process as an unhandled exception.
void RaiseException(DWORD code, DWORD flags, DWORD count, const ULONG_PTR* arguments);
// The caller's registers: Rip is the return address into the caller, Rsp the
// caller's stack pointer after the return.
void RtlCaptureContext(CONTEXT* context);
// Up to `count` return addresses of the calling thread's stack, the first
// `skip` frames left out; the number captured. Usable in a signal handler
// after the first call (set-up calls it once).
WORD RtlCaptureStackBackTrace(DWORD skip, DWORD count, void** frames, DWORD* hash);

_purecall_handler _set_purecall_handler(_purecall_handler handler);
_PNH _set_new_handler(_PNH handler);
_invalid_parameter_handler _set_invalid_parameter_handler(_invalid_parameter_handler handler);
unsigned int _set_abort_behavior(unsigned int flags, unsigned int mask);
unexpected_handler set_unexpected(unexpected_handler handler);

// The exception pointers of the signal that the calling thread is handling.
void** __pxcptinfoptrs();

namespace platform::crt {

using signal_handler = void (*)(int);
// SIG_DFL and SIG_IGN have their usual values; SIG_ERR on an unknown signal.
signal_handler signal(int sig, signal_handler handler);

}  // namespace platform::crt

namespace platform::crash {

// What the signal being handled on the calling thread said: its number (0
// when none), si_code and fault address. The minidump writer reports it.
struct signal_state {
  int number;
  int code;
  std::uintptr_t address;
};
const signal_state& current_signal();

// Gives the calling thread an alternate signal stack of its own (once; it is
// freed when the thread ends), so that a fault on a full stack still reaches
// the handlers. Every thread that runs installer code calls it first.
void prepare_thread();

// The crash path's claim on the process. The first thread to claim handles
// the crash (first): from then on it blocks every catchable signal except
// the synchronous faults, and every signal whose default action would end
// the process gets a handler. A signal that reaches any other thread then
// parks that thread (see park); an asynchronous signal that still reaches
// the handling thread is dropped; a fault on it reaches the handlers again,
// whose claim then says again. Every other thread's claim says taken.
enum class claim { first, again, taken };
claim claim_crash();
// Blocks every signal on the calling thread and waits for the process to end.
[[noreturn]] void park();

}  // namespace platform::crash
