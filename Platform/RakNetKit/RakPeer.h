#pragma once
// The peer behind RakPeerInterface, kit-internal: the socket, the kit thread, the connection slots
// with their handshake and reliability layers, and the packet queue. Engine code sees only
// RakPeerInterface.h.
//
// Locks: `m_Lock` guards the slots, the read buffers and everything the kit thread shares with the
// owner's calls; `m_PacketLock` guards the packet queue. The socket is read under `m_Lock`, by the
// kit thread once per pass and by Receive when no packet is queued.

#include "Platform/RakNetKit/KitAllocator.h"
#include "Platform/RakNetKit/RPCFacility.h"
#include "Platform/RakNetKit/RakPeerInterface.h"
#include "Platform/RakNetKit/ReliabilityLayer.h"
#include "Platform/RakNetKit/StrangerRefusals.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Threads/Thread.h"

#include <atomic>
#include <deque>
#include <vector>

namespace RakNetKit
{
namespace KitProtocol
{
class ByteReader;
}

class RakPeer final : public RakPeerInterface
{
public:
    RakPeer();
    ~RakPeer() override;

    bool Startup(uint16_t maximumConnections, uint16_t listenPort, uint32_t threadSleepMs,
                 const char* bindAddress) override;
    void Shutdown(uint32_t waitMs, uint8_t orderingChannel, PacketPriority noticePriority) override;
    bool IsActive() const override;
    void SetMaximumIncomingConnections(uint16_t count) override;
    uint16_t GetMaximumIncomingConnections() const override;
    void SetIncomingPassword(const char* data, uint32_t length) override;
    uint32_t GetIncomingPassword(char* buffer, uint32_t capacity) const override;
    void SetSecurity(bool enabled) override;
    bool IsSecurityEnabled() const override;
    void SetOccasionalPing(bool enabled) override;
    void SetTimeoutTime(uint32_t milliseconds, const SystemAddress& target) override;
    bool Connect(const char* host, uint16_t port, const char* password, uint32_t passwordLength, uint32_t attempts,
                 uint32_t intervalMs, uint32_t timeoutMs) override;
    void CloseConnection(const SystemAddress& target, bool sendNotice, uint8_t orderingChannel,
                         PacketPriority noticePriority) override;
    bool IsConnected(const SystemAddress& target, bool includeInProgress, bool includeDisconnecting) const override;
    uint16_t NumberOfConnections() const override;
    bool Ping(const char* host, uint16_t port, bool onlyReplyOnAcceptingConnections) override;
    Packet* Receive() override;
    void DeallocatePacket(Packet* packet) override;
    bool Send(const BitStream& stream, PacketPriority priority, PacketReliability reliability, uint8_t orderingChannel,
              const SystemAddress& target, bool broadcast) override;
    bool Send(const uint8_t* data, uint32_t length, PacketPriority priority, PacketReliability reliability,
              uint8_t orderingChannel, const SystemAddress& target, bool broadcast) override;
    bool SendUnconnectedMessage(const uint8_t* data, uint32_t length, const SystemAddress& target) override;
    SystemAddress GetInternalID() const override;
    SystemAddress GetExternalID(const SystemAddress& target) const override;
    RakNetGUID GetGuidFromSystemAddress(const SystemAddress& target) const override;
    SystemAddress GetSystemAddressFromGuid(const RakNetGUID& guid) const override;
    int GetLastPing(const SystemAddress& target) const override;
    void AttachPlugin(PluginInterface* plugin) override;
    void DetachPlugin(PluginInterface* plugin) override;
    void PushPluginPacket(const uint8_t* data, uint32_t length, const SystemAddress& from,
                          const RakNetGUID& guid) override;
    RPCFacility& GetRPCFacility() override { return m_RPC; }
    void SetDatagramFilter(DatagramFilter filter, void* userData) override;

    // Test seam for the datagram fuzzer and its seed writer: a peer with its slots but without a
    // socket or kit thread, under the handshake key given, that takes datagrams one at a time at
    // times of the caller's own and gives what it sends only to the datagram filter. Nothing runs
    // but these calls; Shutdown or the destructor stops it. False when the peer is active.
    bool StartDetachedForTests(uint16_t maximumConnections, uint64_t keyLow, uint64_t keyHigh);
    void HandleDatagramForTests(const uint8_t* data, uint32_t length, const SystemAddress& from, uint64_t now);
    // The kit thread's pass over the connections: resends, pings, time-outs.
    void UpdateForTests(uint64_t now);
    // Starts a connection attempt to the target at `now`, with the default attempts.
    bool ConnectForTests(const SystemAddress& target, uint64_t now);
    // Receive, with what arrived acknowledged at `now`.
    Packet* ReceiveForTests(uint64_t now);

private:
    enum ConnectionState
    {
        kConnecting, // requests go out; no answer yet
        kConnected,
        kDisconnecting, // a notice is out; the connection goes once it is acknowledged
    };
    struct Connection;
    class ConnectionOutput;
    struct ReceivedDatagram;

