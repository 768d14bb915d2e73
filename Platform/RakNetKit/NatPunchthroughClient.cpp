#include "Platform/RakNetKit/NatPunchthroughClient.h"

#include "Platform/RakNetKit/BitStream.h"
#include "Platform/RakNetKit/MessageIdentifiers.h"
#include "Platform/RakNetKit/RakPeerInterface.h"

namespace RakNetKit
{
namespace
{
// A punch or its answer: the identifier and the sender's GUID.
constexpr uint32_t kPunchLength = 1 + 8;

uint64_t ReadGuidAfterIdentifier(const Packet& packet, bool& ok)
{
    BitStream stream(packet.data, packet.length, false);
    uint64_t value = 0;
    ok = stream.IgnoreBits(8) && stream.Read(value);
    return value;
}
} // namespace

NatPunchthroughClient::NatPunchthroughClient()
    : m_Peer(nullptr), m_Facilitator(UNASSIGNED_SYSTEM_ADDRESS), m_AttemptDurationMs(kDefaultAttemptDurationMs)
{
}

bool NatPunchthroughClient::OpenNAT(const RakNetGUID& target, const SystemAddress& facilitator)
{
    if (m_Peer == nullptr)
        return false;
    m_Facilitator = facilitator;
    BitStream request;
    request.Write(static_cast<uint8_t>(ID_NAT_PUNCHTHROUGH_REQUEST));
    request.Write(target.value);
    return m_Peer->Send(request, HIGH_PRIORITY, RELIABLE_ORDERED, 0, facilitator, false);
}

void NatPunchthroughClient::OnAttach(RakPeerInterface* peer)
{
    m_Peer = peer;
}

void NatPunchthroughClient::OnDetach(RakPeerInterface* peer)
{
    (void)peer;
    m_Peer = nullptr;
    m_Attempts.clear();
}

void NatPunchthroughClient::OnShutdown(RakPeerInterface* peer)
{
    (void)peer;
    m_Attempts.clear();
}

uint64_t NatPunchthroughClient::Now() const
{
    return m_Clock != nullptr ? m_Clock(m_ClockUserData) : GetTimeMS();
}

NatPunchthroughClient::Attempt* NatPunchthroughClient::FindAttempt(uint64_t guid)
{
    for (Attempt& attempt : m_Attempts)
    {
        if (attempt.remote.value == guid)
            return &attempt;
    }
    return nullptr;
}

void NatPunchthroughClient::SendPunch(const Attempt& attempt, uint8_t identifier)
{
    uint8_t punch[kPunchLength];
    punch[0] = identifier;
    const uint64_t own = m_Peer->GetGuidFromSystemAddress(UNASSIGNED_SYSTEM_ADDRESS).value;
    for (int i = 0; i < 8; ++i)
        punch[1 + i] = static_cast<uint8_t>(own >> (56 - 8 * i));
    m_Peer->SendUnconnectedMessage(punch, sizeof(punch), attempt.address);
}

void NatPunchthroughClient::Update(RakPeerInterface* peer)
{
    if (m_Attempts.empty())
        return;
    const uint64_t now = Now();
    for (size_t i = 0; i < m_Attempts.size();)
    {
        Attempt& attempt = m_Attempts[i];
        if (now >= attempt.deadlineMs)
        {
            if (!attempt.succeeded)
            {
                BitStream failed;
                failed.Write(static_cast<uint8_t>(ID_NAT_PUNCHTHROUGH_FAILED));
                failed.WriteBit(attempt.initiator);
                peer->PushPluginPacket(failed.GetData(), failed.GetNumberOfBytesUsed(), attempt.address, attempt.remote);
            }
            m_Attempts.erase(m_Attempts.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (!attempt.succeeded && now >= attempt.nextPunchMs)
        {
            SendPunch(attempt, ID_NAT_PUNCH);
            attempt.nextPunchMs = now + kPunchIntervalMs;
        }
        ++i;
    }
}

void NatPunchthroughClient::HandleIntroduction(Packet& packet)
{
    BitStream stream(packet.data, packet.length, false);
    uint64_t remote = 0;
    SystemAddress address = UNASSIGNED_SYSTEM_ADDRESS;
    uint8_t initiator = 0;
    if (!stream.IgnoreBits(8) || !stream.Read(remote) || !stream.Read(address) || !stream.Read(initiator))
        return;
    const uint64_t now = Now();
    Attempt* attempt = FindAttempt(remote);
    if (attempt == nullptr)
    {
        m_Attempts.push_back(Attempt{});
        attempt = &m_Attempts.back();
    }
    attempt->remote = RakNetGUID{remote, 0xFFFF};
    attempt->address = address;
    attempt->initiator = initiator != 0;
    attempt->succeeded = false;
    attempt->nextPunchMs = now;
    attempt->deadlineMs = now + m_AttemptDurationMs;
    SendPunch(*attempt, ID_NAT_PUNCH);
    attempt->nextPunchMs = now + kPunchIntervalMs;
}

PluginReceiveResult NatPunchthroughClient::OnReceive(RakPeerInterface* peer, Packet* packet, bool unconnected)
{
    (void)peer;
    if (packet->length == 0)
        return RR_CONTINUE_PROCESSING;
    const uint8_t identifier = packet->data[0];
    if (!unconnected)
    {
        if (identifier != ID_NAT_CONNECT_AT_TIME)
            return RR_CONTINUE_PROCESSING;
        if (packet->systemAddress == m_Facilitator)
            HandleIntroduction(*packet);
        return RR_STOP_PROCESSING_AND_DEALLOCATE;
    }

    if ((identifier != ID_NAT_PUNCH && identifier != ID_NAT_PUNCH_ANSWER) || packet->length < kPunchLength)
        return RR_CONTINUE_PROCESSING;
    bool ok = false;
    const uint64_t sender = ReadGuidAfterIdentifier(*packet, ok);
    Attempt* attempt = ok ? FindAttempt(sender) : nullptr;
    // Punches from systems no facilitator introduced get no answer.
    if (attempt == nullptr)
        return RR_STOP_PROCESSING_AND_DEALLOCATE;
    // The address the other side's datagrams really come from is the one that works.
    attempt->address = packet->systemAddress;
    if (identifier == ID_NAT_PUNCH)
    {
        SendPunch(*attempt, ID_NAT_PUNCH_ANSWER);
        return RR_STOP_PROCESSING_AND_DEALLOCATE;
    }
    if (!attempt->succeeded)
    {
        attempt->succeeded = true;
        const uint8_t succeeded[2] = {ID_NAT_PUNCHTHROUGH_SUCCEEDED, static_cast<uint8_t>(attempt->initiator ? 1 : 0)};
        m_Peer->PushPluginPacket(succeeded, sizeof(succeeded), attempt->address, attempt->remote);
    }
    return RR_STOP_PROCESSING_AND_DEALLOCATE;
}
} // namespace RakNetKit
