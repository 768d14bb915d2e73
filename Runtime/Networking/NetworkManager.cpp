#include "Runtime/Networking/NetworkManager.h"

#include "Platform/RakNetKit/MessageIdentifiers.h"
#include "Platform/RakNetKit/PluginInterface.h"
#include "Platform/RakNetKit/RPCFacility.h"
#include "Platform/RakNetKit/RakPeerInterface.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/Networking/NetworkLog.h"
#include "Runtime/Networking/NetworkMessages.h"
#include "Runtime/Networking/NetworkUtility.h"
#include "Runtime/Networking/Ping.h"
#include "Runtime/Utilities/OpenHashMap.h"

#include <cstring>
#include <ctime>

namespace
{
RakNetKit::RakPeerInterface* CreateKitPeer()
{
    return RakNetKit::CreateRakPeer();
}

void DestroyKitPeer(RakNetKit::RakPeerInterface* peer)
{
    RakNetKit::DestroyRakPeer(peer);
}

constinit NetworkPeerFactory g_CreatePeer = &CreateKitPeer;
constinit NetworkPeerDestroyer g_DestroyPeer = &DestroyKitPeer;

// The services' host names until settings name others.
constexpr const char kDefaultFacilitatorHost[] = "facilitator.zanth3d.com";
constexpr const char kDefaultProxyHost[] = "proxy.zanth3d.com";
constexpr const char kDefaultConnectionTesterHost[] = "connectiontester.zanth3d.com";

constexpr uint32_t kAllGroups = 0xFFFFFFFFu;
constexpr uint32_t kServiceThreadSleepMs = 1;
constexpr uint16_t kClientConnections = 2;

RakNetKit::SystemAddress ServiceAddress(uint16_t port)
{
    RakNetKit::SystemAddress address = RakNetKit::UNASSIGNED_SYSTEM_ADDRESS;
    address.address = 0;
    address.port = port;
    return address;
}

// Reserved keys of the view index: ids that no scene or batch hands out. A view that carries one
// anyway is found by walking the lists.
const NetworkViewID kEmptyIndexKey = []() {
    NetworkViewID id;
    id.m_LevelPrefix = 0xFFFFFFFFu;
    id.m_ID = 0xFFFFFFFFu;
    id.m_Type = 0xFFFFFFFFu;
    return id;
}();
const NetworkViewID kDeletedIndexKey = []() {
    NetworkViewID id = kEmptyIndexKey;
    id.m_Type = 0xFFFFFFFEu;
    return id;
}();

} // namespace

namespace NetworkViewIndexing
{
struct ViewIDHash
{
    uint32_t operator()(const NetworkViewID& id) const
    {
        const uint64_t mixed = (static_cast<uint64_t>(id.m_ID) * 0x9E3779B97F4A7C15ull) ^
                               (static_cast<uint64_t>(id.m_LevelPrefix) << 21) ^ (static_cast<uint64_t>(id.m_Type) << 7);
        return static_cast<uint32_t>(mixed ^ (mixed >> 32));
    }
};

} // namespace NetworkViewIndexing

namespace
{
bool IsIndexable(const NetworkViewID& id)
{
    return id != kEmptyIndexKey && id != kDeletedIndexKey;
}
} // namespace

// How many enabled views carry an id, and one of them; with several the lists decide which comes
// first.
struct NetworkManager::ViewIndex
{
    struct Entry
    {
        uint32_t count;
        NetworkView* view;
    };
    OpenHashMap<NetworkViewID, Entry, NetworkViewIndexing::ViewIDHash> entries{kEmptyIndexKey, kDeletedIndexKey, kMemNetwork};
};

void SetNetworkPeerFactory(NetworkPeerFactory create, NetworkPeerDestroyer destroy)
{
    g_CreatePeer = create != nullptr ? create : &CreateKitPeer;
    g_DestroyPeer = destroy != nullptr ? destroy : &DestroyKitPeer;
}

NetworkManager* GetNetworkManagerIfExists()
{
    return static_cast<NetworkManager*>(GetGlobalManagerOrNull(kNetworkManagerSlot));
}

NetworkManager& GetNetworkManager()
{
    return *static_cast<NetworkManager*>(GetGlobalManager(kNetworkManagerSlot));
}

