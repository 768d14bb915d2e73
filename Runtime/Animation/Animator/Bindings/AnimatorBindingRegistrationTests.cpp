// The Animator's script vocabulary as area 73 registers it: every name of the Animator's table,
// the clip info's first, in the table's order and each with its native, and the controller's one
// name. A failure names the missing and the unexpected entries, so a table that is still being
// filled says what it lacks.
#include "Runtime/Mono/ScriptingBindings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

const ScriptingBindingArea& GetAnimationNativesArea();

namespace
{
const char* const kAnimatorTable[] = {
    // Clip info
    "ZanthEngine.AnimatorClipInfo::ClipInstanceToScriptingObject",
    // Avatar state
    "ZanthEngine.Animator::get_isOptimizable",
    "ZanthEngine.Animator::get_isHuman",
    "ZanthEngine.Animator::get_hasRootMotion",
    "ZanthEngine.Animator::get_isRootPositionOrRotationControlledByCurves",
    "ZanthEngine.Animator::get_humanScale",
    // Root motion and update settings
    "ZanthEngine.Animator::get_isInitialized",
    "ZanthEngine.Animator::INTERNAL_get_deltaPosition",
    "ZanthEngine.Animator::INTERNAL_get_deltaRotation",
    "ZanthEngine.Animator::INTERNAL_get_velocity",
    "ZanthEngine.Animator::INTERNAL_get_angularVelocity",
    "ZanthEngine.Animator::INTERNAL_get_rootPosition",
    "ZanthEngine.Animator::INTERNAL_set_rootPosition",
    "ZanthEngine.Animator::INTERNAL_get_rootRotation",
    "ZanthEngine.Animator::INTERNAL_set_rootRotation",
    "ZanthEngine.Animator::get_applyRootMotion",
    "ZanthEngine.Animator::set_applyRootMotion",
    "ZanthEngine.Animator::get_linearVelocityBlending",
    "ZanthEngine.Animator::set_linearVelocityBlending",
    "ZanthEngine.Animator::get_updateMode",
    "ZanthEngine.Animator::set_updateMode",
    "ZanthEngine.Animator::get_hasTransformHierarchy",
    "ZanthEngine.Animator::get_allowConstantClipSamplingOptimization",
    "ZanthEngine.Animator::set_allowConstantClipSamplingOptimization",
    "ZanthEngine.Animator::get_gravityWeight",
    // Body, inverse kinematics and look-at
    "ZanthEngine.Animator::INTERNAL_CALL_GetBodyPositionInternal",
    "ZanthEngine.Animator::INTERNAL_CALL_SetBodyPositionInternal",
    "ZanthEngine.Animator::INTERNAL_CALL_GetBodyRotationInternal",
    "ZanthEngine.Animator::INTERNAL_CALL_SetBodyRotationInternal",
    "ZanthEngine.Animator::INTERNAL_CALL_GetIKPositionInternal",
    "ZanthEngine.Animator::INTERNAL_CALL_SetIKPositionInternal",
    "ZanthEngine.Animator::INTERNAL_CALL_GetIKRotationInternal",
    "ZanthEngine.Animator::INTERNAL_CALL_SetIKRotationInternal",
    "ZanthEngine.Animator::GetIKPositionWeightInternal",
    "ZanthEngine.Animator::SetIKPositionWeightInternal",
    "ZanthEngine.Animator::GetIKRotationWeightInternal",
    "ZanthEngine.Animator::SetIKRotationWeightInternal",
    "ZanthEngine.Animator::INTERNAL_CALL_GetIKHintPositionInternal",
    "ZanthEngine.Animator::INTERNAL_CALL_SetIKHintPositionInternal",
    "ZanthEngine.Animator::GetHintWeightPositionInternal",
    "ZanthEngine.Animator::SetIKHintPositionWeightInternal",
    "ZanthEngine.Animator::INTERNAL_CALL_SetLookAtPositionInternal",
    "ZanthEngine.Animator::SetLookAtWeightInternal",
    "ZanthEngine.Animator::INTERNAL_CALL_SetBoneLocalRotationInternal",
    // Behaviours, layers, states and transitions
    "ZanthEngine.Animator::GetBehaviour",
    "ZanthEngine.Animator::GetBehaviours",
    "ZanthEngine.Animator::get_stabilizeFeet",
    "ZanthEngine.Animator::set_stabilizeFeet",
    "ZanthEngine.Animator::get_layerCount",
    "ZanthEngine.Animator::GetLayerName",
    "ZanthEngine.Animator::GetLayerIndex",
    "ZanthEngine.Animator::GetLayerWeight",
    "ZanthEngine.Animator::SetLayerWeight",
    "ZanthEngine.Animator::GetCurrentAnimatorStateInfo",
    "ZanthEngine.Animator::GetNextAnimatorStateInfo",
    "ZanthEngine.Animator::GetAnimatorTransitionInfo",
    "ZanthEngine.Animator::GetCurrentAnimatorClipInfoCount",
    "ZanthEngine.Animator::GetCurrentAnimatorClipInfo",
    "ZanthEngine.Animator::GetAnimatorClipInfoInternal",
    "ZanthEngine.Animator::GetNextAnimatorClipInfoCount",
    "ZanthEngine.Animator::GetNextAnimatorClipInfo",
    "ZanthEngine.Animator::IsInTransition",
    // Parameter list
    "ZanthEngine.Animator::get_parameters",
    "ZanthEngine.Animator::get_parameterCount",
    // Pivot and target matching
    "ZanthEngine.Animator::get_feetPivotActive",
    "ZanthEngine.Animator::set_feetPivotActive",
    "ZanthEngine.Animator::get_pivotWeight",
    "ZanthEngine.Animator::INTERNAL_get_pivotPosition",
    "ZanthEngine.Animator::INTERNAL_CALL_MatchTarget",
    "ZanthEngine.Animator::InterruptMatchTarget",
    "ZanthEngine.Animator::get_isMatchingTarget",
    // Speed, playing and targets
    "ZanthEngine.Animator::get_speed",
    "ZanthEngine.Animator::set_speed",
    "ZanthEngine.Animator::CrossFadeInFixedTime",
    "ZanthEngine.Animator::CrossFade",
    "ZanthEngine.Animator::PlayInFixedTime",
    "ZanthEngine.Animator::Play",
    "ZanthEngine.Animator::SetTarget",
    "ZanthEngine.Animator::INTERNAL_get_targetPosition",
    "ZanthEngine.Animator::INTERNAL_get_targetRotation",
    "ZanthEngine.Animator::IsControlled",
    // Bones, culling, playback and recording
    "ZanthEngine.Animator::IsBoneTransform",
    "ZanthEngine.Animator::get_avatarRoot",
    "ZanthEngine.Animator::GetBoneTransform",
    "ZanthEngine.Animator::get_cullingMode",
    "ZanthEngine.Animator::set_cullingMode",
    "ZanthEngine.Animator::StartPlayback",
    "ZanthEngine.Animator::StopPlayback",
    "ZanthEngine.Animator::get_playbackTime",
    "ZanthEngine.Animator::set_playbackTime",
    "ZanthEngine.Animator::StartRecording",
    "ZanthEngine.Animator::StopRecording",
    "ZanthEngine.Animator::get_recorderStartTime",
    "ZanthEngine.Animator::set_recorderStartTime",
    "ZanthEngine.Animator::get_recorderStopTime",
    "ZanthEngine.Animator::set_recorderStopTime",
    "ZanthEngine.Animator::get_recorderMode",
    // Controller, states, hashing and avatar
    "ZanthEngine.Animator::get_runtimeAnimatorController",
    "ZanthEngine.Animator::set_runtimeAnimatorController",
    "ZanthEngine.Animator::HasState",
    "ZanthEngine.Animator::StringToHash",
    "ZanthEngine.Animator::get_avatar",
    "ZanthEngine.Animator::set_avatar",
    "ZanthEngine.Animator::GetStats",
    "ZanthEngine.Animator::CheckIfInIKPassInternal",
    // Parameters by name and by id
    "ZanthEngine.Animator::SetFloatString",
    "ZanthEngine.Animator::SetFloatID",
    "ZanthEngine.Animator::GetFloatString",
    "ZanthEngine.Animator::GetFloatID",
    "ZanthEngine.Animator::SetBoolString",
    "ZanthEngine.Animator::SetBoolID",
    "ZanthEngine.Animator::GetBoolString",
    "ZanthEngine.Animator::GetBoolID",
    "ZanthEngine.Animator::SetIntegerString",
    "ZanthEngine.Animator::SetIntegerID",
    "ZanthEngine.Animator::GetIntegerString",
    "ZanthEngine.Animator::GetIntegerID",
    "ZanthEngine.Animator::SetTriggerString",
    "ZanthEngine.Animator::SetTriggerID",
    "ZanthEngine.Animator::ResetTriggerString",
    "ZanthEngine.Animator::ResetTriggerID",
    "ZanthEngine.Animator::IsParameterControlledByCurveString",
    "ZanthEngine.Animator::IsParameterControlledByCurveID",
    "ZanthEngine.Animator::SetFloatStringDamp",
    "ZanthEngine.Animator::SetFloatIDDamp",
    // Mass centre, feet, update and diagnostics
    "ZanthEngine.Animator::get_layersAffectMassCenter",
    "ZanthEngine.Animator::set_layersAffectMassCenter",
    "ZanthEngine.Animator::get_leftFeetBottomHeight",
    "ZanthEngine.Animator::get_rightFeetBottomHeight",
    "ZanthEngine.Animator::Update",
    "ZanthEngine.Animator::Rebind",
    "ZanthEngine.Animator::ApplyBuiltinRootMotion",
    "ZanthEngine.Animator::ResolveHash",
    "ZanthEngine.Animator::get_logWarnings",
    "ZanthEngine.Animator::set_logWarnings",
    "ZanthEngine.Animator::get_fireEvents",
    "ZanthEngine.Animator::set_fireEvents",
};

bool InAnimatorTable(const std::string& name)
{
    return name.rfind("ZanthEngine.Animator::", 0) == 0 || name.rfind("ZanthEngine.AnimatorClipInfo::", 0) == 0;
}

std::string Listed(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += "\n  " + name;
    return text;
}

TEST(AnimatorBindingRegistration, TheAnimatorTableRegistersEveryNameInOrderWithItsNative)
{
    const ScriptingBindingArea& area = GetAnimationNativesArea();
    std::vector<std::string> registered;
    size_t first = 0;
    for (size_t i = 0; area.names[i] != nullptr; ++i)
    {
        if (!InAnimatorTable(area.names[i]))
            continue;
        if (registered.empty())
            first = i;
        registered.push_back(area.names[i]);
        EXPECT_NE(nullptr, area.functions[i]) << area.names[i];
    }
    const std::vector<std::string> expected(std::begin(kAnimatorTable), std::end(kAnimatorTable));
    ASSERT_EQ(137u, expected.size());

    std::vector<std::string> missing, unexpected;
    for (const std::string& name : expected)
        if (std::find(registered.begin(), registered.end(), name) == registered.end())
            missing.push_back(name);
    for (const std::string& name : registered)
        if (std::find(expected.begin(), expected.end(), name) == expected.end())
            unexpected.push_back(name);
    EXPECT_TRUE(missing.empty()) << missing.size() << " names not registered:" << Listed(missing);
    EXPECT_TRUE(unexpected.empty()) << "registered but not in the table:" << Listed(unexpected);

    // The names there are stand in the table's order, one block: nothing of another class between.
    std::vector<std::string> present;
    for (const std::string& name : expected)
        if (std::find(registered.begin(), registered.end(), name) != registered.end())
            present.push_back(name);
    std::vector<std::string> known;
    for (const std::string& name : registered)
        if (std::find(expected.begin(), expected.end(), name) != expected.end())
            known.push_back(name);
    EXPECT_EQ(present, known) << "registered in this order:" << Listed(known);
    for (size_t i = first; i < first + registered.size(); ++i)
        EXPECT_TRUE(InAnimatorTable(area.names[i])) << area.names[i] << " inside the Animator's table";
}

TEST(AnimatorBindingRegistration, TheControllerRegistersOneNameAheadOfTheAnimatorsTable)
{
    const ScriptingBindingArea& area = GetAnimationNativesArea();
    std::vector<std::string> controller;
    size_t firstAnimator = 0, lastController = 0;
    for (size_t i = 0; area.names[i] != nullptr; ++i)
    {
        const std::string name = area.names[i];
        if (name.rfind("ZanthEngine.RuntimeAnimatorController::", 0) == 0)
        {
            controller.push_back(name);
            lastController = i;
        }
        else if (firstAnimator == 0 && InAnimatorTable(name))
            firstAnimator = i;
    }
    EXPECT_EQ(std::vector<std::string>{"ZanthEngine.RuntimeAnimatorController::get_animationClips"}, controller);
    EXPECT_LT(lastController, firstAnimator);
}
} // namespace
