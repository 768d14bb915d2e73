// The network manager's per-frame update, its handler of every message identifier, and both sides
// of the join handshake.
#include "Platform/RakNetKit/MessageIdentifiers.h"
#include "Platform/RakNetKit/RPCFacility.h"
#include "Platform/RakNetKit/RakPeerInterface.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Networking/NetworkLog.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkMessages.h"
#include "Runtime/Networking/NetworkUtility.h"
#include "Runtime/Networking/Ping.h"

#include <cstring>
#include <ctime>

namespace
{
constexpr uint32_t kTimestampBytes = 8;
// A timestamped packet: 27, the 8-byte time, then the real identifier.
constexpr uint32_t kTimestampedIdentifierOffset = 1 + kTimestampBytes;
// A relayed packet: 135, the packed client address (4 + 2 bytes), then the inner message.
constexpr uint32_t kRelayedInnerOffset = 7;
constexpr uint32_t kRelayedTimestampedInnerOffset = kRelayedInnerOffset + kTimestampedIdentifierOffset;
constexpr int64_t kInternalConnectTimeoutSeconds = 5;
constexpr uint32_t kEveryGroup = 0xFFFFFFFFu;

// The identifier the handler switches on.
uint8_t MessageIdentifierOf(const RakNetKit::Packet& packet)
{
    if (packet.length > kTimestampedIdentifierOffset && packet.data[0] == RakNetKit::ID_TIMESTAMP)
        return packet.data[kTimestampedIdentifierOffset];
    return packet.data[0];
}

// The bits of a kit message after its identifier (and its time stamp, when it has one).
uint32_t BitsBeforeBody(const RakNetKit::Packet& packet)
{
    return packet.length > kTimestampedIdentifierOffset && packet.data[0] == RakNetKit::ID_TIMESTAMP
               ? (kTimestampedIdentifierOffset + 1) * 8
               : 8;
}

float RealTimeNow()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? static_cast<float>(time->GetRealtime()) : 0.0f;
}
} // namespace

void NetworkManager::NetworkUpdate()
{
    m_Packet = nullptr;
    if (m_MessageQueueRunning && m_Peer != nullptr)
        m_Packet = m_Peer->Receive();

    if (m_InternalConnectPending &&
        static_cast<int64_t>(time(nullptr)) - m_InternalConnectStart > kInternalConnectTimeoutSeconds)
    {
        m_InternalConnectPending = false;
        NetworkError(nullptr, "%s", NetworkMessages::kInternalConnectTimedOut);
        BroadcastNetworkMessage(kOnFailedToConnect, -5);
    }

    // One ping starts per frame at most.
    if (!m_PingQueue.empty() && !m_PingThread.IsRunning())
    {
        Ping* ping = m_PingQueue[0];
        m_PingQueue.erase(m_PingQueue.begin());
        m_PingThread.StopAndJoin(true);
        if (!m_PingThread.Start(&PingWorker, ping))
        {
            ping->SetIsDone(true);
            ping->Release();
        }
    }

    while (m_Packet != nullptr)
    {
        if (m_Packet->length != 0)
            HandleMessage(MessageIdentifierOf(*m_Packet));
        m_Peer->DeallocatePacket(m_Packet);
        // A handler or a script that stopped the queue stops the draining at once.
        m_Packet = m_MessageQueueRunning ? m_Peer->Receive() : nullptr;
    }

    if (m_Peer == nullptr || !m_Peer->IsActive())
        return;
    const float now = RealTimeNow();
    if (now > 1.0f / m_Sendrate + m_LastSendTime && !m_Players.empty())
    {
        SendStateOfViews();
        m_LastSendTime = now;
    }
    RakNetKit::SleepMilliseconds(0);
}

