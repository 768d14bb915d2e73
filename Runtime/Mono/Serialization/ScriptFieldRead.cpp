// The read kinds: script fields from the streamed binary reader, in the layout the write kind
// produces, overwritten in place (arrays reused when the stored count equals their length, null
// class fields, lists and class elements constructed). The byte-swapped kind reads the same layout
// written in the other byte order: every multi-byte number is reversed, single bytes, string bytes
// and Color32 are not. Its list is built for every transfer.
//
// Stored counts and string lengths are checked against the object's remaining bytes before
// anything is allocated: a negative count, or one whose smallest possible elements cannot fit, is
// the reader's corrupted-data case (reported once; the field is left empty and later reads give
// zeros).
#include "Runtime/Mono/Serialization/ScriptFieldBuilder.h"
#include "Runtime/Mono/Serialization/ScriptFieldCommands.h"
#include "Runtime/Mono/Serialization/ScriptFieldEngineValues.h"
#include "Runtime/Mono/Serialization/TransferScriptFields.h"

#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/SwapEndianBytes.h"

#include <cstring>

namespace
{
template<class Reader>
struct ScriptFieldReadKind
{
    static constexpr bool kSwap = std::is_same<Reader, StreamedBinaryReaderSwapped>::value;

    static Reader& Of(ScriptCommandRunState& state) { return *static_cast<Reader*>(state.transfer); }

    static int32_t ReadInt32(Reader& reader)
    {
        int32_t value;
        reader.TransferBasicData(value);
        return value;
    }

    // The stored count, or 0 (reported) when negative or when count elements of at least
    // minimumBytes each cannot fit in the remaining data.
    static int32_t ReadCount(Reader& reader, uint32_t minimumBytes)
    {
        const int32_t count = ReadInt32(reader);
        CachedReader& cache = reader.GetCachedReader();
        if (count < 0)
        {
            cache.RequireBytes(~uint64_t(0));
            return 0;
        }
        if (!cache.RequireBytes(uint64_t(static_cast<uint32_t>(count)) * minimumBytes))
            return 0;
        return count;
    }

    template<uint32_t kBytes>
    static void SwapUnits(void* data, uint32_t units)
    {
        if constexpr (kSwap && kBytes > 1)
        {
            char* bytes = static_cast<char*>(data);
            for (uint32_t i = 0; i < units; ++i, bytes += kBytes)
            {
                if constexpr (kBytes == 2)
                    SwapEndianBytesInPlace(*reinterpret_cast<uint16_t*>(bytes));
                else if constexpr (kBytes == 4)
                    SwapEndianBytesInPlace(*reinterpret_cast<uint32_t*>(bytes));
                else
                    SwapEndianBytesInPlace(*reinterpret_cast<uint64_t*>(bytes));
            }
        }
        else
        {
            (void)data;
            (void)units;
        }
    }

    // kBytes of storage made of kUnit-byte numbers (a struct of floats: 4), for each command of the
    // run. Straight into the field: inline when the bytes lie in the cached block.
    template<uint32_t kBytes, uint32_t kUnit, bool kAlign>
    static void ReadValueField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
    {
        Reader& reader = Of(state);
        CachedReader& cache = reader.GetCachedReader();
        const uint32_t count = TakeScriptFieldCommandRun(command, state);
        const ScriptFieldCommand* run = &command;
        char* base = ScriptFieldBase(state.target);
        for (uint32_t i = 0; i < count; ++i)
        {
            char* address = base + run[i].fieldOffset;
            cache.Read(address, kBytes);
            SwapUnits<kUnit>(address, kBytes / kUnit);
            if constexpr (kAlign)
                reader.Align();
        }
    }

    static void ReadMatrix(Reader& reader, char* storage)
    {
        float rows[16];
        reader.GetCachedReader().Read(rows, sizeof(rows));
        SwapUnits<4>(rows, 16);
        float columns[16];
        for (int row = 0; row < 4; ++row)
        {
            for (int column = 0; column < 4; ++column)
                columns[4 * column + row] = rows[4 * row + column];
        }
        memcpy(storage, columns, sizeof(columns));
    }

