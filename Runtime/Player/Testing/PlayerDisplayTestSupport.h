#pragma once
// What the player's display tests share: a shader of their own loaded as an asset once the level is
// loaded, the player played windowed in a child of the test program, that child started on a
// private display with the swap counter preloaded, and the pixels the counter read before each swap.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Player/PlayerEntry.h"
#include "Runtime/Player/PlayerWindowLinux.h"
#include "Runtime/Player/Testing/TestProgramChild.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/Testing/ByteOrderRoundTrip.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Tools/ShaderWriter/StoredShader.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace PlayerDisplayTestSupport
{
// The stored shader written and read back as a loaded asset on the player's device; null when the
// bytes did not write or read back whole.
inline Shader* LoadStoredShaderAsset(StoredShader& stored)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cache(bytes);
    StreamedBinaryWriter writer(0);
    writer.GetCachedWriter().InitWrite(cache);
    stored.Transfer(writer);
    if (!writer.GetCachedWriter().CompleteWriting())
        return nullptr;
    Shader* shader =
        static_cast<Shader*>(Object::CreateByFactory(&g_ShaderClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    if (ReadInByteOrder(*shader, false, bytes, kMemTempAlloc) != bytes.size())
        return nullptr;
    shader->AfterLoadThreaded();
    shader->AfterLoad(0);
    return shader;
}

// Plays the game of program in a window of width x height with the threading switch, then ends the
// process: "<prefix>|exit <code>" on stdout, status 0 only when the player returned 0. The sample's
// script quits after 30 frames, enough for a render thread's frames behind and the scene to settle:
// its three seconds would only draw the same picture again. The player runs once per process, so
// only a child of the test program calls this.
[[noreturn]] inline void PlayWindowedAndExit(const std::string& program, int width, int height,
                                             const char* threading, const char* prefix)
{
    InstallLinuxPlayerWindow();
    std::vector<std::string> switches = {program, "-logfile", "-", "-screen-width", std::to_string(width),
                                         "-screen-height", std::to_string(height), "-screen-fullscreen", "0",
                                         threading != nullptr ? threading : "-force-gfx-direct",
                                         "-sampleFramesBeforeQuit", "30"};
    std::vector<char*> arguments;
    for (std::string& s : switches)
        arguments.push_back(s.data());
    arguments.push_back(nullptr);
    const int exitCode = PlayerMain(static_cast<int>(switches.size()), arguments.data());
    printf("%s|exit %d\n", prefix, exitCode);
    fflush(stdout);
    _exit(exitCode == 0 ? 0 : 1);
}

// The child that filter selects, on the display, with the swap counter preloaded: it writes its
// counts below folder and the five pixels it reads before each swap (centre, then the four corners)
// to pixelsFile. The environment pairs are set in the child beside those. Every GL fault the
// driver reported in the child fails the calling test.
inline ChildProcessResult RunChildWithSwapCounter(const char* childVariable, const char* filter, const char* display,
                                                  const std::string& folder, const std::string& pixelsFile,
                                                  std::vector<std::pair<std::string, std::string>> environment)
{
    const char* sanitizer = getenv("ASAN_OPTIONS");
    // The sanitizer runtime would refuse to follow the preloaded counter.
    const std::string options = std::string(sanitizer != nullptr ? sanitizer : "") + ":verify_asan_link_order=0";
    environment.push_back({"LD_PRELOAD", ZANTH_SWAP_COUNTER_LIBRARY_PATH});
    environment.push_back({"ASAN_OPTIONS", options});
    environment.push_back({"ZANTH_SWAP_COUNT_FILE", folder + "/swaps.txt"});
    environment.push_back({"ZANTH_SWAP_PIXELS_FILE", pixelsFile});
    // The player's GL faults fail the test that watched it, as a test window's own do.
    const std::string messagesFile = folder + "/gl-messages.txt";
    unlink(messagesFile.c_str());
    environment.push_back({"ZANTH_SWAP_GL_MESSAGES_FILE", messagesFile});
    // The player starts the object model itself: an environment's start before it would number the
    // classes without the modules', which the player's start then numbers anew.
    environment.push_back({kChildStartsEngineVariable, "1"});
    ChildProcessResult result = RunThisTestProgramInChild(childVariable, filter, display, environment);
    std::istringstream messages(ReadWholeFileForTest(messagesFile));
    for (std::string line; std::getline(messages, line);)
        ADD_FAILURE() << "GL debug output in the player (" << filter << "): " << line;
    return result;
}

// The five pixels the swap counter read before each swap, one line a swap without its number.
inline std::vector<std::string> SwapPixels(const std::string& file)
{
    std::istringstream lines(ReadWholeFileForTest(file));
    std::vector<std::string> swaps;
    std::string line;
    while (std::getline(lines, line))
    {
        const size_t space = line.find(' ');
        if (space != std::string::npos)
            swaps.push_back(line.substr(space + 1));
    }
    return swaps;
}
} // namespace PlayerDisplayTestSupport
