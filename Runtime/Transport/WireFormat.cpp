#include "Runtime/Transport/WireFormat.h"

uint32_t GetSystemPacketMinimumSize(uint8_t type)
{
    switch (type)
    {
    case kConnectRequestPacket:
        return kConnectRequestSize;
    case kRelayConnectRequestPacket:
        return kRelayConnectRequestSize;
    case kDisconnectPacket:
        return kDisconnectSize;
    case kPingPacket:
        // A ping's exact size is checked when it is queued; its header is all the dispatch reads.
        return kSystemHeaderSize;
    default:
        return 0;
    }
}

void WriteSystemHeader(uint8_t* at, uint8_t type, uint16_t packetId, const uint8_t* session, uint16_t senderId,
                       uint16_t receiverId)
{
    at[0] = 0;
    at[1] = 0;
    at[kSystemTypeOffset] = type;
    WriteBigEndian16(at + kSystemPacketIdOffset, packetId);
    at[kSystemSessionOffset] = session != nullptr ? session[0] : 0;
    at[kSystemSessionOffset + 1] = session != nullptr ? session[1] : 0;
    WriteBigEndian16(at + kSystemSenderIdOffset, senderId);
    WriteBigEndian16(at + kSystemReceiverIdOffset, receiverId);
}
