#pragma once
// The parsed command line without the program path, for tests that parse a line and read back what
// the player keeps of it.

#include "Runtime/Logging/CommandLine.h"

#include <string>
#include <vector>

inline std::vector<std::string> GetArgumentsAfterProgramPath()
{
    const int count = GetArgumentCount();
    const char* const* arguments = GetArguments();
    std::vector<std::string> after;
    for (int i = 1; i < count; ++i)
    {
        if (arguments[i] != nullptr)
            after.emplace_back(arguments[i]);
    }
    return after;
}
