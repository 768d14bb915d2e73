// The camera's record and life, its matrices, viewport, stereo matrices and point conversions.
#include "Runtime/Camera/Rendering/Testing/CameraTestFixtures.h"
#include "Runtime/Camera/RenderQueue/Testing/DrawRecordingDevice.h"

#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Plane.h"
#include "Tools/Testing/LogCapture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace
{
using namespace CameraTestFixtures;

constexpr float kPi = 3.14159265358979f;

// Rotation about y by the angle in degrees.
Quaternionf CameraTurnY(float degrees)
{
    const float half = 0.5f * degrees * kPi / 180.0f;
    return Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half));
}

void ExpectNearVector(const Vector3f& expected, const Vector3f& actual, float tolerance)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

bool BitwiseSameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(&a, &b, sizeof(Matrix4x4f)) == 0;
}

// --- Record and life ---

TEST_F(CameraTest, FactoryThenResetGivesTheDefaults)
{
    Camera* camera = NewLooseCamera();
    const CameraState& s = camera->GetState();
    EXPECT_EQ(60.0f, s.m_FieldOfView);
    EXPECT_FLOAT_EQ(0.3f, s.m_NearClip);
    EXPECT_EQ(1000.0f, s.m_FarClip);
    EXPECT_EQ(5.0f, s.m_OrthographicSize);
    EXPECT_EQ(1u, s.m_ClearFlags);
    EXPECT_FLOAT_EQ(49.0f / 255.0f, s.m_BackGroundColor.r);
    EXPECT_FLOAT_EQ(77.0f / 255.0f, s.m_BackGroundColor.g);
    EXPECT_FLOAT_EQ(121.0f / 255.0f, s.m_BackGroundColor.b);
    EXPECT_EQ(0.0f, s.m_BackGroundColor.a);
    EXPECT_TRUE(s.m_NormalizedViewPortRect == Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(0xFFFFFFFFu, s.m_CullingMask);
    EXPECT_EQ(0xFFFFFFFFu, s.m_EventMask);
    EXPECT_EQ(0.0f, s.m_Depth);
    EXPECT_EQ(-1, s.m_RenderingPath);
    EXPECT_EQ(1.0f, s.m_Aspect);
    EXPECT_EQ(3, s.m_TargetEye);
    EXPECT_FLOAT_EQ(0.022f, s.m_StereoSeparation);
    EXPECT_EQ(10.0f, s.m_StereoConvergence);
    EXPECT_EQ(1, s.m_CameraType);
    EXPECT_TRUE(s.m_OcclusionCulling);
    EXPECT_FALSE(s.m_HDR);
    EXPECT_FALSE(s.m_Orthographic);
    EXPECT_TRUE(s.m_ImplicitAspect && s.m_ImplicitProjectionMatrix && s.m_ImplicitWorldToCameraMatrix);
    EXPECT_TRUE(s.m_DirtyProjectionMatrix && s.m_DirtyWorldToClipMatrix);
}

TEST_F(CameraTest, ConsistencyRepairClampsPathAndPlanes)
{
    struct Case
    {
        bool orthographic;
        int path;
        float zNear, zFar;
        int expectedPath;
        float expectedNear, expectedFar;
    };
    const Case cases[] = {
        {false, 7, 0.3f, 1000.0f, 3, 0.3f, 1000.0f},
        {false, -5, 0.3f, 1000.0f, -1, 0.3f, 1000.0f},
        {false, 2, 0.0f, 0.005f, 2, 0.01f, 0.02f},
        {true, 1, -10.0f, -20.0f, 1, -10.0f, -9.99f},
        {true, 0, 0.0f, 500.0f, 0, 0.0f, 500.0f},
    };
    for (const Case& c : cases)
    {
        Camera* camera = NewLooseCamera();
        camera->SetOrthographic(c.orthographic);
        camera->SetRenderingPath(c.path);
        camera->SetNear(c.zNear);
        camera->SetFar(c.zFar);
        camera->CheckConsistency();
        EXPECT_EQ(c.expectedPath, camera->GetRenderingPath()) << c.path;
        EXPECT_FLOAT_EQ(c.expectedNear, camera->GetNear()) << c.zNear;
        EXPECT_FLOAT_EQ(c.expectedFar, camera->GetFar()) << c.zFar;
    }
    // NaN planes pass unchanged: every comparison with them is false.
    Camera* camera = NewLooseCamera();
    camera->SetNear(NAN);
    camera->SetFar(NAN);
    camera->CheckConsistency();
    EXPECT_TRUE(std::isnan(camera->GetNear()));
    EXPECT_TRUE(std::isnan(camera->GetFar()));
}

TEST_F(CameraTest, TransformChangeStalesTheViewAndWorldToClipButNotTheProjection)
{
    Camera* camera = NewCamera(Vector3f(0.0f, 0.0f, -5.0f));
    camera->GetWorldToClipMatrix();
    ASSERT_FALSE(camera->GetState().m_DirtyWorldToClipMatrix);
    ASSERT_FALSE(camera->GetState().m_DirtyProjectionMatrix);
    TransformOf(*camera).SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(camera->GetState().m_DirtyWorldToCameraMatrix);
    EXPECT_TRUE(camera->GetState().m_DirtyWorldToClipMatrix);
    EXPECT_FALSE(camera->GetState().m_DirtyProjectionMatrix);
    // The view follows the transform at the next read.
    EXPECT_FLOAT_EQ(-1.0f, camera->GetWorldToCameraMatrix()[12]);
    EXPECT_FLOAT_EQ(3.0f, camera->GetWorldToCameraMatrix()[14]);
}

TEST_F(CameraTest, CopyFromTakesTransformLayerAndSettingsOnly)
{
    Camera* source = NewCamera(Vector3f(1.0f, 2.0f, 3.0f));
    Transform& sourceTransform = TransformOf(*source);
    sourceTransform.SetLocalScale(Vector3f(2.0f, 3.0f, 4.0f));
    source->GetGameObject()->SetLayer(7);
    Object* texture = NewObjectOf(g_RenderTextureClassRecord);
    RenderSurfaceBase* color = nullptr;
    RenderTexture* owner = nullptr;
    source->SetTarget(texture, 1, &color, nullptr, &owner);
    source->SetCullingMask(0x00F0u);
    source->SetEnabled(false);

    Camera* copy = NewCamera();
    TransformOf(*copy).SetRotation(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    // A rotation of length 2 is stored normalized.
    sourceTransform.SetRotation(Quaternionf(0.0f, 2.0f * std::sin(0.25f), 0.0f, 2.0f * std::cos(0.25f)));
    const Quaternionf stored = sourceTransform.GetRotation();
    copy->CopyFrom(*source);
    const Quaternionf copied = TransformOf(*copy).GetRotation();
    const float length = std::sqrt(stored.y * stored.y + stored.w * stored.w);
    EXPECT_NEAR(stored.y / length, copied.y, 1e-5f);
    EXPECT_NEAR(stored.w / length, copied.w, 1e-5f);
    ExpectNearVector(Vector3f(1.0f, 2.0f, 3.0f), TransformOf(*copy).GetPosition(), 1e-5f);
    ExpectNearVector(Vector3f(2.0f, 3.0f, 4.0f), TransformOf(*copy).GetLocalScale(), 1e-5f);
    EXPECT_EQ(7u, copy->GetGameObject()->GetLayer());
    EXPECT_EQ(texture->GetInstanceID(), copy->GetTargetTextureInstanceID());
    EXPECT_EQ(0x00F0u, copy->GetCullingMask());
    // The enabled state and the manager membership stay the copy's own.
    EXPECT_TRUE(copy->GetEnabled());
    EXPECT_TRUE(copy->IsAddedToManager());
}

TEST_F(CameraTest, TargetTextureResolvesOnlyToARenderTexture)
{
    Camera* camera = NewLooseCamera();
    RenderSurfaceBase* color = nullptr;
    RenderTexture* owner = nullptr;
    // A 2D texture (or any other object) named as the target is no render texture.
    Object* texture2D = NewObjectOf(g_Texture2DClassRecord);
    camera->SetTarget(texture2D, 1, &color, nullptr, &owner);
    EXPECT_EQ(texture2D->GetInstanceID(), camera->GetTargetTextureInstanceID());
    EXPECT_EQ(nullptr, camera->ResolveTargetTexture());
    Object* renderTexture = NewObjectOf(g_RenderTextureClassRecord);
    camera->SetTarget(renderTexture, 1, &color, nullptr, &owner);
    EXPECT_EQ(renderTexture, camera->ResolveTargetTexture());
    // The screen's size, not the 2D texture's, gives the viewport of the first.
    static_cast<RenderTexture*>(renderTexture)->SetWidth(256);
    static_cast<RenderTexture*>(renderTexture)->SetHeight(128);
    camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 0.5f));
    EXPECT_TRUE(camera->GetPixelViewport() == Rectf(0.0f, 0.0f, 128.0f, 64.0f));
    camera->SetTarget(texture2D, 1, &color, nullptr, &owner);
    EXPECT_TRUE(camera->GetPixelViewport() == Rectf(0.0f, 0.0f, 960.0f, 540.0f));
}

