// Players in processes of their own on 127.0.0.1: this program is the server, and each client is
// this program again, started to run only the remote player's body (a disabled test, so that no
// ordinary run takes it), with a manager of its own, driven through one pipe and reporting through
// another. The children are started afresh rather than forked: by then the scripting runtime's
// threads run here, and a forked copy of a threaded process may not start threads of its own.
#include "Runtime/Networking/NetworkManager.h"

#include "Platform/RakNetKit/RPCFacility.h"
#include "Platform/RakNetKit/Testing/GuidText.h"
#include "Runtime/Networking/Testing/NetworkTestSupport.h"
#include "Tools/Testing/LogCapture.h"
#include "Tools/Testing/NetworkServices/NetworkServices.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace NetworkTestSupport;

namespace
{
// The remote player's pipes, "COMMANDS,REPORTS" (descriptor numbers), in its environment.
const char kRemotePlayerPipes[] = "ZANTH_REMOTE_PLAYER_PIPES";
const char kRemotePlayerFilter[] = "--gtest_filter=NetworkRemotePlayer.DISABLED_ServesItsParentThroughItsPipes";

// The child's side: where its reports go.
int g_ReportDescriptor = -1;

void Report(const std::string& line)
{
    const std::string text = line + "\n";
    ssize_t written = write(g_ReportDescriptor, text.data(), text.size());
    (void)written;
}

// Every call of "TestRPC" a child receives: its argument bits. (When a call's time stamp is
// written and how it is moved onto the receiver's clock is held on clocks of the tests' own, in
// NetworkRPCTests and the kit's tests.)
void ReportTestRPC(RakNetKit::RPCParameters* call)
{
    Report("rpc " + std::to_string(call->numberOfBitsOfData));
}

void ServeCommand(NetworkManager& manager, const std::string& line)
{
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "connect")
    {
        int port = 0;
        words >> port;
        Report("connect " + std::to_string(manager.ConnectToSingleIP("127.0.0.1", port, 0, "")));
    }
    else if (command == "proxyconnect")
    {
        int proxyPort = 0;
        int port = 0;
        words >> proxyPort >> port;
        manager.SetUseProxy(true);
        manager.SetProxyAddress(Address("127.0.0.1", static_cast<uint16_t>(proxyPort)));
        Report("connect " + std::to_string(manager.ConnectToSingleIP("127.0.0.1", port, 0, "")));
    }
    else if (command == "guidconnect")
    {
        int facilitatorPort = 0;
        std::string guidText;
        words >> facilitatorPort >> guidText;
        RakNetKit::RakNetGUID guid{0, 0};
        RakNetKitTesting::RakNetGUIDFromString(guid, guidText.c_str());
        manager.SetFacilitatorAddress(Address("127.0.0.1", static_cast<uint16_t>(facilitatorPort)));
        Report("connect " + std::to_string(manager.ConnectToGUID(guid, 0, "")));
    }
    else if (command == "state")
    {
        std::string batches;
        for (uint32_t batch : manager.GetViewIDPool().GetOwnBatches())
            batches += (batches.empty() ? "" : ",") + std::to_string(batch);
        Report("state " + std::to_string(manager.GetPlayerID()) + " " + std::to_string(manager.GetPeerType()) + " " +
               std::to_string(manager.GetConnectionCount()) + " " + (batches.empty() ? "-" : batches));
    }
    else if (command == "disconnect")
    {
        manager.Disconnect(200, true);
        Report("disconnected");
    }
}

// The child: a manager of its own with the kit's peer, updated every millisecond until "quit".
[[noreturn]] void ServeRemotePlayer(int commands, int reports)
{
    g_ReportDescriptor = reports;
    fcntl(commands, F_SETFL, O_NONBLOCK);
    {
        ScriptMessageScope messages;
        ManagerScope scope(false);
        NetworkManager& manager = *scope.manager;
        manager.RegisterRPC("TestRPC", &ReportTestRPC);
        std::string pending;
        bool running = true;
        while (running)
        {
            HeardMessages().clear();
            manager.NetworkUpdate();
            for (const HeardMessage& heard : HeardMessages())
                Report("msg " + heard.name + (heard.hasValue ? " " + std::to_string(heard.value) : std::string()));
            char chunk[256];
            const ssize_t got = read(commands, chunk, sizeof(chunk));
            if (got == 0)
                running = false;
            if (got > 0)
                pending.append(chunk, static_cast<size_t>(got));
            for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n'))
            {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (line == "quit")
                    running = false;
                else
                    ServeCommand(manager, line);
            }
            PauseBetweenFrames();
        }
    }
    _exit(0);
}

