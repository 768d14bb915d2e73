#include "Tools/Testing/ZnetRelay/ZnetRelay.h"

#include <arpa/inet.h>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ZnetRelayDetail
{
const uint8_t kRelayedConnectRequest = 2;
const uint8_t kRelayRequest = 5;
const uint8_t kRelayDeregistration = 6;
const uint8_t kRelayKeepAlive = 7;
const int kRequestSize = 27;
const int kShortPacketSize = 5;
const int kPrefixSize = 4;
const int kReplySize = 10;
const uint8_t kNoSuchNode = 1;

uint16_t ReadBE16(const uint8_t* at)
{
    return static_cast<uint16_t>((at[0] << 8) | at[1]);
}

void WriteBE16(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}
} // namespace ZnetRelayDetail

using namespace ZnetRelayDetail;

bool ZnetRelay::Start(bool mismatchedHostSlots)
{
    m_MismatchedHostSlots = mismatchedHostSlots;
    m_Descriptor = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (m_Descriptor < 0 || bind(m_Descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(m_Descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        Stop();
        return false;
    }
    m_Port = ntohs(address.sin_port);
    m_Thread.SetName("ZnetRelay");
    if (!m_Thread.Start(&ZnetRelay::Run, this))
    {
        Stop();
        return false;
    }
    return true;
}

void ZnetRelay::Stop()
{
    if (m_Thread.IsRunning())
        m_Thread.StopAndJoin(true);
    if (m_Descriptor >= 0)
        close(m_Descriptor);
    m_Descriptor = -1;
}

void* ZnetRelay::Run(void* argument)
{
    ZnetRelay* relay = static_cast<ZnetRelay*>(argument);
    uint8_t bytes[70000];
    while (!relay->m_Thread.IsQuitRequested())
    {
        relay->ForwardHeldOnceReleased();
        pollfd descriptor{relay->m_Descriptor, POLLIN, 0};
        if (poll(&descriptor, 1, 10) <= 0)
            continue;
        sockaddr_in sender = {};
        socklen_t senderLength = sizeof(sender);
        const ssize_t length = recvfrom(relay->m_Descriptor, bytes, sizeof(bytes), 0,
                                        reinterpret_cast<sockaddr*>(&sender), &senderLength);
        if (length > 0)
            relay->Handle(bytes, static_cast<int>(length), sender);
    }
    return nullptr;
}

void ZnetRelay::Reply(const sockaddr_in& to, uint8_t error, uint16_t connectionId, uint16_t slotA, uint16_t slotB)
{
    uint8_t reply[kReplySize] = {0, 0, kRelayRequest, error};
    WriteBE16(reply + 4, connectionId);
    WriteBE16(reply + 6, slotA);
    WriteBE16(reply + 8, slotB);
    sendto(m_Descriptor, reply, sizeof(reply), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
}

void ZnetRelay::Handle(const uint8_t* bytes, int length, const sockaddr_in& sender)
{
    const bool system = length >= 3 && bytes[0] == 0 && bytes[1] == 0;
    if (system && bytes[2] == kRelayRequest && length == kRequestSize)
    {
        const uint16_t node = ReadBE16(bytes + 23);
        const uint16_t connectionId = ReadBE16(bytes + 25);
        if (connectionId == 0)
        {
            ++m_Registrations;
            m_Slots[node] = sender;
            m_HostNodes.insert(node);
            Reply(sender, 0, 0, node, static_cast<uint16_t>(m_MismatchedHostSlots ? node + 1 : node));
            return;
        }
        ++m_PeerRequests;
        if (m_Slots.find(node) == m_Slots.end())
        {
            Reply(sender, kNoSuchNode, connectionId, 0, 0);
            return;
        }
        const uint16_t slot = m_NextPeerSlot++;
        m_Slots[slot] = sender;
        Reply(sender, 0, connectionId, slot, node);
        return;
    }
    if (system && bytes[2] == kRelayKeepAlive && length == kShortPacketSize)
    {
        ++m_KeepAlives;
        return;
    }
    if (system && bytes[2] == kRelayDeregistration && length == kShortPacketSize)
    {
        ++m_Deregistrations;
        m_Slots.erase(ReadBE16(bytes + 3));
        m_HostNodes.erase(ReadBE16(bytes + 3));
        return;
    }
    if (system || length <= kPrefixSize)
        return;
    const uint16_t destination = ReadBE16(bytes);
    m_Slots[ReadBE16(bytes + 2)] = sender;
    auto found = m_Slots.find(destination);
    if (found == m_Slots.end())
        return;
    const uint8_t* packet = bytes + kPrefixSize;
    const int packetLength = length - kPrefixSize;
    const bool towardsHost = m_HostNodes.count(destination) != 0;
    ForwardHeldOnceReleased();
    if (m_Holding && towardsHost)
    {
        m_HeldDatagrams.push_back(HeldDatagram{std::vector<uint8_t>(packet, packet + packetLength), destination});
        ++m_Held;
        return;
    }
    if (packetLength == kConnectRequestSize && packet[0] == 0 && packet[1] == 0 && packet[2] == kRelayedConnectRequest)
    {
        ++m_ForwardedConnectRequests;
        if (!m_CaughtConnectRequest.load(std::memory_order_relaxed))
        {
            memcpy(m_FirstConnectRequest, packet, kConnectRequestSize);
            m_CaughtConnectRequest.store(true, std::memory_order_release);
        }
        m_Holding = m_HoldAfterConnectRequest && !m_ReleaseHeld.load();
    }
    if (!towardsHost)
        ++m_ForwardedToPeers;
    Forward(packet, packetLength, found->second);
}

void ZnetRelay::Forward(const uint8_t* packet, int length, const sockaddr_in& to)
{
    ++m_Forwarded;
    sendto(m_Descriptor, packet, static_cast<size_t>(length), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
}

void ZnetRelay::ForwardHeldOnceReleased()
{
    if (!m_ReleaseHeld.load())
        return;
    m_Holding = false;
    for (const HeldDatagram& held : m_HeldDatagrams)
    {
        auto found = m_Slots.find(held.destination);
        if (found != m_Slots.end())
            Forward(held.packet.data(), static_cast<int>(held.packet.size()), found->second);
    }
    m_HeldDatagrams.clear();
}

bool ZnetRelay::FirstRelayedConnectRequest(uint8_t request[kConnectRequestSize]) const
{
    if (!m_CaughtConnectRequest.load(std::memory_order_acquire))
        return false;
    memcpy(request, m_FirstConnectRequest, kConnectRequestSize);
    return true;
}
