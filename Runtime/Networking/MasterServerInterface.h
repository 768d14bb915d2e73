#pragma once
// MasterServerInterface (class 155, global manager slot 14): the game's client of the master server,
// the outside directory of running games. A server registers itself under a game type with its
// name, player counts, addresses, port and comment, and keeps the entry current; clients ask for
// the hosts of a game type. Registration, updates and removal travel over the game's own peer (the
// network manager's), through the kit's lightweight database client attached to it; host-list
// queries travel over a peer of the interface's own. The master server can redirect the game to
// another master server and facilitator.
//
// Failures reach scripts as "OnMasterServerEvent", "OnFailedToConnectToMasterServer" and
// "OnDisconnectedFromMasterServer" with an int; everything else is a log line. What the master
// server sends is untrusted: lengths and counts are checked against the bytes that arrived.
//
// Main thread only: the bindings, the player loop's update at position 59 and the game peer's
// update at 58, which hands on the master server's packets.

#include "Platform/RakNetKit/LightweightDatabase.h"
#include "Platform/RakNetKit/RakNetTypes.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/LabelledString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

namespace RakNetKit
{
class LightweightDatabaseClient;
class RakPeerInterface;
struct Packet;
} // namespace RakNetKit

// One host of the list, in the order the managed HostData receives its fields.
struct HostData
{
    HostData() : ipAddresses(kMemNetwork) {}

    int32_t nat = 0;
    LabelledString gameType;
    LabelledString gameName;
    int32_t connectedPlayers = 0;
    int32_t playerLimit = 0;
    dynamic_array<LabelledString> ipAddresses;
    int32_t port = 0;
    bool passwordProtected = false;
    LabelledString comment;
    LabelledString guid;
};

// What "OnMasterServerEvent" carries.
enum MasterServerEvent : int32_t
{
    kRegistrationFailedGameType = 0,
    kRegistrationFailedGameName = 1,
    kRegistrationFailedNoServer = 2,
    kRegistrationSucceeded = 3,
    kHostListReceived = 4,
};

class MasterServerInterface : public GlobalGameManager
{
public:
    static constexpr uint16_t kDefaultMasterServerPort = 23466;
    static constexpr int32_t kDefaultUpdateRate = 10;
    static constexpr uint8_t kRowIDMessage = 200;
    static constexpr uint8_t kRedirectMessage = 201;
    static constexpr uint8_t kTextMessage = 202;
    // The registered cells, in the order the master server's rows keep them from column 4.
    enum Cell
    {
        kCellNAT,
        kCellGameName,
        kCellConnectedPlayers,
        kCellPlayerLimit,
        kCellPasswordProtected,
        kCellIPAddress,
        kCellPort,
        kCellComment,
        kCellCount
    };

    MasterServerInterface(MemoryLabel label, ObjectCreationMode mode);
    ~MasterServerInterface() override;
    const ClassRecord* GetClassRecord() const override;
    // The factory of class 155, installed before the core classes register.
    static void InstallClassHooks();

    void PrepareForDestruction() override;
    void ApplicationQuit() override { ShutdownOnQuit(); }
    void ManagerUpdate() override { NetworkUpdate(); }

    void RegisterHost(const char* gameType, const char* gameName, const char* comment);
    void SendHostUpdate();
    void UnregisterHost();
    void RequestHostList(const char* gameType);
    dynamic_array<HostData> PollHostList() const { return m_HostList; }
    void ClearHostList() { m_HostList.clear(); }
    void NetworkUpdate();
    // One packet from the master server, from either peer.
    void HandleMessage(const RakNetKit::Packet& packet);
    // Refills the cells from the current values; true when anything differed.
    bool RefreshHostCells(const char* gameName, const char* comment);
    // True when the game's peer is connected to the master server; otherwise starts connecting.
    bool EnsureRegistrationConnection();
    void ConnectForQueries();
    void CloseQueryConnection();
    void ShutdownOnQuit();
    void CleanupBeforeDestruction();

    RakNetKit::SystemAddress& GetMasterServerAddress() { return m_MasterServerAddress; }
    const RakNetKit::SystemAddress& GetMasterServerAddress() const { return m_MasterServerAddress; }
    int GetUpdateRate() const { return m_UpdateRate; }
    void SetUpdateRate(int seconds) { m_UpdateRate = seconds; }
    bool GetDedicatedServer() const { return m_DedicatedServer; }
    void SetDedicatedServer(bool dedicated) { m_DedicatedServer = dedicated; }
    const LabelledString& GetMasterServerHostName() const { return m_MasterServerHostName; }
    void SetMasterServerHostName(const char* name) { m_MasterServerHostName = name; }

    // State, for the tests and the bindings.
    int32_t GetRowID() const { return m_RowID; }
    bool IsRegistered() const { return m_Registered; }
    bool IsRegistrationConnecting() const { return m_RegistrationConnecting; }
    bool IsQueryPending() const { return m_QueryPending; }
    const LabelledString& GetGameType() const { return m_GameType; }
    const RakNetKit::DatabaseCellUpdate& GetCell(int index) const { return m_Cells[index]; }
    RakNetKit::RakPeerInterface* GetPeer() const { return m_Peer; }
    const dynamic_array<HostData>& GetHostList() const { return m_HostList; }

private:
    void ResolveMasterServer();
    bool ConnectToMasterServer(RakNetKit::RakPeerInterface& peer);
    // Steps 2 to 11 of a registration, the checks and messages included.
    void CompleteRegistration();
    void SendRowUpdate(bool withRowID);
    void ReceiveHostList(const RakNetKit::Packet& packet);
    void ReceiveRedirect(const RakNetKit::Packet& packet);
    void ReceiveText(const RakNetKit::Packet& packet);

    RakNetKit::RakPeerInterface* m_Peer;
    RakNetKit::LightweightDatabaseClient* m_QueryClient;
    RakNetKit::LightweightDatabaseClient* m_RegistrationClient;
    bool m_RegistrationConnecting;
    bool m_QueryPending;
    LabelledString m_GameType;
    LabelledString m_GameName;
    LabelledString m_Comment;
    dynamic_array<HostData> m_HostList;
    int32_t m_RowID;
    bool m_Registered;
    int64_t m_LastUpdateTime;
    RakNetKit::SystemAddress m_MasterServerAddress;
    uint8_t m_RequestPrefix[RakNetKit::kDatabaseRequestPrefixLength];
    int32_t m_UpdateRate;
    RakNetKit::DatabaseCellUpdate m_Cells[kCellCount];
    bool m_DedicatedServer;
    int64_t m_LastQueryTime;
    // The host name the address is resolved from while its IP is 0.
    LabelledString m_MasterServerHostName;
};

// The interface of slot 14, or null while the table has none.
MasterServerInterface* GetMasterServerInterfaceIfExists();
MasterServerInterface& GetMasterServerInterface();
