// The JSON write and read kinds of script fields. Single values are copied out of the field into a
// native value of the category (the builtin structs share the managed structs' layouts; the managed
// matrix keeps its elements column by column as the native one does), moved through the JSON
// transfer's own traits and, when reading, copied back; so a member absent inside a struct keeps
// the field's value. Arrays of plain values are read through one staging array sized to the JSON
// array and copied into the managed array in one block.
#include "Runtime/Mono/Serialization/JsonScriptFields.h"

#include "Runtime/Mono/Serialization/ScriptFieldBuilder.h"
#include "Runtime/Mono/Serialization/ScriptFieldCommands.h"
#include "Runtime/Mono/Serialization/ScriptFieldEngineValues.h"
#include "Runtime/Mono/Serialization/TransferScriptFields.h"

#include "Runtime/Logging/Log.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/BitField.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Serialize/JsonReader.h"
#include "Runtime/Serialize/JsonWriter.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"

#include <cstring>
#include <string>

// Nested in its own namespace: the kinds' sources share one unity unit and their helpers' names.
namespace
{
namespace JsonFieldKind
{
constexpr const char* kGenericNestedTypeName = "Generic Mono";
constexpr const char* kArrayElementName = "data";

// An object reference by instance id. While an element is read its type name carries no class name.
struct JsonScriptReference
{
    int32_t instanceID;

    static const char* GetTypeName() { return "PPtr<$>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferReference(instanceID);
    }
};

JsonWriter& Writer(ScriptCommandRunState& state)
{
    return *static_cast<JsonWriter*>(state.transfer);
}

JsonReader& Reader(ScriptCommandRunState& state)
{
    return *static_cast<JsonReader*>(state.transfer);
}

bool SkipsCommand(const TransferBase& transfer, const ScriptFieldCommand& command)
{
    return (transfer.GetFlags() & kJsonTransferSkipOptional) != 0 && (command.metaFlags & kMetaFlagJsonOptional) != 0;
}

void LogUnexpectedNodeType()
{
    EmitLogMessage(kJsonUnexpectedNodeType, 0, "", 0, kLogModeError, 0, 0, 0);
}

ScriptingObjectPtr HeldReference(const void* slot)
{
    ScriptingObjectPtr held;
    memcpy(&held, slot, sizeof(held));
    return held;
}

// The text of a managed string up to its first zero character; "" for none.
std::string StringFieldText(ScriptingStringPtr string)
{
    if (string == nullptr)
        return std::string();
    std::string text = ScriptingStringToUtf8(string);
    text.resize(strlen(text.c_str()));
    return text;
}

// The name under which a nested object's former field names are looked up.
const char* NestedTypeName(const char* className)
{
    return className != nullptr && className[0] != '\0' ? className : kGenericNestedTypeName;
}

// --- Writing -------------------------------------------------------------------------------------

// A JSON array appended under the command's name once its elements are in; the array command's
// meta flags hold for every element.
class JsonArrayScope
{
public:
    JsonArrayScope(JsonWriter& writer, const ScriptFieldCommand& command, int32_t count)
        : m_Writer(writer), m_Command(command), m_Parent(writer.GetCurrentNode()), m_Array(rapidjson::kArrayType)
    {
        m_Writer.JsonWriterPushMetaFlags(command.metaFlags);
        if (count > 0)
            m_Array.Reserve(static_cast<rapidjson::SizeType>(count), m_Writer.GetAllocator());
        m_Writer.SetCurrentNode(&m_Array);
    }
    ~JsonArrayScope()
    {
        m_Writer.SetCurrentNode(m_Parent);
        if (m_Parent != nullptr)
            m_Writer.JsonWriteAppendValue(*m_Parent, m_Command.fieldName, m_Array);
        m_Writer.JsonWriterPopMetaFlags();
    }
    JsonValue& Array() { return m_Array; }

private:
    JsonWriter& m_Writer;
    const ScriptFieldCommand& m_Command;
    JsonValue* m_Parent;
    JsonValue m_Array;
};

template<class T>
void WriteJsonValueField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    T value;
    memcpy(static_cast<void*>(&value), ScriptFieldAddress(state.target, command.fieldOffset), sizeof(T));
    Writer(state).Transfer(value, command.fieldName, command.metaFlags);
}

void WriteJsonStringField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    ScriptingStringPtr string;
    memcpy(&string, ScriptFieldAddress(state.target, command.fieldOffset), sizeof(string));
    std::string text = StringFieldText(string);
    Writer(state).Transfer(text, command.fieldName, command.metaFlags);
}

