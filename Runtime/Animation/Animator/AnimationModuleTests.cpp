// The animation module: its registration (classes in the module's order, one entry in each callback
// list, once per process), the binding interface and the skin-matrix job published from the initialisation list and taken
// back by the cleanup, and binding area 73 as it opens with Motion's members.
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Animation/Animator/AnimationModule.h"
#include "Runtime/Animation/Animator/Playables/AnimatorPlayableHooks.h"
#include "Runtime/Animation/Runtime/Controller/AnimationPlayableHooks.h"
#include "Runtime/Animation/Animator/SkinMatricesJob.h"
#include "Runtime/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Startup/GlobalCallbacks.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

const ScriptingBindingArea& GetAnimationNativesArea();

namespace
{
// A registry of its own, for a child process: the program's object environment has registered the
// classes already.
void UseFreshTypeRegistry()
{
    if (GetTypeRegistry() != nullptr)
        DestroyTypeRegistry();
    CreateTypeRegistry();
    RegisterCoreClasses();
}

TEST(AnimationModule, RegistersItsClassesAndOneCallbackInEachListOnce)
{
    ChildProcessResult child = RunInChildProcess([] {
        UseFreshTypeRegistry();
        GlobalCallbacks& callbacks = GetGlobalCallbacks();
        const unsigned before[3] = {callbacks.moduleInitialize.GetCount(), callbacks.moduleRegisterBindings.GetCount(),
                                    callbacks.moduleCleanup.GetCount()};
        RegisterAnimationModule();
        RegisterAnimationModule();
        const ClassRecord* animation = FindClassByID(111);
        const ClassRecord* clip = FindClassByID(74);
        const ClassRecord* motion = FindClassByID(207);
        const ClassRecord* avatar = FindClassByID(90);
        const ClassRecord* animator = FindClassByID(95);
        const bool animatorIsADirector = animator != nullptr && animator->base == &g_DirectorPlayerClassRecord;
        const ClassRecord* overrides = FindClassByID(221);
        const bool overridesAController =
            overrides != nullptr && overrides->base != nullptr && overrides->base->classID == 93;
        printf("%u %u %u %s %s %s %s %s %s %d %d %d %d", callbacks.moduleInitialize.GetCount() - before[0],
               callbacks.moduleRegisterBindings.GetCount() - before[1], callbacks.moduleCleanup.GetCount() - before[2],
               animation != nullptr ? animation->className : "-", clip != nullptr ? clip->className : "-",
               motion != nullptr ? motion->className : "-", avatar != nullptr ? avatar->className : "-",
               animator != nullptr ? animator->className : "-", overrides != nullptr ? overrides->className : "-",
               animation != nullptr ? animation->size : 0, motion != nullptr && motion->isAbstract ? 1 : 0,
               animatorIsADirector ? 1 : 0, overridesAController ? 1 : 0);
    });
    ASSERT_TRUE(child.exited) << child.standardError;
    // The component's recorded size is its stored figure, not this build's layout.
    EXPECT_EQ("1 1 1 Animation AnimationClip Motion Avatar Animator AnimatorOverrideController 300 1 1 1",
              child.standardOutput);
}

// The state machines see the Animator's playables from the moment the module is registered.
TEST(AnimationModule, RegistrationInstallsThePlayableHooks)
{
    ChildProcessResult child = RunInChildProcess([] {
        UseFreshTypeRegistry();
        SetAnimationPlayableHooks(nullptr);
        const bool inertBefore =
            GetAnimationPlayableHooks().PlayableGetInputCount != GetAnimatorPlayableHooks().PlayableGetInputCount;
        RegisterAnimationModule();
        const AnimationPlayableHooks& hooks = GetAnimationPlayableHooks();
        const AnimationPlayableHooks& animator = GetAnimatorPlayableHooks();
        const bool installed = hooks.PlayableGetInput == animator.PlayableGetInput &&
                               hooks.AnimationClipPlayableSetClip == animator.AnimationClipPlayableSetClip &&
                               hooks.InstanceIDToObject == animator.InstanceIDToObject;
        printf("%d %d", inertBefore ? 1 : 0, installed ? 1 : 0);
    });
    ASSERT_TRUE(child.exited) << child.standardError;
    EXPECT_EQ("1 1", child.standardOutput);
}

// Once the module's classes are initialised, older stored controllers and avatars read their
// former field names as the current ones.
TEST(AnimationModule, StartUpRegistersTheFormerFieldNamesOfControllersAndAvatars)
{
    ChildProcessResult child = RunInChildProcess([] {
        UseFreshTypeRegistry();
        RegisterAnimationModule();
        GetTypeRegistry()->CallInitializeClassCallbacks();
        struct Rename
        {
            const char* type;
            const char* oldName;
            const char* currentName;
        };
        const Rename renames[] = {{"ControllerConstant", "m_HumanLayerCount", "m_LayerCount"},
                                  {"ControllerConstant", "m_HumanLayerArray", "m_LayerArray"},
                                  {"AvatarConstant", "m_Skeleton", "m_AvatarSkeleton"},
                                  {"AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose"},
                                  {"StateConstant", "m_ID", "m_PathID"}};
        std::string text = "renames=";
        for (const Rename& rename : renames)
            text += FindRenamedFields(rename.type, rename.currentName).Contains(rename.oldName) ? '1' : '0';
        // Class initialisation in a registry of its own logs about classes outside this test's tree.
        printf("\n%s\n", text.c_str());
    });
    ASSERT_TRUE(child.exited) << child.standardError;
    EXPECT_NE(std::string::npos, child.standardOutput.find("\nrenames=11111\n")) << child.standardOutput;
}

TEST(AnimationModule, PublishesTheAnimatorsBindingInterfaceAndSkinJobUntilCleanup)
{
    ChildProcessResult child = RunInChildProcess([] {
        const bool before = GetAnimationBindingInterface() != nullptr || GetBoneMatrixJob() != nullptr;
        CreateAnimationBindingInterface();
        const bool published =
            GetAnimationBindingInterface() == &GetAnimatorBindingInterface() && GetBoneMatrixJob() == &SkinMatricesJob;
        DestroyAnimationBindingInterface();
        const bool after = GetAnimationBindingInterface() != nullptr || GetBoneMatrixJob() != nullptr;
        printf("%d %d %d", before ? 1 : 0, published ? 1 : 0, after ? 1 : 0);
    });
    ASSERT_TRUE(child.exited) << child.standardError;
    EXPECT_EQ("0 1 0", child.standardOutput);
}

TEST(AnimationModule, TheComponentsClassCallbacksMakeAndEndTheUpdateHooksAndTheStateAccess)
{
    ChildProcessResult child = RunInChildProcess([] {
        Animation::InitializeClass();
        const bool made = GetLegacyAnimationManager() != nullptr && GetAnimationInterface() != nullptr &&
                          GetPlayerLoopHook(38) != nullptr && GetPlayerLoopHook(56) != nullptr &&
                          GetAnimationStateClipChangedFunction() != nullptr;
        Animation::CleanupClass();
        const bool ended = GetLegacyAnimationManager() == nullptr && GetAnimationInterface() == nullptr &&
                           GetPlayerLoopHook(38) == nullptr && GetPlayerLoopHook(56) == nullptr &&
                           GetAnimationStateClipChangedFunction() == nullptr;
        printf("%d %d", made ? 1 : 0, ended ? 1 : 0);
    });
    ASSERT_TRUE(child.exited) << child.standardError;
    EXPECT_EQ("1 1", child.standardOutput);
}

TEST(AnimationModule, Area73HoldsItsLandedClassesInRegistrationOrder)
{
    const ScriptingBindingArea& area = GetAnimationNativesArea();
    EXPECT_EQ(73, area.number);
    EXPECT_STREQ("Animation", area.name);
    const char* const expected[] = {
        "ZanthEngine.RuntimeAnimatorController::get_animationClips",
        "ZanthEngine.Motion::get_averageDuration", "ZanthEngine.Motion::get_averageAngularSpeed",
        "ZanthEngine.Motion::INTERNAL_get_averageSpeed", "ZanthEngine.Motion::get_apparentSpeed",
        "ZanthEngine.Motion::get_isLooping", "ZanthEngine.Motion::get_legacy", "ZanthEngine.Motion::get_isHumanMotion",
        "ZanthEngine.Motion::ValidateIfRetargetable", "ZanthEngine.Motion::get_isAnimatorMotion",
        "ZanthEngine.AnimatorUtility::OptimizeTransformHierarchy", "ZanthEngine.AnimatorUtility::DeoptimizeTransformHierarchy",
        "ZanthEngine.AnimationClip::SampleAnimation",
        "ZanthEngine.AnimationClip::Internal_CreateAnimationClip",
        "ZanthEngine.AnimationClip::get_length",
        "ZanthEngine.AnimationClip::get_startTime",
        "ZanthEngine.AnimationClip::get_stopTime",
        "ZanthEngine.AnimationClip::get_frameRate",
        "ZanthEngine.AnimationClip::set_frameRate",
        "ZanthEngine.AnimationClip::SetCurve",
        "ZanthEngine.AnimationClip::INTERNAL_CALL_EnsureQuaternionContinuity",
        "ZanthEngine.AnimationClip::INTERNAL_CALL_ClearCurves",
        "ZanthEngine.AnimationClip::get_wrapMode",
        "ZanthEngine.AnimationClip::set_wrapMode",
        "ZanthEngine.AnimationClip::INTERNAL_get_localBounds",
        "ZanthEngine.AnimationClip::INTERNAL_set_localBounds",
        "ZanthEngine.AnimationClip::get_legacy",
        "ZanthEngine.AnimationClip::set_legacy",
        "ZanthEngine.AnimationClip::get_humanMotion",
        "ZanthEngine.AnimationClip::AddEventInternal",
        "ZanthEngine.AnimationClip::SetEventsInternal",
        "ZanthEngine.AnimationClip::GetEventsInternal",
        "ZanthEngine.Animation::get_clip",
        "ZanthEngine.Animation::set_clip",
        "ZanthEngine.Animation::get_playAutomatically",
        "ZanthEngine.Animation::set_playAutomatically",
        "ZanthEngine.Animation::get_wrapMode",
        "ZanthEngine.Animation::set_wrapMode",
        "ZanthEngine.Animation::INTERNAL_CALL_Stop",
        "ZanthEngine.Animation::Internal_StopByName",
        "ZanthEngine.Animation::Internal_RewindByName",
        "ZanthEngine.Animation::INTERNAL_CALL_Rewind",
        "ZanthEngine.Animation::INTERNAL_CALL_Sample",
        "ZanthEngine.Animation::get_isPlaying",
        "ZanthEngine.Animation::IsPlaying",
        "ZanthEngine.Animation::Play",
        "ZanthEngine.Animation::CrossFade",
        "ZanthEngine.Animation::Blend",
        "ZanthEngine.Animation::CrossFadeQueued",
        "ZanthEngine.Animation::PlayQueued",
        "ZanthEngine.Animation::AddClip",
        "ZanthEngine.Animation::RemoveClip",
        "ZanthEngine.Animation::GetClipCount",
        "ZanthEngine.Animation::RemoveClip2",
        "ZanthEngine.Animation::PlayDefaultAnimation",
        "ZanthEngine.Animation::INTERNAL_CALL_SyncLayer",
        "ZanthEngine.Animation::GetState",
        "ZanthEngine.Animation::GetStateAtIndex",
        "ZanthEngine.Animation::GetStateCount",
        "ZanthEngine.Animation::get_animatePhysics",
        "ZanthEngine.Animation::set_animatePhysics",
        "ZanthEngine.Animation::get_animateOnlyIfVisible",
        "ZanthEngine.Animation::set_animateOnlyIfVisible",
        "ZanthEngine.Animation::get_cullingType",
        "ZanthEngine.Animation::set_cullingType",
        "ZanthEngine.Animation::INTERNAL_get_localBounds",
        "ZanthEngine.Animation::INTERNAL_set_localBounds",
        "ZanthEngine.AnimationState::get_enabled",
        "ZanthEngine.AnimationState::set_enabled",
        "ZanthEngine.AnimationState::get_weight",
        "ZanthEngine.AnimationState::set_weight",
        "ZanthEngine.AnimationState::get_wrapMode",
        "ZanthEngine.AnimationState::set_wrapMode",
        "ZanthEngine.AnimationState::get_time",
        "ZanthEngine.AnimationState::set_time",
        "ZanthEngine.AnimationState::get_normalizedTime",
        "ZanthEngine.AnimationState::set_normalizedTime",
        "ZanthEngine.AnimationState::get_speed",
        "ZanthEngine.AnimationState::set_speed",
        "ZanthEngine.AnimationState::get_normalizedSpeed",
        "ZanthEngine.AnimationState::set_normalizedSpeed",
        "ZanthEngine.AnimationState::get_length",
        "ZanthEngine.AnimationState::get_layer",
        "ZanthEngine.AnimationState::set_layer",
        "ZanthEngine.AnimationState::get_clip",
        "ZanthEngine.AnimationState::AddMixingTransform",
        "ZanthEngine.AnimationState::RemoveMixingTransform",
        "ZanthEngine.AnimationState::get_name",
        "ZanthEngine.AnimationState::set_name",
        "ZanthEngine.AnimationState::get_blendMode",
        "ZanthEngine.AnimationState::set_blendMode",
        "ZanthEngine.AvatarBuilder::INTERNAL_CALL_BuildHumanAvatarMono", "ZanthEngine.AvatarBuilder::BuildGenericAvatar",
        "ZanthEngine.Avatar::get_isValid", "ZanthEngine.Avatar::get_isHuman", "ZanthEngine.Avatar::SetMuscleMinMax",
        "ZanthEngine.Avatar::SetParameter", "ZanthEngine.Avatar::GetAxisLength",
        "ZanthEngine.Avatar::INTERNAL_CALL_GetPreRotation", "ZanthEngine.Avatar::INTERNAL_CALL_GetPostRotation",
        "ZanthEngine.Avatar::INTERNAL_CALL_GetZYPostQ", "ZanthEngine.Avatar::INTERNAL_CALL_GetZYRoll",
        "ZanthEngine.Avatar::INTERNAL_CALL_GetLimitSign", "ZanthEngine.HumanTrait::get_MuscleCount",
        "ZanthEngine.HumanTrait::get_MuscleName", "ZanthEngine.HumanTrait::get_BoneCount",
        "ZanthEngine.HumanTrait::get_BoneName", "ZanthEngine.HumanTrait::MuscleFromBone",
        "ZanthEngine.HumanTrait::BoneFromMuscle", "ZanthEngine.HumanTrait::RequiredBone",
        "ZanthEngine.HumanTrait::get_RequiredBoneCount", "ZanthEngine.HumanTrait::HasCollider",
        "ZanthEngine.HumanTrait::GetMuscleDefaultMin", "ZanthEngine.HumanTrait::GetMuscleDefaultMax",
        "ZanthEngine.HumanTrait::GetParentBone",
        "ZanthEngine.AnimatorOverrideController::Internal_CreateAnimationSet",
        "ZanthEngine.AnimatorOverrideController::get_runtimeAnimatorController",
        "ZanthEngine.AnimatorOverrideController::set_runtimeAnimatorController",
        "ZanthEngine.AnimatorOverrideController::Internal_GetClipByName",
        "ZanthEngine.AnimatorOverrideController::Internal_SetClipByName",
        "ZanthEngine.AnimatorOverrideController::Internal_GetClip",
        "ZanthEngine.AnimatorOverrideController::Internal_SetClip",
        "ZanthEngine.AnimatorOverrideController::Internal_SetDirty",
        "ZanthEngine.AnimatorOverrideController::GetOriginalClips",
        "ZanthEngine.AnimatorOverrideController::GetOverrideClips",
        "ZanthEngine.Experimental.Director.AnimationMixerPlayable::InternalCreate",
        "ZanthEngine.Experimental.Director.AnimationLayerMixerPlayable::InternalCreate",
        "ZanthEngine.Experimental.Director.AnimationClipPlayable::InternalCreate",
        "ZanthEngine.Experimental.Director.AnimationClipPlayable::GetAnimationClip",
        "ZanthEngine.Experimental.Director.AnimationClipPlayable::GetSpeed",
        "ZanthEngine.Experimental.Director.AnimationClipPlayable::SetSpeed",
        "ZanthEngine.Experimental.Director.AnimationClipPlayable::GetApplyFootIK",
        "ZanthEngine.Experimental.Director.AnimationClipPlayable::SetApplyFootIK",
        "ZanthEngine.Experimental.Director.AnimationClipPlayable::GetRemoveStartOffset",
        "ZanthEngine.Experimental.Director.AnimationClipPlayable::SetRemoveStartOffset",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::InternalCreate",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::GetAnimatorControllerInternal",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::GetLayerCountInternal",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::GetLayerNameInternal",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::GetLayerIndexInternal",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::GetLayerWeightInternal",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::SetLayerWeightInternal",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::GetCurrentAnimatorStateInfoInternal",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::GetNextAnimatorStateInfoInternal",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::GetAnimatorTransitionInfoInternal",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::GetCurrentAnimatorClipInfoInternal",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::GetAnimatorClipInfoInternal",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::GetAnimatorClipInfoCountInternal",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::GetNextAnimatorClipInfoInternal",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::ResolveHashInternal",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::IsInTransitionInternal",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::GetParameterCountInternal",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::GetParametersArrayInternal",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::StringToHash",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::CrossFadeInFixedTimeInternal",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::CrossFadeInternal",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::PlayInFixedTimeInternal",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::PlayInternal",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::HasStateInternal",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::SetFloatString",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::SetFloatID",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::GetFloatString",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::GetFloatID",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::SetBoolString",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::SetBoolID",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::GetBoolString",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::GetBoolID",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::SetIntegerString",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::SetIntegerID",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::GetIntegerString",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::GetIntegerID",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::SetTriggerString",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::SetTriggerID",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::ResetTriggerString",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::ResetTriggerID",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::IsParameterControlledByCurveString",
        "ZanthEngine.Experimental.Director.AnimatorControllerPlayable::IsParameterControlledByCurveID",
        "ZanthEngine.Experimental.Director.AnimationOffsetPlayable::InternalCreate",
        "ZanthEngine.Experimental.Director.AnimationOffsetPlayable::INTERNAL_CALL_GetPosition",
        "ZanthEngine.Experimental.Director.AnimationOffsetPlayable::INTERNAL_CALL_SetPosition",
        "ZanthEngine.Experimental.Director.AnimationOffsetPlayable::INTERNAL_CALL_GetRotation",
        "ZanthEngine.Experimental.Director.AnimationOffsetPlayable::INTERNAL_CALL_SetRotation",
        "ZanthEngine.HumanPoseHandler::Dispose",
        "ZanthEngine.HumanPoseHandler::Internal_HumanPoseHandler",
        "ZanthEngine.HumanPoseHandler::INTERNAL_CALL_Internal_GetHumanPose",
        "ZanthEngine.HumanPoseHandler::INTERNAL_CALL_Internal_SetHumanPose"};
    // The Animator's table (with the clip info's name ahead of it) has a test of its own.
    std::vector<std::string> names;
    for (size_t i = 0; area.names[i] != nullptr; ++i)
    {
        const std::string name = area.names[i];
        if (name.rfind("ZanthEngine.Animator::", 0) == 0 || name.rfind("ZanthEngine.AnimatorClipInfo::", 0) == 0)
            continue;
        names.push_back(name);
        EXPECT_NE(nullptr, area.functions[i]) << name;
    }
    ASSERT_EQ(std::size(expected), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(expected[i], names[i]);
}
} // namespace
