// The checked read kind: script fields from stored data whose tree may differ from the class. Every
// field is looked up by name among the children of the open stored node and read where the stored
// tree puts it; what is not stored keeps its value, a basic value of another stored type goes
// through the reader's converters or is left, and nothing is ever reported: what cannot be matched
// is skipped. Basic values and math structs are read straight into the object; strings and
// references only when their node was found.
//
// Arrays and lists of values are rebuilt from the stored "vector" node (empty when it is missing);
// string and reference arrays only when it is stored. Arrays of nested elements are read in place
// when stored: with the stored count equal to the current length the elements keep their identity
// and what the stored elements lack.
#include "Runtime/Mono/Serialization/ScriptFieldBuilder.h"
#include "Runtime/Mono/Serialization/ScriptFieldCommands.h"
#include "Runtime/Mono/Serialization/ScriptFieldEngineValues.h"
#include "Runtime/Mono/Serialization/TransferScriptFields.h"

#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstring>
#include <type_traits>

// The stored elements of arrays of the math structs, laid out as the managed struct (the matrix
// column by column), read by member name as single fields are.
struct ScriptVector2Element { float v[2]; };
struct ScriptVector3Element { float v[3]; };
struct ScriptVector4Element { float v[4]; };
struct ScriptQuaternionElement { float v[4]; };
struct ScriptRectElement { float v[4]; };
struct ScriptColorElement { float v[4]; };
struct ScriptBoundsElement { float v[6]; };
struct ScriptMatrixElement { float v[16]; };
struct ScriptColor32Element { unsigned int rgba; };
struct ScriptLayerMaskElement { unsigned int bits; };
// A stored reference's instance id (translated from the file reference in file-reference mode).
struct ScriptReferenceElement { int32_t instanceID; };

namespace ScriptSafeReadElements
{
template<class T>
struct Shape;
#define ZANTH_SCRIPT_ELEMENT_SHAPE(Type, TypeName, Size) \
    template<> struct Shape<Type> { static const char* Name() { return TypeName; } enum { kSize = Size }; };
ZANTH_SCRIPT_ELEMENT_SHAPE(ScriptVector2Element, "Vector2f", 8)
ZANTH_SCRIPT_ELEMENT_SHAPE(ScriptVector3Element, "Vector3f", 12)
ZANTH_SCRIPT_ELEMENT_SHAPE(ScriptVector4Element, "Vector4f", 16)
ZANTH_SCRIPT_ELEMENT_SHAPE(ScriptQuaternionElement, "Quaternionf", 16)
ZANTH_SCRIPT_ELEMENT_SHAPE(ScriptRectElement, "Rectf", 16)
ZANTH_SCRIPT_ELEMENT_SHAPE(ScriptColorElement, "ColorRGBA", 16)
ZANTH_SCRIPT_ELEMENT_SHAPE(ScriptBoundsElement, "AABB", 24)
ZANTH_SCRIPT_ELEMENT_SHAPE(ScriptMatrixElement, "Matrix4x4f", 64)
ZANTH_SCRIPT_ELEMENT_SHAPE(ScriptColor32Element, "ColorRGBA", 4)
ZANTH_SCRIPT_ELEMENT_SHAPE(ScriptLayerMaskElement, "BitField", 4)
#undef ZANTH_SCRIPT_ELEMENT_SHAPE

// The members of one struct (the open node), shared by single fields and array elements.
void ReadMembers(SafeBinaryReader& reader, ScriptVector2Element& e);
void ReadMembers(SafeBinaryReader& reader, ScriptVector3Element& e);
void ReadMembers(SafeBinaryReader& reader, ScriptVector4Element& e);
void ReadMembers(SafeBinaryReader& reader, ScriptQuaternionElement& e);
void ReadMembers(SafeBinaryReader& reader, ScriptRectElement& e);
void ReadMembers(SafeBinaryReader& reader, ScriptColorElement& e);
void ReadMembers(SafeBinaryReader& reader, ScriptBoundsElement& e);
void ReadMembers(SafeBinaryReader& reader, ScriptMatrixElement& e);
void ReadMembers(SafeBinaryReader& reader, ScriptColor32Element& e);
void ReadMembers(SafeBinaryReader& reader, ScriptLayerMaskElement& e);
} // namespace ScriptSafeReadElements

