#include "Runtime/Mono/ScriptClasses/ScriptClassRecordHooks.h"

#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Startup/StaticObjectHolder.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <algorithm>

namespace
{
struct ScriptClassRecordHookSet
{
    ScriptClassRecordHookSet() : hooks(kMemSerialization) {}
    dynamic_array<ScriptClassRecordHook> hooks;
};

constinit StaticObjectHolder g_HookSetHolder = {nullptr, kMemSerialization, 16, "", ""};

RuntimeInitCleanupRegistrar g_HookSetRegistrar(&CreateScriptClassRecordHooks, &DestroyScriptClassRecordHooks, 0, nullptr);

ScriptClassRecordHookSet* HookSet()
{
    return StaticObjectHolderGetOrCreate<ScriptClassRecordHookSet>(g_HookSetHolder);
}
} // namespace

void AddScriptClassRecordHook(ScriptClassRecordHook hook)
{
    ScriptClassRecordHookSet* set = HookSet();
    if (set == nullptr || hook == nullptr)
        return;
    if (std::find(set->hooks.begin(), set->hooks.end(), hook) == set->hooks.end())
        set->hooks.push_back(hook);
}

void RemoveScriptClassRecordHook(ScriptClassRecordHook hook)
{
    ScriptClassRecordHookSet* set = HookSet();
    if (set == nullptr)
        return;
    ScriptClassRecordHook* found = std::find(set->hooks.begin(), set->hooks.end(), hook);
    if (found != set->hooks.end())
        set->hooks.erase(found);
}

void InvokeScriptClassRecordHooks(ScriptingClassPtr klass, void* record, void* builderData)
{
    const ScriptClassRecordHookSet* set = static_cast<const ScriptClassRecordHookSet*>(g_HookSetHolder.object);
    if (set == nullptr)
        return;
    for (ScriptClassRecordHook hook : set->hooks)
        hook(klass, record, builderData);
}

void CreateScriptClassRecordHooks(void* userData)
{
    (void)userData;
    StaticObjectHolderInit<ScriptClassRecordHookSet>(&g_HookSetHolder);
}

void DestroyScriptClassRecordHooks(void* userData)
{
    (void)userData;
    StaticObjectHolderCleanup<ScriptClassRecordHookSet>(&g_HookSetHolder);
}

bool HasScriptClassRecordHooks()
{
    return g_HookSetHolder.object != nullptr;
}

int GetScriptClassRecordHookCount()
{
    const ScriptClassRecordHookSet* set = static_cast<const ScriptClassRecordHookSet*>(g_HookSetHolder.object);
    return set != nullptr ? static_cast<int>(set->hooks.size()) : 0;
}