int GetInternetReachability()
{
    return 2;
}

NetworkManager::NetworkManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_MessageQueueRunning(true), m_Sendrate(15.0f), m_LastSendTime(-1.0f),
      m_PeerType(kDisconnected), m_PlayerID(-1), m_HighestPlayerID(0),
      m_MinimumAllocatableViewIDs(kDefaultMinimumAllocatableViewIDs), m_Peer(nullptr), m_Packet(nullptr),
      m_LevelPrefix(0), m_ServerAddress(RakNetKit::UNASSIGNED_SYSTEM_ADDRESS), m_NATTargetGUID{0, 0xFFFF},
      m_RPCBuffer(kMemNetwork), m_Players(kMemNetwork), m_DebugLevel(0), m_SendingGroups(0), m_UseNat(false),
      m_NatPunchthroughClient(nullptr), m_FacilitatorAddress(ServiceAddress(kDefaultFacilitatorPort)),
      m_InternalConnectPending(false), m_InternalConnectStart(0),
      m_MasterServerAddress(RakNetKit::UNASSIGNED_SYSTEM_ADDRESS),
      m_OldFacilitatorAddress(RakNetKit::UNASSIGNED_SYSTEM_ADDRESS), m_ConnectionTestStatus(-1),
      m_ConnectionTesterAddress(ServiceAddress(kDefaultConnectionTesterPort)), m_MaxConnections(0),
      m_PingQueue(kMemNetwork), m_ProxyAddress(ServiceAddress(kDefaultProxyPort)), m_UseProxy(false), m_RelayPort(0),
      m_FacilitatorHostName(kDefaultFacilitatorHost), m_ProxyHostName(kDefaultProxyHost),
      m_ConnectionTesterHostName(kDefaultConnectionTesterHost), m_ProxyConnectionAccepted(false),
      m_ViewIndex(ZANTH_NEW(ViewIndex, kMemNetwork)())
{
    m_PingThread.SetName("ZanthNetworkPing");
    m_Peer = g_CreatePeer();
    if (m_Peer != nullptr)
        m_Peer->SetOccasionalPing(true);
    Disconnect(0, true);
}

NetworkManager::~NetworkManager()
{
    // A manager that never had its clean-up (it was never in the object table) still gives its
    // peer and its thread back.
    CleanupBeforeDestruction();
    DeleteRPCBuffer();
    ZANTH_DELETE(m_ViewIndex, kMemNetwork);
}

const ClassRecord* NetworkManager::GetClassRecord() const
{
    return &g_NetworkManagerClassRecord;
}

void NetworkManager::InstallClassHooks()
{
    InstallCoreClassHooks(g_NetworkManagerClassRecord,
                          CoreClassHooks{&ObjectFactory<NetworkManager>, nullptr, nullptr, nullptr});
}

void NetworkManager::PrepareForDestruction()
{
    CleanupBeforeDestruction();
    GlobalGameManager::PrepareForDestruction();
}

void NetworkManager::AfterLoad(int32_t mode)
{
    GlobalGameManager::AfterLoad(mode);
    AwakeFromLoad();
}

void NetworkManager::CleanupBeforeDestruction()
{
    if (m_Peer != nullptr)
    {
        if (m_NatPunchthroughClient != nullptr && m_UseNat)
            m_Peer->DetachPlugin(m_NatPunchthroughClient);
        g_DestroyPeer(m_Peer);
        m_Peer = nullptr;
    }
    // The thread's object goes with the manager: a ping still measured is waited for.
    m_PingThread.StopAndJoin(true);
    for (Ping* ping : m_PingQueue)
        ping->Release();
    m_PingQueue.clear();
    m_SynchronizedViews.DetachAll();
    m_UnsynchronizedViews.DetachAll();
    m_AllViews.DetachAll();
    m_ViewIndex->entries.clear();
}

void NetworkManager::ResetToDefaults()
{
    GlobalGameManager::ResetToDefaults();
    Reset();
}

void NetworkManager::Reset()
{
    m_DebugLevel = 0;
    m_Sendrate = 15.0f;
    m_AssetToPrefab.clear();
}