#define ZANTH_SCRIPT_ELEMENT_TRAITS(Type)                                                                              \
    template<>                                                                                                        \
    struct SerializeTraits<Type>                                                                                      \
    {                                                                                                                 \
        static const char* GetTypeName() { return ScriptSafeReadElements::Shape<Type>::Name(); }                      \
        static constexpr bool kIsBasicType = false;                                                                   \
        static constexpr bool kIsBlockCopyable = false;                                                               \
        static constexpr uint32_t kMinimumStoredSize = ScriptSafeReadElements::Shape<Type>::kSize;                    \
        static void Transfer(Type& data, SafeBinaryReader& reader) { ScriptSafeReadElements::ReadMembers(reader, data); } \
    };
ZANTH_SCRIPT_ELEMENT_TRAITS(ScriptVector2Element)
ZANTH_SCRIPT_ELEMENT_TRAITS(ScriptVector3Element)
ZANTH_SCRIPT_ELEMENT_TRAITS(ScriptVector4Element)
ZANTH_SCRIPT_ELEMENT_TRAITS(ScriptQuaternionElement)
ZANTH_SCRIPT_ELEMENT_TRAITS(ScriptRectElement)
ZANTH_SCRIPT_ELEMENT_TRAITS(ScriptColorElement)
ZANTH_SCRIPT_ELEMENT_TRAITS(ScriptBoundsElement)
ZANTH_SCRIPT_ELEMENT_TRAITS(ScriptMatrixElement)
ZANTH_SCRIPT_ELEMENT_TRAITS(ScriptColor32Element)
ZANTH_SCRIPT_ELEMENT_TRAITS(ScriptLayerMaskElement)
#undef ZANTH_SCRIPT_ELEMENT_TRAITS

