// The remapping kind: every object reference held in a script object's fields is shown to the
// remapper's functor and, in write-back mode, replaced by the answer. Only what can hold a reference
// gets a command (references, GUI styles, arrays and lists of them, nested classes and structs whose own list
// is not empty, and the receiver calls), so classes without references cost nothing per object.
//
// In every mode a reference field is rewritten with the canonical wrapper of its id (a destroyed
// object's wrapper becomes null) and null nested class fields, elements and styles are constructed; only in
// write-back mode do references take the functor's answers, array and list fields that held none
// receive empty ones, and OnAfterDeserialize is called.
#include "Runtime/Mono/Serialization/ScriptFieldBuilder.h"
#include "Runtime/Mono/Serialization/ScriptFieldCommands.h"
#include "Runtime/Mono/Serialization/ScriptFieldEngineValues.h"
#include "Runtime/Mono/Serialization/ScriptFieldRemap.h"
#include "Runtime/Mono/Serialization/TransferScriptFields.h"

#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"

#include <cstring>

namespace
{
PPtrRemapper& Remapper(ScriptCommandRunState& state)
{
    return *static_cast<PPtrRemapper*>(state.transfer);
}

// The functor's answer for the id; the id itself when the remapper has no functor.
int32_t RemapInstanceID(PPtrRemapper& remapper, int32_t instanceID)
{
    RemapFunctor* functor = remapper.GetGenerateIDFunctor();
    return functor != nullptr ? functor->GenerateInstanceID(instanceID, remapper.GetMetaFlags()) : instanceID;
}

// Pushes a command's meta flags for the time of its field, when it has any.
class ScopedRemapMetaFlags
{
public:
    ScopedRemapMetaFlags(PPtrRemapper& remapper, uint32_t metaFlags) : m_Remapper(remapper), m_Pushed(metaFlags != 0)
    {
        if (m_Pushed)
            m_Remapper.PushMetaFlags(metaFlags);
    }
    ~ScopedRemapMetaFlags()
    {
        if (m_Pushed)
            m_Remapper.PopMetaFlags();
    }
    ScopedRemapMetaFlags(const ScopedRemapMetaFlags&) = delete;
    ScopedRemapMetaFlags& operator=(const ScopedRemapMetaFlags&) = delete;

private:
    PPtrRemapper& m_Remapper;
    bool m_Pushed;
};

void RemapPPtrField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    PPtrRemapper& remapper = Remapper(state);
    char* address = ScriptFieldAddress(state.target, command.fieldOffset);
    ScriptingObjectPtr wrapper;
    std::memcpy(&wrapper, address, sizeof(wrapper));
    const int32_t oldID = GetInstanceIDOfManagedObject(wrapper);
    int32_t newID;
    {
        ScopedRemapMetaFlags flags(remapper, command.metaFlags);
        newID = RemapInstanceID(remapper, oldID);
    }
    const int32_t storedID = remapper.IsWritingBack() ? newID : oldID;
    ScriptingStoreReference(address, ResolvePPtr(storedID, command.klass, 0, remapper.GetFlags()));
}

void RemapArrayField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    ScriptArrayFieldAccessor accessor;
    accessor.Init(state.target, command);
    ScriptArrayPair pair = accessor.GetArray();
    if (pair.length == -1)
    {
        pair.array = CreateScriptingArray(accessor.elementClass, ScriptingClassArrayElementSize(accessor.elementClass), 0);
        pair.length = 0;
    }
    ScriptCommandRunState elementState = state;
    elementState.array = &pair;
    command.elementCallback(command, elementState);
    if (Remapper(state).IsWritingBack() && pair.array != nullptr)
        accessor.SetArray(pair);
}

void RemapPPtrArrayElements(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    PPtrRemapper& remapper = Remapper(state);
    ScriptArrayPair& pair = *state.array;
    if (pair.array == nullptr)
        return;
    dynamic_array<int32_t> instanceIDs(kMemTempAlloc);
    CollectInstanceIDsFromManagedArray(instanceIDs, pair);
    {
        ScopedRemapMetaFlags flags(remapper, command.metaFlags);
        for (int32_t& instanceID : instanceIDs)
        {
            const int32_t newID = RemapInstanceID(remapper, instanceID);
            if (remapper.IsWritingBack())
                instanceID = newID;
        }
    }
    for (size_t i = 0; i < instanceIDs.size(); ++i)
        SetScriptingArrayElementRef(pair.array, i, ResolvePPtr(instanceIDs[i], command.klass, 0, remapper.GetFlags()));
}

void RemapNestedField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    const ScriptFieldTarget target = GetNestedScriptFieldTarget(command, state.target);
    const ScriptFieldCommand* nested = TakeNestedScriptFieldCommands(command, state);
    ScopedRemapMetaFlags flags(Remapper(state), command.metaFlags);
    if (target.data != nullptr)
        RunScriptFieldCommands(nested, command.nestedCount, target, state.transfer);
}

