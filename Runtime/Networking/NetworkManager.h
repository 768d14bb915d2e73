#pragma once
// NetworkManager (class 149, global manager slot 13): the legacy multiplayer layer's one manager.
// It owns the kit peer and everything that describes the game's connections: whether this process
// is a server, a client or neither, the table of connected players with their addresses, GUIDs and
// per-group send and receive switches, the buffer of RPCs that late joiners receive, the lists of
// network views, the pool of view ids, the addresses of the facilitator, proxy and connection
// tester services, and the stored settings (debug level, send rate, asset-to-prefab map).
//
// Connection operations answer 0 for success, -2 when the peer cannot start or a service connect
// is refused, -3 when the kit refuses a connect, -4 for an empty address list. Every other failure
// is a log line. A peer is untrusted: what arrives from the network is read with checks and never
// past its end.
//
// Main thread only (the player loop's update at position 58, the bindings and the message handler
// all run there); the ping thread runs one queued ping at a time, and the kit runs its own thread
// behind the peer.

#include "Platform/RakNetKit/BitStream.h"
#include "Platform/RakNetKit/RakNetTypes.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Networking/GrowableBitSet.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Networking/NetworkViewID.h"
#include "Runtime/Networking/ViewIDBatchPool.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/LabelledString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <map>

namespace RakNetKit
{
class NatPunchthroughClient;
class RakPeerInterface;
struct Packet;
struct RPCParameters;
} // namespace RakNetKit
class ConnectionTester;
class Ping;
class PPtrRemapper;
class Transform;
struct Quaternionf;
struct Vector3f;

// The engine's message identifiers, after the kit's.
enum NetworkMessageID : uint8_t
{
    kStateUpdate = 127,
    kStateInitial = 128,
    kPlayerInitialization = 129,
    kRemoveRPCsMessage = 130,
    kJoinRequest = 131,
    kProxyJoinRequest = 132,
    kProxyForwardFromClient = 133,
    kProxyForwardToClient = 134,
    kProxyRelayed = 135,
    kProxyServerInit = 136,
};

// RPC modes: the low two bits choose who runs the call, 4 asks the server to buffer it.
enum RPCSendMode : uint8_t
{
    kRPCServer = 0,
    kRPCOthers = 1,
    kRPCAll = 2,
    kRPCOnePlayer = 3,
    kRPCBuffered = 4,
};

enum NetworkPeerType : int32_t
{
    kDisconnected = 0,
    kServer = 1,
    kClient = 2,
};

// What NetworkManager::TestConnection answers.
enum ConnectionTestStatus : int32_t
{
    kTestError = -2,
    kTestUndetermined = -1,
    kTestPublicConnectable = 2,
    kTestPublicPortBlocked = 3,
    kTestPublicNoServer = 4,
    kTestNatPortRestricted = 5,
    kTestNatSymmetric = 6,
    kTestNatFullCone = 7,
    kTestNatAddressRestricted = 8,
};

// The internal RPCs of view-id batches, destruction and instantiation.
namespace NetworkInternalRPC
{
constexpr const char kRequestViewIDBatch[] = "__RPCRequestViewIDBatch";
constexpr const char kReceiveViewIDBatch[] = "__RPCReceiveViewIDBatch";
constexpr const char kNetworkDestroy[] = "__RPCNetworkDestroy";
constexpr const char kNetworkInstantiate[] = "__RPCNetworkInstantiate";
} // namespace NetworkInternalRPC

// The bit of a group (0 to 31; any number is taken modulo 32) in the group masks.
inline uint32_t NetworkGroupBit(int group)
{
    return 1u << (static_cast<uint32_t>(group) % 32u);
}

