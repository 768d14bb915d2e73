#include "Runtime/VR/Module/VRSplash.h"

#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/Testing/CameraTestFixtures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/Mesh/Asset/MeshAssetClasses.h"
#include "Runtime/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/SceneManager/AsyncOperation.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/SceneManager/Settings/Testing/ProjectSettingsTestFixtures.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformPoseMath.h"
#include "Runtime/VR/Module/VRDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
inline const bool g_SplashMeshClasses = (AddCoreClassHookInstallerForTests(&InstallMeshAssetClassHooks),
                                         AddCoreClassHookInstallerForTests(&InstallShaderAssetClassHooks),
                                         AddCoreClassHookInstallerForTests(&InstallMeshRendererClassHooks), true);

double g_Now = 0.0;
double ReadTestClock()
{
    return g_Now;
}

// The first scene's background load as the test moves it along.
class HeldSceneLoad : public AsyncOperation
{
public:
    HeldSceneLoad() : AsyncOperation(kMemTempAlloc) {}
    void Execute() override {}
    bool GetAllowSceneActivation() const override { return allowActivation; }
    void SetAllowSceneActivation(bool allow) override { allowActivation = allow; }
    bool allowActivation = true;
};

HeldSceneLoad* g_Load = nullptr;
std::vector<bool> g_LoadRequests;
// A game without scenes: the background load cannot be queued.
bool g_NoScenes = false;

AsyncOperation* LoadFirstSceneForTest(bool async)
{
    g_LoadRequests.push_back(async);
    if (!async || g_Load == nullptr || g_NoScenes)
        return nullptr;
    g_Load->Retain();
    return g_Load;
}

// The headset's side of the splash: whether it shows the image itself, what it was given.
class SplashHeadset : public VRDeviceInterface
{
public:
    void InvalidateEyeTextures() override {}
    bool ShowSplashImage(int32_t texture, const Vector3f& position, const Vector3f& scale) override
    {
        shownTexture = texture;
        shownPosition = position;
        shownScale = scale;
        ++offers;
        return showsImage;
    }
    void NotifySplashFinished() override { ++finishes; }

    bool showsImage = false;
    int offers = 0;
    int finishes = 0;
    int32_t shownTexture = 0;
    Vector3f shownPosition;
    Vector3f shownScale;
};

struct ObservedStep
{
    Quaternionf cameraRotation;
    Vector3f offset;
    Vector3f velocity;
};
std::vector<ObservedStep> g_Steps;
void ObserveStep(const Quaternionf* cameraRotation, const Vector3f* offset, const Vector3f* velocity)
{
    g_Steps.push_back({*cameraRotation, *offset, *velocity});
}

