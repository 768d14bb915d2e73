#pragma once
// Test support: detached peers (RakPeer::StartDetachedForTests), on a clock of the test's own.
//   DetachedLink: two such peers that hear each other. What each sends is caught by its datagram
//   filter and handed to the other at the address the other knows it by. The first peer is handled
//   as the datagram fuzzer handles its peer: its pass over the connections runs and its packets are
//   taken after each datagram it hears, never between, so that a recording of what it heard replays
//   alike; the second's pass runs at every step of the clock (and the first's too with RunBoth).
//   DetachedPeer: one such peer that a test talks to by hand: the test hands it datagrams from
//   the addresses it names, at the times it names, and reads what it sent and what it holds for
//   its owner.
// Kit-internal peers only, no sockets.

#include "Platform/RakNetKit/RakPeer.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace RakNetKitTesting
{
class DetachedLink
{
public:
    typedef std::vector<uint8_t> Datagram;
    // Called with each datagram a peer hears, and the time, before it handles it.
    typedef std::function<void(const Datagram&, uint64_t)> Hearing;

    // `first` hears `second` at `secondAt`, `second` hears `first` at `firstAt`.
    DetachedLink(RakNetKit::RakPeer& first, const RakNetKit::SystemAddress& firstAt, RakNetKit::RakPeer& second,
                 const RakNetKit::SystemAddress& secondAt, uint64_t startMs, uint64_t stepMs)
        : m_First(first), m_Second(second), m_FirstAt(firstAt), m_SecondAt(secondAt), m_Now(startMs), m_StepMs(stepMs)
    {
        m_First.SetDatagramFilter(Catch, &m_FromFirst);
        m_Second.SetDatagramFilter(Catch, &m_FromSecond);
    }
    ~DetachedLink()
    {
        m_First.SetDatagramFilter(nullptr, nullptr);
        m_Second.SetDatagramFilter(nullptr, nullptr);
    }
    DetachedLink(const DetachedLink&) = delete;
    DetachedLink& operator=(const DetachedLink&) = delete;

    void OnFirstHearing(Hearing hearing) { m_FirstHearing = hearing; }
    void OnSecondHearing(Hearing hearing) { m_SecondHearing = hearing; }
    uint64_t Now() const { return m_Now; }

    // The clock moves on by `steps` steps, each followed by the second's pass and the delivery of
    // what both sides sent, until neither has more to send.
    void Run(int steps)
    {
        for (int i = 0; i < steps; ++i)
        {
            m_Now += m_StepMs;
            m_Second.UpdateForTests(m_Now);
            Deliver();
        }
    }
    // As Run, with the first's pass at every step too, as both kit threads would run theirs.
    void RunBoth(int steps)
    {
        for (int i = 0; i < steps; ++i)
        {
            m_Now += m_StepMs;
            m_First.UpdateForTests(m_Now);
            Take(m_First, m_Now, m_FirstPackets);
            m_Second.UpdateForTests(m_Now);
            Deliver();
        }
    }
    // What each peer sent so far is delivered now, without a step of the clock.
    void DeliverNow() { Deliver(); }
    // Every packet each peer's owner took so far, whole, and their first bytes alone.
    const std::vector<Datagram>& FirstPacketBytes() const { return m_FirstPackets; }
    const std::vector<Datagram>& SecondPacketBytes() const { return m_SecondPackets; }
    std::vector<uint8_t> FirstPackets() const { return Identifiers(m_FirstPackets); }
    std::vector<uint8_t> SecondPackets() const { return Identifiers(m_SecondPackets); }

private:
    static uint32_t Catch(const uint8_t* data, uint32_t length, const RakNetKit::SystemAddress&, void* user)
    {
        static_cast<std::vector<Datagram>*>(user)->push_back(Datagram(data, data + length));
        return 0;
    }
    static void Take(RakNetKit::RakPeer& peer, uint64_t now, std::vector<Datagram>& packets)
    {
        while (RakNetKit::Packet* packet = peer.ReceiveForTests(now))
        {
            packets.push_back(Datagram(packet->data, packet->data + packet->length));
            peer.DeallocatePacket(packet);
        }
    }
    static std::vector<uint8_t> Identifiers(const std::vector<Datagram>& packets)
    {
        std::vector<uint8_t> identifiers;
        for (const Datagram& packet : packets)
            identifiers.push_back(packet.empty() ? 0 : packet[0]);
        return identifiers;
    }
    void Deliver()
    {
        while (!m_FromFirst.empty() || !m_FromSecond.empty())
        {
            std::vector<Datagram> toSecond;
            toSecond.swap(m_FromFirst);
            for (const Datagram& datagram : toSecond)
            {
                if (m_SecondHearing)
                    m_SecondHearing(datagram, m_Now);
                m_Second.HandleDatagramForTests(datagram.data(), static_cast<uint32_t>(datagram.size()), m_FirstAt, m_Now);
            }
            Take(m_Second, m_Now, m_SecondPackets);
            std::vector<Datagram> toFirst;
            toFirst.swap(m_FromSecond);
            for (const Datagram& datagram : toFirst)
            {
                if (m_FirstHearing)
                    m_FirstHearing(datagram, m_Now);
                m_First.HandleDatagramForTests(datagram.data(), static_cast<uint32_t>(datagram.size()), m_SecondAt, m_Now);
                m_First.UpdateForTests(m_Now);
                Take(m_First, m_Now, m_FirstPackets);
            }
        }
    }

    RakNetKit::RakPeer& m_First;
    RakNetKit::RakPeer& m_Second;
    RakNetKit::SystemAddress m_FirstAt;
    RakNetKit::SystemAddress m_SecondAt;
    uint64_t m_Now;
    uint64_t m_StepMs;
    Hearing m_FirstHearing;
    Hearing m_SecondHearing;
    std::vector<Datagram> m_FromFirst;
    std::vector<Datagram> m_FromSecond;
    std::vector<Datagram> m_FirstPackets;
    std::vector<Datagram> m_SecondPackets;
};

class DetachedPeer
{
public:
    typedef std::vector<uint8_t> Datagram;
    struct Sent
    {
        Datagram bytes;
        RakNetKit::SystemAddress to;
    };

    // A peer of `slots` connections, `incoming` of them for requesters, keyed by `key`.
    explicit DetachedPeer(uint16_t slots, uint16_t incoming = 0, uint64_t key = 1)
        : m_Peer(static_cast<RakNetKit::RakPeer*>(RakNetKit::CreateRakPeer()))
    {
        m_Started = m_Peer->StartDetachedForTests(slots, key, key * 3 + 1);
        m_Peer->SetMaximumIncomingConnections(incoming);
        m_Peer->SetDatagramFilter(Catch, &m_Sent);
    }
    ~DetachedPeer()
    {
        m_Peer->SetDatagramFilter(nullptr, nullptr);
        RakNetKit::DestroyRakPeer(m_Peer);
    }
    DetachedPeer(const DetachedPeer&) = delete;
    DetachedPeer& operator=(const DetachedPeer&) = delete;

    bool Started() const { return m_Started; }
    RakNetKit::RakPeer& Peer() { return *m_Peer; }
    // The datagram arrives from `from` at `now`.
    void Hear(const Datagram& datagram, const RakNetKit::SystemAddress& from, uint64_t now)
    {
        m_Peer->HandleDatagramForTests(datagram.data(), static_cast<uint32_t>(datagram.size()), from, now);
    }
    void Pass(uint64_t now) { m_Peer->UpdateForTests(now); }
    // What it sent since the last call.
    std::vector<Sent> TakeSent()
    {
        std::vector<Sent> sent;
        sent.swap(m_Sent);
        return sent;
    }
    // The first bytes of the packets it holds for its owner at `now`.
    std::vector<uint8_t> TakeEvents(uint64_t now)
    {
        std::vector<uint8_t> events;
        for (const Datagram& packet : TakePackets(now))
            events.push_back(packet.empty() ? 0 : packet[0]);
        return events;
    }
    std::vector<Datagram> TakePackets(uint64_t now)
    {
        std::vector<Datagram> packets;
        while (RakNetKit::Packet* packet = m_Peer->ReceiveForTests(now))
        {
            packets.push_back(Datagram(packet->data, packet->data + packet->length));
            m_Peer->DeallocatePacket(packet);
        }
        return packets;
    }

private:
    static uint32_t Catch(const uint8_t* data, uint32_t length, const RakNetKit::SystemAddress& to, void* user)
    {
        static_cast<std::vector<Sent>*>(user)->push_back(Sent{Datagram(data, data + length), to});
        return 0;
    }

    RakNetKit::RakPeer* m_Peer;
    bool m_Started = false;
    std::vector<Sent> m_Sent;
};
} // namespace RakNetKitTesting
