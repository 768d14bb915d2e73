// The network manager over a peer the tests drive: starting, connecting and disconnecting, the
// player table and its queries, the handler of every message identifier with packets built by
// hand, the join handshake's two sides, and the rules for what a peer may send.
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Networking/NetworkManager.h"

#include "Runtime/Networking/NetworkLog.h"
#include "Runtime/Networking/NetworkMessages.h"
#include "Runtime/Networking/ValuePacker.h"
#include "Runtime/Networking/Testing/NetworkTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace NetworkTestSupport;

namespace
{
std::string Formatted(const char* format, const char* a)
{
    char text[2048];
    snprintf(text, sizeof(text), format, a);
    return text;
}

std::string Formatted(const char* format, int a, const char* b)
{
    char text[2048];
    snprintf(text, sizeof(text), format, a, b);
    return text;
}

class NetworkManagerTest : public testing::Test
{
protected:
    NetworkManager& Manager() { return *m_Scope.manager; }
    FakePeer& Peer() { return *m_Scope.peer; }

    // The packet from the sender, handled by one update.
    void Deliver(const std::vector<uint8_t>& bytes, const RakNetKit::SystemAddress& sender, uint64_t guid = 77)
    {
        Peer().Queue(bytes, sender, guid);
        Manager().NetworkUpdate();
    }
    void StartServer()
    {
        ASSERT_EQ(0, Manager().InitializeServer(4, 25000, false));
        Forget();
    }
    // A client joins straight: its JoinRequest, answered with its player initialization.
    void Join(const RakNetKit::SystemAddress& client, uint64_t guid = 77)
    {
        Deliver(MessageBytes().U8(kJoinRequest).I32(1).Done(), client, guid);
    }
    // This manager becomes a client of the server at the address.
    void BecomeClientOf(const RakNetKit::SystemAddress& server, int ownID = 1)
    {
        ASSERT_EQ(0, Manager().ConnectToSingleIP("127.0.0.1", server.port, 0, ""));
        Deliver({RakNetKit::ID_CONNECTION_REQUEST_ACCEPTED}, server);
        Deliver(MessageBytes().U8(kPlayerInitialization).U32(1).U32(0).U32(ownID).U32(50).U32(1).U32(ownID).Done(),
                server);
        ASSERT_EQ(kClient, Manager().GetPeerType());
        Forget();
    }
    void Forget()
    {
        m_Log.Clear();
        HeardMessages().clear();
        Peer().sent.clear();
    }