// Moving a camera to another target erases it from the manager and inserts it again; the
// erase hands "current" to the first screen camera. A texture camera that stays one keeps it.
TEST_F(CameraTest, ACurrentTextureCameraStaysCurrentWhenItsTargetChanges)
{
    RenderManager* cameras = GetCameraManager();
    Camera* screenCamera = NewCamera();
    Camera* camera = NewCamera();
    Object* first = NewObjectOf(g_RenderTextureClassRecord);
    Object* second = NewObjectOf(g_RenderTextureClassRecord);
    RenderSurfaceBase* color = nullptr;
    RenderTexture* owner = nullptr;
    struct Case
    {
        const char* label;
        Object* before;
        Object* after;
        bool staysCurrent;
    };
    const Case cases[] = {
        {"texture to texture", first, second, true},
        {"texture to screen", first, nullptr, false},
        {"screen to texture", nullptr, first, false},
    };
    for (const Case& c : cases)
    {
        camera->SetTarget(c.before, 1, &color, nullptr, &owner);
        cameras->SetCurrentCamera(camera);
        camera->SetTarget(c.after, 1, &color, nullptr, &owner);
        EXPECT_EQ(c.staysCurrent ? camera : screenCamera, cameras->GetCurrentCamera()) << c.label;
    }
    // Only the camera that was current is made current.
    camera->SetTarget(first, 1, &color, nullptr, &owner);
    cameras->SetCurrentCamera(screenCamera);
    camera->SetTarget(second, 1, &color, nullptr, &owner);
    EXPECT_EQ(screenCamera, cameras->GetCurrentCamera());
}

TEST_F(CameraTest, ANewTargetUpdatesAnImplicitAspect)
{
    Camera* camera = NewLooseCamera();
    RenderTexture* texture = static_cast<RenderTexture*>(NewObjectOf(g_RenderTextureClassRecord));
    texture->SetWidth(200);
    texture->SetHeight(100);
    camera->SetTargetBuffers(texture);
    EXPECT_FLOAT_EQ(2.0f, camera->GetAspect());
    camera->SetTargetBuffers(nullptr);
    EXPECT_FLOAT_EQ(1920.0f / 1080.0f, camera->GetAspect());
}

