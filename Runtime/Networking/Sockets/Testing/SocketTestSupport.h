#pragma once
// Test support for the socket layer: the tests' one wait, which takes no deadline of its own and
// ends after the tree's answer time at the latest; and a scope without standard input, in which
// the next descriptor a process makes is 0.
#include "Tools/Testing/AnswerTime.h"

#include <unistd.h>

namespace SocketTestSupport
{
// Asks `condition` every millisecond until it holds (true) or the answer time has passed (false).
inline bool WaitUntil(const std::function<bool()>& condition)
{
    return WaitUntilAnswered(condition);
}

// Closes the process's standard input for a scope and gives it back at its end (none when the
// process had none).
struct WithoutStandardInput
{
    WithoutStandardInput() : m_Saved(dup(0))
    {
        if (m_Saved >= 0)
            close(0);
    }
    ~WithoutStandardInput()
    {
        if (m_Saved < 0)
            return;
        dup2(m_Saved, 0);
        close(m_Saved);
    }
    WithoutStandardInput(const WithoutStandardInput&) = delete;
    WithoutStandardInput& operator=(const WithoutStandardInput&) = delete;
    int m_Saved;
};
} // namespace SocketTestSupport
