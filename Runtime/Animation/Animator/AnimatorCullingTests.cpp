// Culling by the renderers of the Animator's hierarchy, on renderers of the scene registry: which
// renderers are watched in each mode, the visible byte following their visibility events, a
// destroyed renderer leaving the list, and a renderer added to the Animator's object rescanned;
// the property blocks the Animator animates, cleared when it is deactivated.
#include "Runtime/Animation/Animator/Animator.h"

#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/Animator/ClipBindings/ClipBuilder.h"
#include "Runtime/Animation/Animator/SkinMatricesJob.h"
#include "Runtime/Animation/Animator/Testing/AnimatorRigSupport.h"
#include "Runtime/Animation/Animator/Testing/AnimatorUpdateEnvironment.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/SceneCulling/Testing/RendererTestFixtures.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace AnimatorCullingTestsDetail
{
class AnimatorCullingTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        m_Body = NewRegisteredRenderer("Rig");
        std::string error;
        m_Animator = static_cast<Animator*>(AddComponent(*m_Body->GetGameObject(), 95, nullptr, &error));
        ASSERT_NE(nullptr, m_Animator) << error;
        m_Hat = NewRegisteredRenderer("Hat");
        m_HatTransform = static_cast<Transform*>(m_Hat->GetGameObject()->GetTransformComponent());
        Transform* body = static_cast<Transform*>(m_Body->GetGameObject()->GetTransformComponent());
        ASSERT_TRUE(m_HatTransform->SetParent(body, KeepLocalPose));
    }
    void TearDown() override
    {
        // The fixture destroys each game object it made: the hat is not to go with the rig.
        if (m_HatTransform != nullptr)
            m_HatTransform->SetParent(nullptr, KeepLocalPose);
        RendererTest::TearDown();
    }

    // One rendered frame that saw these renderers.
    static void Frame(const std::vector<Renderer*>& seen)
    {
        SeeRenderers(seen);
        GetRendererRegistry()->EndFrameVisibility();
    }

    TestRenderer* m_Body = nullptr;
    TestRenderer* m_Hat = nullptr;
    Transform* m_HatTransform = nullptr;
    Animator* m_Animator = nullptr;
};

TEST_F(AnimatorCullingTest, ModeZeroWatchesNothingAndStaysVisible)
{
    m_Animator->RefreshCulling();
    EXPECT_TRUE(m_Animator->GetTrackedRenderers().empty());
    EXPECT_TRUE(m_Animator->IsVisible());
    m_Animator->SetCullingMode(kAnimatorCullCompletely);
    ASSERT_EQ(2u, m_Animator->GetTrackedRenderers().size()) << "the object's renderer, then its child's";
    EXPECT_EQ(m_Body->GetInstanceID(), m_Animator->GetTrackedRenderers()[0]);
    EXPECT_EQ(m_Hat->GetInstanceID(), m_Animator->GetTrackedRenderers()[1]);
    EXPECT_FALSE(m_Animator->IsVisible()) << "nothing has been seen yet";
    m_Animator->SetCullingMode(kAnimatorCullAlwaysAnimate);
    EXPECT_TRUE(m_Animator->GetTrackedRenderers().empty());
    EXPECT_TRUE(m_Animator->IsVisible());
    EXPECT_FALSE(m_Body->HasEventCallback(&Animator::RendererEvent, m_Animator)) << "the callbacks went with the list";
}

TEST_F(AnimatorCullingTest, VisibilityFollowsTheWatchedRenderersEvents)
{
    m_Animator->SetCullingMode(kAnimatorCullUpdateTransforms);
    Frame({m_Hat});
    EXPECT_TRUE(m_Animator->IsVisible());
    Frame({m_Body});
    EXPECT_TRUE(m_Animator->IsVisible()) << "the hat went, the body came";
    Frame({});
    EXPECT_FALSE(m_Animator->IsVisible());
}

TEST_F(AnimatorCullingTest, ADestroyedRendererLeavesTheListAndTheOthersDecide)
{
    m_Animator->SetCullingMode(kAnimatorCullCompletely);
    Frame({m_Hat});
    ASSERT_TRUE(m_Animator->IsVisible());
    DestroyObjectWithRules(m_Hat, false);
    m_Hat = nullptr;
    ASSERT_EQ(1u, m_Animator->GetTrackedRenderers().size());
    EXPECT_EQ(m_Body->GetInstanceID(), m_Animator->GetTrackedRenderers()[0]);
    EXPECT_FALSE(m_Animator->IsVisible()) << "the body is not seen";
}
// The body's and the hat's renderers get "_Color.r" from a clip the Animator's controller plays,
// with the binding interface published as the module publishes it.
class AnimatorPropertyBlockTest : public AnimatorCullingTest
{
protected:
    void SetUp() override
    {
        BuildCrcTable();
        BuildMuscleCurveNameTable();
        m_Environment.Start();
        m_PreviousInterface = GetAnimationBindingInterface();
        SetAnimationBindingInterface(&GetAnimatorBindingInterface());
        AnimatorCullingTest::SetUp();
        m_Clip = AnimationClipTestSupport::NewClip();
        m_Clip->SetName("Tint");
        ASSERT_NO_FATAL_FAILURE(BakeTintClip(*m_Clip));
        m_Controller = AnimatorRigSupport::NewSingleStateController(*m_Clip);
        m_Animator->SetRuntimeAnimatorController(m_Controller);
        ASSERT_TRUE(m_Animator->EnsureInitialized());
    }
    void TearDown() override
    {
        AnimatorCullingTest::TearDown();
        if (m_Controller != nullptr)
            DestroyObjectNow(m_Controller);
        while (!AnimationClipTestSupport::LiveClips().empty())
            AnimationClipTestSupport::DestroyClip(AnimationClipTestSupport::LiveClips().back());
        SetAnimationBindingInterface(m_PreviousInterface);
        m_Environment.Stop();
    }

