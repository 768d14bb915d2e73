// The camera's target and what happens to it when render textures let their surfaces go, and the
// camera manager's lists, current camera and release notices.
#include "Runtime/Camera/Rendering/Camera.h"

#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/RenderManagerHooks.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
const bool g_CameraClassForTests = (AddCoreClassHookInstallerForTests(&Camera::InstallClassHooks), true);
const bool g_TextureClassForTests = (AddCoreClassHookInstallerForTests(&InstallTextureClassHooks), true);

const char* const kBuffersReleased =
    "Releasing render texture whose render buffer is set as Camera's target buffer with Camera.SetTargetBuffers!";
const char* const kTextureReleased = "Releasing render texture that is set as Camera.targetTexture!";

class CameraTargetTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(nullptr, GetCameraManager());
        CreateRenderManager();
        cameras = GetCameraManager();
        SetGfxDevice(&device);
    }
    void TearDown() override
    {
        for (Object* object : objects)
            DestroyObjectNow(object);
        SetGfxDevice(nullptr);
        DestroyRenderManager();
    }
    Camera* NewCamera()
    {
        Camera* camera = static_cast<Camera*>(Object::CreateByFactory(&g_CameraClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        objects.push_back(camera);
        return camera;
    }
    // A render texture without device resources: cameras keep only its instance id.
    Object* NewTexture()
    {
        Object* texture = Object::CreateByFactory(&g_RenderTextureClassRecord, 0, kMemTexture, kCreateAndRegister);
        objects.push_back(texture);
        return texture;
    }
    RenderSurfaceBase* Surface(int index) { return &surfaces[index]; }

    NullGfxDevice device;
    RenderManager* cameras = nullptr;
    RenderSurfaceBase surfaces[4] = {};
    std::vector<Object*> objects;
};

TEST_F(CameraTargetTest, TheStoredTextureIsKeptAndEqualBuffersChangeNothing)
{
    Camera* camera = NewCamera();
    Object* texture = NewTexture();
    RenderSurfaceBase* colors[2] = {Surface(0), Surface(1)};
    RenderTexture* owners[2] = {nullptr, nullptr};
    camera->SetTarget(texture, 1, colors, Surface(2), owners);
    EXPECT_EQ(texture->GetInstanceID(), camera->GetTargetTextureInstanceID());
    // The same texture again is not compared: its buffers stay.
    camera->SetTarget(texture, 2, colors + 1, Surface(3), owners);
    EXPECT_EQ(1, camera->GetTargetColorBufferCount());
    EXPECT_EQ(Surface(0), camera->GetTargetColorBuffer(0));
    EXPECT_EQ(Surface(2), camera->GetTargetDepthBuffer());
    // Explicit buffers replace it, and unused entries are null.
    camera->SetTarget(nullptr, 2, colors, Surface(3), owners);
    EXPECT_EQ(0, camera->GetTargetTextureInstanceID());
    EXPECT_EQ(2, camera->GetTargetColorBufferCount());
    EXPECT_EQ(Surface(1), camera->GetTargetColorBuffer(1));
    EXPECT_EQ(nullptr, camera->GetTargetColorBuffer(2));
}

TEST_F(CameraTargetTest, ExplicitBuffersThatGoFallBackToTheScreenWithOneMessage)
{
    Camera* camera = NewCamera();
    Object* texture = NewTexture();
    RenderSurfaceBase* colors[2] = {Surface(0), Surface(1)};
    RenderTexture* owners[2] = {reinterpret_cast<RenderTexture*>(texture), reinterpret_cast<RenderTexture*>(texture)};
    camera->SetTarget(nullptr, 2, colors, Surface(2), owners);
    cameras->InsertCamera(*camera);
    LogCapture log;
    // The texture's later surfaces no longer match.
    for (int surface : {1, 2, 3})
        cameras->OnRenderBuffersReleased(texture, Surface(surface));
    EXPECT_EQ(1, log.Count(kBuffersReleased));
    EXPECT_EQ(1u, log.Entries().size());
    EXPECT_EQ(1, camera->GetTargetColorBufferCount());
    EXPECT_EQ(nullptr, camera->GetTargetColorBuffer(0));
    EXPECT_EQ(nullptr, camera->GetTargetDepthBuffer());
    EXPECT_EQ(nullptr, camera->GetTargetColorTexture(1));
}

TEST_F(CameraTargetTest, ADestroyedTargetTextureSendsTheCameraToTheBackBuffer)
{
    Camera* camera = NewCamera();
    Object* texture = NewTexture();
    RenderSurfaceBase* color = Surface(0);
    RenderTexture* owner = nullptr;
    camera->SetTarget(texture, 1, &color, Surface(1), &owner);
    cameras->InsertCamera(*camera);
    ASSERT_EQ((std::vector<int32_t>{camera->GetInstanceID()}),
              std::vector<int32_t>(cameras->GetTextureCameras().begin(), cameras->GetTextureCameras().end()));
    LogCapture log;
    // The surfaces of the target texture go silently first.
    cameras->OnRenderBuffersReleased(texture, Surface(0));
    EXPECT_TRUE(log.Entries().empty());
    // Another texture's release is not this camera's.
    cameras->OnTargetTextureReleased(NewTexture());
    EXPECT_TRUE(log.Entries().empty());
    cameras->OnTargetTextureReleased(texture);
    EXPECT_EQ(1, log.Count(kTextureReleased));
    EXPECT_EQ(0, camera->GetTargetTextureInstanceID());
    EXPECT_EQ(device.GetBackBufferColorSurface(), camera->GetTargetColorBuffer(0));
    EXPECT_EQ(device.GetBackBufferDepthSurface(), camera->GetTargetDepthBuffer());
}

TEST_F(CameraTargetTest, ErasingTheCurrentCameraMakesTheFirstScreenCameraCurrent)
{
    Camera* first = NewCamera();
    Camera* second = NewCamera();
    cameras->InsertCamera(*first);
    cameras->InsertCamera(*second);
    cameras->InsertCamera(*first);
    EXPECT_EQ((std::vector<int32_t>{second->GetInstanceID(), first->GetInstanceID()}),
              std::vector<int32_t>(cameras->GetScreenCameras().begin(), cameras->GetScreenCameras().end()));
    cameras->SetCurrentCamera(first);
    EXPECT_EQ(first, cameras->GetCurrentCamera());
    cameras->EraseCamera(*first);
    EXPECT_EQ(second, cameras->GetCurrentCamera());
    cameras->EraseCamera(*second);
    EXPECT_EQ(nullptr, cameras->GetCurrentCamera());
    // A current camera that is destroyed is none.
    cameras->SetCurrentCamera(first);
    DestroyObjectNow(first);
    objects.erase(objects.begin());
    EXPECT_EQ(nullptr, cameras->GetCurrentCamera());
}
} // namespace

