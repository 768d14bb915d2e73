#include "Runtime/Mono/Serialization/ScriptFieldEngineValues.h"

#include "Runtime/IMGUI/GUIInterface.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Serialize/CurveSerializeTraits.h"
#include "Runtime/Serialize/JsonReader.h"
#include "Runtime/Serialize/JsonWriter.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

#include <cstring>

namespace
{
// The native type of each category, how a temporary gets the type's defaults, and how values are
// copied (by value; the curve's keys and the style's name by their own assignment).
template<int kCategory>
struct EngineValue;

template<>
struct EngineValue<kScriptFieldAnimationCurve>
{
    typedef AnimationCurve Type;
    static void Construct(Type&) {}
};

template<>
struct EngineValue<kScriptFieldGradient>
{
    typedef Gradient Type;
    static void Construct(Type& value) { value.Construct(); }
};

template<>
struct EngineValue<kScriptFieldRectOffset>
{
    typedef RectOffset Type;
    static void Construct(Type& value) { value.Construct(); }
};

template<>
struct EngineValue<kScriptFieldGUIStyle>
{
    typedef GUIStyle Type;
    static void Construct(Type&) {}
};

template<int kKind>
struct KindTransfer;
template<>
struct KindTransfer<kEngineValueWrite>
{
    typedef StreamedBinaryWriter Type;
};
template<>
struct KindTransfer<kEngineValueRead>
{
    typedef StreamedBinaryReader Type;
};
template<>
struct KindTransfer<kEngineValueReadSwapped>
{
    typedef StreamedBinaryReaderSwapped Type;
};
template<>
struct KindTransfer<kEngineValueSafeRead>
{
    typedef SafeBinaryReader Type;
};
template<>
struct KindTransfer<kEngineValueTypeTree>
{
    typedef TypeTreeGenerator Type;
};
template<>
struct KindTransfer<kEngineValueJsonWrite>
{
    typedef JsonWriter Type;
};
template<>
struct KindTransfer<kEngineValueJsonRead>
{
    typedef JsonReader Type;
};

template<int kCategory>
typename EngineValue<kCategory>::Type* NativeOf(ScriptingObjectPtr shell)
{
    return static_cast<typename EngineValue<kCategory>::Type*>(GetEngineValueShellNative(shell));
}

ScriptingObjectPtr NewShell(ScriptingClassPtr klass)
{
    ScriptingObjectPtr shell = ScriptingObjectNew(klass);
    ScriptingObjectInvokeDefaultConstructor(shell);
    return shell;
}

ScriptingObjectPtr HeldObject(const void* slot)
{
    ScriptingObjectPtr held;
    memcpy(&held, slot, sizeof(held));
    return held;
}

// Looked up for every style read, as the GUI's class may change with the domain.
void InvokeStyleAfterDeserialize(ScriptingObjectPtr style)
{
    if (style == nullptr)
        return;
    ScriptingClassPtr styleClass = GetScriptFieldGUIStyleClass();
    if (styleClass == nullptr)
        return;
    ScriptingMethod method = FindManagedMethodInHierarchy(styleClass, "InternalOnAfterDeserialize", kScriptingMethodInstanceOnly);
    if (method.IsNull())
        return;
    ManagedMethodCall call;
    call.InitWithTarget(style, method);
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(exception);
}

// The value read into the field's object: a null field gets a new object (stored); a shell without
// a native value is left as it was.
template<int kCategory>
void StoreIntoField(const ScriptFieldCommand& command, ScriptCommandRunState& state, const typename EngineValue<kCategory>::Type& value)
{
    if (state.target.data == nullptr)
        return;
    char* slot = ScriptFieldAddress(state.target, command.fieldOffset);
    ScriptingObjectPtr held = HeldObject(slot);
    if (held == nullptr)
    {
        held = NewShell(command.klass);
        if (NativeOf<kCategory>(held) == nullptr)
            return;
        ScriptingStoreReference(slot, held);
    }
    typename EngineValue<kCategory>::Type* native = NativeOf<kCategory>(held);
    if (native == nullptr)
        return;
    *native = value;
    if constexpr (kCategory == kScriptFieldGUIStyle)
        InvokeStyleAfterDeserialize(held);
}

// The gather: one entry per element of the pair (null elements stay at the defaults).
template<int kCategory>
void ManagedArrayToNativeValues(dynamic_array<typename EngineValue<kCategory>::Type>& values, const ScriptArrayPair& pair)
{
    const int32_t count = pair.array != nullptr && pair.length > 0 ? pair.length : 0;
    values.resize(static_cast<size_t>(count));
    if (values.size() != static_cast<size_t>(count))
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        EngineValue<kCategory>::Construct(values[static_cast<size_t>(i)]);
        if (auto* native = NativeOf<kCategory>(GetScriptingArrayElementRef(pair.array, static_cast<uintptr_t>(i))))
            values[static_cast<size_t>(i)] = *native;
    }
}

