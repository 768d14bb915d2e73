#pragma once
// Test support for the socket layer: the tests' one wait, which takes no deadline of its own and
// ends after the tree's answer time at the latest.
#include "Tools/Testing/AnswerTime.h"

namespace SocketTestSupport
{
// Asks `condition` every millisecond until it holds (true) or the answer time has passed (false).
inline bool WaitUntil(const std::function<bool()>& condition)
{
    return WaitUntilAnswered(condition);
}
} // namespace SocketTestSupport
