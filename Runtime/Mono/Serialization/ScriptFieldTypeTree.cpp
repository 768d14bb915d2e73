// The type-tree kind: the nodes that describe the streamed layout of script fields. Every other kind
// transfers the same fields in the same order, so these names, types, sizes and alignment marks are
// what stored trees are compared with and what the checked reader looks fields up by.
//
// Single fields of value categories hand over the value's address inside the managed object, so the
// generator can record where the field lies; strings, arrays, references and nested data hand over
// none. The object itself is only touched to give a null nested class field its constructed object.
#include "Runtime/Mono/Serialization/ScriptFieldTypeTree.h"
#include "Runtime/Mono/Serialization/ScriptFieldBuilder.h"
#include "Runtime/Mono/Serialization/ScriptFieldCommands.h"
#include "Runtime/Mono/Serialization/ScriptFieldEngineValues.h"
#include "Runtime/Mono/Serialization/TransferScriptFields.h"

#include "Runtime/Serialize/TypeTreeGenerator.h"

#include <cstring>
#include <utility>

namespace
{
TypeTreeGenerator& Generator(ScriptCommandRunState& state)
{
    return *static_cast<TypeTreeGenerator*>(state.transfer);
}

// The field's value inside the target, or null when the target has no object.
const char* FieldData(const ScriptFieldTarget& target, int32_t fieldOffset)
{
    if (target.data == nullptr)
        return nullptr;
    return ScriptFieldAddress(target, fieldOffset);
}

const char* Offset(const char* data, int32_t bytes)
{
    return data != nullptr ? data + bytes : nullptr;
}

void Leaf(TypeTreeGenerator& generator, const char* name, const char* typeName, const void* data, int32_t size,
          uint32_t metaFlags)
{
    generator.BeginField(name, typeName, data, metaFlags);
    generator.SetCurrentByteSize(size);
    generator.EndField();
}

void FloatLeaf(TypeTreeGenerator& generator, const char* name, const char* data, uint32_t metaFlags = 0)
{
    Leaf(generator, name, "float", data, 4, metaFlags);
}

struct PrimitiveShape
{
    const char* typeName;
    int32_t size;
};

PrimitiveShape PrimitiveShapeOf(int category)
{
    switch (category)
    {
        case kScriptFieldBool:
        case kScriptFieldUInt8: return {"UInt8", 1};
        case kScriptFieldSInt8: return {"SInt8", 1};
        case kScriptFieldSInt16: return {"SInt16", 2};
        case kScriptFieldChar:
        case kScriptFieldUInt16: return {"UInt16", 2};
        case kScriptFieldSInt32: return {"int", 4};
        case kScriptFieldUInt32: return {"unsigned int", 4};
        case kScriptFieldSInt64: return {"SInt64", 8};
        case kScriptFieldUInt64: return {"UInt64", 8};
        case kScriptFieldFloat: return {"float", 4};
        case kScriptFieldDouble: return {"double", 8};
        default: return {"", 0};
    }
}

void StringNode(TypeTreeGenerator& generator, const char* name, uint32_t metaFlags)
{
    generator.BeginField(name, "string", nullptr, metaFlags);
    generator.BeginArray("Array", "Array", nullptr, kMetaFlagHidden);
    Leaf(generator, "data", "char", nullptr, 1, 0);
    generator.EndArray();
    generator.Align();
    generator.EndField();
}

void Vector3Node(TypeTreeGenerator& generator, const char* name, const char* data, uint32_t metaFlags)
{
    generator.BeginField(name, "Vector3f", data, metaFlags | kMetaFlagVectorValue);
    FloatLeaf(generator, "x", data);
    FloatLeaf(generator, "y", Offset(data, 4));
    FloatLeaf(generator, "z", Offset(data, 8));
    generator.EndField();
}

// The node of a builtin math struct; the managed matrix is column-major, its nodes row by row.
void MathStructNode(int category, TypeTreeGenerator& generator, const char* name, const char* data, uint32_t metaFlags)
{
    static const char* const kXYZW[] = {"x", "y", "z", "w"};
    static const char* const kRect[] = {"x", "y", "width", "height"};
    static const char* const kRGBA[] = {"r", "g", "b", "a"};
    switch (category)
    {
        case kScriptFieldVector3: Vector3Node(generator, name, data, metaFlags); return;
        case kScriptFieldVector2:
        case kScriptFieldVector4:
        case kScriptFieldQuaternion:
        case kScriptFieldColor:
        {
            const char* typeName = category == kScriptFieldVector2   ? "Vector2f"
                                   : category == kScriptFieldVector4 ? "Vector4f"
                                   : category == kScriptFieldColor   ? "ColorRGBA"
                                                                     : "Quaternionf";
            const int count = category == kScriptFieldVector2 ? 2 : 4;
            const char* const* names = category == kScriptFieldColor ? kRGBA : kXYZW;
            const uint32_t memberFlags = category == kScriptFieldColor ? uint32_t(kMetaFlagHidden) : 0u;
            generator.BeginField(name, typeName, data, metaFlags | kMetaFlagVectorValue);
            for (int i = 0; i < count; ++i)
                FloatLeaf(generator, names[i], Offset(data, 4 * i), memberFlags);
            generator.EndField();
            return;
        }
        case kScriptFieldRect:
            generator.BeginField(name, "Rectf", data, metaFlags);
            generator.SetVersion(2);
            for (int i = 0; i < 4; ++i)
                FloatLeaf(generator, kRect[i], Offset(data, 4 * i));
            generator.EndField();
            return;
        case kScriptFieldColor32:
            generator.BeginField(name, "ColorRGBA", data, metaFlags);
            generator.SetVersion(2);
            Leaf(generator, "rgba", "unsigned int", data, 4, kMetaFlagHidden);
            generator.EndField();
            return;
        case kScriptFieldLayerMask:
            generator.BeginField(name, "BitField", data, metaFlags);
            generator.SetVersion(2);
            Leaf(generator, "m_Bits", "unsigned int", data, 4, kMetaFlagBitMask | kMetaFlagHidden);
            generator.EndField();
            return;
        case kScriptFieldBounds:
            generator.BeginField(name, "AABB", data, metaFlags);
            Vector3Node(generator, "m_Center", data, 0);
            Vector3Node(generator, "m_Extent", Offset(data, 12), 0);
            generator.EndField();
            return;
        case kScriptFieldMatrix4x4:
        {
            generator.BeginField(name, "Matrix4x4f", data, metaFlags);
            char element[4] = {'e', '0', '0', 0};
            for (int row = 0; row < 4; ++row)
            {
                for (int column = 0; column < 4; ++column)
                {
                    element[1] = static_cast<char>('0' + row);
                    element[2] = static_cast<char>('0' + column);
                    FloatLeaf(generator, element, Offset(data, (4 * column + row) * 4));
                }
            }
            generator.EndField();
            return;
        }
        default: return;
    }
}

template<int kCategory>
void TypeTreePrimitiveField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    constexpr bool kAligned = kCategory == kScriptFieldBool || kCategory == kScriptFieldUInt8 ||
                              kCategory == kScriptFieldSInt8 || kCategory == kScriptFieldSInt16 ||
                              kCategory == kScriptFieldUInt16 || kCategory == kScriptFieldChar;
    TypeTreeGenerator& generator = Generator(state);
    const PrimitiveShape shape = PrimitiveShapeOf(kCategory);
    Leaf(generator, command.fieldName, shape.typeName, FieldData(state.target, command.fieldOffset), shape.size,
         command.metaFlags);
    if constexpr (kAligned)
        generator.Align();
}

