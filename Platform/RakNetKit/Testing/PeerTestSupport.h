#pragma once
// Test support for the kit: peers on 127.0.0.1 at ports the system picks, waiting for packets with
// a deadline, and a lossy link for the socket seam that drops and duplicates a share of datagrams.

#include "Platform/RakNetKit/MessageIdentifiers.h"
#include "Platform/RakNetKit/RakPeerInterface.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

namespace RakNetKitTesting
{
using namespace RakNetKit;

inline SystemAddress LoopbackAddress(uint16_t port)
{
    SystemAddress address = UNASSIGNED_SYSTEM_ADDRESS;
    address.FromString("127.0.0.1");
    address.port = port;
    return address;
}

// A copy of a packet, so that tests can keep what they received.
struct ReceivedPacket
{
    SystemAddress sender;
    RakNetGUID guid;
    std::vector<uint8_t> bytes;
    uint8_t Identifier() const { return bytes.empty() ? 0 : bytes[0]; }
};

// The bound of a wait for an answer that should come: it only ends a hang, with room for a machine
// many times busier than its cores.
constexpr int kAnswerMs = 120000;

// Takes packets until one starts with `identifier` or the time passes; the others are appended to
// `others` when it is given.
inline bool WaitForPacket(RakPeerInterface& peer, uint8_t identifier, int milliseconds, ReceivedPacket* found = nullptr,
                          std::vector<ReceivedPacket>* others = nullptr)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < deadline)
    {
        Packet* packet = peer.Receive();
        if (packet == nullptr)
        {
            SleepMilliseconds(1);
            continue;
        }
        ReceivedPacket copy{packet->systemAddress, packet->guid,
                            std::vector<uint8_t>(packet->data, packet->data + packet->length)};
        peer.DeallocatePacket(packet);
        if (copy.Identifier() == identifier)
        {
            if (found != nullptr)
                *found = copy;
            return true;
        }
        if (others != nullptr)
            others->push_back(copy);
    }
    return false;
}

// A server (accepting `incoming` connections) and a client, both started on 127.0.0.1.
struct PeerPair
{
    RakPeerInterface* server = CreateRakPeer();
    RakPeerInterface* client = CreateRakPeer();

    explicit PeerPair(uint16_t incoming = 4)
    {
        server->Startup(static_cast<uint16_t>(incoming + 1), 0, 1, "127.0.0.1");
        server->SetMaximumIncomingConnections(incoming);
        client->Startup(2, 0, 1, "127.0.0.1");
    }
    ~PeerPair()
    {
        DestroyRakPeer(client);
        DestroyRakPeer(server);
    }
    PeerPair(const PeerPair&) = delete;
    PeerPair& operator=(const PeerPair&) = delete;

    SystemAddress ServerAddress() const { return server->GetInternalID(); }
    SystemAddress ClientAddress() const { return client->GetInternalID(); }

    // Connects the client and waits for both sides' events.
    bool Connect(int milliseconds = 5000)
    {
        const SystemAddress address = ServerAddress();
        if (!client->Connect("127.0.0.1", address.port, nullptr, 0))
            return false;
        return WaitForPacket(*client, ID_CONNECTION_REQUEST_ACCEPTED, milliseconds) &&
               WaitForPacket(*server, ID_NEW_INCOMING_CONNECTION, milliseconds);
    }
};

// The socket seam's filter: drops and duplicates given shares of datagrams, from a fixed seed. The
// peer's kit thread runs the filter: read its counts through `Counted`, under its mutex.
struct LossyLink
{
    struct Counts
    {
        uint64_t dropped = 0;
        uint64_t duplicated = 0;
        uint64_t sent = 0;
    };

    std::mutex mutex;
    std::mt19937 random;
    double dropShare;
    double duplicateShare;
    bool silent = false;
    uint64_t dropped = 0;
    uint64_t duplicated = 0;
    uint64_t sent = 0;

    LossyLink(uint32_t seed, double drop, double duplicate) : random(seed), dropShare(drop), duplicateShare(duplicate)
    {
    }

    Counts Counted()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return Counts{dropped, duplicated, sent};
    }

    static uint32_t Filter(const uint8_t*, uint32_t, const SystemAddress&, void* userData)
    {
        LossyLink& link = *static_cast<LossyLink*>(userData);
        std::lock_guard<std::mutex> lock(link.mutex);
        ++link.sent;
        if (link.silent)
        {
            ++link.dropped;
            return 0;
        }
        std::uniform_real_distribution<double> share(0.0, 1.0);
        if (share(link.random) < link.dropShare)
        {
            ++link.dropped;
            return 0;
        }
        if (share(link.random) < link.duplicateShare)
        {
            ++link.duplicated;
            return 2;
        }
        return 1;
    }
};
} // namespace RakNetKitTesting
