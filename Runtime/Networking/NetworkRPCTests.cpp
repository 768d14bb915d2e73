// RPC sending, relay and buffering over a peer the tests drive: who gets a call, with which time
// stamp and prefix, what the server keeps for late joiners and how it is removed, and how the
// arriving calls of script RPC names are passed on.
#include "Runtime/Networking/NetworkManager.h"

#include "Platform/RakNetKit/RPCFacility.h"
#include "Runtime/Networking/NetworkMessages.h"
#include "Runtime/Networking/Testing/NetworkTestSupport.h"
#include "Runtime/Networking/Testing/NetworkTestValues.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace NetworkTestSupport;

namespace
{
// A call as its receiver's facility hands it to the handler.
struct ReceivedCall
{
    std::string name;
    bool hasTimestamp = false;
    uint64_t timestamp = 0;
    uint32_t bits = 0;
    std::vector<uint8_t> arguments;
};

ReceivedCall* g_DecodedCall = nullptr;

void RecordDecodedCall(RakNetKit::RPCParameters* call)
{
    g_DecodedCall->name = call->functionName;
    g_DecodedCall->hasTimestamp = call->hasTimestamp;
    g_DecodedCall->timestamp = call->remoteTimestamp;
    g_DecodedCall->bits = call->numberOfBitsOfData;
    g_DecodedCall->arguments.assign(call->input, call->input + (call->numberOfBitsOfData + 7) / 8);
}

// Decodes a sent call after its prefix bytes (0, 1 for 133, 7 for 134 and an address).
ReceivedCall Decode(const FakePeer::Sent& sent, uint32_t prefixBytes = 0)
{
    ReceivedCall call;
    g_DecodedCall = &call;
    const char* error = DispatchSentCall(sent, "R", &RecordDecodedCall, prefixBytes);
    EXPECT_EQ(nullptr, error) << (error != nullptr ? error : "");
    g_DecodedCall = nullptr;
    return call;
}

// The network clock of these tests: a time they give the code.
uint64_t g_NetworkNow = 0;
uint64_t TestNetworkClock()
{
    return g_NetworkNow;
}

RakNetKit::BitStream& Arguments(RakNetKit::BitStream& stream)
{
    stream.Reset();
    stream.Write(static_cast<int32_t>(0x01020304));
    stream.WriteBit(true);
    return stream;
}

class NetworkRPCTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_NetworkNow = 500000;
        SetNetworkTimeClock(&TestNetworkClock);
        ASSERT_EQ(0, Manager().InitializeServer(4, 25000, false));
        for (const RakNetKit::SystemAddress& client : {m_A, m_B, m_C})
            Deliver(MessageBytes().U8(kJoinRequest).I32(1).Done(), client);
        Peer().sent.clear();
        HeardMessages().clear();
        m_Log.Clear();
    }
    void TearDown() override { SetNetworkTimeClock(nullptr); }
    NetworkManager& Manager() { return *m_Scope.manager; }
    FakePeer& Peer() { return *m_Scope.peer; }
    void Deliver(const std::vector<uint8_t>& bytes, const RakNetKit::SystemAddress& sender)
    {
        Peer().Queue(bytes, sender);
        Manager().NetworkUpdate();
    }
    std::vector<RakNetKit::SystemAddress> CallTargets() const
    {
        std::vector<RakNetKit::SystemAddress> targets;
        for (const FakePeer::Sent& sent : m_Scope.peer->sent)
            targets.push_back(sent.target);
        return targets;
    }

    ScriptMessageScope m_Messages;
    ManagerScope m_Scope;
    LogCapture m_Log;
    RakNetKit::BitStream m_Arguments;
    const RakNetKit::SystemAddress m_A = Address("127.0.0.1", 31001);
    const RakNetKit::SystemAddress m_B = Address("127.0.0.1", 31002);
    const RakNetKit::SystemAddress m_C = Address("127.0.0.1", 31003);
};