void NetworkManager::AwakeFromLoad()
{
    m_PrefabToAsset.clear();
    // The map runs in GUID order and insert keeps the present entry, so the first GUID stays.
    for (const auto& entry : m_AssetToPrefab)
        m_PrefabToAsset.insert(std::make_pair(entry.second.instanceID, entry.first));
}

// ---------------------------------------------------------------------------------------------
// Starting and connecting

void NetworkManager::SetUseNatAndAttach(bool useNat)
{
    if (useNat == m_UseNat)
        return;
    m_UseNat = useNat;
    if (m_NatPunchthroughClient == nullptr || m_Peer == nullptr)
        return;
    if (useNat)
        m_Peer->AttachPlugin(m_NatPunchthroughClient);
    else
        m_Peer->DetachPlugin(m_NatPunchthroughClient);
}

void NetworkManager::SetUseNat(bool useNat)
{
    SetUseNatAndAttach(useNat);
}

bool NetworkManager::StartClientPeer(int listenPort)
{
    if (m_Peer != nullptr &&
        m_Peer->Startup(kClientConnections, static_cast<uint16_t>(listenPort), kServiceThreadSleepMs, nullptr))
        return true;
    LogNetworkErrorAlways(nullptr, "%s", NetworkMessages::kClientStartFailed);
    return false;
}

bool NetworkManager::ConnectToService(const RakNetKit::SystemAddress& address, const char* password)
{
    if (m_Peer == nullptr)
        return false;
    const AddressText ip(address, false);
    const uint32_t passwordLength = password != nullptr ? static_cast<uint32_t>(strlen(password)) : 0;
    return m_Peer->Connect(ip.c_str(), address.port, password, passwordLength,
                           RakNetKit::RakPeerInterface::kDefaultConnectionAttempts,
                           RakNetKit::RakPeerInterface::kDefaultAttemptIntervalMs, 0);
}

void NetworkManager::ResolveFacilitator()
{
    ResolveServiceAddress(m_FacilitatorAddress, m_FacilitatorHostName.c_str(),
                          NetworkMessages::kCannotResolveFacilitator);
}

void NetworkManager::ResolveProxy()
{
    ResolveServiceAddress(m_ProxyAddress, m_ProxyHostName.c_str(), NetworkMessages::kCannotResolveProxy);
}

int NetworkManager::InitializeServer(int connections, int listenPort, bool useNat)
{
    Disconnect(200, false);
    m_MaxConnections = connections;
    SetUseNatAndAttach(useNat);

    if (m_Peer == nullptr ||
        !m_Peer->Startup(static_cast<uint16_t>(connections + 2), static_cast<uint16_t>(listenPort),
                         kServiceThreadSleepMs, nullptr))
    {
        LogNetworkErrorAlways(nullptr, "%s", NetworkMessages::kServerStartFailed);
        return -2;
    }
    m_Peer->SetMaximumIncomingConnections(static_cast<uint16_t>(connections));
    m_PlayerID = 0;
    m_HighestPlayerID = 0;
    m_SendingGroups = kAllGroups;

    // The server owns batch 0, whose ids start at 1.
    m_ViewIDPool.Reset(kDefaultViewIDBatchSize, m_MinimumAllocatableViewIDs, 0, -1);
    const int32_t ownBatch = m_ViewIDPool.RecordBatchOwner(m_PlayerID);
    if (ownBatch >= 0)
        m_ViewIDPool.AddServerBatch(static_cast<uint32_t>(ownBatch));

    m_PeerType = kServer;
    NetworkInfo(nullptr, "%s", NetworkMessages::kRunningAsServer);

    if (m_UseNat && !m_Peer->IsConnected(m_FacilitatorAddress, false, false))
    {
        ResolveFacilitator();
        if (!ConnectToService(m_FacilitatorAddress, nullptr))
            LogNetworkErrorAlways(nullptr, "%s", NetworkMessages::kFacilitatorConnectFailed);
    }

    if (!m_UseProxy)
    {
        BroadcastNetworkMessage(kOnServerInitialized, m_PlayerID);
        return 0;
    }
    // The scripts hear of the server once the proxy answered.
    ResolveProxy();
    if (!ConnectToService(m_ProxyAddress, m_ProxyPassword.c_str()))
    {
        const AddressText proxy(m_ProxyAddress);
        LogNetworkErrorAlways(nullptr, NetworkMessages::kServerProxyConnectFailedFormat, proxy.c_str());
    }
    return 0;
}

