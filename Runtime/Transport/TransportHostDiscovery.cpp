// The host's side of broadcast discovery and its connection information: the credentials a
// received announcement is compared with, the sender and payload of the announcement Receive
// reported last, and the address and relay fields of a connected connection.

#include "Runtime/Networking/Sockets/Socket.h"
#include "Runtime/Transport/ConnectionRecord.h"
#include "Runtime/Transport/TransportHost.h"
#include "Runtime/Transport/TransportLogging.h"
#include "Runtime/Transport/TransportMessages.h"
#include "Runtime/Transport/WireFormat.h"

#include <cstring>

namespace TransportHostDiscovery
{
// The credential block: the key, 32 zero bytes, then version and subversion, as an announcement
// carries them from its byte 5.
const uint32_t kCredentialKeyBlockSize = 36;
} // namespace TransportHostDiscovery

bool TransportHost::GetConnectionInfo(int connectionId, char* address, int addressSize, int* port,
                                      uint64_t* networkId, uint16_t* relaySlotId, uint8_t* error)
{
    const ConnectionRecord* record = ConnectedRecord(connectionId, error);
    if (record == nullptr)
        return false;
    SocketAddressToHostAndPort(reinterpret_cast<const sockaddr*>(&record->m_PeerAddress), record->m_PeerAddressLength,
                               address, addressSize, port);
    *networkId = record->m_NetworkId;
    *relaySlotId = record->m_RelaySlots[1];
    return true;
}

void TransportHost::SetBroadcastCredentials(int32_t key, int32_t version, int32_t subversion, uint8_t* error)
{
    using namespace TransportHostDiscovery;
    *error = kTransportOk;
    static_assert(sizeof(m_BroadcastCredentials) == kCredentialKeyBlockSize + 8, "key block, version, subversion");
    static_assert(sizeof(m_BroadcastCredentials) == kBroadcastCredentialsSize, "as broadcasts carry them");
    uint8_t block[kBroadcastCredentialsSize] = {};
    WriteBigEndian32(block, static_cast<uint32_t>(key));
    WriteBigEndian32(block + kCredentialKeyBlockSize, static_cast<uint32_t>(version));
    WriteBigEndian32(block + kCredentialKeyBlockSize + 4, static_cast<uint32_t>(subversion));
    // Written in place while the worker compared, a broadcast of the old key and the new version
    // (or any other mixture of the two settings) would be heard as the host's own.
    Mutex::AutoLock lock(m_BroadcastCredentialsLock);
    memcpy(m_BroadcastCredentials, block, sizeof(block));
    m_BroadcastCredentialsSet = true;
}

bool TransportHost::MatchesBroadcastCredentials(const uint8_t* block) const
{
    Mutex::AutoLock lock(m_BroadcastCredentialsLock);
    return m_BroadcastCredentialsSet && memcmp(block, m_BroadcastCredentials, kBroadcastCredentialsSize) == 0;
}

bool TransportHost::GetBroadcastConnectionInfo(char* address, int addressSize, int* port, uint8_t* error)
{
    *error = kTransportOk;
    const TransportEvent* event = m_CurrentEvent;
    if (event == nullptr || event->m_ConnectionId != 0 || event->m_Buffer == nullptr)
    {
        LogTransportError("%s", TransportMessages::kNoDiscoveryMessage);
        *error = kTransportWrongOperation;
        return false;
    }
    SocketAddressToHostAndPort(reinterpret_cast<const sockaddr*>(&event->m_Buffer->m_Address),
                               event->m_Buffer->m_AddressLength, address, addressSize, port);
    return true;
}

bool TransportHost::GetBroadcastConnectionMessage(void* buffer, int bufferSize, int* receivedSize, uint8_t* error)
{
    *error = kTransportOk;
    const TransportEvent* event = m_CurrentEvent;
    if (event == nullptr || event->m_ConnectionId != 0 || event->m_Buffer == nullptr)
    {
        LogTransportError("%s", TransportMessages::kNoDiscoveryMessage);
        *error = kTransportWrongOperation;
        return false;
    }
    *receivedSize = event->m_Length;
    if (event->m_Length > bufferSize || (event->m_Length != 0 && buffer == nullptr))
    {
        *error = kTransportMessageTooLong;
        return false;
    }
    if (event->m_Length != 0)
        memcpy(buffer, event->m_Data, event->m_Length);
    return true;
}
