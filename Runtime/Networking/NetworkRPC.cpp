// How a prepared RPC leaves this process: to the server, to all or one player, through the proxy
// or not; how the server relays and buffers what clients send, and how buffered calls are removed.
#include "Platform/RakNetKit/RPCFacility.h"
#include "Platform/RakNetKit/RakPeerInterface.h"
#include "Runtime/Networking/NetworkLog.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkMessages.h"

void NetworkManager::RegisterRPC(const char* name, void (*handler)(RakNetKit::RPCParameters*))
{
    if (m_Peer != nullptr)
        m_Peer->GetRPCFacility().Register(name, handler);
}

bool NetworkManager::CallRPC(const char* name, const RakNetKit::BitStream& arguments,
                             const RakNetKit::SystemAddress& target, const uint64_t* timestamp, uint8_t proxyPrefix,
                             const RakNetKit::SystemAddress& proxyTarget)
{
    if (m_Peer == nullptr)
        return false;
    return m_Peer->GetRPCFacility().Call(name, &arguments, RakNetKit::HIGH_PRIORITY, RakNetKit::RELIABLE_ORDERED, 0,
                                         target, false, timestamp, proxyPrefix, proxyTarget);
}

bool NetworkManager::CallRPCForPlayer(const char* name, const RakNetKit::BitStream& arguments,
                                      const PlayerRecord& player, const uint64_t* timestamp)
{
    if (player.relayedThroughProxy != 0)
        return CallRPC(name, arguments, m_ProxyAddress, timestamp, kProxyForwardToClient, player.address);
    return CallRPC(name, arguments, player.address, timestamp, 0, RakNetKit::UNASSIGNED_SYSTEM_ADDRESS);
}

void NetworkManager::PerformRPC(const char* name, int mode, RakNetKit::BitStream& arguments,
                                const NetworkViewID& viewID, int group)
{
    const uint64_t now = GetNetworkTimeMS();
    if (IsClient())
    {
        if (m_UseProxy && IsSendingEnabledForAddress(m_ServerAddress, group))
        {
            const AddressText server(m_ServerAddress);
            NetworkLogFull(nullptr, NetworkMessages::kPerformingProxiedRPCFormat, name, server.c_str());
            if (!CallRPC(name, arguments, m_ProxyAddress, &now, kProxyForwardFromClient, m_ServerAddress))
                NetworkError(nullptr, NetworkMessages::kProxiedRPCToProxyFailedFormat, name);
        }
        else if (!CallRPC(name, arguments, m_ServerAddress, &now, 0, RakNetKit::UNASSIGNED_SYSTEM_ADDRESS))
        {
            NetworkError(nullptr, NetworkMessages::kRPCToServerFailedFormat, name);
        }
        return;
    }
    if (!IsServer())
        return;
    BroadcastRPC(name, arguments, RakNetKit::UNASSIGNED_SYSTEM_ADDRESS, &now, group);
    NetworkInfo(nullptr, NetworkMessages::kSentRPCToAllFormat, name);
    if ((mode & kRPCBuffered) != 0)
        AddRPCToBuffer(name, m_PlayerID, viewID, group, arguments);
}

void NetworkManager::BroadcastRPC(const char* name, RakNetKit::BitStream& arguments,
                                  const RakNetKit::SystemAddress& leaveOut, const uint64_t* timestamp, int group)
{
    // The table's size is read anew each step.
    for (size_t i = 0; i < m_Players.size(); ++i)
    {
        const PlayerRecord player = m_Players[i];
        if (player.address == leaveOut)
            continue;
        const PlayerRecord* found = FindPlayerRecordByAddress(player.address);
        if (found == nullptr)
        {
            const AddressText address(player.address);
            NetworkInfo(nullptr, NetworkMessages::kPlayerNotFoundForAddressFormat, address.c_str());
            continue;
        }
        if ((found->sendingGroups & NetworkGroupBit(group)) == 0 || player.disconnecting != 0)
            continue;
        if (!CallRPCForPlayer(name, arguments, player, timestamp))
            NetworkError(nullptr,
                         player.relayedThroughProxy != 0 ? NetworkMessages::kRPCThroughProxyFailedFormat
                                                         : NetworkMessages::kRPCFailedFormat,
                         name);
    }
}

void NetworkManager::SendRPCToPlayer(const char* name, const PlayerRecord& target, RakNetKit::BitStream& arguments,
                                     int group)
{
    const uint64_t now = GetNetworkTimeMS();
    const PlayerRecord* found = FindPlayerRecordByAddress(target.address);
    const AddressText targetText(target.address);
    if (found == nullptr)
    {
        NetworkInfo(nullptr, NetworkMessages::kPlayerNotFoundForAddressFormat, targetText.c_str());
        return;
    }
    if ((found->sendingGroups & NetworkGroupBit(group)) == 0)
        return;
    bool sent;
    if (IsClient() && m_UseProxy)
    {
        NetworkLogFull(nullptr, NetworkMessages::kClientTargetRPCFormat, name, targetText.c_str());
        sent = CallRPC(name, arguments, m_ProxyAddress, &now, kProxyForwardFromClient, target.address);
    }
    else if (IsServer())
    {
        if (found->relayedThroughProxy != 0)
            NetworkLogFull(nullptr, NetworkMessages::kServerTargetRPCFormat, name, targetText.c_str());
        sent = CallRPCForPlayer(name, arguments, *found, &now);
    }
    else
    {
        sent = CallRPC(name, arguments, target.address, &now, 0, RakNetKit::UNASSIGNED_SYSTEM_ADDRESS);
    }
    if (!sent)
        NetworkError(nullptr, NetworkMessages::kRPCFailedFormat, name);
}

