#include "Runtime/Player/ShutdownWatch.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Threads/Thread.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

const char* const kShutdownStepSavePreferences = "PlayerPrefs::Sync";
const char* const kShutdownStepCleanupEngine = "CleanupEngine";
const char* const kShutdownStepCleanupScriptingRuntime = "CleanupScriptingRuntime";
const char* const kShutdownStepStopJobWorkers = "DestroyMainJobWorkerPool";
const char* const kShutdownStepDestroyPersistentManager = "DestroyPersistentObjectManager";
const char* const kShutdownStepEndMainLoop = "EndMainLoop";
const char* const kShutdownStepShutdownCoreServices = "ShutdownCoreServices";
const char* const kShutdownStepProcessExit = "exit";

namespace
{
const char* const kStalledStepFormat = "Shutdown step %s has not ended after %u seconds: the player ends without it\n";
const char* const kHeldStepFormat = "Held at shutdown step %s for a test\n";
const char* const kStallInjectionVariable = "ZANTH_TEST_STALL_SHUTDOWN_STEP";
const char* const kTimeLimitInjectionVariable = "ZANTH_TEST_SHUTDOWN_STEP_SECONDS";
const char* const kWatchThreadName = "Shutdown Watch";
// A step that takes longer is stalled: a sanitizer player on a machine several times busier than its
// cores took over a minute for the engine's cleanup, and this is a bound for a step that never ends.
constexpr unsigned kDefaultStepSeconds = 300;
constexpr double kPollSeconds = 0.1;
constexpr int kStalledExitStatus = 1;
enum { kInjectedStepBytes = 128 };

// The step is written by whichever thread runs the quit and read by the watch's thread. The fields
// change together under the serial, odd while they are written: a reader that sees it change reads
// again. Atomics only, so that the watch still reads them while the process's exit destroys its
// static objects.
std::atomic<uint32_t> g_StepSerial{0};
std::atomic<const char*> g_StepName{""};
std::atomic<int> g_StepKind{kShutdownStepOrderly};
std::atomic<uint64_t> g_StepStart{0};

std::atomic<bool> g_Enabled{false};
std::atomic<bool> g_Ended{false};
std::atomic<bool> g_WatchStarted{false};
unsigned g_StepSeconds = kDefaultStepSeconds;
// Kept for the rest of the process: the thread is never joined, the process's end stops it.
Thread* g_WatchThread = nullptr;

// The injected stall: the step's name, and its seconds (negative: for ever).
char g_InjectedStep[kInjectedStepBytes] = "";
double g_InjectedSeconds = -1.0;

uint64_t MonotonicNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

struct StepRecord
{
    const char* name;
    int kind;
    uint64_t start;
};

StepRecord ReadStep()
{
    for (;;)
    {
        const uint32_t before = g_StepSerial.load();
        StepRecord record{g_StepName.load(), g_StepKind.load(), g_StepStart.load()};
        if ((before & 1) == 0 && g_StepSerial.load() == before)
            return record;
        ThreadSleep(0.0);
    }
}

void WriteWhole(int descriptor, const char* text, size_t length)
{
    while (length > 0)
    {
        const ssize_t written = write(descriptor, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<size_t>(written);
    }
}

bool SameFile(int first, int second)
{
    struct stat a;
    struct stat b;
    return fstat(first, &a) == 0 && fstat(second, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Straight to the descriptors: the stalled thread may hold the log's lock or a stream's. Standard
// output is the console in every form of the log (a log file is put in its place); standard error
// gets the line too when it goes elsewhere.
[[noreturn]] void EndStalledShutdown(const char* step)
{
    char line[512];
    const int length = snprintf(line, sizeof(line), kStalledStepFormat, step, g_StepSeconds);
    const size_t size = length < 0 ? 0 : static_cast<size_t>(length) < sizeof(line) ? static_cast<size_t>(length) : sizeof(line) - 1;
    WriteWhole(STDOUT_FILENO, line, size);
    if (!SameFile(STDOUT_FILENO, STDERR_FILENO))
        WriteWhole(STDERR_FILENO, line, size);
    _exit(kStalledExitStatus);
}

void* RunWatch(void*)
{
    const uint64_t limit = static_cast<uint64_t>(g_StepSeconds) * 1000000000ull;
    while (!g_Ended.load())
    {
        ThreadSleep(kPollSeconds);
        const StepRecord step = ReadStep();
        if (g_Ended.load())
            break;
        if (step.kind == kShutdownStepTeardown && MonotonicNanoseconds() - step.start >= limit)
            EndStalledShutdown(step.name);
    }
    // Ended by the process's exit, whose last handlers are running: the thread's own ending would
    // run beside them, so it waits for the process's end instead.
    for (;;)
        ThreadSleep(1.0);
}

void StartWatchThread()
{
    if (g_WatchStarted.exchange(true))
        return;
    g_WatchThread = ZANTH_NEW(Thread, kMemThread)();
    g_WatchThread->SetName(kWatchThreadName);
    if (!g_WatchThread->Start(&RunWatch, nullptr))
        g_WatchStarted.store(false);
}

void ReadInjectedStall()
{
    const char* stall = getenv(kStallInjectionVariable);
    if (stall != nullptr && stall[0] != '\0')
    {
        strncpy(g_InjectedStep, stall, sizeof(g_InjectedStep) - 1);
        g_InjectedStep[sizeof(g_InjectedStep) - 1] = '\0';
        // The last colon parts the seconds from a name that may hold colons of its own.
        if (char* colon = strrchr(g_InjectedStep, ':'); colon != nullptr && colon[1] != '\0' && colon[1] != ':')
        {
            *colon = '\0';
            g_InjectedSeconds = atof(colon + 1);
        }
    }
    const char* limit = getenv(kTimeLimitInjectionVariable);
    if (limit != nullptr && atoi(limit) > 0)
        g_StepSeconds = static_cast<unsigned>(atoi(limit));
}

void StallWhereInjected(const char* step)
{
    if (g_InjectedStep[0] == '\0' || strcmp(step, g_InjectedStep) != 0)
        return;
    // Said as the stall begins, so that a test reads the process while it is held there.
    char line[256];
    const int length = snprintf(line, sizeof(line), kHeldStepFormat, step);
    if (length > 0)
        WriteWhole(STDOUT_FILENO, line, static_cast<size_t>(length) < sizeof(line) ? static_cast<size_t>(length) : sizeof(line) - 1);
    if (g_InjectedSeconds >= 0.0)
    {
        ThreadSleep(g_InjectedSeconds);
        return;
    }
    for (;;)
        ThreadSleep(1.0);
}

void EndWatchAtExit()
{
    EndShutdownWatch();
}

// Registered before the program's own static objects are built, so that it runs after their
// destructors at the process's exit, and before the exit handlers that the run-time libraries
// registered earlier still (a sanitizer's leak check among them), which the watch must not cut short.
__attribute__((constructor(101))) void RegisterWatchEndAtExit()
{
    atexit(&EndWatchAtExit);
}
} // namespace

void EnableShutdownWatch()
{
    if (g_Enabled.exchange(true))
        return;
    ReadInjectedStall();
}

void EnterShutdownStep(const char* step, ShutdownStepKind kind)
{
    g_StepSerial.fetch_add(1);
    g_StepStart.store(MonotonicNanoseconds());
    g_StepKind.store(kind);
    g_StepName.store(step != nullptr ? step : "");
    g_StepSerial.fetch_add(1);
    if (!g_Enabled.load() || g_Ended.load())
        return;
    if (kind == kShutdownStepTeardown)
        StartWatchThread();
    StallWhereInjected(step != nullptr ? step : "");
}

void EndShutdownWatch()
{
    g_Ended.store(true);
}
