#pragma once
// Test support of the Animator's update tests: a generic clip that moves one transform along y at
// an even rate, baked for the Animator, a controller whose one layer plays it in its one state
// "Rise" (the float parameter "Speed", default 1), and the generic and human rigs the update tests
// share.

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/Controllers/AnimatorController.h"
#include "Runtime/Animation/Animator/Avatar/Avatar.h"
#include "Runtime/Animation/Animator/Avatar/AvatarBuilder.h"
#include "Runtime/Animation/Animator/ClipBindings/GenericClipBake.h"
#include "Runtime/Animation/Animator/Avatar/Testing/AnimatorTestSupport.h"
#include "Runtime/Animation/Animator/Controllers/Testing/ControllerTestClasses.h"
#include "Runtime/Animation/Runtime/Controller/ControllerConstant.h"
#include "Runtime/Animation/Runtime/Controller/ControllerConstantBuilders.h"
#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"
#include "Runtime/Animation/Testing/AnimationClipTestSupport.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace AnimatorRigSupport
{
// path's position from (x, from, 0) to (x, to, 0) over seconds, not looping; baked.
inline AnimationClip* NewRiseClip(const char* path, float x, float from, float to, float seconds)
{
    AnimationClip* clip = AnimationClipTestSupport::NewClip();
    clip->SetName("Rise");
    clip->SetSampleRate(60.0f);
    const Vector3f slope(0.0f, (to - from) / seconds, 0.0f);
    Vector3Curve rise;
    rise.AddKey(Vector3Keyframe{0.0f, Vector3f(x, from, 0.0f), slope, slope});
    rise.AddKey(Vector3Keyframe{seconds, Vector3f(x, to, 0.0f), slope, slope});
    clip->AddPositionCurve(rise, path);
    EXPECT_TRUE(BakeGenericRuntimeClip(*clip, false));
    return clip;
}

// layerCount layers play the one state machine; those past the first are named "Layer 1" and so on.
inline AnimatorController* NewSingleStateController(AnimationClip& clip, uint32_t layerCount = 1)
{
    AnimatorController* controller = static_cast<AnimatorController*>(
        Object::CreateByFactory(&g_AnimatorControllerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    controller->SetName("RiseController");
    AvatarTableOfStrings& names = controller->GetTableOfStrings();
    const uint32_t stateName = HashAndStoreName(names, "Rise");
    const uint32_t statePath = HashAndStoreName(names, "Base Layer.Rise");
    RuntimeAllocator& allocator = controller->GetAllocator();
    const uint32_t floatType = kFloatType;
    ValueArrayConstant* values = CreateValueArrayConstantFromTypes(&floatType, 1, allocator);
    ValueArray* defaults = AllocValueArray(*values, allocator);
    BlendTreeConstant* tree = CreateSingleClipBlendTree(0, allocator);
    StateConstantDescription description;
    description.nameID = stateName;
    description.pathID = statePath;
    description.fullPathID = statePath;
    StateConstant* state = CreateStateConstant(nullptr, 0, &tree, 1, description, allocator);
    StateMachineConstant* machine = CreateStateMachineConstant(&state, 1, 0, nullptr, 0, nullptr, 0, 1, allocator);
    std::vector<LayerConstant*> layers;
    for (uint32_t l = 0; l < layerCount; ++l)
    {
        LayerConstant* layer = CreateLayerConstant(0, 0, allocator);
        const std::string name = l == 0 ? std::string("Base Layer") : "Layer " + std::to_string(l);
        layer->m_Binding = HashAndStoreName(names, name.c_str());
        layer->m_DefaultWeight = 1.0f;
        InitFullHumanPoseMask(layer->m_BodyMask);
        layers.push_back(layer);
    }
    ControllerConstant* constant =
        CreateControllerConstant(layerCount, layers.data(), 1, &machine, values, defaults, allocator);
    values->m_ValueArray[0].m_ID = HashAndStoreName(names, "Speed");
    defaults->m_FloatValues[0] = 1.0f;
    controller->SetControllerConstant(constant, 4096);
    controller->GetAnimationClips().push_back(clip.GetInstanceID());
    controller->BuildRuntimeData();
    return controller;
}

// The clip also moves the root up 1 a second over its 2 s, rebaked; stops the caller's set-up when
// the bake fails.
inline void AddRootRise(AnimationClip& clip)
{
    AnimationCurve rise = AnimationClipTestSupport::CurveWithKeys({{0.0f, 0.0f}, {2.0f, 2.0f}});
    for (int k = 0; k < rise.GetKeyCount(); ++k)
    {
        rise.GetKey(k).inSlope = 1.0f;
        rise.GetKey(k).outSlope = 1.0f;
    }
    clip.AddFloatCurve(rise, "", 95, "MotionT.y");
    ASSERT_TRUE(BakeGenericRuntimeClip(clip, false));
}

enum class RootCurve { kNone, kRises };

// An Animator added to the rig, the rig made active and the controller set and bound. Called inside
// ASSERT_NO_FATAL_FAILURE, it stops the caller at an Animator it cannot add or bind.
inline void AddBoundAnimator(Transform& rig, AnimatorController& controller, Animator*& animator)
{
    std::string error;
    animator = static_cast<Animator*>(AddComponent(*rig.GetGameObject(), 95, nullptr, &error));
    ASSERT_NE(nullptr, animator) << error;
    rig.GetGameObject()->SetActive(true);
    animator->SetRuntimeAnimatorController(&controller);
    ASSERT_TRUE(animator->EnsureInitialized());
}

// The generic rig of the update tests, inactive: Rig > Cube with an Animator on the rig, the cube's
// clip rising from y -1 to 1 over 2 s at x -1.75 (and the root with it under kRises), and the
// one-state controller playing the clip. The rig and the controller are the caller's to destroy,
// the clip the clip tests' fixture's. Called inside ASSERT_NO_FATAL_FAILURE, it stops the caller's
// set-up at an Animator it cannot add, the clip and controller not made.
inline void NewGenericRiseRig(Transform*& rig, Transform*& cube, Animator*& animator, AnimationClip*& clip,
                              AnimatorController*& controller, RootCurve root = RootCurve::kNone)
{
    rig = AnimatorTestSupport::NewNode("Rig");
    cube = AnimatorTestSupport::NewNode("Cube", rig);
    std::string error;
    animator = static_cast<Animator*>(AddComponent(*rig->GetGameObject(), 95, nullptr, &error));
    ASSERT_NE(nullptr, animator) << error;
    clip = NewRiseClip("Cube", -1.75f, -1.0f, 1.0f, 2.0f);
    if (root == RootCurve::kRises)
    {
        ASSERT_NO_FATAL_FAILURE(AddRootRise(*clip));
    }
    controller = NewSingleStateController(*clip);
}

// The human rig of the update tests, active: the T-pose rig with its human avatar set on an
// Animator on the rig, and the one-state controller (not set) playing a clip that lifts the hips
// from y 1 to 1.1 over 2 s. The rig, the avatar and the controller are the caller's to destroy,
// the clip the clip tests' fixture's. Called inside ASSERT_NO_FATAL_FAILURE, it stops the caller's
// set-up at an avatar it cannot build or an Animator it cannot add.
inline void NewHumanRiseRig(Transform*& rig, Avatar*& avatar, Animator*& animator, AnimationClip*& clip,
                            AnimatorController*& controller)
{
    HumanDescription description;
    rig = AnimatorTestSupport::NewHumanRig(description, false);
    avatar = static_cast<Avatar*>(Object::CreateByFactory(&g_AvatarClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_EQ("", AvatarBuilder::BuildAvatar(*avatar, *rig->GetGameObject(), description, AvatarBuilder::kHuman, 0));
    std::string error;
    animator = static_cast<Animator*>(AddComponent(*rig->GetGameObject(), 95, nullptr, &error));
    ASSERT_NE(nullptr, animator) << error;
    clip = NewRiseClip("Hips", 0.0f, 1.0f, 1.1f, 2.0f);
    controller = NewSingleStateController(*clip);
    rig->GetGameObject()->SetActive(true);
    animator->SetAvatar(avatar);
}
} // namespace AnimatorRigSupport
