#pragma once
// The tree's one answer time: the longest a test waits for an answer that should come. It only ends
// a hang, with room for a machine many times busier than its cores; a wait ends as soon as what it
// waits for has come. Support waits take it rather than a deadline of their own.
#include <chrono>
#include <functional>
#include <thread>

constexpr int kTestAnswerMs = 120000;

// Asks `condition` every millisecond until it holds (true) or the answer time has passed (false).
inline bool WaitUntilAnswered(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTestAnswerMs);
    for (;;)
    {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
