// View ids taken from the batches the server hands out, the two internal RPCs that ask for and
// deliver batches, ids given to the views of a hierarchy, and network destruction with its RPC.
#include "Platform/RakNetKit/BitStream.h"
#include "Platform/RakNetKit/RPCFacility.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Networking/NetworkLog.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkMessages.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Transform/Transform.h"

namespace
{
NetworkManager* ManagerOf(const RakNetKit::RPCParameters& call)
{
    NetworkManager* manager = GetNetworkManagerIfExists();
    return manager != nullptr && manager->GetPeer() == call.recipient ? manager : nullptr;
}

// The argument bytes of a call, read in place.
uint32_t ArgumentBytes(const RakNetKit::RPCParameters& call)
{
    return (call.numberOfBitsOfData + 7u) / 8u;
}
} // namespace

NetworkViewID NetworkManager::AllocateViewID()
{
    const int32_t wanted = m_ViewIDPool.BatchesToRequest();
    if (wanted > 0)
    {
        if (IsServer())
        {
            // The server serves itself at once.
            for (int32_t i = 0; i < wanted; ++i)
            {
                const int32_t batch = m_ViewIDPool.RecordBatchOwner(m_PlayerID);
                if (batch >= 0)
                    m_ViewIDPool.AddServerBatch(static_cast<uint32_t>(batch));
            }
        }
        else if (IsClient())
        {
            m_ViewIDPool.SetRequestedBatches(m_ViewIDPool.GetRequestedBatches() + wanted);
            RakNetKit::BitStream empty;
            for (int32_t i = 0; i < wanted; ++i)
            {
                if (!CallRPC(NetworkInternalRPC::kRequestViewIDBatch, empty, m_ServerAddress, nullptr, 0,
                             RakNetKit::UNASSIGNED_SYSTEM_ADDRESS))
                    LogNetworkErrorAlways(nullptr, "%s", NetworkMessages::kViewIDBatchRequestFailed);
            }
        }
    }
    const NetworkViewID id = m_ViewIDPool.Take();
    if (id == NetworkViewID::GetUnassigned())
        LogNetworkErrorAlways(nullptr, "%s", NetworkMessages::kNoViewIDsLeft);
    if (IsNetworkInfoLogged())
        NetworkInfo(nullptr, NetworkMessages::kAllocatingViewIDFormat, id.ToString().c_str());
    return id;
}

void NetworkManager::HandleViewIDBatchRequestRPC(RakNetKit::RPCParameters* call)
{
    if (NetworkManager* manager = ManagerOf(*call))
        manager->HandleViewIDBatchRequest(*call);
}

void NetworkManager::ReceiveViewIDBatchRPC(RakNetKit::RPCParameters* call)
{
    if (NetworkManager* manager = ManagerOf(*call))
        manager->ReceiveViewIDBatch(*call);
}

void NetworkManager::HandleNetworkDestroyRPC(RakNetKit::RPCParameters* call)
{
    if (NetworkManager* manager = ManagerOf(*call))
        manager->HandleNetworkDestroy(*call);
}

void NetworkManager::HandleViewIDBatchRequest(const RakNetKit::RPCParameters& call)
{
    const PlayerRecord* player = FindPlayerRecordByAddress(call.sender);
    if (!IsServer() || player == nullptr || player->playerID == -1)
    {
        NetworkError(nullptr, "%s", NetworkMessages::kBatchRequesterUnknown);
        return;
    }
    const int32_t playerID = player->playerID;
    // Past the ids the compact form carries the pool hands out nothing, however often it is asked.
    const int32_t batch = m_ViewIDPool.RecordBatchOwner(playerID);
    if (batch < 0)
        return;
    RakNetKit::BitStream answer;
    answer.Write(static_cast<uint32_t>(batch));
    if (CallRPC(NetworkInternalRPC::kReceiveViewIDBatch, answer, call.sender, nullptr, 0,
                RakNetKit::UNASSIGNED_SYSTEM_ADDRESS))
        NetworkLogFull(nullptr, NetworkMessages::kSentBatchFormat, batch, static_cast<int>(m_ViewIDPool.GetBatchSize()),
                       playerID);
    else
        NetworkError(nullptr, "%s", NetworkMessages::kBatchSendFailed);
}

void NetworkManager::ReceiveViewIDBatch(const RakNetKit::RPCParameters& call)
{
    RakNetKit::BitStream stream(call.input, ArgumentBytes(call), false);
    uint32_t batch = 0;
    if (call.numberOfBitsOfData < 32 || !stream.Read(batch) || call.sender != m_ServerAddress)
    {
        NetworkError(nullptr, "%s", NetworkMessages::kBatchReceiveFailed);
        return;
    }
    m_ViewIDPool.AddOwnBatch(batch);
    m_ViewIDPool.SetRequestedBatches(m_ViewIDPool.GetRequestedBatches() - 1);
}

