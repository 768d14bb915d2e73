#include "Runtime/Mono/CrashSignals.h"

#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mono/CrashReport.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingRuntimeHost.h"
#include "Runtime/Threads/SignalStack.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <ctime>
#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#define UNW_LOCAL_ONLY
#include <libunwind.h>

namespace
{
constexpr const char* kCrashMessage = "Receiving unhandled NULL exception\n";
constexpr const char* kHandlerFailedFormat = "Error setting signal handler for signal %d\n";
// The address column is printf's "%016p": "0x" and zero-padded hexadecimal, sixteen wide.
constexpr const char* kFrameFormat = "#%-3d%#016lx in %s\n";
constexpr const char* kUnknownFrame = "(Unknown)";
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kCrashSignalCount = sizeof(kCrashSignals) / sizeof(kCrashSignals[0]);
// The runtime's answer to whether an instruction lies in code it compiled, safe in a fault handler;
// looked up on its own, outside the function table: without it every illegal instruction is the
// engine's.
constexpr const char* kCompiledCodeFunctionName = "mono_zanth_address_in_compiled_code";
typedef int32_t (*CompiledCodeQuery)(void* address);
// The frames above the trace routine that are never printed.
constexpr int kSkippedFrames = 3;
enum { kNameBufferBytes = 8192 };
// The time a crash report may take before the process ends without the rest of it.
constexpr unsigned kDefaultCrashReportSeconds = 30;

constinit std::atomic<unsigned> g_CrashReportSeconds{kDefaultCrashReportSeconds};
// The thread writing the report (its kernel id), 0 before the first crash.
constinit std::atomic<long> g_CrashReportThread{0};
// The runtime's action of each crash signal (kCrashSignals' order), read back once it has started;
// a fault the engine's handler in front does not report goes to it as it would have without that
// handler.
constinit struct sigaction g_RuntimeFaultActions[kCrashSignalCount] = {};
constinit std::atomic<CompiledCodeQuery> g_AddressInCompiledCode{nullptr};

// The faults the runtime's handler is taking now. It takes some for its own and returns (a managed
// null reference or recursion, an overflow into the guard pages it keeps above a stack's end), but
// it prints some first through the C library's stream, which blocks for good on a standard error
// that nobody reads. While any is in there, the report's time limit runs from the earliest one's
// start, and at the limit that one is reported as a fault the runtime never took. Faults beyond the
// slots at once are counted, not timed.
constexpr int kTimedPassedOnFaults = 8;
constexpr int kUntimedPassedOnFault = -1;
constexpr int kUncountedPassedOnFault = -2;
struct PassedOnFault
{
    // The faulting thread's kernel id; 0 for a free slot. Published after the rest.
    std::atomic<long> thread;
    int signalNumber;
    siginfo_t information;
    // The kernel's frame on that thread's signal stack, alive while the runtime's handler runs.
    void* context;
    timespec since;
};
constinit PassedOnFault g_PassedOnFaults[kTimedPassedOnFaults] = {};
// Guards the slots' claims, the count and the timer. Only the handler in front of the runtime's
// takes it, for a few system calls that never fault, so it is never wanted twice on one thread;
// the limit's own handler reads the slots without it.
constinit std::atomic_flag g_PassedOnLock = ATOMIC_FLAG_INIT;
constinit int g_PassedOnCount = 0;
// The program's own SIGALRM action and real-time timer (a watchdog's alarm), put back when the last
// fault comes back from the runtime's handler; until then a timer of the program's that would have
// ended sooner waits for the limit.
constinit struct sigaction g_AlarmActionBefore = {};
constinit struct itimerval g_AlarmBefore = {};
constinit timespec g_AlarmBeforeReadAt = {};
// The clock of that limit: CLOCK_MONOTONIC unless a test gives its own.
constinit std::atomic<PassedOnFaultClock> g_PassedOnFaultClock{nullptr};

// Static, so that a trace needs no memory of its own.
char g_ProcedureName[kNameBufferBytes];
char g_DemangledName[kNameBufferBytes];

// The demangled form of a mangled name in the static buffer, or null. Only names the demangler can
// answer within the buffer are taken: it is handed a copy it may grow, never the static one.
const char* Demangle(const char* name)
{
    int status = 0;
    size_t length = 0;
    char* demangled = abi::__cxa_demangle(name, nullptr, &length, &status);
    if (status != 0 || demangled == nullptr)
    {
        free(demangled);
        return nullptr;
    }
    strncpy(g_DemangledName, demangled, sizeof(g_DemangledName) - 1);
    g_DemangledName[sizeof(g_DemangledName) - 1] = '\0';
    free(demangled);
    return g_DemangledName;
}

void PrintStackFrames(int skippedFrames);
[[noreturn]] void EndCrashReport();
void EndOverdueCrashReport(int);
int BeginPassedOnFault(int signalNumber, siginfo_t* information, void* context);
void EndPassedOnFault(int slot);
void PassOnUnderTheTimeLimit(int signalNumber, siginfo_t* information, void* context, bool onlyCompiledCode);
void InstallInFrontOfRuntime(int signalNumber, void (*handler)(int, siginfo_t*, void*), int addedFlags);

// The runtime's name for code it generated; null without a running runtime, for other code, or on a
// thread the runtime does not know (which it would not answer).
char* RuntimeNameForAddress(void* address)
{
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    if (!IsScriptingDomainInitialized() || runtime.mono_pmip == nullptr || runtime.mono_thread_current() == nullptr)
        return nullptr;
    return runtime.mono_pmip(address);
}
} // namespace

