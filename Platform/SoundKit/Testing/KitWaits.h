#pragma once
// The waits of the sound kit's tests: what a kit thread or a real-time output must bring is awaited
// for up to the tree's answer time, never for a fixed time, and the wall clock is read here only,
// for a test that holds the code's own clock to the time that passed or a unit that must take a
// share of its block.

#include <chrono>
#include <unistd.h>

namespace SoundKitTesting
{
// The longest a test waits for an answer: room enough for a machine loaded many times over.
inline constexpr int kAnswerMs = 120000;

// Pauses, then asks the step, until the step answers true or the answer time has passed; answers the
// step's last answer. The pause lets a kit thread or a real-time output move on between two asks.
template <class Step>
bool RepeatUntil(Step step, int pauseMs = 10)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerMs);
    do
    {
        usleep(static_cast<useconds_t>(pauseMs) * 1000u);
        if (step())
            return true;
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// The monotonic clock in seconds, to measure how much time a real-time output was given.
inline double MonotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Keeps the calling thread busy for at least the time given, as a unit that takes that much of its
// block whatever the load.
inline void SpendAtLeast(std::chrono::microseconds time)
{
    const auto until = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < until)
    {
    }
}
} // namespace SoundKitTesting