void RemapNestedArrayElements(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    const ScriptFieldCommand* nested = TakeNestedScriptFieldCommands(command, state);
    ScopedRemapMetaFlags flags(Remapper(state), command.metaFlags);
    ScriptArrayPair& pair = *state.array;
    if (pair.array == nullptr)
        return;
    for (int32_t i = 0; i < pair.length; ++i)
    {
        const ScriptFieldTarget element = GetNestedScriptElementTarget(command, pair.array, static_cast<uintptr_t>(i));
        RunScriptFieldCommands(nested, command.nestedCount, element, state.transfer);
    }
}

// A style's nine references go through a copy of its native value, which is copied back whole: the
// remapper never works on memory a script may be changing. A null style (field or element) is
// replaced by a new default one, whose references are shown as well.
ScriptingObjectPtr NewStyleShell(ScriptingClassPtr klass)
{
    ScriptingObjectPtr shell = ScriptingObjectNew(klass);
    ScriptingObjectInvokeDefaultConstructor(shell);
    return shell;
}

// The style behind the slot, created and stored when null; null when it has no native value.
GUIStyle* HeldStyle(ScriptingClassPtr klass, ScriptingObjectPtr held, ScriptingObjectPtr& shell)
{
    shell = held != nullptr ? held : NewStyleShell(klass);
    return static_cast<GUIStyle*>(GetEngineValueShellNative(shell));
}

void RemapStyle(PPtrRemapper& remapper, GUIStyle& style)
{
    GUIStyle temporary = style;
    temporary.RemapReferences(remapper);
    style = temporary;
}

void RemapGUIStyleField(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    if (state.target.data == nullptr)
        return;
    char* address = ScriptFieldAddress(state.target, command.fieldOffset);
    ScriptingObjectPtr held;
    std::memcpy(&held, address, sizeof(held));
    ScriptingObjectPtr shell;
    GUIStyle* style = HeldStyle(command.klass, held, shell);
    if (style == nullptr)
        return;
    PPtrRemapper& remapper = Remapper(state);
    {
        ScopedRemapMetaFlags flags(remapper, command.metaFlags);
        RemapStyle(remapper, *style);
    }
    if (held == nullptr)
        ScriptingStoreReference(address, shell);
}

void RemapGUIStyleArrayElements(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    ScriptArrayPair& pair = *state.array;
    if (pair.array == nullptr)
        return;
    PPtrRemapper& remapper = Remapper(state);
    ScopedRemapMetaFlags flags(remapper, command.metaFlags);
    for (int32_t i = 0; i < pair.length; ++i)
    {
        ScriptingObjectPtr held = GetScriptingArrayElementRef(pair.array, static_cast<uintptr_t>(i));
        ScriptingObjectPtr shell;
        GUIStyle* style = HeldStyle(command.klass, held, shell);
        if (style == nullptr)
            continue;
        RemapStyle(remapper, *style);
        if (held == nullptr)
            SetScriptingArrayElementRef(pair.array, static_cast<uintptr_t>(i), shell);
    }
}

void RemapReceiverCommand(const ScriptFieldCommand& command, ScriptCommandRunState& state)
{
    if (command.beforeSerialize || Remapper(state).IsWritingBack())
        InvokeScriptFieldReceiver(command, state.target);
}

constexpr ScriptFieldKindCallbacks MakeRemapCallbacks()
{
    ScriptFieldKindCallbacks kind = {};
    kind.field[kScriptFieldObjectReference] = &RemapPPtrField;
    kind.element[kScriptFieldObjectReference] = &RemapPPtrArrayElements;
    kind.field[kScriptFieldGUIStyle] = &RemapGUIStyleField;
    kind.element[kScriptFieldGUIStyle] = &RemapGUIStyleArrayElements;
    kind.array = &RemapArrayField;
    kind.nestedField = &RemapNestedField;
    kind.nestedElements = &RemapNestedArrayElements;
    kind.receiver = &RemapReceiverCommand;
    return kind;
}

constexpr ScriptFieldKindCallbacks kRemapCallbacks = MakeRemapCallbacks();
} // namespace

void CollectInstanceIDsFromManagedArray(dynamic_array<int32_t>& instanceIDs, const ScriptArrayPair& pair)
{
    const size_t count = pair.array != nullptr && pair.length > 0 ? static_cast<size_t>(pair.length) : 0;
    instanceIDs.resize(count);
    for (size_t i = 0; i < count; ++i)
        instanceIDs[i] = GetInstanceIDOfManagedObject(GetScriptingArrayElementRef(pair.array, i));
}

void BuildClassCommandsRemap(const ScriptCommandBuildContext& context, ScriptFieldCommandList& list, bool isBaseClass,
                             const ScriptFieldInfo* parent)
{
    ScriptFieldBuilder<kRemapCallbacks>::BuildClassCommands(context, list, isBaseClass, parent);
}

void TransferScriptFieldsRemap(PPtrRemapper& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
                               MonoScriptCache* cache)
{
    TransferScriptFieldsOfKind(TransferKindKey{kScriptTransferRemap, 1}, &BuildClassCommandsRemap, &transfer, object,
                               klass, cache);
}