// One connected player, in the order scripts see the fields.
struct PlayerRecord
{
    // 0 the server; clients 1, 2, 3 ... in the order they joined.
    int32_t playerID;
    // The player's bit in every view's scope sets; 0 in a client's record of the server.
    uint32_t scopeSlot;
    // Where the player's packets come from (for a proxied client, its own address).
    RakNetKit::SystemAddress address;
    // Bit g set: state and RPCs of group g from this player are accepted.
    uint32_t receivingGroups;
    // Bit g set: state and RPCs of group g are sent to this player.
    uint32_t sendingGroups;
    // Set while the scripts hear of the player's departure; RPCs sent to all skip the player.
    uint8_t disconnecting;
    uint8_t relayedThroughProxy;
    // The player's GUID as decimal text; empty in a client's record of the server.
    char guid[21];
};

// One RPC the server keeps for players who join later, in the order buffered.
struct BufferedRPC
{
    LabelledString name;
    NetworkViewID viewID;
    // The caller's player id: 0 for the server's own calls, -1 when the caller had no record.
    int32_t sender;
    int32_t group;
    // A copy of the argument stream, padded to whole bytes.
    RakNetKit::BitStream arguments;
};

// The asset GUIDs in the order of their four words, each compared unsigned.
struct GUIDWordLess
{
    bool operator()(const GUID& a, const GUID& b) const
    {
        for (int i = 0; i < 4; ++i)
        {
            if (a.data[i] != b.data[i])
                return a.data[i] < b.data[i];
        }
        return false;
    }
};

// A prefab's game object, as an instance id in memory ("PPtr<GameObject>" when stored).
struct PrefabReference
{
    int32_t instanceID = 0;
};

typedef std::map<GUID, PrefabReference, GUIDWordLess,
                 StlAllocator<std::pair<const GUID, PrefabReference>, kMemNetwork>>
    AssetToPrefabMap;
typedef std::map<int32_t, GUID, std::less<int32_t>, StlAllocator<std::pair<const int32_t, GUID>, kMemNetwork>>
    PrefabToAssetMap;

class NetworkManager : public GlobalGameManager
{
public:
    static constexpr uint16_t kDefaultFacilitatorPort = 50005;
    static constexpr uint16_t kDefaultProxyPort = 10746;
    static constexpr uint16_t kDefaultConnectionTesterPort = 10737;
    static constexpr int32_t kDefaultMinimumAllocatableViewIDs = 100;
    static constexpr uint32_t kDefaultViewIDBatchSize = 50;
    static constexpr int32_t kProtocolVersion = 1;

    NetworkManager(MemoryLabel label, ObjectCreationMode mode);
    ~NetworkManager() override;
    const ClassRecord* GetClassRecord() const override;
    // The factory of class 149, installed before the core classes register.
    static void InstallClassHooks();

    // Object slots: clean-up before destruction, after-load (rebuilds m_PrefabToAsset), reset (debug
    // level 0, send rate 15, map emptied), the quit reset and the per-frame update.
    void PrepareForDestruction() override;
    void AfterLoad(int32_t mode) override;
    void ResetToDefaults() override;
    void ApplicationQuit() override { ShutdownOnQuit(); }
    void ManagerUpdate() override { NetworkUpdate(); }

    // "m_DebugLevel" ("int"), "m_Sendrate" ("float"), "m_AssetToPrefab" ("map" of GUID to
    // PPtr<GameObject>, meta flags 1). A read empties the map first; a repeated GUID keeps its first
    // prefab.
    DECLARE_OBJECT_SERIALIZE();
    // Remaps every prefab reference of the map, storing the answers when the remapper writes back.
    void SerializeRemap(PPtrRemapper& transfer) override;

    void Reset();
    void AwakeFromLoad();
    void CleanupBeforeDestruction();
    // Disconnects and puts the service settings back to their defaults. Called only by the quit
    // handshake, once the scripts did not cancel the quit.
    void ShutdownOnQuit();