template<>
struct SerializeTraits<ScriptReferenceElement>
{
    static const char* GetTypeName() { return "PPtr<$>"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 12;
    static void Transfer(ScriptReferenceElement& data, SafeBinaryReader& reader) { reader.TransferReference(data.instanceID); }
};

namespace
{
SafeBinaryReader& Reader(ScriptCommandRunState& state)
{
    return *static_cast<SafeBinaryReader*>(state.transfer);
}

// The field's node. The names of a cached list are vouched for, so that objects read through one
// plan find each field by the name's address; a temporary list's names may go with the list.
int BeginCommandField(SafeBinaryReader& reader, const ScriptFieldCommand& command, const char* typeName,
                      ConversionFunction* converter, bool typeCheckOff)
{
    return command.nameLastsWithCache != 0 ? reader.BeginFieldLastingName(command.fieldName, typeName, converter, typeCheckOff)
                                          : reader.BeginField(command.fieldName, typeName, converter, typeCheckOff);
}

// The number categories: each one's type, read by the reader's Transfer under the type's name
// ("UInt16" for char), which finds, converts and reads.
template<class Visit>
__attribute__((always_inline)) inline void VisitNumberType(uint8_t category, const Visit& visit)
{
    switch (category)
    {
        case kScriptFieldUInt8: visit(static_cast<unsigned char*>(nullptr)); break;
        case kScriptFieldSInt8: visit(static_cast<signed char*>(nullptr)); break;
        case kScriptFieldSInt16: visit(static_cast<short*>(nullptr)); break;
        case kScriptFieldChar:
        case kScriptFieldUInt16: visit(static_cast<unsigned short*>(nullptr)); break;
        case kScriptFieldSInt32: visit(static_cast<int*>(nullptr)); break;
        case kScriptFieldUInt32: visit(static_cast<unsigned int*>(nullptr)); break;
        case kScriptFieldSInt64: visit(static_cast<long long*>(nullptr)); break;
        case kScriptFieldUInt64: visit(static_cast<unsigned long long*>(nullptr)); break;
        case kScriptFieldFloat: visit(static_cast<float*>(nullptr)); break;
        case kScriptFieldDouble: visit(static_cast<double*>(nullptr)); break;
        default: break;
    }
}

// The type name a number field of the category is asked for under: the texts of the reader's own
// basic types (SerializeTraits), which the program keeps once, so that a plan recorded from those
// knows them by address; null for the other categories.
constexpr auto MakeNumberTypeNames()
{
    struct Table
    {
        // Indexed by the category's low five bits: no test is needed on the way.
        const char* names[32];
    } table = {};
    static_assert(kScriptFieldCategoryCount < 32, "every category has its own entry");
    table.names[kScriptFieldUInt8] = "UInt8";
    table.names[kScriptFieldSInt8] = "SInt8";
    table.names[kScriptFieldSInt16] = "SInt16";
    table.names[kScriptFieldChar] = table.names[kScriptFieldUInt16] = "UInt16";
    table.names[kScriptFieldSInt32] = "int";
    table.names[kScriptFieldUInt32] = "unsigned int";
    table.names[kScriptFieldSInt64] = "SInt64";
    table.names[kScriptFieldUInt64] = "UInt64";
    table.names[kScriptFieldFloat] = "float";
    table.names[kScriptFieldDouble] = "double";
    return table;
}
constexpr auto kNumberTypeNames = MakeNumberTypeNames();

__attribute__((always_inline)) inline const char* NumberTypeName(uint8_t category)
{
    return kNumberTypeNames.names[category & 31];
}

// One number field by itself; `lasting` when the list's names are vouched for.
__attribute__((noinline)) void SafeReadNumberField(SafeBinaryReader& reader, const ScriptFieldCommand& field, char* base,
                                                   bool lasting)
{
    VisitNumberType(field.fieldCategory, [&](auto* type) {
        typedef std::remove_pointer_t<decltype(type)> T;
        T& data = *reinterpret_cast<T*>(base + field.fieldOffset);
        if (lasting)
            reader.TransferLastingName(data, field.fieldName);
        else
            reader.Transfer(data, field.fieldName);
    });
}

// Number fields of one width share one callback, whatever their types, so that a run of them (int
// and float fields in a row) is one call and one answer of a replayed plan; each is looked up by its
// own name under its own type's name. A temporary list's names are not vouched for.
template<uint32_t kBytes>
void SafeReadNumberFields(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    SafeBinaryReader& reader = Reader(state);
    const uint32_t count = TakeScriptFieldCommandRun(command, state);
    char* base = ScriptFieldBase(state.target);
    const ScriptFieldCommand* fields = &command;
    if (command.nameLastsWithCache == 0)
    {
        for (uint32_t i = 0; i < count; ++i)
            SafeReadNumberField(reader, fields[i], base, false);
        return;
    }
    reader.TransferLastingNameRun<kBytes>(
        count,
        [fields, base](uint32_t i) __attribute__((always_inline)) {
            return SafeReadLastingRequest{base + fields[i].fieldOffset, fields[i].fieldName,
                                          NumberTypeName(fields[i].fieldCategory)};
        },
        [&reader, fields, base](uint32_t i) { SafeReadNumberField(reader, fields[i], base, true); },
        // A cached list's commands keep their names and categories while the cache lives, whose end
        // advances the lookup generation: the run's first command stands for them.
        fields);
}

// A bool field asks for its stored byte ("UInt8"); a value stored under another type becomes 1 or 0
// as a bool, not its low byte (5 would be a bool no managed comparison expects).
void SafeReadBoolField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    SafeBinaryReader& reader = Reader(state);
    uint8_t* value = reinterpret_cast<uint8_t*>(ScriptFieldAddress(state.target, command.fieldOffset));
    ConversionFunction converter = nullptr;
    const int result = BeginCommandField(reader, command, "UInt8", &converter, false);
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
    const int result = BeginCommandField(reader, command, "string", &converter, false);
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

const char* const kXYZW[] = {"x", "y", "z", "w"};
const char* const kRectNames[] = {"x", "y", "width", "height"};
const char* const kRGBA[] = {"r", "g", "b", "a"};
} // namespace

namespace ScriptSafeReadElements
{
void ReadMembers(SafeBinaryReader& reader, ScriptVector2Element& e) { ReadFloats(reader, e.v, kXYZW, 2); }
void ReadMembers(SafeBinaryReader& reader, ScriptVector3Element& e) { ReadFloats(reader, e.v, kXYZW, 3); }
void ReadMembers(SafeBinaryReader& reader, ScriptVector4Element& e) { ReadFloats(reader, e.v, kXYZW, 4); }
void ReadMembers(SafeBinaryReader& reader, ScriptQuaternionElement& e) { ReadFloats(reader, e.v, kXYZW, 4); }
void ReadMembers(SafeBinaryReader& reader, ScriptRectElement& e)
{
    reader.SetVersion(2);
    ReadFloats(reader, e.v, kRectNames, 4);
}
void ReadMembers(SafeBinaryReader& reader, ScriptColorElement& e) { ReadFloats(reader, e.v, kRGBA, 4); }
void ReadMembers(SafeBinaryReader& reader, ScriptBoundsElement& e)
{
    ReadVector3(reader, e.v, "m_Center");
    ReadVector3(reader, e.v + 3, "m_Extent");
}
void ReadMembers(SafeBinaryReader& reader, ScriptMatrixElement& e)
{
    char name[4] = {'e', '0', '0', 0};
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
        {
            name[1] = static_cast<char>('0' + row);
            name[2] = static_cast<char>('0' + column);
            reader.Transfer(e.v[row + 4 * column], name);
        }
    }
}
// Read as a number, the colour's bytes would come out reversed in swapped data.
void ReadMembers(SafeBinaryReader& reader, ScriptColor32Element& e)
{
    reader.SetVersion(2);
    reader.Transfer(e.rgba, "rgba");
    if (reader.ConvertsByteOrder())
        SwapEndianBytesInPlace(e.rgba);
}
// Masks of the first version kept only 16 layers; bit 5 of them stood for all the upper ones.
void ReadMembers(SafeBinaryReader& reader, ScriptLayerMaskElement& e)
{
    reader.SetVersion(2);
    reader.Transfer(e.bits, "m_Bits");
    if (reader.IsStoredVersion(1) && (e.bits & 0x20u) != 0)
        e.bits |= 0xFFFF0000u;
}
} // namespace ScriptSafeReadElements