// Explicit buffers: the checks in order, each refusing with its message and no change; a count
// outside 1-8 changes nothing and reads no buffer.
TEST_F(CameraTest, ExplicitTargetBuffersAreCheckedBeforeTheyAreStored)
{
    DrawRecordingDevice device;
    SetGfxDevice(&device);
    // Three created textures, two of 256 x 256 and one of 128 x 128, with colour and depth each.
    RenderTexture* created[3];
    for (int i = 0; i < 3; ++i)
    {
        created[i] = static_cast<RenderTexture*>(NewObjectOf(g_RenderTextureClassRecord));
        created[i]->SetWidth(i < 2 ? 256 : 128);
        created[i]->SetHeight(i < 2 ? 256 : 128);
        created[i]->SetDepthFormat(2);
        ASSERT_TRUE(created[i]->Create());
        ASSERT_NE(nullptr, created[i]->GetColorSurfaceHandle());
        ASSERT_NE(nullptr, created[i]->GetDepthSurfaceHandle());
        // The null device leaves the sizes to its caller.
        for (RenderSurfaceBase* surface : {created[i]->GetColorSurfaceHandle(), created[i]->GetDepthSurfaceHandle()})
        {
            surface->width = i < 2 ? 256 : 128;
            surface->height = i < 2 ? 256 : 128;
        }
    }
    RenderTexture* a = created[0];
    RenderTexture* b = created[1];
    RenderTexture* c128 = created[2];
    RenderSurfaceBase& big = *a->GetColorSurfaceHandle();
    RenderSurfaceBase& big2 = *b->GetColorSurfaceHandle();
    RenderSurfaceBase& bigDepth = *a->GetDepthSurfaceHandle();
    RenderSurfaceBase& small = *c128->GetColorSurfaceHandle();
    RenderSurfaceBase& smallDepth = *c128->GetDepthSurfaceHandle();
    // A surface no texture has now: one kept over a release, or made up.
    RenderSurfaceBase forged = {};
    forged.width = 256;
    forged.height = 256;
    const int32_t idc = c128->GetInstanceID();
    const int32_t ida = a->GetInstanceID();
    const int32_t idb = b->GetInstanceID();
    const char* const kMixedColor = "You're trying to mix color buffers from RenderTexture and from screen.";
    const char* const kMixedDepth = "You're trying to mix color and depth buffers from RenderTexture and from screen.";
    const char* const kSizes = "Camera.SetTargetBuffers can only accept RenderBuffers with same size.";
    const char* const kStale =
        "Camera.SetTargetBuffers was given a RenderBuffer whose surface is not a current surface of its RenderTexture or of the screen.";
    struct Case
    {
        const char* label;
        int count;
        RenderBuffer colors[2];
        RenderBuffer depth;
        const char* message;
    };
    const Case cases[] = {
        {"texture and screen colours", 2, {{ida, &big}, {0, nullptr}}, {ida, &bigDepth}, kMixedColor},
        {"texture colour, screen depth", 1, {{ida, &big}, {0, nullptr}}, {0, nullptr}, kMixedDepth},
        {"colours of two sizes", 2, {{ida, &big}, {idc, &small}}, {ida, &bigDepth}, kSizes},
        {"depth of another size", 2, {{ida, &big}, {idb, &big2}}, {idc, &smallDepth}, kSizes},
        {"a surface its texture does not have", 1, {{ida, &forged}, {0, nullptr}}, {ida, &bigDepth}, kStale},
        {"another texture's surface", 1, {{ida, &big2}, {0, nullptr}}, {ida, &bigDepth}, kStale},
        {"a screen buffer that is not the back buffer's", 1, {{0, &forged}, {0, nullptr}}, {0, nullptr}, kStale},
        {"a depth surface its texture does not have", 1, {{ida, &big}, {0, nullptr}}, {ida, &forged}, kStale},
        {"count 0", 0, {{ida, &big}, {idb, &big2}}, {ida, &bigDepth}, nullptr},
        {"count 9", 9, {{ida, &big}, {idb, &big2}}, {ida, &bigDepth}, nullptr},
    };
    for (const Case& c : cases)
    {
        Camera* camera = NewLooseCamera();
        LogCapture log;
        EXPECT_FALSE(camera->SetTargetBuffersMRT(c.count, c.colors, c.depth)) << c.label;
        EXPECT_EQ(c.message != nullptr ? 1u : 0u, log.Entries().size()) << c.label;
        if (c.message != nullptr)
        {
            EXPECT_EQ(1, log.Count(c.message)) << c.label;
        }
        EXPECT_EQ(nullptr, camera->GetTargetColorBuffer(0)) << c.label;
        EXPECT_EQ(nullptr, camera->GetTargetDepthBuffer()) << c.label;
        EXPECT_EQ(1, camera->GetTargetColorBufferCount()) << c.label;
    }

    Camera* camera = NewLooseCamera();
    const RenderBuffer colors[2] = {{ida, &big}, {idb, &big2}};
    EXPECT_TRUE(camera->SetTargetBuffersMRT(2, colors, RenderBuffer{ida, &bigDepth}));
    EXPECT_EQ(2, camera->GetTargetColorBufferCount());
    EXPECT_EQ(&big2, camera->GetTargetColorBuffer(1));
    EXPECT_EQ(b, camera->GetTargetColorTexture(1));
    EXPECT_EQ(&bigDepth, camera->GetTargetDepthBuffer());
    EXPECT_EQ(0, camera->GetTargetTextureInstanceID());
    // Null surfaces of the screen stand for the back buffer's.
    const RenderBuffer screen[1] = {{0, nullptr}};
    EXPECT_TRUE(camera->SetTargetBuffersMRT(1, screen, RenderBuffer{0, nullptr}));
    EXPECT_EQ(device.GetBackBufferColorSurface(), camera->GetTargetColorBuffer(0));
    EXPECT_EQ(device.GetBackBufferDepthSurface(), camera->GetTargetDepthBuffer());
    EXPECT_EQ(nullptr, camera->GetTargetColorTexture(0));
    // A buffer kept over its texture's release names a surface the texture no longer has.
    const RenderBuffer kept[1] = {{idc, c128->GetColorSurfaceHandle()}};
    const RenderBuffer keptDepth{idc, c128->GetDepthSurfaceHandle()};
    c128->Release();
    {
        LogCapture log;
        EXPECT_FALSE(camera->SetTargetBuffersMRT(1, kept, keptDepth));
        EXPECT_EQ(1, log.Count(kStale));
    }
    EXPECT_EQ(device.GetBackBufferColorSurface(), camera->GetTargetColorBuffer(0));
    for (RenderTexture* texture : created)
        texture->Release();
    SetGfxDevice(nullptr);
}

// A camera outside the render manager's lists (a disabled one, rendered by scripts on demand)
// still holds the surfaces a script gave it: a release reaches it too, and it draws to the screen
// afterwards instead of into freed surfaces.
TEST_F(CameraTest, ReleasedBuffersLeaveADisabledCameraToo)
{
    DrawRecordingDevice device;
    SetGfxDevice(&device);
    ASSERT_NE(nullptr, GetCameraManager());
    RenderTexture* texture = static_cast<RenderTexture*>(NewObjectOf(g_RenderTextureClassRecord));
    texture->SetWidth(64);
    texture->SetHeight(64);
    texture->SetDepthFormat(2);
    ASSERT_TRUE(texture->Create());
    Camera* camera = NewLooseCamera();
    const dynamic_array<int32_t>& screen = GetCameraManager()->GetScreenCameras();
    const dynamic_array<int32_t>& textures = GetCameraManager()->GetTextureCameras();
    ASSERT_EQ(screen.end(), std::find(screen.begin(), screen.end(), camera->GetInstanceID()));
    ASSERT_EQ(textures.end(), std::find(textures.begin(), textures.end(), camera->GetInstanceID()));
    const RenderBuffer color[1] = {{texture->GetInstanceID(), texture->GetColorSurfaceHandle()}};
    ASSERT_TRUE(camera->SetTargetBuffersMRT(1, color, RenderBuffer{texture->GetInstanceID(), texture->GetDepthSurfaceHandle()}));
    {
        LogCapture log;
        texture->Release();
        EXPECT_EQ(1, log.Count("Releasing render texture whose render buffer is set as Camera's target buffer with Camera.SetTargetBuffers!"));
    }
    EXPECT_EQ(nullptr, camera->GetTargetColorBuffer(0));
    EXPECT_EQ(nullptr, camera->GetTargetDepthBuffer());
    EXPECT_EQ(nullptr, camera->GetTargetColorTexture(0));
    SetGfxDevice(nullptr);
}

// --- Matrices ---