void WriteJsonReferenceField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    JsonScriptReference reference{GetInstanceIDOfManagedObject(HeldReference(ScriptFieldAddress(state.target, command.fieldOffset)))};
    Writer(state).Transfer(reference, command.fieldName, command.metaFlags);
}

// The object of a nested field: a struct in place, the field's object (created and stored when
// null); without a containing object a new object that is not stored.
ScriptFieldTarget NestedTarget(const ScriptFieldCommand& command, const ScriptFieldTarget& current)
{
    if (current.data == nullptr && command.classTypeCode != kScriptingTypeValueType)
    {
        ScriptFieldTarget fresh;
        fresh.isObject = true;
        fresh.data = ScriptingObjectNew(command.klass);
        ScriptingObjectInvokeDefaultConstructor(static_cast<ScriptingObjectPtr>(fresh.data));
        fresh.klass = command.klass;
        fresh.offset = -1;
        return fresh;
    }
    return GetNestedScriptFieldTarget(command, current);
}

void WriteJsonNestedField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    const ScriptFieldTarget target = NestedTarget(command, state.target);
    const ScriptFieldCommand* nested = TakeNestedScriptFieldCommands(command, state);
    JsonWriter& writer = Writer(state);
    if (SkipsCommand(writer, command) || target.data == nullptr)
        return;
    writer.JsonWriterPushMetaFlags(command.metaFlags);
    JsonValue* parent = writer.GetCurrentNode();
    JsonValue value(rapidjson::kObjectType);
    writer.SetCurrentNode(&value);
    RunScriptFieldCommands(nested, command.nestedCount, target, state.transfer);
    writer.SetCurrentNode(parent);
    if (parent != nullptr)
        writer.JsonWriteAppendValue(*parent, command.fieldName, value);
    writer.JsonWriterPopMetaFlags();
}

// A null array or list is written as [] and left null.
void WriteJsonArrayField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    ScriptArrayFieldAccessor accessor;
    accessor.Init(state.target, command);
    ScriptArrayPair pair = accessor.GetArray();
    if (pair.array == nullptr)
        pair.length = 0;
    ScriptCommandRunState elementState = state;
    elementState.array = &pair;
    command.elementCallback(command, elementState);
}

// Straight from the managed array's storage.
template<class T>
void WriteJsonValueArray(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    JsonWriter& writer = Writer(state);
    if (SkipsCommand(writer, command))
        return;
    const int32_t count = state.array->length;
    JsonArrayScope scope(writer, command, count);
    const char* elements = count > 0 ? static_cast<const char*>(GetScriptingArrayFirstElementPtr(state.array->array)) : nullptr;
    for (int32_t i = 0; i < count; ++i)
    {
        T value;
        memcpy(static_cast<void*>(&value), elements + static_cast<size_t>(i) * sizeof(T), sizeof(T));
        writer.Transfer(value, kArrayElementName);
    }
}

// Opens the array (unless the command is skipped) and hands each element index to `writeElement`.
template<class WriteElement>
void WriteJsonArrayElements(const ScriptFieldCommand& command, ScriptCommandRunState& state, WriteElement writeElement)
{
    JsonWriter& writer = Writer(state);
    if (SkipsCommand(writer, command))
        return;
    const int32_t count = state.array->length;
    JsonArrayScope scope(writer, command, count);
    for (int32_t i = 0; i < count; ++i)
        writeElement(writer, scope, static_cast<uintptr_t>(i));
}

void WriteJsonStringArray(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    WriteJsonArrayElements(command, state, [&state](JsonWriter& writer, JsonArrayScope&, uintptr_t i) {
        std::string text = StringFieldText(GetScriptingArrayStringElement(state.array->array, i));
        writer.Transfer(text, kArrayElementName);
    });
}

