#include "Runtime/Networking/MasterServerInterface.h"

#include "Platform/RakNetKit/BitStream.h"
#include "Platform/RakNetKit/LightweightDatabaseClient.h"
#include "Platform/RakNetKit/MessageIdentifiers.h"
#include "Platform/RakNetKit/RakPeerInterface.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/Networking/NetworkLog.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkMessages.h"
#include "Runtime/Networking/NetworkUtility.h"

#include <cstring>

namespace
{
constexpr const char kDefaultMasterServerHost[] = "masterserver.zanth3d.com";
constexpr const char* kCellNames[MasterServerInterface::kCellCount] = {
    "NAT", "Game name", "Connected players", "Player limit", "Password protected", "IP address", "Port", "Comment"};
constexpr uint8_t kCellTypes[MasterServerInterface::kCellCount] = {
    RakNetKit::kDatabaseNumber, RakNetKit::kDatabaseText,   RakNetKit::kDatabaseNumber, RakNetKit::kDatabaseNumber,
    RakNetKit::kDatabaseNumber, RakNetKit::kDatabaseBytes, RakNetKit::kDatabaseNumber, RakNetKit::kDatabaseText};
constexpr uint16_t kQueryConnections = 1;
constexpr uint32_t kQueryThreadSleepMs = 30;
constexpr int64_t kIdleQuerySeconds = 20;
// The cells of a host-list row, by position: 4 "NAT" to 11 "Comment" as registered, 12 the GUID.
constexpr uint32_t kHostCellNAT = 4;
constexpr uint32_t kHostCellComment = 11;
constexpr uint32_t kHostCellGUID = 12;
constexpr uint32_t kHostCellCount = 13;
constexpr uint32_t kAddressFieldBytes = kLocalAddressLength;

// This machine's addresses as the "IP address" cell holds them: 16 bytes each, zero-padded.
uint32_t LocalAddressBlock(uint8_t (&block)[kLocalAddressCount * kLocalAddressLength])
{
    char addresses[kLocalAddressCount][kLocalAddressLength] = {};
    const int count = GetLocalIPAddresses(addresses);
    memset(block, 0, sizeof(block));
    for (int i = 0; i < count; ++i)
        memcpy(block + i * kLocalAddressLength, addresses[i], kLocalAddressLength);
    return static_cast<uint32_t>(count) * kLocalAddressLength;
}

int32_t CellInteger(const RakNetKit::DatabaseCell& cell)
{
    return cell.isEmpty ? 0 : static_cast<int32_t>(cell.number);
}

void LogMessageAlways(const char* text)
{
    LogNetworkErrorAlways(nullptr, "%s", text);
}

struct HostValues
{
    int32_t nat = 0;
    int32_t connectedPlayers = 0;
    int32_t playerLimit = 0;
    int32_t passwordProtected = 0;
    int32_t port = 0;
};

HostValues CurrentHostValues(bool dedicated)
{
    HostValues values;
    const NetworkManager* manager = GetNetworkManagerIfExists();
    if (manager == nullptr)
        return values;
    const int32_t own = dedicated ? 0 : 1;
    values.nat = manager->GetUseNat() ? 1 : 0;
    values.connectedPlayers = manager->GetConnectionCount() + own;
    values.playerLimit = manager->GetMaxConnections() + own;
    values.passwordProtected = manager->IsPasswordProtected() ? 1 : 0;
    values.port = manager->GetLocalPort();
    return values;
}
} // namespace

MasterServerInterface* GetMasterServerInterfaceIfExists()
{
    return static_cast<MasterServerInterface*>(GetGlobalManagerOrNull(kMasterServerInterfaceSlot));
}

MasterServerInterface& GetMasterServerInterface()
{
    return *static_cast<MasterServerInterface*>(GetGlobalManager(kMasterServerInterfaceSlot));
}

