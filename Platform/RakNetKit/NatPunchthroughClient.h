#pragma once
// The NAT punch-through plug-in: opens a path between this peer and another one known only by its
// GUID, through a facilitator both are connected to. The side that asks sends the facilitator the
// target's GUID (ID_NAT_PUNCHTHROUGH_REQUEST); the facilitator answers both sides with the other's
// GUID and address as it sees them (ID_NAT_CONNECT_AT_TIME), or the asking side alone with
// ID_NAT_TARGET_NOT_CONNECTED or ID_NAT_CONNECTION_TO_TARGET_LOST. Both sides then send unconnected
// punches (ID_NAT_PUNCH) to each other, which open their own routers' mappings, and answer every
// punch from the expected GUID (ID_NAT_PUNCH_ANSWER). An answer proves the path: the side that heard
// one gets ID_NAT_PUNCHTHROUGH_SUCCEEDED from the other's address (byte 1: 1 for the side that
// asked, else 0); a side that hears none within the attempt's time gets ID_NAT_PUNCHTHROUGH_FAILED
// (one bit after the identifier, set for the side that asked).
//
// Only the facilitator this peer uses may introduce it to anyone: introductions from any other
// system are dropped, so that no connected system can make this peer send punches elsewhere.
//
// Threads: every call runs on the thread that calls the peer's Receive (the plug-in contract).

#include "Platform/RakNetKit/KitAllocator.h"
#include "Platform/RakNetKit/PluginInterface.h"

#include <cstdint>
#include <vector>

namespace RakNetKit
{
class NatPunchthroughClient final : public PluginInterface
{
public:
    // Between punches, and how long an attempt punches and answers before it gives up.
    static constexpr uint32_t kPunchIntervalMs = 50;
    static constexpr uint32_t kDefaultAttemptDurationMs = 5000;

    NatPunchthroughClient();

    // Asks the facilitator, a system the peer is connected to, to introduce this peer to the target;
    // the facilitator becomes the one whose introductions count. False when the plug-in is not
    // attached or the peer refuses the send.
    bool OpenNAT(const RakNetGUID& target, const SystemAddress& facilitator);
    // The facilitator whose introductions count, for a peer that waits to be introduced (a server).
    void SetFacilitatorAddress(const SystemAddress& facilitator) { m_Facilitator = facilitator; }
    const SystemAddress& GetFacilitatorAddress() const { return m_Facilitator; }
    // For attempts that start afterwards.
    void SetAttemptDuration(uint32_t milliseconds) { m_AttemptDurationMs = milliseconds; }
    // Attempts under way (punching or answering).
    uint32_t GetAttemptCount() const { return static_cast<uint32_t>(m_Attempts.size()); }
    // Test seam: the clock the attempts run on, in milliseconds (null: the kit's clock), so that a
    // test counts punches and meets deadlines on a time of its own.
    typedef uint64_t (*Clock)(void* userData);
    void SetClockForTests(Clock clock, void* userData)
    {
        m_Clock = clock;
        m_ClockUserData = userData;
    }

    void OnAttach(RakPeerInterface* peer) override;
    void OnDetach(RakPeerInterface* peer) override;
    void Update(RakPeerInterface* peer) override;
    PluginReceiveResult OnReceive(RakPeerInterface* peer, Packet* packet, bool unconnected) override;
    void OnShutdown(RakPeerInterface* peer) override;

private:
    struct Attempt
    {
        RakNetGUID remote;
        SystemAddress address;
        bool initiator;
        // The other side answered: the outcome went out; the attempt only answers punches now.
        bool succeeded;
        uint64_t nextPunchMs;
        uint64_t deadlineMs;
    };

    uint64_t Now() const;
    Attempt* FindAttempt(uint64_t guid);
    void HandleIntroduction(Packet& packet);
    void SendPunch(const Attempt& attempt, uint8_t identifier);

    RakPeerInterface* m_Peer;
    SystemAddress m_Facilitator;
    uint32_t m_AttemptDurationMs;
    std::vector<Attempt, KitAllocator<Attempt>> m_Attempts;
    Clock m_Clock = nullptr;
    void* m_ClockUserData = nullptr;
};
} // namespace RakNetKit