namespace
{
// A single struct field is read in place: members not stored keep their values.
template<class Element>
void SafeReadMathStructField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    SafeBinaryReader& reader = Reader(state);
    Element value;
    char* data = ScriptFieldAddress(state.target, command.fieldOffset);
    if (BeginCommandField(reader, command, SerializeTraits<Element>::GetTypeName(), nullptr, true) == kSafeReadNotFound)
        return;
    memcpy(&value, data, sizeof(value));
    ScriptSafeReadElements::ReadMembers(reader, value);
    memcpy(data, &value, sizeof(value));
    reader.EndField();
}

void SafeReadReferenceField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    SafeBinaryReader& reader = Reader(state);
    if (BeginCommandField(reader, command, "PPtr<$>", nullptr, true) == kSafeReadNotFound)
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
    if (BeginCommandField(reader, command, command.typeClassName, nullptr, true) == kSafeReadNotFound)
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

// Without an object to hold the field there is nothing to store the array into.
void SafeReadArrayField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    if (state.target.data != nullptr)
    {
        RunScriptArrayFieldCommand(command, state);
        return;
    }
    ScriptArrayPair pair{nullptr, -1};
    ScriptCommandRunState elementState = state;
    elementState.array = &pair;
    command.elementCallback(command, elementState);
}

// The field always gets exactly the stored count of elements, none when nothing is stored. The
// count is taken first (checked by the reader against the object's bytes), so that the managed array
// is made once at its final size and the reader fills it in place: an element starts as zeros (its
// value when a stored element lacks a member or cannot be converted) unless the stored elements are
// copied over it as one block.
template<class T>
void SafeReadValueArrayField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    SafeBinaryReader& reader = Reader(state);
    ScriptArrayPair& pair = *state.array;
    if (BeginCommandField(reader, command, "vector", nullptr, true) == kSafeReadNotFound)
    {
        ResizeScriptArrayPair(command, pair, 0);
        return;
    }
    int32_t storedCount = 0;
    uint32_t count = 0;
    const bool arrayStored = reader.BeginArray("Array", "Array", storedCount);
    if (arrayStored && !reader.AcceptStoredCount(storedCount, count))
        count = 0;
    ResizeScriptArrayPair(command, pair, static_cast<int32_t>(count));
    if (arrayStored)
    {
        if (pair.array != nullptr && count > 0)
            reader.ReadArrayElementsFromZeros(static_cast<T*>(GetScriptingArrayFirstElementPtr(pair.array)), count);
        reader.EndArray();
    }
    reader.EndField();
}