void NetworkManager::RelayRPC(const char* name, int mode, const NetworkViewID& viewID, int group, uint64_t timestamp,
                              const RakNetKit::SystemAddress& sender, RakNetKit::BitStream& arguments)
{
    if (IsNetworkFullLogged())
    {
        const AddressText senderText(sender);
        NetworkLogFull(nullptr, NetworkMessages::kRelayRPCFormat, name, mode & 3, senderText.c_str());
    }
    if (!IsServer())
        return;
    const int target = mode & 3;
    if (target == kRPCOthers || target == kRPCAll)
        BroadcastRPC(name, arguments, sender, &timestamp, group);
    if ((mode & kRPCBuffered) != 0)
        AddRPCToBuffer(name, GetPlayerIDForAddress(sender), viewID, group, arguments);
}

void NetworkManager::RelayRPCToPlayer(const char* name, RakNetKit::BitStream& arguments, int targetID)
{
    if (!IsServer())
        return;
    const PlayerRecord* found = FindPlayerRecord(targetID);
    if (found == nullptr)
    {
        NetworkError(nullptr, NetworkMessages::kRelayTargetNotConnectedFormat, name, targetID);
        return;
    }
    const PlayerRecord target = *found;
    const uint64_t now = GetNetworkTimeMS();
    if (target.relayedThroughProxy != 0 && IsNetworkFullLogged())
    {
        const AddressText targetText(target.address);
        NetworkLogFull(nullptr, NetworkMessages::kProxiedRelayTargetRPCFormat, name, targetText.c_str());
    }
    if (!CallRPCForPlayer(name, arguments, target, &now))
        NetworkError(nullptr, NetworkMessages::kRelayRPCFailedFormat, name);
}

void NetworkManager::AddRPCToBuffer(const char* name, int sender, const NetworkViewID& viewID, int group,
                                    const RakNetKit::BitStream& arguments)
{
    BufferedRPC* entry = ZANTH_NEW(BufferedRPC, kMemNetwork)();
    if (entry == nullptr)
        return;
    entry->name = name;
    entry->viewID = viewID;
    entry->sender = sender;
    entry->group = group;
    entry->arguments.WriteBytes(arguments.GetData(), arguments.GetNumberOfBytesUsed());
    m_RPCBuffer.push_back(entry);
    NetworkInfo(nullptr, NetworkMessages::kAddedRPCToBufferFormat, name);
}

void NetworkManager::SendBufferedRPCs(const PlayerRecord& player)
{
    const uint64_t now = GetNetworkTimeMS();
    for (const BufferedRPC* entry : m_RPCBuffer)
    {
        // A refused entry does not stop the replay.
        if (!CallRPCForPlayer(entry->name.c_str(), entry->arguments, player, &now))
            LogNetworkErrorAlways(nullptr, "%s",
                                  player.relayedThroughProxy != 0 ? NetworkMessages::kBufferedRPCToProxiedClientFailed
                                                                  : NetworkMessages::kBufferedRPCToClientFailed);
    }
}

void NetworkManager::RemoveRPCs(int playerID, const NetworkViewID& viewID, uint32_t groupMask)
{
    if (IsClient())
    {
        m_BitStream.Reset();
        m_BitStream.Write(static_cast<uint8_t>(kRemoveRPCsMessage));
        m_BitStream.Write(static_cast<int32_t>(playerID));
        viewID.Write(m_BitStream);
        m_BitStream.Write(groupMask);
        if (SendEngineMessage(m_ServerAddress))
            NetworkInfo(nullptr, "%s", NetworkMessages::kSentRemoveRPCs);
        else
            NetworkError(nullptr, "%s", NetworkMessages::kRemoveRPCsSendFailed);
        return;
    }
    const NetworkViewID unassigned = NetworkViewID::GetUnassigned();
    int removed = 0;
    for (size_t i = 0; i < m_RPCBuffer.size();)
    {
        BufferedRPC* entry = m_RPCBuffer[i];
        const bool matches = (groupMask & NetworkGroupBit(entry->group)) != 0 &&
                             (viewID == unassigned || entry->viewID == viewID) &&
                             (playerID == -1 || playerID == entry->sender);
        if (!matches)
        {
            ++i;
            continue;
        }
        if (IsNetworkInfoLogged())
            NetworkInfo(nullptr, NetworkMessages::kRPCRemovedFormat, entry->name.c_str(),
                        entry->viewID.ToString().c_str(), entry->sender, entry->group);
        ZANTH_DELETE(entry, kMemNetwork);
        m_RPCBuffer.erase(m_RPCBuffer.begin() + i);
        ++removed;
    }
    NetworkInfo(nullptr, NetworkMessages::kRPCsRemovedCountFormat, removed);
}

void NetworkManager::ReceiveRemoveRPCs()
{
    const RakNetKit::Packet& packet = *m_Packet;
    m_BitStream.SetData(packet.data, packet.length);
    m_BitStream.IgnoreBits(8);
    // Reads past the end leave zeros.
    int32_t playerID = 0;
    uint32_t groupMask = 0;
    NetworkViewID viewID;
    m_BitStream.Read(playerID);
    viewID.Read(m_BitStream);
    m_BitStream.Read(groupMask);
    RemoveRPCs(playerID, viewID, groupMask);
}
