#include "Runtime/ProceduralMaterial/ProceduralMaterialClasses.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/ProceduralMaterial/ProceduralMaterial.h"
#include "Runtime/ProceduralMaterial/SubstanceArchive.h"
#include "Runtime/ProceduralMaterial/SubstanceSystem.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/SceneManager/Resources/ResourceManager.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

namespace ProceduralMaterialClassesDetail
{
// After LateUpdate, before global illumination and rendering.
constexpr int kProceduralMaterialsUpdatePosition = 73;

void ProceduralMaterialsFrameUpdate()
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->Update(false);
}

// Loads by path return with no generation left to do.
void WaitForProceduralMaterials()
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->WaitForAll(nullptr);
}

void InitializeProceduralMaterialClass()
{
    SetPlayerLoopHook(kProceduralMaterialsUpdatePosition, &ProceduralMaterialsFrameUpdate);
    SetResourcesLoadWait(&WaitForProceduralMaterials);
}

void CleanupProceduralMaterialClass()
{
    if (GetPlayerLoopHook(kProceduralMaterialsUpdatePosition) == &ProceduralMaterialsFrameUpdate)
        SetPlayerLoopHook(kProceduralMaterialsUpdatePosition, nullptr);
    SetResourcesLoadWait(nullptr);
    DestroySubstanceSystem();
}

Material* CloneProceduralMaterial(Material& source)
{
    return static_cast<ProceduralMaterial&>(source).Clone();
}

void ReloadProceduralTextures(bool unload, bool load)
{
    RebuildAllProceduralMaterials(unload, load);
}

// The loading code waits for the materials while the generation thread has work for them.
bool ProceduralMaterialsPending()
{
    SubstanceSystem* system = GetSubstanceSystem();
    return system != nullptr && system->IsGenerationThreadRunning() && system->IsProcessing();
}

// The loading code also calls this from its loading thread when an operation starts: the update
// touches main-thread state and uploads on the calling thread's device, so only the main thread's
// calls run it (its integration steps follow).
void UpdateProceduralMaterials(bool shuttingDown)
{
    if (!CurrentThreadIsMainThread())
        return;
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->Update(shuttingDown);
}
} // namespace ProceduralMaterialClassesDetail

void InstallProceduralMaterialClassHooks()
{
    using namespace ProceduralMaterialClassesDetail;
    InstallCoreClassHooks(g_SubstanceArchiveClassRecord, CoreClassHooks{&ObjectFactory<SubstanceArchive>, nullptr, nullptr, nullptr});
    InstallCoreClassHooks(g_ProceduralMaterialClassRecord,
                          CoreClassHooks{&ObjectFactory<ProceduralMaterial>, &InitializeProceduralMaterialClass,
                                         &CreateSubstanceSystem, &CleanupProceduralMaterialClass});
    InstallCoreClassHooks(g_ProceduralTextureClassRecord, CoreClassHooks{&ObjectFactory<ProceduralTexture>, nullptr, nullptr, nullptr});

    SetProceduralMaterialCloneFunction(&CloneProceduralMaterial);
    TextureReloadHooks reload = GetTextureReloadHooks();
    reload.reloadProceduralTextures = &ReloadProceduralTextures;
    SetTextureReloadHooks(reload);
    PreloadManagerHooks preload = GetPreloadManagerHooks();
    preload.proceduralMaterialsPending = &ProceduralMaterialsPending;
    preload.updateProceduralMaterials = &UpdateProceduralMaterials;
    SetPreloadManagerHooks(preload);
}
