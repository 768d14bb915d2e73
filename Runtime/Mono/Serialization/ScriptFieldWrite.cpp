// The write kind: script fields into the streamed binary writer, in the host's byte order, with no
// names or tags (the command list is the layout). The position is aligned to 4 after every 1- and
// 2-byte value, after the elements of 1- and 2-byte arrays and after each string; never to 8.
#include "Runtime/Mono/Serialization/ScriptFieldBuilder.h"
#include "Runtime/Mono/Serialization/ScriptFieldCommands.h"
#include "Runtime/Mono/Serialization/ScriptFieldEngineValues.h"
#include "Runtime/Mono/Serialization/TransferScriptFields.h"

#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"

#include <cstring>
#include <string>

namespace
{
StreamedBinaryWriter& Writer(ScriptCommandRunState& state)
{
    return *static_cast<StreamedBinaryWriter*>(state.transfer);
}

// Each command of the run.
template<uint32_t kBytes, bool kAlign>
void WriteValueField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    CachedWriter& cache = Writer(state).GetCachedWriter();
    const uint32_t count = TakeScriptFieldCommandRun(command, state);
    const ScriptFieldCommand* run = &command;
    const char* base = ScriptFieldBase(state.target);
    for (uint32_t i = 0; i < count; ++i)
    {
        cache.Write(base + run[i].fieldOffset, kBytes);
        if constexpr (kAlign)
            cache.Align();
    }
}

void WriteString(StreamedBinaryWriter& writer, ScriptingStringPtr string)
{
    const std::string text = ScriptingStringToUtf8(string);
    // The text ends at its first zero character.
    const int32_t length = static_cast<int32_t>(strlen(text.c_str()));
    writer.TransferBasicData(length);
    if (length > 0)
        writer.GetCachedWriter().WriteLarge(text.data(), static_cast<uint32_t>(length));
    writer.Align();
}

void WriteStringField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    ScriptingStringPtr string;
    memcpy(&string, ScriptFieldAddress(state.target, command.fieldOffset), sizeof(string));
    WriteString(Writer(state), string);
}

// The managed matrix stores its elements column by column; the stream holds them row by row.
void WriteMatrix(CachedWriter& cache, const char* storage)
{
    float columns[16];
    memcpy(columns, storage, sizeof(columns));
    float rows[16];
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
            rows[4 * row + column] = columns[4 * column + row];
    }
    cache.Write(rows, sizeof(rows));
}

void WriteMatrixField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    WriteMatrix(Writer(state).GetCachedWriter(), ScriptFieldAddress(state.target, command.fieldOffset));
}

void WriteReference(StreamedBinaryWriter& writer, ScriptingObjectPtr wrapper)
{
    int32_t instanceID = GetInstanceIDOfManagedObject(wrapper);
    writer.TransferReference(instanceID);
}

void WriteReferenceField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    ScriptingObjectPtr wrapper;
    memcpy(&wrapper, ScriptFieldAddress(state.target, command.fieldOffset), sizeof(wrapper));
    WriteReference(Writer(state), wrapper);
}

void WriteNestedField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    const ScriptFieldTarget target = GetNestedScriptFieldTarget(command, state.target);
    const ScriptFieldCommand* nested = TakeNestedScriptFieldCommands(command, state);
    if (target.data != nullptr)
        RunScriptFieldCommands(nested, command.nestedCount, target, state.transfer);
}

// A null array or list is written as an empty one and left as it is.
void WriteArrayField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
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

template<uint32_t kElementBytes>
void WriteValueArray(const ScriptFieldCommand&, ScriptCommandRunState& state)
{
    StreamedBinaryWriter& writer = Writer(state);
    const int32_t count = state.array->length;
    writer.TransferBasicData(count);
    if (count > 0)
        writer.GetCachedWriter().WriteLarge(GetScriptingArrayFirstElementPtr(state.array->array),
                                            static_cast<uint32_t>(count) * kElementBytes);
    if constexpr (kElementBytes < 4)
        writer.Align();
}

void WriteStringArray(const ScriptFieldCommand&, ScriptCommandRunState& state)
{
    StreamedBinaryWriter& writer = Writer(state);
    const int32_t count = state.array->length;
    writer.TransferBasicData(count);
    for (int32_t i = 0; i < count; ++i)
        WriteString(writer, GetScriptingArrayStringElement(state.array->array, static_cast<uintptr_t>(i)));
}

void WriteMatrixArray(const ScriptFieldCommand&, ScriptCommandRunState& state)
{
    StreamedBinaryWriter& writer = Writer(state);
    const int32_t count = state.array->length;
    writer.TransferBasicData(count);
    for (int32_t i = 0; i < count; ++i)
        WriteMatrix(writer.GetCachedWriter(),
                    static_cast<const char*>(GetScriptingArrayElementPtr(state.array->array, static_cast<uintptr_t>(i), 64)));
}

void WriteReferenceArray(const ScriptFieldCommand&, ScriptCommandRunState& state)
{
    StreamedBinaryWriter& writer = Writer(state);
    const int32_t count = state.array->length;
    writer.TransferBasicData(count);
    for (int32_t i = 0; i < count; ++i)
        WriteReference(writer, GetScriptingArrayElementRef(state.array->array, static_cast<uintptr_t>(i)));
}

