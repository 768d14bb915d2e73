#include "Runtime/Threads/Primitives/ThreadUtility.h"

#include <atomic>
#include <cerrno>
#include <pthread.h>
#include <string.h>
#include <time.h>

static_assert(sizeof(pthread_t) <= sizeof(ThreadID), "a thread handle must fit a ThreadID");

namespace
{
std::atomic<ThreadID> g_MainThreadID{0};

// The thread that runs the static initialisers is the main thread until start-up says otherwise.
[[maybe_unused]] const bool g_MainThreadRecorded = (SetMainThreadID(), true);

// The calling thread's handle, asked of the thread library once per thread: the main-thread checks
// run on every call of some per-voice and per-draw paths. No live thread's handle is 0.
thread_local ThreadID t_CurrentThread = 0;

ThreadID CurrentThreadHandle()
{
    ThreadID self = t_CurrentThread;
    if (self == 0)
    {
        self = static_cast<ThreadID>(pthread_self());
        t_CurrentThread = self;
    }
    return self;
}
}

ThreadID CurrentThreadID()
{
    return CurrentThreadHandle();
}

ThreadID MainThreadID()
{
    return g_MainThreadID.load(std::memory_order_relaxed);
}

void SetMainThreadID()
{
    SetMainThreadID(CurrentThreadID());
}

void SetMainThreadID(ThreadID thread)
{
    g_MainThreadID.store(thread, std::memory_order_relaxed);
}

bool CurrentThreadIsMainThread()
{
    ThreadID mainThread = MainThreadID();
    return mainThread != 0 && pthread_equal(static_cast<pthread_t>(mainThread), static_cast<pthread_t>(CurrentThreadHandle()));
}

void ThreadSleep(double seconds)
{
    // Whole seconds are taken in single precision and rounded toward minus infinity; the fraction
    // is kept to the microsecond.
    float asFloat = static_cast<float>(seconds);
    if (asFloat < 0.0f)
        asFloat -= 0.99999994f;
    long wholeSeconds = static_cast<long>(asFloat);
    long nanoseconds = static_cast<long>((seconds - static_cast<double>(wholeSeconds)) * 1000000.0) * 1000;
    timespec duration = {wholeSeconds, nanoseconds};
    // A signal cuts the sleep short (the managed runtime's collector signals every thread attached
    // to it); the rest of the time is slept again.
    while (nanosleep(&duration, &duration) != 0 && errno == EINTR)
    {
    }
}

namespace
{
// strerror_r comes in two forms; each overload serves one.
[[maybe_unused]] const char* ErrorTextFromResult(int result, char* buffer)
{
    return result == 0 ? buffer : "Unknown error";
}

[[maybe_unused]] const char* ErrorTextFromResult(const char* result, char*)
{
    return result != nullptr ? result : "Unknown error";
}
}

const char* PlatformErrorText(int errorNumber, char* buffer, size_t bufferSize)
{
    if (bufferSize == 0)
        return "Unknown error";
    buffer[0] = '\0';
    return ErrorTextFromResult(strerror_r(errorNumber, buffer, bufferSize), buffer);
}
