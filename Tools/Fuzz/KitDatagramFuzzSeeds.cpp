// Writes the starting corpus of the multiplayer kit's datagram fuzzer into a folder: sessions
// recorded between two detached peers on the fuzzer's clock, so that the fuzzer's peer takes up the
// handshake and goes on past it (the connected peer's messages of every reliability, a split
// message, a time stamp, a call by name, the pings and the disconnection), as a server and as a
// client; the same session with a peer clock no clock shows; and the lone handshake datagrams.
// Usage: kit-datagram-fuzz-seeds <folder>

#include "Platform/RakNetKit/BitStream.h"
#include "Platform/RakNetKit/KitProtocol.h"
#include "Platform/RakNetKit/MessageIdentifiers.h"
#include "Platform/RakNetKit/RPCFacility.h"
#include "Platform/RakNetKit/RakPeer.h"
#include "Platform/RakNetKit/Testing/DetachedLink.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Tools/Fuzz/KitDatagramFuzzInput.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using namespace RakNetKit;
using RakNetKitTesting::DetachedLink;

namespace
{
typedef std::vector<uint8_t> Datagram;

// The fuzzer's input from what `link`'s first peer hears: each datagram with the clock's steps
// before it.
class Recording
{
public:
    Recording(DetachedLink& link, uint8_t setup) : m_Input{setup}, m_LastMs(link.Now())
    {
        link.OnFirstHearing([this](const DetachedLink::Datagram& datagram, uint64_t now) {
            const uint64_t steps = (now - m_LastMs) / kKitFuzzStepMs;
            m_Input.push_back(static_cast<uint8_t>(steps > 255 ? 255 : steps));
            m_Input.push_back(static_cast<uint8_t>(datagram.size() >> 8));
            m_Input.push_back(static_cast<uint8_t>(datagram.size()));
            m_Input.insert(m_Input.end(), datagram.begin(), datagram.end());
            m_LastMs = now;
        });
    }
    const std::vector<uint8_t>& Input() const { return m_Input; }

private:
    std::vector<uint8_t> m_Input;
    uint64_t m_LastMs;
};

SystemAddress Address(uint32_t hostOrder, uint16_t port)
{
    SystemAddress address = UNASSIGNED_SYSTEM_ADDRESS;
    address.address = htonl(hostOrder);
    address.port = port;
    address.systemIndex = 0xFFFF;
    return address;
}

RakPeer* Detached(uint16_t slots, const uint64_t key[2])
{
    RakPeer* peer = static_cast<RakPeer*>(CreateRakPeer());
    peer->StartDetachedForTests(slots, key[0], key[1]);
    peer->SetMaximumIncomingConnections(kKitFuzzMaximumConnections);
    return peer;
}

// What a connected peer sends its other side: a message of each reliability, one in pieces, a
// time-stamped one and a call by name.
void SendEveryKind(RakPeer& sender, const SystemAddress& to)
{
    const PacketReliability kinds[] = {UNRELIABLE, UNRELIABLE_SEQUENCED, RELIABLE, RELIABLE_ORDERED};
    for (uint8_t i = 0; i < 4; ++i)
    {
        const uint8_t message[6] = {ID_USER_PACKET_ENUM, i, 1, 2, 3, 4};
        sender.Send(message, sizeof(message), HIGH_PRIORITY, kinds[i], i, to, false);
    }
    std::vector<uint8_t> large(3000);
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<uint8_t>(i * 7);
    large[0] = ID_USER_PACKET_ENUM + 1;
    sender.Send(large.data(), static_cast<uint32_t>(large.size()), MEDIUM_PRIORITY, RELIABLE_ORDERED, 2, to, false);
    uint8_t stamped[10] = {ID_TIMESTAMP};
    KitProtocol::WriteBigEndian64(stamped + 1, 123456);
    stamped[9] = ID_USER_PACKET_ENUM + 2;
    sender.Send(stamped, sizeof(stamped), HIGH_PRIORITY, RELIABLE, 0, to, false);
    BitStream arguments;
    arguments.Write(static_cast<uint32_t>(0xCAFEF00Du));
    arguments.WriteBit(true);
    const uint64_t when = 654321;
    sender.GetRPCFacility().Call(kKitFuzzFunction, &arguments, HIGH_PRIORITY, RELIABLE_ORDERED, 0, to, false, &when);
}

const uint64_t kOtherKey[2] = {0x07E4000000000001ull, 0x07E4000000000002ull};

// The fuzzer's peer as a server: the other connects, sends, pings and leaves.
std::vector<uint8_t> ServerSession(uint8_t setup)
{
    RakPeer* subject = Detached(kKitFuzzMaximumConnections + 1, kKitFuzzKey);
    subject->SetOccasionalPing((setup & kKitFuzzOccasionalPing) != 0);
    RakPeer* client = Detached(2, kOtherKey);
    client->SetOccasionalPing(true);
    const SystemAddress server = Address(0x7F000002u, 7000);
    std::vector<uint8_t> input;
    {
        DetachedLink link(*subject, server, *client, KitFuzzPeerAddress(), kKitFuzzStartMs, kKitFuzzStepMs);
        Recording recording(link, setup);
        client->ConnectForTests(server, link.Now());
        link.Run(8);
        SendEveryKind(*client, server);
        link.Run(80);
        client->CloseConnection(server, true, 0, LOW_PRIORITY);
        link.Run(40);
        input = recording.Input();
    }
    DestroyRakPeer(client);
    DestroyRakPeer(subject);
    return input;
}

// The fuzzer's peer as a client of the other at its peer address.
std::vector<uint8_t> ClientSession()
{
    RakPeer* subject = Detached(2, kKitFuzzKey);
    subject->SetOccasionalPing(true);
    RakPeer* server = Detached(kKitFuzzMaximumConnections + 1, kOtherKey);
    server->SetOccasionalPing(true);
    const SystemAddress client = Address(0x7F000003u, 5000);
    std::vector<uint8_t> input;
    {
        DetachedLink link(*subject, client, *server, KitFuzzPeerAddress(), kKitFuzzStartMs, kKitFuzzStepMs);
        Recording recording(link, kKitFuzzClient | kKitFuzzOccasionalPing);
        subject->ConnectForTests(KitFuzzPeerAddress(), link.Now());
        link.Run(8);
        SendEveryKind(*server, client);
        link.Run(80);
        server->CloseConnection(client, true, 0, LOW_PRIORITY);
        link.Run(40);
        input = recording.Input();
    }
    DestroyRakPeer(server);
    DestroyRakPeer(subject);
    return input;
}

// The input with the sender time of its first confirmation set to a time no clock shows.
std::vector<uint8_t> WithAbsurdClock(std::vector<uint8_t> input)
{
    for (size_t at = 1; at + 3 <= input.size();)
    {
        const size_t length = (static_cast<size_t>(input[at + 1]) << 8) | input[at + 2];
        uint8_t* datagram = input.data() + at + 3;
        if (length >= 3 + 24 && datagram[2] == KitProtocol::kConnectionConfirmed)
        {
            KitProtocol::WriteBigEndian64(datagram + 3 + 16, 1ull << 63);
            break;
        }
        at += 3 + length;
    }
    return input;
}

bool WriteSeed(const std::string& folder, const char* name, const std::vector<uint8_t>& bytes)
{
    const std::string path = folder + "/" + name;
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        fprintf(stderr, "kit-datagram-fuzz-seeds: cannot write %s\n", path.c_str());
        return false;
    }
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    fclose(file);
    return written;
}