int NetworkManager::ConnectToSingleIP(const char* ip, int remotePort, int listenPort, const char* password)
{
    Disconnect(200, true);
    if (!StartClientPeer(listenPort))
        return -2;
    return ConnectAddress(ip, static_cast<uint16_t>(remotePort), password);
}

int NetworkManager::ConnectAddress(const char* ip, uint16_t port, const char* password)
{
    SetUseNatAndAttach(false);
    if (password == nullptr)
        password = "";

    if (m_UseProxy)
    {
        ResolveProxy();
        if (!ConnectToService(m_ProxyAddress, m_ProxyPassword.c_str()))
        {
            const AddressText proxy(m_ProxyAddress);
            LogNetworkErrorAlways(nullptr, NetworkMessages::kClientProxyConnectFailedFormat, proxy.c_str());
            return -2;
        }
        const AddressText proxy(m_ProxyAddress);
        NetworkInfo(nullptr, NetworkMessages::kSentConnectToProxyFormat, proxy.c_str());
        RakNetKit::SystemAddress server = RakNetKit::UNASSIGNED_SYSTEM_ADDRESS;
        if (server.FromStringAndPort(ip, port))
            m_ServerAddress = server;
        if (password[0] != '\0')
            m_ConnectPassword = password;
    }
    else
    {
        const uint32_t passwordLength = static_cast<uint32_t>(strlen(password));
        if (m_Peer == nullptr ||
            !m_Peer->Connect(ip, port, password, passwordLength, RakNetKit::RakPeerInterface::kDefaultConnectionAttempts,
                             RakNetKit::RakPeerInterface::kDefaultAttemptIntervalMs, 0))
        {
            LogNetworkErrorAlways(nullptr, "%s", NetworkMessages::kConnectFailed);
            return -3;
        }
    }
    // The peer type stays 0 until the server's player initialization arrives.
    NetworkInfo(nullptr, "%s", NetworkMessages::kRunningAsClient);
    return 0;
}

int NetworkManager::ConnectToIPs(const dynamic_array<LabelledString>& ips, int remotePort, int listenPort,
                                 const char* password)
{
    if (ips.size() == 1)
        return ConnectToSingleIP(ips[0].c_str(), remotePort, listenPort, password);
    if (ips.empty())
    {
        LogNetworkErrorAlways(nullptr, "%s", NetworkMessages::kEmptyHostList);
        return -4;
    }
    if (password != nullptr && password[0] != '\0')
        m_ConnectPassword = password;
    for (const LabelledString& ip : ips)
    {
        if (ip.empty())
            continue;
        if ((m_Peer == nullptr || !m_Peer->IsActive()) && !StartClientPeer(listenPort))
            return -2;
        m_Peer->Ping(ip.c_str(), static_cast<uint16_t>(remotePort), false);
        m_InternalConnectPending = true;
        m_InternalConnectStart = static_cast<int64_t>(time(nullptr));
    }
    return 0;
}

int NetworkManager::ConnectToGUID(const RakNetKit::RakNetGUID& guid, int listenPort, const char* password)
{
    SetUseNatAndAttach(true);
    Disconnect(200, true);
    if (!StartClientPeer(listenPort))
        return -2;
    ResolveFacilitator();
    if (!ConnectToService(m_FacilitatorAddress, nullptr))
    {
        const AddressText facilitator(m_FacilitatorAddress);
        LogNetworkErrorAlways(nullptr, NetworkMessages::kFacilitatorConnectToFailedFormat, facilitator.c_str());
        return -2;
    }
    const AddressText facilitator(m_FacilitatorAddress);
    NetworkInfo(nullptr, NetworkMessages::kSentConnectToFacilitatorFormat, facilitator.c_str());
    if (password != nullptr && password[0] != '\0')
        m_ConnectPassword = password;
    m_NATTargetGUID = guid;
    return 0;
}

