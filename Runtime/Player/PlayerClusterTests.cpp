// Two players of a project whose build enables cluster rendering, in windows on a private X server,
// as a master and its slave on 127.0.0.1: both report ready, their frames draw the same random
// values at the same frame counts, the custom input the master sets reaches the slave the next
// frame, and when the master quits the slave times out, reports itself disconnected and quits. A
// player started with "-nscreenid" takes the size a host asks for and shares its frames with it.
// Out of the unity batch: the X server support brings Xlib's macros.

#include "Runtime/Cluster/NScreen/NScreenBridge.h"
#include "Runtime/Player/Testing/SampleGameFolders.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/FreeUdpPort.h"

#include <gtest/gtest.h>

#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// The player of the game in a small window on the shared X server with the switches, its settings
// in a folder of its own; with a pixels file, the swap tool preloaded and writing each shown frame's
// pixels there. Ended by an alarm should it never quit.
ChildProcessResult PlayInWindow(const std::string& game, const std::vector<std::string>& extra,
                                const std::string& pixelsFile = std::string())
{
    const std::string config = MakeTemporaryFolderForTest();
    return RunInChildProcess([&] {
        alarm(480);
        setenv("DISPLAY", SharedXvfbEnvironment::Server().Name().c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        if (!pixelsFile.empty())
        {
            setenv("LD_PRELOAD", ZANTH_SWAP_COUNTER_LIBRARY_PATH, 1);
            setenv("ZANTH_SWAP_COUNT_FILE", (pixelsFile + ".count").c_str(), 1);
            setenv("ZANTH_SWAP_PIXELS_FILE", pixelsFile.c_str(), 1);
            // The sanitizer runtime would refuse to follow the preloaded tool.
            const char* sanitizer = getenv("ASAN_OPTIONS");
            const std::string options = std::string(sanitizer != nullptr ? sanitizer : "") + ":verify_asan_link_order=0";
            setenv("ASAN_OPTIONS", options.c_str(), 1);
        }
        std::vector<std::string> switches = {"-logfile", "-", "-screen-width", "160", "-screen-height", "120",
                                             "-screen-fullscreen", "0"};
        switches.insert(switches.end(), extra.begin(), extra.end());
        std::vector<char*> arguments = {const_cast<char*>(game.c_str())};
        for (std::string& s : switches)
            arguments.push_back(s.data());
        arguments.push_back(nullptr);
        execv(ZANTH_PLAYER_PROGRAM_PATH, arguments.data());
        _exit(91);
    });
}

std::vector<std::string> Matches(const std::string& text, const std::regex& pattern)
{
    std::vector<std::string> found;
    for (std::sregex_iterator at(text.begin(), text.end(), pattern), end; at != end; ++at)
        found.push_back((*at)[0]);
    return found;
}
} // namespace

