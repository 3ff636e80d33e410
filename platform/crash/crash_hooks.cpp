/*
 * Implements Windows and C runtime crash entry points on top of POSIX signals. Registering a
 * filter or a runtime handler stores it in a global and installs on_signal, which turns the signal
 * data into Windows-style exception data in a per-thread frame and then picks the runtime handler,
 * the filter or the default action. claim_crash makes one thread the owner of the crash; from then
 * on on_signal parks other threads and drops signals sent to the owner from outside. Most of the
 * shared state is plain data, so handlers must be registered before other threads run.
 */
#include "platform/crash/crash_hooks.h"

#include <execinfo.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <new>

namespace {

// Written only while the hooks are set up, before other threads run; read by
// the signal handlers.
LPTOP_LEVEL_EXCEPTION_FILTER g_filter = nullptr;
_purecall_handler g_purecall = nullptr;
_PNH g_new_handler = nullptr;
_invalid_parameter_handler g_invalid_parameter = nullptr;
unsigned int g_abort_behavior = _WRITE_ABORT_MSG | _CALL_REPORTFAULT;

struct crt_slot {
  platform::crt::signal_handler handler = SIG_DFL;
  pid_t thread = 0;  // for the per-thread signals: the registering thread
};
// This table and the next are indexed by signal number; entry 0 stays unused because signal
// numbers start at 1.
crt_slot g_crt[NSIG];
bool g_installed[NSIG];

// `pointers` refers to `record` and `context` of the same frame, so it holds good only as long as
// that frame does.
struct crash_frame {
  EXCEPTION_RECORD record;
  CONTEXT context;
  EXCEPTION_POINTERS pointers;
  platform::crash::signal_state signal;
};
// One frame for each thread, so threads that fault at the same time do not overwrite each other's
// data.
thread_local crash_frame t_frame;
thread_local void* t_exception_pointers = nullptr;

constexpr std::size_t alternate_stack_size = 256 * 1024;
constexpr std::size_t guard_size = 4096;

// The thread that handles a crash, 0 before one.
std::atomic<pid_t> g_crash_owner{0};
static_assert(std::atomic<pid_t>::is_always_lock_free, "used in signal handlers");

// The kernel's thread ID; no thread has ID 0, which lets 0 stand for "no owner" and "not
// registered".
pid_t current_thread() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

bool is_fault(int sig) { return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL; }
// Signals the kernel raises on the faulting thread itself: blocking them
// would turn a fault into the end of the process.
bool is_synchronous(int sig) { return is_fault(sig) || sig == SIGTRAP || sig == SIGSYS; }
// SIGKILL and SIGSTOP are listed because they cannot be caught. The others listed are ignored by
// default, or stop or continue the process, so claim_crash need not take them over.
bool ends_process_by_default(int sig) {
  switch (sig) {
    case SIGKILL: case SIGSTOP: case SIGCHLD: case SIGCONT: case SIGURG: case SIGWINCH:
    case SIGTSTP: case SIGTTIN: case SIGTTOU:
      return false;
    default:
      return true;
  }
}

// Every signal a thread can block without losing its own faults.
sigset_t asynchronous_signals() {
  sigset_t set;
  sigfillset(&set);
  for (int sig = 1; sig < NSIG; ++sig)
    if (is_synchronous(sig)) sigdelset(&set, sig);
  return set;
}

// SIGBUS is absent here and from the runtime signals, so on_signal can give it only to the filter
// or the default action.
bool is_per_thread(int sig) { return sig == SIGSEGV || sig == SIGFPE || sig == SIGILL; }
bool is_runtime_signal(int sig) {
  return sig == SIGABRT || sig == SIGINT || sig == SIGTERM || is_per_thread(sig);
}

// SIGFPE covers integer and floating-point errors alike, and si_code tells them apart: FPE_INTDIV
// gives EXCEPTION_INT_DIVIDE_BY_ZERO. Signals without a counterpart, such as SIGABRT, give 0.
DWORD exception_code(int sig, int code) {
  switch (sig) {
    case SIGSEGV: return EXCEPTION_ACCESS_VIOLATION;
    case SIGBUS: return EXCEPTION_IN_PAGE_ERROR;
    case SIGILL: return code == ILL_PRVOPC ? 0xC0000096u : EXCEPTION_ILLEGAL_INSTRUCTION;
    case SIGFPE:
      switch (code) {
        case FPE_INTDIV: return EXCEPTION_INT_DIVIDE_BY_ZERO;
        case FPE_INTOVF: return 0xC0000095u;
        case FPE_FLTDIV: return 0xC000008Eu;
        case FPE_FLTOVF: return 0xC0000091u;
        case FPE_FLTUND: return 0xC0000093u;
        case FPE_FLTRES: return 0xC000008Fu;
        default: return EXCEPTION_FLT_INVALID_OPERATION;
      }
    default: return 0;
  }
}

void fill_context(CONTEXT& c, const ucontext_t* uc) {
  // Fields without a source stay zero; on processors other than x86-64 the whole context does,
  // ContextFlags included.
  std::memset(&c, 0, sizeof c);
#if defined(__x86_64__)
  const greg_t* g = uc->uc_mcontext.gregs;
  c.ContextFlags = CONTEXT_FULL | CONTEXT_SEGMENTS;
  c.Rax = g[REG_RAX]; c.Rcx = g[REG_RCX]; c.Rdx = g[REG_RDX]; c.Rbx = g[REG_RBX];
  c.Rsp = g[REG_RSP]; c.Rbp = g[REG_RBP]; c.Rsi = g[REG_RSI]; c.Rdi = g[REG_RDI];
  c.R8 = g[REG_R8]; c.R9 = g[REG_R9]; c.R10 = g[REG_R10]; c.R11 = g[REG_R11];
  c.R12 = g[REG_R12]; c.R13 = g[REG_R13]; c.R14 = g[REG_R14]; c.R15 = g[REG_R15];
  c.Rip = g[REG_RIP];
  c.EFlags = static_cast<DWORD>(g[REG_EFL]);
  // Four 16-bit selectors are packed into one value, CS lowest and SS highest: 0x002b000000000033
  // gives SegCs 0x33 and SegSs 0x2b.
  const auto segments = static_cast<std::uint64_t>(g[REG_CSGSFS]);
  c.SegCs = static_cast<WORD>(segments);
  c.SegGs = static_cast<WORD>(segments >> 16);
  c.SegFs = static_cast<WORD>(segments >> 32);
  c.SegSs = static_cast<WORD>(segments >> 48);
  // Without saved floating-point state, FltSave and MxCsr stay zero.
  if (uc->uc_mcontext.fpregs) {
    static_assert(sizeof(*uc->uc_mcontext.fpregs) >= sizeof c.FltSave, "FXSAVE area");
    std::memcpy(c.FltSave, uc->uc_mcontext.fpregs, sizeof c.FltSave);
    c.MxCsr = uc->uc_mcontext.fpregs->mxcsr;
  }
#else
  (void)uc;
#endif
}

void fill_record(EXCEPTION_RECORD& r, int sig, const siginfo_t* info, const ucontext_t* uc) {
  std::memset(&r, 0, sizeof r);
  r.ExceptionCode = exception_code(sig, info->si_code);
#if defined(__x86_64__)
  r.ExceptionAddress = reinterpret_cast<PVOID>(uc->uc_mcontext.gregs[REG_RIP]);
  if (sig == SIGSEGV || sig == SIGBUS) {
    // Bit 1 of the page-fault error code tells a write.
    r.ExceptionInformation[0] = (uc->uc_mcontext.gregs[REG_ERR] & 2) ? 1 : 0;
    // The pair follows the Windows access violation: kind of access, then data address. A write to
    // 0x10 with error code 6 (6 & 2 = 2) gives 1 and 0x10.
    r.ExceptionInformation[1] = reinterpret_cast<ULONG_PTR>(info->si_addr);
    r.NumberParameters = 2;
  }
#else
  (void)uc;
#endif
}

// Takes effect only after on_signal returns: a fault comes back when its instruction runs again,
// and a raised signal such as SIGTERM is held by the handler's mask until then.
void default_action(int sig, bool from_kernel) {
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  ::sigaction(sig, &sa, nullptr);
  // A fault the kernel raised repeats when the handler returns; anything
  // else is raised again, now with its default action.
  if (!from_kernel) ::raise(sig);
}

void on_signal(int sig, siginfo_t* info, void* raw) {
  // The kernel gives its own faults a positive si_code; kill and raise give zero or less. A
  // SIGSEGV sent with kill is therefore not treated as a repeating fault.
  const bool from_kernel = is_fault(sig) && info->si_code > 0;
  if (const pid_t owner = g_crash_owner.load()) {
    if (owner != current_thread()) platform::crash::park();  // another thread handles a crash
    if (!from_kernel) return;  // sent from outside during the crash: dropped
    // A fault inside the crash path: the handlers decide.
  }
  // The signal may have interrupted code between a failed call and its look at errno, so the value
  // is put back at the end.
  const int saved_errno = errno;
  const auto* uc = static_cast<const ucontext_t*>(raw);
  crash_frame& frame = t_frame;
  fill_record(frame.record, sig, info, uc);
  fill_context(frame.context, uc);
  frame.pointers = {&frame.record, &frame.context};
  frame.signal = {sig, info->si_code, reinterpret_cast<std::uintptr_t>(info->si_addr)};
  // Putting the earlier value back at the end makes __pxcptinfoptrs yield null again once the
  // outermost handler is done.
  void* previous = t_exception_pointers;
  t_exception_pointers = &frame.pointers;

  crt_slot& slot = g_crt[sig];
  // A per-thread handler counts only on the thread that registered it: if thread 100 set one for
  // SIGSEGV and thread 101 faults, the filter gets the fault.
  const bool applies = is_runtime_signal(sig) && (!is_per_thread(sig) || slot.thread == current_thread());
  if (applies && slot.handler == SIG_IGN) {
    // ignored
  } else if (applies && slot.handler != SIG_DFL) {
    slot.handler(sig);
  } else if (is_fault(sig) && g_filter && g_filter(&frame.pointers) == EXCEPTION_CONTINUE_EXECUTION) {
    // the filter let the thread go on
  } else {
    default_action(sig, from_kernel);
  }

  t_exception_pointers = previous;
  // Number 0 tells readers of current_signal that no signal is being handled on this thread.
  frame.signal.number = 0;
  errno = saved_errno;
}

void install_trampoline(int sig) {
  if (g_installed[sig]) return;
  struct sigaction sa {};
  sa.sa_sigaction = on_signal;
  // SA_NODEFER: a fault inside a handler reaches the handler again instead of
  // killing the process, so the handler can still finish its way out.
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sa.sa_mask = asynchronous_signals();
  // Marked only on success, so a failed installation is tried again at the next call.
  if (::sigaction(sig, &sa, nullptr) == 0) g_installed[sig] = true;
}

// A thread's own alternate signal stack, above a guard page; given up when
// the thread ends.
struct alternate_stack {
  void* memory = nullptr;
  alternate_stack() = default;
  alternate_stack(const alternate_stack&) = delete;
  alternate_stack& operator=(const alternate_stack&) = delete;
  ~alternate_stack() {
    if (!memory) return;
    // The kernel must let go of the stack before the memory is unmapped, or a later signal on this
    // thread would be delivered onto missing pages.
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    ::munmap(memory, guard_size + alternate_stack_size);
  }
  void make() {
    stack_t current{};
    // Keeps a stack made earlier, or one from elsewhere that is large enough. A smaller foreign
    // stack is replaced, but its memory is left to its owner.
    if (memory || (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) &&
                   current.ss_size >= alternate_stack_size))
      return;
    void* m = ::mmap(nullptr, guard_size + alternate_stack_size, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m == MAP_FAILED) return;
    ::mprotect(m, guard_size, PROT_NONE);
    stack_t stack{};
    // Stacks grow downwards, so the guard page lies at the low end: an overflow faults there
    // instead of overwriting a neighbouring mapping.
    stack.ss_sp = static_cast<char*>(m) + guard_size;
    stack.ss_size = alternate_stack_size;
    if (::sigaltstack(&stack, nullptr) != 0) {
      ::munmap(m, guard_size + alternate_stack_size);
      return;
    }
    // Set only after the kernel took the stack; the destructor relies on null meaning that there
    // is nothing to give up.
    memory = m;
  }
};
thread_local alternate_stack t_alternate_stack;

