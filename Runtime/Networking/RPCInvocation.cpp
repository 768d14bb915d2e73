// Script RPCs: sending from a view, checking and packing the arguments against the declaration,
// and on arrival finding, unpacking and invoking the method on every script that declares it.
#include "Runtime/Networking/RPCInvocation.h"

#include "Platform/RakNetKit/BitStream.h"
#include "Platform/RakNetKit/RPCFacility.h"
#include "Platform/RakNetKit/StringCompressor.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Networking/NetworkLog.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkMessages.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Networking/ValuePacker.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <string>

namespace
{
// The scripting runtime's type codes of the parameter types that can travel.
enum RPCTypeCode : int32_t
{
    kTypeBoolean = 2,
    kTypeByte = 5,
    kTypeInt = 8,
    kTypeFloat = 12,
    kTypeString = 14,
    kTypeValueType = 17,
    kTypeArray = 29,
};

constexpr uint32_t kStringLimit = RakNetKit::StringCompressor::kDefaultLimit;
// Room for the value arguments of one call: each at most 24 bytes (the message info), 4-aligned.
constexpr size_t kScratchBytes = 1024;
constexpr uint32_t kModeBits = 3;

// The engine value types an argument or array element may be, by the core class table.
enum ValueKind
{
    kNotSendable,
    kNetworkPlayer,
    kNetworkViewIDValue,
    kVector3,
    kQuaternion,
    kMessageInfo,
};

ValueKind ValueKindOf(ScriptingClassPtr klass)
{
    const CoreManagedClasses& core = GetCoreManagedClasses();
    if (klass == nullptr)
        return kNotSendable;
    if (klass == core.networkPlayer)
        return kNetworkPlayer;
    if (klass == core.networkViewID)
        return kNetworkViewIDValue;
    if (klass == core.vector3)
        return kVector3;
    if (klass == core.quaternion)
        return kQuaternion;
    if (klass == core.networkMessageInfo)
        return kMessageInfo;
    return kNotSendable;
}

ScriptingClassPtr ElementClassOf(ScriptingClassPtr arrayClass)
{
    return arrayClass != nullptr ? GetMonoRuntimeFunctions().mono_class_get_element_class(arrayClass) : nullptr;
}

int32_t TypeCodeOfClass(ScriptingClassPtr klass)
{
    ScriptingTypePtr type = klass != nullptr ? ScriptingClassGetType(klass) : nullptr;
    return type != nullptr ? ScriptingTypeGetType(type) : 0;
}

// The bytes one element of a sendable array takes, as it lies in memory; 0 for an unsendable one.
uint32_t ElementSize(ScriptingClassPtr elementClass)
{
    switch (TypeCodeOfClass(elementClass))
    {
    case kTypeBoolean:
    case kTypeByte: return 1;
    case kTypeInt:
    case kTypeFloat: return 4;
    case kTypeValueType:
        switch (ValueKindOf(elementClass))
        {
        case kNetworkPlayer: return sizeof(int32_t);
        case kNetworkViewIDValue: return sizeof(NetworkViewID);
        case kVector3: return sizeof(Vector3f);
        case kQuaternion: return sizeof(Quaternionf);
        default: return 0;
        }
    default: return 0;
    }
}

std::string TypeName(ScriptingTypePtr type)
{
    if (type == nullptr)
        return std::string();
    char* name = ScriptingTypeGetName(type);
    std::string text = name != nullptr ? name : "";
    if (name != nullptr)
        GetMonoRuntimeFunctions().g_free(name);
    return text;
}

const char* MethodName(ScriptingMethod method)
{
    const char* name = ScriptingMethodGetName(method);
    return name != nullptr ? name : "";
}

template<class T>
T Unboxed(ScriptingObjectPtr boxed)
{
    T value;
    memcpy(&value, ScriptingObjectUnbox(boxed), sizeof(T));
    return value;
}

// A bump allocator over a stack buffer: every value argument of one call, 4-byte aligned.
class ArgumentScratch
{
public:
    void* Take(size_t size)
    {
        const size_t aligned = (m_Used + 3u) & ~static_cast<size_t>(3u);
        if (aligned + size > sizeof(m_Bytes))
            return nullptr;
        m_Used = aligned + size;
        return m_Bytes + aligned;
    }

private:
    alignas(8) unsigned char m_Bytes[kScratchBytes];
    size_t m_Used = 0;
};

bool IsScript(const Object* object)
{
    return object != nullptr && object->IsDerivedFrom(g_MonoBehaviourClassRecord);
}

// The instance ids of the game object's components: scripts that run may change the list.
dynamic_array<int32_t> ComponentIDs(const GameObject& gameObject)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (Component* component = gameObject.GetComponentAtIndex(i))
            ids.push_back(component->GetInstanceID());
    }
    return ids;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Strings and arrays