class VRSplashTest : public CameraTestFixtures::CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        g_Now = 10.0;
        SetVRSplashClock(&ReadTestClock);
        g_Load = ZANTH_NEW(HeldSceneLoad, kMemTempAlloc)();
        g_LoadRequests.clear();
        g_NoScenes = false;
        g_Steps.clear();
        SetFirstSceneLoader(&LoadFirstSceneForTest);
        SetVRInterface(&m_Headset);
        m_Player = ProjectSettingsTestFixtures::NewManager<PlayerSettings>(g_PlayerSettingsClassRecord);
        SetGlobalManager(kPlayerSettingsSlot, m_Player);
    }
    void InitializeClasses() override
    {
        CameraTest::InitializeClasses();
        MeshRenderer::InitializeClass();
        MeshFilter::InitializeClass();
    }
    void TearDown() override
    {
        for (int32_t id : m_SplashObjects)
            if (GameObject* gameObject = GameObjectOf(id))
            {
                // The quad's material is the splash's own.
                Transform& transform = TransformOf(*gameObject);
                for (size_t child = 0; child < transform.GetChildrenCount(); ++child)
                    if (Renderer* renderer = static_cast<Renderer*>(
                            transform.GetChild(child)->GetGameObject()->FindComponentOfType(g_RendererClassRecord)))
                        if (Object* material = renderer->GetMaterialCount() > 0 ? Object::FindByInstanceID(renderer->GetMaterial(0)) : nullptr)
                            DestroyObjectNow(material);
                DestroyObjectWithRules(gameObject, false);
            }
        for (Object* object : m_Textures)
            DestroyObjectNow(object);
        SetGlobalManager(kPlayerSettingsSlot, nullptr);
        DestroyObjectNow(m_Player);
        SetFirstSceneLoader(nullptr);
        // A splash that never ended holds a reference of the load.
        m_Splash.reset();
        g_Load->Release();
        g_Load = nullptr;
        SetVRSplashClock(nullptr);
        CameraTest::TearDown();
    }

    // A splash made with the engine's defaults, its objects destroyed after the test.
    VRSplash& MakeSplash(bool asyncLoad = true, int32_t followMode = 1)
    {
        m_Splash = std::make_unique<VRSplash>(asyncLoad, 4.5f, kVRSplashBackgroundColor, followMode, 1.0f, Vector3f(0.0f, 0.0f, 0.0f));
        m_SplashObjects.push_back(m_Splash->GetCameraObjectID());
        m_SplashObjects.push_back(m_Splash->GetRootObjectID());
        return *m_Splash;
    }
    // An image of the size as the player settings' VR splash image.
    void UseSplashImage(int width, int height)
    {
        Texture2D* texture =
            static_cast<Texture2D*>(Object::CreateByFactory(&g_Texture2DClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, texture);
        texture->ResetToDefaults();
        ASSERT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, 1, 0));
        m_Textures.push_back(texture);
        m_Player->m_SplashScreen.m_VirtualRealitySplashScreen.instanceID = texture->GetInstanceID();
    }

    static GameObject* GameObjectOf(int32_t id)
    {
        Object* object = Object::FindByInstanceID(id);
        return object != nullptr && object->IsDerivedFrom(g_GameObjectClassRecord) ? static_cast<GameObject*>(object) : nullptr;
    }
    static Transform& TransformOf(GameObject& gameObject) { return *static_cast<Transform*>(gameObject.GetTransformComponent()); }
    Camera& SplashCamera() const
    {
        return *static_cast<Camera*>(GameObjectOf(m_Splash->GetCameraObjectID())->FindComponentOfType(g_CameraClassRecord));
    }
    Transform& Root() const { return TransformOf(*GameObjectOf(m_Splash->GetRootObjectID())); }
    Transform& CameraTransform() const { return TransformOf(*GameObjectOf(m_Splash->GetCameraObjectID())); }
    // The quad under the root, null before the splash built it.
    Transform* Quad() const { return Root().GetChildrenCount() > 0 ? Root().GetChild(0) : nullptr; }

    SplashHeadset m_Headset;
    PlayerSettings* m_Player = nullptr;
    std::unique_ptr<VRSplash> m_Splash;
    std::vector<int32_t> m_SplashObjects;
    std::vector<Object*> m_Textures;
};