TEST_F(NetworkRPCTest, AServersCallReachesThePlayersThatMaySeeItsGroup)
{
    Manager().SetSendingEnabled(2, 1, false);
    g_NetworkNow = 612345;
    Manager().PerformRPC("R", kRPCAll, Arguments(m_Arguments), TestAllocatedID(7), 1);
    EXPECT_EQ(std::vector<RakNetKit::SystemAddress>({m_A, m_C}), CallTargets());
    for (const FakePeer::Sent& sent : Peer().sent)
    {
        EXPECT_EQ(RakNetKit::RELIABLE_ORDERED, sent.reliability);
        EXPECT_EQ(RakNetKit::HIGH_PRIORITY, sent.priority);
        EXPECT_EQ(0, sent.channel);
        EXPECT_FALSE(sent.broadcast);
        const ReceivedCall call = Decode(sent);
        EXPECT_EQ("R", call.name);
        EXPECT_TRUE(call.hasTimestamp);
        EXPECT_EQ(call.timestamp, 612345u) << "the network clock's time of the call";
        EXPECT_EQ(33u, call.bits);
    }
    // Group 0 goes to all three; nothing was buffered.
    Peer().sent.clear();
    Manager().PerformRPC("R", kRPCOthers, Arguments(m_Arguments), TestAllocatedID(7), 0);
    EXPECT_EQ(std::vector<RakNetKit::SystemAddress>({m_A, m_B, m_C}), CallTargets());
    EXPECT_TRUE(Manager().GetRPCBuffer().empty());
}

TEST_F(NetworkRPCTest, BufferedCallsReachLateJoinersWithTheReplaysTime)
{
    Manager().SetDebugLevel(1);
    Manager().PerformRPC("R", kRPCAll | kRPCBuffered, Arguments(m_Arguments), TestAllocatedID(7), 1);
    ASSERT_EQ(1u, Manager().GetRPCBuffer().size());
    const BufferedRPC& entry = *Manager().GetRPCBuffer()[0];
    EXPECT_EQ("R", std::string(entry.name.c_str()));
    EXPECT_EQ(0, entry.sender);
    EXPECT_EQ(1, entry.group);
    EXPECT_EQ(TestAllocatedID(7), entry.viewID);
    // The copy is padded to whole bytes.
    EXPECT_EQ(40u, entry.arguments.GetNumberOfBitsUsed());
    EXPECT_EQ(1, m_Log.Count("Added RPC 'R' to buffer."));

    EXPECT_EQ(Decode(Peer().sent[0]).timestamp, 500000u);
    g_NetworkNow = 500030;
    Peer().sent.clear();
    const RakNetKit::SystemAddress late = Address("127.0.0.1", 31004);
    Deliver(MessageBytes().U8(kJoinRequest).I32(1).Done(), late);
    const std::vector<FakePeer::Sent> toLate = Peer().SentTo(late);
    ASSERT_EQ(2u, toLate.size());
    EXPECT_EQ(kPlayerInitialization, toLate[0].bytes[0]);
    const ReceivedCall replayed = Decode(toLate[1]);
    EXPECT_EQ("R", replayed.name);
    EXPECT_EQ(replayed.timestamp, 500030u) << "the replay's time, not the call's";
    EXPECT_EQ(40u, replayed.bits);
}

TEST_F(NetworkRPCTest, AClientsCallIsRelayedWithItsTimeAndBufferedAsItsOwn)
{
    Manager().RelayRPC("R", kRPCOthers | kRPCBuffered, TestAllocatedID(60), 0, 1234, m_A, Arguments(m_Arguments));
    EXPECT_EQ(std::vector<RakNetKit::SystemAddress>({m_B, m_C}), CallTargets());
    for (const FakePeer::Sent& sent : Peer().sent)
        EXPECT_EQ(1234u, Decode(sent).timestamp);
    ASSERT_EQ(1u, Manager().GetRPCBuffer().size());
    EXPECT_EQ(1, Manager().GetRPCBuffer()[0]->sender);
    // Calls for the server alone go nowhere else.
    Peer().sent.clear();
    Manager().RelayRPC("R", kRPCServer, TestAllocatedID(60), 0, 1234, m_A, Arguments(m_Arguments));
    EXPECT_TRUE(Peer().sent.empty());
}

