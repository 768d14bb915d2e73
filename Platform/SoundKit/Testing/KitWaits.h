#pragma once
// The waits of the sound kit's tests: what a kit thread or a real-time output must bring is awaited
// for up to the tree's answer time, never for a fixed time, and the wall clock is read here only,
// for a test that holds the code's own clock to the time that passed or a unit that must take a
// share of its block.

#include "Tools/Testing/AnswerWait.h"

#include <chrono>

namespace SoundKitTesting
{
// Asks the step until it answers true or the answer time has passed, a pause apart that lets a kit
// thread or a real-time output move on between two asks; answers the step's last answer.
template <class Step>
bool RepeatUntil(Step step)
{
    return testwait::Until(step);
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
