// Network instantiation: a prefab cloned on every peer at once, named on the wire by its asset
// GUID, its network views given ids the caller allocated, the scripts of the new object told.
#include "Platform/RakNetKit/BitStream.h"
#include "Platform/RakNetKit/RPCFacility.h"
#include "Runtime/BaseClasses/Cloning/CloneObject.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Networking/NetworkLog.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkMessages.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Networking/RPCInvocation.h"
#include "Runtime/Networking/ValuePacker.h"
#include "Runtime/Transform/Transform.h"

namespace
{
constexpr uint8_t kGameObjectIndex = 0xFF;
// The least a view id costs in its compact form: what a count is checked against.
constexpr uint32_t kViewIDMinimumBits = 16;
constexpr int kMessageInfoMethod = 18;
} // namespace

// The fields of an instantiation's argument stream.
struct NetworkManager::InstantiationMessage
{
    int32_t group = 0;
    GUID asset;
    uint8_t componentIndex = kGameObjectIndex;
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    dynamic_array<NetworkViewID> viewIDs{kMemTempAlloc};
};

bool NetworkManager::ReadInstantiation(RakNetKit::BitStream& stream, InstantiationMessage& message)
{
    ValuePacker packer;
    packer.InitPlain(&stream, true);
    packer.SerializeInt(message.group);
    for (int i = 0; i < 4; ++i)
    {
        int32_t word = 0;
        packer.SerializeInt(word);
        message.asset.data[i] = static_cast<uint32_t>(word);
    }
    char index = 0;
    packer.SerializeChar(index);
    message.componentIndex = static_cast<uint8_t>(index);
    packer.SerializeVector3(message.position, -1.0f);
    packer.SerializeQuaternion(message.rotation, -1.0f);
    int32_t count = 0;
    packer.SerializeInt(count);
    // The count is the sender's: no array for more ids than the stream can hold.
    if (!packer.IsOK() || count < 0 || static_cast<uint64_t>(count) * kViewIDMinimumBits > stream.GetNumberOfUnreadBits())
        return false;
    message.viewIDs.resize_uninitialized(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        message.viewIDs[static_cast<size_t>(i)] = NetworkViewID();
        packer.SerializeViewID(message.viewIDs[static_cast<size_t>(i)]);
    }
    return packer.IsOK();
}

Object* NetworkManager::Instantiate(Object& prefab, const Vector3f& position, const Quaternionf& rotation, int group)
{
    if (m_PeerType == kDisconnected)
    {
        NetworkError(nullptr, "%s", NetworkMessages::kInstantiateNotConnected);
        return nullptr;
    }
    GameObject* gameObject = nullptr;
    Component* component = nullptr;
    if (prefab.IsDerivedFrom(g_GameObjectClassRecord))
    {
        gameObject = static_cast<GameObject*>(&prefab);
    }
    else if (prefab.IsDerivedFrom(g_ComponentClassRecord))
    {
        component = static_cast<Component*>(&prefab);
        gameObject = component->GetGameObject();
    }
    if (gameObject == nullptr)
    {
        NetworkError(nullptr, NetworkMessages::kInstantiateNotPrefabKindFormat, prefab.GetName());
        return nullptr;
    }
    auto found = m_PrefabToAsset.find(gameObject->GetInstanceID());
    if (found == m_PrefabToAsset.end())
    {
        NetworkError(nullptr, NetworkMessages::kInstantiateNotPrefabFormat, prefab.GetName());
        return nullptr;
    }
    const GUID asset = found->second;
    const int index = component != nullptr ? gameObject->GetComponentIndex(component) : kGameObjectIndex;

    Transform* root = static_cast<Transform*>(gameObject->FindComponentOfType(g_TransformClassRecord));
    int viewCount = 0;
    const NetworkViewID* unused = nullptr;
    if (root != nullptr)
        AssignViewIDsInHierarchy(*root, unused, viewCount, false);
    dynamic_array<NetworkViewID> ids(kMemTempAlloc);
    for (int i = 0; i < viewCount; ++i)
        ids.push_back(AllocateViewID());

    RakNetKit::BitStream stream;
    ValuePacker packer;
    packer.InitPlain(&stream, false);
    int32_t groupField = group;
    packer.SerializeInt(groupField);
    for (int i = 0; i < 4; ++i)
    {
        int32_t word = static_cast<int32_t>(asset.data[i]);
        packer.SerializeInt(word);
    }
    char indexField = static_cast<char>(index);
    packer.SerializeChar(indexField);
    Vector3f positionField = position;
    Quaternionf rotationField = rotation;
    packer.SerializeVector3(positionField, -1.0f);
    packer.SerializeQuaternion(rotationField, -1.0f);
    int32_t count = viewCount;
    packer.SerializeInt(count);
    for (NetworkViewID& id : ids)
        packer.SerializeViewID(id);

    // A server sends and buffers it with the first id; a client sends it to its server only.
    const NetworkViewID firstID = ids.empty() ? NetworkViewID() : ids[0];
    PerformRPC(NetworkInternalRPC::kNetworkInstantiate, kRPCOthers | kRPCBuffered, stream, firstID, group);

    stream.ResetReadPointer();
    return InstantiateFromStream(stream, GetInternalAddress(), GetNetworkTimeMS());
}