    // "_Color.r" at 0.25 over 2 s on the Animator's own renderer and the hat's, baked through the
    // renderer's binding kind.
    static void BakeTintClip(AnimationClip& clip)
    {
        ASSERT_NE(nullptr, GetAnimationBindingRegistry());
        ClipBuilder builder;
        builder.startTime = 0.0f;
        builder.stopTime = 2.0f;
        builder.sampleRate = 60.0f;
        builder.clipName = clip.GetName();
        // The builder keeps the curve's address until the clip is built.
        const AnimationCurve tint = AnimationClipTestSupport::CurveWithKeys({{0.0f, 0.25f}, {2.0f, 0.25f}});
        for (const char* path : {"", "Hat"})
        {
            GenericBinding binding;
            MakeGenericBinding(*GetAnimationBindingRegistry(), path, 25, 0, "material._Color.r", false, binding);
            ASSERT_EQ(22, binding.customType) << "the material-property kind makes the binding";
            AddFloatCurve(tint, binding, builder, false);
        }
        ASSERT_TRUE(PrepareClipBuilder(builder));
        AnimationClipBindingConstant bindings;
        ClipMuscleConstant* muscle = BuildClip(builder, bindings, clip.GetClipAllocator());
        ASSERT_NE(nullptr, muscle);
        clip.m_ClipBindingConstant = bindings;
        clip.SetRuntimeClip(muscle, 1);
        AnimationClipSettings settings;
        settings.m_StartTime = 0.0f;
        settings.m_StopTime = 2.0f;
        CopyClipSettingsToMuscleClip(clip, settings, false, *muscle, clip.GetClipAllocator());
        clip.NotifyClipChanged();
    }

    AnimatorTestSupport::AnimatorUpdateEnvironment m_Environment;
    AnimationBindingInterface* m_PreviousInterface = nullptr;
    AnimationClip* m_Clip = nullptr;
    AnimatorController* m_Controller = nullptr;
};

TEST_F(AnimatorPropertyBlockTest, DeactivatingClearsTheAnimatedBlocksEvenWithOneOfTheRenderersGone)
{
    m_Animator->UpdateNow(0.5f);
    ASSERT_NE(nullptr, m_Body->GetCustomProperties()) << "the clip animates the body's block";
    ASSERT_NE(nullptr, m_Hat->GetCustomProperties()) << "and the hat's";
    DestroyObjectWithRules(m_Hat, false);
    m_Hat = nullptr;
    m_Body->GetGameObject()->SetActive(false);
    EXPECT_EQ(nullptr, m_Body->GetCustomProperties());

    // Active again, the block is animated again and the next deactivation clears it again.
    m_Body->GetGameObject()->SetActive(true);
    ASSERT_TRUE(m_Animator->EnsureInitialized());
    m_Animator->UpdateNow(0.5f);
    ASSERT_NE(nullptr, m_Body->GetCustomProperties());
    m_Body->GetGameObject()->SetActive(false);
    EXPECT_EQ(nullptr, m_Body->GetCustomProperties());
}
TEST_F(AnimatorPropertyBlockTest, RebindingWhileActiveKeepsEachAnimatedRendererOnce)
{
    const auto listed = [this]() {
        std::vector<int32_t> ids(m_Animator->GetAnimatedPropertyRenderers().begin(),
                                 m_Animator->GetAnimatedPropertyRenderers().end());
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    std::vector<int32_t> both = {m_Body->GetInstanceID(), m_Hat->GetInstanceID()};
    std::sort(both.begin(), both.end());
    ASSERT_EQ(both, listed());
    for (int i = 0; i < 3; ++i)
        m_Animator->Rebind();
    EXPECT_EQ(both, listed()) << "three rebinds list the same two renderers";

    // Every renderer listed still gets its block cleared at deactivation, and the list is empty.
    m_Animator->UpdateNow(0.5f);
    ASSERT_NE(nullptr, m_Hat->GetCustomProperties());
    m_Body->GetGameObject()->SetActive(false);
    EXPECT_EQ(nullptr, m_Body->GetCustomProperties());
    EXPECT_EQ(nullptr, m_Hat->GetCustomProperties());
    EXPECT_TRUE(m_Animator->GetAnimatedPropertyRenderers().empty());
}
} // namespace AnimatorCullingTestsDetail
