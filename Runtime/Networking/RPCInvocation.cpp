// Script RPCs: sending from a view, checking and packing the arguments against the declaration,
// and on arrival finding, unpacking and invoking the method on every script that declares it.
#include "Runtime/Networking/RPCInvocation.h"

#include "Platform/RakNetKit/BitStream.h"
#include "Platform/RakNetKit/RPCFacility.h"
#include "Platform/RakNetKit/StringCompressor.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Networking/NetworkLog.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkMessages.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Networking/ValuePacker.h"

#include <cstddef>
#include <cstdint>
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
// The least block of an arriving call's scratch area; the first lies on the stack.
constexpr size_t kScratchBlockBytes = 1024;
// The least alignment of a value in the scratch area, whatever its type asks.
constexpr size_t kScratchAlignment = 4;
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

// The values of one arriving call, and its list of argument pointers: a bump allocator over blocks
// of at least a kilobyte, the first on the stack, the others asked of the memory manager as the
// values need them (one larger than a kilobyte for a value that needs it) and freed with the
// scratch. Each value is aligned to its type, and to 4 bytes at least: the message info holds a
// double.
class ArgumentScratch
{
public:
    ArgumentScratch() : m_Block(m_First), m_Capacity(sizeof(m_First)) {}
    ~ArgumentScratch()
    {
        while (m_Grown != nullptr)
        {
            GrownBlock* previous = m_Grown->previous;
            ZANTH_FREE(kMemTempAlloc, m_Grown);
            m_Grown = previous;
        }
    }
    ArgumentScratch(const ArgumentScratch&) = delete;
    ArgumentScratch& operator=(const ArgumentScratch&) = delete;

    // Room for `count` values of the type, uninitialised; null only when the memory manager had no
    // block to give (it has said so).
    template<class T>
    T* Take(size_t count = 1)
    {
        return static_cast<T*>(TakeBytes(sizeof(T) * count, alignof(T)));
    }

private:
    struct GrownBlock
    {
        GrownBlock* previous;
    };
    // A grown block's values start after its header, at the memory manager's alignment.
    static constexpr size_t kGrownHeaderBytes = 16;
    static_assert(sizeof(GrownBlock) <= kGrownHeaderBytes, "the header fits before the values");

    static size_t Padding(const unsigned char* at, size_t alignment)
    {
        return (alignment - reinterpret_cast<uintptr_t>(at) % alignment) % alignment;
    }

    void* TakeBytes(size_t size, size_t alignment)
    {
        if (alignment < kScratchAlignment)
            alignment = kScratchAlignment;
        size_t offset = m_Used + Padding(m_Block + m_Used, alignment);
        if (offset > m_Capacity || size > m_Capacity - offset)
        {
            const size_t capacity = size + alignment > kScratchBlockBytes ? size + alignment : kScratchBlockBytes;
            unsigned char* block =
                static_cast<unsigned char*>(ZANTH_MALLOC_ALIGNED(kMemTempAlloc, kGrownHeaderBytes + capacity, 16));
            if (block == nullptr)
                return nullptr;
            m_Grown = new (block) GrownBlock{m_Grown};
            m_Block = block + kGrownHeaderBytes;
            m_Capacity = capacity;
            offset = Padding(m_Block, alignment);
        }
        m_Used = offset + size;
        return m_Block + offset;
    }

    unsigned char* m_Block;
    size_t m_Capacity;
    size_t m_Used = 0;
    GrownBlock* m_Grown = nullptr;
    alignas(16) unsigned char m_First[kScratchBlockBytes];
};

// A copy of the value in the scratch area, for the argument list; null when there was no room.
template<class T>
void* PlaceValue(ArgumentScratch& scratch, const T& value)
{
    T* at = scratch.Take<T>();
    return at != nullptr ? new (at) T(value) : nullptr;
}

