#pragma once
// Test support for the kit: peers on 127.0.0.1 at ports the system picks, the waits of the kit's
// tests, raw sockets that read only their peer's datagrams, and a lossy link for the socket seam
// that drops and duplicates a share of datagrams.
//
// Every wait here ends as soon as what it waits for has come, and otherwise after the tree's one
// answer time, kAnswerMs: it takes no deadline of its own. A test that must show that nothing comes
// does not wait for it: it asks for something that comes after it (a pong after the datagrams sent
// before its ping, a message after the ones before it) and then looks at what is queued, or it
// drives a detached peer on a clock of its own (Testing/DetachedLink.h).

#include "Platform/RakNetKit/MessageIdentifiers.h"
#include "Platform/RakNetKit/RakPeerInterface.h"
#include "Tools/Testing/AnswerTime.h"

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <thread>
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

// The bound of every wait for an answer that should come: the tree's one answer time.
constexpr int kAnswerMs = kTestAnswerMs;

// Asks `condition` every millisecond until it holds (true) or the answer time has passed (false).
inline bool WaitUntil(const std::function<bool()>& condition)
{
    return WaitUntilAnswered(condition);
}

inline ReceivedPacket CopyAndRelease(RakPeerInterface& peer, Packet* packet)
{
    ReceivedPacket copy{packet->systemAddress, packet->guid,
                        std::vector<uint8_t>(packet->data, packet->data + packet->length)};
    peer.DeallocatePacket(packet);
    return copy;
}

// Takes packets until one starts with `identifier` (true) or the answer time has passed (false); the
// others are appended to `others` when it is given.
inline bool WaitForPacket(RakPeerInterface& peer, uint8_t identifier, ReceivedPacket* found = nullptr,
                          std::vector<ReceivedPacket>* others = nullptr)
{
    bool arrived = false;
    WaitUntil([&] {
        while (Packet* packet = peer.Receive())
        {
            ReceivedPacket copy = CopyAndRelease(peer, packet);
            if (copy.Identifier() == identifier)
            {
                if (found != nullptr)
                    *found = copy;
                arrived = true;
                return true;
            }
            if (others != nullptr)
                others->push_back(copy);
        }
        return false;
    });
    return arrived;
}

// The next packet of any kind, within the answer time (false when none came).
inline bool WaitForAnyPacket(RakPeerInterface& peer, ReceivedPacket& found)
{
    return WaitUntil([&] {
        Packet* packet = peer.Receive();
        if (packet != nullptr)
            found = CopyAndRelease(peer, packet);
        return packet != nullptr;
    });
}

// Every packet the peer holds for its owner now, without waiting: once something that came after
// them has been seen, what is left shows what else came.
inline std::vector<ReceivedPacket> TakeQueued(RakPeerInterface& peer)
{
    std::vector<ReceivedPacket> taken;
    while (Packet* packet = peer.Receive())
        taken.push_back(CopyAndRelease(peer, packet));
    return taken;
}

// A one-time event that one thread raises and another waits for, up to the answer time.
class Signal
{
public:
    void Raise()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Raised = true;
        m_Changed.notify_all();
    }
    bool Wait()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, std::chrono::milliseconds(kAnswerMs), [this] { return m_Raised; });
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Raised = false;
};

// The next datagram the raw socket receives from address:port (network order address, host order
// port) within the answer time; what other sources send there is passed over. False when none came.
inline bool ReceiveDatagramFrom(int descriptor, uint32_t address, uint16_t port, std::vector<uint8_t>& datagram,
                                sockaddr_in* sender = nullptr)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerMs);
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd ready{descriptor, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            continue;
        uint8_t bytes[2048];
        sockaddr_in from{};
        socklen_t fromLength = sizeof(from);
        const ssize_t got =
            recvfrom(descriptor, bytes, sizeof(bytes), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got < 0 || from.sin_family != AF_INET || from.sin_addr.s_addr != address || ntohs(from.sin_port) != port)
            continue;
        datagram.assign(bytes, bytes + got);
        if (sender != nullptr)
            *sender = from;
        return true;
    }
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
    bool Connect()
    {
        const SystemAddress address = ServerAddress();
        if (!client->Connect("127.0.0.1", address.port, nullptr, 0))
            return false;
        return WaitForPacket(*client, ID_CONNECTION_REQUEST_ACCEPTED) &&
               WaitForPacket(*server, ID_NEW_INCOMING_CONNECTION);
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