void WriteJsonReferenceArray(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    WriteJsonArrayElements(command, state, [&state](JsonWriter& writer, JsonArrayScope&, uintptr_t i) {
        JsonScriptReference reference{GetInstanceIDOfManagedObject(GetScriptingArrayElementRef(state.array->array, i))};
        writer.Transfer(reference, kArrayElementName);
    });
}

// Structs in place, class elements through their objects (a null one created and stored).
void WriteJsonNestedArrayField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    const ScriptFieldCommand* nested = TakeNestedScriptFieldCommands(command, state);
    WriteJsonArrayElements(command, state, [&](JsonWriter& writer, JsonArrayScope& scope, uintptr_t i) {
        const ScriptFieldTarget element = GetNestedScriptElementTarget(command, state.array->array, i);
        JsonValue value(rapidjson::kObjectType);
        writer.SetCurrentNode(&value);
        RunScriptFieldCommands(nested, command.nestedCount, element, state.transfer);
        writer.SetCurrentNode(&scope.Array());
        writer.JsonWriteAppendValue(scope.Array(), kArrayElementName, value);
    });
}

void WriteJsonReceiver(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    if (command.beforeSerialize)
        InvokeScriptFieldReceiver(command, state.target);
}

// --- Reading -------------------------------------------------------------------------------------

template<class T>
void ReadJsonValueField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    char* address = ScriptFieldAddress(state.target, command.fieldOffset);
    T value;
    memcpy(static_cast<void*>(&value), address, sizeof(T));
    Reader(state).Transfer(value, command.fieldName, command.metaFlags);
    memcpy(address, static_cast<const void*>(&value), sizeof(T));
}

void ReadJsonStringField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    JsonReader& reader = Reader(state);
    std::string text;
    reader.Transfer(text, command.fieldName, command.metaFlags);
    if (reader.DidReadLastProperty())
        ScriptingStoreReference(ScriptFieldAddress(state.target, command.fieldOffset),
                                ScriptingStringNewLength(text.data(), text.size()));
}

void ReadJsonReferenceField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    JsonReader& reader = Reader(state);
    JsonScriptReference reference{0};
    reader.Transfer(reference, command.fieldName, command.metaFlags);
    if (!reader.DidReadLastProperty())
        return;
    ScriptingObjectPtr wrapper = ResolvePPtr(reference.instanceID, command.klass, 0, reader.GetFlags());
    ScriptingStoreReference(ScriptFieldAddress(state.target, command.fieldOffset), wrapper);
}

// The member of the command in the current node; null when the node is no object, the member is
// absent or the command is skipped.
const JsonValue* FindCommandMember(JsonReader& reader, const ScriptFieldCommand& command)
{
    if (SkipsCommand(reader, command))
        return nullptr;
    const JsonValue* node = reader.GetCurrentNode();
    if (node == nullptr || !node->IsObject())
        return nullptr;
    return reader.JsonReadFindMember(node, command.fieldName);
}

// The nested commands with `node` as the current node and `typeName` as the current type name.
void RunNestedAt(JsonReader& reader, const JsonValue* node, const char* typeName, const ScriptFieldCommand& command,
                 const ScriptFieldCommand* nested, const ScriptFieldTarget& target, void* transfer)
{
    const JsonValue* previousNode = reader.GetCurrentNode();
    const char* previousTypeName = reader.GetCurrentTypeName();
    reader.SetCurrentNode(node);
    reader.SetCurrentTypeName(typeName);
    reader.JsonReaderPushMetaFlags(command.metaFlags);
    RunScriptFieldCommands(nested, command.nestedCount, target, transfer);
    reader.JsonReaderPopMetaFlags();
    reader.SetCurrentNode(previousNode);
    reader.SetCurrentTypeName(previousTypeName);
}

// A null class field gets its object whether or not the text names it.
void ReadJsonNestedField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    const ScriptFieldTarget target = NestedTarget(command, state.target);
    const ScriptFieldCommand* nested = TakeNestedScriptFieldCommands(command, state);
    JsonReader& reader = Reader(state);
    const JsonValue* member = FindCommandMember(reader, command);
    if (member == nullptr || target.data == nullptr)
        return;
    RunNestedAt(reader, member, NestedTypeName(command.typeClassName), command, nested, target, state.transfer);
}