void NetworkManager::Disconnect(uint32_t timeoutMs, bool resetSecurity)
{
    if (m_Peer != nullptr)
        m_Peer->Shutdown(timeoutMs, 0, RakNetKit::LOW_PRIORITY);
    if (m_PeerType == kServer || m_PeerType == kClient)
        BroadcastNetworkMessage(kOnDisconnectedFromServer, RakNetKit::ID_DISCONNECTION_NOTIFICATION);
    if (resetSecurity && m_Peer != nullptr)
    {
        m_Peer->SetSecurity(false);
        m_Peer->SetIncomingPassword(nullptr, 0);
    }

    m_Players.clear();
    m_PeerType = kDisconnected;
    m_MessageQueueRunning = true;
    m_SendingGroups = 0;
    m_LevelPrefix = 0;
    DeleteRPCBuffer();
    m_ServerAddress = RakNetKit::UNASSIGNED_SYSTEM_ADDRESS;
    m_ConnectPassword.clear();
    m_HighestPlayerID = 0;
    m_PlayerID = -1;
    m_LastSendTime = -1.0f;
    m_InternalConnectPending = false;
    m_ScopeSlots.ClearAndFree();
    m_ProxyConnectionAccepted = false;
    for (NetworkViewLink* link = m_AllViews.First(); link != m_AllViews.End(); link = link->next)
        link->view->ClearPeerState();
}

void NetworkManager::DeleteRPCBuffer()
{
    for (BufferedRPC* entry : m_RPCBuffer)
        ZANTH_DELETE(entry, kMemNetwork);
    m_RPCBuffer.clear();
}

void NetworkManager::CloseConnection(int playerID, bool sendNotice)
{
    const RakNetKit::SystemAddress address = GetPlayerAddress(playerID);
    if (address == RakNetKit::UNASSIGNED_SYSTEM_ADDRESS || m_Peer == nullptr)
    {
        LogNetworkErrorAlways(nullptr, "%s", NetworkMessages::kCloseNotConnected);
        return;
    }
    m_Peer->CloseConnection(address, sendNotice, 0, RakNetKit::LOW_PRIORITY);
}

void NetworkManager::InitializeSecurity()
{
    if (m_Peer == nullptr)
        return;
    if (m_Peer->IsActive())
    {
        LogNetworkErrorAlways(nullptr, "%s", NetworkMessages::kSecurityWhileConnected);
        return;
    }
    m_Peer->SetSecurity(true);
}

// ---------------------------------------------------------------------------------------------
// Groups

void NetworkManager::SetReceivingEnabled(int playerID, int group, bool enabled)
{
    PlayerRecord* record = FindPlayerRecord(playerID);
    if (record == nullptr)
    {
        LogNetworkErrorAlways(nullptr, "%s", NetworkMessages::kSetReceivingNotConnected);
        return;
    }
    if (enabled)
        record->receivingGroups |= NetworkGroupBit(group);
    else
        record->receivingGroups &= ~NetworkGroupBit(group);
}

void NetworkManager::SetSendingEnabled(int playerID, int group, bool enabled)
{
    PlayerRecord* record = FindPlayerRecord(playerID);
    if (record == nullptr)
    {
        LogNetworkErrorAlways(nullptr, "%s", NetworkMessages::kSetSendingNotConnected);
        return;
    }
    NetworkInfo(nullptr, enabled ? NetworkMessages::kEnablingSendingGroupFormat
                                 : NetworkMessages::kDisablingSendingGroupFormat,
                group, playerID);
    if (enabled)
        record->sendingGroups |= NetworkGroupBit(group);
    else
        record->sendingGroups &= ~NetworkGroupBit(group);
}

void NetworkManager::SetSendingGlobal(int group, bool enabled)
{
    if (enabled)
        m_SendingGroups |= NetworkGroupBit(group);
    else
        m_SendingGroups &= ~NetworkGroupBit(group);
}

bool NetworkManager::IsSendingGroupEnabled(int group) const
{
    return (m_SendingGroups & NetworkGroupBit(group)) != 0;
}

bool NetworkManager::IsReceivingEnabled(const RakNetKit::SystemAddress& address, int group) const
{
    const PlayerRecord* record = FindPlayerRecordByAddress(address);
    return record != nullptr && (record->receivingGroups & NetworkGroupBit(group)) != 0;
}