void NetworkManager::SendStateOfViews()
{
    const RakNetKit::SystemAddress own = GetInternalAddress();
    for (NetworkViewLink* link = m_SynchronizedViews.First(); link != m_SynchronizedViews.End();)
    {
        // A script may take the view out of the list while its state is written.
        NetworkViewLink* next = link->next;
        NetworkView& view = *link->view;
        if ((m_SendingGroups & NetworkGroupBit(view.GetGroup())) != 0)
        {
            if (IsServer())
                view.BroadcastState();
            else if (view.GetOwnerAddress() == own)
                view.SendState(m_ServerAddress, false);
        }
        link = next;
    }
}

bool NetworkManager::SendEngineMessage(const RakNetKit::SystemAddress& target)
{
    return m_Peer != nullptr &&
           m_Peer->Send(m_BitStream, RakNetKit::HIGH_PRIORITY, RakNetKit::RELIABLE_ORDERED, 0, target, false);
}

void NetworkManager::HandleMessage(uint8_t identifier)
{
    using namespace RakNetKit;
    const Packet& packet = *m_Packet;
    const SystemAddress& sender = packet.systemAddress;
    // Formatted only for the lines that print it: state updates, the common case, print nothing.
    struct LazyAddressText
    {
        const SystemAddress& address;
        char text[32] = {0};
        const char* c_str()
        {
            if (text[0] == '\0')
                address.ToString(true, text, sizeof(text));
            return text;
        }
    } senderText{sender};

    switch (identifier)
    {
    case ID_PING:
        break;
    case ID_RPC:
        if (const char* error = m_Peer->GetRPCFacility().Dispatch(packet.data, packet.length, sender))
            NetworkError(nullptr, NetworkMessages::kRPCErrorFormat, error);
        break;
    case ID_CONNECTION_REQUEST_ACCEPTED:
        HandleConnectionAccepted();
        break;
    case ID_CONNECTION_ATTEMPT_FAILED:
        LogNetworkErrorAlways(nullptr, NetworkMessages::kConnectionAttemptFailedFormat, senderText.c_str());
        BroadcastNetworkMessage(kOnFailedToConnect, identifier);
        break;
    case ID_ALREADY_CONNECTED:
        NetworkError(nullptr, NetworkMessages::kAlreadyConnectedFormat, senderText.c_str());
        BroadcastNetworkMessage(kOnFailedToConnect, identifier);
        break;
    case ID_NEW_INCOMING_CONNECTION:
        // The connection tester's own connection is its business.
        if (sender == m_ConnectionTesterAddress)
            break;
        if (IsServer())
        {
            NetworkInfo(nullptr, NetworkMessages::kNewConnectionFormat, senderText.c_str());
        }
        else
        {
            m_Peer->CloseConnection(sender, true, 0, LOW_PRIORITY);
            NetworkError(nullptr, "%s", NetworkMessages::kIncomingButNotServer);
        }
        break;
    case ID_NO_FREE_INCOMING_CONNECTIONS:
        LogNetworkErrorAlways(nullptr, "%s", NetworkMessages::kNoFreeIncomingConnections);
        BroadcastNetworkMessage(kOnFailedToConnect, identifier);
        break;
    case ID_DISCONNECTION_NOTIFICATION:
    case ID_CONNECTION_LOST:
        HandleDisconnection(identifier);
        break;
    case ID_RSA_PUBLIC_KEY_MISMATCH:
        LogNetworkErrorAlways(nullptr, "%s", NetworkMessages::kPublicKeyMismatch);
        BroadcastNetworkMessage(kOnFailedToConnect, identifier);
        break;
    case ID_CONNECTION_BANNED:
        LogNetworkErrorAlways(nullptr, "%s", NetworkMessages::kConnectionBanned);
        BroadcastNetworkMessage(kOnFailedToConnect, identifier);
        break;
    case ID_INVALID_PASSWORD:
        LogNetworkErrorAlways(nullptr, "%s",
                              sender == m_ProxyAddress ? NetworkMessages::kProxyInvalidPassword
                                                       : NetworkMessages::kInvalidPassword);
        BroadcastNetworkMessage(kOnFailedToConnect, identifier);
        break;
    case ID_MODIFIED_PACKET:
        LogNetworkErrorAlways(nullptr, "%s", NetworkMessages::kModifiedPacket);
        break;
    case ID_PONG:
        LogNetworkMessageAlways(NetworkMessages::kReceivedPongFormat, senderText.c_str());
        if (m_InternalConnectPending)
        {
            m_InternalConnectPending = false;
            const AddressText ip(sender, false);
            const LabelledString password = m_ConnectPassword;
            ConnectAddress(ip.c_str(), sender.port, password.c_str());
        }
        break;
    case ID_NAT_TARGET_NOT_CONNECTED:
    case ID_NAT_CONNECTION_TO_TARGET_LOST:
    {
        BitStream body(packet.data, packet.length, false);
        body.IgnoreBits(BitsBeforeBody(packet));
        uint64_t value = 0;
        body.Read(value);
        const GUIDText target(RakNetGUID{value, 0});
        if (identifier == ID_NAT_TARGET_NOT_CONNECTED)
            LogNetworkErrorAlways(nullptr, NetworkMessages::kNATTargetNotConnectedFormat, target.c_str(),
                                  senderText.c_str());
        else
            LogNetworkErrorAlways(nullptr, NetworkMessages::kNATConnectionLostFormat, target.c_str());
        BroadcastNetworkMessage(kOnFailedToConnect, identifier);
        break;
    }
    case ID_NAT_PUNCHTHROUGH_FAILED:
    {
        BitStream body(packet.data, packet.length, false);
        body.IgnoreBits(BitsBeforeBody(packet));
        bool initiated = false;
        body.ReadBit(initiated);
        const GUIDText target(packet.guid);
        if (initiated)
        {
            LogNetworkErrorAlways(nullptr, NetworkMessages::kNATInitiatingFailedFormat, target.c_str());
            BroadcastNetworkMessage(kOnFailedToConnect, identifier);
        }
        else
        {
            LogNetworkErrorAlways(nullptr, NetworkMessages::kNATReceivingFailedFormat, target.c_str());
        }
        break;
    }
    case ID_NAT_PUNCHTHROUGH_SUCCEEDED:
        if (packet.length > 1 && packet.data[1] != 0)
        {
            NetworkInfo(nullptr, NetworkMessages::kNATPunchthroughSucceededFormat, senderText.c_str());
            m_ServerAddress = sender;
            // The address text with its port appended, a form the kit accepts.
            const uint32_t passwordLength = static_cast<uint32_t>(m_ConnectPassword.size());
            if (!m_Peer->Connect(senderText.c_str(), sender.port, m_ConnectPassword.c_str(), passwordLength,
                                 RakPeerInterface::kDefaultConnectionAttempts,
                                 RakPeerInterface::kDefaultAttemptIntervalMs, 0))
                LogNetworkErrorAlways(nullptr, "%s", NetworkMessages::kConnectFailed);
        }
        else
        {
            NetworkInfo(nullptr, NetworkMessages::kNATPunchthroughAcceptedFormat, senderText.c_str());
        }
        break;
    case kStateUpdate:
    case kStateInitial:
        m_BitStream.SetData(packet.data, packet.length);
        ReceiveStateUpdate(sender);
        break;
    case kPlayerInitialization:
        ReceivePlayerInitialization();
        break;
    case kRemoveRPCsMessage:
        ReceiveRemoveRPCs();
        break;
    case kJoinRequest:
        m_BitStream.SetData(packet.data, packet.length);
        m_BitStream.IgnoreBits(BitsBeforeBody(packet));
        InitializeNewClient(UNASSIGNED_SYSTEM_ADDRESS);
        break;
    case kProxyRelayed:
        HandleProxyRelayed();
        break;
    case kProxyServerInit:
        HandleProxyServerInit();
        break;
    default:
        NetworkError(nullptr, NetworkMessages::kUnhandledMessageFormat, packet.data[0], senderText.c_str());
        break;
    }
}

