// How a network view's observed state travels: the recipients and their scope, initial states and
// updates, the state message, and its application on arrival. The observed kinds: rigid bodies and
// animations through their modules' interfaces (nothing without the module), transforms (local
// position, rotation and scale) and scripts through "OnSerializeNetworkView".
#include "Platform/RakNetKit/BitStream.h"
#include "Platform/RakNetKit/MessageIdentifiers.h"
#include "Platform/RakNetKit/RakPeerInterface.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Networking/NetworkLog.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkMessages.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Networking/ValuePacker.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Transform/Transform.h"


namespace
{
// The single-precision values nearest to 0.00001, 0.0001 and 0.01.
constexpr float kPositionDelta = 0.00001f;
constexpr float kRotationDelta = 0.0001f;
constexpr float kAnimationDelta = 0.01f;
// The classes of the modules' observed kinds: fixed numbers, whether or not the module is there.
constexpr int32_t kRigidbodyClassID = 54;
constexpr int32_t kAnimationClassID = 111;
constexpr int kOnSerializeNetworkViewMethod = 17;

enum ObservedKind
{
    kObservedNone,
    kObservedRigidbody,
    kObservedTransform,
    kObservedAnimation,
    kObservedScript,
    kObservedUnsupported,
};

bool HasClassInChain(const ClassRecord* record, int32_t classID)
{
    for (; record != nullptr; record = record->base)
    {
        if (record->classID == classID)
            return true;
    }
    return false;
}

// The first matching kind in the order rigid body, transform, animation, script.
ObservedKind ClassifyObserved(const Component* observed)
{
    if (observed == nullptr)
        return kObservedNone;
    // Transforms are what views observe most; no transform is a body.
    if (observed->IsDerivedFrom(g_TransformClassRecord))
        return kObservedTransform;
    const ClassRecord* record = observed->GetClassRecord();
    if (HasClassInChain(record, kRigidbodyClassID))
        return kObservedRigidbody;
    if (HasClassInChain(record, kAnimationClassID))
        return kObservedAnimation;
    if (observed->IsDerivedFrom(g_MonoBehaviourClassRecord))
        return kObservedScript;
    return kObservedUnsupported;
}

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

// The body's state through the physics module; a truncated message applies the body's current
// values for what it did not hold.
bool SerializeRigidbodyState(Component& body, ValuePacker& packer)
{
    PhysicsInterface* physics = GetPhysicsInterface();
    if (physics == nullptr)
        return false;
    RigidbodyState state = {};
    physics->GetRigidbodyState(body, state);
    Vector3f position(state.position[0], state.position[1], state.position[2]);
    Quaternionf rotation(state.rotation[0], state.rotation[1], state.rotation[2], state.rotation[3]);
    Vector3f velocity(state.velocity[0], state.velocity[1], state.velocity[2]);
    Vector3f angularVelocity(state.angularVelocity[0], state.angularVelocity[1], state.angularVelocity[2]);
    packer.SerializeVector3(position, kPositionDelta);
    packer.SerializeQuaternion(rotation, kRotationDelta);
    packer.SerializeVector3(velocity, kPositionDelta);
    packer.SerializeVector3(angularVelocity, kPositionDelta);
    if (packer.IsReading())
    {
        const RigidbodyState read = {{position.x, position.y, position.z},
                                     {rotation.x, rotation.y, rotation.z, rotation.w},
                                     {velocity.x, velocity.y, velocity.z},
                                     {angularVelocity.x, angularVelocity.y, angularVelocity.z}};
        physics->SetRigidbodyState(body, read);
    }
    return packer.HasChanged();
}

// Every animation state of the component through the animation module, in its order; both peers
// must have the same states. Reading starts from the current states, so that a truncated message
// keeps what it lacks.
bool SerializeAnimationState(Component& animation, ValuePacker& packer)
{
    AnimationInterface* module = GetAnimationInterface();
    if (module == nullptr)
        return false;
    const int count = module->GetAnimationStateCount(animation);
    if (count <= 0)
        return packer.HasChanged();
    dynamic_array<AnimationStateNetworkRecord> records(static_cast<size_t>(count), kMemTempAlloc);
    module->GetAnimationStates(animation, records.data(), count);
    for (AnimationStateNetworkRecord& record : records)
    {
        bool enabled = record.enabled != 0;
        packer.SerializeBool(enabled);
        record.enabled = enabled ? 1 : 0;
        packer.SerializeFloat(record.weight, kAnimationDelta);
        packer.SerializeFloat(record.time, kAnimationDelta);
    }
    if (packer.IsReading())
        module->SetAnimationStates(animation, records.data(), count);
    return packer.HasChanged();
}

// "OnSerializeNetworkView" with a managed BitStream over the packer; the packer is taken away again
// after the call, so that a stream the script kept refuses every later use.
bool SerializeScriptState(MonoBehaviour& script, ValuePacker& packer, const NetworkMessageInfo& info)
{
    GameObject* gameObject = script.GetGameObject();
    ScriptingObjectPtr instance = script.GetInstance();
    const ScriptingMethod method = script.GetMethod(kOnSerializeNetworkViewMethod);
    ScriptingClassPtr bitStreamClass = GetCoreManagedClasses().bitStream;
    if (gameObject == nullptr || !gameObject->IsActive() || instance == nullptr || method.IsNull() ||
        bitStreamClass == nullptr)
        return false;
    ScriptingObjectPtr stream = ScriptingObjectNew(bitStreamClass);
    if (stream == nullptr)
        return false;
    SetScriptingRecordPointer(stream, &packer);
    NetworkMessageInfo argumentInfo = info;
    ManagedMethodCall call;
    call.InitWithTarget(instance, method);
    call.contextInstanceID = script.GetInstanceID();
    call.arguments.AddObject(stream);
    call.arguments.AddPointer(&argumentInfo);
    call.AdjustArgumentCount();
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(exception);
    SetScriptingRecordPointer(stream, nullptr);
    return packer.HasChanged();
}

// The observed component's state in the packer's direction.
bool SerializeObservedState(ObservedKind kind, Component& observed, ValuePacker& packer, const NetworkMessageInfo& info)
{
    switch (kind)
    {
    case kObservedRigidbody: return SerializeRigidbodyState(observed, packer);
    case kObservedTransform: return TransferTransformState(static_cast<Transform&>(observed), packer);
    case kObservedAnimation: return SerializeAnimationState(observed, packer);
    case kObservedScript: return SerializeScriptState(static_cast<MonoBehaviour&>(observed), packer, info);
    default: return false;
    }
}

// The manager's state stream for one send, or a stream of the send's own while another send holds it.
class StateStreamLease
{
public:
    explicit StateStreamLease(NetworkManager& manager) : m_Manager(manager), m_Taken(manager.TakeStateStream()) {}
    ~StateStreamLease()
    {
        if (m_Taken != nullptr)
            m_Manager.ReturnStateStream();
    }
    StateStreamLease(const StateStreamLease&) = delete;
    StateStreamLease& operator=(const StateStreamLease&) = delete;