void NetworkManager::HandleNetworkInstantiateRPC(RakNetKit::RPCParameters* call)
{
    NetworkManager* manager = GetNetworkManagerIfExists();
    if (manager != nullptr && manager->GetPeer() == call->recipient)
        manager->HandleNetworkInstantiate(*call);
}

void NetworkManager::HandleNetworkInstantiate(const RakNetKit::RPCParameters& call)
{
    RakNetKit::BitStream stream(call.input, (call.numberOfBitsOfData + 7u) / 8u, false);
    int32_t group = 0;
    stream.Read(group);
    const PlayerRecord* record = FindPlayerRecordByAddress(call.sender);
    if (record == nullptr || (record->receivingGroups & NetworkGroupBit(group)) == 0)
    {
        NetworkInfo(nullptr, "%s", NetworkMessages::kInstantiateGroupDisabled);
        return;
    }
    const int32_t senderID = record->playerID;
    stream.ResetReadPointer();
    InstantiateFromStream(stream, call.sender, call.remoteTimestamp);
    stream.ResetReadPointer();
    if (IsNetworkFullLogged())
    {
        const AddressText sender(call.sender);
        NetworkLogFull(nullptr, NetworkMessages::kRelayRPCFormat, call.functionName, 2, sender.c_str());
    }
    if (!IsServer())
        return;
    const uint64_t timestamp = call.remoteTimestamp;
    BroadcastRPC(call.functionName, stream, call.sender, &timestamp, group);
    AddRPCToBuffer(call.functionName, senderID, NetworkViewID(), group, stream);
}

