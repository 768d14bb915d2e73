#pragma once
// Test support: two detached peers (RakPeer::StartDetachedForTests) that hear each other on a clock
// of the test's own. What each sends is caught by its datagram filter and handed to the other at
// the address the other knows it by. The first peer is handled as the datagram fuzzer handles its
// peer: its pass over the connections runs and its packets are taken after each datagram it hears,
// never between, so that a recording of what it heard replays alike; the second's pass runs at
// every step of the clock. Kit-internal peers only, no sockets.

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
    // The first bytes of every packet each peer's owner took so far.
    const std::vector<uint8_t>& FirstPackets() const { return m_FirstPackets; }
    const std::vector<uint8_t>& SecondPackets() const { return m_SecondPackets; }

private:
    static uint32_t Catch(const uint8_t* data, uint32_t length, const RakNetKit::SystemAddress&, void* user)
    {
        static_cast<std::vector<Datagram>*>(user)->push_back(Datagram(data, data + length));
        return 0;
    }
    static void Take(RakNetKit::RakPeer& peer, uint64_t now, std::vector<uint8_t>& identifiers)
    {
        while (RakNetKit::Packet* packet = peer.ReceiveForTests(now))
        {
            identifiers.push_back(packet->length > 0 ? packet->data[0] : 0);
            peer.DeallocatePacket(packet);
        }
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
    std::vector<uint8_t> m_FirstPackets;
    std::vector<uint8_t> m_SecondPackets;
};
} // namespace RakNetKitTesting