TEST_F(NetworkRPCTest, ACallForOnePlayerReachesItsTargetWhateverItsGroups)
{
    Manager().SetSendingEnabled(3, 0, false);
    Manager().RelayRPCToPlayer("R", Arguments(m_Arguments), 3);
    EXPECT_EQ(std::vector<RakNetKit::SystemAddress>({m_C}), CallTargets());
    Peer().sent.clear();
    Manager().RelayRPCToPlayer("R", Arguments(m_Arguments), 9);
    EXPECT_TRUE(Peer().sent.empty());
    EXPECT_EQ(1, m_Log.Count("Couldn't relay RPC call 'R' because the player 9 is not connected"));

    // Sent by the view's RPC to one player: the player's sending groups count here.
    const PlayerRecord target = *Manager().FindPlayerRecord(3);
    Manager().SendRPCToPlayer("R", target, Arguments(m_Arguments), 0);
    EXPECT_TRUE(Peer().sent.empty());
    Manager().SendRPCToPlayer("R", target, Arguments(m_Arguments), 1);
    EXPECT_EQ(std::vector<RakNetKit::SystemAddress>({m_C}), CallTargets());
}

TEST_F(NetworkRPCTest, ADepartingPlayerIsLeftOutOfCallsItsScriptsSend)
{
    struct CallOnDeparture
    {
        static void Call(Object*, int messageID, MessageData*)
        {
            if (messageID != kOnPlayerDisconnected.messageIndex)
                return;
            RakNetKit::BitStream arguments;
            GetNetworkManager().PerformRPC("R", kRPCOthers, Arguments(arguments), TestAllocatedID(7), 0);
        }
    };
    GetMessageTable().Cleanup();
    GetMessageTable().Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
    GetMessageTable().SetFallbackHandler(g_MonoBehaviourClassRecord, &CallOnDeparture::Call, &AnswerCanHandle);
    GetMessageTable().ResolveHandlers();
    Deliver({RakNetKit::ID_DISCONNECTION_NOTIFICATION}, m_B);
    EXPECT_EQ(std::vector<RakNetKit::SystemAddress>({m_A, m_C}), CallTargets());
    EXPECT_EQ(2, Manager().GetConnectionCount());
}

TEST_F(NetworkRPCTest, RemovalMatchesGroupViewAndSender)
{
    Manager().SetDebugLevel(1);
    Manager().AddRPCToBuffer("R", 0, TestAllocatedID(7), 3, Arguments(m_Arguments));
    Manager().AddRPCToBuffer("R", 1, TestAllocatedID(8), 2, Arguments(m_Arguments));
    Manager().AddRPCToBuffer("R", 1, TestAllocatedID(7), 2, Arguments(m_Arguments));
    m_Log.Clear();
    // Bit 2 only: nothing of group 3.
    Manager().RemoveRPCs(0, NetworkViewID(), 1u << 2);
    EXPECT_EQ(3u, Manager().GetRPCBuffer().size());
    EXPECT_EQ(1, m_Log.Count("0 RPC function were removed with RemoveRPC"));
    Manager().RemoveRPCs(1, TestAllocatedID(8), 1u << 2);
    ASSERT_EQ(2u, Manager().GetRPCBuffer().size());
    EXPECT_EQ(1, m_Log.Count("RPC R with AllocatedID: 8, player ID 1 and group 2, removed from RPC buffer."));
    Manager().RemoveRPCs(-1, NetworkViewID(), 0xFFFFFFFFu);
    EXPECT_TRUE(Manager().GetRPCBuffer().empty());
    EXPECT_EQ(1, m_Log.Count("2 RPC function were removed with RemoveRPC"));
}

