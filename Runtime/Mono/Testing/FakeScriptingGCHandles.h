#pragma once
// Test support for code that holds managed objects without a runtime (the object model's own
// tests): while it lives, the runtime table's GC-handle entries are served by a table of its own,
// in which a strong handle is a slot holding its object. It puts the previous entries back. Any
// thread; the table has its own lock.

#include "Runtime/Mono/MonoRuntimeFunctions.h"

#include <mutex>
#include <vector>

class FakeScriptingGCHandles
{
public:
    FakeScriptingGCHandles()
    {
        MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
        m_New = runtime.mono_gchandle_new;
        m_NewWeak = runtime.mono_gchandle_new_weakref;
        m_Free = runtime.mono_gchandle_free;
        m_Target = runtime.mono_gchandle_get_target;
        runtime.mono_gchandle_new = &New;
        runtime.mono_gchandle_new_weakref = &New;
        runtime.mono_gchandle_free = &Free;
        runtime.mono_gchandle_get_target = &Target;
    }
    ~FakeScriptingGCHandles()
    {
        MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
        runtime.mono_gchandle_new = m_New;
        runtime.mono_gchandle_new_weakref = m_NewWeak;
        runtime.mono_gchandle_free = m_Free;
        runtime.mono_gchandle_get_target = m_Target;
        std::lock_guard<std::mutex> hold(Lock());
        Slots().clear();
    }
    FakeScriptingGCHandles(const FakeScriptingGCHandles&) = delete;
    FakeScriptingGCHandles& operator=(const FakeScriptingGCHandles&) = delete;

    // Handles that are not freed yet.
    static size_t LiveCount()
    {
        std::lock_guard<std::mutex> hold(Lock());
        size_t live = 0;
        for (ScriptingObjectPtr object : Slots())
            live += object != nullptr ? 1 : 0;
        return live;
    }

private:
    static std::mutex& Lock()
    {
        static std::mutex lock;
        return lock;
    }
    // Handle h is slot h - 1; freed slots hold null and are not reused.
    static std::vector<ScriptingObjectPtr>& Slots()
    {
        static std::vector<ScriptingObjectPtr> slots;
        return slots;
    }
    static uint32_t New(ScriptingObjectPtr object, mono_bool)
    {
        std::lock_guard<std::mutex> hold(Lock());
        Slots().push_back(object);
        return static_cast<uint32_t>(Slots().size());
    }
    static void Free(uint32_t handle)
    {
        std::lock_guard<std::mutex> hold(Lock());
        if (handle >= 1 && handle <= Slots().size())
            Slots()[handle - 1] = nullptr;
    }
    static ScriptingObjectPtr Target(uint32_t handle)
    {
        std::lock_guard<std::mutex> hold(Lock());
        return handle >= 1 && handle <= Slots().size() ? Slots()[handle - 1] : nullptr;
    }

    decltype(MonoRuntimeFunctions::mono_gchandle_new) m_New;
    decltype(MonoRuntimeFunctions::mono_gchandle_new_weakref) m_NewWeak;
    decltype(MonoRuntimeFunctions::mono_gchandle_free) m_Free;
    decltype(MonoRuntimeFunctions::mono_gchandle_get_target) m_Target;
};