namespace
{
// The texture library reaches the cameras only through the hooks the manager installs while it
// exists.
TEST_F(CameraTargetTest, TextureNoticesAndTheCurrentCameraReachTheManagerThroughTheTextureHooks)
{
    Camera* camera = NewCamera();
    Object* texture = NewTexture();
    RenderSurfaceBase* color = Surface(0);
    RenderTexture* owner = nullptr;
    camera->SetTarget(texture, 1, &color, Surface(1), &owner);
    cameras->InsertCamera(*camera);
    camera->SetPixelRect(Rectf(1.0f, 2.0f, 30.0f, 40.0f));
    cameras->SetCurrentCamera(camera);
    camera->SetIsRendering(true);
    CurrentCameraView view = GetCurrentCameraView();
    EXPECT_TRUE(view.exists);
    EXPECT_TRUE(view.rendering);
    EXPECT_EQ(30.0f, view.pixelViewport.width);
    camera->SetIsRendering(false);

    LogCapture log;
    NotifyTargetTextureReleased(texture);
    EXPECT_EQ(1, log.Count(kTextureReleased));
    EXPECT_EQ(0, camera->GetTargetTextureInstanceID());

    // Gone with the manager: no camera is current and the notices reach nobody (with it, explicit
    // buffers going would drop to the screen's with a message).
    RenderSurfaceBase* explicitColor = Surface(2);
    camera->SetTarget(nullptr, 1, &explicitColor, Surface(3), &owner);
    DestroyRenderManager();
    EXPECT_FALSE(GetCurrentCameraView().exists);
    LogCapture quiet;
    NotifyRenderBuffersReleased(nullptr, Surface(3));
    EXPECT_EQ(Surface(3), camera->GetTargetDepthBuffer());
    EXPECT_TRUE(quiet.Entries().empty());
    CreateRenderManager();
    cameras = GetCameraManager();
}
} // namespace
