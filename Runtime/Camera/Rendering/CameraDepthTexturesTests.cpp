// The camera's depth passes on a recording device with the temporary pool: the depth texture made,
// cleared to white and published with its "last" twin, the depth-normals pass without its shader,
// and both handed back to the pool with the render's resources.
#include "Runtime/Camera/Rendering/Camera.h"

#include "Runtime/Camera/Culling/CameraCullData.h"
#include "Runtime/Camera/Culling/PerObjectLights.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Camera/Rendering/Testing/CameraTestFixtures.h"
#include "Runtime/Camera/RenderQueue/Testing/DrawRecordingDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace CameraTestFixtures;

namespace
{
class CameraDepthTexturesTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        m_SavedCaps = *GetGraphicsCaps();
        m_SavedTextureCaps = GetTextureDeviceCaps();
        GetGraphicsCaps()->npotRenderTextureSupport = 2;
        for (int format : {0, 1})
        {
            GetGraphicsCaps()->supportsRenderTextureFormat[format] = 1;
            GetTextureDeviceCaps().supportsRenderTextureFormat[format] = 1;
        }
        SetGfxDevice(&device);
        CreateTempRenderTexturePool();
        screen.width = 64;
        screen.height = 32;
        if (GetDefaultShaderPassContext() == nullptr)
        {
            CreateShaderPassContext(false);
            m_OwnsPassContext = true;
        }
        camera = NewCamera();
        camera->SetRenderingPath(kRenderingPathForward);
        GetCameraManager()->SetCurrentCamera(camera);
        data = {};
        data.Init();
        data.culled = true;
    }
    void TearDown() override
    {
        data.Release();
        GetCameraManager()->SetCurrentCamera(nullptr);
        GetTempRenderTexturePool()->DestroyAll();
        DestroyTempRenderTexturePool();
        if (m_OwnsPassContext)
            DestroyShaderPassContext();
        SetGfxDevice(nullptr);
        *GetGraphicsCaps() = m_SavedCaps;
        GetTextureDeviceCaps() = m_SavedTextureCaps;
        CameraTest::TearDown();
    }

    uint32_t GlobalTexture(int32_t name) const
    {
        const ShaderPropertySheet& sheet = GetDefaultShaderPassContext()->globalProperties;
        const int index = sheet.Find(kShaderPropertyTexture, name);
        if (index < 0)
            return 0;
        ShaderPropertyTextureValue value;
        std::memcpy(&value, sheet.GetValueAddress(index), sizeof(value));
        return value.textureID;
    }

    DrawRecordingDevice device;
    Camera* camera = nullptr;
    CameraCullData data;
    GraphicsCaps m_SavedCaps;
    TextureDeviceCaps m_SavedTextureCaps;
    bool m_OwnsPassContext = false;
};

TEST_F(CameraDepthTexturesTest, ModeOneMakesAClearedDepthTexturePublishedUnderBothNames)
{
    camera->SetDepthTextureMode(kDepthTextureDepth);
    camera->RenderDepthTextures(data, 0);
    RenderTexture* depth = camera->GetDepthTexture();
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(std::string(depth->GetName()), "Camera DepthTexture");
    EXPECT_EQ(camera->GetDepthNormalsTexture(), nullptr);
    EXPECT_EQ(camera->GetLastDepthPasses(), kDepthTextureDepth);
    ASSERT_FALSE(device.clears.empty());
    const RecordedClear& clear = device.clears[0];
    EXPECT_EQ(clear.flags, 7u);
    EXPECT_EQ(clear.color, (std::array<float, 4>{1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(clear.depth, 1.0f);
    EXPECT_EQ(GlobalTexture(CameraDepthTextureName()), depth->GetTextureID());
    EXPECT_EQ(GlobalTexture(LastCameraDepthTextureName()), depth->GetTextureID());
    EXPECT_EQ(GetTempRenderTexturePool()->GetInUseCount(), 1);

    // The render's end hands it back.
    camera->ReleaseRenderResources(nullptr);
    EXPECT_EQ(camera->GetDepthTexture(), nullptr);
    EXPECT_EQ(GetTempRenderTexturePool()->GetInUseCount(), 0);
}

TEST_F(CameraDepthTexturesTest, WithoutADepthNormalsShaderModeTwoMakesNoTexture)
{
    camera->SetDepthTextureMode(kDepthTextureDepthNormals);
    camera->RenderDepthTextures(data, 0);
    EXPECT_EQ(camera->GetLastDepthPasses(), kDepthTextureDepthNormals);
    EXPECT_EQ(camera->GetDepthNormalsTexture(), nullptr);
    EXPECT_EQ(GetTempRenderTexturePool()->GetInUseCount(), 0);
}

TEST_F(CameraDepthTexturesTest, APoolWithoutATexturePublishesNothing)
{
    // Camera-sized requests need a current camera.
    GetCameraManager()->SetCurrentCamera(nullptr);
    camera->SetDepthTextureMode(kDepthTextureDepth);
    const uint32_t before = GlobalTexture(CameraDepthTextureName());
    camera->RenderDepthTextures(data, 0);
    EXPECT_EQ(camera->GetDepthTexture(), nullptr);
    EXPECT_TRUE(device.clears.empty());
    EXPECT_EQ(GlobalTexture(CameraDepthTextureName()), before);
}
} // namespace