TEST_F(NetworkRPCTest, AClientsRemovalRequestIsCarriedOutByTheServer)
{
    Manager().AddRPCToBuffer("R", 1, TestAllocatedID(60), 0, Arguments(m_Arguments));
    Manager().AddRPCToBuffer("R", 2, TestAllocatedID(110), 0, Arguments(m_Arguments));
    Deliver(MessageBytes().U8(kRemoveRPCsMessage).I32(2).ViewID(NetworkViewID()).U32(1).Done(), m_A);
    ASSERT_EQ(1u, Manager().GetRPCBuffer().size());
    EXPECT_EQ(1, Manager().GetRPCBuffer()[0]->sender);
    // A request cut short reads zeros: a mask of nothing removes nothing.
    Deliver(MessageBytes().U8(kRemoveRPCsMessage).I32(-1).Done(), m_A);
    EXPECT_EQ(1u, Manager().GetRPCBuffer().size());
}

TEST(NetworkRPCClient, AClientAsksTheServerToRemoveAndSendsCallsThroughTheProxyWhenItMay)
{
    ScriptMessageScope messages;
    ManagerScope scope;
    NetworkManager& manager = *scope.manager;
    const RakNetKit::SystemAddress server = Address("127.0.0.1", 25000);
    ASSERT_TRUE(BecomeClient(scope, server));
    scope.peer->sent.clear();

    manager.RemoveRPCs(-1, TestAllocatedID(60), 0xFFFFFFFFu);
    ASSERT_EQ(1u, scope.peer->sent.size());
    EXPECT_EQ(server, scope.peer->sent[0].target);
    EXPECT_EQ(MessageBytes().U8(kRemoveRPCsMessage).I32(-1).ViewID(TestAllocatedID(60)).U32(0xFFFFFFFFu).Done(),
              scope.peer->sent[0].bytes);

    // Through the proxy (which is the server's address now) with 133 in front, unless the group
    // may not be sent to the server: then straight.
    RakNetKit::BitStream arguments;
    manager.SetUseProxy(true);
    manager.SetProxyAddress(server);
    scope.peer->sent.clear();
    manager.PerformRPC("R", kRPCAll, Arguments(arguments), TestAllocatedID(60), 4);
    ASSERT_EQ(1u, scope.peer->sent.size());
    EXPECT_EQ(kProxyForwardFromClient, scope.peer->sent[0].bytes[0]);
    EXPECT_EQ("R", Decode(scope.peer->sent[0], 1).name);
    manager.SetSendingEnabled(0, 4, false);
    scope.peer->sent.clear();
    manager.PerformRPC("R", kRPCAll, Arguments(arguments), TestAllocatedID(60), 4);
    ASSERT_EQ(1u, scope.peer->sent.size());
    EXPECT_EQ(RakNetKit::ID_TIMESTAMP, scope.peer->sent[0].bytes[0]);
    EXPECT_TRUE(manager.GetRPCBuffer().empty());
}

// A server using the proxy passes calls for proxied players through it.
TEST(NetworkRPCProxy, ProxiedPlayersGetTheirCallsWrappedForTheProxy)
{
    ScriptMessageScope messages;
    ManagerScope scope;
    NetworkManager& manager = *scope.manager;
    const RakNetKit::SystemAddress proxy = ServiceAddressAt(10746);
    const RakNetKit::SystemAddress relayed = Address("10.9.8.7", 4000);
    manager.SetUseProxy(true);
    manager.SetProxyAddress(proxy);
    ASSERT_EQ(0, manager.InitializeServer(4, 25000, false));
    scope.peer->Queue({RakNetKit::ID_CONNECTION_REQUEST_ACCEPTED}, proxy);
    scope.peer->Queue(MessageBytes().U8(kProxyRelayed).Packed(relayed).U8(kJoinRequest).I32(3).I32(1).Done(), proxy);
    manager.NetworkUpdate();
    manager.NetworkUpdate();
    ASSERT_EQ(1, manager.GetConnectionCount());
    scope.peer->sent.clear();

    RakNetKit::BitStream arguments;
    manager.PerformRPC("R", kRPCOthers, Arguments(arguments), TestAllocatedID(7), 0);
    ASSERT_EQ(1u, scope.peer->sent.size());
    const FakePeer::Sent& sent = scope.peer->sent[0];
    EXPECT_EQ(proxy, sent.target);
    const std::vector<uint8_t> prefix = MessageBytes().U8(kProxyForwardToClient).Packed(relayed).Done();
    EXPECT_EQ(prefix, std::vector<uint8_t>(sent.bytes.begin(), sent.bytes.begin() + 7));
    EXPECT_EQ("R", Decode(sent, 7).name);
}

