#pragma once
// Start-up for the benchmark programs over the script class tables: the object module, the runtime
// loaded from the scripting test data folder with the engine assembly and one more assembly opened
// and the engine assembly bound, and a registry standing for the MonoManager with its class tables.
// Console output is held back while it runs so that the benchmark report stays readable.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Mono/MonoRuntimeLoader.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Mono/ScriptingEngineAssembly.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

#include <cstdarg>
#include <string>
#include <vector>

namespace ScriptingBenchmarkStartup
{
inline bool QuietConsole(int, const char*, va_list)
{
    return false;
}

// Answers with the MonoManager's record, so that it is found where the MonoManager is.
class BenchmarkScriptClassRegistry : public ScriptClassRegistry
{
public:
    BenchmarkScriptClassRegistry(MemoryLabel label, ObjectCreationMode mode) : ScriptClassRegistry(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_MonoManagerClassRecord; }
};

// The image of the extra assembly once StartOnce succeeded.
inline MonoImage*& ExtraAssemblyImage()
{
    static MonoImage* image = nullptr;
    return image;
}

// The runtime with the engine assembly and the extra one, and the class tables, over an object
// module the caller has already started. gameFolder, when not empty, is searched first and holds
// both assemblies; otherwise they are taken from the data folder's Managed folder.
inline bool LoadRuntime(const std::string& dataFolder, const std::string& gameFolder, const char* extraAssembly)
{
    ConsolePrintfOverride previous = GetConsolePrintfOverride();
    SetConsolePrintfOverride(&QuietConsole);
    const std::string managed = dataFolder + "/Managed";
    const std::string assemblies = gameFolder.empty() ? managed : gameFolder;
    std::vector<std::string> searchFolders;
    if (!gameFolder.empty())
        searchFolders.push_back(gameFolder);
    searchFolders.push_back(managed);
    searchFolders.push_back(dataFolder + "/Mono");
    const char* arguments[] = {"ZanthBenchmarks"};
    bool loaded = LoadMonoRuntimeLibrary(searchFolders, dataFolder + "/Mono/etc", dataFolder + "/Mono", 1, arguments);
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    if (loaded)
    {
        MonoAssembly* engine = runtime.mono_domain_assembly_open(runtime.mono_domain_get(), (assemblies + "/ZanthEngine.dll").c_str());
        MonoAssembly* extra =
            runtime.mono_domain_assembly_open(runtime.mono_domain_get(), (assemblies + "/" + extraAssembly).c_str());
        loaded = engine != nullptr && extra != nullptr && BindScriptingEngineAssembly(runtime.mono_assembly_get_image(engine));
        if (loaded)
            ExtraAssemblyImage() = runtime.mono_assembly_get_image(extra);
    }
    if (loaded)
    {
        Object* registry = ObjectFactory<BenchmarkScriptClassRegistry>(kMemBaseObject, kCreateAndRegister);
        Object::AssignInstanceID(registry);
        ScriptClassRegistry& tables = *static_cast<ScriptClassRegistry*>(registry);
        SetupCommonScriptingClasses(tables.m_CommonClasses);
        RebuildScriptClassTables(tables);
    }
    SetConsolePrintfOverride(previous);
    return loaded;
}

// The object module first (installClassHooks, when given, runs before the core classes are
// registered), then the runtime as LoadRuntime loads it.
inline bool Start(const std::string& dataFolder, const std::string& gameFolder, const char* extraAssembly,
                  void (*installClassHooks)())
{
    if (!HasFileSystem())
        CreateFileSystem();
    ConsolePrintfOverride previous = GetConsolePrintfOverride();
    SetConsolePrintfOverride(&QuietConsole);
    ExecuteRuntimeInitializations();
    if (installClassHooks != nullptr)
        installClassHooks();
    RegisterCoreClasses();
    GetTypeRegistry()->InitializeAllTypes();
    SetConsolePrintfOverride(previous);
    return LoadRuntime(dataFolder, gameFolder, extraAssembly);
}

// Starts once for the program; later calls answer the first call's result whatever they pass.
inline bool StartOnce(const std::string& dataFolder, const std::string& gameFolder, const char* extraAssembly,
                      void (*installClassHooks)() = nullptr)
{
    static const bool started = Start(dataFolder, gameFolder, extraAssembly, installClassHooks);
    return started;
}
} // namespace ScriptingBenchmarkStartup