TEST_F(CameraTest, ImplicitPerspectiveMatchesTheFormula)
{
    for (float aspect : {1.0f, 4.0f / 3.0f})
    {
        Camera* camera = NewLooseCamera();
        camera->SetAspect(aspect);
        const Matrix4x4f& p = camera->GetProjectionMatrix();
        // Computed apart: cot(30 degrees) = sqrt(3).
        const float c = 1.7320508f;
        EXPECT_FLOAT_EQ(c / aspect, p[0]);
        EXPECT_FLOAT_EQ(c, p[5]);
        EXPECT_FLOAT_EQ((1000.0f + 0.3f) / (0.3f - 1000.0f), p[10]);
        EXPECT_EQ(-1.0f, p[11]);
        EXPECT_FLOAT_EQ(2.0f * 0.3f * 1000.0f / (0.3f - 1000.0f), p[14]);
        for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13, 15})
            EXPECT_EQ(0.0f, p[i]) << i;
    }
    Camera* camera = NewLooseCamera();
    camera->SetAspect(4.0f / 3.0f);
    EXPECT_NEAR(1.2990381f, camera->GetProjectionMatrix()[0], 1e-6f);
    EXPECT_NEAR(1.7320508f, camera->GetProjectionMatrix()[5], 1e-6f);
    camera->SetAspect(1.0f);
    EXPECT_NEAR(-1.0006002f, camera->GetProjectionMatrix()[10], 1e-6f);
    EXPECT_NEAR(-0.6001800f, camera->GetProjectionMatrix()[14], 1e-6f);
}

TEST_F(CameraTest, OrthographicProjectionFollowsSizeAndAspect)
{
    Camera* camera = NewLooseCamera();
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(2.0f);
    camera->SetAspect(2.0f);
    const Matrix4x4f& p = camera->GetProjectionMatrix();
    EXPECT_FLOAT_EQ(2.0f / 8.0f, p[0]);
    EXPECT_FLOAT_EQ(2.0f / 4.0f, p[5]);
    EXPECT_FLOAT_EQ(-2.0f / (1000.0f - 0.3f), p[10]);
    EXPECT_FLOAT_EQ(-(1000.0f + 0.3f) / (1000.0f - 0.3f), p[14]);
    EXPECT_EQ(1.0f, p[15]);
    // The field of view and aspect arguments do not reach an orthographic camera's other planes.
    Matrix4x4f other;
    camera->CalculateProjectionMatrix(1.0f, 10.0f, 30.0f, 9.0f, other);
    EXPECT_FLOAT_EQ(2.0f / 8.0f, other[0]);
    EXPECT_FLOAT_EQ(-2.0f / 9.0f, other[10]);
}

TEST_F(CameraTest, ExplicitProjectionStaysUntilReset)
{
    Camera* camera = NewLooseCamera();
    Matrix4x4f explicitMatrix;
    explicitMatrix.MakePerspective(40.0f, 2.0f, 0.5f, 200.0f);
    camera->SetProjectionMatrix(explicitMatrix);
    camera->SetNear(2.0f);
    camera->SetFov(100.0f);
    camera->SetAspect(0.5f);
    EXPECT_TRUE(BitwiseSameMatrix(explicitMatrix, camera->GetProjectionMatrix()));
    camera->ResetProjectionMatrix();
    Matrix4x4f expected;
    expected.MakePerspective(100.0f, 0.5f, 2.0f, 1000.0f);
    EXPECT_TRUE(BitwiseSameMatrix(expected, camera->GetProjectionMatrix()));
}

TEST_F(CameraTest, OnlyAProjectionWithoutObliqueTermsBecomesTheSkyboxProjection)
{
    Camera* camera = NewLooseCamera();
    Matrix4x4f implicitSkybox;
    camera->GetSkyboxProjectionMatrix(camera->GetNear(), implicitSkybox);

    Matrix4x4f oblique;
    oblique.MakePerspective(50.0f, 1.0f, 0.3f, 1000.0f);
    oblique[6] = 0.25f;
    camera->SetProjectionMatrix(oblique);
    Matrix4x4f skybox;
    camera->GetSkyboxProjectionMatrix(camera->GetNear(), skybox);
    EXPECT_TRUE(BitwiseSameMatrix(implicitSkybox, skybox));

    Matrix4x4f symmetric;
    symmetric.MakePerspective(50.0f, 1.0f, 0.3f, 1000.0f);
    camera->SetProjectionMatrix(symmetric);
    camera->SetFov(80.0f);
    camera->GetSkyboxProjectionMatrix(camera->GetNear(), skybox);
    EXPECT_TRUE(CompareApproximately(symmetric, skybox, 1e-5f));
    camera->ResetProjectionMatrix();
    camera->GetSkyboxProjectionMatrix(camera->GetNear(), skybox);
    Matrix4x4f expected;
    expected.MakePerspective(80.0f, 1.0f, 0.3f, 1000.0f);
    EXPECT_TRUE(CompareApproximately(expected, skybox, 1e-5f));
}

TEST_F(CameraTest, SkyboxProjectionMovesTheNearPlane)
{
    // The skybox renderer asks for a near plane at 0.01 times the camera's.
    Camera* camera = NewLooseCamera();
    Matrix4x4f skybox;
    camera->GetSkyboxProjectionMatrix(0.01f * 0.3f, skybox);
    const float n = 0.003f;
    const float f = 1000.0f;
    EXPECT_NEAR(1.7320508f, skybox[0], 1e-4f);
    EXPECT_NEAR(1.7320508f, skybox[5], 1e-4f);
    EXPECT_NEAR((f + n) / (n - f), skybox[10], 1e-5f);
    EXPECT_NEAR(2.0f * n * f / (n - f), skybox[14], 1e-5f);
}

TEST_F(CameraTest, ProjectionNearAndFarOfAnExplicitMatrix)
{
    Camera* camera = NewLooseCamera();
    EXPECT_FLOAT_EQ(0.3f, camera->GetProjectionNear());
    Matrix4x4f projection;
    projection.MakePerspective(70.0f, 1.5f, 0.5f, 200.0f);
    camera->SetProjectionMatrix(projection);
    EXPECT_NEAR(0.5f, camera->GetProjectionNear(), 1e-4f);
    EXPECT_NEAR(200.0f, camera->GetProjectionFar(), 0.05f);
    projection[8] = 0.1f;
    camera->SetProjectionMatrix(projection);
    EXPECT_FLOAT_EQ(0.3f, camera->GetProjectionNear());
    EXPECT_EQ(1000.0f, camera->GetProjectionFar());
}

TEST_F(CameraTest, ExplicitViewIgnoresTheTransformUntilReset)
{
    Camera* camera = NewCamera(Vector3f(0.0f, 0.0f, -5.0f));
    Matrix4x4f view;
    view.MakeTranslation(Vector3f(0.0f, 0.0f, -20.0f));
    camera->SetWorldToCameraMatrix(view);
    const Matrix4x4f clip = camera->GetWorldToClipMatrix();
    TransformOf(*camera).SetPosition(Vector3f(5.0f, 5.0f, 5.0f));
    EXPECT_TRUE(BitwiseSameMatrix(view, camera->GetWorldToCameraMatrix()));
    EXPECT_TRUE(BitwiseSameMatrix(clip, camera->GetWorldToClipMatrix()));
    camera->ResetWorldToCameraMatrix();
    EXPECT_FLOAT_EQ(-5.0f, camera->GetWorldToCameraMatrix()[12]);
    EXPECT_FLOAT_EQ(5.0f, camera->GetWorldToCameraMatrix()[14]);
}