// Whatever the member holds, the field ends up with exactly the staged elements. Inside a nested
// member that is no object nothing is read, and that leaves every field of the nested class alone.
template<class T>
void ReadJsonValueArray(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    JsonReader& reader = Reader(state);
    const JsonValue* node = reader.GetCurrentNode();
    if (SkipsCommand(reader, command) || node == nullptr || !node->IsObject())
        return;
    dynamic_array<T> staging(kMemTempAlloc);
    reader.Transfer(staging, command.fieldName, command.metaFlags);
    ScriptArrayPair& pair = *state.array;
    const int32_t count = static_cast<int32_t>(staging.size());
    ResizeScriptArrayPair(command, pair, count);
    if (pair.array != nullptr && count > 0)
        memcpy(GetScriptingArrayFirstElementPtr(pair.array), static_cast<const void*>(staging.data()),
               static_cast<size_t>(count) * sizeof(T));
}

// The member as an array of elements: null and non-arrays (logged) give none; false when absent.
bool FindArrayMember(JsonReader& reader, const ScriptFieldCommand& command, const JsonValue*& array)
{
    array = nullptr;
    const JsonValue* member = FindCommandMember(reader, command);
    if (member == nullptr)
        return false;
    if (member->IsArray())
        array = member;
    else if (!member->IsNull())
        LogUnexpectedNodeType();
    return true;
}

// Each element of the array member read as a single value of T with the array command's flags.
template<class T, class Store>
bool ReadJsonElements(JsonReader& reader, const ScriptFieldCommand& command, dynamic_array<T>& values, Store&& store)
{
    const JsonValue* array;
    if (!FindArrayMember(reader, command, array))
        return false;
    const rapidjson::SizeType count = array != nullptr ? array->Size() : 0;
    values.resize(count, T());
    const JsonValue* previousNode = reader.GetCurrentNode();
    reader.JsonReaderPushMetaFlags(command.metaFlags);
    for (rapidjson::SizeType i = 0; i < count; ++i)
    {
        reader.SetCurrentNode(&(*array)[i]);
        store(values[i]);
    }
    reader.JsonReaderPopMetaFlags();
    reader.SetCurrentNode(previousNode);
    return true;
}

// Changed only when the member is present.
void ReadJsonStringArray(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    JsonReader& reader = Reader(state);
    const JsonValue* array;
    if (!FindArrayMember(reader, command, array))
        return;
    const rapidjson::SizeType count = array != nullptr ? array->Size() : 0;
    ScriptArrayPair& pair = *state.array;
    ResizeScriptArrayPair(command, pair, static_cast<int32_t>(count));
    if (pair.array == nullptr)
        return;
    const JsonValue* previousNode = reader.GetCurrentNode();
    reader.JsonReaderPushMetaFlags(command.metaFlags);
    std::string text;
    for (rapidjson::SizeType i = 0; i < count; ++i)
    {
        reader.SetCurrentNode(&(*array)[i]);
        text.clear();
        reader.Transfer(text, nullptr);
        SetScriptingArrayElementRef(pair.array, i, ScriptingStringNewLength(text.data(), text.size()));
    }
    reader.JsonReaderPopMetaFlags();
    reader.SetCurrentNode(previousNode);
}

void ReadJsonReferenceArray(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    JsonReader& reader = Reader(state);
    dynamic_array<int32_t> instanceIDs(kMemTempAlloc);
    const bool found = ReadJsonElements(reader, command, instanceIDs, [&](int32_t& instanceID) {
        JsonScriptReference reference{0};
        reader.Transfer(reference, nullptr);
        instanceID = reference.instanceID;
    });
    if (!found)
        return;
    ScriptArrayPair& pair = *state.array;
    const int32_t count = static_cast<int32_t>(instanceIDs.size());
    ResizeScriptArrayPair(command, pair, count);
    if (pair.array == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptingObjectPtr wrapper = ResolvePPtr(instanceIDs[static_cast<size_t>(i)], command.klass, 0, reader.GetFlags());
        SetScriptingArrayElementRef(pair.array, static_cast<uintptr_t>(i), wrapper);
    }
}

