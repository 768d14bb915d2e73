#pragma once
// Remote procedure calls by name over a peer. A name is registered with a handler; a call sends the
// name, the argument bits and an optional 64-bit time stamp to one system or to all; the receiving
// side passes the arriving ID_RPC packet to Dispatch, which runs the handler of its name.
//
// The message of a call, after an optional proxy prefix (the identifier 133 alone, or 134 followed
// by the packed target address):
//   [27, 8-byte big-endian time]   only with a time stamp
//   11                             ID_RPC
//   name                           the string compressor, at most 255 bytes
//   u32 argument bit count, then the argument bits
//
// Threads: registration, calls and dispatch on the thread that owns the peer (the engine's main
// thread); handlers run inside Dispatch on that thread.

#include "Platform/RakNetKit/RakNetTypes.h"

#include <cstdint>

namespace RakNetKit
{
class BitStream;
class RakPeerInterface;

// What a handler receives. The argument bits start at bit 0 of `input` and stay valid until the
// handler returns.
struct RPCParameters
{
    const uint8_t* input;
    uint32_t numberOfBitsOfData;
    SystemAddress sender;
    // The call's time on this process's clock; 0 when the call carried none.
    uint64_t remoteTimestamp;
    bool hasTimestamp;
    const char* functionName;
    RakPeerInterface* recipient;
    void* userData;
};

typedef void (*RPCHandler)(RPCParameters* parameters);

class RPCFacility
{
public:
    // Identifiers of the proxy prefixes a call may carry.
    static constexpr uint8_t kProxyForwardFromClient = 133;
    static constexpr uint8_t kProxyForwardToClient = 134;
    static constexpr uint32_t kNameLimit = 256;

    explicit RPCFacility(RakPeerInterface* peer);
    ~RPCFacility();
    RPCFacility(const RPCFacility&) = delete;
    RPCFacility& operator=(const RPCFacility&) = delete;

    // False for an empty or too long name; a registered name gets the new handler.
    bool Register(const char* name, RPCHandler handler, void* userData = nullptr);

    // Sends a call through the peer; false when the name is empty or too long or the peer refuses
    // the send. `arguments` may be null (no argument bits), `timestamp` null (no time stamp). The
    // prefix goes in front when its identifier is 133 or 134 and `proxyTarget` (the system the
    // proxy passes the call on to) is assigned; only 134 carries that address.
    bool Call(const char* name, const BitStream* arguments, PacketPriority priority, PacketReliability reliability,
              uint8_t orderingChannel, const SystemAddress& target, bool broadcast, const uint64_t* timestamp,
              uint8_t proxyPrefix = 0, const SystemAddress& proxyTarget = UNASSIGNED_SYSTEM_ADDRESS);

    // Runs the handler of the packet's name. Null when it ran, else an error text that stays valid
    // until the next dispatch: a malformed message or a name nobody registered.
    const char* Dispatch(const uint8_t* data, uint32_t length, const SystemAddress& sender);

private:
    struct Entry;
    Entry* Find(const char* name) const;

    RakPeerInterface* m_Peer;
    Entry* m_Entries;
    uint32_t m_EntryCount;
    uint32_t m_EntryCapacity;
    char m_ErrorText[kNameLimit + 64];
};
} // namespace RakNetKit
