#include "Platform/RakNetKit/BitStream.h"
#include "Platform/RakNetKit/KeyedHash.h"
#include "Platform/RakNetKit/KitProtocol.h"
#include "Platform/RakNetKit/PluginInterface.h"
#include "Platform/RakNetKit/RPCFacility.h"
#include "Platform/RakNetKit/RakPeer.h"
#include "Platform/RakNetKit/Testing/DetachedLink.h"
#include "Platform/RakNetKit/Testing/PeerTestSupport.h"
#include "Platform/RakNetKit/Testing/RequestFlood.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Tools/Testing/TestWatchdog.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

using namespace RakNetKit;
using namespace RakNetKitTesting;

namespace
{
constexpr uint8_t kTestMessage = 130;

std::vector<uint8_t> NumberedMessage(uint32_t number, uint32_t size = 5)
{
    std::vector<uint8_t> bytes(size, 0);
    bytes[0] = kTestMessage;
    for (int i = 0; i < 4; ++i)
        bytes[1 + i] = static_cast<uint8_t>(number >> (24 - 8 * i));
    for (uint32_t i = 5; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(number * 31 + i);
    return bytes;
}

uint32_t MessageNumber(const std::vector<uint8_t>& bytes)
{
    return (static_cast<uint32_t>(bytes[1]) << 24) | (static_cast<uint32_t>(bytes[2]) << 16) |
           (static_cast<uint32_t>(bytes[3]) << 8) | bytes[4];
}

bool SendBytes(RakPeerInterface& peer, const std::vector<uint8_t>& bytes, PacketReliability reliability,
               const SystemAddress& target)
{
    return peer.Send(bytes.data(), static_cast<uint32_t>(bytes.size()), HIGH_PRIORITY, reliability, 0, target, false);
}

// A UDP socket on 127.0.0.1 at a port the system picks, its address filled in; -1 when none.
int BoundLoopbackSocket(sockaddr_in& address)
{
    const int descriptor = socket(AF_INET, SOCK_DGRAM, 0);
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (descriptor >= 0 && (bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
                            getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0))
    {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

// A datagram of the kit's protocol, by its kind and body.
std::vector<uint8_t> KitDatagram(KitProtocol::DatagramKind kind, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> bytes = {KitProtocol::kMagic0, KitProtocol::kMagic1, kind};
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// An accept or a confirmation from `sender` with the times given, that saw its peer at
// 127.0.0.1:port.
std::vector<uint8_t> HandshakeAnswer(KitProtocol::DatagramKind kind, uint64_t sender, uint16_t port,
                                     uint64_t answerToken = 0, uint64_t echoedTime = 0, uint64_t senderTime = 0)
{
    uint8_t body[64];
    KitProtocol::ByteWriter answer(body, sizeof(body));
    answer.U64(sender);
    answer.U64(echoedTime);
    answer.U64(senderTime);
    answer.U32(0x7F000001u);
    answer.U16(port);
    answer.U64(answerToken);
    return KitDatagram(kind, std::vector<uint8_t>(body, body + answer.Size()));
}

std::vector<uint8_t> RefusalDatagram(uint8_t reason, uint64_t sender)
{
    uint8_t body[16];
    KitProtocol::ByteWriter refuse(body, sizeof(body));
    refuse.U8(reason);
    refuse.U64(sender);
    return KitDatagram(KitProtocol::kConnectionRefused, std::vector<uint8_t>(body, body + refuse.Size()));
}

// A Data datagram holding one unreliable message.
std::vector<uint8_t> UnreliableData(const std::vector<uint8_t>& message)
{
    std::vector<uint8_t> body = {0, static_cast<uint8_t>(UNRELIABLE), static_cast<uint8_t>(message.size() >> 8),
                                 static_cast<uint8_t>(message.size())};
    body.insert(body.end(), message.begin(), message.end());
    return KitDatagram(KitProtocol::kData, body);
}

// Where an accept holds the server's time and the token (after the header, the GUID, the echoed
// time and, for the token, the time, the address and the port).
constexpr size_t kAcceptTimeOffset = 3 + 8 + 8;
constexpr size_t kAcceptTokenOffset = kAcceptTimeOffset + 8 + 4 + 2;
constexpr size_t kAcceptSize = kAcceptTokenOffset + 8;
// Where a request holds its stamp (after the header, the version and the GUID).
constexpr size_t kRequestStampOffset = 3 + 1 + 8;

// What a datagram is, as its kind and, for a refusal, its reason times 256.
int KindAndReason(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < 3)
        return -1;
    const int reason = bytes[2] == KitProtocol::kConnectionRefused && bytes.size() >= 4 ? bytes[3] : 0;
    return bytes[2] * 256 + reason;
}

int Refusal(uint8_t reason)
{
    return KitProtocol::kConnectionRefused * 256 + reason;
}

// A hand-made client over a raw socket: it speaks the handshake and then sends what a test wants.
// It reads only what its server sends it: datagrams from other sources are passed over.
struct RawClient
{
    int descriptor = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in server{};
    uint64_t guid = 0x1234567890ABCDEFull;
    uint64_t acceptTime = 0;
    uint64_t token = 0;

    explicit RawClient(uint16_t port, uint32_t localAddress = INADDR_LOOPBACK, uint64_t ownGuid = 0x1234567890ABCDEFull)
        : guid(ownGuid)
    {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(localAddress);
        bind(descriptor, reinterpret_cast<sockaddr*>(&local), sizeof(local));
        server.sin_family = AF_INET;
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        server.sin_port = htons(port);
    }
    ~RawClient() { close(descriptor); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    void Send(const std::vector<uint8_t>& bytes)
    {
        sendto(descriptor, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&server), sizeof(server));
    }
    uint16_t Port() const
    {
        sockaddr_in local{};
        socklen_t length = sizeof(local);
        getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &length);
        return ntohs(local.sin_port);
    }
    // The kind of the server's next datagram, 0 when none came within the answer time.
    uint8_t NextKind(std::vector<uint8_t>* bytes = nullptr)
    {
        std::vector<uint8_t> reply;
        if (!ReceiveDatagramFrom(descriptor, server.sin_addr.s_addr, ntohs(server.sin_port), reply) || reply.size() < 3)
            return 0;
        if (bytes != nullptr)
            *bytes = reply;
        return reply[2];
    }
    // Asks to connect and keeps the accept's time and token; false when no accept comes at all
    // (other datagrams are passed over).
    bool Ask()
    {
        Send(RequestFlood::Request(guid));
        return TakeAccept();
    }
    // The server's next accept: its time and token are kept.
    bool TakeAccept()
    {
        std::vector<uint8_t> bytes;
        for (uint8_t kind = NextKind(&bytes); kind != 0; kind = NextKind(&bytes))
        {
            if (kind != KitProtocol::kConnectionAccepted || bytes.size() < kAcceptSize)
                continue;
            acceptTime = KitProtocol::ReadBigEndian64(bytes.data() + kAcceptTimeOffset);
            token = KitProtocol::ReadBigEndian64(bytes.data() + kAcceptTokenOffset);
            return true;
        }
        return false;
    }
    bool Handshake()
    {
        if (!Ask())
            return false;
        Confirm();
        return true;
    }
    // Confirms the last accept, as a kit client does.
    void Confirm() { Send(RequestFlood::Confirmation(guid, ntohs(server.sin_port), acceptTime, token)); }
    // The next refusal's reason, 0 when none comes at all (other datagrams are passed over).
    uint8_t NextRefusal()
    {
        std::vector<uint8_t> bytes;
        for (uint8_t kind = NextKind(&bytes); kind != 0; kind = NextKind(&bytes))
        {
            if (kind == KitProtocol::kConnectionRefused && bytes.size() >= 4)
                return bytes[3];
        }
        return 0;
    }
    // An unconnected ping of the given time: the server answers it after everything sent before it.
    void Ping(uint64_t time = 0, bool onlyWhileAccepting = false)
    {
        uint8_t body[9];
        KitProtocol::WriteBigEndian64(body, time);
        body[8] = onlyWhileAccepting ? 1 : 0;
        Send(KitDatagram(KitProtocol::kUnconnectedPing, std::vector<uint8_t>(body, body + sizeof(body))));
    }
    // Each datagram that comes before the next pong, as KindAndReason; {-1} when no pong comes. The
    // pong's echoed time goes to `pongTime` when it is given.
    std::vector<int> AnswersBeforePong(uint64_t* pongTime = nullptr)
    {
        std::vector<int> answers;
        std::vector<uint8_t> bytes;
        for (uint8_t kind = NextKind(&bytes); kind != 0; kind = NextKind(&bytes))
        {
            if (kind == KitProtocol::kUnconnectedPong)
            {
                if (pongTime != nullptr && bytes.size() >= 3 + 8)
                    *pongTime = KitProtocol::ReadBigEndian64(bytes.data() + 3);
                return answers;
            }
            answers.push_back(KindAndReason(bytes));
        }
        return {-1};
    }
    // The refusals for `reason` that come before the next pong; -1 when no pong comes.
    int RefusalsBeforePong(uint8_t reason)
    {
        const std::vector<int> answers = AnswersBeforePong();
        if (answers == std::vector<int>{-1})
            return -1;
        return static_cast<int>(std::count(answers.begin(), answers.end(), Refusal(reason)));
    }
    void SendUnreliable(const std::vector<uint8_t>& message) { Send(UnreliableData(message)); }
};

TEST(RakPeer, ConnectionGivesBothSidesTheirEventsAndEachOthersIdentity)
{
    PeerPair pair;
    ReceivedPacket accepted;
    ReceivedPacket incoming;
    ASSERT_TRUE(pair.client->Connect("127.0.0.1", pair.ServerAddress().port, nullptr, 0));
    ASSERT_TRUE(WaitForPacket(*pair.client, ID_CONNECTION_REQUEST_ACCEPTED, &accepted));
    ASSERT_TRUE(WaitForPacket(*pair.server, ID_NEW_INCOMING_CONNECTION, &incoming));

    EXPECT_EQ(accepted.sender, pair.ServerAddress());
    EXPECT_EQ(accepted.guid, pair.server->GetGuidFromSystemAddress(UNASSIGNED_SYSTEM_ADDRESS));
    EXPECT_EQ(incoming.sender, pair.ClientAddress());
    EXPECT_EQ(incoming.guid, pair.client->GetGuidFromSystemAddress(UNASSIGNED_SYSTEM_ADDRESS));
    EXPECT_EQ(pair.server->GetGuidFromSystemAddress(pair.ClientAddress()), incoming.guid);
    EXPECT_EQ(pair.server->GetSystemAddressFromGuid(incoming.guid), pair.ClientAddress());

    // The accept carries this side's address as the server saw it.
    BitStream stream(accepted.bytes.data(), static_cast<uint32_t>(accepted.bytes.size()), false);
    stream.IgnoreBits(8);
    SystemAddress seen = UNASSIGNED_SYSTEM_ADDRESS;
    ASSERT_TRUE(stream.Read(seen));
    EXPECT_EQ(seen, pair.ClientAddress());
    EXPECT_EQ(pair.client->GetExternalID(UNASSIGNED_SYSTEM_ADDRESS), pair.ClientAddress());

    EXPECT_TRUE(pair.client->IsConnected(pair.ServerAddress()));
    EXPECT_EQ(pair.client->NumberOfConnections(), 1);
    EXPECT_EQ(pair.server->NumberOfConnections(), 1);
    EXPECT_GE(pair.client->GetLastPing(pair.ServerAddress()), 0);
    EXPECT_EQ(pair.client->GetLastPing(LoopbackAddress(1)), -1);
    // A second attempt to a connected system is refused at once.
    EXPECT_FALSE(pair.client->Connect("127.0.0.1", pair.ServerAddress().port, nullptr, 0));
}

// Through a link that drops and duplicates a tenth each way, ten thousand messages arrive in order,
// each once: a last message sent after them is the next to come after the ten thousandth.
TEST(RakPeer, TenThousandReliableOrderedMessagesArriveInOrderThroughDropsAndDuplicates)
{
    TestWatchdog watchdog("the lossy exchange", std::chrono::minutes(5));
    PeerPair pair;
    LossyLink serverLink(1, 0.1, 0.1);
    LossyLink clientLink(2, 0.1, 0.1);
    pair.server->SetDatagramFilter(LossyLink::Filter, &serverLink);
    pair.client->SetDatagramFilter(LossyLink::Filter, &clientLink);
    ASSERT_TRUE(pair.Connect());

    constexpr uint32_t kCount = 10000;
    for (uint32_t i = 0; i < kCount; ++i)
        ASSERT_TRUE(SendBytes(*pair.client, NumberedMessage(i, 5 + i % 40), RELIABLE_ORDERED, pair.ServerAddress()));
    for (uint32_t next = 0; next < kCount; ++next)
    {
        ReceivedPacket packet;
        ASSERT_TRUE(WaitForAnyPacket(*pair.server, packet)) << "message " << next;
        ASSERT_EQ(packet.Identifier(), kTestMessage) << "message " << next;
        ASSERT_EQ(MessageNumber(packet.bytes), next);
        ASSERT_EQ(packet.bytes, NumberedMessage(next, 5 + next % 40));
    }
    ASSERT_TRUE(SendBytes(*pair.client, NumberedMessage(kCount), RELIABLE_ORDERED, pair.ServerAddress()));
    ReceivedPacket last;
    ASSERT_TRUE(WaitForAnyPacket(*pair.server, last));
    EXPECT_EQ(MessageNumber(last.bytes), kCount) << "nothing arrives twice";
    // The kit threads still send through the links: their counts are read under their locks.
    EXPECT_GT(clientLink.Counted().dropped, 0u);
    EXPECT_GT(clientLink.Counted().duplicated, 0u);
    EXPECT_GT(serverLink.Counted().dropped, 0u);
    pair.server->SetDatagramFilter(nullptr, nullptr);
    pair.client->SetDatagramFilter(nullptr, nullptr);
}

TEST(RakPeer, MessageLargerThanADatagramArrivesWhole)
{
    PeerPair pair;
    ASSERT_TRUE(pair.Connect());
    LossyLink link(3, 0.1, 0.1);
    pair.client->SetDatagramFilter(LossyLink::Filter, &link);
    const std::vector<uint8_t> large = NumberedMessage(77, 100000);
    ASSERT_TRUE(SendBytes(*pair.client, large, RELIABLE_ORDERED, pair.ServerAddress()));
    ASSERT_TRUE(SendBytes(*pair.client, NumberedMessage(78), RELIABLE_ORDERED, pair.ServerAddress()));
    ReceivedPacket first;
    ASSERT_TRUE(WaitForPacket(*pair.server, kTestMessage, &first));
    EXPECT_EQ(first.bytes, large);
    ReceivedPacket second;
    ASSERT_TRUE(WaitForPacket(*pair.server, kTestMessage, &second));
    EXPECT_EQ(MessageNumber(second.bytes), 78u);
    pair.client->SetDatagramFilter(nullptr, nullptr);
}

TEST(RakPeer, NoticedCloseGivesTheOtherSideAndThisSideADisconnection)
{
    PeerPair pair;
    ASSERT_TRUE(pair.Connect());
    LossyLink link(4, 0.1, 0.1);
    pair.client->SetDatagramFilter(LossyLink::Filter, &link);
    // Ordered messages sent before the notice arrive before it.
    for (uint32_t i = 0; i < 50; ++i)
        ASSERT_TRUE(SendBytes(*pair.client, NumberedMessage(i), RELIABLE_ORDERED, pair.ServerAddress()));
    pair.client->CloseConnection(pair.ServerAddress(), true);

    std::vector<ReceivedPacket> before;
    ReceivedPacket notice;
    ASSERT_TRUE(WaitForPacket(*pair.server, ID_DISCONNECTION_NOTIFICATION, &notice, &before));
    EXPECT_EQ(notice.sender, pair.ClientAddress());
    ASSERT_EQ(before.size(), 50u);
    for (uint32_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(MessageNumber(before[i].bytes), i);
    EXPECT_TRUE(WaitForPacket(*pair.client, ID_DISCONNECTION_NOTIFICATION));
    EXPECT_FALSE(pair.client->IsConnected(pair.ServerAddress(), true, true));
    EXPECT_FALSE(pair.server->IsConnected(pair.ClientAddress(), true, true));
    pair.client->SetDatagramFilter(nullptr, nullptr);
}

// When the time-out comes is held on the kit's clock by the detached peers' test below.
TEST(RakPeer, SystemThatStopsAnsweringIsReportedLost)
{
    PeerPair pair;
    ASSERT_TRUE(pair.Connect());
    pair.client->SetTimeoutTime(1000, UNASSIGNED_SYSTEM_ADDRESS);
    LossyLink silence(5, 0.0, 0.0);
    silence.silent = true;
    pair.server->SetDatagramFilter(LossyLink::Filter, &silence);
    ReceivedPacket lost;
    ASSERT_TRUE(WaitForPacket(*pair.client, ID_CONNECTION_LOST, &lost));
    EXPECT_EQ(lost.sender, pair.ServerAddress());
    EXPECT_FALSE(pair.client->IsConnected(pair.ServerAddress(), true, true));
    pair.server->SetDatagramFilter(nullptr, nullptr);
}

// Two detached peers with a time-out of 600 ms, silent but for what the kit sends by itself, stay
// connected over three time-outs of their clock: each side's keep-alives (every 250 ms) reach the
// other within its time-out.
TEST(RakPeer, IdleConnectionStaysAliveBeyondTheTimeOut)
{
    RakPeer* server = static_cast<RakPeer*>(CreateRakPeer());
    RakPeer* client = static_cast<RakPeer*>(CreateRakPeer());
    ASSERT_TRUE(server->StartDetachedForTests(3, 1, 2));
    ASSERT_TRUE(client->StartDetachedForTests(1, 2, 1));
    server->SetMaximumIncomingConnections(2);
    server->SetTimeoutTime(600, UNASSIGNED_SYSTEM_ADDRESS);
    client->SetTimeoutTime(600, UNASSIGNED_SYSTEM_ADDRESS);
    const SystemAddress serverAt = LoopbackAddress(7000);
    const SystemAddress clientAt = LoopbackAddress(7001);
    {
        DetachedLink link(*server, serverAt, *client, clientAt, 50000, 10);
        ASSERT_TRUE(client->ConnectForTests(serverAt, link.Now()));
        link.RunBoth(5);
        ASSERT_EQ(link.FirstPackets(), std::vector<uint8_t>{ID_NEW_INCOMING_CONNECTION});
        ASSERT_EQ(link.SecondPackets(), std::vector<uint8_t>{ID_CONNECTION_REQUEST_ACCEPTED});
        link.RunBoth(3 * 600 / 10);
        EXPECT_EQ(link.FirstPackets(), std::vector<uint8_t>{ID_NEW_INCOMING_CONNECTION});
        EXPECT_EQ(link.SecondPackets(), std::vector<uint8_t>{ID_CONNECTION_REQUEST_ACCEPTED});
    }
    EXPECT_TRUE(client->IsConnected(serverAt, false, false));
    EXPECT_TRUE(server->IsConnected(clientAt, false, false));
    DestroyRakPeer(client);
    DestroyRakPeer(server);
}

// A connecting peer asked to ping now and then pings first 5 s after it connected: till then the
// last ping it reads is its request's round trip of 10 ms (the accept comes back at the link's next
// step of 10 ms), from then the connected ping's of 0 (the server answers within the step it hears
// it). A peer not asked never pings, 11 s on.
TEST(RakPeer, AnOccasionalPingFirstGoesOutFiveSecondsAfterTheConnection)
{
    for (bool occasional : {true, false})
    {
        SCOPED_TRACE(occasional ? "pinging now and then" : "not pinging");
        RakPeer* server = static_cast<RakPeer*>(CreateRakPeer());
        RakPeer* client = static_cast<RakPeer*>(CreateRakPeer());
        ASSERT_TRUE(server->StartDetachedForTests(3, 1, 2));
        ASSERT_TRUE(client->StartDetachedForTests(1, 2, 1));
        server->SetMaximumIncomingConnections(2);
        client->SetOccasionalPing(occasional);
        const SystemAddress serverAt = LoopbackAddress(7000);
        {
            constexpr uint64_t kStepMs = 10;
            DetachedLink link(*server, serverAt, *client, LoopbackAddress(7001), 50000, kStepMs);
            uint64_t acceptedMs = 0;
            link.OnSecondHearing([&](const DetachedLink::Datagram& datagram, uint64_t at) {
                if (acceptedMs == 0 && datagram.size() >= 3 && datagram[2] == KitProtocol::kConnectionAccepted)
                    acceptedMs = at;
            });
            ASSERT_TRUE(client->ConnectForTests(serverAt, link.Now()));
            link.Run(1);
            ASSERT_EQ(link.SecondPackets(), std::vector<uint8_t>{ID_CONNECTION_REQUEST_ACCEPTED});
            ASSERT_EQ(acceptedMs, 50000u + kStepMs);
            EXPECT_EQ(10, client->GetLastPing(serverAt));
            link.Run(5000 / kStepMs - 1);
            ASSERT_EQ(link.Now(), acceptedMs + 5000 - kStepMs);
            EXPECT_EQ(10, client->GetLastPing(serverAt));
            link.Run(1);
            EXPECT_EQ(occasional ? 0 : 10, client->GetLastPing(serverAt));
            link.Run(6000 / kStepMs);
            EXPECT_EQ(occasional ? 0 : 10, client->GetLastPing(serverAt));
        }
        DestroyRakPeer(client);
        DestroyRakPeer(server);
    }
}

TEST(RakPeer, ShutdownSendsEveryConnectedSystemANotice)
{
    PeerPair pair;
    ASSERT_TRUE(pair.Connect());
    const SystemAddress server = pair.ServerAddress();
    pair.server->Shutdown(1000);
    EXPECT_FALSE(pair.server->IsActive());
    ReceivedPacket notice;
    ASSERT_TRUE(WaitForPacket(*pair.client, ID_DISCONNECTION_NOTIFICATION, &notice));
    EXPECT_EQ(notice.sender, server);
    EXPECT_EQ(pair.server->GetInternalID(), UNASSIGNED_SYSTEM_ADDRESS);
    EXPECT_EQ(pair.server->Receive(), nullptr);
}

TEST(RakPeer, RefusedConnectionsReportTheirReason)
{
    struct Case
    {
        const char* serverPassword;
        const char* clientPassword;
        uint16_t incoming;
        uint8_t expected;
    };
    const Case cases[] = {
        {"secret", "guess", 4, ID_INVALID_PASSWORD},
        {"secret", nullptr, 4, ID_INVALID_PASSWORD},
        {nullptr, nullptr, 0, ID_NO_FREE_INCOMING_CONNECTIONS},
        {"secret", "secret", 4, ID_CONNECTION_REQUEST_ACCEPTED},
    };
    for (const Case& c : cases)
    {
        PeerPair pair(c.incoming);
        if (c.serverPassword != nullptr)
            pair.server->SetIncomingPassword(c.serverPassword, static_cast<uint32_t>(strlen(c.serverPassword)));
        const uint32_t length = c.clientPassword != nullptr ? static_cast<uint32_t>(strlen(c.clientPassword)) : 0;
        ASSERT_TRUE(pair.client->Connect("127.0.0.1", pair.ServerAddress().port, c.clientPassword, length));
        ReceivedPacket outcome;
        std::vector<ReceivedPacket> others;
        ASSERT_TRUE(WaitForPacket(*pair.client, c.expected, &outcome, &others))
            << "expected " << int(c.expected);
        EXPECT_TRUE(others.empty());
        EXPECT_EQ(outcome.sender, pair.ServerAddress());
        EXPECT_EQ(pair.client->IsConnected(pair.ServerAddress()), c.expected == ID_CONNECTION_REQUEST_ACCEPTED);
    }
}

// Exactly the asked number of requests reach a socket that never answers, counted among what
// the socket received from the peer alone: a datagram another socket sends it is not one of them.
TEST(RakPeer, UnansweredAttemptsEndInAttemptFailed)
{
    RakPeerInterface* peer = CreateRakPeer();
    ASSERT_TRUE(peer->Startup(2, 0, 1, "127.0.0.1"));
    // A bound socket that never answers.
    sockaddr_in address{};
    const int silent = BoundLoopbackSocket(address);
    ASSERT_GE(silent, 0);
    sockaddr_in strayAt{};
    const int stray = BoundLoopbackSocket(strayAt);
    ASSERT_GE(stray, 0);
    const uint8_t strayBytes[41] = {KitProtocol::kMagic0, KitProtocol::kMagic1, KitProtocol::kConnectionRequest};
    sendto(stray, strayBytes, sizeof(strayBytes), 0, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    ASSERT_TRUE(peer->Connect("127.0.0.1", ntohs(address.sin_port), nullptr, 0, 3, 50));
    EXPECT_TRUE(peer->IsConnected(LoopbackAddress(ntohs(address.sin_port)), true));
    ReceivedPacket failed;
    ASSERT_TRUE(WaitForPacket(*peer, ID_CONNECTION_ATTEMPT_FAILED, &failed));
    EXPECT_EQ(failed.sender.port, ntohs(address.sin_port));
    // Every request went out before the attempt failed.
    const uint16_t peerPort = peer->GetInternalID().port;
    uint8_t buffer[2048];
    int requests = 0;
    sockaddr_in from{};
    socklen_t fromLength = sizeof(from);
    while (recvfrom(silent, buffer, sizeof(buffer), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLength) > 0)
    {
        requests += from.sin_addr.s_addr == htonl(INADDR_LOOPBACK) && ntohs(from.sin_port) == peerPort ? 1 : 0;
        fromLength = sizeof(from);
    }
    EXPECT_EQ(requests, 3);
    close(stray);
    close(silent);
    DestroyRakPeer(peer);
}

TEST(RakPeer, UnconnectedPingIsAnsweredWithAPongFromTheSendersPort)
{
    PeerPair pair(0);
    ASSERT_TRUE(pair.client->Ping("127.0.0.1", pair.ServerAddress().port, false));
    ReceivedPacket pong;
    ASSERT_TRUE(WaitForPacket(*pair.client, ID_PONG, &pong));
    EXPECT_EQ(pong.sender.port, pair.ServerAddress().port);
    EXPECT_EQ(pong.sender, pair.ServerAddress());
    EXPECT_EQ(pong.guid, pair.server->GetGuidFromSystemAddress(UNASSIGNED_SYSTEM_ADDRESS));
    ASSERT_EQ(pong.bytes.size(), 9u);
    // A ping that asks for an answer only while connections are accepted gets none from this server
    // (which takes none): the pong of a plain ping sent after it is the first thing to come.
    RawClient pinger(pair.ServerAddress().port);
    pinger.Ping(0x5A17, true);
    pinger.Ping(0x0AC7);
    uint64_t echoed = 0;
    EXPECT_EQ(pinger.AnswersBeforePong(&echoed), std::vector<int>{});
    EXPECT_EQ(echoed, 0x0AC7u);
    // One that takes connections answers it.
    PeerPair accepting(1);
    RawClient asker(accepting.ServerAddress().port);
    asker.Ping(0x5A17, true);
    EXPECT_EQ(asker.AnswersBeforePong(&echoed), std::vector<int>{});
    EXPECT_EQ(echoed, 0x5A17u);
}

TEST(RakPeer, UnreliableSequencedAndReliableMessagesArrive)
{
    PeerPair pair;
    ASSERT_TRUE(pair.Connect());
    for (uint32_t i = 0; i < 20; ++i)
        ASSERT_TRUE(SendBytes(*pair.client, NumberedMessage(i), UNRELIABLE_SEQUENCED, pair.ServerAddress()));
    ASSERT_TRUE(SendBytes(*pair.client, NumberedMessage(1000), RELIABLE, pair.ServerAddress()));
    std::vector<uint32_t> numbers;
    while (numbers.empty() || numbers.back() != 1000)
    {
        ReceivedPacket packet;
        ASSERT_TRUE(WaitForPacket(*pair.server, kTestMessage, &packet));
        numbers.push_back(MessageNumber(packet.bytes));
    }
    // Loopback loses nothing here, and sequenced ones never go backwards.
    for (size_t i = 1; i + 1 < numbers.size(); ++i)
        EXPECT_LT(numbers[i - 1], numbers[i]);
}

TEST(RakPeer, SendsThatOnlyTheKitMayMakeOrThatReachNobodyAreRefused)
{
    PeerPair pair;
    const std::vector<uint8_t> plain = NumberedMessage(1);
    EXPECT_FALSE(SendBytes(*pair.client, plain, RELIABLE, pair.ServerAddress())) << "not connected yet";
    ASSERT_TRUE(pair.Connect());
    const uint8_t faked[] = {ID_DISCONNECTION_NOTIFICATION};
    EXPECT_FALSE(pair.client->Send(faked, 1, HIGH_PRIORITY, RELIABLE, 0, pair.ServerAddress(), false));
    uint8_t fakedAfterTime[10] = {ID_TIMESTAMP, 0, 0, 0, 0, 0, 0, 0, 0, ID_CONNECTION_LOST};
    EXPECT_FALSE(pair.client->Send(fakedAfterTime, 10, HIGH_PRIORITY, RELIABLE, 0, pair.ServerAddress(), false));
    EXPECT_FALSE(pair.client->Send(plain.data(), 0, HIGH_PRIORITY, RELIABLE, 0, pair.ServerAddress(), false));
    EXPECT_TRUE(SendBytes(*pair.client, plain, RELIABLE, pair.ServerAddress()));
    // A broadcast that leaves out the only connected system reaches nobody.
    EXPECT_FALSE(pair.client->Send(plain.data(), 5, HIGH_PRIORITY, RELIABLE, 0, pair.ServerAddress(), true));
    EXPECT_TRUE(pair.client->Send(plain.data(), 5, HIGH_PRIORITY, RELIABLE, 0, UNASSIGNED_SYSTEM_ADDRESS, true));
}

// The kit's own events, at both ends of their ranges, may not be sent, plainly or after a time
// stamp; the identifiers beside them travel.
TEST(RakPeer, OnlyTheKitsOwnEventsAreRefusedAndTheIdentifiersBesideThemTravel)
{
    PeerPair pair;
    ASSERT_TRUE(pair.Connect());
    struct Case
    {
        uint8_t identifier;
        bool kitOnly;
    };
    const Case cases[] = {
        {ID_INTERNAL_PING, true},
        {ID_PING, true},
        {2, false},
        {13, false},
        {ID_CONNECTION_REQUEST_ACCEPTED, true},
        {ID_INVALID_PASSWORD, true},
        {24, false},
        {25, false},
        {ID_MODIFIED_PACKET, true},
        {ID_PONG, true},
        {29, false},
        {ID_NAT_CONNECT_AT_TIME, false},
        {ID_NAT_PUNCHTHROUGH_FAILED, true},
        {ID_NAT_PUNCHTHROUGH_SUCCEEDED, true},
        {ID_DATABASE_QUERY_REQUEST, false},
    };
    std::vector<std::vector<uint8_t>> expected;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.identifier));
        const std::vector<uint8_t> plain = {c.identifier, 1, 2};
        const std::vector<uint8_t> stamped = {ID_TIMESTAMP, 0, 0, 0, 0, 0, 0, 0, 0, c.identifier};
        for (const std::vector<uint8_t>& message : {plain, stamped})
        {
            EXPECT_EQ(SendBytes(*pair.client, message, RELIABLE_ORDERED, pair.ServerAddress()), !c.kitOnly);
            if (!c.kitOnly)
                expected.push_back(message);
        }
    }
    ASSERT_TRUE(SendBytes(*pair.client, NumberedMessage(1), RELIABLE_ORDERED, pair.ServerAddress()));
    std::vector<ReceivedPacket> heard;
    ASSERT_TRUE(WaitForPacket(*pair.server, kTestMessage, nullptr, &heard));
    ASSERT_EQ(heard.size(), expected.size());
    for (size_t i = 0; i < heard.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(heard[i].Identifier(), expected[i][0]);
        // The time moves onto the receiver's clock; the identifier after it stays.
        EXPECT_EQ(heard[i].bytes.size(), expected[i].size());
        EXPECT_EQ(heard[i].bytes.back(), expected[i].back());
    }
}

TEST(RakPeer, HostileDatagramsAreDroppedWithoutHarmingTheConnection)
{
    PeerPair pair;
    RawClient hostile(pair.ServerAddress().port);
    // Before any handshake: data from a stranger, short and unknown datagrams, and cut handshakes
    // (a request whose password would pass its end, for a server with a password of that length;
    // a confirmation without its token). Only the data is answered, with a refusal.
    pair.server->SetIncomingPassword("p", 1);
    hostile.SendUnreliable(NumberedMessage(1));
    hostile.Send({KitProtocol::kMagic0});
    hostile.Send({KitProtocol::kMagic0, KitProtocol::kMagic1, 99, 1, 2, 3});
    hostile.Send({'X', 'Y', KitProtocol::kData, 0});
    hostile.Send(KitDatagram(KitProtocol::kConnectionRequest, {KitProtocol::kVersion, 1, 2}));
    std::vector<uint8_t> cutRequest = RequestFlood::Request(hostile.guid);
    cutRequest.back() = 1;
    hostile.Send(cutRequest);
    std::vector<uint8_t> cutConfirmation = RequestFlood::Confirmation(hostile.guid, pair.ServerAddress().port, 0, 0);
    cutConfirmation.resize(cutConfirmation.size() - 8);
    hostile.Send(cutConfirmation);
    hostile.Ping();
    EXPECT_EQ(hostile.AnswersBeforePong(), std::vector<int>{Refusal(ID_CONNECTION_LOST)});
    // The pong left after every datagram before it was handled: nothing of them is held.
    EXPECT_TRUE(TakeQueued(*pair.server).empty());
    pair.server->SetIncomingPassword(nullptr, 0);

    ASSERT_TRUE(hostile.Handshake());
    ReceivedPacket incoming;
    ASSERT_TRUE(WaitForPacket(*pair.server, ID_NEW_INCOMING_CONNECTION, &incoming));
    EXPECT_EQ(incoming.guid.value, hostile.guid);

    // Connected now: events that only the kit makes are not taken from it, also after a time stamp.
    hostile.SendUnreliable({ID_DISCONNECTION_NOTIFICATION});
    hostile.SendUnreliable({ID_TIMESTAMP, 0, 0, 0, 0, 0, 0, 0, 1, ID_CONNECTION_LOST});
    hostile.SendUnreliable({ID_NEW_INCOMING_CONNECTION});
    // Lengths that pass the datagram's end, a message with unknown flags, an acknowledgement range
    // that claims every number, a reliable number far outside the window.
    hostile.Send(KitDatagram(KitProtocol::kData, {0, UNRELIABLE, 0x10, 0x00, kTestMessage}));
    hostile.Send(KitDatagram(KitProtocol::kData, {0, 0xF0, 0, 1, kTestMessage}));
    hostile.Send(KitDatagram(KitProtocol::kData, {1, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    hostile.Send(KitDatagram(KitProtocol::kData, {0, RELIABLE, 0x40, 0, 0, 0, 0, 1, kTestMessage}));
    hostile.Send(KitDatagram(KitProtocol::kData, {200}));
    // Then an honest message, which arrives, alone.
    hostile.SendUnreliable(NumberedMessage(9));
    std::vector<ReceivedPacket> others;
    ReceivedPacket honest;
    ASSERT_TRUE(WaitForPacket(*pair.server, kTestMessage, &honest, &others));
    EXPECT_EQ(MessageNumber(honest.bytes), 9u);
    EXPECT_TRUE(others.empty()) << "first unexpected: " << int(others.empty() ? 0 : others[0].Identifier());
    EXPECT_TRUE(pair.server->IsConnected(incoming.sender));
}

TEST(RakPeer, SplitBudgetAbuseClosesTheHostileConnection)
{
    PeerPair pair;
    RawClient hostile(pair.ServerAddress().port);
    ASSERT_TRUE(hostile.Handshake());
    ASSERT_TRUE(WaitForPacket(*pair.server, ID_NEW_INCOMING_CONNECTION));
    // Pieces of 65 different messages, each claiming 4 MB: more than the assembly budget allows.
    for (uint32_t split = 0; split < 65; ++split)
    {
        uint8_t body[64];
        KitProtocol::ByteWriter writer(body, sizeof(body));
        writer.U8(0);
        writer.U8(static_cast<uint8_t>(RELIABLE) | static_cast<uint8_t>(KitProtocol::kSplitFlag));
        writer.U32(split);
        writer.U16(static_cast<uint16_t>(split));
        writer.U32(4);
        writer.U32(0);
        writer.U32(KitProtocol::kMaximumMessageLength);
        writer.U32(0);
        writer.U16(1);
        writer.U8(kTestMessage);
        hostile.Send(KitDatagram(KitProtocol::kData, std::vector<uint8_t>(body, body + writer.Size())));
    }
    ASSERT_TRUE(WaitForPacket(*pair.server, ID_CONNECTION_LOST));
    EXPECT_EQ(pair.server->NumberOfConnections(), 0);
}

// A client peer of its own on 127.0.0.1 beside a PeerPair's.
struct ExtraClient
{
    RakPeerInterface* peer = CreateRakPeer();
    ExtraClient() { peer->Startup(2, 0, 1, "127.0.0.1"); }
    ~ExtraClient() { DestroyRakPeer(peer); }
    ExtraClient(const ExtraClient&) = delete;
    ExtraClient& operator=(const ExtraClient&) = delete;
};

// The first ID_NEW_INCOMING_CONNECTION the server reports, within the answer time; its GUID is the
// requester's.
bool WaitForIncoming(RakPeerInterface& server, uint64_t guid, std::vector<ReceivedPacket>* others)
{
    ReceivedPacket incoming;
    return WaitForPacket(server, ID_NEW_INCOMING_CONNECTION, &incoming, others) && incoming.guid.value == guid;
}

// A real client joins a flooded server: its first outcome is the accept, the server's first new
// connection is this client, and a message of the client's reaches the server.
void ExpectToJoinAtOnce(RakPeerInterface& client, RakPeerInterface& server, uint8_t number)
{
    const uint16_t port = server.GetInternalID().port;
    ASSERT_TRUE(client.Connect("127.0.0.1", port, nullptr, 0));
    std::vector<ReceivedPacket> others;
    EXPECT_TRUE(WaitForPacket(client, ID_CONNECTION_REQUEST_ACCEPTED, nullptr, &others));
    EXPECT_TRUE(others.empty()) << "first outcome: " << int(others.empty() ? 0 : others[0].Identifier());
    std::vector<ReceivedPacket> heard;
    const uint64_t guid = client.GetGuidFromSystemAddress(UNASSIGNED_SYSTEM_ADDRESS).value;
    EXPECT_TRUE(WaitForIncoming(server, guid, &heard));
    EXPECT_TRUE(heard.empty()) << "first unexpected: " << int(heard.empty() ? 0 : heard[0].Identifier());
    ASSERT_TRUE(SendBytes(client, NumberedMessage(number), RELIABLE, LoopbackAddress(port)));
    ReceivedPacket message;
    ASSERT_TRUE(WaitForPacket(server, kTestMessage, &message));
    EXPECT_EQ(MessageNumber(message.bytes), number);
}

// A server for two players. Before the real clients come: 32 requesters that confirm blindly, right
// after their requests (each once completed its handshake, so that two of them took both players'
// slots for the ten seconds of the time-out and the rest were refused), and four that never
// confirm. While the clients join, requests from fresh ports go on at some 20,000 a second (once
// they pushed a client's accepted request out of the table where it waited for its confirmation),
// with two blind pairs a millisecond. Both real clients join at once, the server hears of them
// alone, and a third real client is refused, for the server has its two players.
TEST(RakPeer, AFloodOfRequestsAndBlindConfirmationsHoldsNothingAndRealClientsJoinAtOnce)
{
    TestWatchdog watchdog("real clients beside a flood of requests", std::chrono::minutes(5));
    PeerPair pair(2);
    RequestFlood flood(pair.ServerAddress().port);
    ASSERT_EQ(flood.Burst(32, true), 32) << "every blind request is accepted, as a real one would be";
    ASSERT_EQ(flood.Burst(4), 4);
    flood.StartTrickle({20, 2, 1, 60000});
    ExpectToJoinAtOnce(*pair.client, *pair.server, 1);
    ExtraClient second;
    ExpectToJoinAtOnce(*second.peer, *pair.server, 2);
    EXPECT_EQ(pair.server->NumberOfConnections(), 2);

    ExtraClient third;
    ASSERT_TRUE(third.peer->Connect("127.0.0.1", pair.ServerAddress().port, nullptr, 0));
    std::vector<ReceivedPacket> others;
    EXPECT_TRUE(WaitForPacket(*third.peer, ID_NO_FREE_INCOMING_CONNECTIONS, nullptr, &others));
    EXPECT_TRUE(others.empty()) << "first unexpected: " << int(others.empty() ? 0 : others[0].Identifier());
    EXPECT_GT(flood.TrickleSent(), 0);
    flood.StopTrickle();

    // The server heard of its two players and of nothing the flood sent: once it has answered a
    // ping sent after the flood's last datagram, it holds nothing for its owner.
    RawClient pinger(pair.ServerAddress().port);
    pinger.Ping();
    EXPECT_NE(pinger.AnswersBeforePong(), std::vector<int>{-1});
    const std::vector<ReceivedPacket> heard = TakeQueued(*pair.server);
    EXPECT_TRUE(heard.empty()) << "first unexpected: " << int(heard.empty() ? 0 : heard[0].Identifier());
    EXPECT_EQ(pair.server->NumberOfConnections(), 2);
    EXPECT_TRUE(pair.client->IsConnected(pair.ServerAddress()));
    EXPECT_TRUE(second.peer->IsConnected(pair.ServerAddress()));
}

// A requester a test plays against a detached peer: its address and GUID, and what the last
// accept to it held.
struct HandMadeRequester
{
    SystemAddress address;
    uint64_t guid;
    uint64_t acceptTime = 0;
    uint64_t token = 0;

    // Asks at `now`; true when the peer answered with an accept, whose time and token are kept. What
    // else the peer sent is dropped.
    bool Ask(DetachedPeer& server, uint64_t now)
    {
        server.Hear(RequestFlood::Request(guid), address, now);
        bool accepted = false;
        for (const DetachedPeer::Sent& sent : server.TakeSent())
        {
            if (sent.to != address || sent.bytes.size() < kAcceptSize || sent.bytes[2] != KitProtocol::kConnectionAccepted)
                continue;
            acceptTime = KitProtocol::ReadBigEndian64(sent.bytes.data() + kAcceptTimeOffset);
            token = KitProtocol::ReadBigEndian64(sent.bytes.data() + kAcceptTokenOffset);
            accepted = true;
        }
        return accepted;
    }
    std::vector<uint8_t> Confirmation(uint64_t echoed, uint64_t echoedToken, uint64_t ownGuid) const
    {
        return RequestFlood::Confirmation(ownGuid, 0, echoed, echoedToken);
    }
    void Confirm(DetachedPeer& server, uint64_t now) const { server.Hear(Confirmation(acceptTime, token, guid), address, now); }
};

// What the peer sent to `to` since it was last asked, as KindAndReason.
std::vector<int> AnswersTo(DetachedPeer& peer, const SystemAddress& to)
{
    std::vector<int> answers;
    for (const DetachedPeer::Sent& sent : peer.TakeSent())
    {
        if (sent.to == to)
            answers.push_back(KindAndReason(sent.bytes));
    }
    return answers;
}

// Far from the clock's start, so that no window or pause is measured from 0.
constexpr uint64_t kDetachedStartMs = 100000;

// The requester asks and confirms at `now` with its own clock at `peerClock` (a round trip of 0),
// then sends a time-stamped message of `stamp`: the stamp it arrives with on the server, which then
// drops the connection. A failure says what did not come as it should.
testing::AssertionResult StampOnArrival(DetachedPeer& server, HandMadeRequester& peer, uint64_t now,
                                        uint64_t peerClock, uint64_t stamp, uint64_t& delivered)
{
    if (!peer.Ask(server, now))
        return testing::AssertionFailure() << "no accept";
    std::vector<uint8_t> confirmation = peer.Confirmation(peer.acceptTime, peer.token, peer.guid);
    KitProtocol::WriteBigEndian64(confirmation.data() + 3 + 8 + 8, peerClock);
    server.Hear(confirmation, peer.address, now);
    if (server.TakeEvents(now) != std::vector<uint8_t>{ID_NEW_INCOMING_CONNECTION})
        return testing::AssertionFailure() << "not admitted";
    std::vector<uint8_t> message(10, 0);
    message[0] = ID_TIMESTAMP;
    KitProtocol::WriteBigEndian64(message.data() + 1, stamp);
    message[9] = kTestMessage;
    server.Hear(UnreliableData(message), peer.address, now);
    const std::vector<DetachedPeer::Datagram> packets = server.TakePackets(now);
    server.Peer().CloseConnection(peer.address, false, 0, LOW_PRIORITY);
    server.TakeEvents(now);
    if (packets.size() != 1 || packets[0].size() != 10 || packets[0][0] != ID_TIMESTAMP || packets[0][9] != kTestMessage)
        return testing::AssertionFailure() << packets.size() << " packets, not the one message";
    delivered = KitProtocol::ReadBigEndian64(packets[0].data() + 1);
    return testing::AssertionSuccess();
}

// A confirmation admits only with the token of an accept to the same address and GUID, echoed with
// that accept's time, within the confirm window and not from the future; every other one is refused
// with ID_CONNECTION_ATTEMPT_FAILED and admits nobody. A detached server on the test's clock, so
// that the window's edges are met to the millisecond: an accept of time A confirmed at A + window
// admits, at A + window + 1 it does not.
TEST(RakPeer, AConfirmationAdmitsOnlyWithItsOwnAcceptsTokenWithinTheConfirmWindow)
{
    constexpr uint64_t kKey = 5;
    DetachedPeer server(5, 4, kKey);
    ASSERT_TRUE(server.Started());
    const uint64_t t0 = kDetachedStartMs;
    HandMadeRequester owner{LoopbackAddress(7001), 0x70CE};
    ASSERT_TRUE(owner.Ask(server, t0));
    EXPECT_EQ(owner.acceptTime, t0);
    HandMadeRequester other{LoopbackAddress(7002), 0x70CE};
    // A token of the owner's for a time that has not come: computed as the server computes it, with
    // its key, so that only the time refuses it.
    const uint64_t keys[2] = {kKey, kKey * 3 + 1};
    const uint64_t future[3] = {(static_cast<uint64_t>(owner.address.address) << 16) | owner.address.port, owner.guid,
                                t0 + 1};
    const uint64_t futureToken = KeyedHash(keys, future, 3);
    struct Case
    {
        const char* what;
        const HandMadeRequester& sender;
        uint64_t guid;
        uint64_t acceptTime;
        uint64_t token;
    };
    const Case forged[] = {
        {"a blind guess", owner, owner.guid, 0, 0},
        {"another GUID", owner, owner.guid + 1, owner.acceptTime, owner.token},
        {"another time", owner, owner.guid, owner.acceptTime - 1, owner.token},
        {"another token", owner, owner.guid, owner.acceptTime, owner.token ^ 1},
        {"a time not yet come", owner, owner.guid, t0 + 1, futureToken},
        {"another port", other, owner.guid, owner.acceptTime, owner.token},
    };
    // Each admits nobody; a sender hears its refusal once, its later failures within the pause go
    // unanswered.
    std::vector<const HandMadeRequester*> refused;
    for (const Case& c : forged)
    {
        SCOPED_TRACE(c.what);
        server.Hear(c.sender.Confirmation(c.acceptTime, c.token, c.guid), c.sender.address, t0);
        const bool first = std::find(refused.begin(), refused.end(), &c.sender) == refused.end();
        EXPECT_EQ(AnswersTo(server, c.sender.address),
                  first ? std::vector<int>{Refusal(ID_CONNECTION_ATTEMPT_FAILED)} : std::vector<int>{});
        refused.push_back(&c.sender);
        EXPECT_EQ(server.TakeEvents(t0), std::vector<uint8_t>{});
        EXPECT_EQ(server.Peer().NumberOfConnections(), 0);
    }
    // The future token is the owner's at its time: confirmed once that time has come, it admits.
    {
        HandMadeRequester later{LoopbackAddress(7003), 0x1A7E};
        ASSERT_TRUE(later.Ask(server, t0 + 1));
        const uint64_t laterWords[3] = {(static_cast<uint64_t>(later.address.address) << 16) | later.address.port,
                                        later.guid, t0 + 1};
        EXPECT_EQ(later.token, KeyedHash(keys, laterWords, 3)) << "the token is the server's hash";
    }

    // Both sides of the window: the late one's accept is one millisecond past it, the in-time one's
    // just within it, confirmed together.
    HandMadeRequester late{LoopbackAddress(7004), 0x1A7E};
    HandMadeRequester inTime{LoopbackAddress(7005), 0x9A0F7};
    ASSERT_TRUE(late.Ask(server, t0 + 1000));
    ASSERT_TRUE(inTime.Ask(server, t0 + 1001));
    const uint64_t confirmedAt = t0 + 1001 + RakPeerInterface::kConfirmWindowMs;
    late.Confirm(server, confirmedAt);
    EXPECT_EQ(AnswersTo(server, late.address), std::vector<int>{Refusal(ID_CONNECTION_ATTEMPT_FAILED)});
    EXPECT_EQ(server.TakeEvents(confirmedAt), std::vector<uint8_t>{});
    inTime.Confirm(server, confirmedAt);
    EXPECT_EQ(server.TakeEvents(confirmedAt), std::vector<uint8_t>{ID_NEW_INCOMING_CONNECTION});
    EXPECT_EQ(server.Peer().NumberOfConnections(), 1);

    // The owner's own confirmation, now too late as well, admits nobody either; its pause is over,
    // so it hears its refusal again.
    owner.Confirm(server, confirmedAt);
    EXPECT_EQ(AnswersTo(server, owner.address), std::vector<int>{Refusal(ID_CONNECTION_ATTEMPT_FAILED)});
    EXPECT_EQ(server.TakeEvents(confirmedAt), std::vector<uint8_t>{});
    EXPECT_EQ(server.Peer().NumberOfConnections(), 1);
}

// Data from a system without a connection admits nobody and is answered with ID_CONNECTION_LOST,
// once: the sender needs no second refusal within the pause. The stranger reads only what the
// server sends it: a forged refusal from another socket is not counted.
TEST(RakPeer, DataFromAStrangerIsRefusedOnce)
{
    PeerPair pair;
    RawClient stranger(pair.ServerAddress().port);
    sockaddr_in forgerAt{};
    const int forger = BoundLoopbackSocket(forgerAt);
    ASSERT_GE(forger, 0);
    sockaddr_in strangerAt{};
    strangerAt.sin_family = AF_INET;
    strangerAt.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    strangerAt.sin_port = htons(stranger.Port());
    const std::vector<uint8_t> forged = RefusalDatagram(ID_CONNECTION_LOST, 0x5E);
    const int limit = static_cast<int>(RakPeerInterface::kStrangerRefusalsPerSecond);
    for (int i = 0; i < limit + 8; ++i)
        stranger.SendUnreliable(NumberedMessage(static_cast<uint32_t>(i)));
    sendto(forger, forged.data(), forged.size(), 0, reinterpret_cast<const sockaddr*>(&strangerAt), sizeof(strangerAt));
    stranger.Ping();
    EXPECT_EQ(stranger.RefusalsBeforePong(ID_CONNECTION_LOST), 1);
    stranger.SendUnreliable(NumberedMessage(1000));
    stranger.Ping();
    EXPECT_EQ(stranger.RefusalsBeforePong(ID_CONNECTION_LOST), 0);
    // The pongs came after the data: whatever the data made is held by now.
    const std::vector<ReceivedPacket> heard = TakeQueued(*pair.server);
    EXPECT_TRUE(heard.empty()) << "first unexpected: " << int(heard.empty() ? 0 : heard[0].Identifier());
    EXPECT_EQ(pair.server->NumberOfConnections(), 0);
    close(forger);
}

// Failing confirmations from more sources than a second's refusals (64 + 16), sent every 10 ms
// from the start, leave the refusal a stranger's data needs to the next second. In the first second
// the first 64 sources take its refusals at once; then they are in their pause (4 s) and the 16
// others find the budget spent, as the stranger does. The second second's budget goes to the 16
// and the stranger at its start: the stranger is refused first at 1000 ms, long before the ten
// seconds of the time-out after which a forgotten peer would have learnt it by itself.
TEST(RakPeer, AFloodFromSomeSourcesLeavesTheRefusalOthersNeed)
{
    DetachedPeer server(5, 4);
    ASSERT_TRUE(server.Started());
    const uint32_t sources = RakPeerInterface::kStrangerRefusalsPerSecond + 16;
    const SystemAddress stranger = LoopbackAddress(8000);
    const uint64_t t0 = kDetachedStartMs;
    uint64_t refusedAt = 0;
    uint32_t refusalsToTheFlood = 0;
    for (uint64_t now = t0; now < t0 + 2000 && refusedAt == 0; now += 10)
    {
        for (uint32_t i = 0; i < sources; ++i)
            server.Hear(RequestFlood::Confirmation(0xF100D + i, 0, 0, 0), LoopbackAddress(static_cast<uint16_t>(9000 + i)),
                        now);
        server.Hear(UnreliableData(NumberedMessage(1)), stranger, now);
        for (const DetachedPeer::Sent& sent : server.TakeSent())
        {
            if (sent.to == stranger && KindAndReason(sent.bytes) == Refusal(ID_CONNECTION_LOST))
                refusedAt = now;
            else if (KindAndReason(sent.bytes) == Refusal(ID_CONNECTION_ATTEMPT_FAILED))
                ++refusalsToTheFlood;
        }
    }
    EXPECT_EQ(refusedAt, t0 + 1000);
    EXPECT_LT(refusedAt - t0, RakPeerInterface::kDefaultTimeoutMs);
    EXPECT_EQ(refusalsToTheFlood, sources) << "each flooder once: 64 in the first second, 16 in the second";
    EXPECT_EQ(server.TakeEvents(refusedAt), std::vector<uint8_t>{});
    EXPECT_EQ(server.Peer().NumberOfConnections(), 0);
}

// The times a peer sends are outside input: a clock past what any peer's clock shows is not
// measured (the peer's time stamps arrive as they were sent), and a time stamp that the measured
// offset would carry past either end of the clock stops there. A detached server at 100 s: a
// requester confirms at the accept's own time, so the round trip is 0 and a measured clock's
// offset is its clock less the accept time; the latest clock's stamp of 2^53 then arrives as the
// accept time itself.
TEST(RakPeer, APeersTimesThatNoClockShowsMoveNoTimeStampPastTheClock)
{
    constexpr uint64_t kLatestClock = 1ull << 53;
    constexpr uint64_t kSignBit = 1ull << 63;
    const uint64_t now = kDetachedStartMs;
    struct Case
    {
        const char* what;
        uint64_t peerClock;
        uint64_t stamp;
        uint64_t expected;
    };
    const Case cases[] = {
        {"a clock at the sign bit is not measured", kSignBit, 5000, 5000},
        {"a clock past the latest is not measured", kLatestClock + 1, 7000, 7000},
        {"the latest clock is measured", kLatestClock, kLatestClock, now},
        {"a stamp the offset would carry below zero", kLatestClock, kSignBit, 0},
        {"a stamp the offset would carry past the top", 0, INT64_MAX, INT64_MAX},
    };
    DetachedPeer server(3, 2);
    ASSERT_TRUE(server.Started());
    uint16_t port = 7100;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        HandMadeRequester peer{LoopbackAddress(++port), 0x71C0C000u + port};
        uint64_t delivered = 0;
        ASSERT_TRUE(StampOnArrival(server, peer, now, c.peerClock, c.stamp, delivered));
        EXPECT_EQ(delivered, c.expected);
    }
}

// A time stamp arrives on the receiver's clock. A requester whose clock runs ahead of the detached
// server's, or behind it, confirms at the accept's own time (a round trip of 0), so the server
// measures the difference to the millisecond; a stamp the requester writes 77 ms after its
// confirmation then arrives as the server's time 77 ms after the accept.
TEST(RakPeer, TimeStampedMessageArrivesOnTheReceiversClock)
{
    const uint64_t now = kDetachedStartMs;
    DetachedPeer server(3, 2);
    ASSERT_TRUE(server.Started());
    uint16_t port = 7300;
    for (const int64_t ahead : {int64_t{123456}, int64_t{-54321}})
    {
        SCOPED_TRACE(ahead);
        HandMadeRequester peer{LoopbackAddress(++port), 0x7E5A0000u + port};
        uint64_t delivered = 0;
        ASSERT_TRUE(StampOnArrival(server, peer, now, static_cast<uint64_t>(now + ahead),
                                   static_cast<uint64_t>(now + ahead + 77), delivered));
        EXPECT_EQ(delivered, now + 77);
    }
}

// Two peers without sockets or threads connect on a clock of the test's own; once the client
// hears nothing more, its connection ends after its time-out to the millisecond: not at it, one
// step past it. So it does with the default time-out and with one its owner set.
TEST(RakPeer, DetachedPeersConnectAndTimeOutOnAClockOfTheirOwn)
{
    struct Case
    {
        const char* what;
        uint32_t setTimeoutMs; // 0: none set
        uint64_t timeoutMs;
    };
    const Case cases[] = {
        {"the default", 0, RakPeerInterface::kDefaultTimeoutMs},
        {"one of a second, set", 1000, 1000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RakPeer* server = static_cast<RakPeer*>(CreateRakPeer());
        RakPeer* client = static_cast<RakPeer*>(CreateRakPeer());
        ASSERT_TRUE(server->StartDetachedForTests(3, 1, 2));
        ASSERT_TRUE(client->StartDetachedForTests(1, 2, 1));
        EXPECT_FALSE(server->StartDetachedForTests(3, 1, 2));
        server->SetMaximumIncomingConnections(2);
        if (c.setTimeoutMs != 0)
            client->SetTimeoutTime(c.setTimeoutMs, UNASSIGNED_SYSTEM_ADDRESS);
        const SystemAddress serverAt = LoopbackAddress(7000);
        constexpr uint64_t kStepMs = 10;
        uint64_t clientHeardMs = 0;
        uint64_t now = 0;
        {
            DetachedLink link(*server, serverAt, *client, LoopbackAddress(7001), 50000, kStepMs);
            link.OnSecondHearing([&](const DetachedLink::Datagram&, uint64_t at) { clientHeardMs = at; });
            ASSERT_TRUE(client->ConnectForTests(serverAt, link.Now()));
            EXPECT_FALSE(client->ConnectForTests(serverAt, link.Now()));
            link.Run(5);
            EXPECT_EQ(link.FirstPackets(), std::vector<uint8_t>{ID_NEW_INCOMING_CONNECTION});
            EXPECT_EQ(link.SecondPackets(), std::vector<uint8_t>{ID_CONNECTION_REQUEST_ACCEPTED});
            ASSERT_NE(clientHeardMs, 0u);
            now = link.Now();
        }
        // The link is gone: the client's passes run on, and nothing reaches it.
        std::vector<uint8_t> heard;
        const auto pass = [&] {
            now += kStepMs;
            client->UpdateForTests(now);
            while (Packet* packet = client->ReceiveForTests(now))
            {
                heard.push_back(packet->data[0]);
                client->DeallocatePacket(packet);
            }
        };
        while (now < clientHeardMs + c.timeoutMs)
            pass();
        EXPECT_EQ(now, clientHeardMs + c.timeoutMs);
        EXPECT_TRUE(heard.empty()) << "the client gave up before its time-out";
        pass();
        EXPECT_EQ(heard, std::vector<uint8_t>{ID_CONNECTION_LOST});
        DestroyRakPeer(client);
        DestroyRakPeer(server);
    }
}

// A detached peer with room for three asks a system it is already asking no second time, and asks
// another: one request goes to each.
TEST(RakPeer, ADetachedPeerAsksEachSystemOnce)
{
    DetachedPeer client(3);
    ASSERT_TRUE(client.Started());
    const SystemAddress first = LoopbackAddress(7400);
    const SystemAddress second = LoopbackAddress(7401);
    const uint64_t now = kDetachedStartMs;
    EXPECT_TRUE(client.Peer().ConnectForTests(first, now));
    EXPECT_FALSE(client.Peer().ConnectForTests(first, now));
    EXPECT_TRUE(client.Peer().ConnectForTests(second, now));
    int toFirst = 0;
    int toSecond = 0;
    for (const DetachedPeer::Sent& sent : client.TakeSent())
    {
        const bool request = sent.bytes.size() >= 3 && sent.bytes[2] == KitProtocol::kConnectionRequest;
        toFirst += request && sent.to == first ? 1 : 0;
        toSecond += request && sent.to == second ? 1 : 0;
    }
    EXPECT_EQ(toFirst, 1);
    EXPECT_EQ(toSecond, 1);
}

// A server that drops a client without a notice refuses the client's next datagram, and the client
// ends at once rather than after the time-out: a connected client hears that it is lost, one that
// was closing its side hears its own disconnection. The client's time-out is twice the answer
// time, so that an end heard within the answer time is the refusal's.
TEST(RakPeer, AConnectionTheOtherSideDroppedEndsAtOnceOnItsRefusal)
{
    struct Case
    {
        const char* what;
        bool closing;
        uint8_t expected;
    };
    const Case cases[] = {{"connected", false, ID_CONNECTION_LOST}, {"closing", true, ID_DISCONNECTION_NOTIFICATION}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PeerPair pair;
        pair.client->SetTimeoutTime(2 * kAnswerMs, UNASSIGNED_SYSTEM_ADDRESS);
        ASSERT_TRUE(pair.Connect());
        // Nothing of the client's reaches the server until both sides have done what they do.
        LossyLink silence(6, 0.0, 0.0);
        silence.silent = true;
        pair.client->SetDatagramFilter(LossyLink::Filter, &silence);
        pair.server->CloseConnection(pair.ClientAddress(), false);
        ASSERT_TRUE(WaitForPacket(*pair.server, ID_DISCONNECTION_NOTIFICATION));
        if (c.closing)
            pair.client->CloseConnection(pair.ServerAddress(), true);
        pair.client->SetDatagramFilter(nullptr, nullptr);
        std::vector<ReceivedPacket> others;
        EXPECT_TRUE(WaitForPacket(*pair.client, c.expected, nullptr, &others));
        EXPECT_TRUE(others.empty()) << "first unexpected: " << int(others.empty() ? 0 : others[0].Identifier());
        EXPECT_FALSE(pair.client->IsConnected(pair.ServerAddress(), true, true));
        EXPECT_EQ(pair.server->NumberOfConnections(), 0) << "the refused data admits nobody";
    }
}

// Drops the first `count` confirmations a peer sends.
struct ConfirmationLoss
{
    std::mutex mutex;
    int count;
    int dropped = 0;

    static uint32_t Filter(const uint8_t* data, uint32_t length, const SystemAddress&, void* userData)
    {
        ConfirmationLoss& loss = *static_cast<ConfirmationLoss*>(userData);
        std::lock_guard<std::mutex> lock(loss.mutex);
        if (length < 3 || data[2] != KitProtocol::kConnectionConfirmed || loss.dropped >= loss.count)
            return 1;
        ++loss.dropped;
        return 0;
    }
};

// A client whose confirmations are lost confirms again (its data is refused meanwhile) and gets in.
TEST(RakPeer, AClientWhoseConfirmationsAreLostConfirmsAgainAndJoins)
{
    PeerPair pair;
    ConfirmationLoss loss{{}, 2};
    pair.client->SetDatagramFilter(ConfirmationLoss::Filter, &loss);
    ASSERT_TRUE(pair.client->Connect("127.0.0.1", pair.ServerAddress().port, nullptr, 0));
    ASSERT_TRUE(WaitForPacket(*pair.client, ID_CONNECTION_REQUEST_ACCEPTED));
    ASSERT_TRUE(SendBytes(*pair.client, NumberedMessage(7), RELIABLE, pair.ServerAddress()));
    std::vector<ReceivedPacket> heard;
    const uint64_t guid = pair.client->GetGuidFromSystemAddress(UNASSIGNED_SYSTEM_ADDRESS).value;
    ASSERT_TRUE(WaitForIncoming(*pair.server, guid, &heard));
    EXPECT_TRUE(heard.empty()) << "first unexpected: " << int(heard.empty() ? 0 : heard[0].Identifier());
    ReceivedPacket message;
    ASSERT_TRUE(WaitForPacket(*pair.server, kTestMessage, &message));
    EXPECT_EQ(MessageNumber(message.bytes), 7u);
    pair.client->SetDatagramFilter(nullptr, nullptr);
    std::lock_guard<std::mutex> lock(loss.mutex);
    EXPECT_EQ(loss.dropped, 2);
}

// Holds its peer's next Receive, before that Receive takes the peer's lock, until the kit thread has
// sent the raw requester its accept, and lets the requester take it and confirm meanwhile. The
// filter runs on the kit thread, the plug-in's Update on the thread that calls Receive.
struct HeldReceive : PluginInterface
{
    RawClient* requester = nullptr;
    Signal accepted;
    bool held = false;
    bool confirmed = false;

    void Update(RakPeerInterface*) override
    {
        if (requester == nullptr || held)
            return;
        held = true;
        confirmed = accepted.Wait() && requester->TakeAccept();
        if (confirmed)
            requester->Confirm();
    }
    static uint32_t Filter(const uint8_t* data, uint32_t length, const SystemAddress&, void* user)
    {
        if (length >= 3 && data[2] == KitProtocol::kConnectionAccepted)
            static_cast<HeldReceive*>(user)->accepted.Raise();
        return 1;
    }
};

// Destroys the peer with the scope, before what the scope declared earlier (its plug-in, its
// filter's state) goes.
struct DestroyedWithTheScope
{
    RakPeerInterface* peer;
    ~DestroyedWithTheScope() { DestroyRakPeer(peer); }
};

// The owner's Receive reads the socket itself, on the clock it reads once it holds the peer's
// lock. The server's kit thread sleeps a second between its passes; the owner's first Receive is
// held before it takes the lock until the first pass has accepted a requester (at 1000 ms or
// later), whose confirmation then lies in the socket for that Receive to read. Measured on a
// clock read before the wait (about 0 ms), the confirmation would echo an accept from that clock's
// future and be refused, and the requester would give up, as real clients beside a flood of new
// requesters now and then did; on the clock read under the lock it admits the requester.
TEST(RakPeer, AConfirmationOfAnAcceptMadeWhileTheOwnersReceiveWaitedAdmitsTheRequester)
{
    HeldReceive held;
    DestroyedWithTheScope server{CreateRakPeer()};
    ASSERT_TRUE(server.peer->Startup(2, 0, 1000, "127.0.0.1"));
    server.peer->SetMaximumIncomingConnections(1);
    RawClient requester(server.peer->GetInternalID().port, INADDR_LOOPBACK, 0x4E1D);
    server.peer->SetDatagramFilter(HeldReceive::Filter, &held);
    server.peer->AttachPlugin(&held);
    held.requester = &requester;
    requester.Send(RequestFlood::Request(requester.guid));
    std::vector<ReceivedPacket> heard = TakeQueued(*server.peer);
    ASSERT_TRUE(held.held);
    ASSERT_TRUE(held.confirmed);
    // The pong comes after whatever answered the confirmation.
    requester.Ping();
    const std::vector<int> answers = requester.AnswersBeforePong();
    ASSERT_EQ(std::count(answers.begin(), answers.end(), Refusal(ID_CONNECTION_ATTEMPT_FAILED)), 0);
    const bool admittedAtOnce = std::any_of(heard.begin(), heard.end(), [&](const ReceivedPacket& packet) {
        return packet.Identifier() == ID_NEW_INCOMING_CONNECTION && packet.guid.value == requester.guid;
    });
    EXPECT_TRUE(admittedAtOnce || WaitForIncoming(*server.peer, requester.guid, nullptr));
    EXPECT_EQ(server.peer->NumberOfConnections(), 1);
    server.peer->SetDatagramFilter(nullptr, nullptr);
    server.peer->DetachPlugin(&held);
}

// Two requests accepted while one slot is left both confirm: the first to confirm is the player, the
// other is refused then, and nothing else comes of it: the refusal leaves after the confirmation
// was handled, so the server holds no second new connection by then.
TEST(RakPeer, TwoRequestsAcceptedForTheLastSlotAdmitTheFirstToConfirmAndRefuseTheOther)
{
    PeerPair pair(1);
    RawClient first(pair.ServerAddress().port, INADDR_LOOPBACK, 0xF1);
    RawClient second(pair.ServerAddress().port, INADDR_LOOPBACK, 0xF2);
    ASSERT_TRUE(first.Ask());
    ASSERT_TRUE(second.Ask());
    first.Confirm();
    std::vector<ReceivedPacket> heard;
    ASSERT_TRUE(WaitForIncoming(*pair.server, first.guid, &heard));
    second.Confirm();
    EXPECT_EQ(second.NextRefusal(), ID_NO_FREE_INCOMING_CONNECTIONS);
    heard = TakeQueued(*pair.server);
    EXPECT_TRUE(heard.empty()) << "first unexpected: " << int(heard.empty() ? 0 : heard[0].Identifier());
    EXPECT_EQ(pair.server->NumberOfConnections(), 1);
}

// A hand-made server's GUID and token, and where a kit client of the tests' finds it.
// The stamps of the requests among what the client sent to the server since it was last asked.
std::vector<uint64_t> RequestStamps(DetachedPeer& client, const SystemAddress& server)
{
    std::vector<uint64_t> stamps;
    for (const DetachedPeer::Sent& sent : client.TakeSent())
    {
        if (sent.to == server && sent.bytes.size() >= kRequestStampOffset + 8 &&
            sent.bytes[2] == KitProtocol::kConnectionRequest)
            stamps.push_back(KitProtocol::ReadBigEndian64(sent.bytes.data() + kRequestStampOffset));
    }
    return stamps;
}

constexpr uint64_t kHandMadeGuid = 0x5E;
constexpr uint64_t kHandMadeToken = 0x70CE4;

// A detached kit client that asked the hand-made server at `now` and heard its accept then: the
// client's first confirmation is taken, and its echoed token answered.
uint64_t ConnectToTheHandMadeServer(DetachedPeer& client, const SystemAddress& server, uint64_t now)
{
    if (!client.Peer().ConnectForTests(server, now))
        return 0;
    const std::vector<uint64_t> stamps = RequestStamps(client, server);
    if (stamps.size() != 1)
        return 0;
    client.Hear(HandshakeAnswer(KitProtocol::kConnectionAccepted, kHandMadeGuid, 7201, kHandMadeToken, stamps[0], now),
                server, now);
    uint64_t token = 0;
    for (const DetachedPeer::Sent& sent : client.TakeSent())
    {
        if (sent.bytes.size() >= kAcceptSize && sent.bytes[2] == KitProtocol::kConnectionConfirmed)
            token = KitProtocol::ReadBigEndian64(sent.bytes.data() + kAcceptTokenOffset);
    }
    return token;
}

// The times of the confirmations among what the client sent, each echoing the server's token.
std::vector<uint64_t> ConfirmationsAt(DetachedPeer& client, uint64_t now)
{
    std::vector<uint64_t> times;
    for (const DetachedPeer::Sent& sent : client.TakeSent())
    {
        if (sent.bytes.size() >= kAcceptSize && sent.bytes[2] == KitProtocol::kConnectionConfirmed &&
            KitProtocol::ReadBigEndian64(sent.bytes.data() + kAcceptTokenOffset) == kHandMadeToken)
            times.push_back(now);
    }
    return times;
}

// A kit client's side of a refusal after its accept, against a hand-made server on the test's
// clock. Before the server's first data the client has not got in: a refusal for the last slot or
// for its confirmation ends the attempt with that reason, once for the two refusals, and a refusal
// of its data makes it confirm again. After the first data, only a refusal of its data ends the
// connection, as lost.
TEST(RakPeer, AClientRefusedAfterItsAcceptEndsOnlyWhenTheRefusalCanBeTrue)
{
    struct Case
    {
        const char* what;
        bool dataFirst;
        uint8_t reason;
        uint8_t expected; // 0: the client stays
        bool confirmsAgain;
    };
    const Case cases[] = {
        {"no slot before data", false, ID_NO_FREE_INCOMING_CONNECTIONS, ID_NO_FREE_INCOMING_CONNECTIONS, false},
        {"no slot after data", true, ID_NO_FREE_INCOMING_CONNECTIONS, 0, false},
        {"failed confirmation before data", false, ID_CONNECTION_ATTEMPT_FAILED, ID_CONNECTION_ATTEMPT_FAILED, false},
        {"failed confirmation after data", true, ID_CONNECTION_ATTEMPT_FAILED, 0, false},
        {"refused data before data", false, ID_CONNECTION_LOST, 0, true},
        {"refused data after data", true, ID_CONNECTION_LOST, ID_CONNECTION_LOST, false},
    };
    const SystemAddress server = LoopbackAddress(7200);
    const uint64_t now = kDetachedStartMs;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DetachedPeer client(2);
        ASSERT_TRUE(client.Started());
        EXPECT_EQ(ConnectToTheHandMadeServer(client, server, now), kHandMadeToken);
        std::vector<uint8_t> expectedEvents = {ID_CONNECTION_REQUEST_ACCEPTED};
        if (c.dataFirst)
        {
            client.Hear(UnreliableData(NumberedMessage(5)), server, now);
            expectedEvents.push_back(kTestMessage);
        }
        EXPECT_EQ(client.TakeEvents(now), expectedEvents);
        client.TakeSent();
        client.Hear(RefusalDatagram(c.reason, kHandMadeGuid), server, now);
        client.Hear(RefusalDatagram(c.reason, kHandMadeGuid), server, now);
        EXPECT_EQ(client.TakeEvents(now), c.expected != 0 ? std::vector<uint8_t>{c.expected} : std::vector<uint8_t>{});
        EXPECT_EQ(client.Peer().IsConnected(server, false, false), c.expected == 0);
        EXPECT_EQ(ConfirmationsAt(client, now).size(), c.confirmsAgain ? 2u : 0u);
    }
}

// A client takes only the accepts of its own requests, whose stamps they echo: the accepting side
// answers any request from the client's address and port, such as one that a socket which had the
// port a moment before left waiting there, with a token of that request's GUID, and a confirmation
// of that token would be refused and end the attempt (beside a crowd of requesters from fresh
// ports of the client's address, one client in twenty did so, though its own accept came a
// millisecond later). Against a hand-made server on the test's clock: accepts echoing another's
// stamp (0, as the crowd's), the stamp of a time a millisecond before the first request or one
// after the present, are passed over, before the client's own accept and after it, and every
// confirmation echoes the client's own token; the accept of its second request, echoing that
// one's stamp, is taken as its first was.
TEST(RakPeer, AClientTakesOnlyTheAcceptsOfItsOwnRequests)
{
    const SystemAddress server = LoopbackAddress(7200);
    const uint64_t start = kDetachedStartMs;
    constexpr uint64_t kForeignToken = 0xF0E16;
    DetachedPeer client(2);
    ASSERT_TRUE(client.Started());
    ASSERT_TRUE(client.Peer().ConnectForTests(server, start));
    const std::vector<uint64_t> first = RequestStamps(client, server);
    ASSERT_EQ(first.size(), 1u);
    auto accept = [&](uint64_t echoed, uint64_t token, uint64_t now) {
        client.Hear(HandshakeAnswer(KitProtocol::kConnectionAccepted, kHandMadeGuid, 7201, token, echoed, now), server,
                    now);
    };
    // What the client confirmed since it was last asked: the token of each confirmation.
    auto confirmed = [&] {
        std::vector<uint64_t> tokens;
        for (const DetachedPeer::Sent& sent : client.TakeSent())
        {
            if (sent.bytes.size() >= kAcceptSize && sent.bytes[2] == KitProtocol::kConnectionConfirmed)
                tokens.push_back(KitProtocol::ReadBigEndian64(sent.bytes.data() + kAcceptTokenOffset));
        }
        return tokens;
    };
    const uint64_t now = start + 3;
    for (uint64_t foreign : {uint64_t(0), first[0] - 1, first[0] + 4})
    {
        SCOPED_TRACE(foreign);
        accept(foreign, kForeignToken, now);
        EXPECT_EQ(confirmed(), std::vector<uint64_t>{});
        EXPECT_EQ(client.TakeEvents(now), std::vector<uint8_t>{});
        EXPECT_FALSE(client.Peer().IsConnected(server, false, false));
    }
    accept(first[0], kHandMadeToken, now);
    EXPECT_EQ(confirmed(), std::vector<uint64_t>{kHandMadeToken});
    EXPECT_EQ(client.TakeEvents(now), std::vector<uint8_t>{ID_CONNECTION_REQUEST_ACCEPTED});
    accept(0, kForeignToken, now + 1);
    EXPECT_EQ(confirmed(), std::vector<uint64_t>{});
    client.Pass(now + RakPeerInterface::kDefaultAttemptIntervalMs);
    EXPECT_EQ(confirmed(), std::vector<uint64_t>{kHandMadeToken}) << "the next confirmation echoes the own token";

    DetachedPeer again(2);
    ASSERT_TRUE(again.Started());
    ASSERT_TRUE(again.Peer().ConnectForTests(server, start));
    again.TakeSent();
    again.Pass(start + RakPeerInterface::kDefaultAttemptIntervalMs);
    const std::vector<uint64_t> second = RequestStamps(again, server);
    ASSERT_EQ(second.size(), 1u);
    const uint64_t later = start + RakPeerInterface::kDefaultAttemptIntervalMs + 2;
    again.Hear(HandshakeAnswer(KitProtocol::kConnectionAccepted, kHandMadeGuid, 7201, kHandMadeToken, second[0], later),
               server, later);
    EXPECT_EQ(again.TakeEvents(later), std::vector<uint8_t>{ID_CONNECTION_REQUEST_ACCEPTED});
    EXPECT_TRUE(again.Peer().IsConnected(server, false, false));
}

// A client that has not got in confirms its accept again every attempt interval, for the confirm
// window and no longer: with the accept at A, at A and at A + 500, A + 1000, ... A + 6000, the
// window's end, 13 in all, and none in the second after. A refusal of its data at the window's end
// still makes it confirm again; one a millisecond later ends the attempt as failed.
TEST(RakPeer, AClientConfirmsAgainWithinTheConfirmWindowAndFailsOnARefusalAfterIt)
{
    const SystemAddress server = LoopbackAddress(7200);
    const uint64_t accepted = kDetachedStartMs;
    DetachedPeer client(2);
    ASSERT_TRUE(client.Started());
    ASSERT_EQ(ConnectToTheHandMadeServer(client, server, accepted), kHandMadeToken);
    EXPECT_EQ(client.TakeEvents(accepted), std::vector<uint8_t>{ID_CONNECTION_REQUEST_ACCEPTED});
    constexpr uint64_t kWindow = RakPeerInterface::kConfirmWindowMs;
    constexpr uint64_t kInterval = RakPeerInterface::kDefaultAttemptIntervalMs;
    std::vector<uint64_t> expected;
    for (uint64_t at = accepted + kInterval; at <= accepted + kWindow; at += kInterval)
        expected.push_back(at);
    ASSERT_EQ(expected.size() + 1, 1 + kWindow / kInterval);
    std::vector<uint64_t> confirmations;
    for (uint64_t now = accepted + 1; now <= accepted + kWindow + 1000; ++now)
    {
        client.Pass(now);
        for (uint64_t at : ConfirmationsAt(client, now))
            confirmations.push_back(at);
    }
    EXPECT_EQ(confirmations, expected);
    EXPECT_EQ(client.TakeEvents(accepted + kWindow + 1000), std::vector<uint8_t>{});

    struct Case
    {
        uint64_t refusedAfter;
        bool confirmsAgain;
    };
    for (const Case& c : {Case{kWindow, true}, Case{kWindow + 1, false}})
    {
        SCOPED_TRACE(c.refusedAfter);
        DetachedPeer refused(2);
        ASSERT_TRUE(refused.Started());
        ASSERT_EQ(ConnectToTheHandMadeServer(refused, server, accepted), kHandMadeToken);
        EXPECT_EQ(refused.TakeEvents(accepted), std::vector<uint8_t>{ID_CONNECTION_REQUEST_ACCEPTED});
        const uint64_t now = accepted + c.refusedAfter;
        refused.Hear(RefusalDatagram(ID_CONNECTION_LOST, kHandMadeGuid), server, now);
        EXPECT_EQ(ConfirmationsAt(refused, now).size(), c.confirmsAgain ? 1u : 0u);
        EXPECT_EQ(refused.TakeEvents(now),
                  c.confirmsAgain ? std::vector<uint8_t>{} : std::vector<uint8_t>{ID_CONNECTION_ATTEMPT_FAILED});
        EXPECT_EQ(refused.Peer().IsConnected(server, true, true), c.confirmsAgain);
    }
}

struct CountingPlugin : PluginInterface
{
    int updates = 0;
    int attached = 0;
    int detached = 0;
    std::vector<std::vector<uint8_t>> consumed;
    std::vector<bool> unconnected;

    void OnAttach(RakPeerInterface*) override { ++attached; }
    void OnDetach(RakPeerInterface*) override { ++detached; }
    void Update(RakPeerInterface*) override { ++updates; }
    PluginReceiveResult OnReceive(RakPeerInterface*, Packet* packet, bool isUnconnected) override
    {
        if (packet->data[0] != 200)
            return RR_CONTINUE_PROCESSING;
        consumed.emplace_back(packet->data, packet->data + packet->length);
        unconnected.push_back(isUnconnected);
        return RR_STOP_PROCESSING_AND_DEALLOCATE;
    }
};

TEST(RakPeer, PluginsSeePacketsFirstAndAloneSeeUnconnectedMessages)
{
    PeerPair pair;
    CountingPlugin plugin;
    pair.server->AttachPlugin(&plugin);
    pair.server->AttachPlugin(&plugin);
    EXPECT_EQ(plugin.attached, 1);
    ASSERT_TRUE(pair.Connect());
    const uint8_t mine[] = {200, 1};
    const uint8_t unconnectedOther[] = {201, 2};
    ASSERT_TRUE(pair.client->Send(mine, 2, HIGH_PRIORITY, RELIABLE, 0, pair.ServerAddress(), false));
    ASSERT_TRUE(pair.client->SendUnconnectedMessage(mine, 2, pair.ServerAddress()));
    ASSERT_TRUE(pair.client->SendUnconnectedMessage(unconnectedOther, 2, pair.ServerAddress()));
    ASSERT_TRUE(SendBytes(*pair.client, NumberedMessage(5), RELIABLE, pair.ServerAddress()));
    std::vector<ReceivedPacket> others;
    ASSERT_TRUE(WaitForPacket(*pair.server, kTestMessage, nullptr, &others));
    // The message came after the others, each in a datagram of its own: they are all handled.
    EXPECT_TRUE(TakeQueued(*pair.server).empty());
    EXPECT_TRUE(others.empty()) << "the unconnected 201 reaches no caller";
    ASSERT_EQ(plugin.consumed.size(), 2u);
    EXPECT_EQ(plugin.unconnected[0] != plugin.unconnected[1], true);
    EXPECT_GT(plugin.updates, 0);
    pair.server->DetachPlugin(&plugin);
    EXPECT_EQ(plugin.detached, 1);
}

struct RecordedCall
{
    std::string name;
    std::vector<uint8_t> arguments;
    uint32_t bits = 0;
    SystemAddress sender = UNASSIGNED_SYSTEM_ADDRESS;
    bool hasTimestamp = false;
    uint64_t timestamp = 0;
    int calls = 0;
};

void RecordCall(RPCParameters* parameters)
{
    RecordedCall& call = *static_cast<RecordedCall*>(parameters->userData);
    call.name = parameters->functionName;
    call.bits = parameters->numberOfBitsOfData;
    call.arguments.assign(parameters->input, parameters->input + (parameters->numberOfBitsOfData + 7) / 8);
    call.sender = parameters->sender;
    call.hasTimestamp = parameters->hasTimestamp;
    call.timestamp = parameters->remoteTimestamp;
    ++call.calls;
}

// The call's time stamp is the one its packet arrived with, moved onto this side's clock as every
// time stamp is (the detached peers' test above holds how).
TEST(RakPeer, RemoteProcedureCallArrivesByNameWithItsTimeStampAndSender)
{
    PeerPair pair;
    ASSERT_TRUE(pair.Connect());
    RecordedCall call;
    ASSERT_TRUE(pair.server->GetRPCFacility().Register("__RPCGreet", RecordCall, &call));

    BitStream arguments;
    arguments.Write(static_cast<uint32_t>(0xCAFEF00Du));
    arguments.WriteBit(true);
    arguments.WriteBit(false);
    arguments.WriteBit(true);
    const uint64_t sent = 1000000;
    ASSERT_TRUE(pair.client->GetRPCFacility().Call("__RPCGreet", &arguments, HIGH_PRIORITY, RELIABLE_ORDERED, 0,
                                                   pair.ServerAddress(), false, &sent));
    ReceivedPacket packet;
    ASSERT_TRUE(WaitForPacket(*pair.server, ID_TIMESTAMP, &packet));
    EXPECT_EQ(packet.bytes[9], ID_RPC);
    const char* error = pair.server->GetRPCFacility().Dispatch(
        packet.bytes.data(), static_cast<uint32_t>(packet.bytes.size()), packet.sender);
    EXPECT_EQ(error, nullptr) << error;
    ASSERT_EQ(call.calls, 1);
    EXPECT_EQ(call.name, "__RPCGreet");
    EXPECT_EQ(call.sender, pair.ClientAddress());
    EXPECT_TRUE(call.hasTimestamp);
    EXPECT_EQ(call.timestamp, KitProtocol::ReadBigEndian64(packet.bytes.data() + 1));
    EXPECT_EQ(call.bits, 35u);
    EXPECT_EQ(call.arguments, (std::vector<uint8_t>{0xCA, 0xFE, 0xF0, 0x0D, 0xA0}));

    // One bit of arguments travels as one bit.
    BitStream oneBit;
    oneBit.WriteBit(true);
    ASSERT_TRUE(pair.client->GetRPCFacility().Call("__RPCGreet", &oneBit, HIGH_PRIORITY, RELIABLE_ORDERED, 0,
                                                   pair.ServerAddress(), false, &sent));
    ASSERT_TRUE(WaitForPacket(*pair.server, ID_TIMESTAMP, &packet));
    EXPECT_EQ(pair.server->GetRPCFacility().Dispatch(packet.bytes.data(), static_cast<uint32_t>(packet.bytes.size()),
                                                     packet.sender),
              nullptr);
    ASSERT_EQ(call.calls, 2);
    EXPECT_EQ(call.bits, 1u);
    EXPECT_EQ(call.arguments, (std::vector<uint8_t>{0x80}));

    // Without a time stamp the call starts with ID_RPC; an unknown name and a cut message are errors.
    ASSERT_TRUE(pair.client->GetRPCFacility().Call("__RPCGreet", nullptr, HIGH_PRIORITY, RELIABLE_ORDERED, 0,
                                                   pair.ServerAddress(), false, nullptr));
    ASSERT_TRUE(WaitForPacket(*pair.server, ID_RPC, &packet));
    EXPECT_EQ(pair.server->GetRPCFacility().Dispatch(packet.bytes.data(), static_cast<uint32_t>(packet.bytes.size()),
                                                     packet.sender),
              nullptr);
    EXPECT_EQ(call.calls, 3);
    EXPECT_FALSE(call.hasTimestamp);
    EXPECT_EQ(call.bits, 0u);
    EXPECT_NE(pair.server->GetRPCFacility().Dispatch(packet.bytes.data(), 3, packet.sender), nullptr);
    // The client registered nothing, so there the same call names an unknown function.
    const char* unknown = pair.client->GetRPCFacility().Dispatch(
        packet.bytes.data(), static_cast<uint32_t>(packet.bytes.size()), packet.sender);
    ASSERT_NE(unknown, nullptr);
    EXPECT_STREQ(unknown, "RPC function '__RPCGreet' is not registered");
    EXPECT_EQ(call.calls, 3);
}

// A call's arguments reach the handler as their bits and the bytes that hold them, on the stack
// up to its buffer and from the heap past it, and the receiver asks for no more memory than those
// bytes: a call of no arguments for none.
TEST(RakPeer, RemoteProcedureCallArgumentsTakeTheBytesOfTheirBits)
{
    PeerPair pair;
    ASSERT_TRUE(pair.Connect());
    struct Measured
    {
        RecordedCall call;
        size_t allocatedBefore = 0;
        size_t allocatedInCall = 0;
    } measured;
    ASSERT_TRUE(pair.server->GetRPCFacility().Register(
        "__RPCMeasure",
        [](RPCParameters* parameters) {
            Measured& m = *static_cast<Measured*>(parameters->userData);
            m.allocatedInCall = GetMemoryManager().GetTotalAllocatedMemory();
            parameters->userData = &m.call;
            RecordCall(parameters);
        },
        &measured));
    for (const uint32_t bits : {0u, 1u, 7u, 8u, 9u, 4096u, 4097u, 8000u})
    {
        SCOPED_TRACE(bits);
        BitStream arguments;
        std::vector<uint8_t> expected((bits + 7) / 8, 0);
        for (uint32_t bit = 0; bit < bits; ++bit)
        {
            const bool set = (bit * 7 + bits) % 3 == 0;
            arguments.WriteBit(set);
            if (set)
                expected[bit / 8] |= static_cast<uint8_t>(0x80u >> (bit % 8));
        }
        ASSERT_TRUE(pair.client->GetRPCFacility().Call("__RPCMeasure", bits > 0 ? &arguments : nullptr, HIGH_PRIORITY,
                                                       RELIABLE_ORDERED, 0, pair.ServerAddress(), false, nullptr));
        ReceivedPacket packet;
        ASSERT_TRUE(WaitForPacket(*pair.server, ID_RPC, &packet));
        measured.allocatedBefore = GetMemoryManager().GetTotalAllocatedMemory();
        EXPECT_EQ(pair.server->GetRPCFacility().Dispatch(packet.bytes.data(),
                                                         static_cast<uint32_t>(packet.bytes.size()), packet.sender),
                  nullptr);
        EXPECT_EQ(measured.call.bits, bits);
        EXPECT_EQ(measured.call.arguments, expected);
        // The kit thread may allocate meanwhile too, a few blocks of its own at most.
        EXPECT_LT(measured.allocatedInCall, measured.allocatedBefore + expected.size() + 64 * 1024);
    }
}

TEST(RakPeer, RemoteProcedureCallWritesTheProxyPrefixBeforeTheCall)
{
    PeerPair pair;
    ASSERT_TRUE(pair.Connect());
    const SystemAddress client = {htonl(0x0A000002u), 7777, 0};
    const uint64_t time = 0x0102030405060708ull;
    struct Case
    {
        uint8_t prefix;
        SystemAddress target;
        std::vector<uint8_t> start;
    };
    const Case cases[] = {
        {RPCFacility::kProxyForwardToClient, client, {134, 0xF5, 0xFF, 0xFF, 0xFD, 0x1E, 0x61, ID_TIMESTAMP}},
        {RPCFacility::kProxyForwardFromClient, client, {133, ID_TIMESTAMP}},
        {RPCFacility::kProxyForwardFromClient, UNASSIGNED_SYSTEM_ADDRESS, {ID_TIMESTAMP}},
        {0, client, {ID_TIMESTAMP}},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(pair.client->GetRPCFacility().Call("__RPCGreet", nullptr, HIGH_PRIORITY, RELIABLE_ORDERED, 0,
                                                       pair.ServerAddress(), false, &time, c.prefix, c.target));
        ReceivedPacket packet;
        ASSERT_TRUE(WaitForAnyPacket(*pair.server, packet));
        const std::vector<uint8_t>& bytes = packet.bytes;
        ASSERT_GE(bytes.size(), c.start.size());
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + c.start.size()), c.start)
            << "prefix " << int(c.prefix);
    }
}

// The machine's first IPv4 address that is not loopback, in network order; 127.0.0.1 without one.
uint32_t FirstOutsideAddress()
{
    uint32_t found = htonl(INADDR_LOOPBACK);
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return found;
    for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next)
    {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const uint32_t address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
        if ((ntohl(address) >> 24) != 127)
        {
            found = address;
            break;
        }
    }
    freeifaddrs(interfaces);
    return found;
}

// A peer bound to an address is found there; one bound to any address gives the machine's first
// address outside loopback, where other systems can reach it.
TEST(RakPeer, InternalAddressIsTheBoundOneOrTheMachinesFirstOutsideAddress)
{
    struct Case
    {
        const char* bindAddress;
        uint32_t expected;
    };
    const Case cases[] = {
        {"127.0.0.1", htonl(INADDR_LOOPBACK)},
        {nullptr, FirstOutsideAddress()},
        {"", FirstOutsideAddress()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bindAddress == nullptr ? "null" : c.bindAddress);
        RakPeerInterface* peer = CreateRakPeer();
        ASSERT_TRUE(peer->Startup(1, 0, 1, c.bindAddress));
        const SystemAddress own = peer->GetInternalID();
        EXPECT_EQ(own.address, c.expected);
        EXPECT_NE(own.port, 0);
        DestroyRakPeer(peer);
    }
}

TEST(RakPeer, StartupRefusesAPortInUseAndAddressesAnswerUnassignedWhileInactive)
{
    RakPeerInterface* first = CreateRakPeer();
    RakPeerInterface* second = CreateRakPeer();
    EXPECT_EQ(first->GetInternalID(), UNASSIGNED_SYSTEM_ADDRESS);
    EXPECT_FALSE(first->Connect("127.0.0.1", 1, nullptr, 0));
    EXPECT_FALSE(first->Ping("127.0.0.1", 1, false));
    ASSERT_TRUE(first->Startup(2, 0, 1, "127.0.0.1"));
    const uint16_t port = first->GetInternalID().port;
    EXPECT_NE(port, 0);
    EXPECT_TRUE(first->Startup(2, 0, 1, "127.0.0.1")) << "an active peer stays as it is";
    EXPECT_EQ(first->GetInternalID().port, port);
    EXPECT_FALSE(second->Startup(2, port, 1, "127.0.0.1"));
    EXPECT_FALSE(second->IsActive());
    EXPECT_FALSE(second->Startup(2, 0, 1, "not an address"));
    EXPECT_FALSE(first->Connect("", 1, nullptr, 0));

    // Settings the engine reads back: the password and the security flag, which encrypts nothing.
    first->SetIncomingPassword("secret", 6);
    char password[8] = {};
    EXPECT_EQ(first->GetIncomingPassword(password, sizeof(password)), 6u);
    EXPECT_STREQ(password, "secret");
    first->SetIncomingPassword(nullptr, 0);
    EXPECT_EQ(first->GetIncomingPassword(password, sizeof(password)), 0u);
    EXPECT_FALSE(first->IsSecurityEnabled());
    first->SetSecurity(true);
    EXPECT_TRUE(first->IsSecurityEnabled());
    first->SetMaximumIncomingConnections(7);
    EXPECT_EQ(first->GetMaximumIncomingConnections(), 7);
    DestroyRakPeer(second);
    DestroyRakPeer(first);
}
} // namespace