void NetworkManager::HandleConnectionAccepted()
{
    const RakNetKit::SystemAddress sender = m_Packet->systemAddress;
    const AddressText senderText(sender);
    if (sender == m_FacilitatorAddress && m_UseNat)
    {
        NetworkInfo(nullptr, NetworkMessages::kConnectedToFacilitatorFormat, senderText.c_str());
        if (!IsServer())
        {
            const GUIDText target(m_NATTargetGUID);
            const AddressText facilitator(m_FacilitatorAddress);
            NetworkInfo(nullptr, NetworkMessages::kDoingNATPunchthroughFormat, target.c_str(), facilitator.c_str());
        }
        return;
    }
    if (sender == m_FacilitatorAddress && IsServer())
    {
        NetworkInfo(nullptr, NetworkMessages::kConnectedToFacilitatorFormat, senderText.c_str());
        return;
    }
    if (sender == m_ProxyAddress && IsServer())
    {
        if (!m_UseProxy)
        {
            LogNetworkErrorAlways(nullptr, "%s", NetworkMessages::kProxyNotEnabled);
            return;
        }
        m_ProxyConnectionAccepted = true;
        m_BitStream.Reset();
        m_BitStream.Write(static_cast<uint8_t>(kProxyServerInit));
        m_BitStream.Write(static_cast<int32_t>(1));
        if (SendEngineMessage(m_ProxyAddress))
        {
            const AddressText proxy(m_ProxyAddress);
            NetworkInfo(nullptr, NetworkMessages::kSendingInitToProxyServerFormat, proxy.c_str());
        }
        else
        {
            LogNetworkErrorAlways(nullptr, "%s", NetworkMessages::kServerInitToProxyFailed);
        }
        return;
    }

    // This client reached its server, or the proxy in front of it.
    m_BitStream.Reset();
    bool sent;
    if (m_UseProxy)
    {
        const AddressText server(m_ServerAddress);
        NetworkInfo(nullptr, NetworkMessages::kSendingInitThroughProxyFormat, server.c_str());
        m_BitStream.Write(static_cast<uint8_t>(kProxyJoinRequest));
        m_BitStream.Write(static_cast<int32_t>(1));
        m_BitStream.Write(m_ServerAddress);
        const bool hasPassword = !m_ConnectPassword.empty();
        m_BitStream.WriteBit(hasPassword);
        if (hasPassword)
        {
            m_BitStream.Write(static_cast<uint32_t>(m_ConnectPassword.size()));
            m_BitStream.WriteBytes(m_ConnectPassword.data(), static_cast<uint32_t>(m_ConnectPassword.size()));
        }
        m_BitStream.WriteBit(m_UseNat);
        m_BitStream.Write(static_cast<int32_t>(1));
        sent = SendEngineMessage(m_ProxyAddress);
    }
    else
    {
        m_BitStream.Write(static_cast<uint8_t>(kJoinRequest));
        m_BitStream.Write(static_cast<int32_t>(kProtocolVersion));
        m_ServerAddress = sender;
        sent = SendEngineMessage(m_ServerAddress);
    }
    if (!sent)
        LogNetworkErrorAlways(nullptr, "%s", NetworkMessages::kClientInitFailed);
    NetworkInfo(nullptr, NetworkMessages::kConnectedToFormat, senderText.c_str());
}