    // Starting and connecting.
    int InitializeServer(int connections, int listenPort, bool useNat);
    int ConnectToSingleIP(const char* ip, int remotePort, int listenPort, const char* password);
    // One address: as ConnectToSingleIP. Several: pings each non-empty one and connects to the first
    // that answers within 5 seconds.
    int ConnectToIPs(const dynamic_array<LabelledString>& ips, int remotePort, int listenPort, const char* password);
    int ConnectToGUID(const RakNetKit::RakNetGUID& guid, int listenPort, const char* password);
    // The peer the facilitator is asked to open a connection to once it has answered.
    const RakNetKit::RakNetGUID& GetNATTargetGUID() const { return m_NATTargetGUID; }
    // The connect request itself, straight or through the proxy.
    int ConnectAddress(const char* ip, uint16_t port, const char* password);
    // Shuts the peer down and clears all connection state; NAT and proxy use, the service
    // addresses, the view-id pool and the settings stay.
    void Disconnect(uint32_t timeoutMs, bool resetSecurity);
    // The record stays until the kit reports the disconnection.
    void CloseConnection(int playerID, bool sendNotice);
    void InitializeSecurity();

    // The group switches.
    void SetReceivingEnabled(int playerID, int group, bool enabled);
    void SetSendingEnabled(int playerID, int group, bool enabled);
    void SetSendingGlobal(int group, bool enabled);
    bool IsSendingGroupEnabled(int group) const;
    bool IsReceivingEnabled(const RakNetKit::SystemAddress& address, int group) const;
    bool IsSendingEnabledForAddress(const RakNetKit::SystemAddress& address, int group) const;

    // Plain accessors.
    void SetMessageQueueRunning(bool running) { m_MessageQueueRunning = running; }
    bool GetMessageQueueRunning() const { return m_MessageQueueRunning; }
    int GetPeerType() const { return m_PeerType; }
    bool IsServer() const { return m_PeerType == kServer; }
    bool IsClient() const { return m_PeerType == kClient; }
    int GetPlayerID() const { return m_PlayerID; }
    int GetDebugLevel() const { return m_DebugLevel; }
    void SetDebugLevel(int level) { m_DebugLevel = level; }
    int GetLevelPrefix() const { return m_LevelPrefix; }
    void SetLevelPrefix(int prefix) { m_LevelPrefix = prefix; }
    float GetSendRate() const { return m_Sendrate; }
    void SetSendRate(float rate) { m_Sendrate = rate; }
    int GetMinimumAllocatableViewIDs() const { return m_MinimumAllocatableViewIDs; }
    // The pool asks for batches against the new minimum from now on.
    void SetMinimumAllocatableViewIDs(int count)
    {
        m_MinimumAllocatableViewIDs = count;
        m_ViewIDPool.SetMinimumAvailable(count);
    }

    void SetIncomingPassword(const char* password);
    LabelledString GetIncomingPassword() const;
    bool IsPasswordProtected() const;
    // -1 takes the number of player records.
    void SetMaxConnections(int count);
    int GetMaxConnections() const { return m_MaxConnections; }
    int GetConnectionCount() const { return static_cast<int>(m_Players.size()); }
    // The ids of the records in table order, as many as the array holds.
    void GetConnectedPlayers(int32_t* ids, int count) const;
    bool GetUseNat() const { return m_UseNat; }
    void SetUseNat(bool useNat);

    // Queries about players; ids no player has answer "", 0, "0", -1 or unassigned.
    int GetLastPing(int playerID) const;
    int GetAveragePing(int playerID) const { return GetLastPing(playerID); }
    LabelledString GetIPAddress(int playerID) const;
    int GetPort(int playerID) const;
    LabelledString GetGUID(int playerID) const;
    LabelledString GetLocalGUID() const;
    LabelledString GetExternalIP() const;
    int GetExternalPort() const;
    int GetLocalPort() const;
    RakNetKit::SystemAddress GetInternalAddress() const;
    const PlayerRecord* FindPlayerRecord(int playerID) const;
    PlayerRecord* FindPlayerRecord(int playerID);
    RakNetKit::SystemAddress GetPlayerAddress(int playerID) const;
    int GetPlayerIDForAddress(const RakNetKit::SystemAddress& address) const;
    const PlayerRecord* FindPlayerRecordByAddress(const RakNetKit::SystemAddress& address) const;
    dynamic_array<PlayerRecord> GetPlayerRecords() const { return m_Players; }
    const dynamic_array<PlayerRecord>& GetPlayers() const { return m_Players; }