void InstallCrashSignalHandler(int signalNumber)
{
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_sigaction = HandleCrashSignal;
    // On the thread's signal stack: a thread that ran out of its own stack still gets its report.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    if (sigaction(signalNumber, &action, nullptr) != 0)
        ConsolePrintf(kHandlerFailedFormat, signalNumber);
}

void InstallCrashSignalHandlers()
{
    // The report names frames by what is read here, never by what it would have to look up.
    RefreshCrashReportModules();
    // The thread that starts the runtime (the main thread); the engine's other threads have theirs
    // from their start.
    InstallThreadSignalStack();
    for (int signalNumber : kCrashSignals)
        InstallCrashSignalHandler(signalNumber);
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    if (runtime.mono_set_signal_chaining != nullptr)
        runtime.mono_set_signal_chaining(1);
}

void ResetSignalToDefaultAction(int signalNumber)
{
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
}

void InstallAbortSignalHandler()
{
    InstallCrashSignalHandler(SIGABRT);
}

void InstallHandlersInFrontOfRuntime()
{
    // On the signal stack, where the report of an overflow and of an illegal instruction runs; the
    // runtime's other handlers keep the stack they asked for (its handler of an arithmetic fault
    // in managed code makes the exception there, which the collector may scan).
    InstallInFrontOfRuntime(SIGSEGV, &HandleStackOverflowOrPassOn, SA_ONSTACK);
    InstallInFrontOfRuntime(SIGBUS, &PassFaultOnToRuntime, 0);
    InstallInFrontOfRuntime(SIGFPE, &PassFaultOnToRuntime, 0);
    InstallInFrontOfRuntime(SIGILL, &HandleIllegalInstructionOrPassOn, SA_ONSTACK);
    void* handle = GetMonoRuntimeFunctions().libraryHandle;
    void* found = handle != nullptr ? dlsym(handle, kCompiledCodeFunctionName) : nullptr;
    CompiledCodeQuery query = nullptr;
    memcpy(&query, &found, sizeof(found));
    g_AddressInCompiledCode.store(query, std::memory_order_release);
}

void HandleStackOverflowOrPassOn(int signalNumber, siginfo_t* information, void* context)
{
    if (information != nullptr && IsThreadStackOverflowAddress(reinterpret_cast<uintptr_t>(information->si_addr)))
        HandleCrashSignal(signalNumber, information, context);
    PassFaultOnToRuntime(signalNumber, information, context);
}

void HandleIllegalInstructionOrPassOn(int signalNumber, siginfo_t* information, void* context)
{
    // The runtime takes any illegal instruction for its own crash report, and on a thread it does
    // not know ends the process with status 0: only one in code it compiled is its own.
    PassOnUnderTheTimeLimit(signalNumber, information, context, true);
}

void PassFaultOnToRuntime(int signalNumber, siginfo_t* information, void* context)
{
    PassOnUnderTheTimeLimit(signalNumber, information, context, false);
}

bool FaultIsInCompiledCode(const void* context)
{
    const CompiledCodeQuery query = g_AddressInCompiledCode.load(std::memory_order_acquire);
    if (context == nullptr || query == nullptr || !IsScriptingDomainInitialized())
        return false;
    const ucontext_t& machine = *static_cast<const ucontext_t*>(context);
    return query(reinterpret_cast<void*>(machine.uc_mcontext.gregs[REG_RIP])) != 0;
}