    ScriptMessageScope m_Messages;
    ManagerScope m_Scope;
    LogCapture m_Log;
    const RakNetKit::SystemAddress m_Server = Address("127.0.0.1", 25000);
    const RakNetKit::SystemAddress m_ClientA = Address("127.0.0.1", 31001);
    const RakNetKit::SystemAddress m_ClientB = Address("127.0.0.1", 31002);
    const RakNetKit::SystemAddress m_ClientC = Address("127.0.0.1", 31003);
};

TEST_F(NetworkManagerTest, ANewManagerIsDisconnectedWithTheServiceDefaults)
{
    EXPECT_EQ(kDisconnected, Manager().GetPeerType());
    EXPECT_EQ(-1, Manager().GetPlayerID());
    EXPECT_EQ(0, Manager().GetDebugLevel());
    EXPECT_EQ(15.0f, Manager().GetSendRate());
    EXPECT_TRUE(Manager().GetMessageQueueRunning());
    EXPECT_FALSE(Manager().GetUseNat());
    EXPECT_EQ(100, Manager().GetMinimumAllocatableViewIDs());
    EXPECT_EQ(0u, Manager().GetFacilitatorAddress().address);
    EXPECT_EQ(50005, Manager().GetFacilitatorAddress().port);
    EXPECT_EQ(10746, Manager().GetProxyAddress().port);
    EXPECT_EQ(10737, Manager().GetConnectionTesterAddress().port);
    EXPECT_EQ(-1, Manager().GetConnectionTestStatus());
    EXPECT_TRUE(Peer().occasionalPing);
    // The construction's disconnect, which tells no script anything.
    EXPECT_EQ(std::vector<uint32_t>({0}), Peer().shutdownWaits);
    EXPECT_TRUE(HeardMessages().empty());
    EXPECT_EQ(2, GetInternetReachability());
}

TEST_F(NetworkManagerTest, EachLogGateOpensFromItsOwnDebugLevel)
{
    struct Case
    {
        int level;
        bool error, info, full;
    };
    const Case cases[] = {
        {-1, false, false, false}, {0, true, false, false}, {1, true, true, false},
        {2, true, true, true},     {3, true, true, true},
    };
    for (const Case& c : cases)
    {
        Manager().SetDebugLevel(c.level);
        Forget();
        NetworkError(nullptr, "error gate %d", c.level);
        NetworkInfo(nullptr, "info gate %d", c.level);
        NetworkLogFull(nullptr, "full gate %d", c.level);
        const std::string level = std::to_string(c.level);
        EXPECT_EQ(c.error, LoggedAs(m_Log, "error gate " + level, kLogModeError)) << c.level;
        EXPECT_EQ(c.info, LoggedAs(m_Log, "info gate " + level, kLogModeLog)) << c.level;
        EXPECT_EQ(c.full, LoggedAs(m_Log, "full gate " + level, kLogModeLog)) << c.level;
        EXPECT_EQ(c.info, IsNetworkInfoLogged()) << c.level;
        EXPECT_EQ(c.full, IsNetworkFullLogged()) << c.level;
        EXPECT_EQ(size_t(c.error) + c.info + c.full, m_Log.Entries().size()) << c.level;
        // The always-logged forms pass every gate.
        LogNetworkErrorAlways(nullptr, "always error");
        LogNetworkMessageAlways("always message");
        EXPECT_TRUE(LoggedAs(m_Log, "always error", kLogModeError)) << c.level;
        EXPECT_TRUE(LoggedAs(m_Log, "always message", kLogModeLog)) << c.level;
    }
}

TEST_F(NetworkManagerTest, AServerStartsWithItsOwnBatchAndTellsTheScripts)
{
    Manager().SetDebugLevel(1);
    ASSERT_EQ(0, Manager().InitializeServer(4, 25000, false));
    ASSERT_EQ(1u, Peer().starts.size());
    EXPECT_EQ(6, Peer().starts[0].maximumConnections);
    EXPECT_EQ(25000, Peer().starts[0].port);
    EXPECT_EQ(1u, Peer().starts[0].threadSleepMs);
    EXPECT_EQ(4, Peer().maximumIncoming);
    EXPECT_EQ(4, Manager().GetMaxConnections());
    EXPECT_EQ(kServer, Manager().GetPeerType());
    EXPECT_TRUE(Manager().IsServer());
    EXPECT_EQ(0, Manager().GetPlayerID());
    EXPECT_TRUE(Manager().IsSendingGroupEnabled(31));
    EXPECT_TRUE(LoggedAs(m_Log, NetworkMessages::kRunningAsServer, kLogModeLog));
    EXPECT_EQ(std::vector<HeardMessage>({Heard("OnServerInitialized", 0)}), HeardMessages());
    // Batch 0 is the server's, and its ids start at 1.
    EXPECT_EQ(1u, Manager().GetViewIDPool().Take().m_ID);
    EXPECT_EQ(std::vector<int32_t>({0}), std::vector<int32_t>(Manager().GetViewIDPool().GetBatchOwners().begin(),
                                                               Manager().GetViewIDPool().GetBatchOwners().end()));
}

TEST_F(NetworkManagerTest, StartAndConnectFailuresAnswerTheirCodes)
{
    Peer().refuseStartup = true;
    EXPECT_EQ(-2, Manager().InitializeServer(4, 25000, false));
    EXPECT_TRUE(LoggedAs(m_Log, NetworkMessages::kServerStartFailed, kLogModeError));
    EXPECT_EQ(-2, Manager().ConnectToSingleIP("127.0.0.1", 25000, 0, ""));
    EXPECT_TRUE(LoggedAs(m_Log, NetworkMessages::kClientStartFailed, kLogModeError));
    // One address is a single connect, with that connect's answer.
    dynamic_array<LabelledString> one(kMemTempAlloc);
    one.push_back("127.0.0.1");
    EXPECT_EQ(-2, Manager().ConnectToIPs(one, 25000, 0, ""));
    dynamic_array<LabelledString> none(kMemTempAlloc);
    EXPECT_EQ(-4, Manager().ConnectToIPs(none, 25000, 0, ""));
    EXPECT_TRUE(LoggedAs(m_Log, NetworkMessages::kEmptyHostList, kLogModeError));

    Peer().refuseStartup = false;
    Peer().refuseConnect = true;
    EXPECT_EQ(-3, Manager().ConnectToSingleIP("127.0.0.1", 25000, 0, ""));
    EXPECT_TRUE(LoggedAs(m_Log, NetworkMessages::kConnectFailed, kLogModeError));
    EXPECT_EQ(kDisconnected, Manager().GetPeerType());
}

TEST_F(NetworkManagerTest, AClientConnectsWithItsPasswordAndStaysUnconnectedUntilInitialized)
{
    Manager().SetDebugLevel(1);
    ASSERT_EQ(0, Manager().ConnectToSingleIP("127.0.0.1", 25000, 26000, "secret"));
    ASSERT_EQ(1u, Peer().starts.size());
    EXPECT_EQ(2, Peer().starts[0].maximumConnections);
    EXPECT_EQ(26000, Peer().starts[0].port);
    ASSERT_EQ(1u, Peer().connections.size());
    EXPECT_EQ("127.0.0.1", Peer().connections[0].host);
    EXPECT_EQ(25000, Peer().connections[0].port);
    EXPECT_EQ("secret", Peer().connections[0].password);
    EXPECT_EQ(12u, Peer().connections[0].attempts);
    EXPECT_EQ(500u, Peer().connections[0].intervalMs);
    EXPECT_TRUE(LoggedAs(m_Log, NetworkMessages::kRunningAsClient, kLogModeLog));
    EXPECT_EQ(kDisconnected, Manager().GetPeerType());
    EXPECT_EQ(-1, Manager().GetPlayerID());

    // The kit accepted: the client sends its join request to the server.
    Deliver({RakNetKit::ID_CONNECTION_REQUEST_ACCEPTED}, m_Server);
    ASSERT_EQ(1u, Peer().SentTo(m_Server).size());
    EXPECT_EQ(MessageBytes().U8(kJoinRequest).I32(1).Done(), Peer().SentTo(m_Server)[0].bytes);
    EXPECT_EQ(RakNetKit::RELIABLE_ORDERED, Peer().SentTo(m_Server)[0].reliability);
    EXPECT_EQ(RakNetKit::HIGH_PRIORITY, Peer().SentTo(m_Server)[0].priority);

    Deliver(MessageBytes().U8(kPlayerInitialization).U32(1).U32(0).U32(3).U32(50).U32(2).U32(5).U32(6).Done(),
            m_Server);
    EXPECT_EQ(kClient, Manager().GetPeerType());
    EXPECT_EQ(3, Manager().GetPlayerID());
    EXPECT_EQ(std::vector<HeardMessage>({HeardWithoutValue("OnConnectedToServer")}), HeardMessages());
    const dynamic_array<uint32_t>& own = Manager().GetViewIDPool().GetOwnBatches();
    EXPECT_EQ(std::vector<uint32_t>({5, 6}), std::vector<uint32_t>(own.begin(), own.end()));
    ASSERT_EQ(1, Manager().GetConnectionCount());
    const PlayerRecord& server = Manager().GetPlayers()[0];
    EXPECT_EQ(0, server.playerID);
    EXPECT_EQ(m_Server, server.address);
    EXPECT_STREQ("", server.guid);
    EXPECT_TRUE(LoggedAs(m_Log, "Set player ID to 3\n", kLogModeLog));
}

TEST_F(NetworkManagerTest, SeveralAddressesArePingedAndTheFirstPongIsConnected)
{
    dynamic_array<LabelledString> ips(kMemTempAlloc);
    ips.push_back("127.0.0.1");
    ips.push_back("");
    ips.push_back("127.0.0.2");
    ASSERT_EQ(0, Manager().ConnectToIPs(ips, 25000, 0, "word"));
    // The empty entry is passed over, and no connect is made yet.
    EXPECT_EQ(std::vector<std::string>({"127.0.0.1:25000", "127.0.0.2:25000"}), Peer().pings);
    EXPECT_TRUE(Peer().connections.empty());

    const RakNetKit::SystemAddress answering = Address("127.0.0.2", 25001);
    Deliver({RakNetKit::ID_PONG}, answering);
    EXPECT_TRUE(LoggedAs(m_Log, "Received pong from 127.0.0.2:25001", kLogModeLog));
    ASSERT_EQ(1u, Peer().connections.size());
    EXPECT_EQ("127.0.0.2", Peer().connections[0].host);
    EXPECT_EQ(25001, Peer().connections[0].port);
    EXPECT_EQ("word", Peer().connections[0].password);
    // A later pong, with nothing pending, is only logged.
    Deliver({RakNetKit::ID_PONG}, m_Server);
    EXPECT_EQ(1u, Peer().connections.size());
    EXPECT_TRUE(LoggedAs(m_Log, "Received pong from 127.0.0.1:25000", kLogModeLog));
}

TEST_F(NetworkManagerTest, TheServerHandsOutBatchesThatCoverTheMinimum)
{
    struct Case
    {
        int minimum;
        std::vector<uint32_t> batches;
    };
    const Case cases[] = {{100, {1, 2}}, {101, {1, 2, 3}}, {50, {1}}, {1, {1}}};
    for (const Case& c : cases)
    {
        Manager().SetMinimumAllocatableViewIDs(c.minimum);
        Manager().SetDebugLevel(2);
        StartServer();
        Join(m_ClientA, 0x42);
        MessageBytes expected;
        expected.U8(kPlayerInitialization).U32(1).U32(0).U32(1).U32(50).U32(static_cast<uint32_t>(c.batches.size()));
        for (uint32_t batch : c.batches)
            expected.U32(batch);
        ASSERT_EQ(1u, Peer().SentTo(m_ClientA).size()) << c.minimum;
        EXPECT_EQ(expected.Done(), Peer().SentTo(m_ClientA)[0].bytes) << c.minimum;
        EXPECT_TRUE(LoggedAs(m_Log, "Network protocol version 1 connected", kLogModeLog)) << c.minimum;
        EXPECT_TRUE(LoggedAs(m_Log, "Sent initalization to player 1", kLogModeLog)) << c.minimum;
        EXPECT_EQ(std::vector<HeardMessage>({Heard("OnPlayerConnected", 1)}), HeardMessages()) << c.minimum;
        ASSERT_EQ(1, Manager().GetConnectionCount());
        EXPECT_STREQ("66", Manager().GetPlayers()[0].guid);
        EXPECT_EQ(0u, Manager().GetPlayers()[0].scopeSlot);
        Manager().Disconnect(0, true);
    }
}

TEST_F(NetworkManagerTest, ABatchCountBeyondTheMessageReadsOnlyTheNumbersThatArrived)
{
    ASSERT_EQ(0, Manager().ConnectToSingleIP("127.0.0.1", 25000, 0, ""));
    Deliver(MessageBytes().U8(kPlayerInitialization).U32(1).U32(0).U32(2).U32(50).U32(0xFFFFFFF0u).U32(4).U32(9).Done(),
            m_Server);
    EXPECT_EQ(kClient, Manager().GetPeerType());
    const dynamic_array<uint32_t>& own = Manager().GetViewIDPool().GetOwnBatches();
    EXPECT_EQ(std::vector<uint32_t>({4, 9}), std::vector<uint32_t>(own.begin(), own.end()));
}

TEST_F(NetworkManagerTest, BatchesOfSizeZeroDropTheInitializationAndCloseTheConnection)
{
    ASSERT_EQ(0, Manager().ConnectToSingleIP("127.0.0.1", 25000, 0, ""));
    Deliver(MessageBytes().U8(kPlayerInitialization).U32(1).U32(0).U32(2).U32(0).U32(1).U32(4).Done(), m_Server);
    EXPECT_EQ(kDisconnected, Manager().GetPeerType());
    EXPECT_EQ(-1, Manager().GetPlayerID());
    EXPECT_EQ(0, Manager().GetConnectionCount());
    EXPECT_TRUE(HeardMessages().empty());
    EXPECT_EQ(std::vector<RakNetKit::SystemAddress>({m_Server}), Peer().closed);
    EXPECT_TRUE(LoggedAs(m_Log, Formatted(NetworkMessages::kZeroBatchSizeFormat, "127.0.0.1:25000"), kLogModeError));
}

TEST_F(NetworkManagerTest, ScopeSlotsOfDepartedPlayersAreReused)
{
    StartServer();
    Join(m_ClientA);
    Join(m_ClientB);
    Join(m_ClientC);
    Manager().SetMaxConnections(-1);
    EXPECT_EQ(3, Manager().GetMaxConnections());
    EXPECT_EQ(3, Peer().maximumIncoming);
    Deliver({RakNetKit::ID_DISCONNECTION_NOTIFICATION}, m_ClientA);
    EXPECT_EQ(std::vector<HeardMessage>({Heard("OnPlayerConnected", 1), Heard("OnPlayerConnected", 2),
                                         Heard("OnPlayerConnected", 3), Heard("OnPlayerDisconnected", 1)}),
              HeardMessages());
    ASSERT_EQ(2, Manager().GetConnectionCount());
    const RakNetKit::SystemAddress late = Address("127.0.0.1", 31004);
    Join(late);
    const PlayerRecord* record = Manager().FindPlayerRecord(4);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(0u, record->scopeSlot);
    EXPECT_EQ(3u, Manager().GetScopeSlots().Size());
    int32_t ids[3] = {0, 0, 0};
    Manager().GetConnectedPlayers(ids, 3);
    EXPECT_EQ(std::vector<int32_t>({2, 3, 4}), std::vector<int32_t>(ids, ids + 3));
    // An unknown system's disconnection changes nothing.
    Deliver({RakNetKit::ID_CONNECTION_LOST}, Address("127.0.0.9", 1));
    EXPECT_TRUE(LoggedAs(m_Log, NetworkMessages::kUnknownDisconnectedClient, kLogModeError));
    EXPECT_EQ(3, Manager().GetConnectionCount());
}

TEST_F(NetworkManagerTest, DisconnectClearsTheConnectionAndKeepsTheSettings)
{
    StartServer();
    Join(m_ClientA);
    Manager().SetUseNat(true);
    Manager().SetLevelPrefix(3);
    Manager().SetMessageQueueRunning(false);
    HeardMessages().clear();
    Manager().Disconnect(200, true);
    EXPECT_EQ(std::vector<HeardMessage>({Heard("OnDisconnectedFromServer", 19)}), HeardMessages());
    EXPECT_EQ(-1, Manager().GetPlayerID());
    EXPECT_EQ(0, Manager().GetConnectionCount());
    EXPECT_EQ(kDisconnected, Manager().GetPeerType());
    EXPECT_TRUE(Manager().GetUseNat());
    EXPECT_EQ(0, Manager().GetLevelPrefix());
    EXPECT_TRUE(Manager().GetMessageQueueRunning());
    EXPECT_FALSE(Manager().IsSendingGroupEnabled(0));
    EXPECT_EQ(200u, Peer().shutdownWaits.back());
    // A disconnected manager tells nobody.
    HeardMessages().clear();
    Manager().Disconnect(0, true);
    EXPECT_TRUE(HeardMessages().empty());
}

TEST_F(NetworkManagerTest, OperationsOnPlayersThatAreNotConnectedLogAndChangeNothing)
{
    StartServer();
    Join(m_ClientA);
    Manager().CloseConnection(9, true);
    EXPECT_TRUE(LoggedAs(m_Log, NetworkMessages::kCloseNotConnected, kLogModeError));
    EXPECT_TRUE(Peer().closed.empty());
    Manager().CloseConnection(1, true);
    EXPECT_EQ(std::vector<RakNetKit::SystemAddress>({m_ClientA}), Peer().closed);
    // The record stays until the kit reports the disconnection.
    EXPECT_EQ(1, Manager().GetConnectionCount());

    Manager().SetReceivingEnabled(9, 1, false);
    EXPECT_TRUE(LoggedAs(m_Log, NetworkMessages::kSetReceivingNotConnected, kLogModeError));
    Manager().SetSendingEnabled(9, 1, false);
    EXPECT_TRUE(LoggedAs(m_Log, NetworkMessages::kSetSendingNotConnected, kLogModeError));
    EXPECT_EQ("", std::string(Manager().GetIPAddress(9).c_str()));
    EXPECT_EQ(0, Manager().GetPort(9));
    EXPECT_EQ("0", std::string(Manager().GetGUID(9).c_str()));
    EXPECT_EQ(RakNetKit::UNASSIGNED_SYSTEM_ADDRESS, Manager().GetPlayerAddress(9));
    EXPECT_EQ(-1, Manager().GetPlayerIDForAddress(Address("127.0.0.9", 1)));
    EXPECT_EQ(-1, Manager().GetLastPing(9));
    EXPECT_EQ(42, Manager().GetLastPing(1));
    EXPECT_EQ(Manager().GetLastPing(1), Manager().GetAveragePing(1));
    EXPECT_EQ("127.0.0.1", std::string(Manager().GetIPAddress(1).c_str()));
    EXPECT_EQ(31001, Manager().GetPort(1));

    Manager().SetSendingEnabled(1, 33, false);
    EXPECT_FALSE(Manager().IsSendingEnabledForAddress(m_ClientA, 1));
    EXPECT_TRUE(Manager().IsSendingEnabledForAddress(m_ClientA, 2));
    Manager().SetReceivingEnabled(1, 2, false);
    EXPECT_FALSE(Manager().IsReceivingEnabled(m_ClientA, 2));
    EXPECT_FALSE(Manager().IsReceivingEnabled(Address("127.0.0.9", 1), 0));
}

TEST_F(NetworkManagerTest, SecurityCannotBeTurnedOnWhileThePeerRuns)
{
    StartServer();
    Manager().InitializeSecurity();
    EXPECT_TRUE(LoggedAs(m_Log, NetworkMessages::kSecurityWhileConnected, kLogModeError));
    EXPECT_FALSE(Peer().security);
    Manager().Disconnect(0, false);
    Manager().InitializeSecurity();
    EXPECT_TRUE(Peer().security);
    Manager().SetIncomingPassword("pass");
    EXPECT_TRUE(Manager().IsPasswordProtected());
    EXPECT_EQ("pass", std::string(Manager().GetIncomingPassword().c_str()));
    // A reset of the security clears both.
    Manager().Disconnect(0, true);
    EXPECT_FALSE(Peer().security);
    EXPECT_FALSE(Manager().IsPasswordProtected());
}

TEST_F(NetworkManagerTest, TheProxyStandsForAServerThatUsesIt)
{
    Manager().SetUseProxy(true);
    Manager().SetProxyAddress(ServiceAddressAt(10746));
    Manager().SetDebugLevel(2);
    ASSERT_EQ(0, Manager().InitializeServer(4, 25000, false));
    // The scripts hear of the server once the proxy answered.
    EXPECT_TRUE(HeardMessages().empty());
    ASSERT_EQ(1u, Peer().connections.size());
    EXPECT_EQ(10746, Peer().connections[0].port);

    Deliver({RakNetKit::ID_CONNECTION_REQUEST_ACCEPTED}, ServiceAddressAt(10746));
    ASSERT_EQ(1u, Peer().SentTo(ServiceAddressAt(10746)).size());
    EXPECT_EQ(MessageBytes().U8(kProxyServerInit).I32(1).Done(), Peer().SentTo(ServiceAddressAt(10746))[0].bytes);

    // Port 0: no relay, and the relay port stays.
    Deliver(MessageBytes().U8(kProxyServerInit).I32(7).U16(0).Done(), ServiceAddressAt(10746));
    EXPECT_EQ(std::vector<HeardMessage>({Heard("OnServerInitialized", -1)}), HeardMessages());
    EXPECT_EQ(0, Manager().GetRelayPort());
    EXPECT_TRUE(LoggedAs(m_Log, "Proxy version 7", kLogModeLog));
    EXPECT_TRUE(LoggedAs(m_Log, NetworkMessages::kRelayInitializationFailed, kLogModeLog));
    HeardMessages().clear();
    Deliver(MessageBytes().U8(kProxyServerInit).I32(7).U16(40100).Done(), ServiceAddressAt(10746));
    EXPECT_EQ(std::vector<HeardMessage>({Heard("OnServerInitialized", -2)}), HeardMessages());
    EXPECT_EQ(40100, Manager().GetRelayPort());

    // Player -2 is the server as reached through the proxy.
    EXPECT_EQ("127.0.0.1", std::string(Manager().GetIPAddress(-2).c_str()));
    EXPECT_EQ(40100, Manager().GetPort(-2));
    EXPECT_EQ("43981", std::string(Manager().GetGUID(-2).c_str()));
}

TEST_F(NetworkManagerTest, WithoutTheProxyPlayerMinusTwoIsNobody)
{
    BecomeClientOf(m_Server);
    Manager().SetUseProxy(true);
    EXPECT_EQ("", std::string(Manager().GetIPAddress(-2).c_str()));
    EXPECT_EQ(0, Manager().GetPort(-2));
}

// Every kit identifier's line and script message.
TEST_F(NetworkManagerTest, KitMessagesLogTheirLinesAndTellTheScripts)
{
    const uint64_t target = 9876543210ull;
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        RakNetKit::SystemAddress sender;
        std::string line;
        uint32_t mode;
        std::vector<HeardMessage> heard;
    };
    const RakNetKit::SystemAddress proxy = ServiceAddressAt(10746);
    const RakNetKit::SystemAddress other = m_Server;
    const std::string otherText = "127.0.0.1:25000";
    const Case cases[] = {
        {"15", {15}, other, Formatted(NetworkMessages::kConnectionAttemptFailedFormat, otherText.c_str()),
         kLogModeError, {Heard("OnFailedToConnect", 15)}},
        {"16", {16}, other, Formatted(NetworkMessages::kAlreadyConnectedFormat, otherText.c_str()), kLogModeError,
         {Heard("OnFailedToConnect", 16)}},
        {"18", {18}, other, NetworkMessages::kNoFreeIncomingConnections, kLogModeError,
         {Heard("OnFailedToConnect", 18)}},
        {"21", {21}, other, NetworkMessages::kPublicKeyMismatch, kLogModeError, {Heard("OnFailedToConnect", 21)}},
        {"22", {22}, other, NetworkMessages::kConnectionBanned, kLogModeError, {Heard("OnFailedToConnect", 22)}},
        {"23 from the proxy", {23}, proxy, NetworkMessages::kProxyInvalidPassword, kLogModeError,
         {Heard("OnFailedToConnect", 23)}},
        {"23 from a server", {23}, other, NetworkMessages::kInvalidPassword, kLogModeError,
         {Heard("OnFailedToConnect", 23)}},
        {"26", {26}, other, NetworkMessages::kModifiedPacket, kLogModeError, {}},
        {"69", MessageBytes().U8(69).U64(target).Done(), other,
         "NAT target 9876543210 not connected to NAT facilitator 127.0.0.1:25000\n", kLogModeError,
         {Heard("OnFailedToConnect", 69)}},
        {"71", MessageBytes().U8(71).U64(target).Done(), other, "Connection to target 9876543210 lost\n",
         kLogModeError, {Heard("OnFailedToConnect", 71)}},
        {"73 with the bit", MessageBytes().U8(73).Bit(true).Done(), other,
         "Initiating NAT punchthrough attempt to target 4242 failed\n", kLogModeError,
         {Heard("OnFailedToConnect", 73)}},
        {"73 with the bit clear", MessageBytes().U8(73).Bit(false).Done(), other,
         "Receiving NAT punchthrough attempt from target 4242 failed\n", kLogModeError, {}},
        {"73 without the bit", {73}, other, "Receiving NAT punchthrough attempt from target 4242 failed\n",
         kLogModeError, {}},
        {"74 as initiator", {74, 1}, other, "Successfully performed NAT punchthrough to 127.0.0.1:25000\n", kLogModeLog,
         {}},
        {"74 as target", {74, 0}, other, "Successfully accepted NAT punchthrough connection from 127.0.0.1:25000\n",
         kLogModeLog, {}},
        {"an identifier nobody handles", {200, 1, 2}, other,
         Formatted(NetworkMessages::kUnhandledMessageFormat, 200, otherText.c_str()), kLogModeError, {}},
    };
    Manager().SetProxyAddress(proxy);
    Manager().SetDebugLevel(1);
    ASSERT_EQ(0, Manager().ConnectToSingleIP("127.0.0.1", 25000, 0, ""));
    for (const Case& c : cases)
    {
        Forget();
        Peer().connections.clear();
        Deliver(c.bytes, c.sender, 4242);
        EXPECT_TRUE(LoggedAs(m_Log, c.line, c.mode)) << c.what;
        EXPECT_EQ(c.heard, HeardMessages()) << c.what;
    }
    // The punch-through's initiator connects to the server it reached, with the password it was
    // given for it.
    Manager().SetFacilitatorAddress(ServiceAddressAt(50005));
    ASSERT_EQ(0, Manager().ConnectToGUID(RakNetKit::RakNetGUID{target, 0}, 0, "pw"));
    EXPECT_TRUE(Manager().GetUseNat());
    Forget();
    Peer().connections.clear();
    Deliver({74, 1}, m_Server);
    ASSERT_EQ(1u, Peer().connections.size());
    EXPECT_EQ("127.0.0.1:25000", Peer().connections[0].host);
    EXPECT_EQ(25000, Peer().connections[0].port);
    EXPECT_EQ("pw", Peer().connections[0].password);
}