class RemotePlayer
{
public:
    RemotePlayer()
    {
        // Every end is closed on exec but the child's own two, which it names in its environment.
        int toChild[2];
        int fromChild[2];
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
            return;
        const std::string pipes =
            std::string(kRemotePlayerPipes) + "=" + std::to_string(toChild[0]) + "," + std::to_string(fromChild[1]);
        std::vector<char*> environment;
        for (char** variable = environ; *variable != nullptr; ++variable)
        {
            if (strncmp(*variable, kRemotePlayerPipes, sizeof(kRemotePlayerPipes) - 1) != 0)
                environment.push_back(*variable);
        }
        environment.push_back(const_cast<char*>(pipes.c_str()));
        environment.push_back(nullptr);
        char program[] = "NetworkingTests";
        char filter[sizeof(kRemotePlayerFilter)];
        memcpy(filter, kRemotePlayerFilter, sizeof(filter));
        char disabled[] = "--gtest_also_run_disabled_tests";
        char* arguments[] = {program, filter, disabled, nullptr};
        const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
        fflush(stdout);
        fflush(stderr);
        m_Pid = fork();
        if (m_Pid == 0)
        {
            // Only what may run between fork and exec: descriptor calls and the exec.
            fcntl(toChild[0], F_SETFD, 0);
            fcntl(fromChild[1], F_SETFD, 0);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            execve("/proc/self/exe", arguments, environment.data());
            _exit(127);
        }
        close(quiet);
        close(toChild[0]);
        close(fromChild[1]);
        m_Commands = toChild[1];
        m_Reports = fromChild[0];
        fcntl(m_Reports, F_SETFL, O_NONBLOCK);
    }
    ~RemotePlayer()
    {
        if (m_Pid <= 0)
            return;
        Command("quit");
        close(m_Commands);
        const bool ended = WaitUntil([this] { return waitpid(m_Pid, nullptr, WNOHANG) == m_Pid; });
        if (!ended)
        {
            kill(m_Pid, SIGKILL);
            waitpid(m_Pid, nullptr, 0);
        }
        close(m_Reports);
    }
    RemotePlayer(const RemotePlayer&) = delete;
    RemotePlayer& operator=(const RemotePlayer&) = delete;

    bool Started() const { return m_Pid > 0; }
    void Command(const std::string& line)
    {
        const std::string text = line + "\n";
        ssize_t written = write(m_Commands, text.data(), text.size());
        (void)written;
    }
    // Takes what the child reported so far into its lines.
    void Collect()
    {
        char chunk[512];
        for (;;)
        {
            const ssize_t got = read(m_Reports, chunk, sizeof(chunk));
            if (got <= 0)
                break;
            m_Pending.append(chunk, static_cast<size_t>(got));
        }
        for (size_t end = m_Pending.find('\n'); end != std::string::npos; end = m_Pending.find('\n'))
        {
            m_Lines.push_back(m_Pending.substr(0, end));
            m_Pending.erase(0, end + 1);
        }
    }
    // Removes and answers the first line that starts with the prefix, or "" when none came.
    std::string Take(const std::string& prefix)
    {
        for (auto it = m_Lines.begin(); it != m_Lines.end(); ++it)
        {
            if (it->compare(0, prefix.size(), prefix) == 0)
            {
                const std::string line = *it;
                m_Lines.erase(it);
                return line;
            }
        }
        return std::string();
    }

private:
    pid_t m_Pid = -1;
    int m_Commands = -1;
    int m_Reports = -1;
    std::string m_Pending;
    std::deque<std::string> m_Lines;
};

// Not a test: the remote player's body, which RemotePlayer starts as a program of its own. It never
// returns.
TEST(NetworkRemotePlayer, DISABLED_ServesItsParentThroughItsPipes)
{
    const char* pipes = getenv(kRemotePlayerPipes);
    int commands = -1;
    int reports = -1;
    ASSERT_TRUE(pipes != nullptr && sscanf(pipes, "%d,%d", &commands, &reports) == 2);
    ServeRemotePlayer(commands, reports);
}

class NetworkTwoPlayerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        for (RemotePlayer& player : m_Players)
            ASSERT_TRUE(player.Started());
        m_Server = std::make_unique<ManagerScope>(false);
        Server().SetDebugLevel(2);
    }
    void TearDown() override { m_Server.reset(); }

    NetworkManager& Server() { return *m_Server->manager; }

    // Updates the server and collects the children's reports until the condition holds, within the
    // answer time.
    bool PumpUntil(const std::function<bool()>& condition)
    {
        return StepUntil(
            [this] {
                Server().NetworkUpdate();
                for (RemotePlayer& player : m_Players)
                    player.Collect();
            },
            condition);
    }
    // The child's next report with the prefix, waited for.
    std::string Await(RemotePlayer& player, const std::string& prefix)
    {
        std::string line;
        PumpUntil([&]() { return !(line = player.Take(prefix)).empty(); });
        return line;
    }
    bool ServerHeard(const HeardMessage& message)
    {
        return PumpUntil([&]() {
            for (const HeardMessage& heard : HeardMessages())
            {
                if (heard == message)
                    return true;
            }
            return false;
        });
    }
    void StartServer()
    {
        ASSERT_EQ(0, Server().InitializeServer(4, 0, false));
        m_Port = Server().GetLocalPort();
        ASSERT_NE(0, m_Port);
    }
    void Join(RemotePlayer& player, int expectedID)
    {
        player.Command("connect " + std::to_string(m_Port));
        EXPECT_EQ("connect 0", Await(player, "connect"));
        EXPECT_TRUE(ServerHeard(Heard("OnPlayerConnected", expectedID))) << expectedID;
        EXPECT_EQ("msg OnConnectedToServer", Await(player, "msg OnConnectedToServer")) << expectedID;
    }

    ScriptMessageScope m_Messages;
    RemotePlayer m_Players[5];
    LogCapture m_Log;
    std::unique_ptr<ManagerScope> m_Server;
    int m_Port = 0;
};

TEST_F(NetworkTwoPlayerTest, AClientJoinsWithItsBatchesAndBothHearTheServerDisconnect)
{
    Server().SetDebugLevel(1);
    StartServer();
    EXPECT_TRUE(LoggedAs(m_Log, "Running as server. Player ID is 0.", kLogModeLog));
    EXPECT_EQ(std::vector<HeardMessage>({Heard("OnServerInitialized", 0)}), HeardMessages());
    Server().SetDebugLevel(2);

    RemotePlayer& client = m_Players[0];
    Join(client, 1);
    EXPECT_TRUE(LoggedAs(m_Log, "Network protocol version 1 connected", kLogModeLog));
    EXPECT_TRUE(LoggedAs(m_Log, "Allocated 2 batches of size 50 for player 1", kLogModeLog));
    client.Command("state");
    EXPECT_EQ("state 1 2 1 1,2", Await(client, "state"));
    ASSERT_EQ(1, Server().GetConnectionCount());
    EXPECT_EQ("127.0.0.1", std::string(Server().GetIPAddress(1).c_str()));

    Server().SetUseNat(true);
    HeardMessages().clear();
    Server().Disconnect(200, true);
    EXPECT_EQ(std::vector<HeardMessage>({Heard("OnDisconnectedFromServer", 19)}), HeardMessages());
    EXPECT_EQ(-1, Server().GetPlayerID());
    EXPECT_EQ(0, Server().GetConnectionCount());
    EXPECT_TRUE(Server().GetUseNat());
    EXPECT_EQ("msg OnDisconnectedFromServer 19", Await(client, "msg OnDisconnectedFromServer"));
    client.Command("state");
    EXPECT_EQ("state 1 0 0 1,2", Await(client, "state"));
}

TEST_F(NetworkTwoPlayerTest, ScopeSlotsAreReusedAndCallsReachThosePlayersTheirGroupsAllow)
{
    Server().SetDebugLevel(1);
    StartServer();
    RemotePlayer& a = m_Players[0];
    RemotePlayer& b = m_Players[1];
    RemotePlayer& c = m_Players[2];
    RemotePlayer& d = m_Players[3];
    RemotePlayer& late = m_Players[4];
    Join(a, 1);
    Join(b, 2);
    Join(c, 3);
    Server().SetMaxConnections(-1);
    EXPECT_EQ(3, Server().GetMaxConnections());
    // Room again for the players who join below.
    Server().SetMaxConnections(4);

    // Mode 2 in group 1 with b's sending bit for group 1 cleared: a and c get it. A call of 64 bits
    // in group 0 after it, in the same order, reaches all three: b's first call is that one.
    Server().SetSendingEnabled(2, 1, false);
    RakNetKit::BitStream arguments;
    arguments.Write(static_cast<int32_t>(5));
    Server().PerformRPC("TestRPC", kRPCAll, arguments, NetworkViewID(), 1);
    RakNetKit::BitStream everyone;
    everyone.Write(static_cast<int64_t>(6));
    Server().PerformRPC("TestRPC", kRPCAll, everyone, NetworkViewID(), 0);
    EXPECT_EQ("rpc 32", Await(a, "rpc"));
    EXPECT_EQ("rpc 32", Await(c, "rpc"));
    EXPECT_EQ("rpc 64", Await(b, "rpc")) << "the group's call did not reach b";
    EXPECT_EQ("rpc 64", Await(a, "rpc"));
    EXPECT_EQ("rpc 64", Await(c, "rpc"));

    // The first client leaves; the next one takes its scope slot.
    a.Command("disconnect");
    EXPECT_TRUE(ServerHeard(Heard("OnPlayerDisconnected", 1)));
    EXPECT_EQ(2, Server().GetConnectionCount());
    Join(d, 4);
    ASSERT_NE(nullptr, Server().FindPlayerRecord(4));
    EXPECT_EQ(0u, Server().FindPlayerRecord(4)->scopeSlot);

    // A buffered call reaches a player joining after it, as it was sent.
    Server().PerformRPC("TestRPC", kRPCAll | kRPCBuffered, arguments, NetworkViewID(), 0);
    EXPECT_EQ("rpc 32", Await(d, "rpc"));
    Join(late, 5);
    EXPECT_EQ("rpc 32", Await(late, "rpc"));

    m_Log.Clear();
    Server().RemoveRPCs(-1, NetworkViewID(), 0xFFFFFFFFu);
    EXPECT_TRUE(LoggedAs(m_Log, "1 RPC function were removed with RemoveRPC", kLogModeLog));
    EXPECT_TRUE(Server().GetRPCBuffer().empty());
}

