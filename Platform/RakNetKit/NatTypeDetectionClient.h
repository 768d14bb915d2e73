#pragma once
// The NAT type detection plug-in: asks a detection server (the connection tester) what kind of NAT
// this peer sits behind. The request (ID_NAT_TYPE_DETECTION_REQUEST) travels over the connection to
// the server and carries the address this peer is bound at, so that the server can compare it with
// the address it sees; the answer is an ordinary packet from the server, ID_NAT_TYPE_DETECTION_RESULT
// with the type in byte 1 (NATType), which the plug-in lets through to the peer's user.
//
// Threads: the thread that owns the peer.

#include "Platform/RakNetKit/PluginInterface.h"

#include <cstdint>

namespace RakNetKit
{
enum NATType : uint8_t
{
    NAT_TYPE_NONE = 0,
    NAT_TYPE_FULL_CONE = 1,
    NAT_TYPE_ADDRESS_RESTRICTED = 2,
    NAT_TYPE_PORT_RESTRICTED = 3,
    NAT_TYPE_SYMMETRIC = 4,
    NAT_TYPE_COUNT = 5,
};

// "None", "Full cone", "Address restricted", "Port restricted", "Symmetric"; "Unknown" for others.
const char* NATTypeDetectionResultToString(uint8_t type);

class NatTypeDetectionClient final : public PluginInterface
{
public:
    NatTypeDetectionClient() : m_Peer(nullptr) {}

    // Sends the request to the server, a system the peer is connected to. False when the plug-in is
    // not attached or the peer refuses the send.
    bool DetectNATType(const SystemAddress& server);

    void OnAttach(RakPeerInterface* peer) override { m_Peer = peer; }
    void OnDetach(RakPeerInterface* peer) override
    {
        (void)peer;
        m_Peer = nullptr;
    }

private:
    RakPeerInterface* m_Peer;
};
} // namespace RakNetKit