TEST_F(NetworkManagerTest, TheIdentifierAfterATimestampNeedsMoreThanNineBytes)
{
    Manager().SetDebugLevel(1);
    StartServer();
    Join(m_ClientA);
    Forget();
    // 27, eight time bytes and 127 with a view id: a state update (for a view that does not exist).
    Deliver(MessageBytes().U8(27).U64(1000).U8(kStateUpdate).ViewID(NetworkViewID()).Done(), m_ClientA);
    EXPECT_TRUE(LoggedAs(m_Log, "Received state update for view id' AllocatedID: 0' but the NetworkView doesn't exist",
                         kLogModeError));
    // Exactly nine bytes: the handler sees 27 itself.
    Forget();
    Deliver(MessageBytes().U8(27).U64(1000).Done(), m_ClientA);
    EXPECT_TRUE(LoggedAs(m_Log, Formatted(NetworkMessages::kUnhandledMessageFormat, 27, "127.0.0.1:31001"), kLogModeError));
}

TEST_F(NetworkManagerTest, AStoppedQueueTakesNoPacket)
{
    StartServer();
    Manager().SetMessageQueueRunning(false);
    Peer().Queue(MessageBytes().U8(kJoinRequest).I32(1).Done(), m_ClientA);
    Manager().NetworkUpdate();
    EXPECT_EQ(0, Manager().GetConnectionCount());
    EXPECT_EQ(1u, Peer().queued.size());
    // A script that stops the queue while a packet is handled stops the draining at once.
    Manager().SetMessageQueueRunning(true);
    Peer().Queue(MessageBytes().U8(kJoinRequest).I32(1).Done(), m_ClientB);
    HeardMessages().clear();
    struct StopOnConnect
    {
        static void Stop(Object*, int messageID, MessageData*)
        {
            if (messageID == kOnPlayerConnected.messageIndex)
                GetNetworkManager().SetMessageQueueRunning(false);
        }
    };
    GetMessageTable().Cleanup();
    GetMessageTable().Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
    GetMessageTable().SetFallbackHandler(g_MonoBehaviourClassRecord, &StopOnConnect::Stop, &AnswerCanHandle);
    GetMessageTable().ResolveHandlers();
    Manager().NetworkUpdate();
    EXPECT_EQ(1, Manager().GetConnectionCount());
    EXPECT_EQ(1u, Peer().queued.size());
}

