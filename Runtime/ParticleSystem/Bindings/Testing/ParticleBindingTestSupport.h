#pragma once
// The particle binding tests' and benchmarks' scripting: the runtime with the particle tests'
// assembly, the script class tables (so that systems get wrappers of their managed class) and the
// particle natives, set up once per program; and their calls into ZanthTests.ParticleBindingCalls.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Mono/Testing/ScriptTextCalls.h"
#include "Runtime/Mono/Testing/ScriptingRuntimeTestEnvironment.h"

#include <initializer_list>
#include <string>

void InstallParticleSystemScriptingBindings();

// The script class tables where the MonoManager would keep them (slot 5).
class ParticleTestScriptClassRegistry : public ScriptClassRegistry
{
public:
    ParticleTestScriptClassRegistry(MemoryLabel label, ObjectCreationMode mode) : ScriptClassRegistry(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_MonoManagerClassRecord; }
};

// False when the runtime cannot be loaded or the tables cannot be made.
inline bool PrepareParticleBindingScripts()
{
    static const bool ready = [] {
        if (ScriptingTestData::LoadRuntimeWithScripts("ParticleScripts.dll") == nullptr)
            return false;
        if (GetScriptClassRegistry() == nullptr)
        {
            ScriptClassRegistry* registry = static_cast<ScriptClassRegistry*>(
                ObjectFactory<ParticleTestScriptClassRegistry>(kMemBaseObject, kCreateAndRegister));
            if (registry == nullptr)
                return false;
            Object::AssignInstanceID(registry);
            SetGlobalManager(kMonoManagerSlot, registry);
            SetupCommonScriptingClasses(registry->m_CommonClasses);
        }
        RebuildScriptClassTables(*GetScriptClassRegistry());
        InstallParticleSystemScriptingBindings();
        return true;
    }();
    return ready;
}

inline std::string CallParticleScript(const char* method, std::initializer_list<ScriptingObjectPtr> objects,
                                      std::initializer_list<float> numbers = {})
{
    return CallTestScriptForText("ParticleScripts.dll", "ParticleBindingCalls", method, objects, numbers);
}
