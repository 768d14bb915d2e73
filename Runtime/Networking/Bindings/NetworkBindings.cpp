// The natives of the managed Network, NetworkPlayer, NetworkViewID and NetworkMessageInfo: thin
// adapters over the one network manager. A NetworkPlayer arrives as its int (by address where the
// managed side passes it by reference), a NetworkViewID as its three words. The bindings check
// nothing of their own: the manager's operations log and answer as they do for native callers.

#include "Runtime/Networking/Bindings/NetworkBindingSupport.h"
#include "Runtime/Networking/Bindings/NetworkBindings.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkUtility.h"

#include <cstdlib>

using namespace NetworkBindingSupport;

namespace
{
NetworkManager& Manager()
{
    return NetworkManagerOrRaise();
}

// Decimal digits from the start of the text (0 for none), as the kit reads a GUID's text; the
// system index is left open.
RakNetKit::RakNetGUID GUIDFromLeadingDigits(const std::string& text)
{
    RakNetKit::RakNetGUID guid = {0, 0xFFFFu};
    if (!text.empty() && text[0] >= '0' && text[0] <= '9')
        guid.value = strtoull(text.c_str(), nullptr, 10);
    return guid;
}
} // namespace

bool Network_Get_Custom_PropIsMessageQueueRunning()
{
    return Manager().GetMessageQueueRunning();
}

void Network_Set_Custom_PropIsMessageQueueRunning(uint8_t value)
{
    Manager().SetMessageQueueRunning(value != 0);
}

float Network_Get_Custom_PropSendRate()
{
    return Manager().GetSendRate();
}

void Network_Set_Custom_PropSendRate(float value)
{
    Manager().SetSendRate(value);
}

int32_t Network_Get_Custom_PropMinimumAllocatableViewIDs()
{
    return Manager().GetMinimumAllocatableViewIDs();
}

void Network_Set_Custom_PropMinimumAllocatableViewIDs(int32_t value)
{
    Manager().SetMinimumAllocatableViewIDs(value);
}

int32_t Network_Get_Custom_PropMaxConnections()
{
    return Manager().GetMaxConnections();
}

void Network_Set_Custom_PropMaxConnections(int32_t value)
{
    Manager().SetMaxConnections(value);
}

int32_t Network_Get_Custom_PropLogLevel()
{
    return Manager().GetDebugLevel();
}

void Network_Set_Custom_PropLogLevel(int32_t value)
{
    Manager().SetDebugLevel(value);
}

int32_t Network_Get_Custom_PropPeerType()
{
    return Manager().GetPeerType();
}

bool Network_Get_Custom_PropIsServer()
{
    return Manager().IsServer();
}

bool Network_Get_Custom_PropIsClient()
{
    return Manager().IsClient();
}

ScriptingObject* Network_Get_Custom_PropConnections()
{
    NetworkManager& manager = Manager();
    const int count = manager.GetConnectionCount();
    ScriptingArrayPtr players = CreateScriptingArray(GetCoreManagedClasses().networkPlayer, sizeof(int32_t),
                                                     static_cast<uintptr_t>(count));
    if (players != nullptr && count > 0)
        manager.GetConnectedPlayers(static_cast<int32_t*>(GetScriptingArrayElementPtr(players, 0, sizeof(int32_t))), count);
    return players;
}

int32_t Network_CUSTOM_Internal_GetPlayer()
{
    return Manager().GetPlayerID();
}

void Network_CUSTOM_Internal_GetTime(double* t)
{
    *t = GetNetworkTime();
}

void Network_CUSTOM_SetLevelPrefix(int32_t prefix)
{
    Manager().SetLevelPrefix(prefix);
}

void Network_CUSTOM_InitializeSecurity()
{
    Manager().InitializeSecurity();
}

int32_t Network_CUSTOM_InitializeServer(int32_t connections, int32_t listenPort, uint8_t useNat)
{
    return Manager().InitializeServer(connections, listenPort, useNat != 0);
}

int32_t Network_CUSTOM_Internal_InitializeServerDeprecated(int32_t connections, int32_t listenPort)
{
    return Manager().InitializeServer(connections, listenPort, false);
}

int32_t Network_CUSTOM_Internal_ConnectToSingleIP(ScriptingObject* ip, int32_t remotePort, int32_t localPort,
                                                  ScriptingObject* password)
{
    const std::string address = ManagedText(ip);
    const std::string secret = ManagedText(password);
    return Manager().ConnectToSingleIP(address.c_str(), remotePort, localPort, secret.c_str());
}