void SafeReadStringArrayField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    SafeBinaryReader& reader = Reader(state);
    dynamic_array<InlineString> strings(kMemTempAlloc);
    if (BeginCommandField(reader, command, "vector", nullptr, true) == kSafeReadNotFound)
        return;
    reader.TransferSTLStyleArray(strings);
    reader.EndField();
    ScriptArrayPair& pair = *state.array;
    const int32_t count = static_cast<int32_t>(strings.size());
    ResizeScriptArrayPair(command, pair, count);
    if (pair.array == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        SetScriptingArrayElementRef(pair.array, static_cast<uintptr_t>(i), ScriptingStringNew(strings[static_cast<size_t>(i)].c_str()));
}

// Written back only when stored; each element its resolved object or null.
void SafeReadReferenceArrayField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    SafeBinaryReader& reader = Reader(state);
    dynamic_array<ScriptReferenceElement> references(kMemTempAlloc);
    if (BeginCommandField(reader, command, "vector", nullptr, true) == kSafeReadNotFound)
        return;
    reader.TransferSTLStyleArray(references);
    reader.EndField();
    ScriptArrayPair& pair = *state.array;
    const int32_t count = static_cast<int32_t>(references.size());
    ResizeScriptArrayPair(command, pair, count);
    if (pair.array == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        SetScriptingArrayElementRef(pair.array, static_cast<uintptr_t>(i),
                                    ResolvePPtr(references[static_cast<size_t>(i)].instanceID, command.klass, 0,
                                                reader.GetFlags()));
}

// Nested elements are read straight into the managed elements. The field keeps its array when its
// node or its "Array" child is not stored. The stored count is bounded by the object's bytes before
// it sizes anything: a count the data cannot hold reads as none. A null array presets 0, so an
// "Array" without a "size" makes it empty rather than handing the bound a negative count. Elements
// of one fixed stored size are placed by their index after one look for the element node; others
// are each found after the one before.
void SafeReadNestedArrayField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    const ScriptFieldCommand* nested = TakeNestedScriptFieldCommands(command, state);
    SafeBinaryReader& reader = Reader(state);
    const char* elementName = command.elementClassName != nullptr ? command.elementClassName : "Generic Mono";
    if (BeginCommandField(reader, command, elementName, nullptr, true) == kSafeReadNotFound)
        return;
    ScriptArrayPair& pair = *state.array;
    int32_t storedCount = pair.length > 0 ? pair.length : 0;
    if (!reader.BeginArray("Array", "Array", storedCount))
    {
        reader.EndField();
        return;
    }
    uint32_t count = 0;
    if (!reader.AcceptStoredCount(storedCount, count))
        count = 0;
    ResizeScriptArrayPair(command, pair, static_cast<int32_t>(count));
    if (pair.array != nullptr && count > 0)
    {
        const bool placedByIndex = reader.ProbeArrayElements(elementName, true) == kSafeReadFixedSize;
        for (uint32_t i = 0; i < count; ++i)
        {
            // Made whether or not the element is stored: a null element becomes a constructed one.
            const ScriptFieldTarget element = GetNestedScriptElementTarget(command, pair.array, i);
            if (placedByIndex)
            {
                if (reader.SeekFixedSizeElement(i))
                    RunScriptFieldCommands(nested, command.nestedCount, element, state.transfer);
            }
            else if (reader.BeginField("data", elementName, nullptr, true) != kSafeReadNotFound)
            {
                RunScriptFieldCommands(nested, command.nestedCount, element, state.transfer);
                reader.EndField();
            }
        }
        if (placedByIndex)
            reader.EndField();
    }
    reader.EndArray();
    reader.EndField();
}