void TypeTreeStringField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    StringNode(Generator(state), command.fieldName, command.metaFlags);
}

template<int kCategory>
void TypeTreeMathField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    MathStructNode(kCategory, Generator(state), command.fieldName, FieldData(state.target, command.fieldOffset),
                   command.metaFlags);
}

void TypeTreeReferenceField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    char buffer[kScriptPPtrTypeNameBufferSize];
    TransferScriptPPtrTypeTree(Generator(state), command.fieldName, buffer, command.klass, command.metaFlags);
}

ScriptFieldTarget TargetWithoutObject(ScriptingClassPtr klass)
{
    ScriptFieldTarget target;
    target.isObject = false;
    target.data = nullptr;
    target.klass = klass;
    target.offset = -1;
    return target;
}

// A class field without an object to hold it (inside an element described once) is described from
// its class alone: nothing reads the object's data, so none is made.
ScriptFieldTarget GetNestedTypeTreeTarget(const ScriptFieldCommand& command, const ScriptFieldTarget& current)
{
    if (current.data == nullptr)
        return TargetWithoutObject(command.klass);
    return GetNestedScriptFieldTarget(command, current);
}

void TypeTreeNestedField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    const ScriptFieldTarget target = GetNestedTypeTreeTarget(command, state.target);
    const ScriptFieldCommand* nested = TakeNestedScriptFieldCommands(command, state);
    TypeTreeGenerator& generator = Generator(state);
    generator.BeginField(command.fieldName, ScriptingClassGetName(command.klass), nullptr, command.metaFlags);
    RunScriptFieldCommands(nested, command.nestedCount, target, state.transfer);
    generator.EndField();
}

