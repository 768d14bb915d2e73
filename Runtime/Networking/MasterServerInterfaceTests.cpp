// The master server interface against the test master server on 127.0.0.1: a running server
// registers its host row over its own connection, and a query lists the row with the host's GUID;
// and host lists whose rows or address cells are malformed.

#include "Platform/RakNetKit/BitStream.h"
#include "Platform/RakNetKit/LightweightDatabase.h"
#include "Platform/RakNetKit/MessageIdentifiers.h"
#include "Platform/RakNetKit/RakPeerInterface.h"
#include "Runtime/Mono/Behaviour/Testing/BehaviourTestSupport.h"
#include "Runtime/Networking/MasterServerInterface.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/Testing/NetworkTestSupport.h"
#include "Tools/Testing/LogCapture.h"
#include "Tools/Testing/NetworkServices/NetworkServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <unistd.h>

namespace
{
using namespace NetworkTestSupport;

class MasterServerInterfaceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Service.Start());
        m_Services.Add(m_Service);
        ASSERT_TRUE(m_Services.Start());
        m_Previous = GetGlobalManagerOrNull(kMasterServerInterfaceSlot);
        m_Interface = static_cast<MasterServerInterface*>(
            Object::CreateByFactory(&g_MasterServerInterfaceClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Interface);
        m_Interface->ResetToDefaults();
        SetGlobalManager(kMasterServerInterfaceSlot, m_Interface);
        m_Interface->GetMasterServerAddress() = m_Service.GetAddress();
    }
    void TearDown() override
    {
        m_Scope.manager->Disconnect(0, true);
        SetNetworkWallClock(nullptr);
        SetGlobalManager(kMasterServerInterfaceSlot, m_Previous);
        if (m_Interface != nullptr)
            DestroyObjectNow(m_Interface);
        m_Services.Stop();
    }

    // Frames of the manager and the interface until `done` holds, within the answer time.
    template<class Done>
    bool RunFrames(const Done& done)
    {
        if (done())
            return true;
        return StepUntil(
            [this] {
                m_Scope.manager->NetworkUpdate();
                m_Interface->NetworkUpdate();
            },
            done);
    }

    ManagerScope m_Scope{false};
    NetworkServices::MasterServer m_Service;
    NetworkServices::ServiceThread m_Services;
    MasterServerInterface* m_Interface = nullptr;
    Object* m_Previous = nullptr;
};

// A host that plays counts itself among the players and the limit; a dedicated one does not.
TEST_F(MasterServerInterfaceTest, ADedicatedHostLeavesItselfOutOfItsCounts)
{
    ASSERT_EQ(0, m_Scope.manager->InitializeServer(8, 20000 + getpid() % 20000, false));
    m_Interface->SetDedicatedServer(true);
    m_Interface->RegisterHost("ZanthDedicatedGame", "Cube arena", "");
    ASSERT_TRUE(RunFrames([this] { return m_Service.CountRows("ZanthDedicatedGame") == 1; }));
    m_Interface->RequestHostList("ZanthDedicatedGame");
    ASSERT_TRUE(RunFrames([this] { return m_Interface->PollHostList().size() == 1; }));
    EXPECT_EQ(0, m_Interface->PollHostList()[0].connectedPlayers);
    EXPECT_EQ(8, m_Interface->PollHostList()[0].playerLimit);
}

TEST_F(MasterServerInterfaceTest, ARegisteredHostIsListedWithItsGUID)
{
    const int port = 20000 + getpid() % 20000;
    ASSERT_EQ(0, m_Scope.manager->InitializeServer(8, port, false));
    m_Interface->RegisterHost("ZanthTestGame", "Cube arena", "a comment");
    ASSERT_TRUE(RunFrames([this] { return m_Service.CountRows("ZanthTestGame") == 1; }));
    EXPECT_TRUE(m_Interface->IsRegistered());

    m_Interface->RequestHostList("ZanthTestGame");
    ASSERT_TRUE(RunFrames([this] { return m_Interface->PollHostList().size() == 1; }));
    const HostData host = m_Interface->PollHostList()[0];
    EXPECT_EQ("Cube arena", std::string(host.gameName.c_str()));
    EXPECT_EQ("a comment", std::string(host.comment.c_str()));
    EXPECT_EQ("ZanthTestGame", std::string(host.gameType.c_str()));
    EXPECT_EQ(port, host.port);
    EXPECT_EQ(1, host.connectedPlayers);
    EXPECT_EQ(9, host.playerLimit);
    EXPECT_FALSE(host.passwordProtected);
    EXPECT_FALSE(host.ipAddresses.empty());
    EXPECT_EQ(std::string(m_Scope.manager->GetLocalGUID().c_str()), std::string(host.guid.c_str()));

    // Scripts get the same record, field by field.
    std::string addresses;
    for (const LabelledString& address : host.ipAddresses)
        addresses += (addresses.empty() ? "" : ",") + std::string(address.c_str());
    const std::string expected = "1 False|ZanthTestGame|Cube arena|1|9|" + addresses + "|" + std::to_string(port) +
                                 "|False|a comment|" + host.guid.c_str();
    ScriptingClassPtr checks = ScriptingFindClass("NetworkBindingTests.dll", "ZanthTests", "NetworkBindingChecks");
    ASSERT_NE(nullptr, checks);
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr listed = BehaviourTestSupport::CallManagedMethod(
        checks, nullptr, "HostList", 0, [](ManagedArgumentList&) {}, &exception);
    ASSERT_EQ(nullptr, exception);
    ASSERT_NE(nullptr, listed);
    EXPECT_EQ(expected, ScriptingStringToUtf8(listed));
}

