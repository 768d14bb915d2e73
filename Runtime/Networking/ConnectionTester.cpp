// The connection test from start to result, and the network manager's side of NAT traversal: the
// tester's address, the facilitator address and its change.
#include "Runtime/Networking/ConnectionTester.h"

#include "Platform/RakNetKit/BitStream.h"
#include "Platform/RakNetKit/MessageIdentifiers.h"
#include "Platform/RakNetKit/NatPunchthroughClient.h"
#include "Platform/RakNetKit/NatTypeDetectionClient.h"
#include "Platform/RakNetKit/RakPeerInterface.h"
#include "Runtime/Networking/NetworkLog.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkMessages.h"
#include "Runtime/Networking/NetworkUtility.h"

namespace
{
constexpr uint16_t kTesterConnections = 2;
constexpr uint32_t kTesterThreadSleepMs = 1;
constexpr uint32_t kTesterShutdownWaitMs = 200;

// NAT types 0-4 as the test statuses they give.
constexpr int32_t kStatusOfNATType[] = {kTestPublicConnectable, kTestNatFullCone, kTestNatAddressRestricted,
                                        kTestNatPortRestricted, kTestNatSymmetric};

void ShutDownTesterPeer(RakNetKit::RakPeerInterface* peer)
{
    if (peer != nullptr)
        peer->Shutdown(kTesterShutdownWaitMs, 0, RakNetKit::LOW_PRIORITY);
}
} // namespace

ConnectionTester::ConnectionTester(NetworkManager& manager, RakNetKit::SystemAddress& testerAddress)
    : m_Manager(manager), m_Status(kTestUndetermined), m_TestState(kIdle), m_Peer(nullptr),
      m_NatTypeDetectionClient(nullptr), m_TesterAddress(RakNetKit::UNASSIGNED_SYSTEM_ADDRESS), m_StartTime(0),
      m_RunEnded(false)
{
    ResolveServiceAddress(testerAddress, manager.GetConnectionTesterHostName().c_str(),
                          NetworkMessages::kCannotResolveConnectionTester);
    m_TesterAddress = testerAddress;
    m_Peer = CreateNetworkPeer();
    m_NatTypeDetectionClient = ZANTH_NEW(RakNetKit::NatTypeDetectionClient, kMemNetwork)();
    if (m_Peer != nullptr)
        m_Peer->AttachPlugin(m_NatTypeDetectionClient);
}

ConnectionTester::~ConnectionTester()
{
    if (m_Peer != nullptr)
        m_Peer->DetachPlugin(m_NatTypeDetectionClient);
    ZANTH_DELETE(m_NatTypeDetectionClient, kMemNetwork);
    DestroyNetworkPeer(m_Peer);
}

bool ConnectionTester::ConnectToTester()
{
    const AddressText ip(m_TesterAddress, false);
    return m_Peer->Connect(ip.c_str(), m_TesterAddress.port, nullptr, 0,
                           RakNetKit::RakPeerInterface::kDefaultConnectionAttempts,
                           RakNetKit::RakPeerInterface::kDefaultAttemptIntervalMs, 0);
}