void NetworkManager::HandleDisconnection(uint8_t identifier)
{
    const RakNetKit::SystemAddress sender = m_Packet->systemAddress;
    const AddressText senderText(sender);
    if (sender == m_MasterServerAddress && IsServer())
        return;
    if (sender == m_OldFacilitatorAddress && IsServer())
        return;
    if (sender == m_ConnectionTesterAddress)
        return;
    if (sender == m_FacilitatorAddress && IsServer())
    {
        if (ConnectToService(m_FacilitatorAddress, nullptr))
        {
            LogNetworkMessageAlways("%s", NetworkMessages::kReconnectingToFacilitator);
        }
        else
        {
            const AddressText facilitator(m_FacilitatorAddress);
            LogNetworkErrorAlways(nullptr, NetworkMessages::kFacilitatorReconnectFailedFormat, facilitator.c_str());
        }
        return;
    }
    if (sender == m_ProxyAddress)
    {
        m_ProxyConnectionAccepted = false;
        NetworkLogFull(nullptr, NetworkMessages::kLostProxyConnectionFormat, senderText.c_str());
        if (IsClient())
            BroadcastNetworkMessage(kOnDisconnectedFromServer, identifier);
        return;
    }
    if (IsServer())
    {
        NetworkInfo(nullptr, NetworkMessages::kClientDisconnectedFormat, GetPlayerIDForAddress(sender),
                    senderText.c_str());
        RemoveSenderPlayer();
        return;
    }
    LogNetworkMessageAlways("%s", NetworkMessages::kServerDisconnected);
    HandleServerDisconnect(identifier);
}