int64_t g_MasterTestClockSeconds = 1000;

int64_t MasterTestClock()
{
    return g_MasterTestClockSeconds;
}

// A host's row is updated in place once more than its update rate of 10 s passed: after a join, the
// row names the new player count under the same row id.
TEST_F(MasterServerInterfaceTest, AHostUpdatesItsRowMoreThanTenSecondsLaterWithItsRowID)
{
    g_MasterTestClockSeconds = 1000;
    SetNetworkWallClock(&MasterTestClock);
    const int port = 20000 + getpid() % 20000;
    ASSERT_EQ(0, m_Scope.manager->InitializeServer(8, port, false));
    m_Interface->RegisterHost("ZanthUpdatedGame", "Cube arena", "");
    ASSERT_TRUE(RunFrames(
        [this] { return m_Service.CountRows("ZanthUpdatedGame") == 1 && m_Interface->GetRowID() != -1; }));
    const int32_t rowID = m_Interface->GetRowID();
    const uint32_t updates = m_Service.CountHandled(RakNetKit::ID_DATABASE_UPDATE_ROW);

    // A player joins with a peer of its own.
    RakNetKit::RakPeerInterface* player = CreateNetworkPeer();
    ASSERT_TRUE(player->Startup(1, 0, 1, nullptr));
    ASSERT_TRUE(player->Connect("127.0.0.1", static_cast<uint16_t>(port), "", 0));
    EXPECT_TRUE(RunFrames([this, player] {
        for (RakNetKit::Packet* packet = player->Receive(); packet != nullptr; packet = player->Receive())
        {
            if (packet->length > 0 && packet->data[0] == RakNetKit::ID_CONNECTION_REQUEST_ACCEPTED)
            {
                RakNetKit::BitStream request;
                request.Write(static_cast<uint8_t>(kJoinRequest));
                request.Write(static_cast<int32_t>(1));
                player->Send(request, RakNetKit::HIGH_PRIORITY, RakNetKit::RELIABLE_ORDERED, 0, packet->systemAddress,
                             false);
            }
            player->DeallocatePacket(packet);
        }
        return m_Scope.manager->GetConnectionCount() == 1;
    }));

    // Ten seconds are not more than the rate.
    g_MasterTestClockSeconds += 10;
    int frames = 0;
    RunFrames([&frames] { return ++frames > 100; });
    EXPECT_EQ(updates, m_Service.CountHandled(RakNetKit::ID_DATABASE_UPDATE_ROW));
    g_MasterTestClockSeconds += 1;
    EXPECT_TRUE(RunFrames(
        [this, updates] { return m_Service.CountHandled(RakNetKit::ID_DATABASE_UPDATE_ROW) == updates + 1; }));
    EXPECT_EQ(rowID, m_Interface->GetRowID());
    EXPECT_EQ(1u, m_Service.CountRows("ZanthUpdatedGame"));

    m_Interface->RequestHostList("ZanthUpdatedGame");
    ASSERT_TRUE(RunFrames([this] { return m_Interface->PollHostList().size() == 1; }));
    EXPECT_EQ(2, m_Interface->PollHostList()[0].connectedPlayers);
    player->Shutdown(0, 0, RakNetKit::LOW_PRIORITY);
    DestroyNetworkPeer(player);
}
// A registered host that its master server sends on to another registers there: its row appears
// at the new master server, which had none, and the old one drops the row with the host's
// connection; the interface names the new master server from then on. The redirect comes two
// seconds of the network's wall clock after the registration: a registration within a second of
// the last is not made.
TEST_F(MasterServerInterfaceTest, AHostRedirectedByItsMasterServerRegistersAtTheNewOne)
{
    g_MasterTestClockSeconds = 1000;
    SetNetworkWallClock(&MasterTestClock);
    NetworkServices::MasterServer other;
    NetworkServices::ServiceThread otherThread;
    ASSERT_TRUE(other.Start());
    otherThread.Add(other);
    ASSERT_TRUE(otherThread.Start());
    const int port = 20000 + getpid() % 20000;
    ASSERT_EQ(0, m_Scope.manager->InitializeServer(8, port, false));
    m_Interface->RegisterHost("ZanthRedirectedGame", "Cube arena", "");
    ASSERT_TRUE(RunFrames([this] { return m_Service.CountRows("ZanthRedirectedGame") == 1; }));
    EXPECT_EQ(0u, other.CountRows("ZanthRedirectedGame"));
    g_MasterTestClockSeconds += 2;

    // The host registers over its own connection, from the port it serves on.
    ASSERT_TRUE(m_Service.SendRedirect(Address("127.0.0.1", static_cast<uint16_t>(port)), other.GetAddress(),
                                       m_Service.GetAddress()));
    EXPECT_TRUE(RunFrames([&] { return other.CountRows("ZanthRedirectedGame") == 1; }));
    EXPECT_TRUE(RunFrames([this] { return m_Service.CountRows("ZanthRedirectedGame") == 0; }));
    EXPECT_TRUE(m_Interface->GetMasterServerAddress() == other.GetAddress());
    m_Interface->UnregisterHost();
    m_Scope.manager->Disconnect(0, true);
    otherThread.Stop();
}
} // namespace

