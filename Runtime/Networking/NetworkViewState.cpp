// How a network view's observed state travels: the recipients and their scope, initial states and
// updates, the state message, and its application on arrival. The observed kinds the player can
// synchronise today: transforms (local position, rotation and scale).
#include "Platform/RakNetKit/BitStream.h"
#include "Platform/RakNetKit/MessageIdentifiers.h"
#include "Platform/RakNetKit/RakPeerInterface.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Networking/NetworkLog.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkMessages.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Networking/ValuePacker.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// The single-precision values nearest to 0.00001 and 0.0001.
constexpr float kPositionDelta = 0.00001f;
constexpr float kRotationDelta = 0.0001f;

// Local position, rotation and scale in the packer's direction; read values are applied together.
// What a truncated message does not hold stays as the transform has it.
bool TransferTransformState(Transform& transform, ValuePacker& packer)
{
    Vector3f position = transform.GetLocalPosition();
    Quaternionf rotation = transform.GetLocalRotation();
    Vector3f scale = transform.GetLocalScale();
    packer.SerializeVector3(position, kPositionDelta);
    packer.SerializeQuaternion(rotation, kRotationDelta);
    packer.SerializeVector3(scale, kPositionDelta);
    if (packer.IsReading())
        transform.SetLocalPositionRotationScale(position, rotation, scale);
    return packer.HasChanged();
}

Transform* AsTransform(Component* component)
{
    return component != nullptr && component->IsDerivedFrom(g_TransformClassRecord) ? static_cast<Transform*>(component)
                                                                                       : nullptr;
}

struct Recipient
{
    RakNetKit::SystemAddress address;
    bool relayed;
};

// The message to one player: straight, or wrapped for the proxy to pass on.
bool SendStateTo(NetworkManager& manager, const RakNetKit::BitStream& message, const Recipient& recipient,
                 RakNetKit::PacketReliability reliability, bool initial)
{
    RakNetKit::RakPeerInterface* peer = manager.GetPeer();
    if (!recipient.relayed)
    {
        const bool sent = peer->Send(message, RakNetKit::HIGH_PRIORITY, reliability, 0, recipient.address, false);
        if (!sent)
            NetworkError(nullptr, "%s", initial ? NetworkMessages::kInitialSendFailed : NetworkMessages::kStateSendFailed);
        return sent;
    }
    RakNetKit::BitStream wrapped;
    wrapped.Write(static_cast<uint8_t>(kProxyForwardToClient));
    wrapped.Write(recipient.address);
    wrapped.WriteBits(message.GetData(), message.GetNumberOfBitsUsed(), false);
    if (IsNetworkFullLogged())
    {
        const AddressText destination(recipient.address);
        NetworkLogFull(nullptr, initial ? NetworkMessages::kInitialStateRelayFormat : NetworkMessages::kStateRelayFormat,
                       destination.c_str());
    }
    const bool sent =
        peer->Send(wrapped, RakNetKit::HIGH_PRIORITY, reliability, 0, manager.GetProxyAddress(), false);
    if (!sent)
        NetworkError(nullptr, "%s",
                     initial ? NetworkMessages::kRelayedInitialSendFailed : NetworkMessages::kRelayedStateSendFailed);
    return sent;
}
} // namespace

bool NetworkView::WriteStateMessage(RakNetKit::BitStream& stream, dynamic_array<uint8_t>* newState,
                                    const uint8_t* previousState, uint32_t previousSize, uint8_t messageID)
{
    Component* observed = GetObserved();
    NetworkManager* manager = GetNetworkManagerIfExists();
    stream.Reset();
    if (manager != nullptr && manager->GetUseProxy() && manager->IsClient())
        stream.Write(static_cast<uint8_t>(kProxyForwardFromClient));
    stream.Write(static_cast<uint8_t>(RakNetKit::ID_TIMESTAMP));
    stream.Write(GetNetworkTimeMS());
    stream.Write(messageID);
    m_ViewID.Write(stream);

    ValuePacker packer;
    if (newState != nullptr)
        packer.Init(&stream, newState, previousState, previousSize, false);
    else
        packer.InitPlain(&stream, false);

    if (Transform* transform = AsTransform(observed))
        return TransferTransformState(*transform, packer);
    if (observed != nullptr)
        NetworkError(this, NetworkMessages::kUnsupportedObservedFormat, observed->GetClassName());
    return false;
}

