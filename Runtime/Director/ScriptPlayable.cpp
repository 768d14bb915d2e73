#include "Runtime/Director/ScriptPlayable.h"

#include "Runtime/Director/DirectorMessages.h"
#include "Runtime/Director/DirectorScheduler.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptingExceptions.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
const char* const kScriptPlayableCallbackNames[kScriptPlayableCallbackCount] = {
    "PrepareFrame", "ProcessFrame", "OnSetTime", "OnSetPlayState", "OnDestroy",
};

ScriptClassEntry* FindScriptClass(dynamic_array<ScriptClassEntry>& map, ScriptingClassPtr klass)
{
    ScriptClassEntry* found = std::lower_bound(
        map.begin(), map.end(), klass, [](const ScriptClassEntry& entry, ScriptingClassPtr key) { return entry.klass < key; });
    return found != map.end() && found->klass == klass ? found : nullptr;
}

void InsertScriptClass(dynamic_array<ScriptClassEntry>& map, ScriptingClassPtr klass, int16_t index)
{
    map.push_back(ScriptClassEntry{klass, index});
    std::sort(map.begin(), map.end(),
              [](const ScriptClassEntry& left, const ScriptClassEntry& right) { return left.klass < right.klass; });
}

ScriptingClassPtr RootOfAncestry(ScriptingClassPtr klass)
{
    ScriptingClassPtr root = klass;
    while (ScriptingClassPtr parent = ScriptingClassGetParent(root))
        root = parent;
    return root;
}

ManagedFrameData PackFrame(const FrameInfo& info)
{
    return ManagedFrameData{info.frameId, info.time, info.lastTime, info.timeScale};
}

// Calls the method with as many of the prepared arguments as it declares; one that wants more than
// the engine passes is not called, since the runtime would read past the argument list.
void InvokeOnInstance(ScriptingObjectPtr instance, ScriptingMethod method, ManagedMethodCall& call)
{
    call.method = method;
    call.target = instance;
    if (ScriptingMethodParamCount(method) > call.arguments.GetCount())
        return;
    call.AdjustArgumentCount();
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(exception);
}
} // namespace

int16_t RegisterScriptClass(ScriptingClassPtr klass)
{
    DirectorScheduler* scheduler = GetDirectorScheduler();
    if (klass == nullptr || scheduler == nullptr)
        return -1;
    dynamic_array<ScriptClassEntry>& map = scheduler->GetScriptClassMap();
    if (const ScriptClassEntry* entry = FindScriptClass(map, klass))
        return entry->index;
    const ScriptingClassPtr root = RootOfAncestry(klass);
    const ScriptingClassPtr searched = ScriptingClassSkipGenericBases(klass, root);
    if (const ScriptClassEntry* entry = FindScriptClass(map, searched))
        return entry->index;

    ScriptPlayableCallbacks callbacks;
    bool any = false;
    for (int32_t callback = 0; callback < kScriptPlayableCallbackCount; ++callback)
    {
        callbacks.methods[callback] = ScriptingFindMethodBelowClass(kScriptPlayableCallbackNames[callback], searched, root);
        any = any || !callbacks.methods[callback].IsNull();
    }
    dynamic_array<ScriptPlayableCallbacks>& records = scheduler->GetScriptCallbacks();
    int16_t index = -1;
    if (any)
    {
        records.push_back(callbacks);
        index = int16_t(records.size());
    }
    InsertScriptClass(map, searched, index);
    return index;
}

const ScriptPlayableCallbacks* GetScriptPlayableCallbacks(int16_t index)
{
    DirectorScheduler* scheduler = GetDirectorScheduler();
    if (index <= 0 || scheduler == nullptr || size_t(index) > scheduler->GetScriptCallbacks().size())
        return nullptr;
    return &scheduler->GetScriptCallbacks()[size_t(index) - 1];
}