// Elements kept when the JSON array has the array's length; class elements that are null created.
void ReadJsonNestedArrayField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    const ScriptFieldCommand* nested = TakeNestedScriptFieldCommands(command, state);
    JsonReader& reader = Reader(state);
    const JsonValue* member = FindCommandMember(reader, command);
    if (member == nullptr)
        return;
    ScriptArrayPair& pair = *state.array;
    if (member->IsNull())
    {
        if (pair.length != 0)
            ResizeScriptArrayPair(command, pair, 0);
        return;
    }
    if (!member->IsArray())
    {
        LogUnexpectedNodeType();
        return;
    }
    const rapidjson::SizeType count = member->Size();
    ResizeScriptArrayPair(command, pair, static_cast<int32_t>(count));
    if (pair.array == nullptr)
        return;
    const char* typeName = NestedTypeName(command.elementClassName);
    for (rapidjson::SizeType i = 0; i < count; ++i)
    {
        const ScriptFieldTarget element = GetNestedScriptElementTarget(command, pair.array, i);
        RunNestedAt(reader, &(*member)[i], typeName, command, nested, element, state.transfer);
    }
}

void ReadJsonReceiver(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    if (command.afterDeserialize)
        InvokeScriptFieldReceiver(command, state.target);
}

// --- The two tables --------------------------------------------------------------------------------

template<bool kWrite>
constexpr ScriptFieldKindCallbacks MakeJsonCallbacks()
{
    ScriptFieldKindCallbacks kind = {};
#define ZANTH_JSON_VALUE(category, type)                                                                              \
    kind.field[category] = kWrite ? &WriteJsonValueField<type> : &ReadJsonValueField<type>;                          \
    kind.element[category] = kWrite ? &WriteJsonValueArray<type> : &ReadJsonValueArray<type>;
    // Bools are bytes under the boolean meta flag, chars 16-bit numbers.
    ZANTH_JSON_VALUE(kScriptFieldBool, uint8_t)
    ZANTH_JSON_VALUE(kScriptFieldChar, uint16_t)
    ZANTH_JSON_VALUE(kScriptFieldSInt8, int8_t)
    ZANTH_JSON_VALUE(kScriptFieldUInt8, uint8_t)
    ZANTH_JSON_VALUE(kScriptFieldSInt16, int16_t)
    ZANTH_JSON_VALUE(kScriptFieldUInt16, uint16_t)
    ZANTH_JSON_VALUE(kScriptFieldSInt32, int32_t)
    ZANTH_JSON_VALUE(kScriptFieldUInt32, uint32_t)
    ZANTH_JSON_VALUE(kScriptFieldSInt64, int64_t)
    ZANTH_JSON_VALUE(kScriptFieldUInt64, uint64_t)
    ZANTH_JSON_VALUE(kScriptFieldFloat, float)
    ZANTH_JSON_VALUE(kScriptFieldDouble, double)
    ZANTH_JSON_VALUE(kScriptFieldVector2, Vector2f)
    ZANTH_JSON_VALUE(kScriptFieldVector3, Vector3f)
    ZANTH_JSON_VALUE(kScriptFieldVector4, Vector4f)
    ZANTH_JSON_VALUE(kScriptFieldRect, Rectf)
    ZANTH_JSON_VALUE(kScriptFieldQuaternion, Quaternionf)
    ZANTH_JSON_VALUE(kScriptFieldMatrix4x4, Matrix4x4f)
    ZANTH_JSON_VALUE(kScriptFieldBounds, AABB)
    ZANTH_JSON_VALUE(kScriptFieldColor, ColorRGBA)
    ZANTH_JSON_VALUE(kScriptFieldColor32, ColorRGBA32)
    ZANTH_JSON_VALUE(kScriptFieldLayerMask, BitField)
#undef ZANTH_JSON_VALUE
    kind.field[kScriptFieldString] = kWrite ? &WriteJsonStringField : &ReadJsonStringField;
    kind.element[kScriptFieldString] = kWrite ? &WriteJsonStringArray : &ReadJsonStringArray;
    kind.field[kScriptFieldObjectReference] = kWrite ? &WriteJsonReferenceField : &ReadJsonReferenceField;
    kind.element[kScriptFieldObjectReference] = kWrite ? &WriteJsonReferenceArray : &ReadJsonReferenceArray;
    InstallEngineValueCallbacks<kWrite ? kEngineValueJsonWrite : kEngineValueJsonRead>(kind);
    kind.array = kWrite ? &WriteJsonArrayField : &RunScriptArrayFieldCommand;
    kind.nestedField = kWrite ? &WriteJsonNestedField : &ReadJsonNestedField;
    kind.nestedElements = kWrite ? &WriteJsonNestedArrayField : &ReadJsonNestedArrayField;
    kind.receiver = kWrite ? &WriteJsonReceiver : &ReadJsonReceiver;
    return kind;
}

