#pragma once
// The peer: one UDP socket through which this process connects to other systems and exchanges
// messages with them. The legacy networking owns one for the game and makes more for its services
// (the master server's queries, the connection tester).
//
// Its protocol is the project's own small reliable-UDP protocol: a handshake (request, accept,
// confirm) that carries the incoming password and each side's GUID and clock, then datagrams that
// carry acknowledgements and messages. Reliable messages are resent until acknowledged and arrive
// once; reliable-ordered ones are held back until their predecessors of the same ordering channel
// arrived; unreliable-sequenced ones older than one already delivered are dropped. Messages larger
// than a datagram travel in reliable pieces. A system that sends nothing for the time-out (the peer
// keeps idle connections alive on its own) is reported lost with ID_CONNECTION_LOST.
//
// Security is a flag the peer stores and reports: the kit encrypts and signs nothing, and the
// incoming password travels as plain bytes.
//
// Outcomes that arrive later come as packets (MessageIdentifiers.h): connection accepted (14) or
// failed (15, 16, 18, 23), new incoming connection (17), disconnection (19, also to this side once
// it closed a connection itself) and loss (20), pongs (28). A connection the other side no longer
// knows ends at once when it says so: with 20, or with 15 when this side's accepted attempt never
// got in (its confirmation came too late, or the other side was started again meanwhile), or with
// 18 when the other side's last slot went to another requester before this side's confirmation.
// Messages that start with ID_TIMESTAMP from a connected system arrive with their time moved onto
// this process's clock by the offset the handshake and the pings measured, so that the receiver
// can subtract it from GetTimeMS().
//
// Threads: each started peer runs one kit thread (an engine `Thread`) that, once a pass (the
// start-up's thread sleep apart), reads the socket, acknowledges, resends, times connections out
// and queues the packets. Receive reads the socket too when no packet is waiting, so that what
// arrived is seen at once. Every other call is made from the thread that owns the peer; sends copy
// the bytes and leave at once when the window allows. Plug-ins and RPC handlers run on the caller's
// thread inside Receive and Dispatch.

#include "Platform/RakNetKit/RakNetTypes.h"

#include <cstdint>

namespace RakNetKit
{
class BitStream;
class PluginInterface;
class RPCFacility;

class RakPeerInterface
{
public:
    static constexpr uint32_t kDefaultTimeoutMs = 10000;
    static constexpr uint32_t kDefaultConnectionAttempts = 12;
    static constexpr uint32_t kDefaultAttemptIntervalMs = 500;
    static constexpr uint32_t kMaximumPasswordLength = 255;
    // An accept may be confirmed this long after it was sent (as long as a requester keeps asking
    // with the default attempts). The accepting side remembers nothing of it meanwhile: the accept
    // carries a token that only its reader can echo, so requests that are never confirmed, or
    // confirmed blindly, hold nothing and push nothing out.
    static constexpr uint32_t kConfirmWindowMs = kDefaultConnectionAttempts * kDefaultAttemptIntervalMs;
    // Data from a system without a connection, and a confirmation that fails, are answered with a
    // refusal, so that a peer this side has forgotten, or never let in, hears it at once; at most
    // this many a second together, so that no flood is answered in kind, and to each system at
    // most once in a pause, so that a flood from some systems leaves the refusals to the others.
    static constexpr uint32_t kStrangerRefusalsPerSecond = 64;
    static constexpr uint32_t kStrangerRefusalPauseMs = 4000;

    virtual ~RakPeerInterface() {}

    // Opens the socket on the port (0: one the system picks) of the bind address (null: any) and
    // starts the kit thread, which sleeps `threadSleepMs` between its passes. At most
    // `maximumConnections` systems are connected or connecting at once. False when the port cannot
    // be bound. On an active peer nothing changes and the answer is true.
    virtual bool Startup(uint16_t maximumConnections, uint16_t listenPort, uint32_t threadSleepMs = 1,
                         const char* bindAddress = nullptr) = 0;
    // Sends every connected system a disconnection notice, waits up to `waitMs` for the notices to
    // be acknowledged (with 0 they go out once, unconfirmed), then closes every connection and the
    // socket and drops the packets not yet taken. No packet reports it to this side.
    virtual void Shutdown(uint32_t waitMs, uint8_t orderingChannel = 0,
                          PacketPriority noticePriority = LOW_PRIORITY) = 0;
    virtual bool IsActive() const = 0;

    // Incoming connections beyond this number are refused with ID_NO_FREE_INCOMING_CONNECTIONS; 0
    // (the default) refuses every one. Only connected systems count: a request takes a connection
    // slot once its requester has confirmed the accept.
    virtual void SetMaximumIncomingConnections(uint16_t count) = 0;
    virtual uint16_t GetMaximumIncomingConnections() const = 0;
    // Connecting systems must present these bytes (at most 255); a mismatch is refused with
    // ID_INVALID_PASSWORD. Empty: no password.
    virtual void SetIncomingPassword(const char* data, uint32_t length) = 0;
    // The stored password's length; its bytes into the buffer, cut at the capacity.
    virtual uint32_t GetIncomingPassword(char* buffer, uint32_t capacity) const = 0;
    virtual void SetSecurity(bool enabled) = 0;
    virtual bool IsSecurityEnabled() const = 0;
    // Measures each connection's ping every few seconds (the handshake always measures one).
    virtual void SetOccasionalPing(bool enabled) = 0;
    // Silence after which a system is lost; applies to the given system, or with the unassigned
    // address to every connection and to those made afterwards. At least 500 ms.
    virtual void SetTimeoutTime(uint32_t milliseconds, const SystemAddress& target) = 0;

