#pragma once
// The sample game written for a test: a data folder from sample-data-folder with the switches
// given, beside a program named "Game" in a fresh folder, running the sample's own scripts (its
// quit after three seconds), those beside the built player.

#include "Tools/Testing/ChildProcessTestSupport.h"

#include <string>
#include <unistd.h>
#include <vector>

// The program path "<folder>/Game"; empty when the folder cannot be made.
inline std::string MakeSampleGameWith(const std::vector<std::string>& switches)
{
    const std::string folder = MakeTemporaryFolderForTest();
    const std::string data = folder + "/Game_Data";
    std::vector<std::string> arguments = {"sample-data-folder", data};
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    ChildProcessResult written = RunInChildProcess([&] {
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(ZANTH_SAMPLE_DATA_FOLDER_PROGRAM_PATH, argv.data());
        _exit(91);
    });
    if (!written.exited || written.exitStatus != 0)
        return std::string();
    const std::string player = ZANTH_PLAYER_PROGRAM_PATH;
    const std::string builtData = player.substr(0, player.rfind('/')) + "/ZanthPlayer_Data";
    for (const char* scripts : {"/Managed", "/Mono"})
        if (symlink((builtData + scripts).c_str(), (data + scripts).c_str()) != 0)
            return std::string();
    return folder + "/Game";
}