TEST_F(NetworkManagerTest, DisconnectionsFromTheServicesAreNotPlayersLeaving)
{
    Manager().SetFacilitatorAddress(ServiceAddressAt(50005));
    Manager().SetConnectionTesterAddress(ServiceAddressAt(10737));
    Manager().SetProxyAddress(ServiceAddressAt(10746));
    Manager().SetDebugLevel(2);
    StartServer();
    Join(m_ClientA);
    Forget();
    Deliver({RakNetKit::ID_DISCONNECTION_NOTIFICATION}, ServiceAddressAt(10737));
    Deliver({RakNetKit::ID_CONNECTION_LOST}, ServiceAddressAt(10746));
    EXPECT_TRUE(LoggedAs(m_Log, "Lost connection to proxy server at 127.0.0.1:10746", kLogModeLog));
    Deliver({RakNetKit::ID_CONNECTION_LOST}, ServiceAddressAt(50005));
    EXPECT_TRUE(LoggedAs(m_Log, NetworkMessages::kReconnectingToFacilitator, kLogModeLog));
    ASSERT_EQ(1u, Peer().connections.size());
    EXPECT_EQ(50005, Peer().connections[0].port);
    EXPECT_TRUE(HeardMessages().empty());
    EXPECT_EQ(1, Manager().GetConnectionCount());

    Deliver({RakNetKit::ID_DISCONNECTION_NOTIFICATION}, m_ClientA);
    EXPECT_TRUE(LoggedAs(m_Log, "A client has disconnected from this server. Player ID 1, IP 127.0.0.1:31001", kLogModeLog));
    EXPECT_EQ(0, Manager().GetConnectionCount());
}