void SetPassedOnFaultClock(PassedOnFaultClock clock)
{
    g_PassedOnFaultClock.store(clock, std::memory_order_release);
}

void SetCrashReportTimeLimit(unsigned seconds)
{
    g_CrashReportSeconds.store(seconds > 0 ? seconds : 1, std::memory_order_relaxed);
}

void HandleCrashSignal(int, siginfo_t*, void* context)
{
    // An abort from here on, the report's own among them, ends the process: the runtime's own
    // SIGABRT handler would print a crash report on top, or stall in it, and this one would run
    // again.
    ResetSignalToDefaultAction(SIGABRT);
    const long thread = syscall(SYS_gettid);
    long reporter = 0;
    if (!g_CrashReportThread.compare_exchange_strong(reporter, thread))
    {
        // The report faulted itself: what it wrote stays, the process ends.
        if (reporter == thread)
            EndCrashReport();
        // Another thread's report ends the process; two at once would mix their lines.
        for (;;)
            pause();
    }
    FreezeCrashReportModules();
    // Writing may still block (a full pipe, a stalled disk): the report has a time limit, after
    // which the process ends as the report would have ended it.
    struct sigaction overdue;
    memset(&overdue, 0, sizeof(overdue));
    overdue.sa_handler = &EndOverdueCrashReport;
    sigemptyset(&overdue.sa_mask);
    sigaction(SIGALRM, &overdue, nullptr);
    alarm(g_CrashReportSeconds.load(std::memory_order_relaxed));
    // Straight to the descriptor, which the console shares: the console's stream and its lock may
    // be held by the thread that faulted or by one that stalls.
    WriteCrashReportText(STDOUT_FILENO, kCrashMessage, strlen(kCrashMessage));
    if (context != nullptr)
        WriteCrashStackFrames(STDOUT_FILENO, *static_cast<const ucontext_t*>(context));
    EndCrashReport();
}

