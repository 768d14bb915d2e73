// A camera's render into the faces of a cubemap on the null device: the refused destinations and
// their messages, one render per selected face, the camera's settings put back, and a Cubemap
// uploaded even with no face selected; the culling override of each face, and the one that leaves
// nothing visible.
#include "Runtime/Camera/Rendering/Camera.h"

#include "Runtime/Camera/Culling/CameraCullData.h"
#include "Runtime/Camera/Rendering/ReflectionProbeFaceRendering.h"
#include "Runtime/Camera/Rendering/Testing/CameraTestFixtures.h"
#include "Runtime/Camera/RenderQueue/Testing/DrawRecordingDevice.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace CameraTestFixtures;

std::vector<Matrix4x4f>& FaceViews()
{
    static std::vector<Matrix4x4f> views;
    return views;
}

void RecordFaceView(Camera* camera)
{
    FaceViews().push_back(camera->GetWorldToCameraMatrix());
}

class RenderToCubemapTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        m_SavedTextureCaps = GetTextureDeviceCaps();
        GetTextureDeviceCaps().maxCubeMapSize = 1024;
        SetGfxDevice(&device);
        CreateTempRenderTexturePool();
        if (GetDefaultShaderPassContext() == nullptr)
        {
            CreateShaderPassContext(false);
            m_OwnsPassContext = true;
        }
        GetEngineCallbackLists().cameraPreRender.Register(&RecordFaceView);
        FaceViews().clear();
    }
    void TearDown() override
    {
        GetEngineCallbackLists().cameraPreRender.Unregister(&RecordFaceView);
        if (m_OwnsPassContext)
            DestroyShaderPassContext();
        GetTempRenderTexturePool()->DestroyAll();
        DestroyTempRenderTexturePool();
        // A render texture frees its surfaces through the device that made them.
        DestroyObjects();
        SetGfxDevice(nullptr);
        GetTextureDeviceCaps() = m_SavedTextureCaps;
        CameraTest::TearDown();
    }
    RenderTexture* NewRenderTexture(int size, int dimension)
    {
        RenderTexture* texture = static_cast<RenderTexture*>(NewObjectOf(g_RenderTextureClassRecord));
        texture->SetWidth(size);
        texture->SetHeight(size);
        texture->SetDimension(dimension);
        return texture;
    }

    DrawRecordingDevice device;
    bool m_OwnsPassContext = false;

private:
    TextureDeviceCaps m_SavedTextureCaps;
};

TEST_F(RenderToCubemapTest, WrongDestinationsAreRefusedBeforeAnyFrameBegins)
{
    Camera* camera = NewCamera();
    Cubemap* unreadable = static_cast<Cubemap*>(NewObjectOf(g_CubemapClassRecord));
    unreadable->SetIsReadable(false);
    struct Case
    {
        const char* what;
        Texture* texture;
        const char* message;
    };
    const Case cases[] = {
        {"no texture", nullptr, "A valid Cubemap texture or render texture must be provided"},
        {"a flat render texture", NewRenderTexture(16, 2), "Render texture must be a cubemap"},
        {"an unreadable cubemap", unreadable, "Unable to render to cubemap, make sure it's marked as'Readable'"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_FALSE(camera->RenderToCubemap(c.texture, 63, nullptr, nullptr)) << c.what;
        EXPECT_EQ(1, log.Count(c.message)) << c.what;
        EXPECT_FALSE(device.IsInsideFrame()) << c.what;
    }
    EXPECT_TRUE(FaceViews().empty());
}

TEST_F(RenderToCubemapTest, EachSelectedFaceIsOneRenderAndTheCameraComesBack)
{
    Camera* camera = NewCamera(Vector3f(1.0f, 2.0f, 3.0f));
    camera->SetFov(40.0f);
    camera->SetAspect(2.0f);
    RenderTexture* target = NewRenderTexture(64, 4);
    ASSERT_TRUE(camera->RenderToCubemap(target, 63, nullptr, nullptr));
    ASSERT_EQ(6u, FaceViews().size());
    // Face 0 (+X) looks along +X: the view's third row is (-1, 0, 0), the position moved to the origin.
    const Matrix4x4f& plusX = FaceViews()[0];
    EXPECT_EQ(-1.0f, plusX.Get(2, 0));
    EXPECT_EQ(0.0f, plusX.Get(2, 2));
    EXPECT_EQ(1.0f, plusX.Get(2, 3));
    // Face 5 (-Z): third row (0, 0, 1).
    EXPECT_EQ(1.0f, FaceViews()[5].Get(2, 2));
    EXPECT_EQ(-3.0f, FaceViews()[5].Get(2, 3));
    EXPECT_EQ(40.0f, camera->GetFieldOfView());
    EXPECT_EQ(2.0f, camera->GetAspect());
    EXPECT_FALSE(camera->GetState().m_ImplicitAspect);
    EXPECT_EQ(0, camera->GetTargetTextureInstanceID());
    EXPECT_TRUE(camera->GetState().m_ImplicitWorldToCameraMatrix);
    EXPECT_EQ(0, GetTempRenderTexturePool()->GetInUseCount());

    FaceViews().clear();
    ASSERT_TRUE(camera->RenderToCubemap(target, 1 << 3, nullptr, nullptr));
    ASSERT_EQ(1u, FaceViews().size());
    EXPECT_EQ(1.0f, FaceViews()[0].Get(2, 1));
}
struct OverrideCall
{
    void* userData;
    void* camera;
    size_t facesRenderedBefore;
    bool culled;
};

void RecordOverride(void* userData, void* cullData, void* camera)
{
    static_cast<std::vector<OverrideCall>*>(userData)->push_back(
        OverrideCall{userData, camera, FaceViews().size(), static_cast<CameraCullData*>(cullData)->culled});
}

// The override sees each selected face's culling result, with the caller's data and the camera,
// after the culling and before that face renders.
TEST_F(RenderToCubemapTest, TheCullingOverrideSeesEachFacesCullingBeforeItRenders)
{
    Camera* camera = NewCamera();
    RenderTexture* target = NewRenderTexture(16, 4);
    std::vector<OverrideCall> calls;
    ASSERT_TRUE(camera->RenderToCubemap(target, (1 << 0) | (1 << 4), &RecordOverride, &calls));
    ASSERT_EQ(2u, calls.size());
    for (size_t i = 0; i < calls.size(); ++i)
    {
        EXPECT_EQ(&calls, calls[i].userData);
        EXPECT_EQ(camera, calls[i].camera);
        EXPECT_EQ(i, calls[i].facesRenderedBefore);
        EXPECT_TRUE(calls[i].culled);
    }
    EXPECT_EQ(2u, FaceViews().size());
}

TEST(CullNothingCallback, LeavesNoVisibleRenderer)
{
    CameraCullData data = {};
    data.Init();
    for (IndexList& list : data.visible)
    {
        list.Allocate(4);
        list.indices[0] = 7;
        list.count = 1;
    }
    data.willRender.push_back(CulledRendererEntry{1, 7});
    data.perType[3].push_back(CulledRendererEntry{1, 7});
    CullNothingCallback(nullptr, &data, nullptr);
    for (const IndexList& list : data.visible)
        EXPECT_EQ(0, list.count);
    EXPECT_TRUE(data.willRender.empty());
    EXPECT_TRUE(data.perType[3].empty());
    data.Release();
}
} // namespace