bool NetworkManager::IsSendingEnabledForAddress(const RakNetKit::SystemAddress& address, int group) const
{
    const PlayerRecord* record = FindPlayerRecordByAddress(address);
    if (record == nullptr)
    {
        const AddressText text(address);
        NetworkInfo(nullptr, NetworkMessages::kPlayerNotFoundForAddressFormat, text.c_str());
        return false;
    }
    return (record->sendingGroups & NetworkGroupBit(group)) != 0;
}

// ---------------------------------------------------------------------------------------------
// Passwords, connections and queries

void NetworkManager::SetIncomingPassword(const char* password)
{
    if (m_Peer == nullptr)
        return;
    const uint32_t length = password != nullptr ? static_cast<uint32_t>(strlen(password)) : 0;
    m_Peer->SetIncomingPassword(password, length);
}

LabelledString NetworkManager::GetIncomingPassword() const
{
    LabelledString password;
    if (m_Peer == nullptr)
        return password;
    const uint32_t length = m_Peer->GetIncomingPassword(nullptr, 0);
    password.resize(length);
    if (length != 0)
        m_Peer->GetIncomingPassword(password.data(), length);
    return password;
}

bool NetworkManager::IsPasswordProtected() const
{
    return m_Peer != nullptr && m_Peer->GetIncomingPassword(nullptr, 0) != 0;
}

void NetworkManager::SetMaxConnections(int count)
{
    if (count == -1)
        count = static_cast<int>(m_Players.size());
    if (m_Peer != nullptr)
        m_Peer->SetMaximumIncomingConnections(static_cast<uint16_t>(count));
    m_MaxConnections = count;
}

void NetworkManager::GetConnectedPlayers(int32_t* ids, int count) const
{
    for (int i = 0; i < count && static_cast<size_t>(i) < m_Players.size(); ++i)
        ids[i] = m_Players[i].playerID;
}

int NetworkManager::GetLastPing(int playerID) const
{
    if (m_Peer == nullptr)
        return -1;
    return m_Peer->GetLastPing(GetPlayerAddress(playerID));
}

LabelledString NetworkManager::GetIPAddress(int playerID) const
{
    if (playerID == -2 && m_UseProxy && IsServer())
        return LabelledString(AddressText(m_ProxyAddress, false).c_str());
    const PlayerRecord* record = FindPlayerRecord(playerID);
    if (record == nullptr)
        return LabelledString();
    return LabelledString(AddressText(record->address, false).c_str());
}

int NetworkManager::GetPort(int playerID) const
{
    if (playerID == -2 && m_UseProxy && IsServer())
        return m_RelayPort;
    const PlayerRecord* record = FindPlayerRecord(playerID);
    return record != nullptr ? record->address.port : 0;
}

LabelledString NetworkManager::GetGUID(int playerID) const
{
    if (playerID == -2 && m_UseProxy && IsServer() && m_Peer != nullptr)
        return LabelledString(GUIDText(m_Peer->GetGuidFromSystemAddress(m_ProxyAddress)).c_str());
    const PlayerRecord* record = FindPlayerRecord(playerID);
    return LabelledString(record != nullptr ? record->guid : "0");
}

LabelledString NetworkManager::GetLocalGUID() const
{
    if (m_Peer == nullptr)
        return LabelledString("0");
    return LabelledString(GUIDText(m_Peer->GetGuidFromSystemAddress(RakNetKit::UNASSIGNED_SYSTEM_ADDRESS)).c_str());
}

LabelledString NetworkManager::GetExternalIP() const
{
    if (m_Peer == nullptr)
        return LabelledString();
    return LabelledString(AddressText(m_Peer->GetExternalID(RakNetKit::UNASSIGNED_SYSTEM_ADDRESS), false).c_str());
}

int NetworkManager::GetExternalPort() const
{
    return m_Peer != nullptr ? m_Peer->GetExternalID(RakNetKit::UNASSIGNED_SYSTEM_ADDRESS).port : 0;
}

int NetworkManager::GetLocalPort() const
{
    if (m_Peer == nullptr || !m_Peer->IsActive())
        return 0;
    return m_Peer->GetInternalID().port;
}