TEST(PlayerCluster, MasterAndSlaveShowTheSameFramesAndTheSlaveNoticesTheMasterLeaving)
{
    if (!SharedXvfbEnvironment::Server().Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    const std::string game = MakeSampleGameWith({"--cluster-rendering"});
    ASSERT_FALSE(game.empty());
    const int port = FreeUdpPortForTest();
    ASSERT_NE(0, port);

    // The master listens on every interface, the slave reaches it on the loopback one from a port
    // the system gives it. Each side waits 30 s for the other: the master for each acknowledgement,
    // the slave for each frame's data, which comes only after the master's whole frame. A frame that
    // a loaded machine stretches past the wait ends the pair for good: the master drops its slave, or
    // the slave gives up and plays on alone, still counting the same frames and drawing the same
    // random values (its generator goes on from the last state it took) but keeping the custom value
    // it took last. The slave notices the master leaving by the same wait, at the end.
    ChildProcessResult master;
    std::thread masterSide([&] {
        master = PlayInWindow(game, {"-sampleCluster", "-server", "1", "*:" + std::to_string(port), "*:*", "30000"});
    });
    const ChildProcessResult slave = PlayInWindow(
        game, {"-sampleCluster", "-client", "0", "127.0.0.1:" + std::to_string(port), "*:*", "30000"});
    masterSide.join();

    ASSERT_TRUE(master.exited) << master.standardOutput << master.standardError;
    ASSERT_TRUE(slave.exited) << slave.standardOutput << slave.standardError;
    EXPECT_EQ(0, master.exitStatus) << master.standardOutput;
    EXPECT_EQ(0, slave.exitStatus) << slave.standardOutput;
    EXPECT_NE(std::string::npos, master.standardOutput.find("\nClusterReady\n")) << master.standardOutput;
    EXPECT_NE(std::string::npos, slave.standardOutput.find("\nClusterReady\n")) << slave.standardOutput;
    EXPECT_NE(std::string::npos, master.standardOutput.find("Sample cluster: master True")) << master.standardOutput;
    EXPECT_NE(std::string::npos, slave.standardOutput.find("Sample cluster: master False")) << slave.standardOutput;

    const std::regex frame("Sample cluster: frame [0-9]+ random [0-9.E-]+");
    const std::vector<std::string> masterFrames = Matches(master.standardOutput, frame);
    const std::vector<std::string> slaveFrames = Matches(slave.standardOutput, frame);
    ASSERT_EQ(100u, masterFrames.size()) << master.standardOutput;
    EXPECT_EQ(masterFrames, slaveFrames) << slave.standardOutput;

    // The slave reads at frame F what the master set at frame F - 1.
    const std::regex custom("Sample cluster: custom ([0-9]+) at frame ([0-9]+)");
    int checked = 0;
    for (std::sregex_iterator at(slave.standardOutput.begin(), slave.standardOutput.end(), custom), end; at != end;
         ++at)
    {
        const int value = std::stoi((*at)[1]);
        const int frameCount = std::stoi((*at)[2]);
        if (checked++ == 0)
            continue;
        EXPECT_EQ(frameCount - 1, value) << (*at)[0];
    }
    EXPECT_EQ(100, checked);

    // The pair held together until the master left: the slave gave up only after its last frame,
    // and the master never lost it.
    const size_t slaveGaveUp = slave.standardOutput.find("Client timed out waiting for server's data. Waited : ");
    const size_t lastSlaveFrame = slave.standardOutput.rfind("Sample cluster: frame ");
    EXPECT_NE(std::string::npos, slaveGaveUp) << slave.standardOutput;
    EXPECT_TRUE(slaveGaveUp == std::string::npos || lastSlaveFrame == std::string::npos || slaveGaveUp > lastSlaveFrame)
        << "the slave gave up on its master before its last frame:\n"
        << slave.standardOutput;
    EXPECT_EQ(std::string::npos, master.standardOutput.find("Server gets a disconnection signal from client"))
        << master.standardOutput;
    EXPECT_EQ(std::string::npos, master.standardOutput.find("Server timed out waiting for client's acknowledgement"))
        << master.standardOutput;
    EXPECT_NE(std::string::npos, slave.standardOutput.find("Sample cluster: disconnected True")) << slave.standardOutput;
}

TEST(PlayerCluster, ANScreenHostGetsItsSizeAndTheFramesTheWindowShows)
{
    if (!SharedXvfbEnvironment::Server().Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    const std::string game = MakeSampleGameWith({});
    ASSERT_FALSE(game.empty());
    const int screenId = 198000 + static_cast<int>(getpid() % 1000);
    NScreenSharedMem host(screenId, true);
    ASSERT_TRUE(host.Open());
    host.Lock();
    host.WriteField(NScreenLayout::kWidth, 64);
    host.WriteField(NScreenLayout::kHeight, 64);
    host.WriteField(NScreenLayout::kMouseButtonAction, 2);
    host.Unlock();
    const std::string folder = MakeTemporaryFolderForTest();
    const std::string pixelsFile = folder + "/pixels.txt";
    const ChildProcessResult played =
        PlayInWindow(game, {"-nscreenid", std::to_string(screenId), "-sampleFramesBeforeQuit", "60"}, pixelsFile);
    ASSERT_TRUE(played.exited) << played.standardOutput << played.standardError;
    EXPECT_EQ(0, played.exitStatus) << played.standardOutput;

    // The segment holds the last frame read back, first row at the bottom: its centre is (32, 32).
    host.Lock();
    uint8_t shared[4];
    memcpy(shared, host.GetPixels() + (32 * 64 + 32) * 4, sizeof(shared));
    host.Unlock();
    EXPECT_EQ(255, shared[3]) << "no frame was copied: the screen never took the host's size";

    // The swap tool's centre pixel of the frames the window showed last, once it was 64 x 64.
    std::istringstream lines(ReadWholeFileForTest(pixelsFile));
    std::vector<std::string> centres;
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream words(line);
        std::string label, centre;
        words >> label >> centre;
        centres.push_back(centre);
    }
    ASSERT_GE(centres.size(), 2u);
    // The bridge sets alpha to 255; the window's own alpha is whatever the frame left there.
    const std::string sharedText = std::to_string(shared[0]) + "," + std::to_string(shared[1]) + "," +
                                   std::to_string(shared[2]) + ",";
    const auto sameColour = [&](const std::string& centre) { return centre.compare(0, sharedText.size(), sharedText) == 0; };
    const bool shown = sameColour(centres[centres.size() - 1]) || sameColour(centres[centres.size() - 2]);
    EXPECT_TRUE(shown) << sharedText << " beside " << centres[centres.size() - 2] << " and " << centres.back();
}
