#pragma once
// Test support for the legacy networking without the test framework (the benchmarks use it too): a
// peer that tests drive by hand, handing out the packets they queued and recording what the manager
// sends, a manager in slot 13 over such a peer (or the kit's), and addresses by their text.

#include "Platform/RakNetKit/BitStream.h"
#include "Platform/RakNetKit/RPCFacility.h"
#include "Platform/RakNetKit/RakPeerInterface.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Networking/NetworkManager.h"

#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace NetworkTestSupport
{
inline RakNetKit::SystemAddress Address(const char* dotted, uint16_t port)
{
    RakNetKit::SystemAddress address = RakNetKit::UNASSIGNED_SYSTEM_ADDRESS;
    address.FromString(dotted);
    address.port = port;
    return address;
}

inline RakNetKit::SystemAddress ServiceAddressAt(uint16_t port)
{
    return Address("127.0.0.1", port);
}

// A peer the tests drive: Receive hands out the queued packets, sends and connections are recorded,
// and every answer can be set. Its RPC facility is the kit's own, sending through this peer.
class FakePeer : public RakNetKit::RakPeerInterface
{
public:
    struct Sent
    {
        std::vector<uint8_t> bytes;
        uint32_t bits;
        RakNetKit::SystemAddress target;
        RakNetKit::PacketReliability reliability;
        RakNetKit::PacketPriority priority;
        uint8_t channel;
        bool broadcast;
    };
    struct Connection
    {
        std::string host;
        uint16_t port;
        std::string password;
        uint32_t attempts;
        uint32_t intervalMs;
    };
    struct Started
    {
        uint16_t maximumConnections;
        uint16_t port;
        uint32_t threadSleepMs;
    };
    // Packets handed out again and again (the benchmark's): never freed by DeallocatePacket.
    static constexpr uint16_t kReplayedPacket = 0xFEEDu;

    FakePeer() : m_RPC(this), guid{0x1234567890ull, 0} { internal = Address("10.1.2.3", 5000); }
    ~FakePeer() override
    {
        for (RakNetKit::Packet* packet : queued)
            FreePacket(packet);
    }

    // A packet from the sender, after those already queued.
    void Queue(const std::vector<uint8_t>& bytes, const RakNetKit::SystemAddress& sender,
               uint64_t senderGUID = 77)
    {
        queued.push_back(MakePacket(bytes, sender, senderGUID, false));
    }
    static RakNetKit::Packet* MakePacket(const std::vector<uint8_t>& bytes, const RakNetKit::SystemAddress& sender,
                                         uint64_t senderGUID, bool replayed)
    {
        RakNetKit::Packet* packet = new RakNetKit::Packet;
        packet->systemAddress = sender;
        packet->guid = RakNetKit::RakNetGUID{senderGUID, replayed ? kReplayedPacket : static_cast<uint16_t>(0)};
        packet->length = static_cast<uint32_t>(bytes.size());
        packet->bitSize = packet->length * 8;
        packet->data = new uint8_t[bytes.size() + 1];
        if (!bytes.empty())
            memcpy(packet->data, bytes.data(), bytes.size());
        return packet;
    }
    static void FreePacket(RakNetKit::Packet* packet)
    {
        delete[] packet->data;
        delete packet;
    }
    std::vector<Sent> SentTo(const RakNetKit::SystemAddress& target) const
    {
        std::vector<Sent> found;
        for (const Sent& s : sent)
        {
            if (s.target == target)
                found.push_back(s);
        }
        return found;
    }

    bool Startup(uint16_t maximumConnections, uint16_t listenPort, uint32_t threadSleepMs, const char*) override
    {
        starts.push_back(Started{maximumConnections, listenPort, threadSleepMs});
        if (refuseStartup)
            return false;
        active = true;
        return true;
    }
    void Shutdown(uint32_t waitMs, uint8_t, RakNetKit::PacketPriority) override
    {
        shutdownWaits.push_back(waitMs);
        active = false;
    }
    bool IsActive() const override { return active; }
    void SetMaximumIncomingConnections(uint16_t count) override { maximumIncoming = count; }
    uint16_t GetMaximumIncomingConnections() const override { return maximumIncoming; }
    void SetIncomingPassword(const char* data, uint32_t length) override
    {
        password.assign(data != nullptr ? data : "", length);
    }
    uint32_t GetIncomingPassword(char* buffer, uint32_t capacity) const override
    {
        if (buffer != nullptr)
            memcpy(buffer, password.data(), password.size() < capacity ? password.size() : capacity);
        return static_cast<uint32_t>(password.size());
    }
    void SetSecurity(bool enabled) override { security = enabled; }
    bool IsSecurityEnabled() const override { return security; }
    void SetOccasionalPing(bool enabled) override { occasionalPing = enabled; }
    void SetTimeoutTime(uint32_t, const RakNetKit::SystemAddress&) override {}
    bool Connect(const char* host, uint16_t port, const char* pass, uint32_t passwordLength, uint32_t attempts,
                 uint32_t intervalMs, uint32_t) override
    {
        connections.push_back(Connection{host, port, std::string(pass != nullptr ? pass : "", passwordLength),
                                         attempts, intervalMs});
        return active && !refuseConnect;
    }
    void CloseConnection(const RakNetKit::SystemAddress& target, bool sendNotice, uint8_t,
                         RakNetKit::PacketPriority) override
    {
        closed.push_back(target);
        closedWithNotice.push_back(sendNotice);
    }
    bool IsConnected(const RakNetKit::SystemAddress& target, bool, bool) const override
    {
        for (const RakNetKit::SystemAddress& address : connected)
        {
            if (address == target)
                return true;
        }
        return false;
    }
    uint16_t NumberOfConnections() const override { return static_cast<uint16_t>(connected.size()); }
    bool Ping(const char* host, uint16_t port, bool) override
    {
        pings.push_back(std::string(host) + ":" + std::to_string(port));
        return active;
    }
    RakNetKit::Packet* Receive() override
    {
        if (replayNext < replay.size())
            return replay[replayNext++];
        if (queued.empty())
            return nullptr;
        RakNetKit::Packet* packet = queued.front();
        queued.pop_front();
        return packet;
    }
    void DeallocatePacket(RakNetKit::Packet* packet) override
    {
        if (packet->guid.systemIndex != kReplayedPacket)
            FreePacket(packet);
    }
    bool Send(const RakNetKit::BitStream& stream, RakNetKit::PacketPriority priority,
              RakNetKit::PacketReliability reliability, uint8_t channel, const RakNetKit::SystemAddress& target,
              bool broadcast) override
    {
        return Send(stream.GetData(), stream.GetNumberOfBytesUsed(), priority, reliability, channel, target, broadcast,
                    stream.GetNumberOfBitsUsed());
    }
    bool Send(const uint8_t* data, uint32_t length, RakNetKit::PacketPriority priority,
              RakNetKit::PacketReliability reliability, uint8_t channel, const RakNetKit::SystemAddress& target,
              bool broadcast) override
    {
        return Send(data, length, priority, reliability, channel, target, broadcast, length * 8);
    }
    bool SendUnconnectedMessage(const uint8_t*, uint32_t, const RakNetKit::SystemAddress&) override { return active; }
    RakNetKit::SystemAddress GetInternalID() const override
    {
        return active ? internal : RakNetKit::UNASSIGNED_SYSTEM_ADDRESS;
    }
    RakNetKit::SystemAddress GetExternalID(const RakNetKit::SystemAddress&) const override { return internal; }
    RakNetKit::RakNetGUID GetGuidFromSystemAddress(const RakNetKit::SystemAddress& target) const override
    {
        return target == RakNetKit::UNASSIGNED_SYSTEM_ADDRESS ? guid : RakNetKit::RakNetGUID{0xABCDull, 0};
    }
    RakNetKit::SystemAddress GetSystemAddressFromGuid(const RakNetKit::RakNetGUID&) const override
    {
        return RakNetKit::UNASSIGNED_SYSTEM_ADDRESS;
    }
    int GetLastPing(const RakNetKit::SystemAddress& target) const override
    {
        return target == RakNetKit::UNASSIGNED_SYSTEM_ADDRESS ? -1 : lastPing;
    }
    void AttachPlugin(RakNetKit::PluginInterface* plugin) override { attached.push_back(plugin); }
    void DetachPlugin(RakNetKit::PluginInterface* plugin) override
    {
        for (size_t i = 0; i < attached.size(); ++i)
        {
            if (attached[i] == plugin)
            {
                attached.erase(attached.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
        }
    }
    void PushPluginPacket(const uint8_t* data, uint32_t length, const RakNetKit::SystemAddress& from,
                          const RakNetKit::RakNetGUID& pushedGUID) override
    {
        queued.push_back(MakePacket(std::vector<uint8_t>(data, data + length), from, pushedGUID.value, false));
    }
    RakNetKit::RPCFacility& GetRPCFacility() override { return m_RPC; }
    void SetDatagramFilter(DatagramFilter, void*) override {}

    // What the manager did.
    std::vector<Sent> sent;
    std::vector<Connection> connections;
    std::vector<Started> starts;
    std::vector<uint32_t> shutdownWaits;
    std::vector<RakNetKit::SystemAddress> closed;
    std::vector<bool> closedWithNotice;
    std::vector<std::string> pings;
    std::vector<RakNetKit::PluginInterface*> attached;
    // Answers.
    std::deque<RakNetKit::Packet*> queued;
    std::vector<RakNetKit::Packet*> replay;
    size_t replayNext = 0;
    std::vector<RakNetKit::SystemAddress> connected;
    bool active = false;
    bool refuseStartup = false;
    bool refuseConnect = false;
    bool refuseSend = false;
    bool security = false;
    bool occasionalPing = false;
    uint16_t maximumIncoming = 0;
    int lastPing = 42;
    std::string password;
    RakNetKit::SystemAddress internal;

private:
    bool Send(const uint8_t* data, uint32_t length, RakNetKit::PacketPriority priority,
              RakNetKit::PacketReliability reliability, uint8_t channel, const RakNetKit::SystemAddress& target,
              bool broadcast, uint32_t bits)
    {
        if (!active || refuseSend || length == 0)
            return false;
        ++sendCount;
        if (recordSends)
            sent.push_back(Sent{std::vector<uint8_t>(data, data + length), bits, target, reliability, priority, channel,
                                broadcast});
        return true;
    }

    RakNetKit::RPCFacility m_RPC;

public:
    RakNetKit::RakNetGUID guid;
    bool recordSends = true;
    // Every send the peer took, recorded or not.
    uint64_t sendCount = 0;
};

// The manager's next peer is a FakePeer, the test's to drive; the kit's factory returns afterwards.
inline FakePeer*& NextFakePeer()
{
    static FakePeer* peer = nullptr;
    return peer;
}

inline RakNetKit::RakPeerInterface* CreateFakePeer()
{
    FakePeer* peer = new FakePeer();
    NextFakePeer() = peer;
    return peer;
}

inline void DestroyFakePeer(RakNetKit::RakPeerInterface* peer)
{
    delete static_cast<FakePeer*>(peer);
}
// A manager in slot 13 for one test, made by its factory, reset, and destroyed at the end; with a
// fake peer unless the kit's is asked for.
class ManagerScope
{
public:
    explicit ManagerScope(bool fakePeer = true)
    {
        m_Previous = GetGlobalManagerOrNull(kNetworkManagerSlot);
        if (fakePeer)
            SetNetworkPeerFactory(&CreateFakePeer, &DestroyFakePeer);
        manager = static_cast<NetworkManager*>(
            Object::CreateByFactory(&g_NetworkManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        SetNetworkPeerFactory(nullptr, nullptr);
        manager->ResetToDefaults();
        SetGlobalManager(kNetworkManagerSlot, manager);
        peer = fakePeer ? NextFakePeer() : nullptr;
        NextFakePeer() = nullptr;
    }
    ~ManagerScope()
    {
        DestroyObjectNow(manager);
        SetGlobalManager(kNetworkManagerSlot, m_Previous);
    }
    ManagerScope(const ManagerScope&) = delete;
    ManagerScope& operator=(const ManagerScope&) = delete;

    NetworkManager* manager;
    FakePeer* peer;

private:
    Object* m_Previous;
};

} // namespace NetworkTestSupport