bool InvokeScriptPlayableCallback(const Playable& playable, ScriptPlayableCallback callback, const FrameInfo* info,
                                  double time, int32_t playState)
{
    const ScriptPlayableCallbacks* callbacks = GetScriptPlayableCallbacks(playable.GetScriptCallbacksIndex());
    if (callbacks == nullptr || callbacks->methods[callback].IsNull())
        return false;
    ScriptingObjectPtr instance = playable.GetManagedInstance();
    if (instance == nullptr)
        return true;
    ManagedMethodCall call;
    call.InitEmpty();
    ManagedFrameData frame = {};
    switch (callback)
    {
        case kScriptPlayablePrepareFrame:
            frame = PackFrame(*info);
            call.arguments.AddPointer(&frame);
            break;
        case kScriptPlayableProcessFrame:
            frame = PackFrame(*info);
            call.arguments.AddPointer(&frame);
            call.arguments.AddObject(info->playerData);
            break;
        case kScriptPlayableOnSetTime:
            call.arguments.AddFloat(float(time));
            break;
        case kScriptPlayableOnSetPlayState:
            call.arguments.AddInt(playState);
            break;
        default:
            break;
    }
    InvokeOnInstance(instance, callbacks->methods[callback], call);
    return true;
}

ScriptingObjectPtr BindPlayableHandle(ScriptingObjectPtr object, const PlayableRef& handle)
{
    if (object == nullptr)
        return nullptr;
    ScriptingClassPtr klass = ScriptingObjectGetClass(object);
    if (ScriptingClassIsValueType(klass))
    {
        std::vector<ScriptingFieldPtr> fields;
        ScriptingClassGetFields(klass, fields);
        if (fields.size() >= 2)
        {
            // Offsets count the object header, so they apply to the boxed object as it is.
            char* base = reinterpret_cast<char*>(object);
            memcpy(base + ScriptingFieldGetOffset(fields[0]), &handle.node, sizeof(handle.node));
            memcpy(base + ScriptingFieldGetOffset(fields[1]), &handle.version, sizeof(handle.version));
        }
    }
    else
    {
        ScriptingMethod setHandle = FindManagedMethodInHierarchy(klass, "SetHandle", kScriptingMethodInstanceOnly);
        if (!setHandle.IsNull())
        {
            ManagedMethodCall call;
            call.InitEmpty();
            call.arguments.AddInt(handle.version);
            call.arguments.AddPointerSized(uintptr_t(handle.node));
            InvokeOnInstance(object, setHandle, call);
        }
    }
    ScriptingObjectInvokeDefaultConstructor(object);
    return object;
}

ScriptingObjectPtr CreateScriptPlayable(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return nullptr;
    ScriptingObjectPtr object = ScriptingObjectNew(klass);
    if (object == nullptr)
        return nullptr;
    Playable* playable = NewPlayable<Playable>(int32_t(kPlayableKindGeneric), object);
    if (playable == nullptr)
        return nullptr;
    return BindPlayableHandle(object, playable->GetRef());
}

ScriptingObjectPtr CastPlayable(Playable* playable, ScriptingClassPtr klass)
{
    if (playable == nullptr || klass == nullptr || !playable->IsOfScriptClass(klass))
        return nullptr;
    return BindPlayableHandle(ScriptingObjectNew(klass), playable->GetRef());
}

ScriptingClassPtr GetManagedPlayableClass()
{
    return ScriptingFindClass("ZanthEngine.dll", "ZanthEngine.Experimental.Director", "Playable");
}

ScriptingObjectPtr GetPlayableScriptType(const Playable* playable)
{
    return playable != nullptr ? ScriptingClassGetTypeObject(playable->GetScriptClass()) : nullptr;
}

bool CheckPlayableValidOrRaise(const PlayableRef& handle)
{
    if (handle.version == 0)
        RaiseInvalidOperationException("%s", DirectorMessages::kPlayableNeverCreated);
    if (handle.node == nullptr)
        RaiseNullReferenceException("%s", DirectorMessages::kPlayableNull);
    if (!handle.IsValid())
        RaiseInvalidOperationException("%s", DirectorMessages::kPlayableDeleted);
    return true;
}

bool CheckPlayableArgumentOrRaise(const PlayableRef& handle, bool allowNull)
{
    if (handle.version == 0)
        RaiseArgumentException("%s", DirectorMessages::kArgumentPlayableNeverCreated);
    if (handle.node == nullptr)
    {
        if (allowNull)
            return true;
        RaiseArgumentNullException(DirectorMessages::kArgumentPlayableNull);
    }
    if (!handle.IsValid())
        RaiseInvalidOperationException("%s", DirectorMessages::kArgumentPlayableDeleted);
    return true;
}