constexpr ScriptFieldKindCallbacks kJsonWriteCallbacks = MakeJsonCallbacks<true>();
constexpr ScriptFieldKindCallbacks kJsonReadCallbacks = MakeJsonCallbacks<false>();

void AddJsonCommands(ScriptingClassPtr klass, ScriptSerializationCache& cache, bool* depthReported, TransferKindKey key,
                     ScriptClassCommandsBuilder builder)
{
    if (cache.count >= ScriptSerializationCache::kSlotCount)
        return;
    ScriptCommandBuildContext context{klass, &GetCoreManagedClasses(), 0, key};
    ScriptSerializationCache::Entry& entry = cache.entries[cache.count];
    entry.commands.depthLimitReported = *depthReported;
    builder(context, entry.commands, false, nullptr);
    entry.key = key;
    ++cache.count;
    *depthReported = *depthReported || entry.commands.depthLimitReported;
}
} // namespace JsonFieldKind
} // namespace

void BuildClassCommandsJsonWrite(const ScriptCommandBuildContext& context, ScriptFieldCommandList& list,
                                 bool isBaseClass, const ScriptFieldInfo* parent)
{
    ScriptFieldBuilder<JsonFieldKind::kJsonWriteCallbacks>::BuildClassCommands(context, list, isBaseClass, parent);
}

void BuildClassCommandsJsonRead(const ScriptCommandBuildContext& context, ScriptFieldCommandList& list,
                                bool isBaseClass, const ScriptFieldInfo* parent)
{
    ScriptFieldBuilder<JsonFieldKind::kJsonReadCallbacks>::BuildClassCommands(context, list, isBaseClass, parent);
}

void TransferScriptFieldsJsonWrite(JsonWriter& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
                                   MonoScriptCache* cache)
{
    TransferScriptFieldsOfKind(TransferKindKey{kScriptTransferJsonWrite, 0}, &BuildClassCommandsJsonWrite, &transfer,
                               object, klass, cache);
}

void TransferScriptFieldsJsonRead(JsonReader& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
                                  MonoScriptCache* cache)
{
    TransferScriptFieldsOfKind(TransferKindKey{kScriptTransferJsonRead, 0}, &BuildClassCommandsJsonRead, &transfer,
                               object, klass, cache);
}

void AddJsonReadCommands(ScriptingClassPtr klass, ScriptSerializationCache& cache, bool* depthReported)
{
    JsonFieldKind::AddJsonCommands(klass, cache, depthReported, TransferKindKey{kScriptTransferJsonRead, 0}, &BuildClassCommandsJsonRead);
}

void AddJsonWriteCommands(ScriptingClassPtr klass, ScriptSerializationCache& cache, bool* depthReported)
{
    JsonFieldKind::AddJsonCommands(klass, cache, depthReported, TransferKindKey{kScriptTransferJsonWrite, 0}, &BuildClassCommandsJsonWrite);
}

void RegisterJsonScriptTransfers()
{
    AddScriptSerializationExtension(&AddJsonReadCommands);
    AddScriptSerializationExtension(&AddJsonWriteCommands);
}

void UnregisterJsonScriptTransfers()
{
    RemoveScriptSerializationExtension(&AddJsonReadCommands);
    RemoveScriptSerializationExtension(&AddJsonWriteCommands);
}