void NetworkView::SendState(const RakNetKit::SystemAddress& address, bool broadcast)
{
    NetworkManager* manager = GetNetworkManagerIfExists();
    if (manager == nullptr || manager->GetPeer() == nullptr)
        return;
    const dynamic_array<PlayerRecord> players = manager->GetPlayerRecords();
    const bool client = manager->IsClient();

    dynamic_array<Recipient> updates(kMemTempAlloc);
    dynamic_array<Recipient> initials(kMemTempAlloc);
    for (const PlayerRecord& player : players)
    {
        if (!client)
        {
            const bool addressed = broadcast ? player.address != address : player.address == address;
            if (!addressed || !manager->IsSendingEnabledForAddress(player.address, m_Group))
                continue;
        }
        const uint32_t slot = player.scopeSlot;
        if (slot < m_InScope.Size())
        {
            if (!m_InScope.Get(slot))
                continue;
        }
        else
        {
            m_InScope.Resize(slot + 1, false);
            m_InScope.Set(slot, true);
            if (IsNetworkInfoLogged())
                NetworkInfo(this, NetworkMessages::kNewScopeFormat, static_cast<int>(slot), "in",
                            m_ViewID.ToString().c_str());
        }
        const Recipient recipient = {player.address, player.relayedThroughProxy != 0};
        if (m_InitialStateSent.Get(slot))
        {
            updates.push_back(recipient);
            continue;
        }
        initials.push_back(recipient);
        if (slot < m_InitialStateSent.Size())
        {
            m_InitialStateSent.Set(slot, true);
            NetworkInfo(this, NetworkMessages::kInitialStateSentFormat, static_cast<int>(slot));
        }
        else
        {
            m_InitialStateSent.Resize(slot + 1, false);
            m_InitialStateSent.Set(slot, true);
        }
    }

    const bool delta = m_StateSynchronization == kSyncReliableDelta;
    const char* broadcastWord = broadcast ? "on" : "off";
    RakNetKit::BitStream message;
    if (!updates.empty())
    {
        dynamic_array<uint8_t> newState(kMemNetwork);
        const bool changed =
            delta ? WriteStateMessage(message, &newState, m_LastSentState.data(),
                                      static_cast<uint32_t>(m_LastSentState.size()), kStateUpdate)
                  : WriteStateMessage(message, nullptr, nullptr, 0, kStateUpdate);
        if (changed)
        {
            const RakNetKit::PacketReliability reliability =
                delta ? RakNetKit::RELIABLE_ORDERED : RakNetKit::UNRELIABLE_SEQUENCED;
            for (const Recipient& recipient : updates)
                SendStateTo(*manager, message, recipient, reliability, false);
            if (IsNetworkFullLogged())
                NetworkLogFull(this, NetworkMessages::kSendingStateUpdateFormat, broadcastWord,
                               m_ViewID.ToString().c_str());
            // The delta base moves without a copy.
            m_LastSentState.swap(newState);
        }
    }
    if (!initials.empty())
    {
        dynamic_array<uint8_t> newState(kMemNetwork);
        if (delta)
            WriteStateMessage(message, &newState, nullptr, 0, kStateInitial);
        else
            WriteStateMessage(message, nullptr, nullptr, 0, kStateInitial);
        for (const Recipient& recipient : initials)
            SendStateTo(*manager, message, recipient, RakNetKit::RELIABLE_ORDERED, true);
        if (IsNetworkFullLogged())
            NetworkLogFull(this, NetworkMessages::kSendingInitialStateFormat, broadcastWord,
                           m_ViewID.ToString().c_str());
        m_LastSentState.swap(newState);
    }
}

void NetworkView::ApplyStateMessage(RakNetKit::BitStream& stream, const NetworkMessageInfo& info, uint8_t messageID)
{
    (void)info;
    const bool delta = m_StateSynchronization == kSyncReliableDelta;
    if (messageID == kStateInitial)
    {
        m_HasReceivedInitialState = true;
        m_LastReceivedState.clear();
    }
    else if (!m_HasReceivedInitialState && delta)
    {
        NetworkError(this, NetworkMessages::kNoInitialStateFormat, m_ViewID.ToString().c_str());
        return;
    }

    dynamic_array<uint8_t> newState(kMemNetwork);
    ValuePacker packer;
    if (delta)
    {
        newState.resize(m_LastReceivedState.size(), static_cast<uint8_t>(0));
        packer.Init(&stream, &newState, m_LastReceivedState.data(), static_cast<uint32_t>(m_LastReceivedState.size()),
                    true);
    }
    else
    {
        packer.InitPlain(&stream, true);
    }

    Component* observed = GetObserved();
    if (Transform* transform = AsTransform(observed))
        TransferTransformState(*transform, packer);
    else if (observed != nullptr)
        LogNetworkErrorAlways(this, "%s", NetworkMessages::kObservedNotSupported);
    else
        EmitLogMessage(NetworkMessages::kObservedMissing, 0, "", 0, kLogModeLog, GetInstanceID(), 0, 0);

    if (IsNetworkFullLogged())
        NetworkLogFull(this, NetworkMessages::kReceivedStateFormat, m_ViewID.ToString().c_str());
    // Whatever was read is applied; the packer's ok flag is not consulted.
    m_LastReceivedState.swap(newState);
}