void NetworkManager::HandleProxyRelayed()
{
    const RakNetKit::Packet& packet = *m_Packet;
    const RakNetKit::SystemAddress sender = packet.systemAddress;
    // Relayed traffic names the client it comes from, and only the proxy this server connected to
    // may speak for its clients.
    if (!IsServer() || !m_UseProxy || !m_ProxyConnectionAccepted || sender != m_ProxyAddress)
    {
        const AddressText senderText(sender);
        NetworkError(nullptr, NetworkMessages::kUnhandledMessageFormat, packet.data[0], senderText.c_str());
        return;
    }

    m_BitStream.SetData(packet.data, packet.length);
    m_BitStream.IgnoreBits(8);
    RakNetKit::SystemAddress relayed = RakNetKit::UNASSIGNED_SYSTEM_ADDRESS;
    m_BitStream.Read(relayed);
    m_ProxyAddress = sender;

    int inner = -1;
    if (packet.length > kRelayedInnerOffset)
    {
        inner = packet.data[kRelayedInnerOffset];
        if (inner == RakNetKit::ID_TIMESTAMP && packet.length > kRelayedTimestampedInnerOffset)
            inner = packet.data[kRelayedTimestampedInnerOffset];
    }
    const PlayerRecord* record = FindPlayerRecordByAddress(relayed);
    const bool proxiedPlayer = record != nullptr && record->relayedThroughProxy != 0;
    const AddressText relayedText(relayed);

    switch (inner)
    {
    case kStateUpdate:
    case kStateInitial:
        if (!proxiedPlayer)
            break;
        NetworkLogFull(nullptr, NetworkMessages::kRelayedStateUpdateFormat, relayedText.c_str());
        ReceiveStateUpdate(relayed);
        return;
    case kJoinRequest:
    {
        m_BitStream.IgnoreBits(8);
        int32_t proxyVersion = 0;
        m_BitStream.Read(proxyVersion);
        NetworkLogFull(nullptr, NetworkMessages::kProxyVersionFormat, proxyVersion);
        InitializeNewClient(relayed);
        return;
    }
    case RakNetKit::ID_RPC:
        if (const char* error = m_Peer->GetRPCFacility().Dispatch(packet.data + kRelayedInnerOffset,
                                                                  packet.length - kRelayedInnerOffset, relayed))
            NetworkError(nullptr, NetworkMessages::kProxyRPCErrorFormat, error);
        return;
    case RakNetKit::ID_DISCONNECTION_NOTIFICATION:
        if (!proxiedPlayer)
            break;
        NetworkInfo(nullptr, NetworkMessages::kProxiedClientDisconnectedFormat, GetPlayerIDForAddress(relayed),
                    relayedText.c_str());
        RemovePlayer(relayed);
        return;
    default:
        break;
    }
    const AddressText proxyText(m_ProxyAddress);
    NetworkError(nullptr, NetworkMessages::kUnhandledRelayedMessageFormat, inner, proxyText.c_str());
}

