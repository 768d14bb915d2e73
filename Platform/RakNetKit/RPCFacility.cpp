#include "Platform/RakNetKit/RPCFacility.h"

#include "Platform/RakNetKit/BitStream.h"
#include "Platform/RakNetKit/MessageIdentifiers.h"
#include "Platform/RakNetKit/RakPeerInterface.h"
#include "Platform/RakNetKit/StringCompressor.h"
#include "Runtime/Allocator/MemoryManager.h"

#include <cstdio>
#include <cstring>

namespace RakNetKit
{
namespace
{
// The dispatch errors the engine logs.
const char kMalformedCall[] = "Malformed RPC message from %s";
const char kUnknownFunction[] = "RPC function '%s' is not registered";

// Argument bits up to this many bytes are copied onto the stack; longer ones into a block.
constexpr uint32_t kStackArgumentBytes = 512;
} // namespace

struct RPCFacility::Entry
{
    char name[kNameLimit];
    RPCHandler handler;
    void* userData;
};

RPCFacility::RPCFacility(RakPeerInterface* peer)
    : m_Peer(peer), m_Entries(nullptr), m_EntryCount(0), m_EntryCapacity(0), m_ErrorText()
{
}

RPCFacility::~RPCFacility()
{
    FreeWithLabel(m_Entries, kMemNetwork);
}

RPCFacility::Entry* RPCFacility::Find(const char* name) const
{
    for (uint32_t i = 0; i < m_EntryCount; ++i)
    {
        if (strcmp(m_Entries[i].name, name) == 0)
            return &m_Entries[i];
    }
    return nullptr;
}

bool RPCFacility::Register(const char* name, RPCHandler handler, void* userData)
{
    if (name == nullptr || name[0] == '\0' || strlen(name) >= kNameLimit || handler == nullptr)
        return false;
    if (Entry* existing = Find(name))
    {
        existing->handler = handler;
        existing->userData = userData;
        return true;
    }
    if (m_EntryCount == m_EntryCapacity)
    {
        const uint32_t capacity = m_EntryCapacity == 0 ? 16 : m_EntryCapacity * 2;
        Entry* grown = static_cast<Entry*>(
            ReallocWithLabel(m_Entries, capacity * sizeof(Entry), 16, kMemNetwork, 0, __FILE__, __LINE__));
        if (grown == nullptr)
            return false;
        m_Entries = grown;
        m_EntryCapacity = capacity;
    }
    Entry& entry = m_Entries[m_EntryCount++];
    strcpy(entry.name, name);
    entry.handler = handler;
    entry.userData = userData;
    return true;
}

bool RPCFacility::Call(const char* name, const BitStream* arguments, PacketPriority priority,
                       PacketReliability reliability, uint8_t orderingChannel, const SystemAddress& target,
                       bool broadcast, const uint64_t* timestamp, uint8_t proxyPrefix, const SystemAddress& proxyTarget)
{
    if (name == nullptr || name[0] == '\0' || strlen(name) >= kNameLimit)
        return false;
    BitStream message;
    if (proxyTarget != UNASSIGNED_SYSTEM_ADDRESS &&
        (proxyPrefix == kProxyForwardFromClient || proxyPrefix == kProxyForwardToClient))
    {
        message.Write(proxyPrefix);
        if (proxyPrefix == kProxyForwardToClient)
            message.Write(proxyTarget);
    }
    if (timestamp != nullptr)
    {
        message.Write(static_cast<uint8_t>(ID_TIMESTAMP));
        message.Write(*timestamp);
    }
    message.Write(static_cast<uint8_t>(ID_RPC));
    StringCompressor::EncodeString(name, kNameLimit, message);
    const uint32_t bits = arguments != nullptr ? arguments->GetNumberOfBitsUsed() : 0;
    message.Write(bits);
    if (bits > 0)
        message.WriteBits(arguments->GetData(), bits, false);
    return m_Peer->Send(message, priority, reliability, orderingChannel, target, broadcast);
}

const char* RPCFacility::Dispatch(const uint8_t* data, uint32_t length, const SystemAddress& sender)
{
    char senderText[32];
    sender.ToString(true, senderText, sizeof(senderText));
    if (data == nullptr || length == 0)
    {
        snprintf(m_ErrorText, sizeof(m_ErrorText), kMalformedCall, senderText);
        return m_ErrorText;
    }

    BitStream input(data, length, false);
    uint8_t identifier = 0;
    uint64_t timestamp = 0;
    bool hasTimestamp = false;
    char name[kNameLimit];
    uint32_t bits = 0;
    bool ok = input.Read(identifier);
    if (ok && identifier == ID_TIMESTAMP)
    {
        ok = input.Read(timestamp) && input.Read(identifier);
        hasTimestamp = true;
    }
    ok = ok && identifier == ID_RPC && StringCompressor::DecodeString(name, kNameLimit, input) && input.Read(bits) &&
         bits <= input.GetNumberOfUnreadBits();
    if (!ok)
    {
        snprintf(m_ErrorText, sizeof(m_ErrorText), kMalformedCall, senderText);
        return m_ErrorText;
    }
    const Entry* entry = Find(name);
    if (entry == nullptr)
    {
        snprintf(m_ErrorText, sizeof(m_ErrorText), kUnknownFunction, name);
        return m_ErrorText;
    }

    const uint32_t bytes = (bits + 7) / 8;
    uint8_t stackBuffer[kStackArgumentBytes];
    uint8_t* arguments = stackBuffer;
    if (bytes > kStackArgumentBytes)
    {
        arguments = static_cast<uint8_t*>(MallocWithLabel(bytes, 16, kMemNetwork, 0, __FILE__, __LINE__));
        if (arguments == nullptr)
        {
            snprintf(m_ErrorText, sizeof(m_ErrorText), kMalformedCall, senderText);
            return m_ErrorText;
        }
    }
    if (bytes > 0)
        arguments[bytes - 1] = 0;
    input.ReadBits(arguments, bits, false);

    // The handler may register or unregister names: what it needs is copied first.
    RPCParameters parameters;
    parameters.input = arguments;
    parameters.numberOfBitsOfData = bits;
    parameters.sender = sender;
    parameters.remoteTimestamp = hasTimestamp ? timestamp : 0;
    parameters.hasTimestamp = hasTimestamp;
    parameters.functionName = name;
    parameters.recipient = m_Peer;
    parameters.userData = entry->userData;
    RPCHandler handler = entry->handler;
    handler(&parameters);
    if (arguments != stackBuffer)
        FreeWithLabel(arguments, kMemNetwork);
    return nullptr;
}
} // namespace RakNetKit
