#pragma once
// Benchmark support: the object module the GI benchmarks need (transforms, lights, textures, the
// lightmap settings and the file system), started once per program whichever benchmark comes first.
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Transform/Transform.h"

inline void StartGIBenchmarkObjectModule()
{
    static const bool started = [] {
        ExecuteRuntimeInitializations();
        CreatePersistentObjectManager();
        CreateFileSystem();
        Transform::InstallClassHooks();
        Light::InstallClassHooks();
        InstallTextureClassHooks();
        LightmapSettings::InstallClassHooks();
        RegisterCoreClasses();
        GetTypeRegistry()->InitializeAllTypes();
        GameObject::InitializeClass();
        MessageTable& table = GetMessageTable();
        table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
        Transform::InitializeClass();
        Light::InitializeClass();
        table.ResolveHandlers();
        return true;
    }();
    (void)started;
}
