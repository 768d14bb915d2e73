// The network manager's stored settings in every transfer kind, its quit reset, its clean-up before
// destruction and the network clock.
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/StdSerializeTraits.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"

#include <type_traits>

namespace
{
// A clock of a test's own, or null for the kit's.
constinit NetworkTimeClock g_NetworkTimeClock = nullptr;
} // namespace

template<>
struct SerializeTraits<PrefabReference>
{
    static const char* GetTypeName() { return "PPtr<GameObject>"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(PrefabReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

template<class TransferFunction>
void NetworkManager::Transfer(TransferFunction& transfer)
{
    if constexpr (!std::is_same<TransferFunction, PPtrRemapper>::value)
        GlobalGameManager::Transfer(transfer);
    transfer.Transfer(m_DebugLevel, "m_DebugLevel");
    transfer.Transfer(m_Sendrate, "m_Sendrate");
    transfer.Transfer(m_AssetToPrefab, "m_AssetToPrefab", kMetaFlagHidden);
}

IMPLEMENT_OBJECT_SERIALIZE(NetworkManager);
template void NetworkManager::Transfer<PPtrRemapper>(PPtrRemapper&);

void NetworkManager::SerializeRemap(PPtrRemapper& transfer)
{
    Transfer(transfer);
}

void NetworkManager::ShutdownOnQuit()
{
    Disconnect(100, true);
    m_MinimumAllocatableViewIDs = kDefaultMinimumAllocatableViewIDs;
    SetUseNatAndAttach(false);
    m_FacilitatorAddress = RakNetKit::UNASSIGNED_SYSTEM_ADDRESS;
    m_FacilitatorAddress.address = 0;
    m_FacilitatorAddress.port = kDefaultFacilitatorPort;
    m_ConnectionTesterAddress = RakNetKit::UNASSIGNED_SYSTEM_ADDRESS;
    m_ConnectionTesterAddress.address = 0;
    m_ConnectionTesterAddress.port = kDefaultConnectionTesterPort;
    DestroyConnectionTester();
    m_ConnectionTestStatus = -1;
    m_MaxConnections = 0;
    m_PingThread.StopAndJoin(true);
    m_ProxyAddress = RakNetKit::UNASSIGNED_SYSTEM_ADDRESS;
    m_ProxyAddress.address = 0;
    m_ProxyAddress.port = kDefaultProxyPort;
    m_UseProxy = false;
    m_ProxyPassword.clear();
}

uint64_t GetNetworkTimeMS()
{
    return g_NetworkTimeClock != nullptr ? g_NetworkTimeClock() : RakNetKit::GetTimeMS();
}

void SetNetworkTimeClock(NetworkTimeClock clock)
{
    g_NetworkTimeClock = clock;
}

double NetworkTimeFromMS(uint64_t milliseconds)
{
    return static_cast<double>(milliseconds) / 1000.0;
}

double GetNetworkTime()
{
    return NetworkTimeFromMS(GetNetworkTimeMS());
}
