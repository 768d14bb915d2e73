#include "Runtime/ParticlesLegacy/LegacyParticleModule.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/ParticlesLegacy/EllipsoidParticleEmitter.h"
#include "Runtime/ParticlesLegacy/MeshParticleEmitter.h"
#include "Runtime/ParticlesLegacy/ParticleAnimator.h"
#include "Runtime/ParticlesLegacy/ParticleRenderer.h"
#include "Runtime/ParticlesLegacy/WorldParticleCollider.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Startup/GlobalCallbacks.h"

// Generated from the module's binding manifest.
void InstallLegacyParticleScriptingBindings();

namespace LegacyParticleModuleState
{
constinit bool g_Registered = false;

// Nothing to release: the hook stays for the whole run.
void CleanupLegacyParticleModule() {}
} // namespace LegacyParticleModuleState

void RegisterLegacyParticleClasses(TypeRegistry& registry)
{
    RegisterClass(registry, ClassRegistration{&g_ComponentClassRecord, &ParticleAnimator::Produce, "ParticleAnimator", "",
                                              12, sizeof(ParticleAnimator), kClassRecordUnnumbered, 0, false, false,
                                              false, false, false, &g_ParticleAnimatorClassRecord,
                                              &ParticleAnimator::InitializeClass, nullptr, &ParticleAnimator::CleanupClass});
    RegisterClass(registry, ClassRegistration{&g_ParticleEmitterClassRecord, &EllipsoidParticleEmitter::Produce,
                                              "EllipsoidParticleEmitter", "", 15, sizeof(EllipsoidParticleEmitter),
                                              kClassRecordUnnumbered, 0, false, false, false, false, false,
                                              &g_EllipsoidParticleEmitterClassRecord,
                                              &EllipsoidParticleEmitter::InitializeClass, nullptr,
                                              &EllipsoidParticleEmitter::CleanupClass});
    RegisterClass(registry, ClassRegistration{&g_RendererClassRecord, &ParticleRenderer::Produce, "ParticleRenderer", "",
                                              26, sizeof(ParticleRenderer), kClassRecordUnnumbered, 0, false, false,
                                              false, false, false, &g_ParticleRendererClassRecord, nullptr, nullptr,
                                              nullptr});
    RegisterClass(registry, ClassRegistration{&g_ComponentClassRecord, &WorldParticleCollider::Produce,
                                              "WorldParticleCollider", "", 76, sizeof(WorldParticleCollider),
                                              kClassRecordUnnumbered, 0, false, false, false, false, false,
                                              &g_WorldParticleColliderClassRecord, nullptr, nullptr, nullptr});
    RegisterClass(registry, ClassRegistration{&g_ParticleEmitterClassRecord, &MeshParticleEmitter::Produce,
                                              "MeshParticleEmitter", "", 87, sizeof(MeshParticleEmitter),
                                              kClassRecordUnnumbered, 0, false, false, false, false, false,
                                              &g_MeshParticleEmitterClassRecord, &MeshParticleEmitter::InitializeClass,
                                              nullptr, &MeshParticleEmitter::CleanupClass});
    RegisterClass(registry, ClassRegistration{&g_ComponentClassRecord, nullptr, "ParticleEmitter", "", 88,
                                              sizeof(ParticleEmitter), kClassRecordUnnumbered, 0, true, false, false,
                                              false, false, &g_ParticleEmitterClassRecord,
                                              &ParticleEmitter::InitializeClass, nullptr, &ParticleEmitter::CleanupClass});
}

void RegisterLegacyParticleModule()
{
    if (LegacyParticleModuleState::g_Registered)
        return;
    LegacyParticleModuleState::g_Registered = true;
    // A registry that already numbered the classes keeps its records.
    TypeRegistry* registry = GetTypeRegistry();
    if (registry != nullptr && registry->FindByID(88) == nullptr)
        RegisterLegacyParticleClasses(*registry);
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.moduleRegisterBindings.Register(&RegisterLegacyParticleBindings);
    callbacks.moduleInitialize.Register(&InstallLegacyParticleUpdate);
    callbacks.moduleCleanup.Register(&LegacyParticleModuleState::CleanupLegacyParticleModule);
}

void InstallLegacyParticleUpdate()
{
    SetPlayerLoopHook(kLegacyParticlePlayerLoopPosition, &LegacyParticleUpdateHook);
    GetEngineCallbackLists().beforeAssetGarbageCollect.Register(&LegacyParticleSceneLoadedUpdate);
}

void LegacyParticleUpdateHook()
{
    UpdateAllParticleEmitters();
}

void LegacyParticleSceneLoadedUpdate()
{
    UpdateAllParticleEmitters();
}

void RegisterLegacyParticleBindings()
{
    InstallLegacyParticleScriptingBindings();
}