// The unwinder loads on its first use; after that it is usable in a handler.
void prepare_unwinder() {
  void* frames[2];
  ::backtrace(frames, 2);
}

void new_handler_trampoline() {
  _PNH handler = g_new_handler;
  // A non-zero result lets operator new try the allocation again; zero ends it with bad_alloc. The
  // handler gets 0 as the size because a standard new-handler is not told it.
  if (!handler || handler(0) == 0) throw std::bad_alloc();
}

}  // namespace

// The C++ runtime calls this entry when a pure virtual function is called.
extern "C" [[noreturn]] void __cxa_pure_virtual() {
  // A handler that returns falls through to std::terminate, since this function must not return.
  if (_purecall_handler handler = g_purecall) handler();
  std::terminate();
}

LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter) {
  prepare_unwinder();
  LPTOP_LEVEL_EXCEPTION_FILTER previous = g_filter;
  // Stored before the signals are hooked, so that the first fault already finds it. A null filter
  // leaves the hooks in place, and on_signal then falls back to the default action.
  g_filter = filter;
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) install_trampoline(sig);
  return previous;
}

// Calls the filter directly, without a signal, and returns to the caller only if the filter asks
// to continue. Arguments beyond EXCEPTION_MAXIMUM_PARAMETERS are cut off; a null array leaves
// zeros.
void RaiseException(DWORD code, DWORD flags, DWORD count, const ULONG_PTR* arguments) {
  EXCEPTION_RECORD record{};
  record.ExceptionCode = code;
  record.ExceptionFlags = flags;
  record.ExceptionAddress = __builtin_return_address(0);
  record.NumberParameters = count < EXCEPTION_MAXIMUM_PARAMETERS ? count : EXCEPTION_MAXIMUM_PARAMETERS;
  for (DWORD i = 0; arguments && i < record.NumberParameters; ++i) record.ExceptionInformation[i] = arguments[i];
  CONTEXT context;
  RtlCaptureContext(&context);
  EXCEPTION_POINTERS pointers{&record, &context};
  if (g_filter && g_filter(&pointers) == EXCEPTION_CONTINUE_EXECUTION) return;
  // Unhandled: the process ends with the exception code.
  ::_exit(static_cast<int>(code));
}