    // Starts a connection to the host (a dotted address or a name; a ":port" after it is ignored in
    // favour of `port`): `attempts` requests `intervalMs` apart. True when the attempt was started;
    // its outcome arrives as a packet. False when the peer is inactive, the host does not resolve,
    // a connection to it exists or is under way, or every connection slot is in use. A time-out of
    // 0 keeps the peer's.
    virtual bool Connect(const char* host, uint16_t port, const char* password, uint32_t passwordLength,
                         uint32_t attempts = kDefaultConnectionAttempts,
                         uint32_t intervalMs = kDefaultAttemptIntervalMs, uint32_t timeoutMs = 0) = 0;
    // Closes a connection (or an attempt); with a notice the other side gets
    // ID_DISCONNECTION_NOTIFICATION once the notice went through. This side gets it too.
    virtual void CloseConnection(const SystemAddress& target, bool sendNotice, uint8_t orderingChannel = 0,
                                 PacketPriority noticePriority = LOW_PRIORITY) = 0;
    // A completed connection; attempts under way and connections being closed count only when
    // asked for.
    virtual bool IsConnected(const SystemAddress& target, bool includeInProgress = false,
                             bool includeDisconnecting = false) const = 0;
    virtual uint16_t NumberOfConnections() const = 0;
    // Sends an unconnected ping; an active peer there answers with a pong (ID_PONG), unless it was
    // asked to answer only while it accepts connections and it accepts none. False when inactive or
    // the host does not resolve.
    virtual bool Ping(const char* host, uint16_t port, bool onlyReplyOnAcceptingConnections) = 0;

    // The next packet (plug-ins run first and may consume packets), or null.
    virtual Packet* Receive() = 0;
    virtual void DeallocatePacket(Packet* packet) = 0;

    // Sends to one connected system, or with `broadcast` to every connected system except `target`
    // (an unassigned target excludes nobody). False when the peer is inactive, the message is empty
    // or starts with an identifier only the kit makes, or no connected system is addressed.
    virtual bool Send(const BitStream& stream, PacketPriority priority, PacketReliability reliability,
                      uint8_t orderingChannel, const SystemAddress& target, bool broadcast) = 0;
    virtual bool Send(const uint8_t* data, uint32_t length, PacketPriority priority, PacketReliability reliability,
                      uint8_t orderingChannel, const SystemAddress& target, bool broadcast) = 0;
    // A datagram to any system, outside every connection, that only the plug-ins of a peer there
    // see. False when inactive or too long for one datagram.
    virtual bool SendUnconnectedMessage(const uint8_t* data, uint32_t length, const SystemAddress& target) = 0;

    // This side's address: the bound address, or the first non-loopback IPv4 address of the
    // machine when bound to any (127.0.0.1 without one), with the bound port. Unassigned while
    // inactive.
    virtual SystemAddress GetInternalID() const = 0;
    // This side as the target (unassigned: any connected system) sees it; unassigned without one.
    virtual SystemAddress GetExternalID(const SystemAddress& target) const = 0;
    // The GUID of a connected system; this peer's own for the unassigned address; unassigned for a
    // system the peer does not know.
    virtual RakNetGUID GetGuidFromSystemAddress(const SystemAddress& target) const = 0;
    virtual SystemAddress GetSystemAddressFromGuid(const RakNetGUID& guid) const = 0;
    // The last measured round trip in ms; -1 for a system the peer does not know.
    virtual int GetLastPing(const SystemAddress& target) const = 0;

    virtual void AttachPlugin(PluginInterface* plugin) = 0;
    virtual void DetachPlugin(PluginInterface* plugin) = 0;
    // For the plug-ins: a packet of their own making (an outcome such as a punch-through result)
    // queued behind those waiting, as if it had come from the system; the bytes are copied. Attached
    // plug-ins see it too when it is taken.
    virtual void PushPluginPacket(const uint8_t* data, uint32_t length, const SystemAddress& from,
                                  const RakNetGUID& guid) = 0;
    virtual RPCFacility& GetRPCFacility() = 0;

    // Test seam at the socket: every datagram the peer sends goes to the filter first, which answers
    // how many copies leave (0 drops it, 2 duplicates it). Null sends each once.
    typedef uint32_t (*DatagramFilter)(const uint8_t* data, uint32_t length, const SystemAddress& target,
                                       void* userData);
    virtual void SetDatagramFilter(DatagramFilter filter, void* userData) = 0;
};

// The kit's factory: a new inactive peer with a GUID of its own, and its destruction (which shuts
// an active peer down first, without waiting).
RakPeerInterface* CreateRakPeer();
void DestroyRakPeer(RakPeerInterface* peer);
} // namespace RakNetKit
