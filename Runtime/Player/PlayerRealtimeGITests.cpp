// The real-time GI scene (sample-data-folder --realtime-gi-scene) played by the built player.
//
// The probes in batch mode: a player started with -batchmode and a display keeps its OpenGL device
// (behind a device client without thread), and its GI is the same as in a window.
//
// Damaged GI data: the files are the writer's, one of them damaged the way a broken download or
// disk leaves it; the player reports the system it cannot use and plays on, never sizing anything
// from what the damaged file claims.

#include "Runtime/Player/Testing/PlayerRuns.h"
#include "Runtime/Player/Testing/SampleGameFolders.h"
#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
#include <cstring>
#include <sstream>
#include <cstdio>
#include <ftw.h>
#include <functional>
#include <string>
#include <vector>

using playertest::CountWholeLines;
using playertest::PlayGame;
using playertest::PlayerRunOptions;

namespace
{
std::string gFoundGIFile;
std::string gWantedGIExtension;

int FindGIFile(const char* path, const struct stat*, int type, struct FTW*)
{
    const std::string name = path;
    if (type == FTW_F && name.size() > gWantedGIExtension.size() &&
        name.compare(name.size() - gWantedGIExtension.size(), gWantedGIExtension.size(), gWantedGIExtension) == 0)
        gFoundGIFile = name;
    return 0;
}

// The one file of the game's GI folder whose name ends in ".<extension>".
std::string GIFileOf(const std::string& game, const std::string& extension)
{
    gFoundGIFile.clear();
    gWantedGIExtension = "." + extension;
    nftw((game + "_Data/Assets/Scenes/GI").c_str(), FindGIFile, 8, FTW_PHYS);
    return gFoundGIFile;
}

// The 32 hex digits a GI file is named by, as the runtime's messages print its hash.
std::string HashDigitsOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return path.substr(slash + 1, 32);
}

// "02/<32 digits>.vis": the path the readers' messages give, relative to the scene's GI folder.
std::string RelativeGIPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t folder = path.rfind('/', slash - 1);
    return path.substr(folder + 1);
}

bool Rewrite(const std::string& path, const std::function<void(std::string&)>& damage)
{
    std::string bytes = ReadWholeFileForTest(path);
    if (bytes.empty())
        return false;
    damage(bytes);
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && written;
}

void PutWord(std::string& bytes, size_t offset, uint32_t value)
{
    std::memcpy(&bytes[offset], &value, sizeof(value));
}

// The 27 coefficients the sample script logs with -sampleGIProbe ("the cube's probe lighting ..."),
// nine per channel, red first; empty when the line is missing or short.
std::vector<float> CubeProbeLighting(const std::string& output)
{
    const std::string marker = "Sample game: the cube's probe lighting ";
    const size_t at = output.find(marker);
    if (at == std::string::npos)
        return {};
    std::istringstream values(output.substr(at + marker.size(), output.find('\n', at) - at - marker.size()));
    std::vector<float> sh(27);
    for (float& value : sh)
        if (!(values >> value))
            return {};
    return sh;
}
} // namespace