void NetworkManager::HandleProxyServerInit()
{
    m_BitStream.SetData(m_Packet->data, m_Packet->length);
    m_BitStream.IgnoreBits(BitsBeforeBody(*m_Packet));
    int32_t proxyVersion = 0;
    uint16_t relayPort = 0;
    m_BitStream.Read(proxyVersion);
    m_BitStream.Read(relayPort);
    NetworkLogFull(nullptr, NetworkMessages::kProxyVersionFormat, proxyVersion);
    if (relayPort != 0)
    {
        m_RelayPort = relayPort;
        NetworkLogFull(nullptr, NetworkMessages::kRelayInitializedFormat, static_cast<unsigned>(relayPort));
        BroadcastNetworkMessage(kOnServerInitialized, -2);
    }
    else
    {
        NetworkLogFull(nullptr, "%s", NetworkMessages::kRelayInitializationFailed);
        BroadcastNetworkMessage(kOnServerInitialized, -1);
    }
}

void NetworkManager::ReceiveStateUpdate(const RakNetKit::SystemAddress& address)
{
    NetworkMessageInfo info;
    info.timestamp = -1.0;
    info.sender = -1;
    uint8_t identifier = 0;
    m_BitStream.Read(identifier);
    if (identifier == RakNetKit::ID_TIMESTAMP)
    {
        uint64_t time = 0;
        if (m_BitStream.Read(time))
            info.timestamp = static_cast<double>(time) / 1000.0;
        identifier = 0;
        m_BitStream.Read(identifier);
    }
    info.viewID.Read(m_BitStream);
    info.sender = GetPlayerIDForAddress(address);

    NetworkView* view = FindView(info.viewID);
    if (view == nullptr)
    {
        NetworkError(nullptr, NetworkMessages::kMissingStateViewFormat, info.viewID.ToString().c_str());
        return;
    }
    const PlayerRecord* record = FindPlayerRecordByAddress(address);
    if (record == nullptr || (record->receivingGroups & NetworkGroupBit(view->GetGroup())) == 0)
    {
        if (IsNetworkInfoLogged())
            NetworkInfo(view, NetworkMessages::kStateChannelDisabledFormat, info.viewID.ToString().c_str(),
                        view->GetGroup());
        return;
    }
    if (IsClient())
    {
        if (view->GetOwnerAddress().address != 0)
        {
            NetworkError(nullptr, "%s", NetworkMessages::kOwnStateReceived);
            return;
        }
        const RakNetKit::SystemAddress& expected = m_UseProxy ? m_ProxyAddress : m_ServerAddress;
        if (m_Packet->systemAddress != expected)
        {
            const AddressText senderText(m_Packet->systemAddress);
            NetworkError(nullptr, NetworkMessages::kStateFromNonServerFormat, senderText.c_str());
            return;
        }
    }
    view->ApplyStateMessage(m_BitStream, info, identifier);
}