void WriteNestedArrayElements(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    const ScriptFieldCommand* nested = TakeNestedScriptFieldCommands(command, state);
    const int32_t count = state.array->length;
    Writer(state).TransferBasicData(count);
    for (int32_t i = 0; i < count; ++i)
    {
        const ScriptFieldTarget element = GetNestedScriptElementTarget(command, state.array->array, static_cast<uintptr_t>(i));
        RunScriptFieldCommands(nested, command.nestedCount, element, state.transfer);
    }
}

void WriteReceiver(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    if (command.beforeSerialize)
        InvokeScriptFieldReceiver(command, state.target);
}

constexpr ScriptFieldKindCallbacks MakeWriteCallbacks()
{
    ScriptFieldKindCallbacks kind = {};
    kind.field[kScriptFieldBool] = kind.field[kScriptFieldUInt8] = &WriteValueField<1, true>;
    kind.field[kScriptFieldSInt8] = &WriteValueField<1, true>;
    kind.field[kScriptFieldChar] = kind.field[kScriptFieldUInt16] = &WriteValueField<2, true>;
    kind.field[kScriptFieldSInt16] = &WriteValueField<2, true>;
    kind.field[kScriptFieldSInt32] = kind.field[kScriptFieldUInt32] = kind.field[kScriptFieldFloat] = &WriteValueField<4, false>;
    kind.field[kScriptFieldSInt64] = kind.field[kScriptFieldUInt64] = kind.field[kScriptFieldDouble] = &WriteValueField<8, false>;
    kind.field[kScriptFieldString] = &WriteStringField;
    kind.field[kScriptFieldVector2] = &WriteValueField<8, false>;
    kind.field[kScriptFieldVector3] = &WriteValueField<12, false>;
    kind.field[kScriptFieldVector4] = kind.field[kScriptFieldQuaternion] = &WriteValueField<16, false>;
    kind.field[kScriptFieldRect] = kind.field[kScriptFieldColor] = &WriteValueField<16, false>;
    kind.field[kScriptFieldBounds] = &WriteValueField<24, false>;
    kind.field[kScriptFieldMatrix4x4] = &WriteMatrixField;
    kind.field[kScriptFieldColor32] = kind.field[kScriptFieldLayerMask] = &WriteValueField<4, false>;
    kind.field[kScriptFieldObjectReference] = &WriteReferenceField;

    kind.element[kScriptFieldBool] = kind.element[kScriptFieldUInt8] = kind.element[kScriptFieldSInt8] = &WriteValueArray<1>;
    kind.element[kScriptFieldChar] = kind.element[kScriptFieldUInt16] = kind.element[kScriptFieldSInt16] = &WriteValueArray<2>;
    kind.element[kScriptFieldSInt32] = kind.element[kScriptFieldUInt32] = kind.element[kScriptFieldFloat] = &WriteValueArray<4>;
    kind.element[kScriptFieldColor32] = kind.element[kScriptFieldLayerMask] = &WriteValueArray<4>;
    kind.element[kScriptFieldSInt64] = kind.element[kScriptFieldUInt64] = kind.element[kScriptFieldDouble] = &WriteValueArray<8>;
    kind.element[kScriptFieldString] = &WriteStringArray;
    kind.element[kScriptFieldVector2] = &WriteValueArray<8>;
    kind.element[kScriptFieldVector3] = &WriteValueArray<12>;
    kind.element[kScriptFieldVector4] = kind.element[kScriptFieldQuaternion] = &WriteValueArray<16>;
    kind.element[kScriptFieldRect] = kind.element[kScriptFieldColor] = &WriteValueArray<16>;
    kind.element[kScriptFieldBounds] = &WriteValueArray<24>;
    kind.element[kScriptFieldMatrix4x4] = &WriteMatrixArray;
    kind.element[kScriptFieldObjectReference] = &WriteReferenceArray;

    InstallEngineValueCallbacks<kEngineValueWrite>(kind);
    kind.array = &WriteArrayField;
    kind.nestedField = &WriteNestedField;
    kind.nestedElements = &WriteNestedArrayElements;
    kind.receiver = &WriteReceiver;
    for (int category : {kScriptFieldBool, kScriptFieldUInt8, kScriptFieldSInt8, kScriptFieldChar, kScriptFieldUInt16,
                         kScriptFieldSInt16, kScriptFieldSInt32, kScriptFieldUInt32, kScriptFieldFloat, kScriptFieldSInt64,
                         kScriptFieldUInt64, kScriptFieldDouble, kScriptFieldColor32, kScriptFieldLayerMask})
        kind.fieldRuns[category] = true;
    return kind;
}

constexpr ScriptFieldKindCallbacks kWriteCallbacks = MakeWriteCallbacks();
} // namespace

void BuildClassCommandsWrite(const ScriptCommandBuildContext& context, ScriptFieldCommandList& list, bool isBaseClass,
                             const ScriptFieldInfo* parent)
{
    ScriptFieldBuilder<kWriteCallbacks>::BuildClassCommands(context, list, isBaseClass, parent);
}

void TransferScriptFieldsWrite(StreamedBinaryWriter& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
                               MonoScriptCache* cache)
{
    TransferScriptFieldsOfKind(TransferKindKey{kScriptTransferWrite, 0}, &BuildClassCommandsWrite, &transfer, object,
                               klass, cache);
}