namespace
{
// One host row as the master server lists it: the tool's four columns, then the registered cells
// and the GUID text; the address cell's bytes as given.
void AddHostRow(RakNetKit::DatabaseTable& table, uint32_t rowID, const std::string& addressBytes, const char* name)
{
    RakNetKit::DatabaseRow& row = table.AddRow(rowID);
    row.cells[4].SetNumber(0);
    row.cells[5].SetText(name);
    row.cells[6].SetNumber(1);
    row.cells[7].SetNumber(9);
    row.cells[8].SetNumber(0);
    row.cells[9].SetBytes(addressBytes.data(), static_cast<uint32_t>(addressBytes.size()));
    row.cells[10].SetNumber(25000);
    row.cells[11].SetText("");
    row.cells[12].SetText("4242");
}

TEST_F(MasterServerInterfaceTest, MalformedRowsAndAddressCellsOfAHostListAreRefused)
{
    RakNetKit::DatabaseTable table;
    const char* const names[] = {"row", "address", "nat", "name", "players", "limit", "password", "ip", "port",
                                 "comment", "guid", "text", "guidtext"};
    const uint8_t types[] = {0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 1, 1};
    for (size_t i = 0; i < std::size(names); ++i)
        table.AddColumn(names[i], types[i]);
    ASSERT_EQ(13u, table.GetColumnCount());
    // A field that fills its 16 bytes without a zero is cut at its end; a second field follows.
    std::string twoFields(32, '\0');
    memcpy(&twoFields[0], "1234567890123456", 16);
    memcpy(&twoFields[16], "10.0.0.2", 8);
    AddHostRow(table, 1, twoFields, "Full fields");
    AddHostRow(table, 2, std::string(40, '1'), "Forty bytes");
    RakNetKit::BitStream reply;
    reply.Write(static_cast<uint8_t>(RakNetKit::ID_DATABASE_QUERY_REPLY));
    table.Serialize(reply);

    LogCapture log;
    RakNetKit::Packet packet;
    packet.systemAddress = m_Interface->GetMasterServerAddress();
    packet.data = const_cast<uint8_t*>(reply.GetData());
    packet.length = reply.GetNumberOfBytesUsed();
    packet.bitSize = reply.GetNumberOfBitsUsed();
    m_Interface->HandleMessage(packet);
    const dynamic_array<HostData>& hosts = m_Interface->GetHostList();
    ASSERT_EQ(2u, hosts.size());
    ASSERT_EQ(2u, hosts[0].ipAddresses.size());
    EXPECT_EQ("1234567890123456", std::string(hosts[0].ipAddresses[0].c_str()));
    EXPECT_EQ("10.0.0.2", std::string(hosts[0].ipAddresses[1].c_str()));
    EXPECT_TRUE(hosts[1].ipAddresses.empty());
    EXPECT_TRUE(log.Contains("Malformed data inside IP information packet. Size was 40.000000"));

    // A row short of its 13 cells is left out with the malformed-list line.
    RakNetKit::DatabaseTable shortTable;
    for (size_t i = 0; i < 12; ++i)
        shortTable.AddColumn(names[i], types[i]);
    shortTable.AddRow(1);
    RakNetKit::BitStream shortReply;
    shortReply.Write(static_cast<uint8_t>(RakNetKit::ID_DATABASE_QUERY_REPLY));
    shortTable.Serialize(shortReply);
    packet.data = const_cast<uint8_t*>(shortReply.GetData());
    packet.length = shortReply.GetNumberOfBytesUsed();
    packet.bitSize = shortReply.GetNumberOfBitsUsed();
    m_Interface->HandleMessage(packet);
    EXPECT_TRUE(m_Interface->GetHostList().empty());
    EXPECT_TRUE(log.Contains("Received malformed data in the host list from the master server\n"));
}
} // namespace
