#pragma once
// Test support: the tests' one wait for an answer that comes from another thread or process. A test
// waits for the answer it needs, never for a time: Until asks its condition again and again, a
// millisecond apart, and gives up only after the tree's answer time (kAnswerMs, two minutes), a
// bound that ends a hang and lies far past what any answer takes on a crowded machine; it takes no
// deadline of its own. A case that must show that something does not happen waits instead for the
// sign that the code under test has reached the point where it would have to act (a thread blocked
// in the kernel, a step counted), or drives the code's own clock.
// A wait that can tell when its answer will never come (the peer that would send it has gone, its
// connection has closed, the step that would make it is done without it) says so with a `never`
// condition and gives up at once: a fault then fails its case in a moment, where a wait for the
// answer time would outlast the time a test runner gives the whole program and name no case. A
// wait that ran out the answer time marks the running case (CaseRanOutItsAnswerTime): the case's
// later waits then give up at once, and the test main stops the program after the case, so that the
// case is named after one answer time instead of the runner's limit ending the program.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace testwait
{
constexpr int kAnswerMs = 120000;

// Whether a wait of the running case has run out the answer time. Any thread; the test main clears
// it when a case starts.
inline std::atomic<bool>& CaseRanOutItsAnswerTime()
{
    static std::atomic<bool> ranOut{false};
    return ranOut;
}

// The last look of a wait that gives up: the condition's answer, and the case marked when the wait
// gave up because its answer time had run out.
inline bool LastLook(const std::function<bool()>& condition, bool answerTimeRanOut)
{
    const bool answered = condition();
    if (!answered && answerTimeRanOut)
        CaseRanOutItsAnswerTime() = true;
    return answered;
}

// True once the condition holds; false as soon as `never` holds while the condition does not (a
// sign the caller reads as "the answer can no longer come"), when it still does not after kAnswerMs,
// and at once in a case that has run out its answer time already. The condition is asked once more
// before the wait gives up, so that an answer that came just before its sign is still taken.
inline bool Until(const std::function<bool()>& condition, const std::function<bool()>& never)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerMs);
    while (!condition())
    {
        if (never() || CaseRanOutItsAnswerTime())
            return condition();
        if (std::chrono::steady_clock::now() >= giveUp)
            return LastLook(condition, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// True once the condition holds; false when it still does not after kAnswerMs.
inline bool Until(const std::function<bool()>& condition)
{
    return Until(condition, [] { return false; });
}

// A player's answer: a whole engine that starts, loads and plays, which under a sanitizer on a
// crowded machine has taken four minutes; the games' alarm is as long.
constexpr int kPlayerAnswerMs = 480000;

// As Until, up to a player's answer time.
inline bool UntilAPlayerAnswers(const std::function<bool()>& condition)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPlayerAnswerMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= giveUp)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The calling thread's id in the kernel, for ThreadIsBlocked.
inline pid_t KernelThreadID()
{
    return static_cast<pid_t>(syscall(SYS_gettid));
}

// Whether the thread of this process is blocked in the kernel (asleep on a futex, a semaphore, a
// condition, a read): its state in /proc is S or D. A thread that runs, or has ended, is not.
inline bool ThreadIsBlocked(pid_t thread)
{
    const std::string path = "/proc/self/task/" + std::to_string(thread) + "/stat";
    FILE* stat = fopen(path.c_str(), "r");
    if (stat == nullptr)
        return false;
    char text[512] = {};
    const size_t got = fread(text, 1, sizeof(text) - 1, stat);
    fclose(stat);
    const std::string line(text, got);
    const size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size())
        return false;
    const char state = line[close + 2];
    return state == 'S' || state == 'D';
}

// The processor time the thread of this process has run, in the kernel's clock ticks (its user and
// system time); -1 when it has ended.
inline long ThreadProcessorTicks(pid_t thread)
{
    const std::string path = "/proc/self/task/" + std::to_string(thread) + "/stat";
    FILE* stat = fopen(path.c_str(), "r");
    if (stat == nullptr)
        return -1;
    char text[1024] = {};
    const size_t got = fread(text, 1, sizeof(text) - 1, stat);
    fclose(stat);
    const std::string line(text, got);
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return -1;
    // After the name: state, then ten fields, then the user and the system time.
    long user = 0;
    long system = 0;
    if (sscanf(line.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &user, &system) != 2)
        return -1;
    return user + system;
}

// Waits until a thread that spins (a lock that never sleeps) has run `ticks` more of its own
// processor time: it has had that long to get in, however crowded the machine, where a pause of
// the wall clock may have passed while it never ran.
inline bool UntilSpun(pid_t thread, long ticks)
{
    const long start = ThreadProcessorTicks(thread);
    return start >= 0 && Until([&] {
        const long now = ThreadProcessorTicks(thread);
        return now < 0 || now - start >= ticks;
    });
}

// Waits until the thread waits, asleep in the kernel or spinning (a wait that helps run jobs and
// yields): blocked, or two ticks of its own processor time on from the call, which its few steps
// before the wait never take.
inline bool UntilWaiting(pid_t thread)
{
    const long start = ThreadProcessorTicks(thread);
    return Until([&] {
        const long now = ThreadProcessorTicks(thread);
        return now < 0 || ThreadIsBlocked(thread) || now - start >= 2;
    });
}

// Waits until the thread is blocked in the kernel, where it waits for what the test will give it.
inline bool UntilBlocked(pid_t thread)
{
    return Until([thread] { return ThreadIsBlocked(thread); });
}
} // namespace testwait