    static void ReadMatrixField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
    {
        ReadMatrix(Of(state), ScriptFieldAddress(state.target, command.fieldOffset));
    }

    // A managed string of the stored bytes up to their first zero; "" for none.
    static ScriptingStringPtr ReadString(Reader& reader, dynamic_array<char>& buffer)
    {
        const int32_t length = ReadCount(reader, 1);
        buffer.resize_uninitialized(static_cast<size_t>(length) + 1);
        if (length > 0)
            reader.GetCachedReader().ReadLarge(buffer.data(), static_cast<uint32_t>(length));
        buffer[static_cast<size_t>(length)] = '\0';
        reader.Align();
        return ScriptingStringNew(buffer.data());
    }

    static void ReadStringField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
    {
        dynamic_array<char> buffer(kMemTempAlloc);
        ScriptingStringPtr string = ReadString(Of(state), buffer);
        ScriptingStoreReference(ScriptFieldAddress(state.target, command.fieldOffset), string);
    }

    static int32_t ReadReference(Reader& reader)
    {
        int32_t instanceID = 0;
        reader.TransferReference(instanceID);
        return instanceID;
    }

    static void ReadReferenceField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
    {
        Reader& reader = Of(state);
        const int32_t instanceID = ReadReference(reader);
        ScriptingObjectPtr wrapper = ResolvePPtr(instanceID, command.klass, 0, reader.GetFlags());
        ScriptingStoreReference(ScriptFieldAddress(state.target, command.fieldOffset), wrapper);
    }

    static void ReadNestedField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
    {
        const ScriptFieldTarget target = GetNestedScriptFieldTarget(command, state.target);
        const ScriptFieldCommand* nested = TakeNestedScriptFieldCommands(command, state);
        if (target.data != nullptr)
            RunScriptFieldCommands(nested, command.nestedCount, target, state.transfer);
    }

    template<uint32_t kElementBytes, uint32_t kUnit>
    static void ReadValueArray(const ScriptFieldCommand& command, ScriptCommandRunState& state)
    {
        Reader& reader = Of(state);
        const int32_t count = ReadCount(reader, kElementBytes);
        ScriptArrayPair& pair = *state.array;
        ResizeScriptArrayPair(command, pair, count);
        const uint32_t bytes = static_cast<uint32_t>(count) * kElementBytes;
        if (pair.array == nullptr)
        {
            pair.length = -1;
            reader.GetCachedReader().Skip(bytes);
        }
        else if (count > 0)
        {
            void* elements = GetScriptingArrayFirstElementPtr(pair.array);
            reader.GetCachedReader().ReadLarge(elements, bytes);
            SwapUnits<kUnit>(elements, bytes / kUnit);
        }
        if constexpr (kElementBytes < 4)
            reader.Align();
    }

    static void ReadMatrixArray(const ScriptFieldCommand& command, ScriptCommandRunState& state)
    {
        Reader& reader = Of(state);
        const int32_t count = ReadCount(reader, 64);
        ScriptArrayPair& pair = *state.array;
        ResizeScriptArrayPair(command, pair, count);
        for (int32_t i = 0; i < count; ++i)
        {
            if (pair.array != nullptr)
                ReadMatrix(reader, static_cast<char*>(GetScriptingArrayElementPtr(pair.array, static_cast<uintptr_t>(i), 64)));
            else
                reader.GetCachedReader().Skip(64);
        }
    }

    static void ReadStringArray(const ScriptFieldCommand& command, ScriptCommandRunState& state)
    {
        Reader& reader = Of(state);
        const int32_t count = ReadCount(reader, 4);
        ScriptArrayPair& pair = *state.array;
        ResizeScriptArrayPair(command, pair, count);
        dynamic_array<char> buffer(kMemTempAlloc);
        for (int32_t i = 0; i < count; ++i)
        {
            ScriptingStringPtr string = ReadString(reader, buffer);
            if (pair.array != nullptr)
                SetScriptingArrayElementRef(pair.array, static_cast<uintptr_t>(i), string);
        }
    }