    static void* KitThreadEntry(void* peer);
    void RunKitThread();
    // Reads one batch from the socket into the read buffers; the datagrams kept.
    uint32_t ReadDatagrams();
    // Reads and handles what the socket holds; under the lock.
    void ReadAndHandleDatagrams(uint64_t now);
    void HandleDatagram(const uint8_t* data, uint32_t length, const SystemAddress& from, uint64_t now);
    void HandleConnectionRequest(KitProtocol::ByteReader& reader, const SystemAddress& from, uint64_t now);
    void HandleConnectionAccepted(KitProtocol::ByteReader& reader, const SystemAddress& from, uint64_t now);
    void HandleConnectionConfirmed(KitProtocol::ByteReader& reader, const SystemAddress& from, uint64_t now);
    void HandleConnectionRefused(KitProtocol::ByteReader& reader, const SystemAddress& from, uint64_t now);
    void HandleUnconnectedPing(KitProtocol::ByteReader& reader, const SystemAddress& from);
    void HandleUnconnectedPong(KitProtocol::ByteReader& reader, const SystemAddress& from);
    void HandleData(const uint8_t* body, uint32_t length, const SystemAddress& from, uint64_t now);
    void HandleControl(Connection& connection, const uint8_t* data, uint32_t length, uint64_t now);
    void DeliverUserMessage(Connection& connection, const uint8_t* data, uint32_t length);
    void UpdateConnections(uint64_t now);
    void UpdateConnection(int slot, uint64_t now);
    // The owner's receive, on the given clock or (null) on the clock read under the lock.
    Packet* ReceiveAt(const uint64_t* givenNow);

    void SendRequest(Connection& connection, uint64_t now);
    // An accept or a confirmation (KitProtocol.h).
    void SendHandshakeAnswer(uint8_t kind, const SystemAddress& to, uint64_t echoedTime, uint64_t now,
                             uint64_t token);
    // The confirmation of the connection's latest accept, again.
    void SendConfirmation(Connection& connection, uint64_t now);
    void SendConnectedPing(Connection& connection, uint64_t now);
    void SendRefusal(const SystemAddress& to, uint8_t reason);
    // A refusal to a system without a connection that sent data (ID_CONNECTION_LOST) or a
    // confirmation that fails (ID_CONNECTION_ATTEMPT_FAILED), as StrangerRefusals allows.
    void RefuseStranger(const SystemAddress& to, uint8_t reason, uint64_t now);
    void SendDatagram(const uint8_t* data, uint32_t length, const SystemAddress& to);
    void QueueControl(Connection& connection, const uint8_t* data, uint32_t length, PacketReliability reliability,
                      uint8_t channel, PacketPriority priority, uint64_t now);
    void MeasureClock(Connection& connection, uint64_t sentMs, uint64_t remoteMs, uint64_t now);
    void PromoteToConnected(Connection& connection);

    // An unconnected message's packet has bit size 0: it goes to the plug-ins only.
    Packet* MakePacket(const uint8_t* data, uint32_t length, const SystemAddress& from, const RakNetGUID& guid,
                       bool unconnected);
    void PushPacket(Packet* packet);
    void QueueEvent(uint8_t identifier, const Connection& connection);
    void ClearPackets();

    Connection* Find(const SystemAddress& address) const;
    int FindFreeSlot() const;
    uint32_t IncomingCount() const;
    // A fresh slot for the address, last heard from at `now`.
    Connection* NewConnection(int slot, const SystemAddress& address, uint64_t now);
    // What an accept to the requester at `acceptMs` carries and its confirmation must echo.
    uint64_t HandshakeToken(const SystemAddress& requester, uint64_t guid, uint64_t acceptMs) const;
    // The key an outgoing connection to the target made at `now` adds to the times of its requests:
    // unknown to any other system, and the same for a detached peer of the same keys and clock.
    uint64_t RequestStampKey(const SystemAddress& target, uint64_t now) const;
    // A requester that confirmed becomes a connection when the limits allow one; otherwise it is
    // refused.
    Connection* AdmitConfirmed(const SystemAddress& from, uint64_t guid, uint64_t now);
    void RemoveConnection(int slot);
    // The read buffers, the slots and fresh keys; false, with nothing kept, when memory fails.
    bool OpenSlots(uint16_t maximumConnections);
    void CloseSocketAndSlots();

    // Settings, kept across start-ups.
    uint16_t m_MaximumIncoming;
    char m_Password[kMaximumPasswordLength];
    uint32_t m_PasswordLength;
    bool m_Security;
    std::atomic<bool> m_OccasionalPing;
    uint32_t m_DefaultTimeoutMs;
    RakNetGUID m_Guid;

    // The running peer.
    std::atomic<bool> m_Active;
    int m_Socket;
    uint32_t m_ThreadSleepMs;
    SystemAddress m_InternalAddress;
    Thread m_Thread;
    mutable Mutex m_Lock;
    Connection** m_Slots;
    uint16_t m_SlotCount;
    // The secret under which the handshake tokens are made, drawn afresh at each start-up.
    uint64_t m_TokenKey[2];
    // The refusals to systems without a connection that may still go out.
    StrangerRefusals m_StrangerRefusals;
    ReceivedDatagram* m_ReadBuffers;
    uint32_t m_LastReadCount;

    mutable Mutex m_PacketLock;
    std::deque<Packet*, KitAllocator<Packet*>> m_Packets;
    // Packets queued, read without the lock so that an empty Receive never contends with the kit
    // thread.
    std::atomic<uint32_t> m_PacketCount;

    std::vector<PluginInterface*, KitAllocator<PluginInterface*>> m_Plugins;
    RPCFacility m_RPC;

    DatagramFilter m_Filter;
    void* m_FilterUserData;
};
} // namespace RakNetKit