// The scatter: the pair made to hold one element per value (a new array when the counts differ),
// missing elements created, every value copied into its element.
template<int kCategory>
void NativeValuesToManagedArray(const dynamic_array<typename EngineValue<kCategory>::Type>& values,
                                const ScriptFieldCommand& command, ScriptArrayPair& pair)
{
    const int32_t count = static_cast<int32_t>(values.size());
    ResizeScriptArrayPair(command, pair, count);
    if (pair.array == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptingObjectPtr element = GetScriptingArrayElementRef(pair.array, static_cast<uintptr_t>(i));
        if (element == nullptr)
        {
            element = NewShell(command.klass);
            if (NativeOf<kCategory>(element) == nullptr)
                continue;
            SetScriptingArrayElementRef(pair.array, static_cast<uintptr_t>(i), element);
        }
        if (auto* native = NativeOf<kCategory>(element))
            *native = values[static_cast<size_t>(i)];
    }
    if constexpr (kCategory == kScriptFieldGUIStyle)
    {
        for (int32_t i = 0; i < count; ++i)
            InvokeStyleAfterDeserialize(GetScriptingArrayElementRef(pair.array, static_cast<uintptr_t>(i)));
    }
}

// The names of a cached list are vouched for (see ScriptFieldCommand::nameLastsWithCache).
int BeginSafeReadField(SafeBinaryReader& reader, const ScriptFieldCommand& command, const char* typeName)
{
    return command.nameLastsWithCache != 0 ? reader.BeginFieldLastingName(command.fieldName, typeName, nullptr, true)
                                          : reader.BeginField(command.fieldName, typeName, nullptr, true);
}

const char* StoredTypeName(int category)
{
    switch (category)
    {
        case kScriptFieldAnimationCurve: return "AnimationCurve";
        case kScriptFieldGradient: return "Gradient";
        case kScriptFieldRectOffset: return "RectOffset";
        default: return "GUIStyle";
    }
}
} // namespace

ScriptingClassPtr GetScriptFieldGUIStyleClass()
{
    GUIInterface* gui = GetGUIInterface();
    return gui != nullptr ? gui->GetGUIStyleClass() : nullptr;
}

void* GetEngineValueShellNative(ScriptingObjectPtr shell)
{
    if (shell == nullptr)
        return nullptr;
    const uint32_t header = GetScriptingObjectLayout().headerSize;
    if (ScriptingObjectGetSize(shell) < header + sizeof(void*))
        return nullptr;
    void* native;
    memcpy(&native, reinterpret_cast<char*>(shell) + header, sizeof(native));
    return native;
}

template<int kCategory, int kKind>
void EngineValueFieldCallback(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    typedef typename EngineValue<kCategory>::Type Value;
    typedef typename KindTransfer<kKind>::Type Transfer;
    Transfer& transfer = *static_cast<Transfer*>(state.transfer);
    Value temporary;
    EngineValue<kCategory>::Construct(temporary);
    if constexpr (kKind == kEngineValueWrite || kKind == kEngineValueJsonWrite)
    {
        // A null field is written as the defaults and stays null.
        ScriptingObjectPtr held = state.target.data != nullptr ? HeldObject(ScriptFieldAddress(state.target, command.fieldOffset)) : nullptr;
        if (held == nullptr)
            held = NewShell(command.klass);
        if (const Value* native = NativeOf<kCategory>(held))
            temporary = *native;
        transfer.Transfer(temporary, command.fieldName, command.metaFlags);
    }
    else if constexpr (kKind == kEngineValueRead || kKind == kEngineValueReadSwapped)
    {
        transfer.Transfer(temporary, command.fieldName, command.metaFlags);
        StoreIntoField<kCategory>(command, state, temporary);
    }
    else if constexpr (kKind == kEngineValueJsonRead)
    {
        // Members absent inside the text's object take the defaults; an absent member changes nothing.
        transfer.Transfer(temporary, command.fieldName, command.metaFlags);
        if (transfer.DidReadLastProperty())
            StoreIntoField<kCategory>(command, state, temporary);
    }
    else if constexpr (kKind == kEngineValueSafeRead)
    {
        // Members the stored value lacks take the defaults; a field not stored stays as it is.
        if (BeginSafeReadField(transfer, command, StoredTypeName(kCategory)) == kSafeReadNotFound)
            return;
        SerializeTraits<Value>::Transfer(temporary, transfer);
        transfer.EndField();
        StoreIntoField<kCategory>(command, state, temporary);
    }
    else
        transfer.Transfer(temporary, command.fieldName, command.metaFlags);
}

