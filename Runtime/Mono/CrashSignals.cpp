#include "Runtime/Mono/CrashSignals.h"

#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingRuntimeHost.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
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
// The frames above the trace routine that are never printed: the signal machinery and handler.
constexpr int kSkippedFrames = 3;
enum { kNameBufferBytes = 8192 };
// The time a crash report may take before the process ends without the rest of it.
constexpr unsigned kDefaultCrashReportSeconds = 30;

constinit std::atomic<unsigned> g_CrashReportSeconds{kDefaultCrashReportSeconds};
// Set by the first report: a second thread's crash does not move the first one's limit.
constinit std::atomic<bool> g_CrashReportStarted{false};

// Static, so that a trace taken inside a signal handler needs no memory of its own. A crash on a
// second thread at the same moment may garble the text; it still ends the process.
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

void PrintStackFrames(bool demangle, int skippedFrames);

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
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (sigaction(signalNumber, &action, nullptr) != 0)
        ConsolePrintf(kHandlerFailedFormat, signalNumber);
}

void InstallCrashSignalHandlers()
{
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

void SetCrashReportTimeLimit(unsigned seconds)
{
    g_CrashReportSeconds.store(seconds > 0 ? seconds : 1, std::memory_order_relaxed);
}

void HandleCrashSignal(int, siginfo_t*, void*)
{
    // An abort from here on, the report's own among them, ends the process: the runtime's own
    // SIGABRT handler would print a crash report on top, or stall in it, and this one would run
    // again.
    ResetSignalToDefaultAction(SIGABRT);
    // Printing takes the console's lock and the unwinder's, which the faulting thread, or one that
    // stalls, may hold for ever: the report has a time limit, after which the process ends anyway.
    if (!g_CrashReportStarted.exchange(true))
    {
        ResetSignalToDefaultAction(SIGALRM);
        alarm(g_CrashReportSeconds.load(std::memory_order_relaxed));
    }
    ConsolePrintf("%s", kCrashMessage);
    PrintStackFrames(false, kSkippedFrames);
    abort();
}

namespace
{
// `demangle` is off inside the crash handler: the demangler works on the C heap, which the fault may
// have left locked or broken.
__attribute__((noinline)) void PrintStackFrames(bool demangle, int skippedFrames)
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
            const char* demangled = demangle ? Demangle(g_ProcedureName) : nullptr;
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
    PrintStackFrames(true, kSkippedFrames + 1);
}