void ExpectVector(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-5f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

TEST_F(VRSplashTest, TheQuadFitsTheImageIntoAUnitSquareAndIsHalfAsWideWhenTheHeadsetShowsTheImage)
{
    struct Case
    {
        int width;
        int height;
        bool headsetShows;
        Vector3f scale;
    };
    for (const Case& c : {Case{1024, 512, false, Vector3f(1.0f, 0.5f, 1.0f)}, Case{512, 1024, false, Vector3f(0.5f, 1.0f, 1.0f)},
                          Case{256, 256, false, Vector3f(1.0f, 1.0f, 1.0f)}, Case{1024, 512, true, Vector3f(0.5f, 0.5f, 1.0f)}})
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " headset " << c.headsetShows);
        UseSplashImage(c.width, c.height);
        m_Headset.showsImage = c.headsetShows;
        m_Headset.offers = 0;
        VRSplash& splash = MakeSplash();
        EXPECT_EQ(nullptr, Quad());
        EXPECT_TRUE(splash.Update(nullptr));
        ASSERT_NE(nullptr, Quad());
        ExpectVector(c.scale, Quad()->GetLocalScale());
        ExpectVector(Vector3f(0.0f, 0.0f, 1.0f), Quad()->GetLocalPosition());
        // The headset is offered the fitted image 3 units away, at full width.
        EXPECT_EQ(1, m_Headset.offers);
        EXPECT_EQ(m_Player->m_SplashScreen.m_VirtualRealitySplashScreen.instanceID, m_Headset.shownTexture);
        ExpectVector(Vector3f(0.0f, 0.0f, 3.0f), m_Headset.shownPosition);
        ExpectVector(Vector3f(c.headsetShows ? 2.0f * c.scale.x : c.scale.x, c.scale.y, 1.0f), m_Headset.shownScale);
        // A headset that shows the image leaves the engine's quad to the screen.
        EXPECT_EQ(c.headsetShows ? 0 : 3, SplashCamera().GetTargetEye());
        MeshRenderer* renderer =
            static_cast<MeshRenderer*>(Quad()->GetGameObject()->FindComponentOfType(g_MeshRendererClassRecord));
        ASSERT_NE(nullptr, renderer);
        ASSERT_EQ(1, renderer->GetMaterialCount());
        Object* material = Object::FindByInstanceID(renderer->GetMaterial(0));
        ASSERT_NE(nullptr, material);
        EXPECT_EQ(61u, material->GetHideFlags());
    }
}

TEST_F(VRSplashTest, TheCameraClearsToTransparentBlackBehindTheGamesOwnImageElseToOpaqueGrey)
{
    MakeSplash();
    const ColorRGBA grey = SplashCamera().GetBackgroundColor();
    EXPECT_FLOAT_EQ(77.0f / 255.0f, grey.r);
    EXPECT_FLOAT_EQ(77.0f / 255.0f, grey.g);
    EXPECT_FLOAT_EQ(77.0f / 255.0f, grey.b);
    EXPECT_FLOAT_EQ(1.0f, grey.a);
    EXPECT_EQ(2u, SplashCamera().GetClearFlags());
    // No image of the game's and no built-in one: no quad, the splash runs all the same.
    EXPECT_TRUE(m_Splash->Update(nullptr));
    EXPECT_EQ(nullptr, Quad());
    EXPECT_EQ(0, m_Headset.offers);

    UseSplashImage(64, 64);
    MakeSplash();
    const ColorRGBA clear = SplashCamera().GetBackgroundColor();
    EXPECT_EQ(0.0f, clear.r + clear.g + clear.b + clear.a);
    // An image id that resolves to nothing counts as none.
    m_Player->m_SplashScreen.m_VirtualRealitySplashScreen.instanceID = 987654;
    MakeSplash();
    EXPECT_FLOAT_EQ(1.0f, SplashCamera().GetBackgroundColor().a);
}

// A splash destroyed while its scene still loads lets go of the load it held.
TEST_F(VRSplashTest, ASplashDestroyedBeforeItsEndLetsGoOfItsLoad)
{
    const int32_t referencesBefore = g_Load->GetReferenceCount();
    VRSplash& splash = MakeSplash();
    EXPECT_TRUE(splash.Update(nullptr));
    ASSERT_EQ(std::vector<bool>{true}, g_LoadRequests);
    EXPECT_EQ(referencesBefore + 1, g_Load->GetReferenceCount());
    m_Splash.reset();
    EXPECT_EQ(referencesBefore, g_Load->GetReferenceCount());
}