int ConnectionTester::RunTest(bool natTest)
{
    if (m_Peer == nullptr)
        return kTestError;
    if (m_Status == kTestError)
    {
        if (GetNetworkWallClockSeconds() - m_StartTime <= kRunSeconds)
            return kTestError;
        m_Status = kTestUndetermined;
        m_StartTime = GetNetworkWallClockSeconds();
    }
    if (m_TestState > kIdle)
        return kTestUndetermined;
    if (!m_Peer->IsActive() && !m_Peer->Startup(kTesterConnections, 0, kTesterThreadSleepMs, nullptr))
    {
        LogNetworkErrorAlways(nullptr, "%s", NetworkMessages::kNATTestStartFailed);
        return kTestError;
    }
    m_StartTime = GetNetworkWallClockSeconds();
    m_RunEnded = false;

    if (HavePublicAddress() && !natTest)
    {
        NetworkInfo(nullptr, "%s", NetworkMessages::kStartingPublicTest);
        if (!m_Manager.IsServer())
        {
            m_Status = kTestPublicNoServer;
            m_TestState = kIdle;
            ShutDownTesterPeer(m_Peer);
            return kTestPublicNoServer;
        }
        if (!ConnectToTester())
        {
            LogNetworkErrorAlways(nullptr, "%s", NetworkMessages::kTesterConnectFailed);
            return kTestError;
        }
        m_TestState = kPublicAddressTest;
    }
    else
    {
        if (!m_Peer->IsConnected(m_TesterAddress, false, false))
        {
            const AddressText tester(m_TesterAddress);
            NetworkInfo(nullptr, NetworkMessages::kConnectingToTesterFormat, tester.c_str());
            if (!ConnectToTester())
            {
                LogNetworkErrorAlways(nullptr, "%s", NetworkMessages::kTesterConnectDuringNATFailed);
                return kTestError;
            }
        }
        m_TestState = kNATTypeTest;
    }
    m_Status = kTestUndetermined;
    return kTestUndetermined;
}

uint32_t ConnectionTester::GameServerPort() const
{
    RakNetKit::RakPeerInterface* game = m_Manager.GetPeer();
    return game != nullptr && game->IsActive() ? game->GetInternalID().port : 0;
}

void ConnectionTester::RequestTest()
{
    if (m_TestState == kNATTypeTest)
    {
        NetworkInfo(nullptr, "%s", NetworkMessages::kStartingNATTest);
        m_NatTypeDetectionClient->DetectNATType(m_TesterAddress);
        return;
    }
    RakNetKit::BitStream request;
    request.Write(kConnectionTestRequest);
    request.Write(GameServerPort());
    // The answer comes as the tester's connection to the game server, or as its refusal.
    m_Peer->Send(request, RakNetKit::HIGH_PRIORITY, RakNetKit::RELIABLE, 0, m_TesterAddress, false);
    NetworkInfo(nullptr, NetworkMessages::kTesterRequestingTestFormat, static_cast<int>(GameServerPort()));
}

void ConnectionTester::EndRun()
{
    m_TestState = kIdle;
    m_RunEnded = true;
    ShutDownTesterPeer(m_Peer);
}

int ConnectionTester::Update()
{
    if (m_TestState > kIdle && GetNetworkWallClockSeconds() - m_StartTime > kRunSeconds)
    {
        // The status stays, so the next test call starts over.
        LogNetworkMessageAlways("%s", NetworkMessages::kTesterTimeout);
        m_TestState = kIdle;
        return kTestError;
    }
    if (m_Peer == nullptr || !m_Peer->IsActive() || m_TestState == kIdle)
        return m_Status;
    m_RunEnded = false;
    for (RakNetKit::Packet* packet = m_Peer->Receive(); packet != nullptr; packet = m_Peer->Receive())
    {
        if (packet->length != 0 && !m_RunEnded)
            HandlePacket(*packet);
        m_Peer->DeallocatePacket(packet);
    }
    return m_Status;
}

