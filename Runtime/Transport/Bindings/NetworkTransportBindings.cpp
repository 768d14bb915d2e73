// The natives of area 81: the configuration records scripts fill and the transport operations of
// NetworkTransport. Each configuration object owns the native record in its first field from its
// init call to its Dispose; a disposed (or never made) one raises NullReferenceException "GetRef".
// Transport calls before Init raise the library's NullReferenceException and do nothing else.
//
// A peer chooses how long a received message is, so every call that writes into a script's byte
// array is handed the smaller of the script's size and the array's length: a message longer than
// the array gives error 7 with the size needed, never a write past the array. Sends refuse a size
// above the array with error 7 instead of reading past it.
//
// Scripting main thread only.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Transport/Bindings/NetworkTransportBindings.h"
#include "Runtime/Transport/TransportConfig.h"
#include "Runtime/Transport/TransportLibrary.h"
#include "Runtime/Transport/TransportMessages.h"
#include "Runtime/Transport/TransportRecords.h"

#include <cstdint>
#include <string>

namespace NetworkTransportBindingsDetail
{
const char kPacketSizeTooSmall[] = "PacketSize is too small";
const char kChannelBeyondSize[] = "requested channel greater than channel size";
const int kAddressTextSize = 255;

// Scripting main thread only: the two calls below are not locked.
constinit int32_t g_SceneIdCounter = 1;

TransportLibrary& LibraryOrRaise()
{
    TransportLibrary* library = TransportLibrary::Get();
    if (library == nullptr)
        RaiseNullReferenceException("%s", TransportMessages::kLibraryNotInitialized);
    return *library;
}

template<class Record>
Record* TakeRecord(ScriptingObject* self)
{
    Record* record = static_cast<Record*>(GetScriptingRecordPointer(self));
    SetScriptingRecordPointer(self, nullptr);
    return record;
}

template<class Record>
void ReplaceRecord(ScriptingObject* self, Record* record)
{
    if (self == nullptr)
    {
        ZANTH_DELETE(record, kMemZnet);
        return;
    }
    Record* previous = TakeRecord<Record>(self);
    if (previous != nullptr)
        ZANTH_DELETE(previous, kMemZnet);
    SetScriptingRecordPointer(self, record);
}

// A byte array's elements and how many of them there are (none for null).
struct ByteArray
{
    uint8_t* data = nullptr;
    int32_t length = 0;
};

ByteArray ReadByteArray(ScriptingObject* array)
{
    ByteArray bytes;
    if (array == nullptr)
        return bytes;
    uintptr_t length = GetScriptingArraySize(array);
    bytes.length = length > uintptr_t(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(length);
    if (bytes.length > 0)
        bytes.data = static_cast<uint8_t*>(GetScriptingArrayElementPtr(array, 0, 1));
    return bytes;
}

// The room a receive may write: the script's size, never more than the array holds, and no more
// than a 16-bit size can say.
uint16_t ReceiveRoom(const ByteArray& bytes, int32_t bufferSize)
{
    int32_t room = bufferSize < bytes.length ? bufferSize : bytes.length;
    if (room < 0)
        room = 0;
    return room > 0xFFFF ? uint16_t(0xFFFF) : static_cast<uint16_t>(room);
}

// A send's size against its array: above the array is error 7 (the library's gates handle 0 and
// the protocol's limit).
bool SendSizeFits(const ByteArray& bytes, int32_t size, uint8_t* error)
{
    if (size > bytes.length)
    {
        *error = kTransportMessageTooLong;
        return false;
    }
    return true;
}

std::string StringArgument(ScriptingObject* text)
{
    ScriptingObjectRef ref;
    ref.object = text;
    return ScriptingStringToCpp(ref);
}

int ReceiveEvent(int32_t* hostId, bool anyHost, int32_t* connectionId, int32_t* channelId, ScriptingObject* buffer,
                 int32_t bufferSize, int32_t* receivedSize, uint8_t* error)
{
    TransportLibrary& library = LibraryOrRaise();
    const ByteArray bytes = ReadByteArray(buffer);
    uint16_t connection = 0;
    uint8_t channel = 0;
    uint16_t received = 0;
    int host = *hostId;
    const int type = anyHost ? library.Receive(&host, &connection, &channel, bytes.data, ReceiveRoom(bytes, bufferSize),
                                               &received, error)
                             : library.ReceiveFromHost(host, &connection, &channel, bytes.data,
                                                       ReceiveRoom(bytes, bufferSize), &received, error);
    if (type != kNothingEvent)
    {
        if (anyHost)
            *hostId = host;
        *connectionId = connection;
        *channelId = channel;
        *receivedSize = received;
    }
    return type;
}
} // namespace NetworkTransportBindingsDetail

using namespace NetworkTransportBindingsDetail;

// --- GlobalConfigInternal

void GlobalConfigInternal_CUSTOM_InitWrapper(ScriptingObject* self)
{
    ReplaceRecord(self, ZANTH_NEW(GlobalConfig, kMemZnet)());
}

void GlobalConfigInternal_CUSTOM_InitThreadAwakeTimeout(ScriptingObject* self, uint32_t value)
{
    NativeRecordOrRaise<GlobalConfig>(self).m_ThreadAwakeTimeout = value;
}

void GlobalConfigInternal_CUSTOM_InitReactorModel(ScriptingObject* self, uint8_t value)
{
    NativeRecordOrRaise<GlobalConfig>(self).m_ReactorModel = value;
}

void GlobalConfigInternal_CUSTOM_InitReactorMaximumReceivedMessages(ScriptingObject* self, uint16_t value)
{
    NativeRecordOrRaise<GlobalConfig>(self).m_ReactorMaximumReceivedMessages = value;
}

void GlobalConfigInternal_CUSTOM_InitReactorMaximumSentMessages(ScriptingObject* self, uint16_t value)
{
    NativeRecordOrRaise<GlobalConfig>(self).m_ReactorMaximumSentMessages = value;
}

void GlobalConfigInternal_CUSTOM_InitMaxPacketSize(ScriptingObject* self, uint16_t value)
{
    NativeRecordOrRaise<GlobalConfig>(self).m_MaxPacketSize = value;
}

void GlobalConfigInternal_CUSTOM_Dispose(ScriptingObject* self)
{
    if (GlobalConfig* record = TakeRecord<GlobalConfig>(self))
        ZANTH_DELETE(record, kMemZnet);
}

// --- ConnectionConfigInternal

void ConnectionConfigInternal_CUSTOM_InitWrapper(ScriptingObject* self)
{
    ReplaceRecord(self, ZANTH_NEW(ConnectionConfig, kMemZnet)());
}

void ConnectionConfigInternal_CUSTOM_InitPacketSize(ScriptingObject* self, uint16_t value)
{
    if (!NativeRecordOrRaise<ConnectionConfig>(self).SetPacketSize(value))
        RaiseIndexOutOfRangeException("%s", kPacketSizeTooSmall);
}

void ConnectionConfigInternal_CUSTOM_InitFragmentSize(ScriptingObject* self, uint16_t value)
{
    NativeRecordOrRaise<ConnectionConfig>(self).m_FragmentSize = value;
}

void ConnectionConfigInternal_CUSTOM_InitResendTimeout(ScriptingObject* self, uint32_t value)
{
    NativeRecordOrRaise<ConnectionConfig>(self).m_ResendTimeout = value;
}

void ConnectionConfigInternal_CUSTOM_InitDisconnectTimeout(ScriptingObject* self, uint32_t value)
{
    NativeRecordOrRaise<ConnectionConfig>(self).m_DisconnectTimeout = value;
}

void ConnectionConfigInternal_CUSTOM_InitConnectTimeout(ScriptingObject* self, uint32_t value)
{
    NativeRecordOrRaise<ConnectionConfig>(self).m_ConnectTimeout = value;
}

void ConnectionConfigInternal_CUSTOM_InitMinUpdateTimeout(ScriptingObject* self, uint32_t value)
{
    NativeRecordOrRaise<ConnectionConfig>(self).m_MinUpdateTimeout = value;
}

void ConnectionConfigInternal_CUSTOM_InitPingTimeout(ScriptingObject* self, uint32_t value)
{
    NativeRecordOrRaise<ConnectionConfig>(self).m_PingTimeout = value;
}

void ConnectionConfigInternal_CUSTOM_InitReducedPingTimeout(ScriptingObject* self, uint32_t value)
{
    NativeRecordOrRaise<ConnectionConfig>(self).m_ReducedPingTimeout = value;
}

void ConnectionConfigInternal_CUSTOM_InitAllCostTimeout(ScriptingObject* self, uint32_t value)
{
    NativeRecordOrRaise<ConnectionConfig>(self).m_AllCostTimeout = value;
}

void ConnectionConfigInternal_CUSTOM_InitNetworkDropThreshold(ScriptingObject* self, uint8_t value)
{
    NativeRecordOrRaise<ConnectionConfig>(self).m_NetworkDropThreshold = value;
}

void ConnectionConfigInternal_CUSTOM_InitOverflowDropThreshold(ScriptingObject* self, uint8_t value)
{
    NativeRecordOrRaise<ConnectionConfig>(self).m_OverflowDropThreshold = value;
}

void ConnectionConfigInternal_CUSTOM_InitMaxConnectionAttempt(ScriptingObject* self, uint8_t value)
{
    NativeRecordOrRaise<ConnectionConfig>(self).m_MaxConnectionAttempt = value;
}

void ConnectionConfigInternal_CUSTOM_InitAckDelay(ScriptingObject* self, uint32_t value)
{
    NativeRecordOrRaise<ConnectionConfig>(self).m_AckDelay = value;
}

void ConnectionConfigInternal_CUSTOM_InitMaxCombinedReliableMessageSize(ScriptingObject* self, uint16_t value)
{
    NativeRecordOrRaise<ConnectionConfig>(self).m_MaxCombinedReliableMessageSize = value;
}

void ConnectionConfigInternal_CUSTOM_InitMaxCombinedReliableMessageCount(ScriptingObject* self, uint16_t value)
{
    NativeRecordOrRaise<ConnectionConfig>(self).m_MaxCombinedReliableMessageCount = value;
}

void ConnectionConfigInternal_CUSTOM_InitMaxSentMessageQueueSize(ScriptingObject* self, uint16_t value)
{
    NativeRecordOrRaise<ConnectionConfig>(self).m_MaxSentMessageQueueSize = value;
}

void ConnectionConfigInternal_CUSTOM_InitWebSocketReceiveBufferMaxSize(ScriptingObject* self, uint16_t value)
{
    NativeRecordOrRaise<ConnectionConfig>(self).m_WebSocketReceiveBufferMaxSize = value;
}

void ConnectionConfigInternal_CUSTOM_InitIsAcksLong(ScriptingObject* self, uint8_t value)
{
    NativeRecordOrRaise<ConnectionConfig>(self).SetIsAcksLong(value != 0);
}

void ConnectionConfigInternal_CUSTOM_InitUsePlatformSpecificProtocols(ScriptingObject* self, uint8_t value)
{
    NativeRecordOrRaise<ConnectionConfig>(self).m_UsePlatformSpecificProtocols = value != 0 ? 1 : 0;
}

uint8_t ConnectionConfigInternal_CUSTOM_AddChannel(ScriptingObject* self, uint8_t value)
{
    return NativeRecordOrRaise<ConnectionConfig>(self).AddChannel(value);
}

int32_t ConnectionConfigInternal_CUSTOM_GetChannel(ScriptingObject* self, uint8_t i)
{
    const ConnectionConfig& config = NativeRecordOrRaise<ConnectionConfig>(self);
    if (i > config.GetChannelCount())
        RaiseIndexOutOfRangeException("%s", kChannelBeyondSize);
    return config.GetChannel(i);
}

int32_t ConnectionConfigInternal_Get_Custom_PropChannelSize(ScriptingObject* self)
{
    return NativeRecordOrRaise<ConnectionConfig>(self).GetChannelCount();
}

void ConnectionConfigInternal_CUSTOM_Dispose(ScriptingObject* self)
{
    if (ConnectionConfig* record = TakeRecord<ConnectionConfig>(self))
        ZANTH_DELETE(record, kMemZnet);
}

// --- HostTopologyInternal

void HostTopologyInternal_CUSTOM_InitWrapper(ScriptingObject* self, ScriptingObject* config, int32_t maxDefaultConnections)
{
    const ConnectionConfig* defaultConfig = static_cast<const ConnectionConfig*>(GetScriptingRecordPointer(config));
    const uint16_t connections = static_cast<uint16_t>(maxDefaultConnections);
    HostTopology* topology = defaultConfig != nullptr
                                 ? ZANTH_NEW(HostTopology, kMemZnet)(*defaultConfig, connections)
                                 : ZANTH_NEW(HostTopology, kMemZnet)(ConnectionConfig(), connections);
    ReplaceRecord(self, topology);
}

uint16_t HostTopologyInternal_CUSTOM_AddSpecialConnectionConfigWrapper(ScriptingObject* self, ScriptingObject* config)
{
    HostTopology& topology = NativeRecordOrRaise<HostTopology>(self);
    return topology.AddSpecialConnectionConfig(NativeRecordOrRaise<ConnectionConfig>(config));
}

void HostTopologyInternal_CUSTOM_InitReceivedPoolSize(ScriptingObject* self, uint16_t pool)
{
    NativeRecordOrRaise<HostTopology>(self).m_ReceivedPoolSize = pool;
}

void HostTopologyInternal_CUSTOM_InitSentMessagePoolSize(ScriptingObject* self, uint16_t pool)
{
    NativeRecordOrRaise<HostTopology>(self).m_SentMessagePoolSize = pool;
}

void HostTopologyInternal_CUSTOM_InitMessagePoolSizeGrowthFactor(ScriptingObject* self, float factor)
{
    NativeRecordOrRaise<HostTopology>(self).m_MessagePoolSizeGrowthFactor = factor;
}

void HostTopologyInternal_CUSTOM_Dispose(ScriptingObject* self)
{
    if (HostTopology* record = TakeRecord<HostTopology>(self))
        ZANTH_DELETE(record, kMemZnet);
}

// --- ConnectionSimulatorConfig

void ConnectionSimulatorConfig_CUSTOM_ConnectionSimulatorConfig(ScriptingObject* self, int32_t outMinDelay,
                                                                int32_t outAvgDelay, int32_t inMinDelay,
                                                                int32_t inAvgDelay, float packetLossPercentage)
{
    ConnectionSimulatorRecord* record = ZANTH_NEW(ConnectionSimulatorRecord, kMemZnet)();
    if (record != nullptr)
        *record = ConnectionSimulatorRecord{outMinDelay, outAvgDelay, inMinDelay, inAvgDelay, packetLossPercentage};
    ReplaceRecord(self, record);
}

void ConnectionSimulatorConfig_CUSTOM_Dispose(ScriptingObject* self)
{
    if (ConnectionSimulatorRecord* record = TakeRecord<ConnectionSimulatorRecord>(self))
        ZANTH_DELETE(record, kMemZnet);
}

// --- NetworkTransport

void NetworkTransport_CUSTOM_InitWithNoParameters()
{
    TransportLibrary::Init(nullptr);
}

void NetworkTransport_CUSTOM_InitWithParameters(ScriptingObject* config)
{
    TransportLibrary::Init(static_cast<const GlobalConfig*>(GetScriptingRecordPointer(config)));
}

void NetworkTransport_CUSTOM_Shutdown()
{
    TransportLibrary::Shutdown();
}

bool NetworkTransport_Get_Custom_PropIsStarted()
{
    return TransportLibrary::IsStarted();
}

uint16_t NetworkTransport_CUSTOM_GetMaxPacketSize()
{
    return LibraryOrRaise().GetConfig().m_MaxPacketSize;
}

int32_t NetworkTransport_CUSTOM_AddHostWrapper(ScriptingObject* topologyInt, ScriptingObject* ip, int32_t port,
                                               int32_t minTimeout, int32_t maxTimeout)
{
    TransportLibrary& library = LibraryOrRaise();
    const HostTopology& topology = NativeRecordOrRaise<HostTopology>(topologyInt);
    const std::string address = StringArgument(ip);
    return library.AddHost(topology, ip != nullptr ? address.c_str() : nullptr, static_cast<uint16_t>(port), minTimeout,
                           maxTimeout);
}

int32_t NetworkTransport_CUSTOM_AddHostWrapperWithoutIp(ScriptingObject* topologyInt, int32_t port, int32_t minTimeout,
                                                        int32_t maxTimeout)
{
    TransportLibrary& library = LibraryOrRaise();
    return library.AddHost(NativeRecordOrRaise<HostTopology>(topologyInt), nullptr, static_cast<uint16_t>(port),
                           minTimeout, maxTimeout);
}

int32_t NetworkTransport_CUSTOM_AddWsHostWrapper(ScriptingObject* topologyInt, ScriptingObject* ip, int32_t port)
{
    TransportLibrary& library = LibraryOrRaise();
    const HostTopology& topology = NativeRecordOrRaise<HostTopology>(topologyInt);
    const std::string address = StringArgument(ip);
    return library.AddWebSocketHost(topology, ip != nullptr ? address.c_str() : nullptr, static_cast<uint16_t>(port));
}

int32_t NetworkTransport_CUSTOM_AddWsHostWrapperWithoutIp(ScriptingObject* topologyInt, int32_t port)
{
    TransportLibrary& library = LibraryOrRaise();
    return library.AddWebSocketHost(NativeRecordOrRaise<HostTopology>(topologyInt), nullptr, static_cast<uint16_t>(port));
}

bool NetworkTransport_CUSTOM_RemoveHost(int32_t hostId)
{
    return LibraryOrRaise().RemoveHost(hostId);
}

int32_t NetworkTransport_CUSTOM_Connect(int32_t hostId, ScriptingObject* address, int32_t port,
                                        int32_t exeptionConnectionId, uint8_t* error)
{
    TransportLibrary& library = LibraryOrRaise();
    const std::string text = StringArgument(address);
    return library.Connect(hostId, text.c_str(), static_cast<uint16_t>(port), static_cast<uint16_t>(exeptionConnectionId),
                           error);
}

int32_t NetworkTransport_CUSTOM_Internal_ConnectEndPoint(int32_t hostId, const void* sockAddrStorage,
                                                         int32_t sockAddrStorageLen, int32_t exceptionConnectionId,
                                                         uint8_t* error)
{
    return LibraryOrRaise().ConnectEndPoint(hostId, sockAddrStorage, sockAddrStorageLen,
                                            static_cast<uint16_t>(exceptionConnectionId), error);
}

int32_t NetworkTransport_CUSTOM_ConnectWithSimulator(int32_t, ScriptingObject*, int32_t, int32_t, uint8_t*,
                                                     ScriptingObject*)
{
    return LibraryOrRaise().ConnectWithSimulator();
}

bool NetworkTransport_CUSTOM_Disconnect(int32_t hostId, int32_t connectionId, uint8_t* error)
{
    return LibraryOrRaise().Disconnect(hostId, connectionId, error);
}

bool NetworkTransport_CUSTOM_SendWrapper(int32_t hostId, int32_t connectionId, int32_t channelId, ScriptingObject* buffer,
                                         int32_t size, uint8_t* error)
{
    TransportLibrary& library = LibraryOrRaise();
    const ByteArray bytes = ReadByteArray(buffer);
    if (!SendSizeFits(bytes, size, error))
        return false;
    return library.Send(hostId, connectionId, channelId, bytes.data, size, error);
}

int32_t NetworkTransport_CUSTOM_Receive(int32_t* hostId, int32_t* connectionId, int32_t* channelId,
                                        ScriptingObject* buffer, int32_t bufferSize, int32_t* receivedSize,
                                        uint8_t* error)
{
    return ReceiveEvent(hostId, true, connectionId, channelId, buffer, bufferSize, receivedSize, error);
}

int32_t NetworkTransport_CUSTOM_ReceiveFromHost(int32_t hostId, int32_t* connectionId, int32_t* channelId,
                                                ScriptingObject* buffer, int32_t bufferSize, int32_t* receivedSize,
                                                uint8_t* error)
{
    return ReceiveEvent(&hostId, false, connectionId, channelId, buffer, bufferSize, receivedSize, error);
}

int32_t NetworkTransport_CUSTOM_ReceiveRelayEventFromHost(int32_t hostId, uint8_t* error)
{
    return LibraryOrRaise().ReceiveRelayEventFromHost(hostId, error);
}

void NetworkTransport_CUSTOM_ConnectAsNetworkHost(int32_t hostId, ScriptingObject* address, int32_t port,
                                                  uint64_t network, uint64_t source, uint16_t node, uint8_t* error)
{
    TransportLibrary& library = LibraryOrRaise();
    const std::string text = StringArgument(address);
    library.ConnectAsNetworkHost(hostId, address != nullptr ? text.c_str() : nullptr, static_cast<uint16_t>(port),
                                 network, source, node, error);
}

void NetworkTransport_CUSTOM_DisconnectNetworkHost(int32_t hostId, uint8_t* error)
{
    LibraryOrRaise().DisconnectNetworkHost(hostId, error);
}

int32_t NetworkTransport_CUSTOM_ConnectToNetworkPeer(int32_t hostId, ScriptingObject* address, int32_t port,
                                                     int32_t exceptionConnectionId, int32_t relaySlotId,
                                                     uint64_t network, uint64_t source, uint16_t node,
                                                     int32_t bytesPerSec, float bucketSizeFactor, uint8_t* error)
{
    TransportLibrary& library = LibraryOrRaise();
    const std::string text = StringArgument(address);
    return library.ConnectToNetworkPeer(hostId, text.c_str(), static_cast<uint16_t>(port),
                                        static_cast<uint16_t>(exceptionConnectionId),
                                        static_cast<uint16_t>(relaySlotId), network, source, node,
                                        static_cast<uint32_t>(bytesPerSec), bucketSizeFactor, error);
}

int32_t NetworkTransport_CUSTOM_GetCurrentIncomingMessageAmount()
{
    return static_cast<int32_t>(LibraryOrRaise().GetCurrentIncomingMessageAmount());
}

int32_t NetworkTransport_CUSTOM_GetCurrentOutgoingMessageAmount()
{
    return static_cast<int32_t>(LibraryOrRaise().GetCurrentOutgoingMessageAmount());
}

int32_t NetworkTransport_CUSTOM_GetCurrentRtt(int32_t hostId, int32_t connectionId, uint8_t* error)
{
    return LibraryOrRaise().GetCurrentRtt(hostId, connectionId, error);
}

int32_t NetworkTransport_CUSTOM_GetNetworkLostPacketNum(int32_t hostId, int32_t connectionId, uint8_t* error)
{
    return LibraryOrRaise().GetNetworkLostPacketNum(hostId, connectionId, error);
}

int32_t NetworkTransport_CUSTOM_GetPacketSentRate(int32_t hostId, int32_t connectionId, uint8_t* error)
{
    return LibraryOrRaise().GetPacketSentRate(hostId, connectionId, error);
}

int32_t NetworkTransport_CUSTOM_GetPacketReceivedRate(int32_t hostId, int32_t connectionId, uint8_t* error)
{
    return LibraryOrRaise().GetPacketReceivedRate(hostId, connectionId, error);
}

int32_t NetworkTransport_CUSTOM_GetRemotePacketReceivedRate(int32_t hostId, int32_t connectionId, uint8_t* error)
{
    return LibraryOrRaise().GetRemotePacketReceivedRate(hostId, connectionId, error);
}

int32_t NetworkTransport_CUSTOM_GetNetIOTimeuS()
{
    return static_cast<int32_t>(LibraryOrRaise().GetNetIOTimeuS());
}

ScriptingObject* NetworkTransport_CUSTOM_GetConnectionInfo(int32_t hostId, int32_t connectionId, int32_t* port,
                                                           uint64_t* network, uint16_t* dstNode, uint8_t* error)
{
    TransportLibrary& library = LibraryOrRaise();
    char address[kAddressTextSize] = {};
    int peerPort = 0;
    if (library.GetConnectionInfo(hostId, connectionId, address, sizeof(address), &peerPort, network, dstNode, error))
        *port = peerPort;
    return ScriptingStringNew(address);
}

int32_t NetworkTransport_CUSTOM_GetNetworkTimestamp()
{
    return static_cast<int32_t>(LibraryOrRaise().GetNetworkTimestamp());
}

int32_t NetworkTransport_CUSTOM_GetRemoteDelayTimeMS(int32_t hostId, int32_t connectionId, int32_t remoteTime,
                                                     uint8_t* error)
{
    return LibraryOrRaise().GetRemoteDelayTimeMS(hostId, connectionId, static_cast<uint32_t>(remoteTime), error);
}

bool NetworkTransport_CUSTOM_StartSendMulticast(int32_t hostId, int32_t channelId, ScriptingObject* buffer, int32_t size,
                                                uint8_t* error)
{
    TransportLibrary& library = LibraryOrRaise();
    const ByteArray bytes = ReadByteArray(buffer);
    if (!SendSizeFits(bytes, size, error))
        return false;
    return library.StartSendMulticast(hostId, channelId, bytes.data, size, error);
}

bool NetworkTransport_CUSTOM_SendMulticast(int32_t hostId, int32_t connectionId, uint8_t* error)
{
    return LibraryOrRaise().SendMulticast(hostId, connectionId, error);
}

bool NetworkTransport_CUSTOM_FinishSendMulticast(int32_t hostId, uint8_t* error)
{
    return LibraryOrRaise().FinishSendMulticast(hostId, error);
}

void NetworkTransport_CUSTOM_SetPacketStat(int32_t direction, int32_t packetStatId, int32_t numMsgs, int32_t numBytes)
{
    LibraryOrRaise().SetPacketStat(direction, packetStatId, numMsgs, numBytes);
}

bool NetworkTransport_CUSTOM_StartBroadcastDiscoveryWithoutData(int32_t hostId, int32_t broadcastPort, int32_t key,
                                                                int32_t version, int32_t subversion, int32_t timeout,
                                                                uint8_t* error)
{
    return LibraryOrRaise().StartBroadcastDiscovery(hostId, broadcastPort, key, version, subversion, nullptr, 0,
                                                    static_cast<uint32_t>(timeout), error);
}

bool NetworkTransport_CUSTOM_StartBroadcastDiscoveryWithData(int32_t hostId, int32_t broadcastPort, int32_t key,
                                                             int32_t version, int32_t subversion,
                                                             ScriptingObject* buffer, int32_t size, int32_t timeout,
                                                             uint8_t* error)
{
    TransportLibrary& library = LibraryOrRaise();
    const ByteArray bytes = ReadByteArray(buffer);
    if (!SendSizeFits(bytes, size, error))
        return false;
    return library.StartBroadcastDiscovery(hostId, broadcastPort, key, version, subversion, bytes.data, size,
                                           static_cast<uint32_t>(timeout), error);
}

void NetworkTransport_CUSTOM_StopBroadcastDiscovery()
{
    LibraryOrRaise().StopBroadcastDiscovery();
}

bool NetworkTransport_CUSTOM_IsBroadcastDiscoveryRunning()
{
    return LibraryOrRaise().IsBroadcastDiscoveryRunning();
}

void NetworkTransport_CUSTOM_SetBroadcastCredentials(int32_t hostId, int32_t key, int32_t version, int32_t subversion,
                                                     uint8_t* error)
{
    LibraryOrRaise().SetBroadcastCredentials(hostId, key, version, subversion, error);
}

ScriptingObject* NetworkTransport_CUSTOM_GetBroadcastConnectionInfo(int32_t hostId, int32_t* port, uint8_t* error)
{
    TransportLibrary& library = LibraryOrRaise();
    char address[kAddressTextSize] = {};
    int senderPort = 0;
    if (library.GetBroadcastConnectionInfo(hostId, address, sizeof(address), &senderPort, error))
        *port = senderPort;
    return ScriptingStringNew(address);
}

void NetworkTransport_CUSTOM_GetBroadcastConnectionMessage(int32_t hostId, ScriptingObject* buffer, int32_t bufferSize,
                                                           int32_t* receivedSize, uint8_t* error)
{
    TransportLibrary& library = LibraryOrRaise();
    const ByteArray bytes = ReadByteArray(buffer);
    int received = 0;
    library.GetBroadcastConnectionMessage(hostId, bytes.data, ReceiveRoom(bytes, bufferSize), &received, error);
    *receivedSize = received;
}

void NetworkTransport_CUSTOM_AddSceneId(int32_t id)
{
    if (g_SceneIdCounter <= id)
        g_SceneIdCounter = id + 1;
}

int32_t NetworkTransport_CUSTOM_GetNextSceneId()
{
    return g_SceneIdCounter++;
}

void ResetSceneIdCounterForTests()
{
    g_SceneIdCounter = 1;
}

ScriptingObject* NetworkTransport_CUSTOM_GetAssetId(ScriptingObject*)
{
    return ScriptingStringNew("");
}