    // A player has gone: the scripts hear of it, then the record goes.
    void RemovePlayer(const RakNetKit::SystemAddress& address);
    void RemoveSenderPlayer();
    // Client side: the server is gone.
    void HandleServerDisconnect(int reason);
    uint32_t AllocateScopeSlot();
    const GrowableBitSet& GetScopeSlots() const { return m_ScopeSlots; }

    // Views. Each registration unlinks the link from any list and appends it to the named one.
    void RegisterSynchronizedView(NetworkView& view);
    void RegisterUnsynchronizedView(NetworkView& view);
    void RegisterView(NetworkView& view);
    // Takes the view out of the synchronised or unsynchronised list.
    void UnregisterEnabledView(NetworkView& view);
    // Around every change of an enabled view's id, so that lookups by id find it under the new one.
    void ViewIDWillChange(NetworkView& view);
    void ViewIDDidChange(NetworkView& view);
    // The first enabled view with the id, synchronised ones first; null, always logged, when none.
    NetworkView* FindView(const NetworkViewID& id);
    NetworkView* FindNetworkView(const NetworkViewID& id) { return FindView(id); }
    const NetworkViewList& GetSynchronizedViews() const { return m_SynchronizedViews; }
    const NetworkViewList& GetUnsynchronizedViews() const { return m_UnsynchronizedViews; }
    const NetworkViewList& GetAllViews() const { return m_AllViews; }
    // Whether this peer owns the id: scene ids the server, allocated ids their batch's owner.
    bool IsViewIDMine(const NetworkViewID& id) const;
    int GetViewIDOwner(const NetworkViewID& id) const { return m_ViewIDPool.OwnerOf(id); }
    ViewIDBatchPool& GetViewIDPool() { return m_ViewIDPool; }

    // RPCs.
    void RegisterRPC(const char* name, void (*handler)(RakNetKit::RPCParameters*));
    void PerformRPC(const char* name, int mode, RakNetKit::BitStream& arguments, const NetworkViewID& viewID,
                    int group);
    void SendRPCToPlayer(const char* name, const PlayerRecord& target, RakNetKit::BitStream& arguments, int group);
    void RelayRPC(const char* name, int mode, const NetworkViewID& viewID, int group, uint64_t timestamp,
                  const RakNetKit::SystemAddress& sender, RakNetKit::BitStream& arguments);
    void RelayRPCToPlayer(const char* name, RakNetKit::BitStream& arguments, int targetID);
    // Every player but the left-out address; a null timestamp sends none.
    void BroadcastRPC(const char* name, RakNetKit::BitStream& arguments, const RakNetKit::SystemAddress& leaveOut,
                      const uint64_t* timestamp, int group);
    void AddRPCToBuffer(const char* name, int sender, const NetworkViewID& viewID, int group,
                        const RakNetKit::BitStream& arguments);
    // Player -1 matches any sender, the unassigned id any view; a client asks the server.
    void RemoveRPCs(int playerID, const NetworkViewID& viewID, uint32_t groupMask);
    const dynamic_array<BufferedRPC*>& GetRPCBuffer() const { return m_RPCBuffer; }

    // One frame of networking: packets, the internal connect's time-out, pings, state sends.
    void NetworkUpdate();
    void HandleMessage(uint8_t identifier);

    // Pings: hands the ping to the ping thread, or queues it while the thread is busy.
    void StartPing(Ping* ping);

    // View ids: tops up the stock (a client asks the server for batches, which arrive later), then
    // takes an id; the unassigned id, always logged, when none is left.
    NetworkViewID AllocateViewID();
    // Counts the network views of the hierarchy (assign false: remaining grows by one per view) or
    // gives them the ids under the cursor, in walk order (the game object's components, then each
    // child depth first); with no id left remaining becomes -1 and the rest keep theirs.
    void AssignViewIDsInHierarchy(Transform& transform, const NetworkViewID*& cursor, int& remaining, bool assign);
    // Destroys the view's game object here and on the other peers (a client asks its server, which
    // passes it on); nothing, logged, when no view has the id.
    void DestroyNetworkObject(const NetworkViewID& id);
    // Every view the player owns; a client may only name itself.
    void DestroyPlayerObjects(int playerID);