TEST_F(NetworkManagerTest, AClientThatLosesItsServerTellsItsScripts)
{
    BecomeClientOf(m_Server);
    Deliver({RakNetKit::ID_CONNECTION_LOST}, m_Server);
    EXPECT_TRUE(LoggedAs(m_Log, NetworkMessages::kServerDisconnected, kLogModeLog));
    EXPECT_EQ(std::vector<HeardMessage>({Heard("OnDisconnectedFromServer", 20)}), HeardMessages());
    EXPECT_EQ(kDisconnected, Manager().GetPeerType());
    EXPECT_EQ(0, Manager().GetConnectionCount());
}

TEST_F(NetworkManagerTest, OnlyAServerTakesIncomingConnections)
{
    BecomeClientOf(m_Server);
    // A tester waiting to reach this peer does not make another address the tester.
    const RakNetKit::SystemAddress tester = Address("127.0.0.1", 10737);
    Manager().SetConnectionTesterAddress(tester);
    Deliver({RakNetKit::ID_NEW_INCOMING_CONNECTION}, m_ClientB);
    EXPECT_TRUE(LoggedAs(m_Log, NetworkMessages::kIncomingButNotServer, kLogModeError));
    EXPECT_EQ(std::vector<RakNetKit::SystemAddress>({m_ClientB}), Peer().closed);
    EXPECT_EQ(kTestUndetermined, Manager().GetConnectionTestStatus());

    // The tester's own arrival ends the test and is not refused.
    Deliver({RakNetKit::ID_NEW_INCOMING_CONNECTION}, tester);
    EXPECT_EQ(kTestPublicConnectable, Manager().GetConnectionTestStatus());
    EXPECT_EQ(std::vector<RakNetKit::SystemAddress>({m_ClientB}), Peer().closed);
}

