#include "Runtime/Mono/CrashSignals.h"

#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptingRuntimeHost.h"
#include "Runtime/Mono/Testing/ScriptingRuntimeTestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <string>
#include <unistd.h>

extern "C" void __cxa_pure_virtual();

using namespace ScriptingTestData;

// Called from managed code (Runtime/Mono/Testing/ScriptingTests.bindings): the trace of a stack whose
// callers are compiled managed methods.
ScriptingObject* ScriptingTests_TraceNativeStack()
{
    std::string text;
    {
        ConsoleCapture capture;
        PrintNativeStackTrace();
        text = capture.Output();
    }
    return ScriptingStringNewFromStdString(text);
}

namespace
{
// An address in the unmapped first page, read through volatile memory so that neither the compiler
// nor the undefined-behaviour checks see the store coming.
int* volatile g_Nowhere = reinterpret_cast<int*>(uintptr_t(16));
volatile int g_AfterFault = 0;

__attribute__((noinline)) void DereferenceNull()
{
    *g_Nowhere = 1;
}

__attribute__((noinline)) void FaultInNativeCode()
{
    DereferenceNull();
    g_AfterFault = g_AfterFault + 1; // keeps this frame on the stack: no tail call
}

TEST(CrashSignalsChild, AFaultWithTheRuntimeRunning)
{
    SKIP_UNLESS_SCRIPTING_CHILD();
    ASSERT_TRUE(LoadRuntime(ManagedFolder(), RuntimeFolder(), ConfigurationFolder()));
    fflush(stdout);
    FaultInNativeCode();
}

TEST(CrashSignalsChild, AFaultAfterShutdown)
{
    SKIP_UNLESS_SCRIPTING_CHILD();
    ASSERT_TRUE(LoadRuntime(ManagedFolder(), RuntimeFolder(), ConfigurationFolder()));
    ASSERT_TRUE(IsScriptingDomainInitialized());
    CleanupScriptingRuntime();
    printf("initialized after cleanup: %d\n", IsScriptingDomainInitialized() ? 1 : 0);
    fflush(stdout);
    FaultInNativeCode();
}

// With the runtime running, the main thread (one the runtime knows) aborts: plainly, or through a
// call of a pure virtual method, as a call on an object being destroyed makes.
TEST(CrashSignalsChild, AnAbortWithTheRuntimeRunning)
{
    SKIP_UNLESS_SCRIPTING_CHILD();
    ASSERT_TRUE(LoadRuntime(ManagedFolder(), RuntimeFolder(), ConfigurationFolder()));
    fflush(stdout);
    if (strcmp(getenv("ZANTH_MONO_TEST_CHILD"), "pure") == 0)
        __cxa_pure_virtual();
    abort();
}

void* HoldStandardOutputForGood(void* held)
{
    flockfile(stdout);
    static_cast<std::atomic<bool>*>(held)->store(true);
    for (;;)
        pause();
}

// Only ends a report that hangs, with room for a crowded machine.
void* EndAfterTwoMinutes(void*)
{
    sleep(120);
    const char line[] = "the report never ended\n";
    (void)!write(STDERR_FILENO, line, sizeof(line) - 1);
    _exit(77);
}

// A fault while another thread holds the console's stream for good: the report cannot be written.
TEST(CrashSignalsChild, AFaultWhileTheConsoleIsHeld)
{
    SKIP_UNLESS_SCRIPTING_CHILD();
    ASSERT_TRUE(LoadRuntime(ManagedFolder(), RuntimeFolder(), ConfigurationFolder()));
    SetCrashReportTimeLimit(1);
    fflush(stdout);
    std::atomic<bool> held{false};
    pthread_t holder;
    pthread_t backstop;
    ASSERT_EQ(0, pthread_create(&holder, nullptr, &HoldStandardOutputForGood, &held));
    ASSERT_EQ(0, pthread_create(&backstop, nullptr, &EndAfterTwoMinutes, nullptr));
    while (!held.load())
        usleep(1000);
    FaultInNativeCode();
}

// A crash report is the process's last act: its unwinder reads the binaries' symbols through the C
// heap inside the handler, a risk the report's time limit bounds. The thread sanitizer's check of
// calls made inside a signal handler is off in the children that crash, and only there.
constexpr const char* kCrashChildSanitizerOptions = "report_signal_unsafe=0";

TEST(CrashSignals, AFaultPrintsTheReportAndTheStackThenAborts)
{
    ChildResult child = RunChildCase("CrashSignalsChild.AFaultWithTheRuntimeRunning", "1", kCrashChildSanitizerOptions);
    EXPECT_TRUE(child.signaled) << child.output << child.errors;
    EXPECT_EQ(SIGABRT, child.signal) << child.output << child.errors;
    const size_t report = child.output.find("Receiving unhandled NULL exception\n");
    ASSERT_NE(std::string::npos, report) << child.output;
    // The faulting frame itself is not printed; the frames of its callers are, numbered from 0.
    const std::string trace = child.output.substr(report);
    EXPECT_NE(std::string::npos, trace.find("\n#0  0x")) << trace;
    EXPECT_NE(std::string::npos, trace.find("\n#1  0x")) << trace;
    EXPECT_NE(std::string::npos, trace.find("FaultInNativeCode")) << trace;
    // No report of the runtime's own for the abort.
    EXPECT_EQ(std::string::npos, child.output.find("Native stacktrace")) << child.output;
    EXPECT_EQ(std::string::npos, child.errors.find("Native stacktrace")) << child.errors;
    EXPECT_EQ(std::string::npos, child.output.find("Got a SIGABRT")) << child.output;
}

// The runtime takes SIGABRT as it starts, for a crash report of its own that suspends every thread
// and waits for a debugger it starts, and that stalled for good at a quit under load: an abort is the
// engine's, ends the process at once and prints the engine's report only.
TEST(CrashSignals, AnAbortWithTheRuntimeRunningEndsWithTheEnginesReportOnly)
{
    for (const char* mode : {"abort", "pure"})
    {
        SCOPED_TRACE(mode);
        ChildResult child = RunChildCase("CrashSignalsChild.AnAbortWithTheRuntimeRunning", mode, kCrashChildSanitizerOptions);
        EXPECT_TRUE(child.signaled) << child.output << child.errors;
        EXPECT_EQ(SIGABRT, child.signal) << child.output << child.errors;
        const size_t report = child.output.find("Receiving unhandled NULL exception\n");
        ASSERT_NE(std::string::npos, report) << child.output << child.errors;
        EXPECT_NE(std::string::npos, child.output.find("\n#0  0x", report)) << child.output;
        EXPECT_EQ(std::string::npos, child.output.find("Got a SIGABRT")) << child.output;
        EXPECT_EQ(std::string::npos, child.output.find("Native Crash Reporting")) << child.output;
        EXPECT_EQ(std::string::npos, child.errors.find("Native Crash Reporting")) << child.errors;
        EXPECT_EQ(std::string(mode) == "pure", child.errors.find("pure virtual method called") != std::string::npos)
            << child.errors;
    }
}

// A report that cannot be written still ends the process, by its time limit.
TEST(CrashSignals, AReportThatCannotBeWrittenEndsTheProcessAtItsTimeLimit)
{
    ChildResult child = RunChildCase("CrashSignalsChild.AFaultWhileTheConsoleIsHeld", "1", kCrashChildSanitizerOptions);
    EXPECT_TRUE(child.signaled) << child.output << child.errors;
    EXPECT_EQ(SIGALRM, child.signal) << child.output << child.errors;
    EXPECT_EQ(std::string::npos, child.errors.find("the report never ended")) << child.errors;
}

TEST(CrashSignals, AfterShutdownAFaultTakesTheDefaultAction)
{
    ChildResult child = RunChildCase("CrashSignalsChild.AFaultAfterShutdown");
    EXPECT_NE(std::string::npos, child.output.find("initialized after cleanup: 0\n")) << child.output << child.errors;
    EXPECT_TRUE(child.signaled) << child.output << child.errors;
    EXPECT_EQ(SIGSEGV, child.signal);
    EXPECT_EQ(std::string::npos, child.output.find("Receiving unhandled NULL exception")) << child.output;
}

// Frames are printed after the trace routine's own and the three above it.
__attribute__((noinline)) std::string TraceFromDepth(int depth)
{
    if (depth > 0)
    {
        std::string text = TraceFromDepth(depth - 1);
        asm volatile("");
        return text;
    }
    ConsoleCapture capture;
    PrintNativeStackTrace();
    return capture.Output();
}

TEST(CrashSignals, TheTraceNumbersFramesInAThreeWideFieldAndNamesThem)
{
    const std::string text = TraceFromDepth(12);
    ASSERT_NE(std::string::npos, text.find("#0  0x")) << text;
    EXPECT_NE(std::string::npos, text.find("#9  0x")) << text;
    EXPECT_NE(std::string::npos, text.find("#10 0x")) << text;
    // Names are demangled outside the crash handler (clang tags the name with its string's ABI).
    EXPECT_TRUE(text.find("TraceFromDepth(int)") != std::string::npos ||
                text.find("TraceFromDepth[abi:cxx11](int)") != std::string::npos)
        << text;
    EXPECT_EQ(std::string::npos, text.find("(Unknown)\n#0")) << text;
}

TEST(CrashSignals, FramesOfCompiledManagedCodeAreNamedByTheRuntime)
{
    ManagedMethodCall call;
    call.Init(TestMethod("Calls", "TraceAtDepth"));
    call.arguments.AddInt(5);
    ScriptingObjectPtr exception = nullptr;
    const std::string text = ScriptingStringToUtf8(call.Invoke(exception));
    ASSERT_EQ(nullptr, exception);
    // The system knows no name for compiled managed code; the runtime names the method, once per
    // frame. Six frames of it are on the stack; the native call and at most two of them are skipped.
    const std::string method = "ZanthTests.Calls:TraceAtDepth (int)";
    size_t frames = 0, last = std::string::npos;
    for (size_t at = text.find(method); at != std::string::npos; at = text.find(method, at + 1))
    {
        ++frames;
        last = at;
    }
    EXPECT_LE(4u, frames) << text;
    // The walk goes on through the runtime's entry into the native caller.
    ASSERT_NE(std::string::npos, last) << text;
    EXPECT_NE(std::string::npos, text.find("ManagedMethodCall::Invoke", last)) << text;
    EXPECT_EQ(std::string::npos, text.find("(Unknown)")) << text;
}

TEST(CrashSignals, ASignalThatCannotBeCaughtIsReportedAndSkipped)
{
    ConsoleCapture console;
    InstallCrashSignalHandler(SIGKILL);
    EXPECT_EQ("Error setting signal handler for signal 9\n", console.Output());
}
} // namespace