    // Network instantiation: a clone of the prefab (a game object or one of its components) here
    // and, through a buffered call, on every peer; the clone, of the prefab's kind, or null (logged).
    Object* Instantiate(Object& prefab, const Vector3f& position, const Quaternionf& rotation, int group);
    // The local creation from an instantiation's argument stream (read position at its start).
    Object* InstantiateFromStream(RakNetKit::BitStream& stream, const RakNetKit::SystemAddress& sender,
                                  uint64_t timestamp);
    // "OnNetworkInstantiate" on every script of the hierarchy, in walk order.
    void CallOnNetworkInstantiate(Transform& root, uint64_t timestamp, const RakNetKit::SystemAddress& sender);

    // The internal RPCs' handlers, as the kit's facility calls them.
    static void HandleViewIDBatchRequestRPC(RakNetKit::RPCParameters* call);
    static void ReceiveViewIDBatchRPC(RakNetKit::RPCParameters* call);
    static void HandleNetworkDestroyRPC(RakNetKit::RPCParameters* call);
    static void HandleNetworkInstantiateRPC(RakNetKit::RPCParameters* call);
    void HandleViewIDBatchRequest(const RakNetKit::RPCParameters& call);
    void ReceiveViewIDBatch(const RakNetKit::RPCParameters& call);
    void HandleNetworkDestroy(const RakNetKit::RPCParameters& call);
    void HandleNetworkInstantiate(const RakNetKit::RPCParameters& call);

    // The connection test: starts a run or polls it; force starts a new one over a finished result.
    int TestConnection(bool natTest, bool force);
    ConnectionTester* GetConnectionTester() const { return m_ConnectionTester; }
    // Stores the address, makes the tester when there is none and restarts it.
    void SetConnectionTesterAddress(const RakNetKit::SystemAddress& address);
    // Moves the facilitator connection to the new address (the master server's redirect).
    void ChangeFacilitatorAddress(const RakNetKit::SystemAddress& address);
    RakNetKit::NatPunchthroughClient* GetNatPunchthroughClient() const { return m_NatPunchthroughClient; }

    // The services. An address whose IP is 0 is resolved from its host-name setting at its first
    // use; with resolve set, GetFacilitatorAddress resolves first.
    RakNetKit::SystemAddress& GetFacilitatorAddress(bool resolve);
    const RakNetKit::SystemAddress& GetFacilitatorAddress() const { return m_FacilitatorAddress; }
    void SetFacilitatorAddress(const RakNetKit::SystemAddress& address) { m_FacilitatorAddress = address; }
    RakNetKit::SystemAddress& GetProxyAddress() { return m_ProxyAddress; }
    const RakNetKit::SystemAddress& GetProxyAddress() const { return m_ProxyAddress; }
    void SetProxyAddress(const RakNetKit::SystemAddress& address) { m_ProxyAddress = address; }
    RakNetKit::SystemAddress GetConnectionTesterAddress() const { return m_ConnectionTesterAddress; }
    // The master server a redirect left: its disconnection notice is ignored on a server.
    RakNetKit::SystemAddress GetMasterServerAddress() const { return m_MasterServerAddress; }
    void SetMasterServerAddress(const RakNetKit::SystemAddress& address) { m_MasterServerAddress = address; }
    const LabelledString& GetFacilitatorHostName() const { return m_FacilitatorHostName; }
    void SetFacilitatorHostName(const char* name) { m_FacilitatorHostName = name; }
    const LabelledString& GetProxyHostName() const { return m_ProxyHostName; }
    void SetProxyHostName(const char* name) { m_ProxyHostName = name; }
    const LabelledString& GetConnectionTesterHostName() const { return m_ConnectionTesterHostName; }
    void SetConnectionTesterHostName(const char* name) { m_ConnectionTesterHostName = name; }
    bool GetUseProxy() const { return m_UseProxy; }
    void SetUseProxy(bool useProxy) { m_UseProxy = useProxy; }
    const LabelledString& GetProxyPassword() const { return m_ProxyPassword; }
    void SetProxyPassword(const char* password) { m_ProxyPassword = password; }
    uint16_t GetRelayPort() const { return m_RelayPort; }
    int GetConnectionTestStatus() const { return m_ConnectionTestStatus; }
    // The game peer saw the tester connect: the public-address test is done.
    void ConnectionTesterReachedServer();