constexpr ScriptFieldKindCallbacks MakeSafeReadCallbacks()
{
    ScriptFieldKindCallbacks kind = {};
    kind.field[kScriptFieldBool] = &SafeReadBoolField;
    kind.field[kScriptFieldUInt8] = kind.field[kScriptFieldSInt8] = &SafeReadNumberFields<1>;
    kind.field[kScriptFieldSInt16] = kind.field[kScriptFieldChar] = kind.field[kScriptFieldUInt16] = &SafeReadNumberFields<2>;
    kind.field[kScriptFieldSInt32] = kind.field[kScriptFieldUInt32] = kind.field[kScriptFieldFloat] = &SafeReadNumberFields<4>;
    kind.field[kScriptFieldSInt64] = kind.field[kScriptFieldUInt64] = kind.field[kScriptFieldDouble] = &SafeReadNumberFields<8>;
    kind.field[kScriptFieldString] = &SafeReadStringField;
    kind.field[kScriptFieldVector3] = &SafeReadMathStructField<ScriptVector3Element>;
    kind.field[kScriptFieldVector2] = &SafeReadMathStructField<ScriptVector2Element>;
    kind.field[kScriptFieldVector4] = &SafeReadMathStructField<ScriptVector4Element>;
    kind.field[kScriptFieldRect] = &SafeReadMathStructField<ScriptRectElement>;
    kind.field[kScriptFieldQuaternion] = &SafeReadMathStructField<ScriptQuaternionElement>;
    kind.field[kScriptFieldMatrix4x4] = &SafeReadMathStructField<ScriptMatrixElement>;
    kind.field[kScriptFieldBounds] = &SafeReadMathStructField<ScriptBoundsElement>;
    kind.field[kScriptFieldColor] = &SafeReadMathStructField<ScriptColorElement>;
    kind.field[kScriptFieldColor32] = &SafeReadMathStructField<ScriptColor32Element>;
    kind.field[kScriptFieldLayerMask] = &SafeReadMathStructField<ScriptLayerMaskElement>;
    kind.field[kScriptFieldObjectReference] = &SafeReadReferenceField;
    kind.element[kScriptFieldBool] = kind.element[kScriptFieldUInt8] = &SafeReadValueArrayField<unsigned char>;
    kind.element[kScriptFieldSInt8] = &SafeReadValueArrayField<signed char>;
    kind.element[kScriptFieldSInt16] = &SafeReadValueArrayField<short>;
    kind.element[kScriptFieldChar] = kind.element[kScriptFieldUInt16] = &SafeReadValueArrayField<unsigned short>;
    kind.element[kScriptFieldSInt32] = &SafeReadValueArrayField<int>;
    kind.element[kScriptFieldUInt32] = &SafeReadValueArrayField<unsigned int>;
    kind.element[kScriptFieldSInt64] = &SafeReadValueArrayField<long long>;
    kind.element[kScriptFieldUInt64] = &SafeReadValueArrayField<unsigned long long>;
    kind.element[kScriptFieldFloat] = &SafeReadValueArrayField<float>;
    kind.element[kScriptFieldDouble] = &SafeReadValueArrayField<double>;
    kind.element[kScriptFieldVector3] = &SafeReadValueArrayField<ScriptVector3Element>;
    kind.element[kScriptFieldVector2] = &SafeReadValueArrayField<ScriptVector2Element>;
    kind.element[kScriptFieldVector4] = &SafeReadValueArrayField<ScriptVector4Element>;
    kind.element[kScriptFieldRect] = &SafeReadValueArrayField<ScriptRectElement>;
    kind.element[kScriptFieldQuaternion] = &SafeReadValueArrayField<ScriptQuaternionElement>;
    kind.element[kScriptFieldMatrix4x4] = &SafeReadValueArrayField<ScriptMatrixElement>;
    kind.element[kScriptFieldBounds] = &SafeReadValueArrayField<ScriptBoundsElement>;
    kind.element[kScriptFieldColor] = &SafeReadValueArrayField<ScriptColorElement>;
    kind.element[kScriptFieldColor32] = &SafeReadValueArrayField<ScriptColor32Element>;
    kind.element[kScriptFieldLayerMask] = &SafeReadValueArrayField<ScriptLayerMaskElement>;
    kind.element[kScriptFieldString] = &SafeReadStringArrayField;
    kind.element[kScriptFieldObjectReference] = &SafeReadReferenceArrayField;
    InstallEngineValueCallbacks<kEngineValueSafeRead>(kind);
    kind.array = &SafeReadArrayField;
    kind.nestedField = &SafeReadNestedField;
    kind.nestedElements = &SafeReadNestedArrayField;
    kind.receiver = &SafeReadReceiver;
    for (int category : {kScriptFieldUInt8, kScriptFieldSInt8, kScriptFieldChar, kScriptFieldUInt16, kScriptFieldSInt16,
                         kScriptFieldSInt32, kScriptFieldUInt32, kScriptFieldFloat, kScriptFieldSInt64,
                         kScriptFieldUInt64, kScriptFieldDouble})
        kind.fieldRuns[category] = true;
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
