#include "Runtime/Animation/Animator/AnimationModule.h"

#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimationClasses.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/Controllers/AnimatorController.h"
#include "Runtime/Animation/Animator/Controllers/AnimatorOverrideController.h"
#include "Runtime/Animation/Animator/Avatar/Avatar.h"
#include "Runtime/Animation/Animator/Avatar/HumanTrait.h"
#include "Runtime/Animation/Animator/Playables/AnimatorPlayableHooks.h"
#include "Runtime/Animation/Animator/SkinMatricesJob.h"
#include "Runtime/Animation/Runtime/Clips/MuscleCurveNames.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Startup/GlobalCallbacks.h"
#include "Runtime/Utilities/Crc32.h"

void InstallAnimatorScriptingBindings();

namespace AnimationModuleDetail
{
constinit bool g_AnimationModuleRegistered = false;
constexpr int32_t kAnimationClassID = 111;
} // namespace AnimationModuleDetail

using namespace AnimationModuleDetail;

void RegisterAnimationModuleClasses(TypeRegistry& registry)
{
    RegisterAnimationClass(registry);
    // The clip's record names Motion as its base before Motion itself is registered: the registry
    // numbers the tree only once every class is in.
    RegisterAnimationClipClass(registry);
    RegisterRuntimeAnimatorControllerClass(registry);
    RegisterAnimatorControllerClass(registry);
    RegisterAnimatorClass(registry);
    RegisterAvatarClass(registry);
    RegisterMotionClass(registry);
    RegisterAnimatorOverrideControllerClass(registry);
}

void RegisterAnimationModule()
{
    if (g_AnimationModuleRegistered)
        return;
    g_AnimationModuleRegistered = true;
    // The state machines reach the playables only through this table; it is read without locks by
    // every evaluation thread, so it is in place before anything can evaluate.
    InstallAnimatorPlayableHooks();
    TypeRegistry* registry = GetTypeRegistry();
    if (registry != nullptr && registry->FindByID(kAnimationClassID) == nullptr)
        RegisterAnimationModuleClasses(*registry);
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.moduleRegisterBindings.Register(&RegisterAnimationModuleBindings);
    callbacks.moduleInitialize.Register(&CreateAnimationBindingInterface);
    callbacks.moduleCleanup.Register(&DestroyAnimationBindingInterface);
}

void RegisterAnimationModuleBindings()
{
    InstallAnimatorScriptingBindings();
}

void CreateAnimationBindingInterface()
{
    // Binding names hash with the CRC table; muscle curves are found by name.
    BuildCrcTable();
    BuildMuscleCurveNameTable();
    HumanTrait::InitializeNameLists();
    SetAnimationBindingInterface(&GetAnimatorBindingInterface());
    SetBoneMatrixJob(&SkinMatricesJob);
}

void DestroyAnimationBindingInterface()
{
    SetBoneMatrixJob(nullptr);
    SetAnimationBindingInterface(nullptr);
    HumanTrait::CleanupNameLists();
}