    RakNetKit::BitStream& Stream() { return m_Taken != nullptr ? *m_Taken : m_Own; }

private:
    NetworkManager& m_Manager;
    RakNetKit::BitStream* m_Taken;
    RakNetKit::BitStream m_Own;
};

// A proxied player's message, wrapped for the proxy to pass on.
bool SendRelayedStateTo(NetworkManager& manager, const RakNetKit::BitStream& message,
                        const RakNetKit::SystemAddress& address, RakNetKit::PacketReliability reliability, bool initial)
{
    RakNetKit::BitStream wrapped;
    wrapped.Write(static_cast<uint8_t>(kProxyForwardToClient));
    wrapped.Write(address);
    wrapped.WriteBits(message.GetData(), message.GetNumberOfBitsUsed(), false);
    if (IsNetworkFullLogged())
    {
        const AddressText destination(address);
        NetworkLogFull(nullptr, initial ? NetworkMessages::kInitialStateRelayFormat : NetworkMessages::kStateRelayFormat,
                       destination.c_str());
    }
    const bool sent =
        manager.GetPeer()->Send(wrapped, RakNetKit::HIGH_PRIORITY, reliability, 0, manager.GetProxyAddress(), false);
    if (!sent)
        NetworkError(nullptr, "%s",
                     initial ? NetworkMessages::kRelayedInitialSendFailed : NetworkMessages::kRelayedStateSendFailed);
    return sent;
}

// The message to one player: straight, or wrapped for the proxy to pass on.
inline bool SendStateTo(NetworkManager& manager, RakNetKit::RakPeerInterface& peer, const RakNetKit::BitStream& message,
                        const PlayerRecord& player, RakNetKit::PacketReliability reliability, bool initial)
{
    if (player.relayedThroughProxy == 0)
    {
        const bool sent = peer.Send(message, RakNetKit::HIGH_PRIORITY, reliability, 0, player.address, false);
        if (!sent)
            NetworkError(nullptr, "%s", initial ? NetworkMessages::kInitialSendFailed : NetworkMessages::kStateSendFailed);
        return sent;
    }
    return SendRelayedStateTo(manager, message, player.address, reliability, initial);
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

    const ObservedKind kind = ClassifyObserved(observed);
    if (kind == kObservedUnsupported)
    {
        NetworkError(this, NetworkMessages::kUnsupportedObservedFormat, observed->GetClassName());
        return false;
    }
    if (kind == kObservedNone)
        return false;
    NetworkMessageInfo info;
    info.timestamp = -1.0;
    info.sender = -1;
    info.viewID = m_ViewID;
    return SerializeObservedState(kind, *observed, packer, info);
}

void NetworkView::SendState(const RakNetKit::SystemAddress& address, bool broadcast)
{
    NetworkManager* manager = GetNetworkManagerIfExists();
    if (manager == nullptr || manager->GetPeer() == nullptr)
        return;
    RakNetKit::RakPeerInterface& peer = *manager->GetPeer();
    // Sending calls no script, so the players stay as they are while they are walked.
    const dynamic_array<PlayerRecord>& players = manager->GetPlayers();
    const bool client = manager->IsClient();

    // What each player gets, in the players' order: the update goes out first, then the initial
    // state to the players new to the view. Kept in place of a recipient list, which cost a copy
    // and a reorder per player.
    enum : uint8_t { kSkip, kUpdate, kInitial };
    const size_t playerCount = players.size();
    uint8_t localKinds[64];
    dynamic_array<uint8_t> heapKinds(kMemTempAlloc);
    uint8_t* kinds = localKinds;
    if (playerCount > sizeof(localKinds))
    {
        heapKinds.resize_uninitialized(playerCount);
        kinds = heapKinds.data();
    }
    size_t updateCount = 0;
    size_t initialCount = 0;
    const uint32_t groupBit = NetworkGroupBit(m_Group);
    // The low slots in scope that already had their initial state, tested in one go: bits are only
    // ever set below, so a player found here needs nothing more.
    const uint64_t served = m_InScope.FirstBits64() & m_InitialStateSent.FirstBits64();
    for (size_t i = 0; i < playerCount; ++i)
    {
        const PlayerRecord& player = players[i];
        kinds[i] = kSkip;
        if (!client)
        {
            const bool addressed = broadcast ? player.address != address : player.address == address;
            // The record's own mask: a look-up by its address would find this record again.
            if (!addressed || (player.sendingGroups & groupBit) == 0)
                continue;
        }
        const uint32_t slot = player.scopeSlot;
        if (slot < 64 && ((served >> slot) & 1u) != 0)
        {
            kinds[i] = kUpdate;
            ++updateCount;
            continue;
        }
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
        if (m_InitialStateSent.Get(slot))
        {
            kinds[i] = kUpdate;
            ++updateCount;
            continue;
        }
        kinds[i] = kInitial;
        ++initialCount;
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
    StateStreamLease lease(*manager);
    RakNetKit::BitStream& message = lease.Stream();
    if (updateCount != 0)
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
            for (size_t i = 0; i < playerCount; ++i)
                if (kinds[i] == kUpdate)
                    SendStateTo(*manager, peer, message, players[i], reliability, false);
            if (IsNetworkFullLogged())
                NetworkLogFull(this, NetworkMessages::kSendingStateUpdateFormat, broadcastWord,
                               m_ViewID.ToString().c_str());
            // The delta base moves without a copy.
            m_LastSentState.swap(newState);
        }
    }
    if (initialCount != 0)
    {
        dynamic_array<uint8_t> newState(kMemNetwork);
        if (delta)
            WriteStateMessage(message, &newState, nullptr, 0, kStateInitial);
        else
            WriteStateMessage(message, nullptr, nullptr, 0, kStateInitial);
        for (size_t i = 0; i < playerCount; ++i)
            if (kinds[i] == kInitial)
                SendStateTo(*manager, peer, message, players[i], RakNetKit::RELIABLE_ORDERED, true);
        if (IsNetworkFullLogged())
            NetworkLogFull(this, NetworkMessages::kSendingInitialStateFormat, broadcastWord,
                           m_ViewID.ToString().c_str());
        m_LastSentState.swap(newState);
    }
}

void NetworkView::ApplyStateMessage(RakNetKit::BitStream& stream, const NetworkMessageInfo& info, uint8_t messageID)
{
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
    const ObservedKind kind = ClassifyObserved(observed);
    if (kind == kObservedUnsupported)
        LogNetworkErrorAlways(this, "%s", NetworkMessages::kObservedNotSupported);
    else if (kind == kObservedNone)
        EmitLogMessage(NetworkMessages::kObservedMissing, 0, "", 0, kLogModeLog, GetInstanceID(), 0, 0);
    else
        SerializeObservedState(kind, *observed, packer, info);

    if (IsNetworkFullLogged())
        NetworkLogFull(this, NetworkMessages::kReceivedStateFormat, m_ViewID.ToString().c_str());
    // Whatever was read is applied; the packer's ok flag is not consulted.
    m_LastReceivedState.swap(newState);
}