bool IsSupportedRPCArrayElement(ScriptingClassPtr elementClass)
{
    // Arrays of strings have no wire form: they are refused.
    return ElementSize(elementClass) != 0;
}

ScriptingStringPtr ReadRPCString(RakNetKit::BitStream& stream)
{
    char text[kStringLimit];
    if (!RakNetKit::StringCompressor::DecodeString(text, sizeof(text), stream))
        return nullptr;
    return ScriptingStringNew(text);
}

void WriteRPCString(RakNetKit::BitStream& stream, ScriptingStringPtr string)
{
    const std::string text = ScriptingStringToUtf8(string);
    if (text.size() > kStringLimit - 1)
        NetworkError(nullptr, "%s", NetworkMessages::kRPCStringTooLong);
    RakNetKit::StringCompressor::EncodeString(text.c_str(), kStringLimit, stream);
}

// ---------------------------------------------------------------------------------------------
// Sending

void NetworkView::SendRPC(const char* name, int mode, ScriptingObject* arguments)
{
    NetworkManager* manager = GetNetworkManagerIfExists();
    if (manager == nullptr || manager->GetPeerType() == kDisconnected)
    {
        NetworkError(this, "%s", NetworkMessages::kRPCNotConnected);
        return;
    }
    if (!manager->IsSendingGroupEnabled(m_Group))
    {
        NetworkInfo(this, NetworkMessages::kRPCSendGroupDisabledFormat, name);
        return;
    }
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return;
    RakNetKit::BitStream stream;
    m_ViewID.Write(stream);
    const uint8_t modeBits = static_cast<uint8_t>(mode & 7);
    stream.WriteBits(&modeBits, kModeBits, true);
    const uint32_t headerBits = stream.GetNumberOfBitsUsed();
    if (!PackRPCArguments(*gameObject, name, stream, arguments, *this))
        return;
    if ((mode & 3) == kRPCAll)
    {
        stream.SetReadOffset(headerBits);
        InvokeRPCOnGameObject(*gameObject, name, stream, manager->GetInternalAddress(), m_ViewID, GetNetworkTimeMS(),
                              this);
    }
    stream.ResetReadPointer();
    manager->PerformRPC(name, mode, stream, m_ViewID, m_Group);
}

void NetworkView::SendRPCToPlayer(const char* name, int targetPlayerID, ScriptingObject* arguments)
{
    NetworkManager* manager = GetNetworkManagerIfExists();
    if (manager == nullptr || manager->GetPeerType() == kDisconnected)
    {
        NetworkError(this, "%s", NetworkMessages::kRPCNotConnected);
        return;
    }
    if (!manager->IsSendingGroupEnabled(m_Group))
    {
        NetworkInfo(this, NetworkMessages::kRPCSendGroupDisabledFormat, name);
        return;
    }
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return;
    RakNetKit::BitStream stream;
    m_ViewID.Write(stream);
    const uint8_t modeBits = kRPCOnePlayer;
    stream.WriteBits(&modeBits, kModeBits, true);
    const PlayerRecord* destination = manager->FindPlayerRecord(targetPlayerID);
    if (destination != nullptr)
    {
        stream.Write0();
    }
    else if (manager->IsClient())
    {
        stream.Write1();
        stream.Write(static_cast<int32_t>(targetPlayerID));
        destination = manager->FindPlayerRecord(0);
    }
    else
    {
        NetworkError(this, "%s", NetworkMessages::kRPCTargetNotConnected);
        return;
    }
    if (destination == nullptr || !PackRPCArguments(*gameObject, name, stream, arguments, *this))
        return;
    const PlayerRecord target = *destination;
    manager->SendRPCToPlayer(name, target, stream, m_Group);
}

