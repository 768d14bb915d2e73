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
#include <pthread.h>
#include <sys/syscall.h>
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
// The frames above the trace routine that are never printed.
constexpr int kSkippedFrames = 3;
enum { kNameBufferBytes = 8192 };
// The time a crash report may take before the process ends without the rest of it.
constexpr unsigned kDefaultCrashReportSeconds = 30;

constinit std::atomic<unsigned> g_CrashReportSeconds{kDefaultCrashReportSeconds};
// The thread writing the report (its kernel id), 0 before the first crash.
constinit std::atomic<long> g_CrashReportThread{0};
// The runtime's SIGSEGV action, read back once it has started; a fault that is no stack overflow
// goes to it as it would have without the engine's handler in front.
constinit struct sigaction g_RuntimeFaultAction = {};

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

void InstallStackOverflowHandler()
{
    struct sigaction runtime;
    if (sigaction(SIGSEGV, nullptr, &runtime) != 0)
        return;
    // Installed twice, the handler would pass faults on to itself.
    if ((runtime.sa_flags & SA_SIGINFO) != 0 && runtime.sa_sigaction == &HandleStackOverflowOrPassOn)
        return;
    g_RuntimeFaultAction = runtime;
    struct sigaction action = runtime;
    action.sa_sigaction = &HandleStackOverflowOrPassOn;
    action.sa_flags = (runtime.sa_flags & ~SA_RESETHAND) | SA_SIGINFO | SA_ONSTACK;
    if (sigaction(SIGSEGV, &action, nullptr) != 0)
        ConsolePrintf(kHandlerFailedFormat, SIGSEGV);
}

void HandleStackOverflowOrPassOn(int signalNumber, siginfo_t* information, void* context)
{
    if (information != nullptr && IsThreadStackOverflowAddress(reinterpret_cast<uintptr_t>(information->si_addr)))
        HandleCrashSignal(signalNumber, information, context);
    const struct sigaction& runtime = g_RuntimeFaultAction;
    if ((runtime.sa_flags & SA_SIGINFO) != 0 && runtime.sa_sigaction != nullptr)
        runtime.sa_sigaction(signalNumber, information, context);
    else if (runtime.sa_handler != SIG_DFL && runtime.sa_handler != SIG_IGN && runtime.sa_handler != nullptr)
        runtime.sa_handler(signalNumber);
    else
        HandleCrashSignal(signalNumber, information, context);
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