    static void ReadReferenceArray(const ScriptFieldCommand& command, ScriptCommandRunState& state)
    {
        Reader& reader = Of(state);
        const int32_t count = ReadCount(reader, 12);
        // Ids only: the wrappers are made once the array exists.
        dynamic_array<int32_t> instanceIDs(kMemTempAlloc);
        instanceIDs.resize_uninitialized(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            instanceIDs[static_cast<size_t>(i)] = ReadReference(reader);
        ScriptArrayPair& pair = *state.array;
        ResizeScriptArrayPair(command, pair, count);
        if (pair.array == nullptr)
            return;
        for (int32_t i = 0; i < count; ++i)
        {
            ScriptingObjectPtr wrapper = ResolvePPtr(instanceIDs[static_cast<size_t>(i)], command.klass, 0, reader.GetFlags());
            SetScriptingArrayElementRef(pair.array, static_cast<uintptr_t>(i), wrapper);
        }
    }

    static void ReadNestedArrayElements(const ScriptFieldCommand& command, ScriptCommandRunState& state)
    {
        const ScriptFieldCommand* nested = TakeNestedScriptFieldCommands(command, state);
        Reader& reader = Of(state);
        // Every element is taken to need a byte, also one whose class reads nothing: a count that
        // cannot be backed by the data would otherwise allocate an array of any size.
        const int32_t count = ReadCount(reader, 1);
        ScriptArrayPair& pair = *state.array;
        ResizeScriptArrayPair(command, pair, count);
        if (pair.array == nullptr)
            return;
        for (int32_t i = 0; i < count; ++i)
        {
            const ScriptFieldTarget element = GetNestedScriptElementTarget(command, pair.array, static_cast<uintptr_t>(i));
            RunScriptFieldCommands(nested, command.nestedCount, element, state.transfer);
        }
    }

    static void ReadReceiver(const ScriptFieldCommand& command, ScriptCommandRunState& state)
    {
        if (command.afterDeserialize)
            InvokeScriptFieldReceiver(command, state.target);
    }

    static constexpr ScriptFieldKindCallbacks MakeCallbacks()
    {
        ScriptFieldKindCallbacks kind = {};
        kind.field[kScriptFieldBool] = kind.field[kScriptFieldUInt8] = &ReadValueField<1, 1, true>;
        kind.field[kScriptFieldSInt8] = &ReadValueField<1, 1, true>;
        kind.field[kScriptFieldChar] = kind.field[kScriptFieldUInt16] = &ReadValueField<2, 2, true>;
        kind.field[kScriptFieldSInt16] = &ReadValueField<2, 2, true>;
        kind.field[kScriptFieldSInt32] = kind.field[kScriptFieldUInt32] = kind.field[kScriptFieldFloat] = &ReadValueField<4, 4, false>;
        kind.field[kScriptFieldSInt64] = kind.field[kScriptFieldUInt64] = kind.field[kScriptFieldDouble] = &ReadValueField<8, 8, false>;
        kind.field[kScriptFieldString] = &ReadStringField;
        kind.field[kScriptFieldVector2] = &ReadValueField<8, 4, false>;
        kind.field[kScriptFieldVector3] = &ReadValueField<12, 4, false>;
        kind.field[kScriptFieldVector4] = kind.field[kScriptFieldQuaternion] = &ReadValueField<16, 4, false>;
        kind.field[kScriptFieldRect] = kind.field[kScriptFieldColor] = &ReadValueField<16, 4, false>;
        kind.field[kScriptFieldBounds] = &ReadValueField<24, 4, false>;
        kind.field[kScriptFieldMatrix4x4] = &ReadMatrixField;
        // Color32's four bytes keep their order in either byte order.
        kind.field[kScriptFieldColor32] = &ReadValueField<4, 1, false>;
        kind.field[kScriptFieldLayerMask] = &ReadValueField<4, 4, false>;
        kind.field[kScriptFieldObjectReference] = &ReadReferenceField;

        kind.element[kScriptFieldBool] = kind.element[kScriptFieldUInt8] = kind.element[kScriptFieldSInt8] = &ReadValueArray<1, 1>;
        kind.element[kScriptFieldChar] = kind.element[kScriptFieldUInt16] = kind.element[kScriptFieldSInt16] = &ReadValueArray<2, 2>;
        kind.element[kScriptFieldSInt32] = kind.element[kScriptFieldUInt32] = kind.element[kScriptFieldFloat] = &ReadValueArray<4, 4>;
        kind.element[kScriptFieldLayerMask] = &ReadValueArray<4, 4>;
        kind.element[kScriptFieldColor32] = &ReadValueArray<4, 1>;
        kind.element[kScriptFieldSInt64] = kind.element[kScriptFieldUInt64] = kind.element[kScriptFieldDouble] = &ReadValueArray<8, 8>;
        kind.element[kScriptFieldString] = &ReadStringArray;
        kind.element[kScriptFieldVector2] = &ReadValueArray<8, 4>;
        kind.element[kScriptFieldVector3] = &ReadValueArray<12, 4>;
        kind.element[kScriptFieldVector4] = kind.element[kScriptFieldQuaternion] = &ReadValueArray<16, 4>;
        kind.element[kScriptFieldRect] = kind.element[kScriptFieldColor] = &ReadValueArray<16, 4>;
        kind.element[kScriptFieldBounds] = &ReadValueArray<24, 4>;
        kind.element[kScriptFieldMatrix4x4] = &ReadMatrixArray;
        kind.element[kScriptFieldObjectReference] = &ReadReferenceArray;

        InstallEngineValueCallbacks<kSwap ? kEngineValueReadSwapped : kEngineValueRead>(kind);
        kind.array = &RunScriptArrayFieldCommand;
        kind.nestedField = &ReadNestedField;
        kind.nestedElements = &ReadNestedArrayElements;
        kind.receiver = &ReadReceiver;
        for (int category : {kScriptFieldBool, kScriptFieldUInt8, kScriptFieldSInt8, kScriptFieldChar, kScriptFieldUInt16,
                             kScriptFieldSInt16, kScriptFieldSInt32, kScriptFieldUInt32, kScriptFieldFloat,
                             kScriptFieldSInt64, kScriptFieldUInt64, kScriptFieldDouble, kScriptFieldColor32,
                             kScriptFieldLayerMask})
            kind.fieldRuns[category] = true;
        return kind;
    }
};

constexpr ScriptFieldKindCallbacks kReadCallbacks = ScriptFieldReadKind<StreamedBinaryReader>::MakeCallbacks();
constexpr ScriptFieldKindCallbacks kReadSwappedCallbacks = ScriptFieldReadKind<StreamedBinaryReaderSwapped>::MakeCallbacks();
} // namespace

void BuildClassCommandsRead(const ScriptCommandBuildContext& context, ScriptFieldCommandList& list, bool isBaseClass,
                            const ScriptFieldInfo* parent)
{
    ScriptFieldBuilder<kReadCallbacks>::BuildClassCommands(context, list, isBaseClass, parent);
}

void BuildClassCommandsReadSwapped(const ScriptCommandBuildContext& context, ScriptFieldCommandList& list,
                                   bool isBaseClass, const ScriptFieldInfo* parent)
{
    ScriptFieldBuilder<kReadSwappedCallbacks>::BuildClassCommands(context, list, isBaseClass, parent);
}

void TransferScriptFieldsRead(StreamedBinaryReader& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
                              MonoScriptCache* cache)
{
    TransferScriptFieldsOfKind(TransferKindKey{kScriptTransferRead, 0}, &BuildClassCommandsRead, &transfer, object, klass,
                               cache);
}

void TransferScriptFieldsReadSwapped(StreamedBinaryReaderSwapped& transfer, ScriptingObjectPtr object,
                                     ScriptingClassPtr klass, MonoScriptCache* cache)
{
    TransferScriptFieldsOfKind(TransferKindKey{kScriptTransferReadSwapped, 0}, &BuildClassCommandsReadSwapped, &transfer,
                               object, klass, cache);
}
