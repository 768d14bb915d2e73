// Two players of a project whose build enables cluster rendering, in windows on a private X server,
// as a master and its slave on 127.0.0.1: both report ready, their frames draw the same random
// values at the same frame counts, the custom input the master sets reaches the slave the next
// frame, and when the master quits the slave times out, reports itself disconnected and quits.
// Out of the unity batch: the X server support brings Xlib's macros.

#include "Runtime/Player/Testing/SampleGameFolders.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include "Runtime/Player/Linux/X11/Testing/XvfbTestEnvironment.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <regex>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
ChildProcessResult PlayClusterNode(const std::string& game, const std::vector<std::string>& role)
{
    return RunInChildProcess([&] {
        alarm(180);
        setenv("DISPLAY", SharedXvfbEnvironment::Server().Name().c_str(), 1);
        std::vector<std::string> switches = {"-logfile", "-", "-screen-width", "160", "-screen-height", "120",
                                             "-screen-fullscreen", "0", "-sampleCluster"};
        switches.insert(switches.end(), role.begin(), role.end());
        std::vector<char*> arguments = {const_cast<char*>(game.c_str())};
        for (std::string& s : switches)
            arguments.push_back(s.data());
        arguments.push_back(nullptr);
        execv(ZANTH_PLAYER_PROGRAM_PATH, arguments.data());
        _exit(91);
    });
}

// A UDP port nothing on 127.0.0.1 holds at the moment of asking.
int FreeUdpPort()
{
    const int descriptor = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (descriptor < 0 || bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    close(descriptor);
    return ntohs(address.sin_port);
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
    const int port = FreeUdpPort();
    ASSERT_NE(0, port);
    const std::string masterAddress = "127.0.0.1:" + std::to_string(port);

    ChildProcessResult master;
    std::thread masterSide([&] { master = PlayClusterNode(game, {"-server", "1", masterAddress}); });
    const ChildProcessResult slave = PlayClusterNode(game, {"-client", "0", masterAddress, "127.0.0.1:*", "500"});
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

    EXPECT_NE(std::string::npos, slave.standardOutput.find("Client timed out waiting for server's data. Waited : "))
        << slave.standardOutput;
    EXPECT_NE(std::string::npos, slave.standardOutput.find("Sample cluster: disconnected True")) << slave.standardOutput;
}