// A server that uses the proxy: relayed traffic arrives as 135 with the client's address.
class ProxiedServerTest : public NetworkManagerTest
{
protected:
    void SetUp() override
    {
        Manager().SetUseProxy(true);
        Manager().SetProxyAddress(m_Proxy);
        Manager().SetDebugLevel(1);
        ASSERT_EQ(0, Manager().InitializeServer(4, 25000, false));
        Deliver({RakNetKit::ID_CONNECTION_REQUEST_ACCEPTED}, m_Proxy);
        Forget();
    }
    std::vector<uint8_t> Relayed(const RakNetKit::SystemAddress& client, const std::vector<uint8_t>& inner)
    {
        return MessageBytes().U8(kProxyRelayed).Packed(client).Bytes(inner).Done();
    }

    const RakNetKit::SystemAddress m_Proxy = ServiceAddressAt(10746);
    const RakNetKit::SystemAddress m_Relayed = Address("10.9.8.7", 4000);
};

TEST_F(ProxiedServerTest, ARelayedJoinMakesAProxiedPlayerAnsweredThroughTheProxy)
{
    Deliver(Relayed(m_Relayed, MessageBytes().U8(kJoinRequest).I32(3).I32(1).Done()), m_Proxy);
    ASSERT_EQ(1, Manager().GetConnectionCount());
    const PlayerRecord& record = Manager().GetPlayers()[0];
    EXPECT_EQ(m_Relayed, record.address);
    EXPECT_EQ(1, record.relayedThroughProxy);
    EXPECT_EQ(std::vector<HeardMessage>({Heard("OnPlayerConnected", 1)}), HeardMessages());
    ASSERT_EQ(1u, Peer().SentTo(m_Proxy).size());
    EXPECT_EQ(MessageBytes()
                  .U8(kProxyForwardToClient)
                  .Packed(m_Relayed)
                  .U8(kPlayerInitialization)
                  .U32(1)
                  .U32(0)
                  .U32(1)
                  .U32(50)
                  .U32(2)
                  .U32(1)
                  .U32(2)
                  .Done(),
              Peer().SentTo(m_Proxy)[0].bytes);

    // The proxied client leaves through the proxy.
    HeardMessages().clear();
    Deliver(Relayed(m_Relayed, {RakNetKit::ID_DISCONNECTION_NOTIFICATION}), m_Proxy);
    EXPECT_EQ(std::vector<HeardMessage>({Heard("OnPlayerDisconnected", 1)}), HeardMessages());
    EXPECT_EQ(0, Manager().GetConnectionCount());
}

TEST_F(ProxiedServerTest, RelayedTrafficIsTakenOnlyFromTheAcceptedProxyAndOnlyForProxiedPlayers)
{
    Join(m_ClientA);
    Deliver(Relayed(m_Relayed, MessageBytes().U8(kJoinRequest).I32(3).I32(1).Done()), m_Proxy);
    ASSERT_EQ(2, Manager().GetConnectionCount());
    Forget();

    // A relayed 19 from a system that is not the proxy removes nothing, and the proxy stays.
    Deliver(Relayed(m_Relayed, {RakNetKit::ID_DISCONNECTION_NOTIFICATION}), m_ClientA);
    EXPECT_EQ(2, Manager().GetConnectionCount());
    EXPECT_EQ(m_Proxy, Manager().GetProxyAddress());
    EXPECT_TRUE(LoggedAs(m_Log, Formatted(NetworkMessages::kUnhandledMessageFormat, 135, "127.0.0.1:31001"), kLogModeError));

    // The proxy cannot speak for a client that joined straight.
    Forget();
    Deliver(Relayed(m_ClientA, {RakNetKit::ID_DISCONNECTION_NOTIFICATION}), m_Proxy);
    EXPECT_EQ(2, Manager().GetConnectionCount());
    EXPECT_TRUE(HeardMessages().empty());
    EXPECT_TRUE(LoggedAs(m_Log, Formatted(NetworkMessages::kUnhandledRelayedMessageFormat, 19, "127.0.0.1:10746"),
                         kLogModeError));

    // Too short to hold an inner identifier, or a time stamp without one: nothing is read past the end.
    Forget();
    Deliver(MessageBytes().U8(kProxyRelayed).Packed(m_Relayed).Done(), m_Proxy);
    EXPECT_TRUE(LoggedAs(m_Log, Formatted(NetworkMessages::kUnhandledRelayedMessageFormat, -1, "127.0.0.1:10746"),
                         kLogModeError));
    Forget();
    Deliver(Relayed(m_Relayed, MessageBytes().U8(27).U64(5).Done()), m_Proxy);
    EXPECT_TRUE(LoggedAs(m_Log, Formatted(NetworkMessages::kUnhandledRelayedMessageFormat, 27, "127.0.0.1:10746"),
                         kLogModeError));
    EXPECT_EQ(2, Manager().GetConnectionCount());
}

TEST(NetworkManagerProxy, RelayedTrafficBeforeTheProxyAcceptedIsRefused)
{
    ScriptMessageScope messages;
    ManagerScope scope;
    LogCapture log;
    const RakNetKit::SystemAddress proxy = ServiceAddressAt(10746);
    scope.manager->SetUseProxy(true);
    scope.manager->SetProxyAddress(proxy);
    ASSERT_EQ(0, scope.manager->InitializeServer(4, 25000, false));
    scope.peer->Queue(MessageBytes().U8(kProxyRelayed).Packed(Address("10.9.8.7", 4000)).U8(kJoinRequest).I32(3).I32(1).Done(),
                      proxy);
    scope.manager->NetworkUpdate();
    EXPECT_EQ(0, scope.manager->GetConnectionCount());
    EXPECT_EQ(1, log.Count(Formatted(NetworkMessages::kUnhandledMessageFormat, 135, "127.0.0.1:10746")));
}
} // namespace