TEST_F(CameraTest, ScaleNeverReachesTheView)
{
    Camera* plain = NewCamera(Vector3f(1.0f, 2.0f, 3.0f), CameraTurnY(30.0f));
    Camera* scaled = NewCamera(Vector3f(1.0f, 2.0f, 3.0f), CameraTurnY(30.0f));
    TransformOf(*scaled).SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    EXPECT_TRUE(CompareApproximately(plain->GetWorldToCameraMatrix(), scaled->GetWorldToCameraMatrix(), 1e-6f));
}

TEST_F(CameraTest, ResetFieldOfViewRebuildsAtSixtyDegrees)
{
    Camera* camera = NewLooseCamera();
    camera->SetFov(90.0f);
    EXPECT_NEAR(1.0f, camera->GetProjectionMatrix()[5], 1e-6f);
    camera->ResetFieldOfView();
    EXPECT_NEAR(1.7320508f, camera->GetProjectionMatrix()[5], 1e-6f);
}

TEST_F(CameraTest, CullingMatrixFollowsWorldToClipUnlessSet)
{
    Camera* camera = NewCamera(Vector3f(0.0f, 0.0f, -5.0f));
    EXPECT_TRUE(BitwiseSameMatrix(camera->GetWorldToClipMatrix(), camera->GetCullingMatrix()));
    Matrix4x4f culling;
    culling.MakeScale(Vector3f(0.5f, 0.5f, 0.5f));
    camera->SetCullingMatrix(culling);
    TransformOf(*camera).SetPosition(Vector3f(3.0f, 0.0f, 0.0f));
    EXPECT_TRUE(BitwiseSameMatrix(culling, camera->GetCullingMatrix()));
    camera->ResetCullingMatrix();
    EXPECT_TRUE(BitwiseSameMatrix(camera->GetWorldToClipMatrix(), camera->GetCullingMatrix()));
    EXPECT_FLOAT_EQ(-3.0f, camera->GetWorldToCameraMatrix()[12]);
}

TEST_F(CameraTest, NonJitteredProjectionLastsUntilTheNextFrameStart)
{
    Camera* camera = NewLooseCamera();
    Matrix4x4f jitterFree;
    jitterFree.MakePerspective(45.0f, 1.0f, 1.0f, 10.0f);
    camera->SetNonJitteredProjectionMatrix(jitterFree);
    EXPECT_TRUE(BitwiseSameMatrix(jitterFree, camera->GetNonJitteredProjectionMatrix()));
    camera->UpdatePreviousViewProjection();
    EXPECT_TRUE(BitwiseSameMatrix(camera->GetProjectionMatrix(), camera->GetNonJitteredProjectionMatrix()));
}

TEST_F(CameraTest, FrustumPlanesFromTheCameraAxis)
{
    Camera* camera = NewCamera(Vector3f(0.0f, 0.0f, -5.0f));
    Plane planes[6];
    float farOffset = 0.0f;
    camera->CalculateFrustumPlanes(planes, camera->GetCullingMatrix(), 50.0f, farOffset, false);
    // Looking down +z from z = -5: near at z = -4.7, far at z = 45.
    EXPECT_NEAR(0.0f, planes[4].GetDistanceToPoint(Vector3f(0.0f, 0.0f, -4.7f)), 1e-4f);
    EXPECT_NEAR(0.0f, planes[5].GetDistanceToPoint(Vector3f(0.0f, 0.0f, 45.0f)), 1e-4f);
    EXPECT_GT(planes[5].GetDistanceToPoint(Vector3f(0.0f, 0.0f, 40.0f)), 0.0f);
    // The far plane's base offset: -(axis . position) with the axis pointing backwards, (0, 0, -1).
    EXPECT_NEAR(-5.0f, farOffset, 1e-5f);
}

// --- Viewport ---

TEST_F(CameraTest, FullScreenOrthoSetupCoversTheScreenInPixels)
{
    DrawRecordingDevice device;
    SetGfxDevice(&device);
    struct Case
    {
        int width, height;
    };
    const Case cases[] = {{1920, 1080}, {801, 603}, {1, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        screen.width = c.width;
        screen.height = c.height;
        Matrix4x4f view = Matrix4x4f::kIdentity;
        view.Get(0, 3) = 7.0f;
        device.SetViewMatrix(view);
        device.SetViewport(GfxRectInt{5, 6, 7, 8});
        SetupFullScreenOrthoMatrices();
        const GfxRectInt viewport = device.GetViewport();
        EXPECT_EQ(0, viewport.x);
        EXPECT_EQ(0, viewport.y);
        EXPECT_EQ(c.width, viewport.width);
        EXPECT_EQ(c.height, viewport.height);
        EXPECT_TRUE(BitwiseSameMatrix(Matrix4x4f::kIdentity, device.GetViewMatrix()));
        // The screen's corners land on the corners of clip space.
        const Matrix4x4f& projection = device.GetProjectionMatrix();
        const Vector3f low = projection.MultiplyPoint3(Vector3f(0.0f, 0.0f, 0.0f));
        const Vector3f high = projection.MultiplyPoint3(
            Vector3f(static_cast<float>(c.width), static_cast<float>(c.height), 0.0f));
        EXPECT_NEAR(-1.0f, low.x, 1e-6f);
        EXPECT_NEAR(-1.0f, low.y, 1e-6f);
        EXPECT_NEAR(1.0f, high.x, 1e-6f);
        EXPECT_NEAR(1.0f, high.y, 1e-6f);
        // Depth -1..100: the near plane at view z 1, the far one at view z -100.
        EXPECT_NEAR(-1.0f, projection.MultiplyPoint3(Vector3f(0.0f, 0.0f, 1.0f)).z, 1e-6f);
        EXPECT_NEAR(1.0f, projection.MultiplyPoint3(Vector3f(0.0f, 0.0f, -100.0f)).z, 1e-6f);
    }
    SetGfxDevice(nullptr);
}

TEST_F(CameraTest, PixelViewportOnTheScreenIsCutToIt)
{
    struct Case
    {
        Rectf normalized, expected;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 1920.0f, 1080.0f}},
        {{0.5f, 0.5f, 1.0f, 1.0f}, {960.0f, 540.0f, 960.0f, 540.0f}},
        {{-0.25f, 0.0f, 0.5f, 1.0f}, {0.0f, 0.0f, 480.0f, 1080.0f}},
        // Wholly outside: the left edge stays where it was, the width is 0.
        {{1.5f, 0.0f, 1.0f, 1.0f}, {2880.0f, 0.0f, 0.0f, 1080.0f}},
    };
    Camera* camera = NewLooseCamera();
    for (const Case& c : cases)
    {
        camera->SetNormalizedViewportRect(c.normalized);
        const Rectf r = camera->GetPixelViewport();
        EXPECT_TRUE(r == c.expected) << r.x << " " << r.y << " " << r.width << " " << r.height;
    }
}