    RakNetKit::RakPeerInterface* GetPeer() const { return m_Peer; }
    // The stream a view writes its state message into; null while another send holds it (a script's
    // send from within "OnSerializeNetworkView" then writes a stream of its own).
    RakNetKit::BitStream* TakeStateStream()
    {
        if (m_StateStreamTaken)
            return nullptr;
        m_StateStreamTaken = true;
        return &m_StateStream;
    }
    void ReturnStateStream() { m_StateStreamTaken = false; }
    const AssetToPrefabMap& GetAssetToPrefab() const { return m_AssetToPrefab; }
    AssetToPrefabMap& GetAssetToPrefab() { return m_AssetToPrefab; }
    const PrefabToAssetMap& GetPrefabToAsset() const { return m_PrefabToAsset; }

private:
    struct ViewIndex;

    void SetUseNatAndAttach(bool useNat);
    void DestroyConnectionTester();
    // The view's game object destroyed without delay, through the scripting layer's destroy; the
    // view's group, or 0 without a view.
    int DestroyViewGameObject(NetworkView* view);
    // The id array of an instantiation's stream and the fields before it; false for a short stream.
    struct InstantiationMessage;
    bool ReadInstantiation(RakNetKit::BitStream& stream, InstantiationMessage& message);
    bool StartClientPeer(int listenPort);
    // A connect request to a service: its IP text without port, 12 attempts 500 ms apart.
    bool ConnectToService(const RakNetKit::SystemAddress& address, const char* password);
    void ResolveFacilitator();
    void ResolveProxy();
    PlayerRecord* FindPlayerRecordByAddress(const RakNetKit::SystemAddress& address);

    void HandleConnectionAccepted();
    void HandleDisconnection(uint8_t identifier);
    void HandleProxyRelayed();
    void HandleProxyServerInit();
    void ReceiveStateUpdate(const RakNetKit::SystemAddress& address);
    void InitializeNewClient(const RakNetKit::SystemAddress& relayedAddress);
    void ReceivePlayerInitialization();
    void ReceiveRemoveRPCs();
    void SendBufferedRPCs(const PlayerRecord& player);
    void SendStateOfViews();
    // The engine message in m_BitStream to one system, high priority, reliable and ordered.
    bool SendEngineMessage(const RakNetKit::SystemAddress& target);
    void DeleteRPCBuffer();
    // A kit RPC call with this manager's send parameters.
    bool CallRPC(const char* name, const RakNetKit::BitStream& arguments, const RakNetKit::SystemAddress& target,
                 const uint64_t* timestamp, uint8_t proxyPrefix, const RakNetKit::SystemAddress& proxyTarget);
    // A server's call to one player: wrapped for the proxy when the player joined through it.
    bool CallRPCForPlayer(const char* name, const RakNetKit::BitStream& arguments, const PlayerRecord& player,
                          const uint64_t* timestamp);

    void IndexView(NetworkView& view);
    void UnindexView(NetworkView& view);
    NetworkView* FindViewInLists(const NetworkViewID& id);