// Arriving calls of script RPC names: the receive handler's header and the manager's relay.
class IncomingRPCTest : public NetworkRPCTest
{
protected:
    void SetUp() override
    {
        NetworkRPCTest::SetUp();
        RegisterScriptRPC("R");
    }
    // A client's call as its facility sends it, arriving from the client.
    void Arrive(const RakNetKit::SystemAddress& from, const RakNetKit::BitStream& parameters)
    {
        FakePeer client;
        client.active = true;
        const uint64_t time = 900;
        ASSERT_TRUE(client.GetRPCFacility().Call("R", &parameters, RakNetKit::HIGH_PRIORITY,
                                                 RakNetKit::RELIABLE_ORDERED, 0, m_Server, false, &time));
        Deliver(client.sent[0].bytes, from);
    }

    const RakNetKit::SystemAddress m_Server = Address("127.0.0.1", 25000);
};

TEST_F(IncomingRPCTest, ARelayRequestGoesToItsTargetWithTheFlagCleared)
{
    RakNetKit::BitStream parameters;
    TestAllocatedID(60).Write(parameters);
    const uint8_t mode = kRPCOnePlayer;
    parameters.WriteBits(&mode, 3, true);
    parameters.Write1();
    parameters.Write(static_cast<int32_t>(3));
    parameters.Write(static_cast<uint16_t>(0xBEEF));
    Arrive(m_A, parameters);

    ASSERT_EQ(std::vector<RakNetKit::SystemAddress>({m_C}), CallTargets());
    RakNetKit::BitStream expected;
    TestAllocatedID(60).Write(expected);
    expected.WriteBits(&mode, 3, true);
    expected.Write0();
    expected.Write(static_cast<uint16_t>(0xBEEF));
    const ReceivedCall call = Decode(Peer().sent[0]);
    EXPECT_EQ(expected.GetNumberOfBitsUsed(), call.bits);
    EXPECT_EQ(std::vector<uint8_t>(expected.GetData(), expected.GetData() + expected.GetNumberOfBytesUsed()),
              call.arguments);
}

TEST_F(IncomingRPCTest, CallsForMissingViewsOrDisabledGroupsAreDropped)
{
    RakNetKit::BitStream parameters;
    TestAllocatedID(999).Write(parameters);
    const uint8_t mode = kRPCOthers;
    parameters.WriteBits(&mode, 3, true);
    Arrive(m_A, parameters);
    EXPECT_TRUE(Peer().sent.empty());
    EXPECT_EQ(1, m_Log.Count("Could't invoke RPC function 'R' because the networkView 'AllocatedID: 999' doesn't exist"));

    // A view whose group the sender may not send: the info line, nothing passed on.
    NetworkView* view = NewNetworkView(TestAllocatedID(60), kSyncOff, 5);
    Manager().SetDebugLevel(1);
    Manager().SetReceivingEnabled(1, 5, false);
    RakNetKit::BitStream forView;
    TestAllocatedID(60).Write(forView);
    forView.WriteBits(&mode, 3, true);
    Arrive(m_A, forView);
    EXPECT_TRUE(Peer().sent.empty());
    EXPECT_EQ(1, m_Log.Count("RPC R is ignored since the group of the network view is disabled."));
    // Allowed: the others get the whole call, the caller's time kept.
    Manager().SetReceivingEnabled(1, 5, true);
    Arrive(m_A, forView);
    EXPECT_EQ(std::vector<RakNetKit::SystemAddress>({m_B, m_C}), CallTargets());
    const ReceivedCall passed = Decode(Peer().sent[0]);
    EXPECT_EQ(forView.GetNumberOfBitsUsed(), passed.bits);
    EXPECT_EQ(900u, passed.timestamp);
    DestroyObjectWithRules(view->GetGameObject(), false);
}
} // namespace
