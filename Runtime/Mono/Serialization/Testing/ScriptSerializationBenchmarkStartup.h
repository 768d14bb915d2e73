#pragma once
// The start every benchmark of the script field serialization program shares (the first caller
// decides it for the program): the object module with text assets and the MonoManager's class,
// the runtime with the engine assembly and FieldScripts.dll, the class tables; and, for the
// benchmarks whose classes nest, a MonoManager that has FieldScripts.dll among its script assemblies.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/ScriptClasses/TextAsset.h"
#include "Runtime/Mono/ScriptClasses/Testing/ScriptingBenchmarkStartup.h"
#include "Tools/Testing/MonoTestDataFolder.h"

#include <string>

namespace ScriptSerializationBenchmarks
{
inline void InstallClassHooks()
{
    TextAsset::InstallClassHooks();
    MonoManager::InstallClassHooks();
}

inline bool StartOnce()
{
    const std::string data = MonoTestDataFolder();
    return ScriptingBenchmarkStartup::StartOnce(data, data + "/SerializationGame/Managed", "FieldScripts.dll",
                                                &InstallClassHooks);
}

// Made once; null when the reload failed.
inline MonoManager* ManagerOnce()
{
    static MonoManager* const manager = []() -> MonoManager* {
        if (!StartOnce())
            return nullptr;
        const std::string data = MonoTestDataFolder();
        const std::string previous = GetFileSystem()->GetCurrentDirectory();
        GetFileSystem()->SetCurrentDirectory((data + "/SerializationGame").c_str());
        MonoManager* made = static_cast<MonoManager*>(
            Object::CreateByFactory(&g_MonoManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        if (made != nullptr)
        {
            dynamic_array<InlineString> names(kMemTempAlloc);
            for (const char* name : {"ZanthEngine.dll", "", "FieldScripts.dll"})
                names.push_back(InlineString(name, kMemTempAlloc));
            made->SetAssemblyNames(names);
            if (made->ReloadAssembly() != kReloadSucceeded || made->GetAssemblyImage(2) == nullptr)
                made = nullptr;
        }
        GetFileSystem()->SetCurrentDirectory(previous.c_str());
        return made;
    }();
    return manager;
}
} // namespace ScriptSerializationBenchmarks