TEST_F(CameraTest, TargetDisplayWithARecordTakesItsSize)
{
    SetCameraDisplaySizeFunction([](int display, float& width, float& height) {
        if (display != 1)
            return false;
        width = 800.0f;
        height = 600.0f;
        return true;
    });
    Camera* camera = NewLooseCamera();
    camera->SetTargetDisplay(1);
    EXPECT_TRUE(camera->GetPixelViewport() == Rectf(0.0f, 0.0f, 800.0f, 600.0f));
    // A display without a record, and display 0, fall through to the screen or the eye texture.
    camera->SetTargetDisplay(2);
    EXPECT_TRUE(camera->GetPixelViewport() == Rectf(0.0f, 0.0f, 1920.0f, 1080.0f));
    SetVRInterface(&vr);
    camera->SetIsRenderingStereo(true);
    EXPECT_TRUE(camera->GetPixelViewport() == Rectf(0.0f, 0.0f, 1200.0f, 1000.0f));
    SetCameraDisplaySizeFunction(nullptr);
}

TEST_F(CameraTest, SetPixelRectStoresFractionsOfTheTarget)
{
    screen.width = 800;
    screen.height = 600;
    Camera* camera = NewLooseCamera();
    camera->SetPixelRect(Rectf(100.0f, 50.0f, 200.0f, 100.0f));
    const Rectf& n = camera->GetNormalizedViewportRect();
    EXPECT_FLOAT_EQ(0.125f, n.x);
    EXPECT_NEAR(0.0833333f, n.y, 1e-6f);
    EXPECT_FLOAT_EQ(0.25f, n.width);
    EXPECT_NEAR(0.1666667f, n.height, 1e-6f);
    const Rectf back = camera->GetPixelViewport();
    EXPECT_NEAR(100.0f, back.x, 1e-3f);
    EXPECT_NEAR(50.0f, back.y, 1e-3f);
    EXPECT_NEAR(200.0f, back.width, 1e-3f);
    EXPECT_NEAR(100.0f, back.height, 1e-3f);
    screen.width = 0;
    camera->SetPixelRect(Rectf(100.0f, 50.0f, 200.0f, 100.0f));
    EXPECT_TRUE(camera->GetNormalizedViewportRect() == Rectf(0.0f, 0.0f, 0.0f, 0.0f));
}

TEST_F(CameraTest, ImplicitAspectFollowsTheViewportAndZeroHeightGivesOne)
{
    Camera* camera = NewLooseCamera();
    camera->GetProjectionMatrix();
    camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    EXPECT_FLOAT_EQ(960.0f / 1080.0f, camera->GetAspect());
    EXPECT_TRUE(camera->GetState().m_DirtyProjectionMatrix);
    camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 0.0f));
    EXPECT_EQ(1.0f, camera->GetAspect());
    // An explicit aspect stays, and the projection is not invalidated by viewport changes.
    camera->SetAspect(2.5f);
    camera->GetProjectionMatrix();
    camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    EXPECT_EQ(2.5f, camera->GetAspect());
    EXPECT_FALSE(camera->GetState().m_DirtyProjectionMatrix);
    camera->ResetAspect();
    EXPECT_FLOAT_EQ(960.0f / 1080.0f, camera->GetAspect());
}

TEST_F(CameraTest, AddingACameraWithAZeroHeightViewportGivesAspectOne)
{
    screen.height = 0;
    Camera* camera = NewCamera();
    EXPECT_TRUE(camera->IsAddedToManager());
    EXPECT_EQ(1.0f, camera->GetAspect());
}

TEST_F(CameraTest, SetDepthResortsOnlyEnabledCameras)
{
    Camera* a = NewCamera();
    Camera* b = NewCamera();
    Camera* c = NewCamera();
    a->SetDepth(1.0f);
    b->SetDepth(2.0f);
    c->SetDepth(3.0f);
    auto order = [&] {
        const dynamic_array<int32_t>& list = GetCameraManager()->GetScreenCameras();
        return std::vector<int32_t>(list.begin(), list.end());
    };
    EXPECT_EQ((std::vector<int32_t>{a->GetInstanceID(), b->GetInstanceID(), c->GetInstanceID()}), order());
    c->SetDepth(-1.0f);
    EXPECT_EQ((std::vector<int32_t>{c->GetInstanceID(), a->GetInstanceID(), b->GetInstanceID()}), order());
    // A disabled camera stores the depth and takes its place when enabled again.
    b->SetEnabled(false);
    b->SetDepth(-5.0f);
    EXPECT_EQ((std::vector<int32_t>{c->GetInstanceID(), a->GetInstanceID()}), order());
    b->SetEnabled(true);
    EXPECT_EQ((std::vector<int32_t>{b->GetInstanceID(), c->GetInstanceID(), a->GetInstanceID()}), order());
}

TEST_F(CameraTest, LoadingReplacesTheCameraByItsDepthUnlessModeOneIsSet)
{
    Camera* a = NewCamera();
    Camera* b = NewCamera();
    b->SetDepth(1.0f);
    auto first = [] { return GetCameraManager()->GetScreenCameras()[0]; };
    ASSERT_EQ(a->GetInstanceID(), first());
    // A changed stored depth, as a load writes it, without the setter's re-sort.
    const_cast<CameraState&>(a->GetState()).m_Depth = 5.0f;
    a->AfterLoad(1);
    EXPECT_EQ(a->GetInstanceID(), first());
    a->AfterLoad(0);
    EXPECT_EQ(b->GetInstanceID(), first());
}

// --- Stereo ---

