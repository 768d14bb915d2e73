// The checked read kind: script fields from stored data whose tree may differ from the class. Every
// field is looked up by name among the children of the open stored node and read where the stored
// tree puts it; what is not stored keeps its value, a basic value of another stored type goes
// through the reader's converters or is left, and nothing is ever reported: what cannot be matched
// is skipped. Basic values and math structs are read straight into the object; strings and
// references only when their node was found.
//
// Arrays and lists get no command in this kind yet: they keep their contents.
#include "Runtime/Mono/Serialization/ScriptFieldBuilder.h"
#include "Runtime/Mono/Serialization/ScriptFieldCommands.h"
#include "Runtime/Mono/Serialization/TransferScriptFields.h"

#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Utilities/InlineString.h"

#include <cstring>

namespace
{
SafeBinaryReader& Reader(ScriptCommandRunState& state)
{
    return *static_cast<SafeBinaryReader*>(state.transfer);
}

// T's type name is the requested one ("UInt8" for bool, "UInt16" for char); the reader finds,
// converts and reads.
template<class T>
void SafeReadBasicField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    T* value = reinterpret_cast<T*>(ScriptFieldAddress(state.target, command.fieldOffset));
    Reader(state).Transfer(*value, command.fieldName);
}

// A bool field asks for its stored byte ("UInt8"); a value stored under another type becomes 1 or 0
// as a bool, not its low byte (5 would be a bool no managed comparison expects).
void SafeReadBoolField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    SafeBinaryReader& reader = Reader(state);
    uint8_t* value = reinterpret_cast<uint8_t*>(ScriptFieldAddress(state.target, command.fieldOffset));
    ConversionFunction converter = nullptr;
    const int result = reader.BeginField(command.fieldName, "UInt8", &converter, false);
    if (result == kSafeReadNotFound)
        return;
    if (result == kSafeReadConvert)
    {
        const TypeTreeIterator stored = reader.GetCurrentStoredNode();
        ConversionFunction asBool = stored.IsNull() ? nullptr : FindTypeConverter(stored.Type(), "bool");
        if (asBool != nullptr)
        {
            bool flag = *value != 0;
            asBool(&flag, reader);
            *value = flag ? 1 : 0;
        }
        else if (converter != nullptr)
            converter(value, reader);
    }
    else
        reader.TransferBasicData(*value);
    reader.EndField();
}

void SafeReadStringField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    SafeBinaryReader& reader = Reader(state);
    InlineString text(kMemTempAlloc);
    ConversionFunction converter = nullptr;
    const int result = reader.BeginField(command.fieldName, "string", &converter, false);
    if (result == kSafeReadNotFound)
        return;
    // No converter makes a string of another stored type: the field becomes empty.
    if (result != kSafeReadConvert)
        SerializeTraits<InlineString>::Transfer(text, reader);
    reader.EndField();
    ScriptingStoreReference(ScriptFieldAddress(state.target, command.fieldOffset), ScriptingStringNew(text.c_str()));
}

void ReadFloats(SafeBinaryReader& reader, float* values, const char* const* names, int count)
{
    for (int i = 0; i < count; ++i)
        reader.Transfer(values[i], names[i]);
}

void ReadVector3(SafeBinaryReader& reader, float* values, const char* name)
{
    static const char* const kXYZ[] = {"x", "y", "z"};
    if (reader.BeginField(name, "Vector3f", nullptr, true) == kSafeReadNotFound)
        return;
    ReadFloats(reader, values, kXYZ, 3);
    reader.EndField();
}