namespace
{
// Through SIGABRT at its default action, so that a core dump or a crash collector gets the process.
void EndCrashReport()
{
    ResetSignalToDefaultAction(SIGABRT);
    sigset_t abortOnly;
    sigemptyset(&abortOnly);
    sigaddset(&abortOnly, SIGABRT);
    pthread_sigmask(SIG_UNBLOCK, &abortOnly, nullptr);
    raise(SIGABRT);
    abort();
}

void EndOverdueCrashReport(int)
{
    EndCrashReport();
}

bool CrashReportBegun()
{
    return g_CrashReportThread.load() != 0;
}

void LockPassedOnFaults()
{
    while (g_PassedOnLock.test_and_set(std::memory_order_acquire))
        sched_yield();
}

void UnlockPassedOnFaults()
{
    g_PassedOnLock.clear(std::memory_order_release);
}

timespec ReadPassedOnFaultClock()
{
    timespec now = {};
    if (PassedOnFaultClock clock = g_PassedOnFaultClock.load(std::memory_order_acquire))
        clock(&now);
    else
        clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

int CrashSignalIndex(int signalNumber)
{
    for (int i = 0; i < kCrashSignalCount; ++i)
    {
        if (kCrashSignals[i] == signalNumber)
            return i;
    }
    return -1;
}

// The runtime's action stays as it was read back; the engine's handler takes its place with the
// runtime's mask and flags, and the flags it adds.
void InstallInFrontOfRuntime(int signalNumber, void (*handler)(int, siginfo_t*, void*), int addedFlags)
{
    struct sigaction runtime;
    if (sigaction(signalNumber, nullptr, &runtime) != 0)
        return;
    // Installed twice, the handler would pass faults on to itself.
    if ((runtime.sa_flags & SA_SIGINFO) != 0 && runtime.sa_sigaction == handler)
        return;
    g_RuntimeFaultActions[CrashSignalIndex(signalNumber)] = runtime;
    struct sigaction action = runtime;
    action.sa_sigaction = handler;
    action.sa_flags = (runtime.sa_flags & ~SA_RESETHAND) | SA_SIGINFO | addedFlags;
    if (sigaction(signalNumber, &action, nullptr) != 0)
        ConsolePrintf(kHandlerFailedFormat, signalNumber);
}

// The runtime's action of the signal as read back, or null when it has none.
const struct sigaction* RuntimeActionOf(int signalNumber)
{
    const int index = CrashSignalIndex(signalNumber);
    if (index < 0)
        return nullptr;
    const struct sigaction& runtime = g_RuntimeFaultActions[index];
    if ((runtime.sa_flags & SA_SIGINFO) != 0)
        return runtime.sa_sigaction != nullptr ? &runtime : nullptr;
    const bool handles = runtime.sa_handler != SIG_DFL && runtime.sa_handler != SIG_IGN && runtime.sa_handler != nullptr;
    return handles ? &runtime : nullptr;
}

// To the runtime's action, or to the report when the runtime has none or, with onlyCompiledCode,
// when the fault is not in code it compiled. Asking the runtime may be this thread's first use of
// the runtime's thread-local memory, which the C library then allocates: under the time limit, as
// the runtime's handler runs.
void PassOnUnderTheTimeLimit(int signalNumber, siginfo_t* information, void* context, bool onlyCompiledCode)
{
    const struct sigaction* runtime = RuntimeActionOf(signalNumber);
    if (runtime == nullptr)
        HandleCrashSignal(signalNumber, information, context);
    const int slot = BeginPassedOnFault(signalNumber, information, context);
    if (onlyCompiledCode && !FaultIsInCompiledCode(context))
        HandleCrashSignal(signalNumber, information, context);
    if ((runtime->sa_flags & SA_SIGINFO) != 0)
        runtime->sa_sigaction(signalNumber, information, context);
    else
        runtime->sa_handler(signalNumber);
    EndPassedOnFault(slot);
}

int64_t MicrosecondsBetween(const timespec& from, const timespec& to)
{
    return (static_cast<int64_t>(to.tv_sec) - from.tv_sec) * 1000000 + (to.tv_nsec - from.tv_nsec) / 1000;
}

timeval MicrosecondsAsTime(int64_t microseconds)
{
    // A time already passed still fires: a zero value would disarm the timer instead.
    if (microseconds < 1)
        microseconds = 1;
    timeval time;
    time.tv_sec = static_cast<time_t>(microseconds / 1000000);
    time.tv_usec = static_cast<suseconds_t>(microseconds % 1000000);
    return time;
}

// The slot of the fault that has been in the runtime's handler longest, or -1.
int OldestPassedOnFault()
{
    int oldest = -1;
    for (int i = 0; i < kTimedPassedOnFaults; ++i)
    {
        if (g_PassedOnFaults[i].thread.load(std::memory_order_acquire) == 0)
            continue;
        if (oldest < 0 || MicrosecondsBetween(g_PassedOnFaults[i].since, g_PassedOnFaults[oldest].since) > 0)
            oldest = i;
    }
    return oldest;
}

void ReportOverduePassedOnFault(int)
{
    const int oldest = OldestPassedOnFault();
    if (oldest < 0)
        EndCrashReport();
    PassedOnFault& fault = g_PassedOnFaults[oldest];
    siginfo_t information = fault.information;
    HandleCrashSignal(fault.signalNumber, &information, fault.context);
}

// Under the lock: the timer ends at the limit past the oldest timed fault's start (now, when only
// untimed ones are left).
void ScheduleLimitLocked(const timespec& now)
{
    const int64_t limit = static_cast<int64_t>(g_CrashReportSeconds.load(std::memory_order_relaxed)) * 1000000;
    const int oldest = OldestPassedOnFault();
    const int64_t passed = oldest >= 0 ? MicrosecondsBetween(g_PassedOnFaults[oldest].since, now) : 0;
    itimerval timer = {};
    timer.it_value = MicrosecondsAsTime(limit - passed);
    setitimer(ITIMER_REAL, &timer, nullptr);
}

// Under the lock: the program's own action and timer again.
void RestoreProgramAlarmLocked(const timespec& now)
{
    const itimerval off = {};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &g_AlarmActionBefore, nullptr);
    const timeval& before = g_AlarmBefore.it_value;
    if (before.tv_sec == 0 && before.tv_usec == 0)
        return;
    itimerval timer = g_AlarmBefore;
    const int64_t left = static_cast<int64_t>(before.tv_sec) * 1000000 + before.tv_usec;
    timer.it_value = MicrosecondsAsTime(left - MicrosecondsBetween(g_AlarmBeforeReadAt, now));
    setitimer(ITIMER_REAL, &timer, nullptr);
}

// Counts the fault and runs the limit: its slot, kUntimedPassedOnFault when all are taken, or
// kUncountedPassedOnFault while a report is being written, which has a limit of its own.
int BeginPassedOnFault(int signalNumber, siginfo_t* information, void* context)
{
    const timespec now = ReadPassedOnFaultClock();
    LockPassedOnFaults();
    if (CrashReportBegun())
    {
        UnlockPassedOnFaults();
        return kUncountedPassedOnFault;
    }
    int slot = kUntimedPassedOnFault;
    for (int i = 0; i < kTimedPassedOnFaults && slot < 0; ++i)
    {
        PassedOnFault& fault = g_PassedOnFaults[i];
        if (fault.thread.load(std::memory_order_relaxed) != 0)
            continue;
        fault.signalNumber = signalNumber;
        if (information != nullptr)
            fault.information = *information;
        else
            memset(&fault.information, 0, sizeof(fault.information));
        fault.context = context;
        fault.since = now;
        fault.thread.store(syscall(SYS_gettid), std::memory_order_release);
        slot = i;
    }
    if (g_PassedOnCount++ == 0)
    {
        struct sigaction overdue;
        memset(&overdue, 0, sizeof(overdue));
        overdue.sa_handler = &ReportOverduePassedOnFault;
        // Not blocked while the report runs: the report's own limit may have to reach this thread.
        overdue.sa_flags = SA_ONSTACK | SA_NODEFER;
        sigemptyset(&overdue.sa_mask);
        sigaction(SIGALRM, &overdue, &g_AlarmActionBefore);
        getitimer(ITIMER_REAL, &g_AlarmBefore);
        g_AlarmBeforeReadAt = now;
    }
    ScheduleLimitLocked(now);
    UnlockPassedOnFaults();
    return slot;
}

// The runtime's handler came back: the limit runs on for the faults still in there, else the
// program's own alarm is back, less the time it waited.
void EndPassedOnFault(int slot)
{
    if (slot == kUncountedPassedOnFault)
        return;
    const timespec now = ReadPassedOnFaultClock();
    LockPassedOnFaults();
    if (slot >= 0)
        g_PassedOnFaults[slot].thread.store(0, std::memory_order_release);
    --g_PassedOnCount;
    // A report begun meanwhile keeps the limit it set for itself.
    if (!CrashReportBegun())
    {
        if (g_PassedOnCount > 0)
            ScheduleLimitLocked(now);
        else
            RestoreProgramAlarmLocked(now);
    }
    UnlockPassedOnFaults();
}
} // namespace