int32_t Network_CUSTOM_Internal_ConnectToIPs(ScriptingObject* ips, int32_t remotePort, int32_t localPort,
                                             ScriptingObject* password)
{
    dynamic_array<LabelledString> addresses(kMemNetwork);
    const uintptr_t count = ips != nullptr ? ScriptingArrayLength(ips) : 0;
    for (uintptr_t i = 0; i < count; ++i)
    {
        const std::string text = ManagedText(GetScriptingArrayElementRef(ips, i));
        addresses.push_back(LabelledString(text.c_str()));
    }
    const std::string secret = ManagedText(password);
    return Manager().ConnectToIPs(addresses, remotePort, localPort, secret.c_str());
}

int32_t Network_CUSTOM_Internal_ConnectToGuid(ScriptingObject* guid, ScriptingObject* password)
{
    const std::string secret = ManagedText(password);
    return Manager().ConnectToGUID(GUIDFromLeadingDigits(ManagedText(guid)), 0, secret.c_str());
}

void Network_CUSTOM_Disconnect(int32_t timeout)
{
    Manager().Disconnect(static_cast<uint32_t>(timeout), true);
}

void Network_CUSTOM_INTERNAL_CALL_CloseConnection(const int32_t* target, uint8_t sendDisconnectionNotification)
{
    Manager().CloseConnection(*target, sendDisconnectionNotification != 0);
}

void Network_Set_Custom_PropIncomingPassword(ScriptingObject* value)
{
    Manager().SetIncomingPassword(ManagedText(value).c_str());
}

ScriptingObject* Network_Get_Custom_PropIncomingPassword()
{
    return NewManagedText(Manager().GetIncomingPassword());
}

void Network_CUSTOM_INTERNAL_CALL_Internal_SetSendingSpecific(const int32_t* player, int32_t group, uint8_t enabled)
{
    Manager().SetSendingEnabled(*player, group, enabled != 0);
}

void Network_CUSTOM_Internal_SetSendingGlobal(int32_t group, uint8_t enabled)
{
    Manager().SetSendingGlobal(group, enabled != 0);
}

void Network_CUSTOM_INTERNAL_CALL_SetReceivingEnabled(const int32_t* player, int32_t group, uint8_t enabled)
{
    Manager().SetReceivingEnabled(*player, group, enabled != 0);
}

int32_t Network_CUSTOM_INTERNAL_CALL_GetLastPing(const int32_t* player)
{
    return Manager().GetLastPing(*player);
}

int32_t Network_CUSTOM_INTERNAL_CALL_GetAveragePing(const int32_t* player)
{
    return Manager().GetAveragePing(*player);
}

void Network_CUSTOM_INTERNAL_CALL_Internal_RemoveRPCs(const int32_t* playerIndex, const NetworkViewID* viewID,
                                                      uint32_t channelMask)
{
    Manager().RemoveRPCs(*playerIndex, *viewID, channelMask);
}

void Network_CUSTOM_INTERNAL_CALL_DestroyPlayerObjects(const int32_t* playerID)
{
    Manager().DestroyPlayerObjects(*playerID);
}

void Network_CUSTOM_INTERNAL_CALL_Destroy(const NetworkViewID* viewID)
{
    Manager().DestroyNetworkObject(*viewID);
}

void Network_CUSTOM_Internal_AllocateViewID(NetworkViewID* viewID)
{
    *viewID = Manager().AllocateViewID();
}

ScriptingObject* Network_CUSTOM_INTERNAL_CALL_Instantiate(Object& prefab, const Vector3f* position,
                                                          const Quaternionf* rotation, int32_t group)
{
    return GetManagedWrapper(Manager().Instantiate(prefab, *position, *rotation, group));
}

bool Network_CUSTOM_HavePublicAddress()
{
    return HavePublicAddress();
}

bool Network_Get_Custom_PropUseNat()
{
    return Manager().GetUseNat();
}

void Network_Set_Custom_PropUseNat(uint8_t value)
{
    Manager().SetUseNat(value != 0);
}

ScriptingObject* Network_Get_Custom_PropNatFacilitatorIP()
{
    return NewAddressText(Manager().GetFacilitatorAddress(true), true);
}

void Network_Set_Custom_PropNatFacilitatorIP(ScriptingObject* value)
{
    SetAddressFromText(Manager().GetFacilitatorAddress(false), value);
}

int32_t Network_Get_Custom_PropNatFacilitatorPort()
{
    return Manager().GetFacilitatorAddress(true).port;
}

