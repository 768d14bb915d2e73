#include "Tools/Testing/NetworkServices/NetworkServices.h"

#include "Platform/RakNetKit/BitStream.h"
#include "Platform/RakNetKit/MessageIdentifiers.h"
#include "Platform/RakNetKit/NatTypeDetectionClient.h"
#include "Platform/RakNetKit/RakPeerInterface.h"
#include "Platform/RakNetKit/Testing/DatabaseTableSupport.h"

#include <arpa/inet.h>
#include <cstring>

namespace NetworkServices
{
using namespace RakNetKit;

namespace
{
// The engine's messages the proxy and the tester speak.
constexpr uint8_t kJoinRequest = 131;
constexpr uint8_t kProxyJoinRequest = 132;
constexpr uint8_t kProxyForwardFromClient = 133;
constexpr uint8_t kProxyForwardToClient = 134;
constexpr uint8_t kProxyRelayed = 135;
constexpr uint8_t kProxyServerInit = 136;
constexpr uint8_t kConnectionTestRequest = 253;
constexpr uint8_t kConnectionTestPortBlocked = 254;
constexpr int32_t kProxyVersion = 1;

// A packed address: the complement of the IPv4 bytes, then the big-endian port.
constexpr uint32_t kPackedAddressBytes = 6;

// The master server's own columns, then the registered ones, then the host's GUID.
constexpr const char* kOwnColumns[] = {"Row", "Address", "GUID number", "Last update"};
constexpr const char* kRegisteredColumns[] = {"NAT",          "Game name",          "Connected players",
                                              "Player limit", "Password protected", "IP address",
                                              "Port",         "Comment"};
constexpr uint8_t kRegisteredTypes[] = {kDatabaseNumber, kDatabaseText,  kDatabaseNumber, kDatabaseNumber,
                                        kDatabaseNumber, kDatabaseBytes, kDatabaseNumber, kDatabaseText};
constexpr const char* kGuidColumn = "GUID";

std::string AddressKey(const SystemAddress& address)
{
    char text[32];
    address.ToString(true, text, sizeof(text));
    return text;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Service

Service::Service() : m_Peer(CreateRakPeer()), m_Address(UNASSIGNED_SYSTEM_ADDRESS), m_Handled() {}

Service::~Service()
{
    Stop();
    DestroyRakPeer(m_Peer);
}

bool Service::Start(uint16_t connections, uint16_t port, const char* password)
{
    Mutex::AutoLock lock(m_Lock);
    if (!m_Peer->Startup(connections, port, 1, "127.0.0.1"))
        return false;
    m_Peer->SetMaximumIncomingConnections(connections);
    if (password != nullptr)
        m_Peer->SetIncomingPassword(password, static_cast<uint32_t>(strlen(password)));
    m_Address = m_Peer->GetInternalID();
    return true;
}

void Service::Stop()
{
    Mutex::AutoLock lock(m_Lock);
    m_Peer->Shutdown(100, 0, LOW_PRIORITY);
}

void Service::Update()
{
    Mutex::AutoLock lock(m_Lock);
    for (Packet* packet = m_Peer->Receive(); packet != nullptr; packet = m_Peer->Receive())
    {
        if (packet->length > 0)
        {
            ++m_Handled[packet->data[0]];
            Handle(*packet);
        }
        m_Peer->DeallocatePacket(packet);
    }
}

uint32_t Service::CountHandled(uint8_t identifier) const
{
    Mutex::AutoLock lock(m_Lock);
    return m_Handled[identifier];
}

bool Service::SendTo(const BitStream& stream, const SystemAddress& target)
{
    return m_Peer->Send(stream, HIGH_PRIORITY, RELIABLE_ORDERED, 0, target, false);
}

bool Service::SendTo(const uint8_t* data, uint32_t length, const SystemAddress& target)
{
    return m_Peer->Send(data, length, HIGH_PRIORITY, RELIABLE_ORDERED, 0, target, false);
}

// ---------------------------------------------------------------------------------------------
// NatFacilitator

void NatFacilitator::Handle(const Packet& packet)
{
    if (packet.data[0] != ID_NAT_PUNCHTHROUGH_REQUEST)
        return;
    BitStream request(packet.data, packet.length, false);
    uint64_t target = 0;
    if (!request.IgnoreBits(8) || !request.Read(target))
        return;
    const SystemAddress targetAddress = m_Peer->GetSystemAddressFromGuid(RakNetGUID{target, 0xFFFF});
    if (targetAddress == UNASSIGNED_SYSTEM_ADDRESS || targetAddress == packet.systemAddress)
    {
        BitStream answer;
        answer.Write(static_cast<uint8_t>(ID_NAT_TARGET_NOT_CONNECTED));
        answer.Write(target);
        SendTo(answer, packet.systemAddress);
        return;
    }
    // Each side learns the other's GUID and the address this facilitator sees it at.
    BitStream toTarget;
    toTarget.Write(static_cast<uint8_t>(ID_NAT_CONNECT_AT_TIME));
    toTarget.Write(packet.guid.value);
    toTarget.Write(packet.systemAddress);
    toTarget.Write(static_cast<uint8_t>(0));
    if (!SendTo(toTarget, targetAddress))
    {
        BitStream lost;
        lost.Write(static_cast<uint8_t>(ID_NAT_CONNECTION_TO_TARGET_LOST));
        lost.Write(target);
        SendTo(lost, packet.systemAddress);
        return;
    }
    BitStream toRequester;
    toRequester.Write(static_cast<uint8_t>(ID_NAT_CONNECT_AT_TIME));
    toRequester.Write(target);
    toRequester.Write(targetAddress);
    toRequester.Write(static_cast<uint8_t>(1));
    SendTo(toRequester, packet.systemAddress);
}

// ---------------------------------------------------------------------------------------------
// RelayProxy

uint32_t RelayProxy::GetServerCount() const
{
    Mutex::AutoLock lock(m_Lock);
    return static_cast<uint32_t>(m_Servers.size());
}

uint32_t RelayProxy::GetClientCount() const
{
    Mutex::AutoLock lock(m_Lock);
    return static_cast<uint32_t>(m_Clients.size());
}

void RelayProxy::Handle(const Packet& packet)
{
    switch (packet.data[0])
    {
    case kProxyServerInit: HandleServerInit(packet); break;
    case kProxyJoinRequest: HandleJoin(packet); break;
    case kProxyForwardFromClient: ForwardFromClient(packet); break;
    case kProxyForwardToClient: ForwardToClient(packet); break;
    case ID_DISCONNECTION_NOTIFICATION:
    case ID_CONNECTION_LOST: HandleDeparture(packet); break;
    default: break;
    }
}

void RelayProxy::HandleServerInit(const Packet& packet)
{
    bool known = false;
    for (const SystemAddress& server : m_Servers)
        known = known || server == packet.systemAddress;
    if (!known)
        m_Servers.push_back(packet.systemAddress);
    // The relay port clients reach the server through is this proxy's own.
    BitStream answer;
    answer.Write(kProxyServerInit);
    answer.Write(kProxyVersion);
    answer.Write(m_Address.port);
    SendTo(answer, packet.systemAddress);
}

void RelayProxy::HandleJoin(const Packet& packet)
{
    BitStream request(packet.data, packet.length, false);
    int32_t version = 0;
    SystemAddress server = UNASSIGNED_SYSTEM_ADDRESS;
    bool hasPassword = false;
    request.IgnoreBits(8);
    if (!request.Read(version) || !request.Read(server) || !request.ReadBit(hasPassword))
        return;
    if (hasPassword)
    {
        uint32_t length = 0;
        if (!request.Read(length) || !request.IgnoreBytes(length))
            return;
    }
    bool useNat = false;
    int32_t protocolVersion = 0;
    request.ReadBit(useNat);
    request.Read(protocolVersion);

    bool serverKnown = false;
    for (const SystemAddress& known : m_Servers)
        serverKnown = serverKnown || known == server;
    if (!serverKnown)
    {
        m_Peer->CloseConnection(packet.systemAddress, true, 0, LOW_PRIORITY);
        return;
    }
    bool mapped = false;
    for (auto& client : m_Clients)
    {
        if (client.first == packet.systemAddress)
        {
            client.second = server;
            mapped = true;
        }
    }
    if (!mapped)
        m_Clients.push_back(std::make_pair(packet.systemAddress, server));

    BitStream join;
    join.Write(kJoinRequest);
    join.Write(kProxyVersion);
    join.Write(protocolVersion);
    RelayToServer(packet.systemAddress, join.GetData(), join.GetNumberOfBytesUsed());
}

bool RelayProxy::RelayToServer(const SystemAddress& client, const uint8_t* data, uint32_t length)
{
    for (const auto& entry : m_Clients)
    {
        if (entry.first != client)
            continue;
        BitStream relayed;
        relayed.Write(kProxyRelayed);
        relayed.Write(client);
        relayed.WriteBytes(data, length);
        return SendTo(relayed, entry.second);
    }
    return false;
}

void RelayProxy::ForwardFromClient(const Packet& packet)
{
    if (packet.length > 1)
        RelayToServer(packet.systemAddress, packet.data + 1, packet.length - 1);
}

void RelayProxy::ForwardToClient(const Packet& packet)
{
    if (packet.length <= 1 + kPackedAddressBytes)
        return;
    BitStream message(packet.data, packet.length, false);
    SystemAddress client = UNASSIGNED_SYSTEM_ADDRESS;
    message.IgnoreBits(8);
    if (!message.Read(client))
        return;
    // Only a client's own server may speak to it.
    for (const auto& entry : m_Clients)
    {
        if (entry.first == client && entry.second == packet.systemAddress)
        {
            SendTo(packet.data + 1 + kPackedAddressBytes, packet.length - 1 - kPackedAddressBytes, client);
            return;
        }
    }
}

void RelayProxy::HandleDeparture(const Packet& packet)
{
    const uint8_t departure = ID_DISCONNECTION_NOTIFICATION;
    for (size_t i = 0; i < m_Clients.size(); ++i)
    {
        if (m_Clients[i].first != packet.systemAddress)
            continue;
        RelayToServer(packet.systemAddress, &departure, 1);
        m_Clients.erase(m_Clients.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
    for (size_t i = 0; i < m_Servers.size(); ++i)
    {
        if (m_Servers[i] != packet.systemAddress)
            continue;
        m_Servers.erase(m_Servers.begin() + static_cast<std::ptrdiff_t>(i));
        for (size_t c = 0; c < m_Clients.size();)
        {
            if (m_Clients[c].second != packet.systemAddress)
            {
                ++c;
                continue;
            }
            m_Peer->CloseConnection(m_Clients[c].first, true, 0, LOW_PRIORITY);
            m_Clients.erase(m_Clients.begin() + static_cast<std::ptrdiff_t>(c));
        }
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// ConnectionTester

void ConnectionTester::SetAnswer(AnswerMode mode, uint8_t natType)
{
    Mutex::AutoLock lock(m_Lock);
    m_Mode = mode;
    m_NatType = natType;
}

void ConnectionTester::Handle(const Packet& packet)
{
    switch (packet.data[0])
    {
    case kConnectionTestRequest: HandleTestRequest(packet); break;
    case ID_NAT_TYPE_DETECTION_REQUEST: HandleDetectionRequest(packet); break;
    case ID_CONNECTION_REQUEST_ACCEPTED:
    case ID_CONNECTION_ATTEMPT_FAILED:
    case ID_NO_FREE_INCOMING_CONNECTIONS:
    case ID_INVALID_PASSWORD:
        for (size_t i = 0; i < m_PendingTests.size(); ++i)
        {
            if (m_PendingTests[i].first != packet.systemAddress)
                continue;
            if (packet.data[0] == ID_CONNECTION_REQUEST_ACCEPTED)
            {
                // The game saw this tester arrive: the test is done.
                m_Peer->CloseConnection(packet.systemAddress, true, 0, LOW_PRIORITY);
            }
            else
            {
                const uint8_t blocked = kConnectionTestPortBlocked;
                SendTo(&blocked, 1, m_PendingTests[i].second);
            }
            m_PendingTests.erase(m_PendingTests.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
        break;
    default: break;
    }
}

void ConnectionTester::HandleTestRequest(const Packet& packet)
{
    if (m_Mode == kAnswerNothing)
        return;
    const uint8_t blocked = kConnectionTestPortBlocked;
    if (m_Mode == kAnswerPortBlocked)
    {
        SendTo(&blocked, 1, packet.systemAddress);
        return;
    }
    if (m_Mode == kAnswerNatType)
    {
        const uint8_t result[2] = {ID_NAT_TYPE_DETECTION_RESULT, m_NatType};
        SendTo(result, sizeof(result), packet.systemAddress);
        return;
    }
    BitStream request(packet.data, packet.length, false);
    uint32_t port = 0;
    request.IgnoreBits(8);
    if (!request.Read(port) || port == 0 || port > 0xFFFF)
    {
        SendTo(&blocked, 1, packet.systemAddress);
        return;
    }
    char ip[32];
    packet.systemAddress.ToString(false, ip, sizeof(ip));
    SystemAddress target = packet.systemAddress;
    target.port = static_cast<uint16_t>(port);
    if (!m_Peer->Connect(ip, target.port, nullptr, 0, 4, 250, 0))
    {
        SendTo(&blocked, 1, packet.systemAddress);
        return;
    }
    m_PendingTests.push_back(std::make_pair(target, packet.systemAddress));
}

void ConnectionTester::HandleDetectionRequest(const Packet& packet)
{
    if (m_Mode == kAnswerNothing)
        return;
    if (m_Mode == kAnswerPortBlocked)
    {
        const uint8_t blocked = kConnectionTestPortBlocked;
        SendTo(&blocked, 1, packet.systemAddress);
        return;
    }
    uint8_t type = m_NatType;
    if (m_Mode == kAnswerByTest)
    {
        BitStream request(packet.data, packet.length, false);
        SystemAddress bound = UNASSIGNED_SYSTEM_ADDRESS;
        request.IgnoreBits(8);
        request.Read(bound);
        const bool loopback = (ntohl(packet.systemAddress.address) >> 24) == 127u;
        const bool seenAsBound =
            bound.port == packet.systemAddress.port && (bound.address == packet.systemAddress.address || loopback);
        type = seenAsBound ? NAT_TYPE_NONE : NAT_TYPE_SYMMETRIC;
    }
    const uint8_t result[2] = {ID_NAT_TYPE_DETECTION_RESULT, type};
    SendTo(result, sizeof(result), packet.systemAddress);
}

// ---------------------------------------------------------------------------------------------
// MasterServer

DatabaseTable& MasterServer::TableFor(const std::string& gameType)
{
    auto found = m_Tables.find(gameType);
    if (found != m_Tables.end())
        return found->second;
    DatabaseTable& table = m_Tables[gameType];
    for (const char* name : kOwnColumns)
        table.AddColumn(name, name == kOwnColumns[1] ? kDatabaseText : kDatabaseNumber);
    for (size_t i = 0; i < sizeof(kRegisteredColumns) / sizeof(kRegisteredColumns[0]); ++i)
        table.AddColumn(kRegisteredColumns[i], kRegisteredTypes[i]);
    table.AddColumn(kGuidColumn, kDatabaseText);
    return table;
}

DatabaseTable MasterServer::GetTable(const std::string& gameType) const
{
    Mutex::AutoLock lock(m_Lock);
    auto found = m_Tables.find(gameType);
    return found != m_Tables.end() ? found->second : DatabaseTable();
}

uint32_t MasterServer::CountRows(const std::string& gameType) const
{
    Mutex::AutoLock lock(m_Lock);
    auto found = m_Tables.find(gameType);
    return found != m_Tables.end() ? found->second.GetRowCount() : 0;
}

bool MasterServer::SendRedirect(const SystemAddress& target, const SystemAddress& masterServer,
                                const SystemAddress& facilitator)
{
    Mutex::AutoLock lock(m_Lock);
    BitStream redirect;
    redirect.Write(kRedirectMessage);
    redirect.Write(masterServer);
    redirect.Write(facilitator);
    return SendTo(redirect, target);
}

bool MasterServer::SendText(const SystemAddress& target, const std::string& text, uint32_t statedLength)
{
    Mutex::AutoLock lock(m_Lock);
    BitStream message;
    message.Write(kTextMessage);
    message.Write(statedLength);
    message.WriteBytes(text.data(), static_cast<uint32_t>(text.size()));
    return SendTo(message, target);
}

void MasterServer::Handle(const Packet& packet)
{
    switch (packet.data[0])
    {
    case ID_DATABASE_UPDATE_ROW: HandleUpdate(packet); break;
    case ID_DATABASE_QUERY_REQUEST: HandleQuery(packet); break;
    case ID_DATABASE_REMOVE_ROW: HandleRemove(packet); break;
    case ID_DISCONNECTION_NOTIFICATION:
    case ID_CONNECTION_LOST: DropRowsOf(packet.systemAddress); break;
    default: break;
    }
}

void MasterServer::HandleUpdate(const Packet& packet)
{
    BitStream stream(packet.data, packet.length, false);
    DatabaseUpdateRequest request;
    stream.IgnoreBits(8);
    if (!ReadDatabaseUpdate(stream, request) || request.table[0] == '\0')
        return;
    DatabaseTable& table = TableFor(request.table);
    DatabaseRow* row = request.hasRowID ? RakNetKitTesting::FindDatabaseRow(table, request.rowID) : nullptr;
    // A row belongs to the host that added it.
    if (row != nullptr && row->cells[1].GetText() != nullptr &&
        AddressKey(packet.systemAddress) != row->cells[1].GetText())
        return;
    const bool added = row == nullptr;
    if (added)
    {
        row = &table.AddRow(m_NextRowID++);
        row->cells[0].SetNumber(row->rowID);
        row->cells[1].SetText(AddressKey(packet.systemAddress).c_str());
        row->cells[2].SetNumber(static_cast<double>(packet.guid.value));
        char guid[24];
        packet.guid.ToString(guid, sizeof(guid));
        row->cells[static_cast<size_t>(table.FindColumn(kGuidColumn))].SetText(guid);
    }
    row->cells[3].SetNumber(static_cast<double>(GetTimeMS()));
    for (const DatabaseCellUpdate& update : request.cells)
    {
        const int column = table.FindColumn(update.columnName);
        if (column >= static_cast<int>(sizeof(kOwnColumns) / sizeof(kOwnColumns[0])) &&
            column != table.FindColumn(kGuidColumn))
            row->cells[static_cast<size_t>(column)] = update.cell;
    }
    if (!added)
        return;
    BitStream accepted;
    accepted.Write(kRowIDMessage);
    accepted.Write(row->rowID);
    SendTo(accepted, packet.systemAddress);
}

void MasterServer::HandleQuery(const Packet& packet)
{
    BitStream stream(packet.data, packet.length, false);
    DatabaseQueryRequest request;
    stream.IgnoreBits(8);
    if (!ReadDatabaseQuery(stream, request))
        return;
    auto found = m_Tables.find(request.table);
    if (found == m_Tables.end())
    {
        const uint8_t unknown = ID_DATABASE_UNKNOWN_TABLE;
        SendTo(&unknown, 1, packet.systemAddress);
        return;
    }
    BitStream reply;
    reply.Write(static_cast<uint8_t>(ID_DATABASE_QUERY_REPLY));
    found->second.Serialize(reply);
    SendTo(reply, packet.systemAddress);
}

void MasterServer::HandleRemove(const Packet& packet)
{
    BitStream stream(packet.data, packet.length, false);
    DatabaseRemoveRequest request;
    stream.IgnoreBits(8);
    if (!ReadDatabaseRemove(stream, request))
        return;
    auto found = m_Tables.find(request.table);
    if (found == m_Tables.end())
        return;
    DatabaseRow* row = RakNetKitTesting::FindDatabaseRow(found->second, request.rowID);
    if (row != nullptr && row->cells[1].GetText() != nullptr &&
        AddressKey(packet.systemAddress) == row->cells[1].GetText())
        found->second.RemoveRow(request.rowID);
}

void MasterServer::DropRowsOf(const SystemAddress& host)
{
    const std::string key = AddressKey(host);
    for (auto& entry : m_Tables)
    {
        DatabaseTable& table = entry.second;
        for (uint32_t i = 0; i < table.GetRowCount();)
        {
            const char* address = table.GetRow(i).cells[1].GetText();
            if (address != nullptr && key == address)
                table.RemoveRow(table.GetRow(i).rowID);
            else
                ++i;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// ServiceThread

bool ServiceThread::Start()
{
    m_Thread.SetName("ZanthTestServices");
    return m_Thread.Start(&ServiceThread::Run, this);
}

void ServiceThread::Stop()
{
    if (m_Thread.IsRunning())
        m_Thread.StopAndJoin(true);
}

void* ServiceThread::Run(void* self)
{
    ServiceThread& thread = *static_cast<ServiceThread*>(self);
    while (!thread.m_Thread.IsQuitRequested())
    {
        for (Service* service : thread.m_Services)
            service->Update();
        SleepMilliseconds(1);
    }
    return nullptr;
}
} // namespace NetworkServices
