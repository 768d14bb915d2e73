// The imposter atlas: its layout along the texture, the turn that makes it draw again (wrapped
// across a full turn), its hidden camera and texture, and the billboard parameters of the pitch it
// was drawn from.
#include "Runtime/Terrain/Trees/TreeImposters.h"

#include "Runtime/Camera/Rendering/Testing/CameraTestFixtures.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr float kDegree = 0.017453292f;

TEST(TreeImposterLayout, StripsFollowTheClampedAspectsAndTheWidthStopsAt2048)
{
    Rectf one;
    const float square = 1.0f;
    EXPECT_EQ(256, TreeImposters::LayoutAtlas(&square, 1, &one));
    EXPECT_FLOAT_EQ(1.0f / 256.0f, one.x);
    EXPECT_EQ(0.0f, one.y);
    EXPECT_FLOAT_EQ(256.0f / 257.0f - 2.0f / 256.0f, one.width);
    EXPECT_EQ(1.0f, one.height);

    // Aspects 0.5 and 3 (counted as 1): sum 129 + 257 = 386, w 386, p 512: 386 - 256 > 512 - 386.
    const float two[2] = {0.5f, 3.0f};
    Rectf rects[2];
    EXPECT_EQ(512, TreeImposters::LayoutAtlas(two, 2, rects));
    EXPECT_FLOAT_EQ(1.0f / 512.0f, rects[0].x);
    EXPECT_FLOAT_EQ(128.0f / 386.0f - 2.0f / 512.0f, rects[0].width);
    EXPECT_FLOAT_EQ(128.0f / 386.0f + 1.0f / 512.0f, rects[1].x);

    std::vector<float> wide(20, 2.0f);
    std::vector<Rectf> many(20);
    EXPECT_EQ(2048, TreeImposters::LayoutAtlas(wide.data(), wide.size(), many.data()));
}

TEST(TreeImposterTurns, OnlyATenthOfADegreeOnEitherAxisDrawsAgainAcrossTheFullTurn)
{
    struct Case
    {
        const char* what;
        float lastPitch, lastYaw, pitch, yaw;
        bool turned;
    };
    const float infinity = std::numeric_limits<float>::infinity();
    for (const Case& c : {Case{"before the first drawing", infinity, infinity, 0.0f, 0.0f, true},
                          Case{"0.05 degree of yaw", 0.0f, 10 * kDegree, 0.0f, 10.05f * kDegree, false},
                          Case{"0.2 degree of yaw", 0.0f, 10 * kDegree, 0.0f, 10.2f * kDegree, true},
                          Case{"0.2 degree of pitch", 5 * kDegree, 0.0f, 4.8f * kDegree, 0.0f, true},
                          Case{"359.9 to 0.1 degree", 0.0f, 359.9f * kDegree, 0.0f, 0.1f * kDegree, true},
                          Case{"359.99 to 0.01 degree", 0.0f, 359.99f * kDegree, 0.0f, 0.01f * kDegree, false},
                          Case{"a full turn", 0.0f, 0.0f, 0.0f, 6.2831855f, false}})
        EXPECT_EQ(c.turned, TreeImposters::HasTurned(c.lastPitch, c.lastYaw, c.pitch, c.yaw)) << c.what;
}

class TreeImpostersTest : public CameraTestFixtures::CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        SetGfxDevice(&m_Device);
        if (GetDefaultShaderPassContext() == nullptr)
        {
            CreateShaderPassContext(false);
            m_OwnsContext = true;
        }
        m_Trees.m_Prototypes.resize(1);
        m_Trees.m_Prototypes[0].treeAspectRatio = 1.0f;
    }
    void TearDown() override
    {
        m_Imposters.Cleanup();
        CameraTest::TearDown();
        if (m_OwnsContext)
            DestroyShaderPassContext();
        SetGfxDevice(nullptr);
    }
    Camera* Viewer(float pitchDegrees, float yawDegrees)
    {
        return NewCamera(Vector3f(0, 2, -10), EulerToQuaternion(Vector3f(pitchDegrees * kDegree, yawDegrees * kDegree, 0.0f), kOrderZXY));
    }

    NullGfxDevice m_Device;
    TreeDatabase m_Trees{nullptr};
    TreeImposters m_Imposters;
    bool m_OwnsContext = false;
};

TEST_F(TreeImpostersTest, TheAtlasAndItsHiddenCameraAreMadeAsTheTreesNeedThem)
{
    m_Imposters.Init(m_Trees);
    RenderTexture* atlas = m_Imposters.GetAtlas();
    ASSERT_NE(nullptr, atlas);
    EXPECT_STREQ("Tree Imposter Texture", atlas->GetName());
    EXPECT_EQ(61u, atlas->GetHideFlags());
    EXPECT_EQ(256, atlas->GetDataWidth());
    EXPECT_EQ(256, atlas->GetDataHeight());
    EXPECT_EQ(-1.0f, atlas->GetMipMapBias());
    Camera* camera = m_Imposters.GetImposterCamera();
    ASSERT_NE(nullptr, camera);
    EXPECT_STREQ("Imposter Camera", camera->GetGameObject()->GetName());
    EXPECT_EQ(61u, camera->GetGameObject()->GetHideFlags());
    EXPECT_EQ(0u, camera->GetCullingMask());
    EXPECT_FALSE(camera->GetEnabled());
    EXPECT_TRUE(camera->GetOrthographic());
    EXPECT_EQ(2u, camera->GetClearFlags());
    EXPECT_EQ(atlas->GetInstanceID(), camera->GetTargetTextureInstanceID());
    EXPECT_TRUE(m_Imposters.GetImposterCameraMatrix().IsIdentity(0.0f));

    const int32_t cameraID = camera->GetInstanceID();
    m_Imposters.Cleanup();
    EXPECT_EQ(nullptr, m_Imposters.GetAtlas());
    EXPECT_EQ(nullptr, Object::FindByInstanceID(cameraID));
}

