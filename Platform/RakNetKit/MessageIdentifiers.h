#pragma once
// The first byte of every packet the peer hands out. The kit's own identifiers stop below
// ID_USER_PACKET_ENUM (126); the engine numbers its messages from 127.
//
// The pings and connection events (0, 1, 14-23, 26, 28) are made by the receiving peer itself from
// its own protocol, and the punch-through's last outcomes (73, 74) by its plug-in; a connected
// system's message that starts with one of them (also after a time stamp) is dropped, so that no
// remote system can fake them.

#include <cstdint>

namespace RakNetKit
{
enum MessageIdentifier : uint8_t
{
    ID_INTERNAL_PING = 0,
    ID_PING = 1,
    // A call of the RPC facility (RPCFacility.h).
    ID_RPC = 11,
    // To the connecting side: the remote system accepted; the bytes after the identifier are this
    // side's address as the remote system sees it (written as BitStream::Write of an address).
    ID_CONNECTION_REQUEST_ACCEPTED = 14,
    // Every connection attempt went unanswered.
    ID_CONNECTION_ATTEMPT_FAILED = 15,
    ID_ALREADY_CONNECTED = 16,
    // To the accepting side: a system completed its connection.
    ID_NEW_INCOMING_CONNECTION = 17,
    ID_NO_FREE_INCOMING_CONNECTIONS = 18,
    // The remote system closed the connection with a notice, or this side closed it.
    ID_DISCONNECTION_NOTIFICATION = 19,
    // The remote system stopped answering within the time-out.
    ID_CONNECTION_LOST = 20,
    ID_RSA_PUBLIC_KEY_MISMATCH = 21,
    ID_CONNECTION_BANNED = 22,
    ID_INVALID_PASSWORD = 23,
    ID_MODIFIED_PACKET = 26,
    // Followed by an 8-byte big-endian GetTimeMS time and the message's real identifier at byte 9.
    // Times of arriving messages are moved onto the receiver's clock (RakPeerInterface.h).
    ID_TIMESTAMP = 27,
    // The answer to an unconnected ping: the sender's address and port are the answering system's,
    // and the bytes after the identifier the 8-byte time the ping was sent.
    ID_PONG = 28,
    // The punch-through's outcomes (NatPunchthroughClient.h): the facilitator knows no such target,
    // or lost it; the punches went unanswered (one bit after the identifier: this side asked); the
    // path is open (byte 1 not 0: this side asked).
    ID_NAT_TARGET_NOT_CONNECTED = 69,
    // The plug-in's request to the facilitator: the 64-bit GUID of the target.
    ID_NAT_PUNCHTHROUGH_REQUEST = 70,
    ID_NAT_CONNECTION_TO_TARGET_LOST = 71,
    // The facilitator to both sides: the other's GUID, its packed address, 1 for the side that asked.
    ID_NAT_CONNECT_AT_TIME = 72,
    ID_NAT_PUNCHTHROUGH_FAILED = 73,
    ID_NAT_PUNCHTHROUGH_SUCCEEDED = 74,
    // Lightweight database requests and replies (LightweightDatabase.h).
    ID_DATABASE_QUERY_REQUEST = 75,
    ID_DATABASE_UPDATE_ROW = 76,
    ID_DATABASE_REMOVE_ROW = 77,
    ID_DATABASE_QUERY_REPLY = 78,
    ID_DATABASE_UNKNOWN_TABLE = 79,
    ID_DATABASE_INCORRECT_PASSWORD = 80,
    // Unconnected punches of the punch-through and their answers: the sender's 64-bit GUID.
    ID_NAT_PUNCH = 81,
    ID_NAT_PUNCH_ANSWER = 82,
    // NAT type detection (NatTypeDetectionClient.h): the request carries the packed address the
    // client is bound at; the result one byte, the type 0-4.
    ID_NAT_TYPE_DETECTION_REQUEST = 107,
    ID_NAT_TYPE_DETECTION_RESULT = 108,
    ID_USER_PACKET_ENUM = 126,
};

// Whether a message starting with this identifier may only be made by the receiving peer.
constexpr bool IsLocalEventIdentifier(uint8_t identifier)
{
    return identifier == ID_INTERNAL_PING || identifier == ID_PING ||
           (identifier >= ID_CONNECTION_REQUEST_ACCEPTED && identifier <= ID_INVALID_PASSWORD) ||
           identifier == ID_MODIFIED_PACKET || identifier == ID_PONG || identifier == ID_NAT_PUNCHTHROUGH_FAILED ||
           identifier == ID_NAT_PUNCHTHROUGH_SUCCEEDED;
}
} // namespace RakNetKit
