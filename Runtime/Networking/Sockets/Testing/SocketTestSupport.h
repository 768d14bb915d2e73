#pragma once
// Test support for the socket layer: the tests' one wait, which takes no deadline of its own and
// ends after the tree's answer time at the latest.
#include "Tools/Testing/AnswerTime.h"

#include <chrono>
#include <functional>
#include <thread>

namespace SocketTestSupport
{
// Asks `condition` every millisecond until it holds (true) or the answer time has passed (false).
inline bool WaitUntil(const std::function<bool()>& condition)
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
} // namespace SocketTestSupport