TEST_F(CameraTest, StereoMatricesAreFetchedOnlyWhileStereoIsEnabled)
{
    Camera* camera = NewLooseCamera();
    SetVRInterface(&vr);
    vr.active = false;
    camera->GetStereoProjectionMatrix(0);
    EXPECT_EQ(0, vr.projectionFetches);
    EXPECT_TRUE(BitwiseSameMatrix(Matrix4x4f::kIdentity, camera->GetStereoProjectionMatrix(0)));
    vr.active = true;
    const Matrix4x4f& left = camera->GetStereoProjectionMatrix(0);
    EXPECT_EQ(1, vr.projectionFetches);
    EXPECT_NEAR(1.0f, left[5], 1e-6f);
    camera->GetStereoViewMatrix(1);
    camera->GetStereoViewMatrix(1);
    EXPECT_EQ(2, vr.viewFetches);
    EXPECT_FLOAT_EQ(1.0f, camera->GetStereoViewMatrix(1)[12]);
    // World to clip: the eye's projection times its view, fetched again.
    Matrix4x4f expected;
    MultiplyMatrices4x4(camera->GetStereoProjectionMatrix(1), camera->GetStereoViewMatrix(1), expected);
    EXPECT_TRUE(BitwiseSameMatrix(expected, camera->GetStereoWorldToClipMatrix(1)));
}

TEST_F(CameraTest, OneExplicitEyeFreezesBoth)
{
    Camera* camera = NewLooseCamera();
    SetVRInterface(&vr);
    Matrix4x4f left;
    left.MakeTranslation(Vector3f(-7.0f, 0.0f, 0.0f));
    camera->SetStereoViewMatrix(0, left);
    const int before = vr.viewFetches;
    EXPECT_TRUE(BitwiseSameMatrix(Matrix4x4f::kIdentity, camera->GetStereoViewMatrix(1)));
    EXPECT_TRUE(BitwiseSameMatrix(left, camera->GetStereoViewMatrix(0)));
    EXPECT_EQ(before, vr.viewFetches);
    // The device's separation is used only while the views are implicit.
    vr.separation = 0.07f;
    EXPECT_FLOAT_EQ(0.022f, camera->GetStereoSeparation());
    camera->ResetStereoViewMatrices();
    EXPECT_FLOAT_EQ(0.07f, camera->GetStereoSeparation());
    EXPECT_EQ(0, camera->GetStereoViewportMode());
}

TEST_F(CameraTest, EyesOutsideTheTwoWriteNothingAndReadIdentity)
{
    Camera* camera = NewLooseCamera();
    const CameraState before = camera->GetState();
    Matrix4x4f m;
    m.MakeScale(Vector3f(3.0f, 3.0f, 3.0f));
    camera->SetStereoViewMatrix(5, m);
    camera->SetStereoProjectionMatrix(-1, m);
    EXPECT_TRUE(camera->GetState().m_ImplicitStereoViewMatrices);
    EXPECT_TRUE(camera->GetState().m_ImplicitStereoProjectionMatrices);
    EXPECT_EQ(0, std::memcmp(before.m_StereoViewMatrices, camera->GetState().m_StereoViewMatrices,
                             sizeof(before.m_StereoViewMatrices)));
    EXPECT_TRUE(BitwiseSameMatrix(Matrix4x4f::kIdentity, camera->GetStereoViewMatrix(5)));
    EXPECT_TRUE(BitwiseSameMatrix(Matrix4x4f::kIdentity, camera->GetStereoWorldToClipMatrix(2)));
}

TEST_F(CameraTest, HeadsetFieldOfViewForCameraTypesOneAndEight)
{
    SetVRInterface(&vr);
    vr.fieldOfView = 110.0f;
    for (int type : {1, 8, 2})
    {
        Camera* camera = NewLooseCamera();
        camera->SetCameraType(type);
        const float expected = type == 2 ? 60.0f : 110.0f;
        EXPECT_EQ(expected, camera->GetFov()) << type;
        EXPECT_EQ(expected, camera->GetFieldOfView()) << type;
    }
    // An explicit field of view is kept.
    Camera* camera = NewLooseCamera();
    camera->SetFov(45.0f);
    EXPECT_EQ(45.0f, camera->GetFov());
}

TEST_F(CameraTest, StereoWithATargetTextureOnlyDuringTheStereoRender)
{
    SetVRInterface(&vr);
    Camera* camera = NewLooseCamera();
    EXPECT_TRUE(camera->GetStereoEnabled());
    RenderSurfaceBase* color = nullptr;
    RenderTexture* owner = nullptr;
    camera->SetTarget(NewObjectOf(g_RenderTextureClassRecord), 1, &color, nullptr, &owner);
    EXPECT_FALSE(camera->GetStereoEnabled());
    camera->SetIsRenderingStereo(true);
    EXPECT_TRUE(camera->GetStereoEnabled());
    camera->SetTargetEye(0);
    EXPECT_FALSE(camera->GetStereoEnabled());
}

TEST_F(CameraTest, FrustumCornersAtADistance)
{
    Camera* camera = NewLooseCamera();
    camera->SetFov(90.0f);
    Vector3f corners[4];
    camera->CalculateFrustumCorners(Rectf(0.0f, 0.0f, 1.0f, 1.0f), 10.0f, 2, corners);
    ExpectNearVector(Vector3f(-10.0f, -10.0f, 10.0f), corners[0], 1e-3f);
    ExpectNearVector(Vector3f(-10.0f, 10.0f, 10.0f), corners[1], 1e-3f);
    ExpectNearVector(Vector3f(10.0f, 10.0f, 10.0f), corners[2], 1e-3f);
    ExpectNearVector(Vector3f(10.0f, -10.0f, 10.0f), corners[3], 1e-3f);
    camera->SetAspect(2.0f);
    camera->CalculateFrustumCorners(Rectf(0.0f, 0.0f, 1.0f, 1.0f), 10.0f, 7, corners);
    ExpectNearVector(Vector3f(20.0f, 10.0f, 10.0f), corners[2], 1e-3f);

    Camera* orthographic = NewLooseCamera();
    orthographic->SetOrthographic(true);
    orthographic->CalculateFrustumCorners(Rectf(0.0f, 0.0f, 1.0f, 1.0f), 10.0f, 2, corners);
    EXPECT_NEAR(-0.0512817f, corners[0].x, 1e-5f);
    EXPECT_NEAR(0.0512817f, corners[2].y, 1e-5f);

    // A singular eye projection: every corner stays on the axis at the distance.
    Camera* singular = NewLooseCamera();
    Matrix4x4f zero;
    std::memset(&zero, 0, sizeof(zero));
    singular->SetStereoProjectionMatrix(0, zero);
    singular->CalculateFrustumCorners(Rectf(0.0f, 0.0f, 1.0f, 1.0f), 4.0f, 0, corners);
    for (const Vector3f& corner : corners)
        ExpectNearVector(Vector3f(0.0f, 0.0f, 4.0f), corner, 0.0f);
}

// --- Conversions ---

