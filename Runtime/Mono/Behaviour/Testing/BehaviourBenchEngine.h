#pragma once
// The scripting benchmarks of one program share one start of the engine, because the managed
// runtime starts once per process and the classes register once per program: the object module
// with the hooks of every class the benchmarks make and each benchmark file's own classes (added
// while the program starts), the runtime with the engine assembly, the script class tables and the
// update lists. Whichever benchmark runs first starts it, so the figures do not depend on the order
// the benchmarks run in.

#include "Runtime/BaseClasses/BehaviourUpdateManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/Testing/BenchObjectModule.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/MonoRuntimeLoader.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Mono/ScriptingEngineAssembly.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/Testing/MonoTestDataFolder.h"

#include <benchmark/benchmark.h>

#include <cstdarg>
#include <string>
#include <vector>

namespace BehaviourBenchEngine
{
// A benchmark file's own classes join the object module's list (BenchObjectModule), from a static
// initialiser of that file.
using BenchObjectModule::AddBenchClassRegistration;

// The script class tables hang off the MonoManager's slot, as in the player.
class BenchScriptClassRegistry : public ScriptClassRegistry
{
public:
    BenchScriptClassRegistry(MemoryLabel label, ObjectCreationMode mode) : ScriptClassRegistry(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_MonoManagerClassRecord; }
};

struct Engine
{
    bool ready = false;
    // The scripting tests' data folder, whose "Managed" folder holds the engine assembly.
    std::string dataFolder;
    MonoImage* engineImage = nullptr;
};

inline bool QuietBenchConsole(int, const char*, va_list)
{
    return false;
}

// An assembly below the data folder opened in the running domain: its image, or null.
inline MonoImage* OpenBenchAssembly(const Engine& engine, const std::string& relativePath)
{
    if (!engine.ready)
        return nullptr;
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    MonoAssembly* assembly =
        runtime.mono_domain_assembly_open(runtime.mono_domain_get(), (engine.dataFolder + "/" + relativePath).c_str());
    return assembly != nullptr ? runtime.mono_assembly_get_image(assembly) : nullptr;
}

// count enabled behaviours of the class, each on an active game object of its own, appended to
// made; false when one of them did not join its update lists or got no managed instance.
inline bool MakeActiveBehaviours(MonoClass* klass, int count, std::vector<MonoBehaviour*>& made)
{
    ConsolePrintfOverride previous = GetConsolePrintfOverride();
    SetConsolePrintfOverride(&QuietBenchConsole);
    bool complete = true;
    for (int i = 0; i < count; ++i)
    {
        GameObject* gameObject =
            static_cast<GameObject*>(Object::CreateByFactory(&g_GameObjectClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            Object::CreateByFactory(&g_MonoBehaviourClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        gameObject->ResetToDefaults();
        gameObject->AddComponentInternal(*behaviour);
        behaviour->RebuildInstance(klass, nullptr, nullptr);
        gameObject->Activate();
        if (behaviour->IsAddedToManager() && behaviour->GetInstance() != nullptr)
            made.push_back(behaviour);
        else
            complete = false;
    }
    SetConsolePrintfOverride(previous);
    return complete;
}

// The anchor of a frame's script work: the method invoked on every behaviour's managed instance
// straight through the runtime, without the engine's update lists.
inline void InvokeOnEachBare(MonoMethod* method, const std::vector<MonoBehaviour*>& behaviours)
{
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    for (MonoBehaviour* behaviour : behaviours)
    {
        ScriptingObjectPtr exception = nullptr;
        benchmark::DoNotOptimize(runtime.mono_runtime_invoke(method, behaviour->GetInstance(), nullptr, &exception));
    }
}

// The runtime with the engine assembly and the script class tables, over an object module that is
// up already (the program's own start, or the player's InitializeEngine): the engine, not ready when
// the runtime or the assembly could not be had.
inline Engine StartBenchScripting()
{
    Engine made;
    made.dataFolder = MonoTestDataFolder();
    const std::string managed = made.dataFolder + "/Managed";
    const char* arguments[] = {"ZanthBenchmarks"};
    const bool loaded = LoadMonoRuntimeLibrary({managed, made.dataFolder + "/Mono"}, made.dataFolder + "/Mono/etc",
                                               made.dataFolder + "/Mono", 1, arguments);
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    MonoAssembly* engineAssembly =
        loaded ? runtime.mono_domain_assembly_open(runtime.mono_domain_get(), (managed + "/ZanthEngine.dll").c_str())
               : nullptr;
    made.engineImage = engineAssembly != nullptr ? runtime.mono_assembly_get_image(engineAssembly) : nullptr;
    if (made.engineImage == nullptr || !BindScriptingEngineAssembly(made.engineImage))
        return made;
    Object* registry = ObjectFactory<BenchScriptClassRegistry>(kMemBaseObject, kCreateAndRegister);
    Object::AssignInstanceID(registry);
    SetupCommonScriptingClasses(static_cast<ScriptClassRegistry*>(registry)->m_CommonClasses);
    made.ready = true;
    return made;
}

// The object module with the hooks of the transform and behaviour classes and those the program's
// files ask for through the tests' list (CoreClassesForTests.h: a binding library's test support
// adds its classes' hooks there, for its benchmarks as for its tests), then the scripting and the
// update lists: once for the program.
inline const Engine& StartBehaviourBenchEngine()
{
    static const Engine started = []() {
        ConsolePrintfOverride previous = GetConsolePrintfOverride();
        SetConsolePrintfOverride(&QuietBenchConsole);
        if (!HasFileSystem())
            CreateFileSystem();
        ExecuteRuntimeInitializations();
        Transform::InstallClassHooks();
        RectTransform::InstallClassHooks();
        MonoBehaviour::InstallClassHooks();
        for (CoreClassHookInstaller installer : CoreClassHookInstallersForTests())
            installer();
        RegisterCoreClasses();
        for (BenchObjectModule::BenchClassRegistration registration : BenchObjectModule::BenchClassRegistrations())
            registration(*GetTypeRegistry());
        GetTypeRegistry()->InitializeAllTypes();
        Engine made = StartBenchScripting();
        if (made.ready)
        {
            GameObject::InitializeClass();
            InitializeBehaviourClass();
        }
        SetConsolePrintfOverride(previous);
        return made;
    }();
    return started;
}
} // namespace BehaviourBenchEngine
