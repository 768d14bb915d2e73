#pragma once
// A relay server of the ZNET transport for tests, on its own thread and a datagram socket on
// 127.0.0.1. A host registers its node id (a relay request with connection id 0) and is answered
// with that node id as both slots; a peer's relay request (connection id not 0) names the node it
// wants, gets a slot of its own as slot A and the node as slot B. Every other datagram carries the
// relay prefix: destination slot, then the sender's slot; the relay remembers the sender under its
// slot and forwards the rest of the datagram, prefix removed, to the destination. A test may have
// the relay hold what peers send a host after their connect request (HoldAfterConnectRequest): a
// link that answers late, as one across the world may, for as long as the test has something to
// see happen first.
//
// Threads: Start and Stop on one thread; the counters may be read beside the relay's thread.

#include "Runtime/Threads/Thread.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <netinet/in.h>
#include <set>
#include <vector>

class ZnetRelay
{
public:
    ZnetRelay() = default;
    ~ZnetRelay() { Stop(); }
    ZnetRelay(const ZnetRelay&) = delete;
    ZnetRelay& operator=(const ZnetRelay&) = delete;

    // Binds a free port; with `mismatchedHostSlots` a host's registration is answered with slot B
    // one above slot A, which the host must refuse.
    bool Start(bool mismatchedHostSlots = false);
    void Stop();
    uint16_t Port() const { return m_Port; }

    uint32_t Registrations() const { return m_Registrations.load(); }
    uint32_t PeerRequests() const { return m_PeerRequests.load(); }
    uint32_t KeepAlives() const { return m_KeepAlives.load(); }
    uint32_t Deregistrations() const { return m_Deregistrations.load(); }
    uint32_t Forwarded() const { return m_Forwarded.load(); }
    // The connect requests peers sent through the relay, and the first of them (31 bytes, without
    // the prefix) into `request`; false while none has passed.
    uint32_t ForwardedConnectRequests() const { return m_ForwardedConnectRequests.load(); }
    static const int kConnectRequestSize = 31;
    bool FirstRelayedConnectRequest(uint8_t request[kConnectRequestSize]) const;
    // The datagrams a host sent its peers through the relay (an answer to a peer's request first).
    uint32_t ForwardedToPeers() const { return m_ForwardedToPeers.load(); }

    // Asked before Start: once the first connect request has passed, every datagram of a peer
    // towards a host waits in the relay, in the order it came, until ReleaseHeld; then those held
    // go on in that order, before anything that comes later.
    void HoldAfterConnectRequest() { m_HoldAfterConnectRequest = true; }
    void ReleaseHeld() { m_ReleaseHeld.store(true); }
    // The datagrams held so far.
    uint32_t Held() const { return m_Held.load(); }

private:
    static void* Run(void* relay);
    void Handle(const uint8_t* bytes, int length, const sockaddr_in& sender);
    void Reply(const sockaddr_in& to, uint8_t error, uint16_t connectionId, uint16_t slotA, uint16_t slotB);
    void Forward(const uint8_t* packet, int length, const sockaddr_in& to);
    void ForwardHeldOnceReleased();

    Thread m_Thread;
    int m_Descriptor = -1;
    uint16_t m_Port = 0;
    bool m_MismatchedHostSlots = false;
    uint16_t m_NextPeerSlot = 1000;
    // Relay thread only while it runs.
    std::map<uint16_t, sockaddr_in> m_Slots;
    std::set<uint16_t> m_HostNodes;
    struct HeldDatagram
    {
        std::vector<uint8_t> packet;
        uint16_t destination;
    };
    std::vector<HeldDatagram> m_HeldDatagrams;
    bool m_HoldAfterConnectRequest = false;
    bool m_Holding = false;
    std::atomic<bool> m_ReleaseHeld{false};
    std::atomic<uint32_t> m_Held{0};
    std::atomic<uint32_t> m_ForwardedToPeers{0};
    std::atomic<uint32_t> m_Registrations{0};
    std::atomic<uint32_t> m_PeerRequests{0};
    std::atomic<uint32_t> m_KeepAlives{0};
    std::atomic<uint32_t> m_Deregistrations{0};
    std::atomic<uint32_t> m_Forwarded{0};
    std::atomic<uint32_t> m_ForwardedConnectRequests{0};
    // Written by the relay's thread once, before the flag.
    uint8_t m_FirstConnectRequest[kConnectRequestSize] = {};
    std::atomic<bool> m_CaughtConnectRequest{false};
};