RakNetKit::SystemAddress NetworkManager::GetInternalAddress() const
{
    return m_Peer != nullptr ? m_Peer->GetInternalID() : RakNetKit::UNASSIGNED_SYSTEM_ADDRESS;
}

const PlayerRecord* NetworkManager::FindPlayerRecord(int playerID) const
{
    for (const PlayerRecord& record : m_Players)
    {
        if (record.playerID == playerID)
            return &record;
    }
    return nullptr;
}

PlayerRecord* NetworkManager::FindPlayerRecord(int playerID)
{
    return const_cast<PlayerRecord*>(static_cast<const NetworkManager*>(this)->FindPlayerRecord(playerID));
}

const PlayerRecord* NetworkManager::FindPlayerRecordByAddress(const RakNetKit::SystemAddress& address) const
{
    for (const PlayerRecord& record : m_Players)
    {
        if (record.address == address)
            return &record;
    }
    return nullptr;
}

PlayerRecord* NetworkManager::FindPlayerRecordByAddress(const RakNetKit::SystemAddress& address)
{
    return const_cast<PlayerRecord*>(static_cast<const NetworkManager*>(this)->FindPlayerRecordByAddress(address));
}

RakNetKit::SystemAddress NetworkManager::GetPlayerAddress(int playerID) const
{
    const PlayerRecord* record = FindPlayerRecord(playerID);
    return record != nullptr ? record->address : RakNetKit::UNASSIGNED_SYSTEM_ADDRESS;
}

int NetworkManager::GetPlayerIDForAddress(const RakNetKit::SystemAddress& address) const
{
    const PlayerRecord* record = FindPlayerRecordByAddress(address);
    return record != nullptr ? record->playerID : -1;
}

// ---------------------------------------------------------------------------------------------
// Players

void NetworkManager::RemoveSenderPlayer()
{
    if (m_Packet != nullptr)
        RemovePlayer(m_Packet->systemAddress);
}

void NetworkManager::RemovePlayer(const RakNetKit::SystemAddress& address)
{
    const PlayerRecord* record = FindPlayerRecordByAddress(address);
    if (record == nullptr || record->playerID == -1)
    {
        LogNetworkErrorAlways(nullptr, "%s", NetworkMessages::kUnknownDisconnectedClient);
        return;
    }
    const int32_t playerID = record->playerID;
    FindPlayerRecord(playerID)->disconnecting = 1;
    // Scripts may send RPCs meanwhile; those skip the departing player.
    BroadcastNetworkMessage(kOnPlayerDisconnected, playerID);

    // The scripts may have changed the table: look the player up again.
    for (size_t i = 0; i < m_Players.size(); ++i)
    {
        if (m_Players[i].address != address)
            continue;
        m_ScopeSlots.Set(m_Players[i].scopeSlot, false);
        m_Players.erase(m_Players.begin() + i);
        return;
    }
}

void NetworkManager::HandleServerDisconnect(int reason)
{
    BroadcastNetworkMessage(kOnDisconnectedFromServer, reason);
    m_PeerType = kDisconnected;
    m_Players.clear();
}

uint32_t NetworkManager::AllocateScopeSlot()
{
    const int32_t free = m_ScopeSlots.FindFirstClear();
    if (free >= 0)
    {
        const uint32_t slot = static_cast<uint32_t>(free);
        m_ScopeSlots.Set(slot, true);
        for (NetworkViewLink* link = m_AllViews.First(); link != m_AllViews.End(); link = link->next)
        {
            link->view->SetInitialStateSent(slot, false);
            link->view->SetScopeSlot(slot, true);
        }
        return slot;
    }
    const uint32_t slot = m_ScopeSlots.Size();
    m_ScopeSlots.PushBack(true);
    for (NetworkViewLink* link = m_AllViews.First(); link != m_AllViews.End(); link = link->next)
        link->view->SetScopeSlot(slot, true);
    return slot;
}

// ---------------------------------------------------------------------------------------------
// Views