template<int kCategory>
void SafeReadMathStructField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    static const char* const kXYZW[] = {"x", "y", "z", "w"};
    static const char* const kRect[] = {"x", "y", "width", "height"};
    static const char* const kRGBA[] = {"r", "g", "b", "a"};
    SafeBinaryReader& reader = Reader(state);
    char* data = ScriptFieldAddress(state.target, command.fieldOffset);
    float* floats = reinterpret_cast<float*>(data);
    if constexpr (kCategory == kScriptFieldVector3)
    {
        ReadVector3(reader, floats, command.fieldName);
        return;
    }
    const char* typeName = kCategory == kScriptFieldVector2      ? "Vector2f"
                           : kCategory == kScriptFieldVector4    ? "Vector4f"
                           : kCategory == kScriptFieldQuaternion ? "Quaternionf"
                           : kCategory == kScriptFieldRect       ? "Rectf"
                           : kCategory == kScriptFieldBounds     ? "AABB"
                           : kCategory == kScriptFieldColor || kCategory == kScriptFieldColor32 ? "ColorRGBA"
                           : kCategory == kScriptFieldLayerMask  ? "BitField"
                                                                 : "Matrix4x4f";
    if (reader.BeginField(command.fieldName, typeName, nullptr, true) == kSafeReadNotFound)
        return;
    if constexpr (kCategory == kScriptFieldRect || kCategory == kScriptFieldColor32 || kCategory == kScriptFieldLayerMask)
        reader.SetVersion(2);
    if constexpr (kCategory == kScriptFieldVector2)
        ReadFloats(reader, floats, kXYZW, 2);
    else if constexpr (kCategory == kScriptFieldVector4 || kCategory == kScriptFieldQuaternion)
        ReadFloats(reader, floats, kXYZW, 4);
    else if constexpr (kCategory == kScriptFieldRect)
        ReadFloats(reader, floats, kRect, 4);
    else if constexpr (kCategory == kScriptFieldColor)
        ReadFloats(reader, floats, kRGBA, 4);
    else if constexpr (kCategory == kScriptFieldBounds)
    {
        ReadVector3(reader, floats, "m_Center");
        ReadVector3(reader, floats + 3, "m_Extent");
    }
    else if constexpr (kCategory == kScriptFieldColor32)
    {
        // Read as a number, the colour's bytes would come out reversed in swapped data.
        unsigned int rgba;
        memcpy(&rgba, data, 4);
        reader.Transfer(rgba, "rgba");
        if (reader.ConvertsByteOrder())
            SwapEndianBytesInPlace(rgba);
        memcpy(data, &rgba, 4);
    }
    else if constexpr (kCategory == kScriptFieldLayerMask)
    {
        unsigned int bits;
        memcpy(&bits, data, 4);
        reader.Transfer(bits, "m_Bits");
        // Masks of the first version kept only 16 layers; bit 5 of them stood for all the upper ones.
        if (reader.IsStoredVersion(1) && (bits & 0x20u) != 0)
            bits |= 0xFFFF0000u;
        memcpy(data, &bits, 4);
    }
    else
    {
        char name[4] = {'e', '0', '0', 0};
        for (int row = 0; row < 4; ++row)
        {
            for (int column = 0; column < 4; ++column)
            {
                name[1] = static_cast<char>('0' + row);
                name[2] = static_cast<char>('0' + column);
                reader.Transfer(floats[row + 4 * column], name);
            }
        }
    }
    reader.EndField();
}

void SafeReadReferenceField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    SafeBinaryReader& reader = Reader(state);
    if (reader.BeginField(command.fieldName, "PPtr<$>", nullptr, true) == kSafeReadNotFound)
        return;
    int32_t instanceID = 0;
    reader.TransferReference(instanceID);
    reader.EndField();
    ScriptingStoreReference(ScriptFieldAddress(state.target, command.fieldOffset),
                            ResolvePPtr(instanceID, command.klass, 0, reader.GetFlags()));
}

// Made before the lookup, so a null class field gets its constructed object even when nothing is
// stored for it. Without an outer object a class field gets an unconstructed object of its own and
// a struct field no target.
ScriptFieldTarget GetNestedSafeReadTarget(const ScriptFieldCommand& command, const ScriptFieldTarget& current)
{
    if (current.data != nullptr)
        return GetNestedScriptFieldTarget(command, current);
    ScriptFieldTarget target;
    target.isObject = true;
    target.data = command.classTypeCode == kScriptingTypeValueType ? nullptr : ScriptingObjectNew(command.klass);
    target.klass = command.klass;
    target.offset = -1;
    return target;
}