std::vector<uint8_t> Lone(uint8_t setup, const Datagram& datagram)
{
    std::vector<uint8_t> input = {setup, 0, static_cast<uint8_t>(datagram.size() >> 8),
                                  static_cast<uint8_t>(datagram.size())};
    input.insert(input.end(), datagram.begin(), datagram.end());
    return input;
}

Datagram Handshake(KitProtocol::DatagramKind kind, uint64_t guid)
{
    uint8_t bytes[64];
    KitProtocol::ByteWriter writer(bytes, sizeof(bytes));
    writer.Header(kind);
    if (kind == KitProtocol::kConnectionRequest)
    {
        writer.U8(KitProtocol::kVersion);
        writer.U64(guid);
        writer.U64(0);
        writer.U8(0);
    }
    else
    {
        writer.U64(guid);
        writer.U64(kKitFuzzStartMs);
        writer.U64(0);
        writer.U32(0x7F000001u);
        writer.U16(kKitFuzzPeerPort);
        writer.U64(0);
    }
    return Datagram(bytes, bytes + writer.Size());
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: kit-datagram-fuzz-seeds <folder>\n");
        return 2;
    }
    SetMainThreadID();
    InitializeMainThreadAllocators();
    const std::string folder = argv[1];
    const std::vector<uint8_t> server = ServerSession(0);
    bool ok = WriteSeed(folder, "server-session", server);
    ok = WriteSeed(folder, "server-session-pinging", ServerSession(kKitFuzzOccasionalPing)) && ok;
    ok = WriteSeed(folder, "server-session-absurd-clock", WithAbsurdClock(server)) && ok;
    ok = WriteSeed(folder, "client-session", ClientSession()) && ok;
    ok = WriteSeed(folder, "lone-request", Lone(0, Handshake(KitProtocol::kConnectionRequest, 77))) && ok;
    ok = WriteSeed(folder, "lone-request-password", Lone(kKitFuzzPassword, Handshake(KitProtocol::kConnectionRequest, 77))) && ok;
    ok = WriteSeed(folder, "blind-confirmation", Lone(0, Handshake(KitProtocol::kConnectionConfirmed, 77))) && ok;
    ok = WriteSeed(folder, "unasked-accept", Lone(kKitFuzzClient, Handshake(KitProtocol::kConnectionAccepted, 78))) && ok;
    return ok ? 0 : 1;
}