Object* NetworkManager::InstantiateFromStream(RakNetKit::BitStream& stream, const RakNetKit::SystemAddress& sender,
                                              uint64_t timestamp)
{
    InstantiationMessage message;
    if (!ReadInstantiation(stream, message))
    {
        NetworkError(nullptr, "%s", NetworkMessages::kInstantiateMalformed);
        return nullptr;
    }
    auto found = m_AssetToPrefab.find(message.asset);
    if (found == m_AssetToPrefab.end())
    {
        NetworkError(nullptr, "%s", NetworkMessages::kInstantiateAssetMissing);
        return nullptr;
    }
    Object* prefabObject = ReadObjectByInstanceID(found->second.instanceID);
    if (prefabObject == nullptr || !prefabObject->IsDerivedFrom(g_GameObjectClassRecord))
    {
        NetworkError(nullptr, "%s", NetworkMessages::kInstantiateNotAPrefab);
        return nullptr;
    }
    GameObject& prefab = *static_cast<GameObject*>(prefabObject);
    Object* source = &prefab;
    if (message.componentIndex != kGameObjectIndex)
    {
        if (message.componentIndex >= prefab.GetComponentCount())
        {
            NetworkError(nullptr, "%s", NetworkMessages::kInstantiateIndexOutOfBounds);
            return nullptr;
        }
        source = prefab.GetComponentAtIndex(message.componentIndex);
    }

    CloneRemapTable table;
    Object* clone = source != nullptr ? InstantiateObjectImpl(*source, nullptr, message.position, message.rotation, table)
                                      : nullptr;
    if (clone == nullptr)
        return nullptr;
    GameObject* cloneObject = clone->IsDerivedFrom(g_GameObjectClassRecord) ? static_cast<GameObject*>(clone)
                                                                             : static_cast<Component*>(clone)->GetGameObject();
    Transform* root = cloneObject != nullptr
                          ? static_cast<Transform*>(cloneObject->FindComponentOfType(g_TransformClassRecord))
                          : nullptr;
    if (root != nullptr)
    {
        const NetworkViewID* cursor = message.viewIDs.data();
        int remaining = static_cast<int>(message.viewIDs.size());
        AssignViewIDsInHierarchy(*root, cursor, remaining, true);
        if (remaining != 0)
            NetworkError(nullptr, "%s", NetworkMessages::kInstantiateViewCountMismatch);
    }
    const int32_t cloneID = clone->GetInstanceID();
    const int32_t rootID = root != nullptr ? root->GetInstanceID() : 0;
    AwakeClonedObjects(table);
    // Awakening runs scripts, which may destroy what was made.
    if (Transform* awakeRoot = static_cast<Transform*>(Object::FindByInstanceID(rootID)))
        CallOnNetworkInstantiate(*awakeRoot, timestamp, sender);
    return Object::FindByInstanceID(cloneID);
}

void NetworkManager::CallOnNetworkInstantiate(Transform& root, uint64_t timestamp, const RakNetKit::SystemAddress& sender)
{
    const int32_t rootID = root.GetInstanceID();
    if (GameObject* gameObject = root.GetGameObject())
    {
        dynamic_array<int32_t> components(kMemTempAlloc);
        for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Component* component = gameObject->GetComponentAtIndex(i);
            if (component != nullptr && component->IsDerivedFrom(g_MonoBehaviourClassRecord))
                components.push_back(component->GetInstanceID());
        }
        for (int32_t id : components)
        {
            MonoBehaviour* script = static_cast<MonoBehaviour*>(Object::FindByInstanceID(id));
            if (script == nullptr)
                continue;
            if (script->GetInstance() == nullptr)
            {
                NetworkError(script->GetGameObject(), NetworkMessages::kInstantiateMissingScriptFormat,
                             script->GetGameObject() != nullptr ? script->GetGameObject()->GetName() : "");
                continue;
            }
            const ScriptingMethod method = script->GetMethod(kMessageInfoMethod);
            if (method.IsNull())
                continue;
            RakNetKit::BitStream empty;
            UnpackAndInvokeRPC(*script, method, empty, sender, NetworkViewID(), timestamp, nullptr);
        }
    }
    // The scripts may have destroyed the hierarchy.
    Transform* still = static_cast<Transform*>(Object::FindByInstanceID(rootID));
    if (still == nullptr)
        return;
    dynamic_array<int32_t> children(kMemTempAlloc);
    for (size_t i = 0; i < still->GetChildrenCount(); ++i)
        children.push_back(still->GetChild(i)->GetInstanceID());
    for (int32_t id : children)
    {
        if (Transform* child = static_cast<Transform*>(Object::FindByInstanceID(id)))
            CallOnNetworkInstantiate(*child, timestamp, sender);
    }
}