// The sun (bounce intensity 1) lights the white ground, whose exitance (its albedo from the GI meta
// pass times that light) the probes around the cube take: their L0 is positive in every channel. In
// batch mode the meta pass draws through a device client without thread; the probes must take the
// same bounce as in a window, coefficient for coefficient (the kit's passes give the same bytes for
// the same inputs, and one pass settles a lone ground).
TEST(PlayerRealtimeGI, TheProbesTakeTheLightsBounceInBatchModeAsInAWindow)
{
    XvfbServer& server = SharedXvfbEnvironment::Server();
    if (!server.Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    const std::string game = MakeSampleGameWith({"--realtime-gi-scene"});
    ASSERT_FALSE(game.empty());
    std::vector<float> probes[2];
    for (int batch = 0; batch < 2; ++batch)
    {
        SCOPED_TRACE(batch != 0 ? "-batchmode" : "in a window");
        PlayerRunOptions options;
        options.display = server.Name();
        // The script reads the probes one second in: 60 frames of 1/60 s.
        options.switches = playertest::SampleQuitsAfterFrames(90);
        options.switches.push_back("-sampleGIProbe");
        if (batch != 0)
            options.switches.push_back("-batchmode");
        const ChildProcessResult run = PlayGame(game, options);
        ASSERT_TRUE(run.exited) << run.standardOutput << run.standardError;
        EXPECT_EQ(0, run.exitStatus) << run.standardOutput << run.standardError;
        probes[batch] = CubeProbeLighting(run.standardOutput);
        ASSERT_EQ(27u, probes[batch].size()) << run.standardOutput;
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_GT(probes[batch][channel * 9], 0.0f) << "L0 of channel " << channel;
    }
    for (size_t k = 0; k < 27; ++k)
        EXPECT_NEAR(probes[0][k], probes[1][k], 1e-5f) << "coefficient " << k;
}

// The input workspace's header block follows the 8-byte prefix, the 16-byte GUID and its own 8-byte
// block header: its point count (64, the ground's 8 x 8 points) at byte 32, its cluster count (16)
// at byte 36. A cluster count of 65, one past the points that make the clusters, and a visibility
// file whose block (4 bytes) is shorter than its 8-byte header are each refused with the system's
// error, without anything sized from them; the player plays the scene on without its GI and quits
// as the sample does.
TEST(PlayerRealtimeGI, DamagedGIDataIsReportedAndThePlayerPlaysOn)
{
    struct Case
    {
        const char* name;
        const char* extension;
        std::function<void(std::string&)> damage;
        // The lines the damage must give and how often, "<hash>" and "<file>" standing for the
        // system's. The load registers the scene's systems, then those that loaded: a system that
        // loaded and cannot be allocated is refused by both.
        std::vector<std::pair<std::string, int>> lines;
    };
    const std::vector<Case> cases = {
        {"a cluster count one past the points",
         "iws.sse",
         [](std::string& bytes) {
             uint32_t points = 0;
             std::memcpy(&points, &bytes[32], 4);
             PutWord(bytes, 36, points + 1);
         },
         {{"Error adding Enlighten system <hash>: Failed to allocate system.", 2}}},
        {"a visibility block shorter than its header",
         "vis",
         [](std::string& bytes) {
             bytes.resize(8);
             PutWord(bytes, 0, 4);
         },
         {{"Failed reading from: '<file>'.", 1},
          {"Failed loading Enlighten system data for hash: 0x<hash>", 1},
          {"Error adding Enlighten system data: <hash>. RadiosityData is missing.", 1}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string game = MakeSampleGameWith({"--realtime-gi-scene"});
        ASSERT_FALSE(game.empty());
        const std::string file = GIFileOf(game, c.extension);
        ASSERT_FALSE(file.empty());
        ASSERT_TRUE(Rewrite(file, c.damage));
        PlayerRunOptions options;
        options.switches = playertest::SampleQuitsAfterFrames(12);
        const ChildProcessResult run = PlayGame(game, options);
        ASSERT_TRUE(run.exited) << run.standardOutput << run.standardError;
        EXPECT_EQ(0, run.exitStatus) << run.standardOutput << run.standardError;
        for (auto [line, count] : c.lines)
        {
            for (const auto& [mark, value] : {std::pair<std::string, std::string>{"<hash>", HashDigitsOf(file)},
                                              std::pair<std::string, std::string>{"<file>", RelativeGIPath(file)}})
                if (const size_t at = line.find(mark); at != std::string::npos)
                    line.replace(at, mark.size(), value);
            EXPECT_EQ(count, CountWholeLines(run.standardOutput, line)) << line << "\n" << run.standardOutput;
        }
        // Refused before anything was sized from it: the kit never got as far as adding the system.
        EXPECT_EQ(std::string::npos, run.standardOutput.find("Failed to add system to manager")) << run.standardOutput;
        EXPECT_NE(std::string::npos, run.standardOutput.find("Sample game: started")) << run.standardOutput;
    }
}
