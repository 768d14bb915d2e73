#include "Platform/RakNetKit/NatTypeDetectionClient.h"

#include "Platform/RakNetKit/BitStream.h"
#include "Platform/RakNetKit/MessageIdentifiers.h"
#include "Platform/RakNetKit/RakPeerInterface.h"

namespace RakNetKit
{
const char* NATTypeDetectionResultToString(uint8_t type)
{
    static constexpr const char* kNames[NAT_TYPE_COUNT] = {"None", "Full cone", "Address restricted",
                                                            "Port restricted", "Symmetric"};
    return type < NAT_TYPE_COUNT ? kNames[type] : "Unknown";
}

bool NatTypeDetectionClient::DetectNATType(const SystemAddress& server)
{
    if (m_Peer == nullptr)
        return false;
    BitStream request;
    request.Write(static_cast<uint8_t>(ID_NAT_TYPE_DETECTION_REQUEST));
    request.Write(m_Peer->GetInternalID());
    return m_Peer->Send(request, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server, false);
}
} // namespace RakNetKit