namespace
{
// Not for a signal handler: the unwinder's steps take its own locks and the loader's, and naming,
// demangling and the runtime's names all allocate.
__attribute__((noinline)) void PrintStackFrames(int skippedFrames)
{
    unw_context_t machineContext;
    unw_cursor_t cursor;
    if (unw_getcontext(&machineContext) != 0 || unw_init_local(&cursor, &machineContext) != 0)
        return;
    for (int i = 0; i < skippedFrames; ++i)
    {
        if (unw_step(&cursor) <= 0)
            return;
    }
    for (int frame = 0; unw_step(&cursor) > 0; ++frame)
    {
        unw_word_t instructionPointer = 0;
        unw_get_reg(&cursor, UNW_REG_IP, &instructionPointer);
        g_ProcedureName[0] = '\0';
        unw_word_t offset = 0;
        const bool named = unw_get_proc_name(&cursor, g_ProcedureName, sizeof(g_ProcedureName), &offset) == 0;
        void* address = reinterpret_cast<void*>(instructionPointer);
        if (named && g_ProcedureName[0] != '\0')
        {
            const char* demangled = Demangle(g_ProcedureName);
            ConsolePrintf(kFrameFormat, frame, static_cast<unsigned long>(instructionPointer), demangled != nullptr ? demangled : g_ProcedureName);
            continue;
        }
        char* runtimeName = RuntimeNameForAddress(address);
        if (runtimeName != nullptr)
        {
            ConsolePrintf(kFrameFormat, frame, static_cast<unsigned long>(instructionPointer), runtimeName);
            GetMonoRuntimeFunctions().g_free(runtimeName);
        }
        else
            ConsolePrintf(kFrameFormat, frame, static_cast<unsigned long>(instructionPointer), g_ProcedureName[0] != '\0' ? g_ProcedureName : kUnknownFrame);
    }
}
} // namespace

__attribute__((noinline)) void PrintNativeStackTrace()
{
    // One level deeper than the frames the handler skips: this routine is not printed either.
    PrintStackFrames(kSkippedFrames + 1);
}
