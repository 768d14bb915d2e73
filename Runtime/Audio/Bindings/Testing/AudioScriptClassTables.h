#pragma once
// The engine's script class tables for the audio binding tests and benchmarks, so that engine
// objects get wrappers of their managed classes, and the audio natives installed; once per program,
// after the runtime has bound the engine assembly.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"

void InstallAudioScriptingBindings();

// The script class tables where the MonoManager would keep them (slot 5).
class AudioTestScriptClassRegistry : public ScriptClassRegistry
{
public:
    AudioTestScriptClassRegistry(MemoryLabel label, ObjectCreationMode mode) : ScriptClassRegistry(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_MonoManagerClassRecord; }
};

// False when the tables cannot be made.
inline bool InstallAudioScriptClassTables()
{
    static const bool ready = [] {
        if (GetScriptClassRegistry() == nullptr)
        {
            ScriptClassRegistry* registry = static_cast<ScriptClassRegistry*>(
                ObjectFactory<AudioTestScriptClassRegistry>(kMemBaseObject, kCreateAndRegister));
            if (registry == nullptr)
                return false;
            Object::AssignInstanceID(registry);
            SetGlobalManager(kMonoManagerSlot, registry);
            SetupCommonScriptingClasses(registry->m_CommonClasses);
        }
        RebuildScriptClassTables(*GetScriptClassRegistry());
        InstallAudioScriptingBindings();
        return true;
    }();
    return ready;
}