// The element's "data" node of an array of the category.
template<int kCategory>
void ElementNode(const ScriptFieldCommand& command, TypeTreeGenerator& generator)
{
    if constexpr (kCategory == kScriptFieldString)
        StringNode(generator, "data", 0);
    else if constexpr (kCategory == kScriptFieldObjectReference)
    {
        char buffer[kScriptPPtrTypeNameBufferSize];
        TransferScriptPPtrTypeTree(generator, "data", buffer, command.klass, 0);
    }
    else if constexpr (kCategory >= kScriptFieldVector3 && kCategory <= kScriptFieldLayerMask)
        MathStructNode(kCategory, generator, "data", nullptr, 0);
    else
    {
        const PrimitiveShape shape = PrimitiveShapeOf(kCategory);
        Leaf(generator, "data", shape.typeName, nullptr, shape.size, 0);
    }
}

// "vector" > "Array" > "size", "data". Byte arrays align after their elements and after the vector;
// other 1- and 2-byte arrays only after the vector.
template<int kCategory>
void TypeTreeArrayElements(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    constexpr bool kAlignElements = kCategory == kScriptFieldBool || kCategory == kScriptFieldUInt8;
    constexpr bool kAlignVector = kAlignElements || kCategory == kScriptFieldSInt8 || kCategory == kScriptFieldSInt16 ||
                                  kCategory == kScriptFieldUInt16 || kCategory == kScriptFieldChar;
    TypeTreeGenerator& generator = Generator(state);
    generator.BeginField(command.fieldName, "vector", nullptr, command.metaFlags);
    generator.BeginArray("Array", "Array", nullptr, 0);
    ElementNode<kCategory>(command, generator);
    generator.EndArray();
    if constexpr (kAlignElements)
        generator.Align();
    generator.EndField();
    if constexpr (kAlignVector)
        generator.Align();
}

// The element callbacks describe the whole field; the array's content plays no part, so the field is
// not reached (a null list field would otherwise get a list made for nothing).
void TypeTreeArrayField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    ScriptArrayPair pair{nullptr, -1};
    ScriptCommandRunState elementState = state;
    elementState.array = &pair;
    command.elementCallback(command, elementState);
}

void TypeTreeReceiverCommand(const ScriptFieldCommand&, ScriptCommandRunState&)
{
}

template<int... kCategories>
constexpr void SetPerCategory(ScriptFieldKindCallbacks& kind, std::integer_sequence<int, kCategories...>)
{
    ((kind.element[kCategories] = &TypeTreeArrayElements<kCategories>), ...);
}