// The scene loads behind the splash: it is hidden once its time is over and the load waits for its
// activation, let in one frame later, and the splash ends when the scene is done.
TEST_F(VRSplashTest, AFastLoadStillWaitsOutTheDurationAndTheQuadGoesAFrameBeforeActivation)
{
    UseSplashImage(64, 64);
    VRSplash& splash = MakeSplash();
    EXPECT_TRUE(splash.Update(nullptr));
    ASSERT_EQ(std::vector<bool>{true}, g_LoadRequests);
    EXPECT_FALSE(g_Load->allowActivation);
    g_Load->SetState(AsyncOperation::kStateExecuted);
    for (double t : {12.0, 14.0, 14.49})
    {
        g_Now = t;
        EXPECT_TRUE(splash.Update(nullptr)) << t;
        EXPECT_TRUE(splash.IsVisible()) << t;
        EXPECT_TRUE(GameObjectOf(splash.GetRootObjectID())->IsActive()) << t;
    }
    g_Now = 14.5;
    EXPECT_TRUE(splash.Update(nullptr));
    EXPECT_FALSE(splash.IsVisible());
    EXPECT_FALSE(GameObjectOf(m_SplashObjects[1])->IsActive());
    EXPECT_FALSE(g_Load->allowActivation) << "hidden a frame before the scene is let in";
    g_Now = 14.52;
    EXPECT_TRUE(splash.Update(nullptr));
    EXPECT_TRUE(g_Load->allowActivation);
    EXPECT_EQ(0, m_Headset.finishes);
    g_Load->SetState(AsyncOperation::kStateDone);
    const int32_t referencesBefore = g_Load->GetReferenceCount();
    EXPECT_FALSE(splash.Update(nullptr));
    EXPECT_EQ(1, m_Headset.finishes);
    EXPECT_EQ(referencesBefore - 1, g_Load->GetReferenceCount()) << "the splash lets go of its load";
    EXPECT_EQ(0, splash.GetCameraObjectID());
    EXPECT_FALSE(splash.Update(nullptr));
    EXPECT_EQ(1, m_Headset.finishes);
    EXPECT_EQ(1u, g_LoadRequests.size());
}

TEST_F(VRSplashTest, ASlowLoadKeepsTheSplashUntilItWaitsForActivation)
{
    VRSplash& splash = MakeSplash();
    EXPECT_TRUE(splash.Update(nullptr));
    for (double t : {15.0, 18.0, 19.99})
    {
        g_Now = t;
        EXPECT_TRUE(splash.Update(nullptr));
        EXPECT_TRUE(splash.IsVisible()) << t;
    }
    g_Now = 20.0;
    g_Load->SetState(AsyncOperation::kStateExecuted);
    EXPECT_TRUE(splash.Update(nullptr));
    EXPECT_FALSE(splash.IsVisible());
}

// Nothing to wait for: the splash ends after its time all the same.
TEST_F(VRSplashTest, ABackgroundLoadThatCouldNotStartEndsTheSplashAfterItsTime)
{
    g_NoScenes = true;
    VRSplash& splash = MakeSplash();
    EXPECT_TRUE(splash.Update(nullptr));
    g_Now = 14.5;
    EXPECT_TRUE(splash.Update(nullptr));
    EXPECT_FALSE(splash.IsVisible());
    EXPECT_FALSE(splash.Update(nullptr));
    EXPECT_EQ(1, m_Headset.finishes);
}

// Without the background load the splash ends the frame after it hid, loading the scene itself.
TEST_F(VRSplashTest, ASynchronousSplashLoadsTheFirstSceneAfterItHid)
{
    VRSplash& splash = MakeSplash(false);
    EXPECT_TRUE(splash.Update(nullptr));
    EXPECT_TRUE(g_LoadRequests.empty());
    g_Now = 14.5;
    EXPECT_TRUE(splash.Update(nullptr));
    EXPECT_FALSE(splash.IsVisible());
    EXPECT_TRUE(g_LoadRequests.empty());
    // The splash's objects go with the scene it unloads.
    EXPECT_FALSE(splash.Update(nullptr));
    EXPECT_EQ(std::vector<bool>{false}, g_LoadRequests);
    EXPECT_EQ(1, m_Headset.finishes);
    EXPECT_EQ(nullptr, Object::FindByInstanceID(m_SplashObjects[0]));
    EXPECT_EQ(nullptr, Object::FindByInstanceID(m_SplashObjects[1]));
}