__attribute__((noinline)) void RtlCaptureContext(CONTEXT* context) {
  std::memset(context, 0, sizeof *context);
#if defined(__x86_64__)
  std::uint64_t rbx, r12, r13, r14, r15;
  asm volatile("movq %%rbx, %0" : "=m"(rbx));
  asm volatile("movq %%r12, %0" : "=m"(r12));
  asm volatile("movq %%r13, %0" : "=m"(r13));
  asm volatile("movq %%r14, %0" : "=m"(r14));
  asm volatile("movq %%r15, %0" : "=m"(r15));
  WORD cs, ss, ds, es, fs, gs;
  asm volatile("movw %%cs, %0" : "=r"(cs));
  asm volatile("movw %%ss, %0" : "=r"(ss));
  asm volatile("movw %%ds, %0" : "=r"(ds));
  asm volatile("movw %%es, %0" : "=r"(es));
  asm volatile("movw %%fs, %0" : "=r"(fs));
  asm volatile("movw %%gs, %0" : "=r"(gs));
  // Describes the caller as it will be after the return: frame[0] is its saved RBP, frame[1] the
  // return address, and its stack starts above both. A frame at 0x7000 gives Rsp 0x7010. Inlining
  // would break this, hence noinline.
  auto* frame = static_cast<DWORD64*>(__builtin_frame_address(0));
  context->ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER | CONTEXT_SEGMENTS;
  context->Rbx = rbx; context->R12 = r12; context->R13 = r13; context->R14 = r14; context->R15 = r15;
  context->SegCs = cs; context->SegSs = ss; context->SegDs = ds;
  context->SegEs = es; context->SegFs = fs; context->SegGs = gs;
  context->EFlags = static_cast<DWORD>(__builtin_ia32_readeflags_u64());
  context->Rbp = frame[0];
  context->Rip = frame[1];
  context->Rsp = reinterpret_cast<DWORD64>(frame + 2);
#endif
}