void NetworkManager::InitializeNewClient(const RakNetKit::SystemAddress& relayedAddress)
{
    const int32_t newID = ++m_HighestPlayerID;
    int32_t version = 0;
    m_BitStream.Read(version);
    NetworkLogFull(nullptr, NetworkMessages::kProtocolVersionFormat, version);

    PlayerRecord record;
    memset(&record, 0, sizeof(record));
    record.playerID = newID;
    record.scopeSlot = AllocateScopeSlot();
    record.receivingGroups = kEveryGroup;
    record.sendingGroups = kEveryGroup;
    m_Packet->guid.ToString(record.guid, sizeof(record.guid));

    m_BitStream.Reset();
    if (relayedAddress != RakNetKit::UNASSIGNED_SYSTEM_ADDRESS)
    {
        record.relayedThroughProxy = 1;
        record.address = relayedAddress;
        const AddressText relayedText(relayedAddress);
        NetworkInfo(nullptr, NetworkMessages::kRegisteringProxiedClientFormat, relayedText.c_str());
        m_BitStream.Write(static_cast<uint8_t>(kProxyForwardToClient));
        m_BitStream.Write(relayedAddress);
    }
    else
    {
        record.relayedThroughProxy = 0;
        record.address = m_Packet->systemAddress;
    }
    m_Players.push_back(record);

    // The batches that cover the minimum of ids a player keeps ready.
    const uint32_t batchSize = m_ViewIDPool.GetBatchSize();
    int32_t wanted = 0;
    if (batchSize != 0 && m_MinimumAllocatableViewIDs >= 1)
        wanted = (m_MinimumAllocatableViewIDs - 1) / static_cast<int32_t>(batchSize) + 1;
    dynamic_array<uint32_t> batches(kMemTempAlloc);
    for (int32_t i = 0; i < wanted; ++i)
    {
        const int32_t batch = m_ViewIDPool.RecordBatchOwner(newID);
        if (batch < 0)
            break;
        batches.push_back(static_cast<uint32_t>(batch));
    }
    m_BitStream.Write(static_cast<uint8_t>(kPlayerInitialization));
    m_BitStream.Write(static_cast<uint32_t>(kProtocolVersion));
    m_BitStream.Write(static_cast<uint32_t>(m_PlayerID));
    m_BitStream.Write(static_cast<uint32_t>(newID));
    m_BitStream.Write(batchSize);
    m_BitStream.Write(static_cast<uint32_t>(batches.size()));
    for (uint32_t batch : batches)
        m_BitStream.Write(batch);
    NetworkInfo(nullptr, NetworkMessages::kAllocatedBatchesFormat, static_cast<int>(batches.size()),
                static_cast<int>(batchSize), newID);

    if (SendEngineMessage(m_Packet->systemAddress))
        NetworkInfo(nullptr, NetworkMessages::kSentInitializationFormat, newID);
    else
        LogNetworkErrorAlways(nullptr, "%s", NetworkMessages::kInitializationSendFailed);

    SendBufferedRPCs(record);
    BroadcastNetworkMessage(kOnPlayerConnected, newID);
}

void NetworkManager::ReceivePlayerInitialization()
{
    const RakNetKit::Packet& packet = *m_Packet;
    m_BitStream.SetData(packet.data, packet.length);
    m_BitStream.IgnoreBits(BitsBeforeBody(packet));
    uint32_t version = 0;
    uint32_t serverID = 0;
    uint32_t playerID = static_cast<uint32_t>(m_PlayerID);
    uint32_t batchSize = 0;
    uint32_t batchCount = 0;
    m_BitStream.Read(version);
    m_BitStream.Read(serverID);
    m_BitStream.Read(playerID);
    m_BitStream.Read(batchSize);
    m_BitStream.Read(batchCount);
    if (batchSize == 0)
    {
        const AddressText senderText(packet.systemAddress);
        LogNetworkErrorAlways(nullptr, NetworkMessages::kZeroBatchSizeFormat, senderText.c_str());
        m_Peer->CloseConnection(packet.systemAddress, true, 0, RakNetKit::LOW_PRIORITY);
        return;
    }

    m_PlayerID = static_cast<int32_t>(playerID);
    m_ViewIDPool.Reset(batchSize, m_MinimumAllocatableViewIDs, static_cast<int32_t>(serverID), m_PlayerID);
    // The count is the server's: no more numbers are read than the message holds.
    const uint32_t carried = m_BitStream.GetNumberOfUnreadBits() / 32;
    if (batchCount > carried)
        batchCount = carried;
    for (uint32_t i = 0; i < batchCount; ++i)
    {
        uint32_t batch = 0;
        m_BitStream.Read(batch);
        m_ViewIDPool.AddOwnBatch(batch);
    }

    PlayerRecord server;
    memset(&server, 0, sizeof(server));
    server.playerID = static_cast<int32_t>(serverID);
    server.scopeSlot = 0;
    server.address = packet.systemAddress;
    server.receivingGroups = kEveryGroup;
    server.sendingGroups = kEveryGroup;
    m_Players.push_back(server);

    m_PeerType = kClient;
    m_SendingGroups = kEveryGroup;
    if (m_UseProxy)
        m_ServerAddress = m_ProxyAddress;
    BroadcastNetworkMessage(kOnConnectedToServer);
    NetworkInfo(nullptr, NetworkMessages::kSetPlayerIDFormat, m_PlayerID);
}
