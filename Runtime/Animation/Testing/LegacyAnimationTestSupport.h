#pragma once
// Test support for the legacy animation tests: the Animation class registered with its class
// callbacks, game objects with transforms (and children by path), legacy clips with transform and
// float curves, and components made through the object model.

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClasses.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/Testing/AnimationClipTestSupport.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Mono/Behaviour/Testing/BehaviourTestSupport.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <string>

namespace LegacyAnimationTestSupport
{
inline void AddAnimationClassForTests()
{
    ObjectTestFixtures::AddTestClassRegistration(&RegisterAnimationClass);
}

inline Vector3Curve Vector3CurveWithKeys(std::initializer_list<std::pair<float, Vector3f>> keys)
{
    Vector3Curve curve;
    for (const std::pair<float, Vector3f>& key : keys)
        curve.AddKey(Vector3Keyframe::Construct(key.first, key.second));
    curve.SetRotationOrder(4);
    return curve;
}

inline QuaternionCurve QuaternionCurveWithKeys(std::initializer_list<std::pair<float, Quaternionf>> keys)
{
    QuaternionCurve curve;
    for (const std::pair<float, Quaternionf>& key : keys)
        curve.AddKey(QuaternionKeyframe::Construct(key.first, key.second));
    return curve;
}

class LegacyAnimationTest : public BehaviourTestSupport::BehaviourTest
{
protected:
    void SetUp() override
    {
        BehaviourTest::SetUp();
        BuildCrcTable();
        BuildMuscleCurveNameTable();
        // As the class initialisation installs it (the state tests take it away after each test).
        SetAnimationStateClipChangedFunction(&AnimationState::ClipChanged);
        ASSERT_NE(nullptr, GetLegacyCurveBinder());
        ASSERT_NE(nullptr, GetLegacyAnimationManager());
    }
    void TearDown() override
    {
        BehaviourTest::TearDown();
        while (!AnimationClipTestSupport::LiveClips().empty())
            AnimationClipTestSupport::DestroyClip(AnimationClipTestSupport::LiveClips().back());
    }

    Transform* AddTransform(GameObject& gameObject)
    {
        std::string error;
        Component* component = AddComponent(gameObject, 4, nullptr, &error);
        EXPECT_TRUE(error.empty()) << error;
        return static_cast<Transform*>(component);
    }
    // A game object with a transform, under parent when given.
    Transform* MakeNode(const char* name, Transform* parent = nullptr)
    {
        Transform* transform = AddTransform(*MakeGameObject(name));
        if (parent != nullptr)
        {
            EXPECT_TRUE(transform->SetParent(parent, static_cast<SetParentMode>(0)));
        }
        return transform;
    }
    Animation* AddAnimation(Transform& transform)
    {
        std::string error;
        Component* component = AddComponent(*transform.GetGameObject(), 111, nullptr, &error);
        EXPECT_TRUE(error.empty()) << error;
        return static_cast<Animation*>(component);
    }
    AnimationClip* LegacyClip(const char* name)
    {
        AnimationClip* clip = AnimationClipTestSupport::NewClip();
        clip->SetLegacy(true);
        clip->SetName(name);
        return clip;
    }
    // A clip that moves path's x position from `from` at 0 to `to` at `length`.
    AnimationClip* MoveClip(const char* name, const char* path, float from, float to, float length = 1.0f)
    {
        AnimationClip* clip = LegacyClip(name);
        clip->AddPositionCurve(Vector3CurveWithKeys({{0.0f, Vector3f(from, 0, 0)}, {length, Vector3f(to, 0, 0)}}), path);
        return clip;
    }
    static void GiveClips(Animation& animation, std::initializer_list<AnimationClip*> clips)
    {
        std::vector<int32_t> ids;
        for (AnimationClip* clip : clips)
            ids.push_back(clip->GetInstanceID());
        animation.SetClips(ids.data(), ids.size());
    }
};
} // namespace LegacyAnimationTestSupport