__attribute__((noinline)) WORD RtlCaptureStackBackTrace(DWORD skip, DWORD count, void** frames, DWORD* hash) {
  constexpr int capacity = 128;
  void* all[capacity];
  // The extra 1 is this function's own frame, which is left out of the result. Skip 1 and count 10
  // ask for 12 frames and copy from index 2 on. Skipped frames use up the capacity of 128 too.
  const DWORD wanted = skip + 1 + count;
  const int got = ::backtrace(all, wanted < capacity ? static_cast<int>(wanted) : capacity);
  DWORD n = 0, sum = 0;
  for (int i = static_cast<int>(skip) + 1; i < got && n < count; ++i, ++n) {
    frames[n] = all[i];
    sum += static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(all[i]));
  }
  if (hash) *hash = sum;
  return static_cast<WORD>(n);
}

_purecall_handler _set_purecall_handler(_purecall_handler handler) {
  _purecall_handler previous = g_purecall;
  g_purecall = handler;
  return previous;
}

_PNH _set_new_handler(_PNH handler) {
  _PNH previous = g_new_handler;
  g_new_handler = handler;
  // The trampoline stays installed only while a handler is set; null brings back the plain
  // bad_alloc.
  std::set_new_handler(handler ? new_handler_trampoline : nullptr);
  return previous;
}

