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
    // Libraries preloaded into the player (test tools such as the swap counter).
    std::vector<std::string> preloads;
    std::function<bool()> prepare;
    // A bound for a player that never ends, with room for a machine several times busier than its
    // cores; not a judgement of how fast it plays.
    unsigned seconds = 480;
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
        if (!options.preloads.empty())
        {
            std::string preload;
            for (const std::string& library : options.preloads)
                preload += (preload.empty() ? "" : ":") + library;
            setenv("LD_PRELOAD", preload.c_str(), 1);
            // The sanitizer runtime would refuse to follow a preloaded library.
            const char* sanitizer = getenv("ASAN_OPTIONS");
            setenv("ASAN_OPTIONS", (std::string(sanitizer != nullptr ? sanitizer : "") + ":verify_asan_link_order=0").c_str(), 1);
        }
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

// The sample script's switches that make it quit at its `frames`th frame in place of its three
// seconds (never before its 12th, later while something it waits for has not come), with game time
// stepped by 1/60 s a frame: for a test that reads only what comes before that frame.
inline std::vector<std::string> SampleQuitsAfterFrames(int frames)
{
    return {"-sampleFramesBeforeQuit", std::to_string(frames)};
}

// The swap counter preloaded (ZANTH_SWAP_COUNTER_LIBRARY_PATH), counting into "<folder>/swaps.txt"
// and reading the five pixels before each swap into "<folder>/pixels.txt".
inline void CountSwapsInto(PlayerRunOptions& options, const std::string& folder)
{
    options.preloads.push_back(ZANTH_SWAP_COUNTER_LIBRARY_PATH);
    options.environment.push_back({"ZANTH_SWAP_COUNT_FILE", folder + "/swaps.txt"});
    options.environment.push_back({"ZANTH_SWAP_PIXELS_FILE", folder + "/pixels.txt"});
}

// The swaps counted so far (0 before the first).
inline int SwapsCountedIn(const std::string& folder)
{
    return atoi(ReadWholeFileForTest(folder + "/swaps.txt").c_str());
}

// The five pixels the counter read before the last swap ("r,g,b,a" each: centre, lower left, lower
// right, upper left, upper right), empty before the first.
inline std::vector<std::string> LastSwapPixels(const std::string& folder)
{
    const std::string text = ReadWholeFileForTest(folder + "/pixels.txt");
    const size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos)
        return {};
    const size_t start = text.rfind('\n', end);
    std::vector<std::string> pixels;
    std::string line = text.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start == std::string::npos ? 0 : start + 1));
    for (size_t at = line.find(' '); at != std::string::npos;)
    {
        const size_t next = line.find(' ', at + 1);
        pixels.push_back(line.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
        at = next;
    }
    return pixels;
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