    bool m_MessageQueueRunning;
    float m_Sendrate;
    float m_LastSendTime;
    int32_t m_PeerType;
    int32_t m_PlayerID;
    int32_t m_HighestPlayerID;
    int32_t m_MinimumAllocatableViewIDs;
    RakNetKit::RakPeerInterface* m_Peer;
    RakNetKit::Packet* m_Packet;
    int32_t m_LevelPrefix;
    // Composes and parses the engine's messages, so that most cost no new stream.
    RakNetKit::BitStream m_BitStream;
    // The views' state messages, kept between sends so that a send allocates no stream.
    RakNetKit::BitStream m_StateStream;
    bool m_StateStreamTaken;
    RakNetKit::SystemAddress m_ServerAddress;
    LabelledString m_ConnectPassword;
    RakNetKit::RakNetGUID m_NATTargetGUID;
    dynamic_array<BufferedRPC*> m_RPCBuffer;
    NetworkViewList m_SynchronizedViews;
    NetworkViewList m_UnsynchronizedViews;
    NetworkViewList m_AllViews;
    dynamic_array<PlayerRecord> m_Players;
    int32_t m_DebugLevel;
    ViewIDBatchPool m_ViewIDPool;
    uint32_t m_SendingGroups;
    bool m_UseNat;
    // Attached to the peer while m_UseNat is set.
    RakNetKit::NatPunchthroughClient* m_NatPunchthroughClient;
    RakNetKit::SystemAddress m_FacilitatorAddress;
    bool m_InternalConnectPending;
    int64_t m_InternalConnectStart;
    RakNetKit::SystemAddress m_MasterServerAddress;
    RakNetKit::SystemAddress m_OldFacilitatorAddress;
    GrowableBitSet m_ScopeSlots;
    int32_t m_ConnectionTestStatus;
    RakNetKit::SystemAddress m_ConnectionTesterAddress;
    // Made by the first test or tester address, kept until the quit reset.
    ConnectionTester* m_ConnectionTester;
    int32_t m_MaxConnections;
    Thread m_PingThread;
    dynamic_array<Ping*> m_PingQueue;
    RakNetKit::SystemAddress m_ProxyAddress;
    bool m_UseProxy;
    LabelledString m_ProxyPassword;
    uint16_t m_RelayPort;
    AssetToPrefabMap m_AssetToPrefab;
    PrefabToAssetMap m_PrefabToAsset;

    // The host names the service addresses are resolved from while their IP is 0.
    LabelledString m_FacilitatorHostName;
    LabelledString m_ProxyHostName;
    LabelledString m_ConnectionTesterHostName;
    // Set once the proxy accepted this server's connection: only then may relayed traffic arrive.
    bool m_ProxyConnectionAccepted;
    // The enabled views by id, so that a state update finds its view without walking the lists.
    ViewIndex* m_ViewIndex;
};

// The manager of slot 13, or null while the table has none.
NetworkManager* GetNetworkManagerIfExists();
NetworkManager& GetNetworkManager();

// Milliseconds on the kit's clock since its first use, and the same in seconds: the time stamps of
// RPCs and state. Tests may hand in a clock of their own (null restores the kit's), so that a
// stamp is a time they gave the code.
uint64_t GetNetworkTimeMS();
double GetNetworkTime();
typedef uint64_t (*NetworkTimeClock)();
void SetNetworkTimeClock(NetworkTimeClock clock);
// The clock's milliseconds as an unsigned 64-bit number, in seconds.
double NetworkTimeFromMS(uint64_t milliseconds);
// Always 2: the player assumes a local-area connection.
int GetInternetReachability();

// The wall clock in seconds that the connection tester's and the master server's times run on:
// time() unless tests hand in a clock of their own; null restores it.
typedef int64_t (*NetworkWallClock)();
void SetNetworkWallClock(NetworkWallClock clock);
int64_t GetNetworkWallClockSeconds();

// Where the manager's peer comes from: the kit's factory unless tests hand in a peer of their own.
typedef RakNetKit::RakPeerInterface* (*NetworkPeerFactory)();
typedef void (*NetworkPeerDestroyer)(RakNetKit::RakPeerInterface* peer);
// Null for both restores the kit's factory.
void SetNetworkPeerFactory(NetworkPeerFactory create, NetworkPeerDestroyer destroy);
// A peer from that factory, for the services' own peers (the connection tester's, the master
// server interface's), and its return; null is ignored.
RakNetKit::RakPeerInterface* CreateNetworkPeer();
void DestroyNetworkPeer(RakNetKit::RakPeerInterface* peer);
