#pragma once
// Test support: one run of the built player on a game program (MakeSampleGameWith's "<folder>/Game"),
// as a user starts it: headless (-batchmode -nographics) without a display, else in a window on the
// display named, with its preferences in a fresh folder and the log on standard output. `prepare`,
// when given, runs in the child just before the player starts (a private mount of the X socket
// folder, say); when it answers false the child ends with status 92 without playing. An alarm ends a
// player that never quits.

#include "Tools/Testing/ChildProcessTestSupport.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace playertest
{
struct PlayerRunOptions
{
    std::vector<std::string> switches;
    // Empty: headless.
    std::string display;
    std::vector<std::pair<std::string, std::string>> environment;
    std::function<bool()> prepare;
    unsigned seconds = 120;
};

inline ChildProcessResult PlayGame(const std::string& game, const PlayerRunOptions& options)
{
    const std::string config = MakeTemporaryFolderForTest();
    return RunInChildProcess([&] {
        alarm(options.seconds);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        std::vector<std::string> switches = {"-logfile", "-"};
        if (options.display.empty())
        {
            unsetenv("DISPLAY");
            switches.insert(switches.end(), {"-batchmode", "-nographics"});
        }
        else
        {
            setenv("DISPLAY", options.display.c_str(), 1);
        }
        for (const std::pair<std::string, std::string>& variable : options.environment)
            setenv(variable.first.c_str(), variable.second.c_str(), 1);
        switches.insert(switches.end(), options.switches.begin(), options.switches.end());
        if (options.prepare && !options.prepare())
            _exit(92);
        std::vector<char*> arguments = {const_cast<char*>(game.c_str())};
        for (std::string& s : switches)
            arguments.push_back(s.data());
        arguments.push_back(nullptr);
        execv(ZANTH_PLAYER_PROGRAM_PATH, arguments.data());
        _exit(91);
    });
}

// How often the whole line occurs in the output.
inline int CountWholeLines(const std::string& output, const std::string& line)
{
    const std::string text = "\n" + output;
    const std::string whole = "\n" + line + "\n";
    int count = 0;
    for (size_t at = text.find(whole); at != std::string::npos; at = text.find(whole, at + 1))
        ++count;
    return count;
}

// How often the text occurs anywhere in the output.
inline int CountOccurrences(const std::string& output, const std::string& text)
{
    int count = 0;
    for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1))
        ++count;
    return count;
}
} // namespace playertest