TEST_F(CameraTest, WorldToScreenToWorldRoundTrips)
{
    for (bool orthographic : {false, true})
    {
        SCOPED_TRACE(orthographic ? "orthographic" : "perspective");
        Camera* camera = NewCamera(Vector3f(1.0f, 2.0f, -5.0f), CameraTurnY(20.0f));
        camera->SetOrthographic(orthographic);
        camera->SetNormalizedViewportRect(Rectf(0.1f, 0.2f, 0.5f, 0.5f));
        const Vector3f points[] = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(3.0f, 4.0f, 6.0f), Vector3f(-1.0f, 1.5f, 20.0f)};
        for (const Vector3f& p : points)
        {
            bool projected = false;
            const Vector3f screen = camera->WorldToScreenPoint(p, &projected);
            EXPECT_TRUE(projected);
            ExpectNearVector(p, camera->ScreenToWorldPoint(screen), 2e-3f);
            const Vector3f viewport = camera->WorldToViewportPoint(p);
            EXPECT_EQ(screen.z, viewport.z);
            ExpectNearVector(p, camera->ViewportToWorldPoint(viewport), 5e-3f);
        }
        // z passes through the viewport conversions; the corners map to the viewport's corners.
        const Rectf r = camera->GetPixelViewport();
        ExpectNearVector(Vector3f(r.x, r.y, 7.0f), camera->ViewportToScreenPoint(Vector3f(0.0f, 0.0f, 7.0f)), 0.0f);
        ExpectNearVector(Vector3f(r.x + r.width, r.y + r.height, 7.0f),
                   camera->ViewportToScreenPoint(Vector3f(1.0f, 1.0f, 7.0f)), 1e-3f);
        ExpectNearVector(Vector3f(1.0f, 1.0f, 7.0f), camera->ScreenToViewportPoint(Vector3f(r.x + r.width, r.y + r.height, 7.0f)),
                   1e-6f);
    }
}

TEST_F(CameraTest, ConversionDepthFollowsEveryViewChangeAfterEarlierConversions)
{
    // Each step changes the view after the camera converted points with the previous one; the depth
    // is the distance along the new viewing direction, and the screen point round-trips.
    Camera* camera = NewCamera(Vector3f(0.0f, 0.0f, -5.0f));
    Camera* other = NewCamera(Vector3f(2.0f, 0.0f, -9.0f), CameraTurnY(30.0f));
    Matrix4x4f explicitView;
    explicitView.MakeScale(Vector3f(1.0f, 1.0f, -1.0f));
    explicitView.Get(2, 3) = 12.0f;
    const Vector3f p(1.0f, 0.5f, 4.0f);
    struct Step
    {
        const char* name;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"moved", [&] { TransformOf(*camera).SetPosition(Vector3f(0.0f, 0.0f, -1.0f)); }},
        {"turned", [&] { TransformOf(*camera).SetRotation(CameraTurnY(45.0f)); }},
        {"explicit view", [&] { camera->SetWorldToCameraMatrix(explicitView); }},
        {"view reset", [&] { camera->ResetWorldToCameraMatrix(); }},
        {"copied", [&] { camera->CopyFrom(*other); }},
    };
    camera->WorldToScreenPoint(p);
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        step.change();
        const Matrix4x4f cameraToWorld = camera->GetCameraToWorldMatrix();
        const float expectedDepth = -Dot(p - cameraToWorld.GetPosition(), cameraToWorld.GetAxisZ());
        const Vector3f screen = camera->WorldToScreenPoint(p);
        EXPECT_EQ(expectedDepth, screen.z);
        ExpectNearVector(p, camera->ScreenToWorldPoint(screen), 2e-3f);
    }
}

TEST_F(CameraTest, PointInTheCameraPlaneDoesNotProject)
{
    Camera* camera = NewCamera(Vector3f(0.0f, 0.0f, -5.0f));
    bool projected = true;
    const Vector3f screen = camera->WorldToScreenPoint(Vector3f(3.0f, 1.0f, -5.0f), &projected);
    EXPECT_FALSE(projected);
    ExpectNearVector(Vector3f(0.0f, 0.0f, 0.0f), screen, 0.0f);
    // Behind the camera: mirrored, negative depth, still projected.
    const Vector3f behind = camera->WorldToScreenPoint(Vector3f(1.0f, 0.0f, -10.0f), &projected);
    EXPECT_TRUE(projected);
    EXPECT_NEAR(-5.0f, behind.z, 1e-4f);
    EXPECT_LT(behind.x, 960.0f);
    // Depth 0 unprojects to the camera position.
    ExpectNearVector(Vector3f(0.0f, 0.0f, -5.0f), camera->ScreenToWorldPoint(Vector3f(300.0f, 200.0f, 0.0f)), 1e-3f);
}

TEST_F(CameraTest, RaysStartOnTheNearPlane)
{
    Camera* camera = NewCamera(Vector3f(0.0f, 0.0f, -5.0f));
    const Ray centre = camera->ScreenPointToRay(Vector3f(960.0f, 540.0f, 123.0f));
    ExpectNearVector(Vector3f(0.0f, 0.0f, -4.7f), centre.m_Origin, 1e-3f);
    ExpectNearVector(Vector3f(0.0f, 0.0f, 1.0f), centre.m_Direction, 1e-4f);
    const Ray corner = camera->ViewportPointToRay(Vector3f(1.0f, 1.0f, 0.0f));
    EXPECT_NEAR(1.0f, Dot(corner.m_Direction, corner.m_Direction), 1e-5f);
    EXPECT_GT(corner.m_Direction.x, 0.0f);
    EXPECT_GT(corner.m_Direction.y, 0.0f);
    // Orthographic rays all face forward.
    camera->SetOrthographic(true);
    const Ray side = camera->ScreenPointToRay(Vector3f(10.0f, 10.0f, 0.0f));
    ExpectNearVector(Vector3f(0.0f, 0.0f, 1.0f), side.m_Direction, 1e-5f);
    EXPECT_NEAR(-4.7f, side.m_Origin.z, 1e-3f);
    // A camera whose clip matrix is singular falls back to its position and world +z.
    camera->SetOrthographic(false);
    TransformOf(*camera).SetRotation(CameraTurnY(90.0f));
    Matrix4x4f zero;
    std::memset(&zero, 0, sizeof(zero));
    camera->SetProjectionMatrix(zero);
    const Ray fallback = camera->ScreenPointToRay(Vector3f(10.0f, 10.0f, 0.0f));
    ExpectNearVector(Vector3f(0.0f, 0.0f, -5.0f), fallback.m_Origin, 1e-5f);
    ExpectNearVector(Vector3f(0.0f, 0.0f, 1.0f), fallback.m_Direction, 0.0f);
}

TEST_F(CameraTest, FarPlaneWorldWidth)
{
    Camera* camera = NewCamera();
    camera->SetFov(90.0f);
    screen.width = 1000;
    screen.height = 1000;
    camera->ResetAspect();
    EXPECT_NEAR(2.0f * 1000.0f, camera->GetFarPlaneWorldWidth(), 0.5f);
    EXPECT_NEAR(2.0f * 0.3f, camera->GetNearPlaneWorldWidth(), 1e-3f);
}
} // namespace