TEST_F(VRSplashTest, TheFirstFollowStepFacesTheHeadWithoutItsRollAndReportsNoVelocity)
{
    VRSplash& splash = MakeSplash();
    EXPECT_TRUE(splash.Update(&ObserveStep));
    // The head turned 30 degrees to the right and rolled 40 degrees.
    const float yaw = 30.0f * 3.14159265f / 180.0f;
    const Quaternionf head = EulerToQuaternion(Vector3f(0.0f, yaw, 40.0f * 3.14159265f / 180.0f), kOrderZXY);
    CameraTransform().SetRotation(head);
    g_Now = 10.1;
    EXPECT_TRUE(splash.Update(&ObserveStep));
    ASSERT_EQ(1u, g_Steps.size());
    const Quaternionf level = EulerToQuaternion(Vector3f(0.0f, yaw, 0.0f), kOrderZXY);
    EXPECT_TRUE(CompareApproximately(level, Root().GetLocalRotation(), 1e-5f) ||
                CompareApproximately(-level, Root().GetLocalRotation(), 1e-5f));
    const Vector3f expectedOffset(std::sin(yaw), 0.0f, std::cos(yaw));
    ExpectVector(expectedOffset, g_Steps[0].offset);
    ExpectVector(expectedOffset, Root().GetPosition());
    ExpectVector(Vector3f(0.0f, 0.0f, 0.0f), g_Steps[0].velocity, 0.0f);
    EXPECT_TRUE(CompareApproximately(head, g_Steps[0].cameraRotation, 1e-6f));
}

// Within 7.5 degrees the turn speed falls by 0.05 x angle a second, beyond it rises by 0.05 a
// second; the turn fraction stays within 0 and 0.05.
TEST_F(VRSplashTest, TheLazyFollowSpeedsUpBeyondSevenAndAHalfDegreesAndSlowsDownWithin)
{
    VRSplash& splash = MakeSplash();
    EXPECT_TRUE(splash.Update(&ObserveStep));
    g_Now = 10.0;
    EXPECT_TRUE(splash.Update(&ObserveStep));
    // The head far to the side: each second-long step speeds the follow up to its bound.
    const float yaw = 90.0f * 3.14159265f / 180.0f;
    CameraTransform().SetRotation(EulerToQuaternion(Vector3f(0.0f, yaw, 0.0f), kOrderZXY));
    float expectedSpeed = 0.0f;
    float expectedCatchUp = 0.0f;
    for (int step = 1; step <= 3; ++step)
    {
        g_Now = 10.0 + 0.5 * step;
        EXPECT_TRUE(splash.Update(&ObserveStep));
        expectedSpeed = std::min(0.05f, expectedSpeed + 0.05f * 0.5f);
        expectedCatchUp = std::min(0.05f, expectedCatchUp + expectedSpeed * 0.5f);
        EXPECT_NEAR(expectedSpeed, splash.GetCatchUpSpeed(), 1e-6f) << step;
        EXPECT_NEAR(expectedCatchUp, splash.GetCatchUp(), 1e-6f) << step;
        EXPECT_LE(splash.GetCatchUp(), 0.05f);
    }
    // The root turned by the fraction toward the head: the velocity is the offset's change.
    const ObservedStep& last = g_Steps.back();
    const ObservedStep& before = g_Steps[g_Steps.size() - 2];
    ExpectVector((last.offset - before.offset) * 2.0f, last.velocity, 1e-4f);
    // A second step at the same clock reading moves the root and reports no velocity.
    EXPECT_TRUE(splash.Update(&ObserveStep));
    ExpectVector(Vector3f(0.0f, 0.0f, 0.0f), g_Steps.back().velocity, 0.0f);

    // The head back in front of the splash: the angle is small, the follow slows and stops.
    const Quaternionf facing = Root().GetLocalRotation();
    CameraTransform().SetRotation(facing);
    const float speed = splash.GetCatchUpSpeed();
    g_Now += 0.5;
    EXPECT_TRUE(splash.Update(&ObserveStep));
    // Zero angle: the speed is kept, the fraction grows by it.
    EXPECT_NEAR(speed, splash.GetCatchUpSpeed(), 1e-6f);
    const float smallYaw = 5.0f * 3.14159265f / 180.0f;
    CameraTransform().SetRotation(facing * EulerToQuaternion(Vector3f(0.0f, smallYaw, 0.0f), kOrderZXY));
    const float before5 = splash.GetCatchUpSpeed();
    g_Now += 0.1;
    EXPECT_TRUE(splash.Update(&ObserveStep));
    EXPECT_NEAR(std::max(-0.05f, before5 - 0.05f * 5.0f * 0.1f), splash.GetCatchUpSpeed(), 2e-4f);
    for (int step = 0; step < 20; ++step)
    {
        g_Now += 0.5;
        EXPECT_TRUE(splash.Update(&ObserveStep));
        EXPECT_GE(splash.GetCatchUp(), 0.0f);
        EXPECT_LE(splash.GetCatchUp(), 0.05f);
    }
    EXPECT_EQ(0.0f, splash.GetCatchUp());
    EXPECT_EQ(0.0f, splash.GetCatchUpSpeed());
}

