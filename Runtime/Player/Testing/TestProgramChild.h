#pragma once
// Runs this test program again in a child process, for tests that must run the engine once per
// process as the player does. The child finds `childVariable` set, so that the test starting it
// knows itself and skips, and runs only the tests `filter` selects. With a display name it runs on
// that display with a configuration folder of its own; the environment pairs are set in the child
// only. A child that hangs ends after eight minutes, room for a machine several times busier than
// its cores.

#include "Tools/Testing/ChildProcessTestSupport.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

inline ChildProcessResult RunThisTestProgramInChild(const char* childVariable, const char* filter,
                                                    const char* display = nullptr,
                                                    const std::vector<std::pair<std::string, std::string>>& environment = {})
{
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0)
        return ChildProcessResult{};
    self[length] = '\0';
    // Every child gets a settings folder of its own, with or without a display, so that a player it
    // runs never writes its preferences into the user's.
    const std::string config = MakeTemporaryFolderForTest();
    const std::string filterSwitch = std::string("--gtest_filter=") + filter;
    return RunInChildProcess([&] {
        alarm(480);
        setenv(childVariable, "1", 1);
        if (display != nullptr)
            setenv("DISPLAY", display, 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        for (const std::pair<std::string, std::string>& variable : environment)
            setenv(variable.first.c_str(), variable.second.c_str(), 1);
        execl(self, self, filterSwitch.c_str(), static_cast<char*>(nullptr));
        _exit(91);
    });
}

// The lines of a child's output that start with the prefix, the prefix taken off, each ending in a
// newline: what the child reported, apart from everything else the player prints.
inline std::string LinesMarkedWith(const std::string& output, const std::string& prefix)
{
    std::istringstream lines(output);
    std::string line;
    std::string marked;
    while (std::getline(lines, line))
    {
        if (line.compare(0, prefix.size(), prefix) == 0)
            marked += line.substr(prefix.size()) + "\n";
    }
    return marked;
}