namespace
{
TEST_F(NetworkManagerTest, TheServersOwnAllocationsCountUpAndTakeABatchMoreOnceTheMinimumIsReached)
{
    StartServer();
    const dynamic_array<int32_t>& owners = Manager().GetViewIDPool().GetBatchOwners();
    for (uint32_t expected = 1; expected <= 50; ++expected)
    {
        const NetworkViewID id = Manager().AllocateViewID();
        EXPECT_EQ(expected, id.m_ID);
        EXPECT_EQ(kAllocatedID, id.m_Type);
        EXPECT_EQ(3u, owners.size()) << "batches 0 to 2 cover the minimum of 100 until the 51st";
    }
    EXPECT_EQ(51u, Manager().AllocateViewID().m_ID);
    ASSERT_EQ(4u, owners.size());
    EXPECT_EQ(0, owners[3]) << "the server owns the batch it took";
    EXPECT_TRUE(Manager().IsViewIDMine(Manager().AllocateViewID()));
}
} // namespace

namespace
{
// An instantiation as the sender writes it, with the id count given and `ids` ids after it.
std::vector<uint8_t> InstantiationBytes(int32_t count, int ids)
{
    RakNetKit::BitStream stream;
    ValuePacker packer;
    packer.InitPlain(&stream, false);
    int32_t group = 0;
    packer.SerializeInt(group);
    for (int i = 0; i < 4; ++i)
    {
        int32_t word = 0x1234 + i;
        packer.SerializeInt(word);
    }
    char index = 0;
    packer.SerializeChar(index);
    Vector3f position(1.0f, 2.0f, 3.0f);
    packer.SerializeVector3(position, -1.0f);
    Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    packer.SerializeQuaternion(rotation, -1.0f);
    packer.SerializeInt(count);
    for (int i = 0; i < ids; ++i)
    {
        NetworkViewID id;
        id.SetAllocatedID(static_cast<uint32_t>(i + 1));
        packer.SerializeViewID(id);
    }
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

TEST_F(NetworkManagerTest, AnInstantiationWhoseIdCountTheStreamCannotHoldIsMalformed)
{
    const char* const malformed = NetworkMessages::kInstantiateMalformed;
    int refused = 0;
    for (int32_t count : {-1, 3, 1000000, 0x7FFFFFFF})
    {
        SCOPED_TRACE(count);
        const std::vector<uint8_t> bytes = InstantiationBytes(count, 2);
        RakNetKit::BitStream arrived(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        EXPECT_EQ(nullptr, Manager().InstantiateFromStream(arrived, Address("127.0.0.1", 25001), 0));
        EXPECT_EQ(++refused, m_Log.Count(malformed));
    }
    // Two ids that arrived get as far as the prefab look-up, which this manager has none for.
    const std::vector<uint8_t> bytes = InstantiationBytes(2, 2);
    RakNetKit::BitStream arrived(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    EXPECT_EQ(nullptr, Manager().InstantiateFromStream(arrived, Address("127.0.0.1", 25001), 0));
    EXPECT_EQ(refused, m_Log.Count(malformed));
    EXPECT_TRUE(m_Log.Contains(NetworkMessages::kInstantiateAssetMissing));
}
} // namespace

namespace
{
// The view id an internal destroy call carries, or the unassigned id when the bytes are no such call.
NetworkViewID* g_DestroyedID = nullptr;

void RecordDestroyedID(RakNetKit::RPCParameters* call)
{
    RakNetKit::BitStream stream(call->input, (call->numberOfBitsOfData + 7) / 8, false);
    g_DestroyedID->Read(stream);
}

NetworkViewID DestroyedID(const FakePeer::Sent& sent)
{
    NetworkViewID id;
    g_DestroyedID = &id;
    const char* error = DispatchSentCall(sent, NetworkInternalRPC::kNetworkDestroy, &RecordDestroyedID);
    EXPECT_EQ(nullptr, error) << (error != nullptr ? error : "");
    g_DestroyedID = nullptr;
    return id;
}

// A client destroys its own object: the server destroys its copy and passes the call to the
// others, never back to the client; another client may not destroy what it does not own.
TEST_F(NetworkManagerTest, AClientsDestroyReachesTheServerAndTheOthersButNotItself)
{
    StartServer();
    Join(m_ClientA);
    Join(m_ClientB);
    Join(m_ClientC);
    const int playerA = Manager().GetPlayerIDForAddress(m_ClientA);
    const dynamic_array<int32_t>& owners = Manager().GetViewIDPool().GetBatchOwners();
    uint32_t batchOfA = 0;
    for (uint32_t batch = 0; batch < owners.size(); ++batch)
    {
        if (owners[batch] == playerA)
            batchOfA = batch;
    }
    ASSERT_NE(0u, batchOfA);
    NetworkViewID id;
    id.SetAllocatedID(batchOfA * Manager().GetViewIDPool().GetBatchSize() + 1);
    ASSERT_EQ(playerA, Manager().GetViewIDPool().OwnerOf(id));
    Forget();

    FakePeer::Sent fromClient;
    {
        ManagerScope client;
        NetworkManager& manager = *client.manager;
        ASSERT_TRUE(BecomeClient(client, m_Server, static_cast<uint32_t>(playerA), batchOfA));
        ASSERT_TRUE(manager.IsViewIDMine(id));
        NetworkView* view = NewNetworkView(id);
        const int32_t gameObjectID = view->GetGameObject()->GetInstanceID();
        client.peer->sent.clear();
        manager.DestroyNetworkObject(id);
        EXPECT_EQ(nullptr, Object::FindByInstanceID(gameObjectID)) << "the client's own copy goes at once";
        ASSERT_EQ(1u, client.peer->sent.size());
        fromClient = client.peer->sent[0];
    }
    EXPECT_EQ(m_Server, fromClient.target);
    EXPECT_EQ(id, DestroyedID(fromClient));

    NetworkView* copy = NewNetworkView(id, kSyncOff);
    const int32_t copyID = copy->GetGameObject()->GetInstanceID();
    // Another client's request is refused and passed on to no one.
    Deliver(fromClient.bytes, m_ClientB);
    EXPECT_NE(nullptr, Object::FindByInstanceID(copyID));
    EXPECT_TRUE(Peer().sent.empty());
    char refusal[256];
    snprintf(refusal, sizeof(refusal), NetworkMessages::kRemoteDestroyNotOwnerFormat,
             Manager().GetPlayerIDForAddress(m_ClientB), id.ToString().c_str(), playerA);
    EXPECT_EQ(1, m_Log.Count(refusal));

    Forget();
    Deliver(fromClient.bytes, m_ClientA);
    EXPECT_EQ(nullptr, Object::FindByInstanceID(copyID));
    std::vector<RakNetKit::SystemAddress> targets;
    for (const FakePeer::Sent& sent : Peer().sent)
    {
        targets.push_back(sent.target);
        EXPECT_EQ(id, DestroyedID(sent));
    }
    EXPECT_EQ(std::vector<RakNetKit::SystemAddress>({m_ClientB, m_ClientC}), targets);
}
} // namespace

namespace
{
// The instantiation an internal call carries: its component index and view ids; false when the
// bytes are no such call.
struct SentInstantiation
{
    bool found = false;
    int componentIndex = -1;
    std::vector<NetworkViewID> ids;
    std::vector<uint8_t> arguments;
};

SentInstantiation* g_SentInstantiation = nullptr;

void RecordInstantiation(RakNetKit::RPCParameters* call)
{
    SentInstantiation& sent = *g_SentInstantiation;
    sent.found = true;
    sent.arguments.assign(call->input, call->input + (call->numberOfBitsOfData + 7) / 8);
    RakNetKit::BitStream stream(call->input, (call->numberOfBitsOfData + 7) / 8, false);
    ValuePacker packer;
    packer.InitPlain(&stream, true);
    int32_t word = 0;
    for (int i = 0; i < 5; ++i)
        packer.SerializeInt(word);
    char index = 0;
    packer.SerializeChar(index);
    sent.componentIndex = static_cast<uint8_t>(index);
    Vector3f position;
    Quaternionf rotation;
    packer.SerializeVector3(position, -1.0f);
    packer.SerializeQuaternion(rotation, -1.0f);
    int32_t count = 0;
    packer.SerializeInt(count);
    for (int32_t i = 0; i < count && packer.IsOK(); ++i)
    {
        NetworkViewID id;
        packer.SerializeViewID(id);
        sent.ids.push_back(id);
    }
}

SentInstantiation InstantiationIn(const FakePeer::Sent& sent)
{
    SentInstantiation found;
    g_SentInstantiation = &found;
    DispatchSentCall(sent, NetworkInternalRPC::kNetworkInstantiate, &RecordInstantiation);
    g_SentInstantiation = nullptr;
    return found;
}

// Prefabs are loaded objects: their ids are positive.
int32_t g_NextPrefabObjectID = 700000;

Object* NewPrefabObject(const ClassRecord& record)
{
    g_NextPrefabObjectID += 2;
    Object* object = Object::CreateByFactory(&record, g_NextPrefabObjectID, kMemBaseObject, kCreateAndRegister);
    object->ResetToDefaults();
    return object;
}

void AddNetworkView(GameObject& gameObject)
{
    NetworkView* view = static_cast<NetworkView*>(NewPrefabObject(g_NetworkViewClassRecord));
    gameObject.AppendComponentPair(*view);
    view->SetStateSynchronization(kSyncOff);
}

std::vector<NetworkViewID> ViewIDsOf(const GameObject& gameObject)
{
    std::vector<NetworkViewID> ids;
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (component->IsDerivedFrom(g_NetworkViewClassRecord))
            ids.push_back(static_cast<NetworkView*>(component)->GetViewID());
    }
    return ids;
}

// A prefab of a transform and three views, instantiated by its third component: every player
// hears of it with three ids, a late joiner too, and a receiver whose prefab has one view more
// still makes it but says the ids do not match.
TEST_F(NetworkManagerTest, APrefabWithThreeViewsIsInstantiatedEverywhereWithThreeIds)
{
    StartServer();
    Join(m_ClientA);
    Join(m_ClientB);
    GameObject& prefab = *static_cast<GameObject*>(NewPrefabObject(g_GameObjectClassRecord));
    prefab.SetName("Prefab");
    prefab.AppendComponentPair(*static_cast<Component*>(NewPrefabObject(g_TransformClassRecord)));
    AddNetworkView(prefab);
    AddNetworkView(prefab);
    AddNetworkView(prefab);
    ASSERT_EQ(4u, prefab.GetComponentCount());
    Manager().GetAssetToPrefab()[GUID(5, 6, 7, 8)].instanceID = prefab.GetInstanceID();
    Manager().AfterLoad(kAfterLoadFromSerializedFile);
    Forget();

    Object* made = Manager().Instantiate(*prefab.GetComponentAtIndex(2), Vector3f(1.0f, 2.0f, 3.0f),
                                         Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), 0);
    ASSERT_NE(nullptr, made);
    ASSERT_TRUE(made->IsDerivedFrom(g_NetworkViewClassRecord)) << "the component's clone is returned";
    GameObject& clone = *static_cast<NetworkView*>(made)->GetGameObject();
    EXPECT_NE(&prefab, &clone);
    EXPECT_EQ(2, clone.GetComponentIndex(static_cast<Component*>(made)));
    std::vector<NetworkViewID> expected(3);
    for (uint32_t i = 0; i < 3; ++i)
        expected[i].SetAllocatedID(i + 1);
    EXPECT_EQ(expected, ViewIDsOf(clone));

    std::vector<RakNetKit::SystemAddress> targets;
    for (const FakePeer::Sent& sent : Peer().sent)
    {
        const SentInstantiation call = InstantiationIn(sent);
        ASSERT_TRUE(call.found);
        EXPECT_EQ(2, call.componentIndex);
        EXPECT_EQ(expected, call.ids);
        targets.push_back(sent.target);
    }
    EXPECT_EQ(std::vector<RakNetKit::SystemAddress>({m_ClientA, m_ClientB}), targets);

    // The late joiner gets the buffered call.
    Forget();
    Join(m_ClientC);
    SentInstantiation replayed;
    for (const FakePeer::Sent& sent : Peer().SentTo(m_ClientC))
    {
        if (!replayed.found)
            replayed = InstantiationIn(sent);
    }
    ASSERT_TRUE(replayed.found);
    EXPECT_EQ(expected, replayed.ids);

    // A receiver whose prefab has a fourth view.
    AddNetworkView(prefab);
    Forget();
    RakNetKit::BitStream arrived(replayed.arguments.data(), static_cast<uint32_t>(replayed.arguments.size()), false);
    Object* received = Manager().InstantiateFromStream(arrived, m_ClientA, 0);
    ASSERT_NE(nullptr, received);
    EXPECT_EQ(1, m_Log.Count(NetworkMessages::kInstantiateViewCountMismatch));
    GameObject& receivedObject = *static_cast<NetworkView*>(received)->GetGameObject();
    const std::vector<NetworkViewID> receivedIDs = ViewIDsOf(receivedObject);
    ASSERT_EQ(4u, receivedIDs.size());
    EXPECT_EQ(expected, std::vector<NetworkViewID>(receivedIDs.begin(), receivedIDs.begin() + 3));
    EXPECT_EQ(NetworkViewID::GetUnassigned(), receivedIDs[3]);

    DestroyObjectWithRules(&receivedObject, false);
    DestroyObjectWithRules(&clone, false);
    DestroyObjectWithRules(&prefab, false);
}
} // namespace