void Network_Set_Custom_PropNatFacilitatorPort(int32_t value)
{
    SetAddressPort(Manager().GetFacilitatorAddress(false), value);
}

ScriptingObject* Network_Get_Custom_PropConnectionTesterIP()
{
    return NewAddressText(Manager().GetConnectionTesterAddress(), false);
}

void Network_Set_Custom_PropConnectionTesterIP(ScriptingObject* value)
{
    RakNetKit::SystemAddress address = Manager().GetConnectionTesterAddress();
    SetAddressFromText(address, value);
    Manager().SetConnectionTesterAddress(address);
}

int32_t Network_Get_Custom_PropConnectionTesterPort()
{
    return Manager().GetConnectionTesterAddress().port;
}

void Network_Set_Custom_PropConnectionTesterPort(int32_t value)
{
    RakNetKit::SystemAddress address = Manager().GetConnectionTesterAddress();
    SetAddressPort(address, value);
    Manager().SetConnectionTesterAddress(address);
}

int32_t Network_CUSTOM_TestConnection(uint8_t forceTest)
{
    return Manager().TestConnection(false, forceTest != 0);
}

int32_t Network_CUSTOM_TestConnectionNAT(uint8_t forceTest)
{
    return Manager().TestConnection(true, forceTest != 0);
}

bool Network_Get_Custom_PropUseProxy()
{
    return Manager().GetUseProxy();
}

void Network_Set_Custom_PropUseProxy(uint8_t value)
{
    Manager().SetUseProxy(value != 0);
}

ScriptingObject* Network_Get_Custom_PropProxyIP()
{
    return NewAddressText(Manager().GetProxyAddress(), false);
}

void Network_Set_Custom_PropProxyIP(ScriptingObject* value)
{
    SetAddressFromText(Manager().GetProxyAddress(), value);
}

int32_t Network_Get_Custom_PropProxyPort()
{
    return Manager().GetProxyAddress().port;
}

void Network_Set_Custom_PropProxyPort(int32_t value)
{
    SetAddressPort(Manager().GetProxyAddress(), value);
}

ScriptingObject* Network_Get_Custom_PropProxyPassword()
{
    return NewManagedText(Manager().GetProxyPassword());
}

void Network_Set_Custom_PropProxyPassword(ScriptingObject* value)
{
    Manager().SetProxyPassword(ManagedText(value).c_str());
}

int32_t NetworkPlayer_CUSTOM_Internal_GetPlayerIndex()
{
    return Manager().GetPlayerID();
}

ScriptingObject* NetworkPlayer_CUSTOM_Internal_GetIPAddress(int32_t index)
{
    return NewManagedText(Manager().GetIPAddress(index));
}

int32_t NetworkPlayer_CUSTOM_Internal_GetPort(int32_t index)
{
    return Manager().GetPort(index);
}

ScriptingObject* NetworkPlayer_CUSTOM_Internal_GetGUID(int32_t index)
{
    return NewManagedText(Manager().GetGUID(index));
}

ScriptingObject* NetworkPlayer_CUSTOM_Internal_GetLocalIP()
{
    char address[kLocalAddressLength];
    GetLocalIP(address);
    return ScriptingStringNew(address);
}

int32_t NetworkPlayer_CUSTOM_Internal_GetLocalPort()
{
    return Manager().GetLocalPort();
}

ScriptingObject* NetworkPlayer_CUSTOM_Internal_GetLocalGUID()
{
    return NewManagedText(Manager().GetLocalGUID());
}

ScriptingObject* NetworkPlayer_CUSTOM_Internal_GetExternalIP()
{
    return NewManagedText(Manager().GetExternalIP());
}

int32_t NetworkPlayer_CUSTOM_Internal_GetExternalPort()
{
    return Manager().GetExternalPort();
}

void NetworkViewID_CUSTOM_INTERNAL_get_unassigned(NetworkViewID* value)
{
    *value = NetworkViewID::GetUnassigned();
}

bool NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_IsMine(const NetworkViewID* value)
{
    return Manager().IsViewIDMine(*value);
}

void NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_GetOwner(const NetworkViewID* value, int32_t* player)
{
    *player = Manager().GetViewIDOwner(*value);
}

ScriptingObject* NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_GetString(const NetworkViewID* value)
{
    return NewManagedText(value->ToString());
}

bool NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_Compare(const NetworkViewID* lhs, const NetworkViewID* rhs)
{
    return *lhs == *rhs;
}

ScriptingObject* NetworkMessageInfo_CUSTOM_NullNetworkView()
{
    return nullptr;
}