void ConnectionTester::HandlePacket(const RakNetKit::Packet& packet)
{
    using namespace RakNetKit;
    const AddressText sender(packet.systemAddress);
    const uint8_t identifier = packet.data[0];
    switch (identifier)
    {
    case ID_CONNECTION_REQUEST_ACCEPTED: RequestTest(); return;
    case ID_ALREADY_CONNECTED:
        NetworkInfo(nullptr, "%s", NetworkMessages::kAlreadyConnectedToTester);
        RequestTest();
        return;
    case ID_CONNECTION_ATTEMPT_FAILED:
        NetworkInfo(nullptr, NetworkMessages::kFailedToConnectToTesterFormat, sender.c_str());
        m_Status = kTestError;
        break;
    case ID_NO_FREE_INCOMING_CONNECTIONS:
        NetworkError(nullptr, "%s", NetworkMessages::kTesterNotAccepting);
        m_Status = kTestError;
        break;
    case ID_DISCONNECTION_NOTIFICATION:
        NetworkInfo(nullptr, "%s", NetworkMessages::kDisconnectedFromTester);
        m_Status = kTestError;
        break;
    case ID_CONNECTION_LOST:
        NetworkError(nullptr, "%s", NetworkMessages::kLostTesterConnection);
        m_Status = kTestError;
        break;
    case ID_CONNECTION_BANNED:
        NetworkInfo(nullptr, "%s", NetworkMessages::kTesterBanned);
        m_Status = kTestError;
        break;
    case ID_NAT_TYPE_DETECTION_RESULT:
    {
        const uint32_t type = packet.length > 1 ? packet.data[1] : static_cast<uint32_t>(NAT_TYPE_COUNT);
        if (type < NAT_TYPE_COUNT)
        {
            m_Status = kStatusOfNATType[type];
        }
        else
        {
            m_Status = kTestError;
            NetworkError(nullptr, "%s", NetworkMessages::kTesterInvalidNATType);
        }
        break;
    }
    case kConnectionTestPortBlocked: m_Status = kTestPublicPortBlocked; break;
    default:
        NetworkInfo(nullptr, NetworkMessages::kTesterInvalidMessageFormat, identifier, sender.c_str());
        return;
    }
    EndRun();
}

void ConnectionTester::Restart(const RakNetKit::SystemAddress& address)
{
    m_TesterAddress = address;
    m_Status = kTestUndetermined;
    m_TestState = kIdle;
    ShutDownTesterPeer(m_Peer);
}

void ConnectionTester::MarkServerReached()
{
    m_Status = kTestPublicConnectable;
    m_TestState = kIdle;
    ShutDownTesterPeer(m_Peer);
}

// ---------------------------------------------------------------------------------------------
// The network manager's side

int NetworkManager::TestConnection(bool natTest, bool force)
{
    if (m_ConnectionTestStatus != kTestUndetermined && !force)
        return m_ConnectionTestStatus;
    if (m_ConnectionTester == nullptr)
        m_ConnectionTester = ZANTH_NEW(ConnectionTester, kMemNetwork)(*this, m_ConnectionTesterAddress);
    m_ConnectionTestStatus = m_ConnectionTester->RunTest(natTest);
    return m_ConnectionTestStatus;
}

void NetworkManager::SetConnectionTesterAddress(const RakNetKit::SystemAddress& address)
{
    m_ConnectionTesterAddress = address;
    if (m_ConnectionTester == nullptr)
        m_ConnectionTester = ZANTH_NEW(ConnectionTester, kMemNetwork)(*this, m_ConnectionTesterAddress);
    m_ConnectionTester->Restart(address);
    m_ConnectionTestStatus = kTestUndetermined;
}

void NetworkManager::ConnectionTesterReachedServer()
{
    m_ConnectionTestStatus = kTestPublicConnectable;
    m_ConnectionTester->MarkServerReached();
}

void NetworkManager::DestroyConnectionTester()
{
    ZANTH_DELETE(m_ConnectionTester, kMemNetwork);
    m_ConnectionTester = nullptr;
}

RakNetKit::SystemAddress& NetworkManager::GetFacilitatorAddress(bool resolve)
{
    if (resolve)
        ResolveFacilitator();
    return m_FacilitatorAddress;
}

void NetworkManager::ChangeFacilitatorAddress(const RakNetKit::SystemAddress& address)
{
    // The kit's close takes effect at once, so whether the game was connected is asked first.
    const bool wasConnected = m_Peer != nullptr && m_Peer->IsConnected(m_FacilitatorAddress, false, false);
    if (m_Peer != nullptr)
        m_Peer->CloseConnection(m_FacilitatorAddress, true, 0, RakNetKit::LOW_PRIORITY);
    m_OldFacilitatorAddress = m_FacilitatorAddress;
    m_FacilitatorAddress = address;
    if (m_UseNat && IsServer())
        m_NatPunchthroughClient->SetFacilitatorAddress(m_FacilitatorAddress);
    if (!wasConnected)
        return;
    if (!ConnectToService(m_FacilitatorAddress, nullptr))
        LogNetworkErrorAlways(nullptr, "%s", NetworkMessages::kNewFacilitatorConnectFailed);
}
