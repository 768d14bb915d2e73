#include "Runtime/Mono/CrashSignals.h"

#include "Runtime/Mono/CrashReport.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptingRuntimeHost.h"
#include "Runtime/Mono/Testing/CrashReportFrames.h"
#include "Runtime/Mono/Testing/ScriptingRuntimeTestEnvironment.h"
#include "Runtime/Platform/Linux/NativeStackTrace.h"
#include "Runtime/Threads/SignalStack.h"
#include "Runtime/Threads/Thread.h"
#include "Tools/Testing/AddressSpaceLimit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <string>
#include <sys/syscall.h>
#include <sys/time.h>
#include <thread>
#include <ucontext.h>
#include <unistd.h>

extern "C" void __cxa_pure_virtual();

using namespace ScriptingTestData;

namespace
{
// Set while a test asks for the crash report's frames instead of the trace.
bool g_TraceAsTheCrashReport = false;
// Set while a test asks for the stack's addresses, kept for a trace of them made elsewhere.
bool g_KeepTheStacksAddresses = false;
constexpr int kKeptFrames = 64;
void* g_KeptFrames[kKeptFrames] = {};
int g_KeptFrameCount = 0;

} // namespace

// Called from managed code (Runtime/Mono/Testing/ScriptingTests.bindings): the trace of a stack whose
// callers are compiled managed methods.
ScriptingObject* ScriptingTests_TraceNativeStack()
{
    std::string text;
    if (g_KeepTheStacksAddresses)
    {
        CaptureStackFrames(g_KeptFrames, kKeptFrames, 0);
        for (g_KeptFrameCount = 0; g_KeptFrameCount < kKeptFrames && g_KeptFrames[g_KeptFrameCount] != nullptr;)
            ++g_KeptFrameCount;
        text = "kept";
    }
    else if (g_TraceAsTheCrashReport)
        text = CrashReportFramesOfThisStack();
    else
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

// Deep enough for any stack: each frame keeps its room and calls on, until the stack is used up.
volatile int g_NeverThisDeep = -1;

__attribute__((noinline)) int RecurseForGood(int depth)
{
    volatile char room[512];
    room[0] = static_cast<char>(depth);
    if (depth == g_NeverThisDeep)
        return 0;
    return RecurseForGood(depth + 1) + room[0];
}

// "attached": the thread is the runtime's too, which put a signal stack of its own in place;
// "detached": the runtime's own call attached it, which left the runtime's signal stack in place,
// and the engine's detached it.
void* RecurseOnAnEngineThread(void* modeText)
{
    const std::string mode = static_cast<const char*>(modeText);
    MonoDomain* domain = GetMonoRuntimeFunctions().mono_get_root_domain();
    if (mode == "attached")
        ScriptingThreadAttach(domain);
    if (mode == "detached")
        ScriptingThreadDetach(GetMonoRuntimeFunctions().mono_thread_attach(domain));
    RecurseForGood(0);
    return nullptr;
}

// Runs out of stack as the mode says: on this thread ("main"), else on an engine thread.
void RunOutOfStack(const char* mode)
{
    if (strcmp(mode, "main") == 0)
        RecurseForGood(0);
    Thread thread;
    thread.SetName("Overflowing");
    ASSERT_TRUE(thread.Start(&RecurseOnAnEngineThread, const_cast<char*>(mode)));
    for (;;)
        pause();
}

TEST(CrashSignalsChild, AStackOverflowWithTheRuntimeRunning)
{
    SKIP_UNLESS_SCRIPTING_CHILD();
    ASSERT_TRUE(LoadRuntime(ManagedFolder(), RuntimeFolder(), ConfigurationFolder()));
    fflush(stdout);
    RunOutOfStack(getenv(kChildVariable));
}

// A pipe that is full and that nobody reads, blocking again, on the descriptor: a write to it
// blocks for good.
void ReplaceWithAFullPipe(int descriptor)
{
    int full[2];
    ASSERT_EQ(0, pipe2(full, O_NONBLOCK));
    const char block[4096] = {};
    while (write(full[1], block, sizeof(block)) > 0)
        ;
    ASSERT_EQ(EAGAIN, errno);
    ASSERT_EQ(0, fcntl(full[1], F_SETFL, 0));
    ASSERT_EQ(descriptor, dup2(full[1], descriptor));
}

// The runtime takes the first fault of an overflow, in the guard pages it keeps above the stack's
// end, and prints a line about it to standard error before it lets the thread go on: here a pipe
// nobody reads, as a launcher's that stopped reading.
TEST(CrashSignalsChild, AStackOverflowWhileStandardErrorCannotBeWritten)
{
    SKIP_UNLESS_SCRIPTING_CHILD();
    ASSERT_TRUE(LoadRuntime(ManagedFolder(), RuntimeFolder(), ConfigurationFolder()));
    SetCrashReportTimeLimit(1);
    fflush(stdout);
    fflush(stderr);
    ReplaceWithAFullPipe(STDERR_FILENO);
    RunOutOfStack(getenv(kChildVariable));
}

// The runtime's own exception for a managed recursion, with the engine's handler in front of the
// runtime's. Once the runtime's handler has come back, the crash report's time limit it ran under is
// gone: SIGALRM has the action it had, and the real-time timer is the child's watchdog again, with
// more left of it than the limit.
TEST(CrashSignalsChild, AManagedStackOverflowWithTheRuntimeRunning)
{
    SKIP_UNLESS_SCRIPTING_CHILD();
    ASSERT_TRUE(LoadRuntime(ManagedFolder(), RuntimeFolder(), ConfigurationFolder()));
    TestImage() = PrepareAssemblies();
    ASSERT_NE(nullptr, TestImage());
    constexpr unsigned kLimitSeconds = 1;
    SetCrashReportTimeLimit(kLimitSeconds);
    struct sigaction alarmBefore;
    ASSERT_EQ(0, sigaction(SIGALRM, nullptr, &alarmBefore));
    itimerval watchdog = {};
    ASSERT_EQ(0, getitimer(ITIMER_REAL, &watchdog));
    ASSERT_GT(watchdog.it_value.tv_sec, kLimitSeconds);
    ManagedMethodCall call;
    call.Init(TestMethod("Calls", "OverflowTheStack"));
    ScriptingObjectPtr exception = nullptr;
    const std::string said = ScriptingStringToUtf8(call.Invoke(exception));
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ("caught", said);
    struct sigaction alarmAfter;
    ASSERT_EQ(0, sigaction(SIGALRM, nullptr, &alarmAfter));
    EXPECT_EQ(alarmBefore.sa_handler, alarmAfter.sa_handler);
    EXPECT_EQ(alarmBefore.sa_flags & SA_SIGINFO, alarmAfter.sa_flags & SA_SIGINFO);
    itimerval after = {};
    ASSERT_EQ(0, getitimer(ITIMER_REAL, &after));
    EXPECT_GT(after.it_value.tv_sec, kLimitSeconds);
}

// A static method of the test assembly, called on this thread; its answer, or the exception's
// message.
std::string CallTestMethod(const char* method)
{
    ManagedMethodCall call;
    call.Init(TestMethod("Calls", method));
    ScriptingObjectPtr exception = nullptr;
    const std::string said = ScriptingStringToUtf8(call.Invoke(exception));
    return exception == nullptr ? said : "threw";
}

// The engine thread's kernel id, for a signal sent to that thread alone.
long ThisThread()
{
    return syscall(SYS_gettid);
}

void SendTo(long thread, int signalNumber)
{
    syscall(SYS_tgkill, getpid(), thread, signalNumber);
}

// Compiled managed code runs on this thread, the runtime's main one, when another thread sends it
// an illegal instruction's signal: the runtime's own report takes it, on standard output
// ("readable"), or on a standard output that nobody reads, where its first write blocks for good
// ("unread"). The runtime writes files of its report into the working folder: the folder the
// variable names.
TEST(CrashSignalsChild, AnIllegalInstructionInCompiledManagedCode)
{
    SKIP_UNLESS_SCRIPTING_CHILD();
    const std::string mode = getenv(kChildVariable);
    const char* folder = getenv("ZANTH_CRASH_SIGNALS_TEST_FOLDER");
    ASSERT_NE(nullptr, folder);
    ASSERT_EQ(0, chdir(folder));
    // Not the system's debugger over the process as well: its report is enough.
    setenv("MONO_DEBUG", "no-gdb-backtrace", 1);
    ASSERT_TRUE(LoadRuntime(ManagedFolder(), RuntimeFolder(), ConfigurationFolder()));
    TestImage() = PrepareAssemblies();
    ASSERT_NE(nullptr, TestImage());
    SetCrashReportTimeLimit(1);
    fflush(stdout);
    fflush(stderr);
    if (mode == "unread")
        ReplaceWithAFullPipe(STDOUT_FILENO);
    // Spun long past what compiling the method takes, the thread is in the method's loop.
    const long main = ThisThread();
    std::thread sender([main] {
        testwait::UntilSpun(main, 50);
        SendTo(main, SIGILL);
    });
    sender.detach();
    CallTestMethod("SpinForGood");
}

// The time limit's clock in the cases below: the test's, which stands where the case puts it and
// steps on by g_ClockStep at each read. Each read notes what the real-time timer held then: the
// clock is read as a fault comes back from the runtime's handler, before the limit armed for it is
// taken down.
std::atomic<int64_t> g_ClockMicroseconds{0};
std::atomic<int64_t> g_ClockStep{0};
std::atomic<int64_t> g_TimerAtLastRead{-1};

int64_t TimerLeftMicroseconds()
{
    itimerval timer = {};
    getitimer(ITIMER_REAL, &timer);
    return static_cast<int64_t>(timer.it_value.tv_sec) * 1000000 + timer.it_value.tv_usec;
}

void ReadTestClock(timespec* now)
{
    g_TimerAtLastRead.store(TimerLeftMicroseconds());
    const int64_t microseconds = g_ClockMicroseconds.fetch_add(g_ClockStep.load());
    now->tv_sec = static_cast<time_t>(microseconds / 1000000);
    now->tv_nsec = static_cast<long>(microseconds % 1000000) * 1000;
}

constexpr int64_t kMicrosecondsPerSecond = 1000000;

// Two null references that a script catches, farther apart by the limit's clock than the limit:
// each one's fault comes back from the runtime's handler with the limit counted from its own
// start, nearly all of it left, and its slot free again for the next.
TEST(CrashSignalsChild, TwoCaughtNullReferencesFartherApartThanTheLimit)
{
    SKIP_UNLESS_SCRIPTING_CHILD();
    ASSERT_TRUE(LoadRuntime(ManagedFolder(), RuntimeFolder(), ConfigurationFolder()));
    TestImage() = PrepareAssemblies();
    ASSERT_NE(nullptr, TestImage());
    constexpr unsigned kLimitSeconds = 10;
    SetCrashReportTimeLimit(kLimitSeconds);
    SetPassedOnFaultClock(&ReadTestClock);
    g_ClockMicroseconds = 100 * kMicrosecondsPerSecond;
    EXPECT_EQ("caught", CallTestMethod("ReadThroughNull"));
    EXPECT_GT(g_TimerAtLastRead.load(), kLimitSeconds * kMicrosecondsPerSecond / 2);
    g_ClockMicroseconds += 2 * kLimitSeconds * kMicrosecondsPerSecond;
    EXPECT_EQ("caught", CallTestMethod("ReadThroughNull"));
    EXPECT_GT(g_TimerAtLastRead.load(), kLimitSeconds * kMicrosecondsPerSecond / 2);
    SetPassedOnFaultClock(nullptr);
}

std::atomic<int> g_ProgramAlarms{0};

void CountProgramAlarm(int)
{
    ++g_ProgramAlarms;
}

// The program's own alarm of 100 s comes due while a null reference's fault is in the runtime's
// handler (the limit's clock steps 200 s at each read: one as the fault goes in, one as it comes
// back): it fires once the fault is back.
TEST(CrashSignalsChild, AnAlarmDueWhileAFaultIsInTheRuntimesHandler)
{
    SKIP_UNLESS_SCRIPTING_CHILD();
    ASSERT_TRUE(LoadRuntime(ManagedFolder(), RuntimeFolder(), ConfigurationFolder()));
    TestImage() = PrepareAssemblies();
    ASSERT_NE(nullptr, TestImage());
    ASSERT_NE(SIG_ERR, signal(SIGALRM, &CountProgramAlarm));
    itimerval alarm = {};
    alarm.it_value.tv_sec = 100;
    ASSERT_EQ(0, setitimer(ITIMER_REAL, &alarm, nullptr));
    SetPassedOnFaultClock(&ReadTestClock);
    g_ClockMicroseconds = 100 * kMicrosecondsPerSecond;
    g_ClockStep = 200 * kMicrosecondsPerSecond;
    EXPECT_EQ("caught", CallTestMethod("ReadThroughNull"));
    SetPassedOnFaultClock(nullptr);
    // Fired already, or about to: a timer taken down would leave nothing to wait for.
    ASSERT_TRUE(g_ProgramAlarms.load() == 1 || TimerLeftMicroseconds() > 0);
    EXPECT_TRUE(testwait::Until([] { return g_ProgramAlarms.load() == 1; }));
}

// The handler stands as the runtime's for the signal, installed over the engine's crash handlers as
// the runtime's are, with the engine's in front of it.
void InstallRuntimeHandlerBehindTheEngines(int signalNumber, void (*handler)(int, siginfo_t*, void*))
{
    InstallCrashSignalHandlers();
    struct sigaction runtime;
    memset(&runtime, 0, sizeof(runtime));
    runtime.sa_sigaction = handler;
    runtime.sa_flags = SA_SIGINFO;
    sigemptyset(&runtime.sa_mask);
    ASSERT_EQ(0, sigaction(signalNumber, &runtime, nullptr));
    InstallHandlersInFrontOfRuntime();
}

// As a runtime's handler blocked for good in a print to a standard error nobody reads: a read of a
// pipe nobody writes to.
int g_NeverWritten[2] = {-1, -1};

void RuntimeHandlerThatNeverReturns(int, siginfo_t*, void*)
{
    char byte = 0;
    for (;;)
        (void)!read(g_NeverWritten[0], &byte, 1);
}

// The runtime's handler of the signal the mode names, "SIGFPE" or "SIGBUS", never returns.
TEST(CrashSignalsChild, AFaultTheRuntimesHandlerNeverReturnsFrom)
{
    SKIP_UNLESS_SCRIPTING_CHILD();
    const int signalNumber = strcmp(getenv(kChildVariable), "SIGFPE") == 0 ? SIGFPE : SIGBUS;
    ASSERT_EQ(0, pipe(g_NeverWritten));
    InstallRuntimeHandlerBehindTheEngines(signalNumber, &RuntimeHandlerThatNeverReturns);
    SetCrashReportTimeLimit(1);
    // The limit's alarm comes to another thread, as to the runtime's or the engine's in a player:
    // the thread sanitizer holds a signal that comes to a thread inside a handler until it returns.
    std::thread([] {
        for (;;)
            pause();
    }).detach();
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    ASSERT_EQ(0, pthread_sigmask(SIG_BLOCK, &alarmOnly, nullptr));
    fflush(stdout);
    SendTo(ThisThread(), signalNumber);
}

// The runtime's handler of SIGBUS in the case below: the holder's fault stays in it until the case
// lets it go; the other notes the limit armed while both are in there.
std::atomic<long> g_HolderThread{0};
std::atomic<bool> g_HolderIsIn{false};
int g_HolderRelease[2] = {-1, -1};
std::atomic<int64_t> g_TimerWhileBothAreIn{-1};

void RuntimeBusHandler(int, siginfo_t*, void*)
{
    if (ThisThread() == g_HolderThread.load())
    {
        g_HolderIsIn = true;
        char byte = 0;
        (void)!read(g_HolderRelease[0], &byte, 1);
        return;
    }
    g_TimerWhileBothAreIn.store(TimerLeftMicroseconds());
}

// Two threads' faults in the runtime's handler at once, the second 60 s after the first by the
// limit's clock: the limit of 100 s counts from the first, 40 s left.
TEST(CrashSignalsChild, TwoThreadsFaultsInTheRuntimesHandlerAtOnce)
{
    SKIP_UNLESS_SCRIPTING_CHILD();
    InstallRuntimeHandlerBehindTheEngines(SIGBUS, &RuntimeBusHandler);
    constexpr unsigned kLimitSeconds = 100;
    SetCrashReportTimeLimit(kLimitSeconds);
    SetPassedOnFaultClock(&ReadTestClock);
    ASSERT_EQ(0, pipe(g_HolderRelease));
    g_ClockMicroseconds = 1000 * kMicrosecondsPerSecond;
    std::thread holder([] {
        g_HolderThread = ThisThread();
        SendTo(ThisThread(), SIGBUS);
    });
    ASSERT_TRUE(testwait::Until([] { return g_HolderIsIn.load(); }));
    g_ClockMicroseconds += 60 * kMicrosecondsPerSecond;
    SendTo(ThisThread(), SIGBUS);
    const int64_t left = g_TimerWhileBothAreIn.load();
    const char byte = 1;
    ASSERT_EQ(1, write(g_HolderRelease[1], &byte, 1));
    holder.join();
    SetPassedOnFaultClock(nullptr);
    // Less only by the real time between the second fault's arrival and the note, far below 10 s.
    EXPECT_LE(left, 40 * kMicrosecondsPerSecond);
    EXPECT_GT(left, 30 * kMicrosecondsPerSecond);
}

// The child ran the case and ended by SIGABRT, as the crash report ends the process.
testing::AssertionResult EndedBySigabrt(const ChildResult& child)
{
    testing::AssertionResult ran = ChildRanTheCase(child);
    if (!ran)
        return ran;
    if (!child.signaled || child.signal != SIGABRT)
        return testing::AssertionFailure() << "the child ended " << (child.signaled ? "by signal " : "with status ")
                                           << (child.signaled ? child.signal : child.exitStatus) << "\n"
                                           << child.output << child.errors;
    return testing::AssertionSuccess();
}

size_t CountSubstrings(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The holders below say that they hold through this pipe; the faulting thread reads it.
int g_HeldPipe[2] = {-1, -1};

void SayHeld()
{
    const char byte = 1;
    (void)!write(g_HeldPipe[1], &byte, 1);
}

void WaitUntilHeld()
{
    char byte = 0;
    (void)!read(g_HeldPipe[0], &byte, 1);
}

void* HoldStandardOutputForGood(void*)
{
    flockfile(stdout);
    SayHeld();
    for (;;)
        pause();
}

// Writes of the stream that standard error becomes: the C library's heap statistics print through
// it while they hold the heap's lock (the main arena's first, the main thread's own).
ssize_t FaultWhileTheHeapIsLocked(void*, const char*, size_t)
{
    *g_Nowhere = 1;
    return 0;
}

ssize_t HoldTheHeapForGood(void*, const char*, size_t)
{
    SayHeld();
    for (;;)
        pause();
}

void* PrintHeapStatistics(void*)
{
    malloc_stats();
    return nullptr;
}

// Unbuffered, so that each of the statistics' prints is one write of the stream (a buffered one
// would ask the heap for its buffer first, under the lock).
void ReplaceStandardErrorWithWrites(cookie_write_function_t* writes)
{
    cookie_io_functions_t functions = {nullptr, writes, nullptr, nullptr};
    FILE* stream = fopencookie(nullptr, "w", functions);
    ASSERT_NE(nullptr, stream);
    ASSERT_EQ(0, setvbuf(stream, nullptr, _IONBF, 0));
    stderr = stream;
}

// The faulting thread holds the heap's lock, as a fault inside the allocator does.
TEST(CrashSignalsChild, AFaultWhileThisThreadHoldsTheHeapLock)
{
    SKIP_UNLESS_SCRIPTING_CHILD();
    ASSERT_TRUE(LoadRuntime(ManagedFolder(), RuntimeFolder(), ConfigurationFolder()));
    fflush(stdout);
    ReplaceStandardErrorWithWrites(&FaultWhileTheHeapIsLocked);
    malloc_stats();
}

// Another thread holds a lock for good: of the faulting thread's heap ("heap") or of the console's
// stream ("console").
TEST(CrashSignalsChild, AFaultWhileAnotherThreadHoldsALock)
{
    SKIP_UNLESS_SCRIPTING_CHILD();
    ASSERT_TRUE(LoadRuntime(ManagedFolder(), RuntimeFolder(), ConfigurationFolder()));
    fflush(stdout);
    ASSERT_EQ(0, pipe(g_HeldPipe));
    const bool heap = strcmp(getenv("ZANTH_MONO_TEST_CHILD"), "heap") == 0;
    if (heap)
        ReplaceStandardErrorWithWrites(&HoldTheHeapForGood);
    pthread_t holder;
    ASSERT_EQ(0, pthread_create(&holder, nullptr, heap ? &PrintHeapStatistics : &HoldStandardOutputForGood, nullptr));
    WaitUntilHeld();
    FaultInNativeCode();
}

// Standard output is a pipe that is full and that nobody reads: the report's first write blocks.
TEST(CrashSignalsChild, AFaultWhileTheOutputCannotBeWritten)
{
    SKIP_UNLESS_SCRIPTING_CHILD();
    ASSERT_TRUE(LoadRuntime(ManagedFolder(), RuntimeFolder(), ConfigurationFolder()));
    SetCrashReportTimeLimit(1);
    fflush(stdout);
    ReplaceWithAFullPipe(STDOUT_FILENO);
    FaultInNativeCode();
}

TEST(CrashSignals, AFaultPrintsTheReportAndTheStackThenAborts)
{
    ChildResult child = RunChildCase("CrashSignalsChild.AFaultWithTheRuntimeRunning");
    EXPECT_TRUE(EndedBySigabrt(child));
    const size_t report = child.output.find("Receiving unhandled NULL exception\n");
    ASSERT_NE(std::string::npos, report) << child.output;
    // The faulting function first, then its callers, numbered from 0.
    const std::string trace = child.output.substr(report);
    EXPECT_NE(std::string::npos, trace.find("\n#0  0x")) << trace;
    EXPECT_NE(std::string::npos, trace.find("DereferenceNull", trace.find("\n#0  0x"))) << trace;
    EXPECT_LT(trace.find("DereferenceNull"), trace.find("\n#1  0x")) << trace;
    EXPECT_NE(std::string::npos, trace.find("FaultInNativeCode", trace.find("\n#1  0x"))) << trace;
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
        ChildResult child = RunChildCase("CrashSignalsChild.AnAbortWithTheRuntimeRunning", mode);
        EXPECT_TRUE(EndedBySigabrt(child));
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

// A report needs neither the heap nor the console's stream: the thread that faulted, or one that
// stalls, may hold either for good. It is written and ends the process by SIGABRT at once; one that
// waited on the lock would print no frame before its time limit.
TEST(CrashSignals, AFaultWhileALockIsHeldForGoodIsReportedWithItsFramesAndAborts)
{
    struct Case
    {
        const char* child;
        const char* mode;
        bool needsTheCLibrarysHeap;
        // The first frame's function, and one the walk passes on its way to the test.
        const char* faultingFunction;
        const char* passedFunction;
    };
    const Case cases[] = {
        {"CrashSignalsChild.AFaultWhileThisThreadHoldsTheHeapLock", "1", true, "FaultWhileTheHeapIsLocked", "malloc_stats"},
        {"CrashSignalsChild.AFaultWhileAnotherThreadHoldsALock", "heap", true, "DereferenceNull", "FaultInNativeCode"},
        {"CrashSignalsChild.AFaultWhileAnotherThreadHoldsALock", "console", false, "DereferenceNull", "FaultInNativeCode"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.child << " " << c.mode);
        // A sanitizer's allocator serves the heap there: the C library's lock guards nothing.
        if (c.needsTheCLibrarysHeap && !AddressSpaceCanBeLimitedForTest())
            continue;
        ChildResult child = RunChildCase(c.child, c.mode);
        EXPECT_TRUE(EndedBySigabrt(child));
        const size_t report = child.output.find("Receiving unhandled NULL exception\n");
        ASSERT_NE(std::string::npos, report) << child.output;
        const std::string trace = child.output.substr(report);
        const size_t first = trace.find("\n#0  0x");
        ASSERT_NE(std::string::npos, first) << trace;
        const std::string firstFrame = trace.substr(first + 1, trace.find('\n', first + 1) - first - 1);
        EXPECT_NE(std::string::npos, firstFrame.find(c.faultingFunction)) << trace;
        EXPECT_NE(std::string::npos, trace.find(c.passedFunction, first)) << trace;
        // Every frame down to the test is named by its function or its module and offset.
        EXPECT_NE(std::string::npos, trace.find("TestBody", first)) << trace;
        EXPECT_EQ(std::string::npos, trace.find("(Unknown)")) << trace;
    }
}

// A thread that has used up its stack is reported from its signal stack and ends by SIGABRT, so
// that a core or a crash collector gets the process: the main thread, which the runtime knows and
// whose overflow it would end its own way (its line, status 1, no core); an engine thread; one the
// runtime attached, which put its own signal stack in place; and one it attached and detached
// again, which took the signal stack in place away.
TEST(CrashSignals, AThreadThatRunsOutOfStackIsReportedWithItsFramesAndEndsBySigabrt)
{
    for (const char* mode : {"main", "engine", "attached", "detached"})
    {
        SCOPED_TRACE(mode);
        ChildResult child = RunChildCase("CrashSignalsChild.AStackOverflowWithTheRuntimeRunning", mode);
        EXPECT_TRUE(EndedBySigabrt(child));
        const size_t report = child.output.find("Receiving unhandled NULL exception\n");
        ASSERT_NE(std::string::npos, report) << child.output << child.errors;
        const std::string trace = child.output.substr(report);
        EXPECT_EQ(0u, trace.find("Receiving unhandled NULL exception\n#0  0x")) << trace;
        // The recursion's frames from the first on, demangled; the walk stops at its bound.
        EXPECT_LE(static_cast<size_t>(kCrashReportMaxFrames) - 1,
                  CountSubstrings(trace, " in (anonymous namespace)::RecurseForGood(int)\n"))
            << trace.substr(0, 2000);
        // The runtime's end of an overflow would print this, and its crash report that.
        EXPECT_EQ(std::string::npos, child.errors.find("Stack overflow: IP")) << child.errors;
        EXPECT_EQ(std::string::npos, child.output.find("Native Crash Reporting")) << child.output;
    }
}

// The runtime's handler, which the engine's passes the overflow's first fault to, blocks in its
// print to standard error for good: the time limit reports the fault from its context, with the
// recursion's frames, and ends the process by SIGABRT. On the main thread and on an engine thread
// the runtime attached. The frames are counted by the function's name, mangled or not: the report
// demangles a name only where the stack leaves the demangler room, and the time limit's handler
// runs on the signal stack below the fault's handlers (and, under the thread sanitizer, below the
// sanitizer's own frames), where there may be too little.
TEST(CrashSignals, AnOverflowWhoseRuntimeLineCannotBeWrittenIsReportedAtTheTimeLimitAndEndsBySigabrt)
{
    for (const char* mode : {"main", "attached"})
    {
        SCOPED_TRACE(mode);
        ChildResult child = RunChildCase("CrashSignalsChild.AStackOverflowWhileStandardErrorCannotBeWritten", mode);
        EXPECT_TRUE(EndedBySigabrt(child));
        const size_t report = child.output.find("Receiving unhandled NULL exception\n#0  0x");
        ASSERT_NE(std::string::npos, report) << child.output;
        const std::string trace = child.output.substr(report);
        EXPECT_LE(3u, CountSubstrings(trace, " in (anonymous namespace)::RecurseForGood(int)\n") +
                          CountSubstrings(trace, " in _ZN12_GLOBAL__N_114RecurseForGoodEi\n"))
            << trace.substr(0, 2000);
    }
}

// Once the runtime has started, the engine's handlers stand in front of the runtime's: an overflow's
// and an illegal instruction's on the signal stack, where their report runs, the others on the stack
// the runtime asked for; and the main thread's signal stack is the engine's again.
TEST(CrashSignals, OnceTheRuntimeRunsEachFaultComesFirstToTheEnginesHandlerInFrontOfTheRuntimes)
{
    struct Case
    {
        int signalNumber;
        void (*handler)(int, siginfo_t*, void*);
        bool onTheSignalStack;
    };
    const Case cases[] = {
        {SIGSEGV, &HandleStackOverflowOrPassOn, true},
        {SIGBUS, &PassFaultOnToRuntime, false},
        {SIGFPE, &PassFaultOnToRuntime, false},
        {SIGILL, &HandleIllegalInstructionOrPassOn, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.signalNumber);
        struct sigaction action;
        ASSERT_EQ(0, sigaction(c.signalNumber, nullptr, &action));
        EXPECT_EQ(c.handler, action.sa_sigaction);
        EXPECT_EQ(SA_SIGINFO | (c.onTheSignalStack ? SA_ONSTACK : 0), action.sa_flags & (SA_SIGINFO | SA_ONSTACK));
    }
    struct sigaction abortAction;
    ASSERT_EQ(0, sigaction(SIGABRT, nullptr, &abortAction));
    EXPECT_EQ(&HandleCrashSignal, abortAction.sa_sigaction);
    EXPECT_EQ(SA_SIGINFO | SA_ONSTACK, abortAction.sa_flags & (SA_SIGINFO | SA_ONSTACK));
    EXPECT_TRUE(ThreadSignalStackIsInPlace());
}

// An illegal instruction's handler passes on only one in code the runtime compiled, as the runtime
// decides its own faults: by its table, asked on a thread it knows (on another it would warn through
// the log, which no signal handler may write to, and no compiled code runs there).
TEST(CrashSignals, AnInstructionIsInCompiledCodeOnlyWhereTheRuntimeCompiledItOnAThreadItKnows)
{
    ManagedMethodCall call;
    call.Init(TestMethod("Calls", "TraceAtDepth"));
    call.arguments.AddInt(2);
    ScriptingObjectPtr exception = nullptr;
    g_KeepTheStacksAddresses = true;
    const std::string said = ScriptingStringToUtf8(call.Invoke(exception));
    g_KeepTheStacksAddresses = false;
    ASSERT_EQ(nullptr, exception);
    ASSERT_EQ("kept", said);
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    void* managed = nullptr;
    for (int i = 0; i < g_KeptFrameCount && managed == nullptr; ++i)
    {
        char* name = runtime.mono_pmip(g_KeptFrames[i]);
        if (name != nullptr && strstr(name, "ZanthTests.Calls:TraceAtDepth (int)") != nullptr)
            managed = g_KeptFrames[i];
        runtime.g_free(name);
    }
    ASSERT_NE(nullptr, managed);
    ucontext_t inManagedCode = {};
    inManagedCode.uc_mcontext.gregs[REG_RIP] = static_cast<greg_t>(reinterpret_cast<uintptr_t>(managed));
    ucontext_t inNativeCode = {};
    inNativeCode.uc_mcontext.gregs[REG_RIP] = static_cast<greg_t>(reinterpret_cast<uintptr_t>(&CallTestMethod));
    EXPECT_TRUE(FaultIsInCompiledCode(&inManagedCode));
    EXPECT_FALSE(FaultIsInCompiledCode(&inNativeCode));
    EXPECT_FALSE(FaultIsInCompiledCode(nullptr));
    bool onAnUnknownThread = true;
    std::string logged;
    std::thread([&] {
        ConsoleCapture console;
        onAnUnknownThread = FaultIsInCompiledCode(&inManagedCode);
        logged = console.Output();
    }).join();
    EXPECT_FALSE(onAnUnknownThread);
    EXPECT_EQ("", logged);
}

// An illegal instruction in compiled managed code is the runtime's: passed on, its own report says
// what it took and ends the process by SIGABRT (the runtime takes the engine's handler of it away
// first). With a standard output nobody reads, where that report blocks, the time limit ends the
// process by SIGABRT all the same (the engine's report, on the same output, says nothing either).
TEST(CrashSignals, AnIllegalInstructionInCompiledManagedCodeIsPassedOnToTheRuntimeUnderTheTimeLimit)
{
    for (const char* mode : {"readable", "unread"})
    {
        SCOPED_TRACE(mode);
        const std::string folder = MakeTemporaryFolderForTest();
        ASSERT_FALSE(folder.empty());
        setenv("ZANTH_CRASH_SIGNALS_TEST_FOLDER", folder.c_str(), 1);
        ChildResult child = RunChildCase("CrashSignalsChild.AnIllegalInstructionInCompiledManagedCode", mode);
        unsetenv("ZANTH_CRASH_SIGNALS_TEST_FOLDER");
        EXPECT_TRUE(EndedBySigabrt(child));
        const bool readable = strcmp(mode, "readable") == 0;
        EXPECT_EQ(readable, child.output.find("Got a SIGILL while executing native code") != std::string::npos)
            << child.output;
        EXPECT_EQ(readable, child.output.find("at ZanthTests.Calls:SpinForGood") != std::string::npos) << child.output;
        EXPECT_EQ(std::string::npos, child.output.find("Receiving unhandled NULL exception")) << child.output;
    }
}

// The runtime's handler of a division by zero or a bus error may block for good before it passes the
// fault back, as on a standard error nobody reads: it runs under the crash report's time limit, at
// which the fault is reported from its context and the process ends by SIGABRT.
TEST(CrashSignals, ADivisionByZeroOrABusErrorTheRuntimesHandlerKeepsIsReportedAtTheTimeLimit)
{
    for (const char* mode : {"SIGFPE", "SIGBUS"})
    {
        SCOPED_TRACE(mode);
        ChildResult child = RunChildCase("CrashSignalsChild.AFaultTheRuntimesHandlerNeverReturnsFrom", mode);
        EXPECT_TRUE(EndedBySigabrt(child));
        const size_t report = child.output.find("Receiving unhandled NULL exception\n#0  0x");
        ASSERT_NE(std::string::npos, report) << child.output;
        EXPECT_NE(std::string::npos, child.output.find("SendTo", report)) << child.output.substr(report);
    }
}

// The time limit of faults in the runtime's handler, on the test's clock.
TEST(CrashSignals, EachFaultBackFromTheRuntimesHandlerFreesItsPlaceInTheTimeLimit)
{
    EXPECT_TRUE(ChildPassed(RunChildCase("CrashSignalsChild.TwoCaughtNullReferencesFartherApartThanTheLimit")));
}

TEST(CrashSignals, AProgramsAlarmDueWhileAFaultIsInTheRuntimesHandlerFiresOnceItIsBack)
{
    EXPECT_TRUE(ChildPassed(RunChildCase("CrashSignalsChild.AnAlarmDueWhileAFaultIsInTheRuntimesHandler")));
}

TEST(CrashSignals, TheTimeLimitOfFaultsInTheRuntimesHandlerAtOnceCountsFromTheFirst)
{
    EXPECT_TRUE(ChildPassed(RunChildCase("CrashSignalsChild.TwoThreadsFaultsInTheRuntimesHandlerAtOnce")));
}

TEST(CrashSignals, AManagedRecursionThatRunsOutOfStackRaisesTheRuntimesException)
{
    EXPECT_TRUE(ChildPassed(RunChildCase("CrashSignalsChild.AManagedStackOverflowWithTheRuntimeRunning")));
}

// A report that cannot be written ends the process at its time limit, by SIGABRT as well, so that a
// core dump or a crash collector still gets the process.
TEST(CrashSignals, AReportThatCannotBeWrittenEndsTheProcessAtItsTimeLimitBySigabrt)
{
    ChildResult child = RunChildCase("CrashSignalsChild.AFaultWhileTheOutputCannotBeWritten");
    EXPECT_TRUE(EndedBySigabrt(child));
    EXPECT_EQ(std::string::npos, child.output.find("Receiving unhandled NULL exception")) << child.output;
}

TEST(CrashSignals, AfterShutdownAFaultTakesTheDefaultAction)
{
    ChildResult child = RunChildCase("CrashSignalsChild.AFaultAfterShutdown");
    EXPECT_TRUE(ChildRanTheCase(child));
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

// The log's traces name a frame of compiled managed code by the runtime's description, and ask for
// it only on a thread the runtime knows, which it would otherwise stop the process for: on this one
// the frames of a managed recursion are named, on a thread of the test's own they keep the system's
// text.
TEST(CrashSignals, TheLogsTracesAskTheRuntimeToNameAFrameOnlyOnAThreadItKnows)
{
    ManagedMethodCall call;
    call.Init(TestMethod("Calls", "TraceAtDepth"));
    call.arguments.AddInt(5);
    ScriptingObjectPtr exception = nullptr;
    g_KeepTheStacksAddresses = true;
    const std::string said = ScriptingStringToUtf8(call.Invoke(exception));
    g_KeepTheStacksAddresses = false;
    ASSERT_EQ(nullptr, exception);
    ASSERT_EQ("kept", said);
    const std::string method = "ZanthTests.Calls:TraceAtDepth (int)";
    std::string known;
    FormatBacktraceSymbols(g_KeptFrames, g_KeptFrameCount, 0, known);
    EXPECT_LE(4u, CountSubstrings(known, method)) << known;
    std::string unknown;
    std::thread([&] { FormatBacktraceSymbols(g_KeptFrames, g_KeptFrameCount, 0, unknown); }).join();
    EXPECT_EQ(0u, CountSubstrings(unknown, method)) << unknown;
    // One line a frame all the same.
    EXPECT_EQ(CountSubstrings(known, "\n"), CountSubstrings(unknown, "\n")) << unknown;
}

// The report steps through frames of compiled managed code, which no call-frame table covers, by
// their frame pointers, on to the native code that called into the runtime.
TEST(CrashSignals, TheCrashReportWalksThroughCompiledManagedCodeToItsNativeCaller)
{
    ManagedMethodCall call;
    call.Init(TestMethod("Calls", "TraceAtDepth"));
    call.arguments.AddInt(5);
    ScriptingObjectPtr exception = nullptr;
    g_TraceAsTheCrashReport = true;
    const std::string text = ScriptingStringToUtf8(call.Invoke(exception));
    g_TraceAsTheCrashReport = false;
    ASSERT_EQ(nullptr, exception);
    const size_t binding = text.find("ScriptingTests_TraceNativeStack");
    ASSERT_NE(std::string::npos, binding) << text;
    // The managed frames have no name the report could read without the runtime; six of them, and
    // the runtime's entry, stand between the binding and the call.
    EXPECT_NE(std::string::npos, text.find("ManagedMethodCall::Invoke(ScriptingObject*&)", binding)) << text;
    EXPECT_LE(6, CountSubstrings(text, " in (Unknown)\n")) << text;
}

TEST(CrashSignals, ASignalThatCannotBeCaughtIsReportedAndSkipped)
{
    ConsoleCapture console;
    InstallCrashSignalHandler(SIGKILL);
    EXPECT_EQ("Error setting signal handler for signal 9\n", console.Output());
}
} // namespace