constexpr ScriptFieldKindCallbacks MakeTypeTreeCallbacks()
{
    ScriptFieldKindCallbacks kind = {};
    kind.field[kScriptFieldBool] = &TypeTreePrimitiveField<kScriptFieldBool>;
    kind.field[kScriptFieldChar] = &TypeTreePrimitiveField<kScriptFieldChar>;
    kind.field[kScriptFieldSInt8] = &TypeTreePrimitiveField<kScriptFieldSInt8>;
    kind.field[kScriptFieldUInt8] = &TypeTreePrimitiveField<kScriptFieldUInt8>;
    kind.field[kScriptFieldSInt16] = &TypeTreePrimitiveField<kScriptFieldSInt16>;
    kind.field[kScriptFieldUInt16] = &TypeTreePrimitiveField<kScriptFieldUInt16>;
    kind.field[kScriptFieldSInt32] = &TypeTreePrimitiveField<kScriptFieldSInt32>;
    kind.field[kScriptFieldUInt32] = &TypeTreePrimitiveField<kScriptFieldUInt32>;
    kind.field[kScriptFieldSInt64] = &TypeTreePrimitiveField<kScriptFieldSInt64>;
    kind.field[kScriptFieldUInt64] = &TypeTreePrimitiveField<kScriptFieldUInt64>;
    kind.field[kScriptFieldFloat] = &TypeTreePrimitiveField<kScriptFieldFloat>;
    kind.field[kScriptFieldDouble] = &TypeTreePrimitiveField<kScriptFieldDouble>;
    kind.field[kScriptFieldString] = &TypeTreeStringField;
    kind.field[kScriptFieldVector3] = &TypeTreeMathField<kScriptFieldVector3>;
    kind.field[kScriptFieldVector2] = &TypeTreeMathField<kScriptFieldVector2>;
    kind.field[kScriptFieldVector4] = &TypeTreeMathField<kScriptFieldVector4>;
    kind.field[kScriptFieldRect] = &TypeTreeMathField<kScriptFieldRect>;
    kind.field[kScriptFieldQuaternion] = &TypeTreeMathField<kScriptFieldQuaternion>;
    kind.field[kScriptFieldMatrix4x4] = &TypeTreeMathField<kScriptFieldMatrix4x4>;
    kind.field[kScriptFieldBounds] = &TypeTreeMathField<kScriptFieldBounds>;
    kind.field[kScriptFieldColor] = &TypeTreeMathField<kScriptFieldColor>;
    kind.field[kScriptFieldColor32] = &TypeTreeMathField<kScriptFieldColor32>;
    kind.field[kScriptFieldLayerMask] = &TypeTreeMathField<kScriptFieldLayerMask>;
    kind.field[kScriptFieldObjectReference] = &TypeTreeReferenceField;
    // The engine value types get their nodes with their transfers.
    SetPerCategory(kind, std::integer_sequence<int, kScriptFieldBool, kScriptFieldChar, kScriptFieldSInt8, kScriptFieldUInt8,
                                                kScriptFieldSInt16, kScriptFieldUInt16, kScriptFieldSInt32, kScriptFieldUInt32,
                                                kScriptFieldSInt64, kScriptFieldUInt64, kScriptFieldFloat, kScriptFieldDouble,
                                                kScriptFieldString, kScriptFieldVector3, kScriptFieldVector2,
                                                kScriptFieldVector4, kScriptFieldRect, kScriptFieldQuaternion,
                                                kScriptFieldMatrix4x4, kScriptFieldBounds, kScriptFieldColor,
                                                kScriptFieldColor32, kScriptFieldLayerMask, kScriptFieldObjectReference>{});
    InstallEngineValueCallbacks<kEngineValueTypeTree>(kind);
    kind.array = &TypeTreeArrayField;
    kind.nestedField = &TypeTreeNestedField;
    kind.nestedElements = &TransferManagedClassArrayTypeTree;
    kind.receiver = &TypeTreeReceiverCommand;
    return kind;
}

constexpr ScriptFieldKindCallbacks kTypeTreeCallbacks = MakeTypeTreeCallbacks();
} // namespace

const char* FormatScriptPPtrTypeName(char* buffer, ScriptingClassPtr klass)
{
    if (buffer == nullptr)
        return "PPtr<$>";
    const char* name = klass != nullptr ? ScriptingClassGetName(klass) : "";
    if (name == nullptr)
        name = "";
    size_t length = strlen(name);
    if (length > kScriptPPtrTypeNameMaxClassName)
        length = kScriptPPtrTypeNameMaxClassName;
    memcpy(buffer, "PPtr<$", 6);
    memcpy(buffer + 6, name, length);
    buffer[6 + length] = '>';
    buffer[7 + length] = 0;
    return buffer;
}

void TransferScriptPPtrTypeTree(TypeTreeGenerator& generator, const char* name, char* buffer, ScriptingClassPtr klass,
                                uint32_t metaFlags)
{
    generator.BeginField(name, FormatScriptPPtrTypeName(buffer, klass), nullptr, metaFlags);
    int32_t instanceID = 0;
    generator.TransferReference(instanceID);
    generator.EndField();
}

void TransferManagedClassArrayTypeTree(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    const ScriptFieldCommand* nested = TakeNestedScriptFieldCommands(command, state);
    const char* className = command.klass != nullptr ? command.elementClassName : nullptr;
    if (className == nullptr)
        className = "Generic Mono";
    TypeTreeGenerator& generator = Generator(state);
    generator.BeginField(command.fieldName, className, nullptr, command.metaFlags);
    generator.BeginArray("Array", "Array", nullptr, 0);
    generator.BeginField("data", className, nullptr, 0);
    RunScriptFieldCommands(nested, command.nestedCount, TargetWithoutObject(command.klass), state.transfer);
    generator.EndField();
    generator.EndArray();
    generator.EndField();
}

void BuildClassCommandsTypeTree(const ScriptCommandBuildContext& context, ScriptFieldCommandList& list,
                                bool isBaseClass, const ScriptFieldInfo* parent)
{
    ScriptFieldBuilder<kTypeTreeCallbacks>::BuildClassCommands(context, list, isBaseClass, parent);
}

void TransferScriptFieldsTypeTree(TypeTreeGenerator& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
                                  MonoScriptCache* cache)
{
    TransferScriptFieldsOfKind(TransferKindKey{kScriptTransferTypeTree, 0}, &BuildClassCommandsTypeTree, &transfer,
                               object, klass, cache);
}