TEST_F(VRSplashTest, WithoutFollowTheRootStaysAtTheCamera)
{
    VRSplash& splash = MakeSplash(true, 0);
    EXPECT_TRUE(splash.Update(&ObserveStep));
    CameraTransform().SetRotation(EulerToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), kOrderZXY));
    g_Now = 11.0;
    EXPECT_TRUE(splash.Update(&ObserveStep));
    EXPECT_TRUE(g_Steps.empty());
    ExpectVector(Vector3f(0.0f, 0.0f, 0.0f), Root().GetPosition());
}

TEST_F(VRSplashTest, TheDeviceWantsTheSplashWithTheSplashScreenOrAVRSplashImage)
{
    VRDeviceDescriptor descriptor;
    std::memset(&descriptor, 0, sizeof(descriptor));
    std::strcpy(descriptor.name, "testhmd");
    VRDevice device(descriptor);
    m_Player->m_SplashScreen.m_ShowZanthSplashScreen = false;
    EXPECT_FALSE(device.ShouldShowSplash());
    m_Player->m_SplashScreen.m_ShowZanthSplashScreen = true;
    EXPECT_TRUE(device.ShouldShowSplash()) << "even without an image";
    m_Player->m_SplashScreen.m_ShowZanthSplashScreen = false;
    UseSplashImage(32, 32);
    EXPECT_TRUE(device.ShouldShowSplash());
    m_Player->m_SplashScreen.m_VirtualRealitySplashScreen.instanceID = 987654;
    EXPECT_FALSE(device.ShouldShowSplash());

    // The device's splash runs once a frame until it has finished, then is gone.
    device.CreateSplash();
    ASSERT_NE(nullptr, device.GetSplash());
    m_SplashObjects.push_back(device.GetSplash()->GetCameraObjectID());
    m_SplashObjects.push_back(device.GetSplash()->GetRootObjectID());
    VRSplash* first = device.GetSplash();
    device.CreateSplash();
    EXPECT_EQ(first, device.GetSplash()) << "one splash at a time";
    device.UpdateSplash();
    EXPECT_TRUE(device.GetSplash()->IsStarted());
    g_Load->SetState(AsyncOperation::kStateExecuted);
    g_Now = 20.0;
    device.UpdateSplash();
    g_Load->SetState(AsyncOperation::kStateDone);
    device.UpdateSplash();
    EXPECT_EQ(nullptr, device.GetSplash());
    // An inactive device tells the plug-in nothing; this one has no plug-in entries at all.
    EXPECT_FALSE(device.ShowSplashImage(1, Vector3f(0, 0, 3), Vector3f(1, 1, 1)));
    device.Shutdown();
}
} // namespace