_invalid_parameter_handler _set_invalid_parameter_handler(_invalid_parameter_handler handler) {
  _invalid_parameter_handler previous = g_invalid_parameter;
  g_invalid_parameter = handler;
  return previous;
}

unsigned int _set_abort_behavior(unsigned int flags, unsigned int mask) {
  const unsigned int previous = g_abort_behavior;
  // Only the bits in `mask` change: an old value of 3 with flags 0 and mask 1 becomes 2.
  g_abort_behavior = (g_abort_behavior & ~mask) | (flags & mask);
  return previous;
}

unexpected_handler set_unexpected(unexpected_handler handler) { return std::set_terminate(handler); }

// Returns the address of the calling thread's own variable, so the result must not be used on
// behalf of another thread.
void** __pxcptinfoptrs() { return &t_exception_pointers; }

namespace platform::crt {

signal_handler signal(int sig, signal_handler handler) {
  if (sig <= 0 || sig >= NSIG || !is_runtime_signal(sig)) return SIG_ERR;
  prepare_unwinder();
  crt_slot& slot = g_crt[sig];
  signal_handler previous = slot.handler;
  // The slot is complete before the trampoline goes in, so a signal that arrives at once finds its
  // handler.
  slot.handler = handler;
  if (is_per_thread(sig)) {
    slot.thread = current_thread();
    // A stack overflow arrives as SIGSEGV with no room left on the normal stack, so the handler
    // needs another one to run on.
    platform::crash::prepare_thread();
  }
  install_trampoline(sig);
  return previous;
}

}  // namespace platform::crt

namespace platform::crash {

// Refers to the calling thread's live frame; copy it if it is needed after the handler returns.
const signal_state& current_signal() { return t_frame.signal; }

void prepare_thread() { t_alternate_stack.make(); }

claim claim_crash() {
  const pid_t self = current_thread();
  pid_t expected = 0;
  // On failure the exchange writes the current owner into `expected`. With owner 120, thread 120
  // gets `again` and thread 130 gets `taken`. Nothing gives the claim back.
  if (!g_crash_owner.compare_exchange_strong(expected, self)) return expected == self ? claim::again : claim::taken;
  const sigset_t blocked = asynchronous_signals();
  ::pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction current {};
    if (!ends_process_by_default(sig) || ::sigaction(sig, nullptr, &current) != 0) continue;
    // A signal left on its default action could end the process during the crash work, so it is
    // hooked now. sa_handler is meaningful only without SA_SIGINFO; handlers set by others are
    // kept.
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL) install_trampoline(sig);
  }
  return claim::first;
}

// Never returns. With the signals blocked no handler runs on this thread again, and the loop
// covers a pause that comes back.
void park() {
  sigset_t all;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, nullptr);
  for (;;) ::pause();
}

}  // namespace platform::crash