MasterServerInterface::MasterServerInterface(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Peer(CreateNetworkPeer()),
      m_QueryClient(ZANTH_NEW(RakNetKit::LightweightDatabaseClient, kMemNetwork)()),
      m_RegistrationClient(ZANTH_NEW(RakNetKit::LightweightDatabaseClient, kMemNetwork)()),
      m_RegistrationConnecting(false), m_QueryPending(false), m_HostList(kMemNetwork), m_RowID(-1), m_Registered(false),
      m_LastUpdateTime(0), m_MasterServerAddress(RakNetKit::UNASSIGNED_SYSTEM_ADDRESS), m_RequestPrefix{2, 0, 0},
      m_UpdateRate(kDefaultUpdateRate), m_DedicatedServer(false), m_LastQueryTime(GetNetworkWallClockSeconds()),
      m_MasterServerHostName(kDefaultMasterServerHost)
{
    m_MasterServerAddress.address = 0;
    m_MasterServerAddress.port = kDefaultMasterServerPort;
    for (int i = 0; i < kCellCount; ++i)
    {
        m_Cells[i].SetColumnName(kCellNames[i]);
        m_Cells[i].columnType = kCellTypes[i];
        m_Cells[i].cell.SetNumber(0.0);
    }
}

MasterServerInterface::~MasterServerInterface()
{
    // An interface that never had its clean-up (it was never in the object table) still gives its
    // peer back.
    CleanupBeforeDestruction();
    ZANTH_DELETE(m_QueryClient, kMemNetwork);
    ZANTH_DELETE(m_RegistrationClient, kMemNetwork);
}

const ClassRecord* MasterServerInterface::GetClassRecord() const
{
    return &g_MasterServerInterfaceClassRecord;
}

void MasterServerInterface::InstallClassHooks()
{
    InstallCoreClassHooks(g_MasterServerInterfaceClassRecord,
                          CoreClassHooks{&ObjectFactory<MasterServerInterface>, nullptr, nullptr, nullptr});
}

void MasterServerInterface::PrepareForDestruction()
{
    CleanupBeforeDestruction();
    GlobalGameManager::PrepareForDestruction();
}

void MasterServerInterface::CleanupBeforeDestruction()
{
    // The registration client may still hang on the game's peer.
    if (RakNetKit::RakPeerInterface* game = m_RegistrationClient->GetPeer())
        game->DetachPlugin(m_RegistrationClient);
    if (m_Peer != nullptr)
    {
        m_Peer->DetachPlugin(m_QueryClient);
        DestroyNetworkPeer(m_Peer);
        m_Peer = nullptr;
    }
}

void MasterServerInterface::ResolveMasterServer()
{
    ResolveServiceAddress(m_MasterServerAddress, m_MasterServerHostName.c_str(),
                          NetworkMessages::kCannotResolveMasterServer);
}

bool MasterServerInterface::ConnectToMasterServer(RakNetKit::RakPeerInterface& peer)
{
    const AddressText ip(m_MasterServerAddress, false);
    return peer.Connect(ip.c_str(), m_MasterServerAddress.port, nullptr, 0,
                        RakNetKit::RakPeerInterface::kDefaultConnectionAttempts,
                        RakNetKit::RakPeerInterface::kDefaultAttemptIntervalMs, 0);
}

// ---------------------------------------------------------------------------------------------
// Registration

void MasterServerInterface::RegisterHost(const char* gameType, const char* gameName, const char* comment)
{
    if (m_RegistrationConnecting)
        return;
    // The arguments may be this interface's own fields: copied before anything is stored.
    const LabelledString type(gameType != nullptr ? gameType : "");
    const LabelledString name(gameName != nullptr ? gameName : "");
    const LabelledString note(comment != nullptr ? comment : "");
    if (m_LastUpdateTime >= GetNetworkWallClockSeconds() - 1)
        return;
    if (type.empty())
    {
        LogMessageAlways(NetworkMessages::kEmptyGameTypeRegistration);
        BroadcastNetworkMessage(kOnMasterServerEvent, kRegistrationFailedGameType);
        return;
    }
    if (name.empty())
    {
        LogMessageAlways(NetworkMessages::kEmptyGameNameRegistration);
        BroadcastNetworkMessage(kOnMasterServerEvent, kRegistrationFailedGameName);
        return;
    }
    NetworkManager* manager = GetNetworkManagerIfExists();
    if (manager == nullptr || manager->GetLocalPort() == 0)
    {
        LogMessageAlways(NetworkMessages::kRegisterBeforeRunning);
        BroadcastNetworkMessage(kOnMasterServerEvent, kRegistrationFailedNoServer);
        return;
    }
    m_GameType = type;
    m_GameName = name;
    m_Comment = note;
    if (manager->GetPeer() != nullptr)
        manager->GetPeer()->AttachPlugin(m_RegistrationClient);
    if (!EnsureRegistrationConnection())
        return;
    CompleteRegistration();
}

void MasterServerInterface::CompleteRegistration()
{
    RefreshHostCells(m_GameName.c_str(), m_Comment.c_str());
    m_LastUpdateTime = GetNetworkWallClockSeconds();
    SendRowUpdate(false);
    if (IsNetworkFullLogged())
    {
        const bool nat = CellInteger(m_Cells[kCellNAT].cell) != 0;
        const bool password = CellInteger(m_Cells[kCellPasswordProtected].cell) != 0;
        NetworkLogFull(nullptr, NetworkMessages::kSentHostRegistrationFormat, nat ? "" : "non-", m_GameName.c_str(),
                       CellInteger(m_Cells[kCellConnectedPlayers].cell), CellInteger(m_Cells[kCellPlayerLimit].cell),
                       password ? "password protected" : "not password protected", m_Comment.c_str());
    }
    m_Registered = true;
}

void MasterServerInterface::SendRowUpdate(bool withRowID)
{
    m_RegistrationClient->UpdateRow(m_RequestPrefix, m_GameType.c_str(), nullptr, RakNetKit::kDatabaseUpdateOrAdd,
                                    withRowID, withRowID ? static_cast<uint32_t>(m_RowID) : 0, m_Cells, kCellCount,
                                    m_MasterServerAddress);
}

bool MasterServerInterface::EnsureRegistrationConnection()
{
    ResolveMasterServer();
    NetworkManager* manager = GetNetworkManagerIfExists();
    RakNetKit::RakPeerInterface* game = manager != nullptr ? manager->GetPeer() : nullptr;
    if (game != nullptr && game->IsConnected(m_MasterServerAddress, false, false) && game->IsActive())
        return true;
    if (game == nullptr || !ConnectToMasterServer(*game))
    {
        LogMessageAlways(NetworkMessages::kRegistrationConnectError);
        BroadcastNetworkMessage(kOnFailedToConnectToMasterServer, -5);
    }
    const AddressText ip(m_MasterServerAddress, false);
    NetworkInfo(nullptr, NetworkMessages::kAttemptingMasterServerFormat, ip.c_str(),
                static_cast<int>(m_MasterServerAddress.port));
    m_RegistrationConnecting = true;
    return false;
}

bool MasterServerInterface::RefreshHostCells(const char* gameName, const char* comment)
{
    uint8_t block[kLocalAddressCount * kLocalAddressLength];
    const uint32_t blockSize = LocalAddressBlock(block);
    if (blockSize == 0)
        LogMessageAlways(NetworkMessages::kNoInternalAddress);
    const HostValues values = CurrentHostValues(m_DedicatedServer);

    bool changed = true;
    RakNetKit::DatabaseCell& nameCell = m_Cells[kCellGameName].cell;
    if (nameCell.GetText() != nullptr && CellInteger(m_Cells[kCellNAT].cell) == values.nat)
    {
        changed = false;
        if (strcmp(nameCell.GetText(), gameName) != 0)
        {
            nameCell.SetText(gameName);
            changed = true;
        }
    }
    changed = changed || CellInteger(m_Cells[kCellConnectedPlayers].cell) != values.connectedPlayers ||
              CellInteger(m_Cells[kCellPlayerLimit].cell) != values.playerLimit ||
              CellInteger(m_Cells[kCellPasswordProtected].cell) != values.passwordProtected;
    if (!changed)
    {
        const RakNetKit::DatabaseCell& addresses = m_Cells[kCellIPAddress].cell;
        changed = addresses.isEmpty || addresses.bytes.size() != blockSize ||
                  (blockSize > 0 && memcmp(addresses.bytes.data(), block, blockSize) != 0);
    }
    changed = changed || CellInteger(m_Cells[kCellPort].cell) != values.port;
    const char* storedComment = m_Cells[kCellComment].cell.GetText();
    if (!changed && storedComment != nullptr && strcmp(storedComment, comment) == 0)
        return false;

    for (RakNetKit::DatabaseCellUpdate& cell : m_Cells)
        cell.cell.Clear();
    m_Cells[kCellNAT].cell.SetNumber(values.nat);
    m_Cells[kCellGameName].cell.SetText(gameName);
    m_Cells[kCellConnectedPlayers].cell.SetNumber(values.connectedPlayers);
    m_Cells[kCellPlayerLimit].cell.SetNumber(values.playerLimit);
    m_Cells[kCellPasswordProtected].cell.SetNumber(values.passwordProtected);
    m_Cells[kCellIPAddress].cell.SetBytes(block, blockSize);
    m_Cells[kCellPort].cell.SetNumber(values.port);
    m_Cells[kCellComment].cell.SetText(comment);
    return true;
}

void MasterServerInterface::SendHostUpdate()
{
    if (!EnsureRegistrationConnection())
        return;
    if (!RefreshHostCells(m_GameName.c_str(), m_Comment.c_str()))
        return;
    m_LastUpdateTime = GetNetworkWallClockSeconds();
    if (m_RowID == -1)
    {
        SendRowUpdate(false);
        NetworkInfo(nullptr, "%s", NetworkMessages::kSentNewHostUpdate);
    }
    else
    {
        SendRowUpdate(true);
        NetworkInfo(nullptr, NetworkMessages::kSentHostUpdateFormat, m_RowID);
    }
    m_Registered = true;
}

void MasterServerInterface::UnregisterHost()
{
    if (NetworkManager* manager = GetNetworkManagerIfExists())
    {
        RakNetKit::RakPeerInterface* game = manager->GetPeer();
        if (game != nullptr && game->IsConnected(m_MasterServerAddress, false, false))
            m_RegistrationClient->RemoveRow(m_GameType.c_str(), nullptr, static_cast<uint32_t>(m_RowID),
                                            m_MasterServerAddress);
        if (manager->IsServer() && game != nullptr)
            game->DetachPlugin(m_RegistrationClient);
    }
    m_RowID = -1;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_Registered = false;
}

// ---------------------------------------------------------------------------------------------
// Queries

void MasterServerInterface::RequestHostList(const char* gameType)
{
    const LabelledString type(gameType != nullptr ? gameType : "");
    m_LastQueryTime = GetNetworkWallClockSeconds();
    if (m_QueryPending)
        return;
    if (type.empty())
    {
        LogMessageAlways(NetworkMessages::kEmptyGameTypeQuery);
        return;
    }
    m_GameType = type;
    ResolveMasterServer();
    if (m_Peer != nullptr && m_Peer->IsActive() && m_Peer->IsConnected(m_MasterServerAddress, false, false))
    {
        m_QueryClient->QueryTable(m_RequestPrefix, m_GameType.c_str(), nullptr, m_MasterServerAddress);
        return;
    }
    ConnectForQueries();
    m_QueryPending = true;
}

void MasterServerInterface::ConnectForQueries()
{
    ResolveMasterServer();
    if (m_Peer == nullptr)
        return;
    if (!m_Peer->Startup(kQueryConnections, 0, kQueryThreadSleepMs, nullptr))
        BroadcastNetworkMessage(kOnFailedToConnectToMasterServer, -2);
    m_Peer->AttachPlugin(m_QueryClient);
    if (ConnectToMasterServer(*m_Peer))
        return;
    if (m_Peer->NumberOfConnections() >= kQueryConnections)
    {
        LogMessageAlways(NetworkMessages::kTooManyPeers);
        return;
    }
    LogMessageAlways(NetworkMessages::kQueryConnectError);
    BroadcastNetworkMessage(kOnFailedToConnectToMasterServer, -3);
}

void MasterServerInterface::CloseQueryConnection()
{
    if (m_Peer == nullptr)
        return;
    m_Peer->Shutdown(200, 0, RakNetKit::LOW_PRIORITY);
    m_Peer->DetachPlugin(m_QueryClient);
}

// ---------------------------------------------------------------------------------------------
// The frame's work and the master server's messages

void MasterServerInterface::NetworkUpdate()
{
    const int64_t now = GetNetworkWallClockSeconds();
    if (m_UpdateRate > 0 && m_Registered && now - m_LastUpdateTime > m_UpdateRate && m_GameName.size() > 1 &&
        !m_RegistrationConnecting)
        SendHostUpdate();
    if (m_Peer == nullptr || !m_Peer->IsActive())
        return;
    if (!m_Registered && !m_RegistrationConnecting && now > m_LastQueryTime + kIdleQuerySeconds)
        m_Peer->Shutdown(50, 0, RakNetKit::LOW_PRIORITY);
    for (RakNetKit::Packet* packet = m_Peer->Receive(); packet != nullptr; packet = m_Peer->Receive())
    {
        if (packet->length != 0)
            HandleMessage(*packet);
        m_Peer->DeallocatePacket(packet);
    }
}

void MasterServerInterface::HandleMessage(const RakNetKit::Packet& packet)
{
    using namespace RakNetKit;
    if (packet.length == 0)
        return;
    const AddressText sender(packet.systemAddress);
    const NetworkManager* manager = GetNetworkManagerIfExists();
    switch (packet.data[0])
    {
    case ID_CONNECTION_REQUEST_ACCEPTED:
        NetworkInfo(nullptr, NetworkMessages::kConnectedToMasterServerFormat, sender.c_str());
        if (m_RegistrationConnecting)
        {
            m_RegistrationConnecting = false;
            // The registration made at last, with the stored values and the same checks.
            const LabelledString type = m_GameType;
            const LabelledString name = m_GameName;
            const LabelledString note = m_Comment;
            RegisterHost(type.c_str(), name.c_str(), note.c_str());
        }
        if (m_QueryPending)
        {
            m_QueryPending = false;
            const LabelledString type = m_GameType;
            RequestHostList(type.c_str());
        }
        break;
    case ID_CONNECTION_ATTEMPT_FAILED:
        LogNetworkErrorAlways(nullptr, NetworkMessages::kMasterServerConnectFailedFormat, sender.c_str());
        BroadcastNetworkMessage(kOnFailedToConnectToMasterServer, ID_CONNECTION_ATTEMPT_FAILED);
        m_RegistrationConnecting = false;
        m_Registered = false;
        break;
    case ID_ALREADY_CONNECTED:
        NetworkError(nullptr, "%s", NetworkMessages::kMasterServerAlreadyConnected);
        BroadcastNetworkMessage(kOnFailedToConnectToMasterServer, ID_ALREADY_CONNECTED);
        m_QueryPending = false;
        break;
    case ID_DISCONNECTION_NOTIFICATION:
        NetworkInfo(nullptr, "%s", NetworkMessages::kDisconnectedFromMasterServer);
        BroadcastNetworkMessage(kOnDisconnectedFromMasterServer, ID_DISCONNECTION_NOTIFICATION);
        m_QueryPending = false;
        break;
    case ID_CONNECTION_LOST:
        if (manager != nullptr && manager->IsServer())
        {
            NetworkInfo(nullptr, "%s", NetworkMessages::kMasterServerLostReconnecting);
            m_RegistrationConnecting = false;
            m_Registered = false;
            SendHostUpdate();
        }
        else
        {
            LogMessageAlways(NetworkMessages::kMasterServerLost);
            BroadcastNetworkMessage(kOnDisconnectedFromMasterServer, ID_CONNECTION_LOST);
            m_QueryPending = false;
        }
        break;
    case ID_CONNECTION_BANNED:
        LogMessageAlways(NetworkMessages::kMasterServerBanned);
        BroadcastNetworkMessage(kOnFailedToConnectToMasterServer, ID_CONNECTION_BANNED);
        break;
    case ID_DATABASE_QUERY_REPLY: ReceiveHostList(packet); break;
    case ID_DATABASE_UNKNOWN_TABLE: LogMessageAlways(NetworkMessages::kUnknownGameType); break;
    case ID_DATABASE_INCORRECT_PASSWORD: LogMessageAlways(NetworkMessages::kIncorrectMasterServerPassword); break;
    case kRowIDMessage:
    {
        BitStream stream(packet.data, packet.length, false);
        uint32_t rowID = 0;
        stream.IgnoreBits(8);
        if (!stream.Read(rowID))
            break;
        NetworkInfo(nullptr, NetworkMessages::kReceivedRowIDFormat, rowID);
        BroadcastNetworkMessage(kOnMasterServerEvent, kRegistrationSucceeded);
        m_RowID = static_cast<int32_t>(rowID);
        break;
    }
    case kRedirectMessage: ReceiveRedirect(packet); break;
    case kTextMessage: ReceiveText(packet); break;
    default:
        NetworkError(nullptr, NetworkMessages::kUnknownMasterServerMessageFormat, sender.c_str(), packet.data[0]);
        break;
    }
}

void MasterServerInterface::ReceiveHostList(const RakNetKit::Packet& packet)
{
    NetworkInfo(nullptr, "%s", NetworkMessages::kHostListResponse);
    RakNetKit::BitStream stream(packet.data, packet.length, false);
    stream.IgnoreBits(8);
    RakNetKit::DatabaseTable table;
    const bool read = table.Deserialize(stream);
    m_HostList.clear();
    for (uint32_t r = 0; read && r < table.GetRowCount(); ++r)
    {
        const RakNetKit::DatabaseRow& row = table.GetRow(r);
        if (row.cells.size() < kHostCellCount || row.cells[5].GetText() == nullptr || !row.cells[9].HasBytes() ||
            row.cells[10].number == 0.0 || row.cells[kHostCellGUID].GetText() == nullptr)
        {
            LogMessageAlways(NetworkMessages::kMalformedHostList);
            continue;
        }
        HostData host;
        host.nat = CellInteger(row.cells[kHostCellNAT]);
        host.gameType = m_GameType;
        host.gameName = row.cells[5].GetText();
        host.connectedPlayers = CellInteger(row.cells[6]);
        host.playerLimit = CellInteger(row.cells[7]);
        host.passwordProtected = CellInteger(row.cells[8]) != 0;
        host.port = CellInteger(row.cells[10]);
        const char* comment = row.cells[kHostCellComment].GetText();
        host.comment = comment != nullptr ? comment : "";
        host.guid = row.cells[kHostCellGUID].GetText();

        const RakNetKit::DatabaseBytes& addresses = row.cells[9].bytes;
        if (addresses.size() % kAddressFieldBytes != 0)
        {
            LogNetworkErrorAlways(nullptr, NetworkMessages::kMalformedAddressCellFormat,
                                  static_cast<double>(addresses.size()));
        }
        else
        {
            for (size_t offset = 0; offset < addresses.size() && addresses[offset] != 0; offset += kAddressFieldBytes)
            {
                // A field without its zero byte is cut at its own end.
                const char* field = reinterpret_cast<const char*>(addresses.data() + offset);
                host.ipAddresses.push_back(LabelledString(field, strnlen(field, kAddressFieldBytes)));
            }
        }
        m_HostList.push_back(host);
    }
    BroadcastNetworkMessage(kOnMasterServerEvent, kHostListReceived);
}

void MasterServerInterface::ReceiveRedirect(const RakNetKit::Packet& packet)
{
    RakNetKit::BitStream stream(packet.data, packet.length, false);
    RakNetKit::SystemAddress masterServer = RakNetKit::UNASSIGNED_SYSTEM_ADDRESS;
    RakNetKit::SystemAddress facilitator = RakNetKit::UNASSIGNED_SYSTEM_ADDRESS;
    stream.IgnoreBits(8);
    if (!stream.Read(masterServer) || !stream.Read(facilitator))
        return;
    NetworkManager* manager = GetNetworkManagerIfExists();
    if (manager != nullptr)
    {
        manager->ChangeFacilitatorAddress(facilitator);
        manager->SetMasterServerAddress(m_MasterServerAddress);
    }
    const RakNetKit::SystemAddress left = m_MasterServerAddress;
    m_RegistrationConnecting = false;
    m_Registered = false;
    m_MasterServerAddress = masterServer;
    const AddressText masterText(masterServer);
    const AddressText facilitatorText(facilitator);
    if (manager != nullptr && manager->IsServer())
    {
        if (manager->GetPeer() != nullptr)
            manager->GetPeer()->CloseConnection(left, true, 0, RakNetKit::LOW_PRIORITY);
        NetworkInfo(nullptr, NetworkMessages::kRedirectingHostUpdatesFormat, masterText.c_str());
        NetworkInfo(nullptr, NetworkMessages::kChangingFacilitatorFormat, facilitatorText.c_str());
        SendHostUpdate();
        return;
    }
    NetworkInfo(nullptr, NetworkMessages::kRedirectingQueriesFormat, masterText.c_str());
    NetworkInfo(nullptr, NetworkMessages::kChangingFacilitatorFormat, facilitatorText.c_str());
    if (m_Peer != nullptr)
    {
        m_Peer->Shutdown(200, 0, RakNetKit::LOW_PRIORITY);
        m_Peer->DetachPlugin(m_QueryClient);
    }
    const LabelledString type = m_GameType;
    RequestHostList(type.c_str());
}

void MasterServerInterface::ReceiveText(const RakNetKit::Packet& packet)
{
    RakNetKit::BitStream stream(packet.data, packet.length, false);
    uint32_t length = 0;
    stream.IgnoreBits(8);
    if (!stream.Read(length) || length == 0)
        return;
    // The stated length is the master server's: no more is read than the packet holds.
    const uint32_t held = stream.GetNumberOfUnreadBits() / 8u;
    const uint32_t count = length < held ? length : held;
    const uint8_t* text = packet.data + (stream.GetReadOffset() / 8u);
    const LabelledString message(reinterpret_cast<const char*>(text), strnlen(reinterpret_cast<const char*>(text), count));
    LogNetworkMessageAlways(NetworkMessages::kMasterServerTextFormat, message.c_str());
}

void MasterServerInterface::ShutdownOnQuit()
{
    if (m_Peer != nullptr)
        m_Peer->Shutdown(100, 0, RakNetKit::LOW_PRIORITY);
    m_HostList.clear();
    m_MasterServerAddress = RakNetKit::UNASSIGNED_SYSTEM_ADDRESS;
    m_MasterServerAddress.address = 0;
    m_MasterServerAddress.port = kDefaultMasterServerPort;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_RegistrationConnecting = false;
    m_QueryPending = false;
    m_Registered = false;
    m_RowID = -1;
    m_UpdateRate = kDefaultUpdateRate;
    m_DedicatedServer = false;
}