// A server and its client both use the relay proxy: the server hears it is reachable as player -2 at
// the proxy's relay port, and the client joins through the proxy as a proxied player whom the
// server's calls reach.
TEST_F(NetworkTwoPlayerTest, AProxiedClientReachesTheServerThroughTheRelayProxy)
{
    NetworkServices::RelayProxy proxy;
    ASSERT_TRUE(proxy.Start());
    NetworkServices::ServiceThread services;
    services.Add(proxy);
    ASSERT_TRUE(services.Start());
    Server().SetUseProxy(true);
    Server().SetProxyAddress(proxy.GetAddress());
    StartServer();
    ASSERT_TRUE(ServerHeard(Heard("OnServerInitialized", -2)));
    EXPECT_EQ(proxy.GetPort(), Server().GetRelayPort());
    EXPECT_EQ("127.0.0.1", std::string(Server().GetIPAddress(-2).c_str()));
    EXPECT_EQ(proxy.GetPort(), Server().GetPort(-2));

    RemotePlayer& client = m_Players[0];
    client.Command("proxyconnect " + std::to_string(proxy.GetPort()) + " " + std::to_string(m_Port));
    EXPECT_EQ("connect 0", Await(client, "connect"));
    EXPECT_TRUE(ServerHeard(Heard("OnPlayerConnected", 1)));
    EXPECT_EQ("msg OnConnectedToServer", Await(client, "msg OnConnectedToServer"));
    const PlayerRecord* record = Server().FindPlayerRecord(1);
    ASSERT_NE(nullptr, record);
    EXPECT_NE(0, record->relayedThroughProxy);
    EXPECT_EQ(1u, proxy.GetClientCount());
    client.Command("state");
    EXPECT_EQ("state 1 2 1 1,2", Await(client, "state"));

    RakNetKit::BitStream arguments;
    arguments.Write(static_cast<int32_t>(5));
    Server().PerformRPC("TestRPC", kRPCAll, arguments, NetworkViewID(), 0);
    EXPECT_EQ("rpc 32", Await(client, "rpc"));
}

// A server that uses NAT is known to the facilitator; a client that names only the server's GUID is
// introduced by the facilitator, punches through and joins.
TEST_F(NetworkTwoPlayerTest, AClientConnectsByTheServersGUIDThroughTheFacilitator)
{
    NetworkServices::NatFacilitator facilitator;
    ASSERT_TRUE(facilitator.Start());
    NetworkServices::ServiceThread services;
    services.Add(facilitator);
    ASSERT_TRUE(services.Start());
    Server().SetFacilitatorAddress(facilitator.GetAddress());
    ASSERT_EQ(0, Server().InitializeServer(4, 0, true));
    m_Port = Server().GetLocalPort();
    const std::string guid = Server().GetLocalGUID().c_str();
    ASSERT_NE("0", guid);
    ASSERT_TRUE(PumpUntil([&]() { return facilitator.CountHandled(RakNetKit::ID_NEW_INCOMING_CONNECTION) == 1; }));

    RemotePlayer& client = m_Players[0];
    client.Command("guidconnect " + std::to_string(facilitator.GetPort()) + " " + guid);
    EXPECT_EQ("connect 0", Await(client, "connect"));
    EXPECT_TRUE(ServerHeard(Heard("OnPlayerConnected", 1)));
    EXPECT_EQ("msg OnConnectedToServer", Await(client, "msg OnConnectedToServer"));
    EXPECT_EQ(1, Server().GetConnectionCount());
    client.Command("state");
    EXPECT_EQ("state 1 2 1 1,2", Await(client, "state"));
}
} // namespace
