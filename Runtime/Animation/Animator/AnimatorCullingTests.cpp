// Culling by the renderers of the Animator's hierarchy, on renderers of the scene registry: which
// renderers are watched in each mode, the visible byte following their visibility events, a
// destroyed renderer leaving the list, and a renderer added to the Animator's object rescanned.
#include "Runtime/Animation/Animator/Animator.h"

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/SceneCulling/Testing/RendererTestFixtures.h"

#include <gtest/gtest.h>

#include <string>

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
} // namespace AnimatorCullingTestsDetail