void SafeReadNestedField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    const ScriptFieldTarget target = GetNestedSafeReadTarget(command, state.target);
    const ScriptFieldCommand* nested = TakeNestedScriptFieldCommands(command, state);
    SafeBinaryReader& reader = Reader(state);
    if (reader.BeginField(command.fieldName, command.typeClassName, nullptr, true) == kSafeReadNotFound)
        return;
    if (target.data != nullptr)
        RunScriptFieldCommands(nested, command.nestedCount, target, state.transfer);
    reader.EndField();
}

void SafeReadReceiver(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    if (command.afterDeserialize)
        InvokeScriptFieldReceiver(command, state.target);
}

constexpr ScriptFieldKindCallbacks MakeSafeReadCallbacks()
{
    ScriptFieldKindCallbacks kind = {};
    kind.field[kScriptFieldBool] = &SafeReadBoolField;
    kind.field[kScriptFieldUInt8] = &SafeReadBasicField<unsigned char>;
    kind.field[kScriptFieldSInt8] = &SafeReadBasicField<signed char>;
    kind.field[kScriptFieldSInt16] = &SafeReadBasicField<short>;
    kind.field[kScriptFieldChar] = kind.field[kScriptFieldUInt16] = &SafeReadBasicField<unsigned short>;
    kind.field[kScriptFieldSInt32] = &SafeReadBasicField<int>;
    kind.field[kScriptFieldUInt32] = &SafeReadBasicField<unsigned int>;
    kind.field[kScriptFieldSInt64] = &SafeReadBasicField<long long>;
    kind.field[kScriptFieldUInt64] = &SafeReadBasicField<unsigned long long>;
    kind.field[kScriptFieldFloat] = &SafeReadBasicField<float>;
    kind.field[kScriptFieldDouble] = &SafeReadBasicField<double>;
    kind.field[kScriptFieldString] = &SafeReadStringField;
    kind.field[kScriptFieldVector3] = &SafeReadMathStructField<kScriptFieldVector3>;
    kind.field[kScriptFieldVector2] = &SafeReadMathStructField<kScriptFieldVector2>;
    kind.field[kScriptFieldVector4] = &SafeReadMathStructField<kScriptFieldVector4>;
    kind.field[kScriptFieldRect] = &SafeReadMathStructField<kScriptFieldRect>;
    kind.field[kScriptFieldQuaternion] = &SafeReadMathStructField<kScriptFieldQuaternion>;
    kind.field[kScriptFieldMatrix4x4] = &SafeReadMathStructField<kScriptFieldMatrix4x4>;
    kind.field[kScriptFieldBounds] = &SafeReadMathStructField<kScriptFieldBounds>;
    kind.field[kScriptFieldColor] = &SafeReadMathStructField<kScriptFieldColor>;
    kind.field[kScriptFieldColor32] = &SafeReadMathStructField<kScriptFieldColor32>;
    kind.field[kScriptFieldLayerMask] = &SafeReadMathStructField<kScriptFieldLayerMask>;
    kind.field[kScriptFieldObjectReference] = &SafeReadReferenceField;
    kind.nestedField = &SafeReadNestedField;
    kind.receiver = &SafeReadReceiver;
    return kind;
}

constexpr ScriptFieldKindCallbacks kSafeReadCallbacks = MakeSafeReadCallbacks();
} // namespace

void BuildClassCommandsSafeRead(const ScriptCommandBuildContext& context, ScriptFieldCommandList& list,
                                bool isBaseClass, const ScriptFieldInfo* parent)
{
    ScriptFieldBuilder<kSafeReadCallbacks>::BuildClassCommands(context, list, isBaseClass, parent);
}

void TransferScriptFieldsSafeRead(SafeBinaryReader& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
                                  MonoScriptCache* cache)
{
    TransferScriptFieldsOfKind(TransferKindKey{kScriptTransferSafeRead, 0}, &BuildClassCommandsSafeRead, &transfer,
                               object, klass, cache);
}
