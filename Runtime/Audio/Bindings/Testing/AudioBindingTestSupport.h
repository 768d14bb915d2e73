#pragma once
// The audio binding tests' scripting: the runtime with the audio tests' assembly, the engine's
// script class tables (so that engine objects get wrappers of their managed classes) and the audio
// natives, set up once per program; and their calls into ZanthTests.AudioBindingCalls.

#include "Runtime/Audio/Testing/AudioScriptingTestSupport.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Mono/Testing/ScriptTextCalls.h"

#include <initializer_list>
#include <string>

void InstallAudioScriptingBindings();

// The script class tables where the MonoManager would keep them (slot 5).
class AudioTestScriptClassRegistry : public ScriptClassRegistry
{
public:
    AudioTestScriptClassRegistry(MemoryLabel label, ObjectCreationMode mode) : ScriptClassRegistry(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_MonoManagerClassRecord; }
};

// False when the runtime cannot be loaded.
inline bool PrepareAudioBindingScripts()
{
    static const bool ready = [] {
        if (AudioScriptsImage() == nullptr)
            return false;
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

inline std::string CallAudioScript(const char* method, std::initializer_list<ScriptingObjectPtr> objects,
                                   std::initializer_list<float> numbers = {})
{
    return CallTestScriptForText("AudioScripts.dll", "AudioBindingCalls", method, objects, numbers);
}