// Keeps the managed objects of an arriving call's arguments in place and alive until the call is
// over: the argument list may lie in a block of the heap, which the collector does not look into.
class PinnedArguments
{
public:
    PinnedArguments() : m_Handles(kMemTempAlloc) {}
    ~PinnedArguments()
    {
        for (ScriptingGCHandle handle : m_Handles)
            ScriptingGCHandleFree(handle);
    }
    PinnedArguments(const PinnedArguments&) = delete;
    PinnedArguments& operator=(const PinnedArguments&) = delete;

    void* Pin(ScriptingObjectPtr object)
    {
        if (object != nullptr)
            m_Handles.push_back(ScriptingGCHandleNew(object));
        return object;
    }

private:
    dynamic_array<ScriptingGCHandle> m_Handles;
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
    PinnedArguments pinned;
    const NetworkManager* manager = GetNetworkManagerIfExists();

    const int declared = ScriptingMethodParamCount(method);
    void** arguments = declared > 0 ? scratch.Take<void*>(static_cast<size_t>(declared)) : nullptr;
    bool usable = declared >= 0 && (declared == 0 || arguments != nullptr);
    for (int i = 0; i < declared && usable; ++i)
    {
        ScriptingTypePtr type = ScriptingMethodGetParamType(method, i);
        const int32_t code = type != nullptr ? ScriptingTypeGetType(type) : 0;
        ScriptingClassPtr klass = type != nullptr ? ScriptingTypeToClass(type) : nullptr;
        void* argument = nullptr;
        switch (code)
        {
        case kTypeBoolean:
        {
            bool value = false;
            packer.SerializeBool(value);
            argument = PlaceValue(scratch, value);
            break;
        }
        case kTypeInt:
        {
            int32_t value = 0;
            packer.SerializeInt(value);
            argument = PlaceValue(scratch, value);
            break;
        }
        case kTypeFloat:
        {
            float value = 0.0f;
            packer.SerializeFloat(value, -1.0f);
            argument = PlaceValue(scratch, value);
            break;
        }
        // A string that could not be decoded arrives as null; the call still goes ahead.
        case kTypeString: argument = pinned.Pin(ReadRPCString(stream)); break;
        case kTypeValueType:
        {
            const ValueKind kind = ValueKindOf(klass);
            if (kind == kNetworkPlayer)
            {
                int32_t player = 0;
                packer.SerializeInt(player);
                argument = PlaceValue(scratch, player);
            }
            else if (kind == kNetworkViewIDValue)
            {
                NetworkViewID id;
                packer.SerializeViewID(id);
                argument = PlaceValue(scratch, id);
            }
            else if (kind == kVector3)
            {
                Vector3f vector(0.0f, 0.0f, 0.0f);
                packer.SerializeVector3(vector, -1.0f);
                argument = PlaceValue(scratch, vector);
            }
            else if (kind == kQuaternion)
            {
                Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
                packer.SerializeQuaternion(rotation, -1.0f);
                argument = PlaceValue(scratch, rotation);
            }
            else if (kind == kMessageInfo)
            {
                NetworkMessageInfo info;
                info.timestamp = NetworkTimeFromMS(timestamp);
                info.sender = manager != nullptr ? manager->GetPlayerIDForAddress(sender) : -1;
                info.viewID = viewID;
                argument = PlaceValue(scratch, info);
            }
            else
                usable = false;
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
            argument = pinned.Pin(array);
            break;
        }
        default: usable = false; break;
        }
        // Only a string may stand as null; a value without room makes the call unusable.
        if (argument == nullptr && code != kTypeString)
            usable = false;
        if (usable)
            arguments[i] = argument;
    }
    if (!usable || !packer.IsOK())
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
    // Straight to the runtime: a call's arguments are as many as its declaration has, more than a
    // managed call's list holds.
    ScriptingObjectPtr result =
        GetMonoRuntimeFunctions().mono_runtime_invoke(method.method, script.GetInstance(), arguments, &exception);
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