TEST_F(TreeImpostersTest, ATurnDrawsAgainAndThePitchShapesTheBillboards)
{
    m_Imposters.Init(m_Trees);
    Camera* level = Viewer(0.0f, 30.0f);
    GetCameraManager()->SetCurrentCamera(level);
    EXPECT_FALSE(m_Imposters.UpdateImposters(*level));
    EXPECT_EQ(level, GetCameraManager()->GetCurrentCamera()) << "the viewing camera is current again";
    EXPECT_FALSE(m_Imposters.GetImposterCameraMatrix().IsIdentity(0.0f));
    float tilt = -1.0f;
    float fade = -1.0f;
    m_Imposters.GetBillboardParams(tilt, fade);
    EXPECT_NEAR(0.0f, tilt, 1e-6f);
    EXPECT_FLOAT_EQ(0.1f, fade);

    // Drawn into the texture's surfaces: a turn of 0.05 degree keeps the atlas, one of 0.2 not.
    ASSERT_TRUE(m_Imposters.GetAtlas()->IsCreated());
    const Matrix4x4f drawnFrom = m_Imposters.GetImposterCameraMatrix();
    m_Imposters.UpdateImposters(*Viewer(0.0f, 30.05f));
    EXPECT_EQ(0, memcmp(drawnFrom.m_Data, m_Imposters.GetImposterCameraMatrix().m_Data, sizeof(drawnFrom.m_Data)));
    m_Imposters.UpdateImposters(*Viewer(0.0f, 30.2f));
    EXPECT_NE(0, memcmp(drawnFrom.m_Data, m_Imposters.GetImposterCameraMatrix().m_Data, sizeof(drawnFrom.m_Data)));
    // Without device surfaces it draws whatever the turn.
    m_Imposters.GetAtlas()->Release();
    ASSERT_FALSE(m_Imposters.GetAtlas()->IsCreated());
    m_Imposters.UpdateImposters(*Viewer(0.0f, 30.2f));
    EXPECT_TRUE(m_Imposters.GetAtlas()->IsCreated()) << "drawn again into new surfaces";

    // Looking straight down: fully faded, drawn again from the new pitch.
    Camera* down = Viewer(90.0f, 30.0f);
    m_Imposters.UpdateImposters(*down);
    // Euler angles read back near the pole lose a few bits.
    EXPECT_NEAR(90.0f * kDegree, m_Imposters.GetLastPitch(), 1e-3f);
    m_Imposters.GetBillboardParams(tilt, fade);
    EXPECT_NEAR(1.0f, fade, 1e-5f);
    EXPECT_NEAR(1.0f, tilt, 1e-3f);
}
// The fade holds at 0.1 below 40 degrees of pitch either way, rises as 3t^2 - 2t^3 over the next
// 50 (never below 0.1) and is full past them: before the first drawing, also of imposters made
// again for another database, the pitch is unknown (infinite), which counts as past them.
TEST_F(TreeImpostersTest, TheBillboardFadeFollowsThePitchEitherWayAndIsFullBeforeAnyDrawing)
{
    float tilt = 0.0f;
    float fade = -1.0f;
    m_Imposters.GetBillboardParams(tilt, fade);
    EXPECT_EQ(1.0f, fade) << "before the first drawing";

    m_Imposters.Init(m_Trees);
    struct Case
    {
        float pitch;
        float fade;
    };
    // t = (|pitch| - 40) / 50: 0.02 at 41, 0.5 at 65, 0.8 at 80.
    const Case cases[] = {{39.0f, 0.1f}, {-39.0f, 0.1f}, {41.0f, 0.1f}, {65.0f, 0.5f},
                          {-65.0f, 0.5f}, {80.0f, 0.896f}, {-80.0f, 0.896f}, {0.0f, 0.1f}};
    for (const Case& c : cases)
    {
        m_Imposters.UpdateImposters(*Viewer(c.pitch, 30.0f));
        fade = -1.0f;
        m_Imposters.GetBillboardParams(tilt, fade);
        EXPECT_NEAR(c.fade, fade, 1e-4f) << c.pitch;
        EXPECT_NEAR(1.0f - std::cos(c.pitch * kDegree), tilt, 1e-5f) << c.pitch;
    }

    m_Imposters.Init(m_Trees);
    fade = -1.0f;
    m_Imposters.GetBillboardParams(tilt, fade);
    EXPECT_EQ(1.0f, fade) << "made again";
}
} // namespace
