#pragma once
// The tree's one answer time: the longest a test waits for an answer that should come. It only ends
// a hang, with room for a machine many times busier than its cores; a wait ends as soon as what it
// waits for has come. Support waits take it rather than a deadline of their own. The names of the
// socket and peer tests for the answer wait's own (AnswerWait.h).
#include "Tools/Testing/AnswerWait.h"

#include <functional>

constexpr int kTestAnswerMs = testwait::kAnswerMs;

// Asks `condition` every millisecond until it holds (true) or the answer time has passed (false).
inline bool WaitUntilAnswered(const std::function<bool()>& condition)
{
    return testwait::Until(condition);
}