void NetworkManager::IndexView(NetworkView& view)
{
    const NetworkViewID& id = view.GetViewID();
    if (!IsIndexable(id))
        return;
    auto found = m_ViewIndex->entries.find(id);
    if (found == m_ViewIndex->entries.end())
    {
        m_ViewIndex->entries.insert(id, ViewIndex::Entry{1, &view});
        return;
    }
    ++found->second.count;
}

void NetworkManager::UnindexView(NetworkView& view)
{
    const NetworkViewID& id = view.GetViewID();
    if (!IsIndexable(id))
        return;
    auto found = m_ViewIndex->entries.find(id);
    if (found == m_ViewIndex->entries.end())
        return;
    if (--found->second.count == 0)
    {
        m_ViewIndex->entries.erase(found);
        return;
    }
    // The entry may name the view that goes: any other of its views serves while the count says
    // which lookups walk the lists.
    if (found->second.view == &view)
    {
        found->second.view = nullptr;
        NetworkViewList* lists[2] = {&m_SynchronizedViews, &m_UnsynchronizedViews};
        for (NetworkViewList* list : lists)
        {
            for (NetworkViewLink* link = list->First(); link != list->End() && found->second.view == nullptr;
                 link = link->next)
            {
                if (link->view != &view && link->view->GetViewID() == id)
                    found->second.view = link->view;
            }
        }
    }
}

void NetworkManager::RegisterSynchronizedView(NetworkView& view)
{
    if (!view.GetManagerLink().IsLinked())
        IndexView(view);
    m_SynchronizedViews.PushBack(view.GetManagerLink());
}

void NetworkManager::RegisterUnsynchronizedView(NetworkView& view)
{
    if (!view.GetManagerLink().IsLinked())
        IndexView(view);
    m_UnsynchronizedViews.PushBack(view.GetManagerLink());
}

void NetworkManager::RegisterView(NetworkView& view)
{
    m_AllViews.PushBack(view.GetAllViewsLink());
}

void NetworkManager::UnregisterEnabledView(NetworkView& view)
{
    if (!view.GetManagerLink().IsLinked())
        return;
    NetworkViewList::Unlink(view.GetManagerLink());
    UnindexView(view);
}

void NetworkManager::ViewIDWillChange(NetworkView& view)
{
    if (view.GetManagerLink().IsLinked())
        UnindexView(view);
}

void NetworkManager::ViewIDDidChange(NetworkView& view)
{
    if (view.GetManagerLink().IsLinked())
        IndexView(view);
}

NetworkView* NetworkManager::FindViewInLists(const NetworkViewID& id)
{
    NetworkViewList* lists[2] = {&m_SynchronizedViews, &m_UnsynchronizedViews};
    for (NetworkViewList* list : lists)
    {
        for (NetworkViewLink* link = list->First(); link != list->End(); link = link->next)
        {
            if (link->view->GetViewID() == id)
                return link->view;
        }
    }
    return nullptr;
}

NetworkView* NetworkManager::FindView(const NetworkViewID& id)
{
    NetworkView* view = nullptr;
    if (IsIndexable(id))
    {
        auto found = m_ViewIndex->entries.find(id);
        if (found != m_ViewIndex->entries.end())
        {
            // One view carries the id: it is the answer. Several: the lists' order decides.
            view = found->second.count == 1 && found->second.view != nullptr &&
                           found->second.view->GetViewID() == id
                       ? found->second.view
                       : FindViewInLists(id);
        }
    }
    else
    {
        view = FindViewInLists(id);
    }
    if (view == nullptr)
        LogNetworkErrorAlways(nullptr, NetworkMessages::kViewNotFoundFormat, id.ToString().c_str());
    return view;
}

bool NetworkManager::IsViewIDMine(const NetworkViewID& id) const
{
    return m_ViewIDPool.OwnerOf(id) == m_PlayerID;
}

// ---------------------------------------------------------------------------------------------
// Pings

void NetworkManager::StartPing(Ping* ping)
{
    ping->Retain();
    if (!m_PingThread.IsRunning())
    {
        m_PingThread.StopAndJoin(true);
        if (m_PingThread.Start(&PingWorker, ping))
            return;
        // No thread: the ping ends at once without a result.
        ping->SetIsDone(true);
        ping->Release();
        return;
    }
    m_PingQueue.push_back(ping);
}