bool PackRPCArguments(GameObject& gameObject, const char* name, RakNetKit::BitStream& stream,
                      ScriptingArrayPtr arguments, NetworkView& view)
{
    bool found = false;
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (!IsScript(component))
            continue;
        MonoBehaviour& script = *static_cast<MonoBehaviour*>(component);
        ScriptingMethod method;
        const int result = FindRPCMethod(script, name, method);
        if (result == 0)
            continue;
        if (result < 0)
            return false;
        // Every script that declares the method must take the arguments; they are written once.
        if (!CheckAndPackRPCArguments(script, method, stream, arguments, view, !found))
            return false;
        found = true;
    }
    if (!found)
    {
        NetworkError(&view, NetworkMessages::kRPCSendMissingFunctionFormat, name, gameObject.GetName());
        return false;
    }
    return true;
}

bool CheckAndPackRPCArguments(MonoBehaviour& script, ScriptingMethod method, RakNetKit::BitStream& stream,
                              ScriptingArrayPtr arguments, NetworkView& view, bool write)
{
    (void)script;
    const char* name = MethodName(method);
    const int declared = ScriptingMethodParamCount(method);
    const ptrdiff_t supplied = static_cast<ptrdiff_t>(GetScriptingArraySize(arguments));
    if (declared != supplied && declared != supplied + 1)
    {
        NetworkError(&view, NetworkMessages::kRPCParameterCountFormat, name, declared, supplied);
        return false;
    }
    ValuePacker packer;
    packer.InitPlain(&stream, false);
    for (int i = 0; i < declared; ++i)
    {
        ScriptingTypePtr type = ScriptingMethodGetParamType(method, i);
        const int32_t code = type != nullptr ? ScriptingTypeGetType(type) : 0;
        ScriptingClassPtr klass = type != nullptr ? ScriptingTypeToClass(type) : nullptr;
        if (i == supplied)
        {
            if (code == kTypeValueType && ValueKindOf(klass) == kMessageInfo)
                return true;
            NetworkError(&view, NetworkMessages::kRPCParameterCountInfoFormat, name, declared, supplied);
            return false;
        }
        ScriptingObjectPtr argument = GetScriptingArrayElementRef(arguments, static_cast<uintptr_t>(i));
        if (argument == nullptr)
        {
            NetworkError(&view, NetworkMessages::kRPCParameterNullFormat, name, i);
            return false;
        }
        ScriptingClassPtr argumentClass = ScriptingObjectGetClass(argument);
        ScriptingTypePtr argumentType = ScriptingClassGetType(argumentClass);
        const int32_t argumentCode = argumentType != nullptr ? ScriptingTypeGetType(argumentType) : 0;
        if (argumentCode != code || (code == kTypeValueType && argumentClass != klass))
        {
            NetworkError(&view, NetworkMessages::kRPCParameterMismatchFormat, name, i, TypeName(type).c_str(),
                         TypeName(argumentType).c_str());
            return false;
        }
        const ValueKind kind = code == kTypeValueType ? ValueKindOf(klass) : kNotSendable;
        const bool supported = code == kTypeBoolean || code == kTypeInt || code == kTypeFloat || code == kTypeString ||
                               (code == kTypeValueType && kind != kNotSendable && kind != kMessageInfo) ||
                               (code == kTypeArray && IsSupportedRPCArrayElement(ElementClassOf(klass)));
        if (!supported)
        {
            NetworkError(&view, NetworkMessages::kRPCParameterUnsupportedFormat, name, i, TypeName(type).c_str());
            return false;
        }
        if (!write)
            continue;
        switch (code)
        {
        case kTypeBoolean:
        {
            bool value = Unboxed<uint8_t>(argument) != 0;
            packer.SerializeBool(value);
            break;
        }
        case kTypeInt:
        {
            int32_t value = Unboxed<int32_t>(argument);
            packer.SerializeInt(value);
            break;
        }
        case kTypeFloat:
        {
            float value = Unboxed<float>(argument);
            packer.SerializeFloat(value, -1.0f);
            break;
        }
        case kTypeString: WriteRPCString(stream, argument); break;
        case kTypeValueType:
            if (kind == kNetworkPlayer)
            {
                int32_t player = Unboxed<int32_t>(argument);
                packer.SerializeInt(player);
            }
            else if (kind == kNetworkViewIDValue)
            {
                NetworkViewID id = Unboxed<NetworkViewID>(argument);
                packer.SerializeViewID(id);
            }
            else if (kind == kVector3)
            {
                Vector3f vector = Unboxed<Vector3f>(argument);
                packer.SerializeVector3(vector, -1.0f);
            }
            else
            {
                Quaternionf rotation = Unboxed<Quaternionf>(argument);
                packer.SerializeQuaternion(rotation, -1.0f);
            }
            break;
        case kTypeArray:
        {
            int32_t count = static_cast<int32_t>(GetScriptingArraySize(argument));
            packer.SerializeInt(count);
            const uint32_t bytes = static_cast<uint32_t>(count) * ElementSize(ElementClassOf(klass));
            if (bytes > 0)
                stream.WriteBytes(GetScriptingArrayFirstElementPtr(argument), bytes);
            break;
        }
        default: break;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Arrival

int FindRPCMethod(MonoBehaviour& script, const char* name, ScriptingMethod& method)
{
    if (!IsScript(&script))
    {
        NetworkError(nullptr, "%s", NetworkMessages::kRPCObservedNotScript);
        return -1;
    }
    if (script.GetInstance() == nullptr)
    {
        NetworkError(nullptr, NetworkMessages::kRPCScriptNotLoadedFormat, name);
        return -1;
    }
    ScriptingClassPtr klass = script.GetScriptClass();
    method = FindManagedMethodInHierarchy(klass, name, 0);
    if (method.IsNull())
        return 0;
    if (ScriptingMethodHasAttribute(method, GetCoreManagedClasses().rpc))
        return 1;
    NetworkError(nullptr, NetworkMessages::kRPCNoAttributeFormat, name, ScriptingClassGetName(klass));
    return -1;
}

bool InvokeRPCOnGameObject(GameObject& gameObject, const char* name, RakNetKit::BitStream& stream,
                           const RakNetKit::SystemAddress& sender, const NetworkViewID& viewID, uint64_t timestamp,
                           NetworkView* view)
{
    const uint32_t start = stream.GetReadOffset();
    const int32_t gameObjectID = gameObject.GetInstanceID();
    const dynamic_array<int32_t> components = ComponentIDs(gameObject);
    bool found = false;
    for (int32_t id : components)
    {
        Object* component = Object::FindByInstanceID(id);
        if (!IsScript(component))
            continue;
        MonoBehaviour& script = *static_cast<MonoBehaviour*>(component);
        ScriptingMethod method;
        const int result = FindRPCMethod(script, name, method);
        if (result == 0)
            continue;
        if (result < 0)
            return false;
        found = true;
        stream.SetReadOffset(start);
        if (!UnpackAndInvokeRPC(script, method, stream, sender, viewID, timestamp, view))
            return false;
    }
    if (!found)
    {
        // The scripts may have destroyed their game object meanwhile.
        const Object* still = Object::FindByInstanceID(gameObjectID);
        NetworkError(view, NetworkMessages::kRPCInvokeMissingFunctionFormat, name, still != nullptr ? still->GetName() : "");
        return false;
    }
    return true;
}

bool UnpackAndInvokeRPC(MonoBehaviour& script, ScriptingMethod method, RakNetKit::BitStream& stream,
                        const RakNetKit::SystemAddress& sender, const NetworkViewID& viewID, uint64_t timestamp,
                        NetworkView* view)
{
    ValuePacker packer;
    packer.InitPlain(&stream, true);
    ArgumentScratch scratch;
    ManagedMethodCall call;
    call.InitWithTarget(script.GetInstance(), method);
    call.logException = false;
    const NetworkManager* manager = GetNetworkManagerIfExists();

    const int declared = ScriptingMethodParamCount(method);
    bool usable = declared <= ManagedArgumentList::kMaxArguments;
    for (int i = 0; i < declared && usable; ++i)
    {
        ScriptingTypePtr type = ScriptingMethodGetParamType(method, i);
        const int32_t code = type != nullptr ? ScriptingTypeGetType(type) : 0;
        ScriptingClassPtr klass = type != nullptr ? ScriptingTypeToClass(type) : nullptr;
        switch (code)
        {
        case kTypeBoolean:
        {
            bool value = false;
            packer.SerializeBool(value);
            call.arguments.AddBoolean(value);
            break;
        }
        case kTypeInt:
        {
            int32_t value = 0;
            packer.SerializeInt(value);
            call.arguments.AddInt(value);
            break;
        }
        case kTypeFloat:
        {
            float value = 0.0f;
            packer.SerializeFloat(value, -1.0f);
            call.arguments.AddFloat(value);
            break;
        }
        case kTypeString: call.arguments.AddManagedString(ReadRPCString(stream)); break;
        case kTypeValueType:
        {
            const ValueKind kind = ValueKindOf(klass);
            void* value = nullptr;
            if (kind == kNetworkPlayer)
            {
                int32_t* player = static_cast<int32_t*>(scratch.Take(sizeof(int32_t)));
                *player = 0;
                packer.SerializeInt(*player);
                value = player;
            }
            else if (kind == kNetworkViewIDValue)
            {
                NetworkViewID* id = new (scratch.Take(sizeof(NetworkViewID))) NetworkViewID();
                packer.SerializeViewID(*id);
                value = id;
            }
            else if (kind == kVector3)
            {
                Vector3f* vector = new (scratch.Take(sizeof(Vector3f))) Vector3f(0.0f, 0.0f, 0.0f);
                packer.SerializeVector3(*vector, -1.0f);
                value = vector;
            }
            else if (kind == kQuaternion)
            {
                Quaternionf* rotation = new (scratch.Take(sizeof(Quaternionf))) Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
                packer.SerializeQuaternion(*rotation, -1.0f);
                value = rotation;
            }
            else if (kind == kMessageInfo)
            {
                NetworkMessageInfo* info = new (scratch.Take(sizeof(NetworkMessageInfo))) NetworkMessageInfo();
                info->timestamp = NetworkTimeFromMS(timestamp);
                info->sender = manager != nullptr ? manager->GetPlayerIDForAddress(sender) : -1;
                info->viewID = viewID;
                value = info;
            }
            else
            {
                usable = false;
                break;
            }
            call.arguments.AddPointer(value);
            break;
        }
        case kTypeArray:
        {
            ScriptingClassPtr elementClass = ElementClassOf(klass);
            const uint32_t elementSize = ElementSize(elementClass);
            int32_t count = 0;
            packer.SerializeInt(count);
            // The count is the sender's: the elements must be in the stream before an array exists.
            if (elementSize == 0 || !packer.IsOK() || count < 0 ||
                static_cast<uint64_t>(count) * elementSize > stream.GetNumberOfUnreadBits() / 8u)
            {
                usable = false;
                break;
            }
            ScriptingArrayPtr array =
                CreateScriptingArray(elementClass, static_cast<int32_t>(elementSize), static_cast<uintptr_t>(count));
            const uint32_t bytes = static_cast<uint32_t>(count) * elementSize;
            if (array == nullptr || (bytes > 0 && !stream.ReadBytes(GetScriptingArrayFirstElementPtr(array), bytes)))
            {
                usable = false;
                break;
            }
            call.arguments.AddManagedObject(array);
            break;
        }
        default: usable = false; break;
        }
    }
    if (!usable || !packer.IsOK() || call.arguments.GetCount() != declared)
    {
        NetworkError(view, NetworkMessages::kRPCArgumentsMismatchFormat, MethodName(method),
                     ScriptingClassGetName(script.GetScriptClass()));
        return false;
    }
    if (ScriptingThreadCurrent() == nullptr)
    {
        NetworkError(view, "%s", NetworkMessages::kThreadNotAttached);
        return true;
    }
    const int32_t scriptID = script.GetInstanceID();
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = call.Invoke(exception);
    if (exception != nullptr)
    {
        LogManagedException(exception, scriptID, nullptr);
        return false;
    }
    // The call may have destroyed the script.
    Object* still = Object::FindByInstanceID(scriptID);
    if (result != nullptr && IsScript(still))
        static_cast<MonoBehaviour*>(still)->StartCoroutineFromResult(method, result);
    return true;
}