template<int kCategory, int kKind>
void EngineValueElementCallback(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    typedef typename EngineValue<kCategory>::Type Value;
    typedef typename KindTransfer<kKind>::Type Transfer;
    Transfer& transfer = *static_cast<Transfer*>(state.transfer);
    dynamic_array<Value> values(kMemTempAlloc);
    if constexpr (kKind == kEngineValueWrite || kKind == kEngineValueJsonWrite)
    {
        ManagedArrayToNativeValues<kCategory>(values, *state.array);
        transfer.Transfer(values, command.fieldName, command.metaFlags);
    }
    else if constexpr (kKind == kEngineValueRead || kKind == kEngineValueReadSwapped)
    {
        transfer.Transfer(values, command.fieldName, command.metaFlags);
        NativeValuesToManagedArray<kCategory>(values, command, *state.array);
    }
    else if constexpr (kKind == kEngineValueJsonRead)
    {
        // Null and non-array members empty the array; an absent one leaves it.
        transfer.Transfer(values, command.fieldName, command.metaFlags);
        if (transfer.DidReadLastProperty())
            NativeValuesToManagedArray<kCategory>(values, command, *state.array);
    }
    else if constexpr (kKind == kEngineValueSafeRead)
    {
        if (BeginSafeReadField(transfer, command, "vector") == kSafeReadNotFound)
            return;
        transfer.TransferSTLStyleArray(values);
        transfer.EndField();
        NativeValuesToManagedArray<kCategory>(values, command, *state.array);
    }
    else
        transfer.Transfer(values, command.fieldName, command.metaFlags);
}

#define ZANTH_ENGINE_VALUE_CALLBACKS(category)                                                                     \
    template void EngineValueFieldCallback<category, kEngineValueWrite>(const ScriptFieldCommand&, ScriptCommandRunState&);      \
    template void EngineValueFieldCallback<category, kEngineValueRead>(const ScriptFieldCommand&, ScriptCommandRunState&);       \
    template void EngineValueFieldCallback<category, kEngineValueReadSwapped>(const ScriptFieldCommand&, ScriptCommandRunState&); \
    template void EngineValueFieldCallback<category, kEngineValueSafeRead>(const ScriptFieldCommand&, ScriptCommandRunState&);   \
    template void EngineValueFieldCallback<category, kEngineValueTypeTree>(const ScriptFieldCommand&, ScriptCommandRunState&);   \
    template void EngineValueElementCallback<category, kEngineValueWrite>(const ScriptFieldCommand&, ScriptCommandRunState&);    \
    template void EngineValueElementCallback<category, kEngineValueRead>(const ScriptFieldCommand&, ScriptCommandRunState&);     \
    template void EngineValueElementCallback<category, kEngineValueReadSwapped>(const ScriptFieldCommand&, ScriptCommandRunState&); \
    template void EngineValueElementCallback<category, kEngineValueSafeRead>(const ScriptFieldCommand&, ScriptCommandRunState&); \
    template void EngineValueElementCallback<category, kEngineValueTypeTree>(const ScriptFieldCommand&, ScriptCommandRunState&); \
    template void EngineValueFieldCallback<category, kEngineValueJsonWrite>(const ScriptFieldCommand&, ScriptCommandRunState&);  \
    template void EngineValueFieldCallback<category, kEngineValueJsonRead>(const ScriptFieldCommand&, ScriptCommandRunState&);   \
    template void EngineValueElementCallback<category, kEngineValueJsonWrite>(const ScriptFieldCommand&, ScriptCommandRunState&); \
    template void EngineValueElementCallback<category, kEngineValueJsonRead>(const ScriptFieldCommand&, ScriptCommandRunState&);

ZANTH_ENGINE_VALUE_CALLBACKS(kScriptFieldAnimationCurve)
ZANTH_ENGINE_VALUE_CALLBACKS(kScriptFieldGradient)
ZANTH_ENGINE_VALUE_CALLBACKS(kScriptFieldRectOffset)
ZANTH_ENGINE_VALUE_CALLBACKS(kScriptFieldGUIStyle)
#undef ZANTH_ENGINE_VALUE_CALLBACKS