void NetworkManager::AssignViewIDsInHierarchy(Transform& transform, const NetworkViewID*& cursor, int& remaining,
                                              bool assign)
{
    if (GameObject* gameObject = transform.GetGameObject())
    {
        for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Component* component = gameObject->GetComponentAtIndex(i);
            if (component == nullptr || !component->IsDerivedFrom(g_NetworkViewClassRecord))
                continue;
            if (!assign)
            {
                ++remaining;
                continue;
            }
            if (remaining <= 0)
            {
                remaining = -1;
                break;
            }
            static_cast<NetworkView*>(component)->SetViewID(*cursor);
            ++cursor;
            --remaining;
        }
    }
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        AssignViewIDsInHierarchy(*transform.GetChild(i), cursor, remaining, assign);
}

int NetworkManager::DestroyViewGameObject(NetworkView* view)
{
    if (view == nullptr)
        return 0;
    const int group = view->GetGroup();
    // The scripting layer's destroy without delay: the destruction rules at once.
    if (GameObject* gameObject = view->GetGameObject())
        DestroyObjectWithRules(gameObject, false);
    return group;
}

void NetworkManager::DestroyNetworkObject(const NetworkViewID& id)
{
    if (IsNetworkInfoLogged())
        NetworkInfo(nullptr, NetworkMessages::kDestroyingViewFormat, id.ToString().c_str());
    NetworkView* view = FindView(id);
    if (view == nullptr)
    {
        LogNetworkErrorAlways(nullptr, "%s", NetworkMessages::kDestroyViewMissing);
        return;
    }
    const int group = DestroyViewGameObject(view);
    RakNetKit::BitStream arguments;
    id.Write(arguments);
    if (!IsClient())
    {
        BroadcastRPC(NetworkInternalRPC::kNetworkDestroy, arguments, RakNetKit::UNASSIGNED_SYSTEM_ADDRESS, nullptr,
                     group);
        return;
    }
    if (const PlayerRecord* server = FindPlayerRecord(0))
    {
        const PlayerRecord target = *server;
        SendRPCToPlayer(NetworkInternalRPC::kNetworkDestroy, target, arguments, group);
    }
}

void NetworkManager::DestroyPlayerObjects(int playerID)
{
    if (IsClient() && playerID != m_PlayerID)
    {
        NetworkError(nullptr, NetworkMessages::kDestroyRemotePlayerFormat, playerID);
        return;
    }
    NetworkInfo(nullptr, NetworkMessages::kDestroyingPlayerObjectsFormat, playerID);
    // Destruction takes views out of the lists: the walk visits the views present at its start.
    struct Visit
    {
        int32_t instanceID;
        NetworkViewID id;
    };
    dynamic_array<Visit> visits(kMemTempAlloc);
    const NetworkViewList* lists[2] = {&m_SynchronizedViews, &m_UnsynchronizedViews};
    for (const NetworkViewList* list : lists)
    {
        for (const NetworkViewLink* link = list->First(); link != list->End(); link = link->next)
            visits.push_back(Visit{link->view->GetInstanceID(), link->view->GetViewID()});
    }
    bool destroyed = false;
    for (const Visit& visit : visits)
    {
        if (Object::FindByInstanceID(visit.instanceID) == nullptr || m_ViewIDPool.OwnerOf(visit.id) != playerID)
            continue;
        DestroyNetworkObject(visit.id);
        destroyed = true;
    }
    if (!destroyed)
        LogNetworkMessageAlways(NetworkMessages::kNoPlayerObjectsFormat, playerID);
}

void NetworkManager::HandleNetworkDestroy(const RakNetKit::RPCParameters& call)
{
    RakNetKit::BitStream stream(call.input, ArgumentBytes(call), false);
    NetworkViewID id;
    id.Read(stream);
    if (IsNetworkFullLogged())
        NetworkLogFull(nullptr, NetworkMessages::kNetworkDestroyingFormat, id.ToString().c_str());
    if (IsServer())
    {
        // A client destroys over the network only the views of its own batches.
        const int sender = GetPlayerIDForAddress(call.sender);
        const int owner = m_ViewIDPool.OwnerOf(id);
        if (sender != owner)
        {
            NetworkError(nullptr, NetworkMessages::kRemoteDestroyNotOwnerFormat, sender, id.ToString().c_str(), owner);
            return;
        }
    }
    NetworkView* view = FindView(id);
    int group = 0;
    if (view != nullptr)
        group = DestroyViewGameObject(view);
    else
        NetworkError(nullptr, NetworkMessages::kRemoteDestroyMissingFormat, id.ToString().c_str());
    if (!IsServer())
        return;
    stream.ResetReadPointer();
    BroadcastRPC(NetworkInternalRPC::kNetworkDestroy, stream, call.sender, nullptr, group);
}
