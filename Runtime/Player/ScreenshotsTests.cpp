#include "Runtime/Player/Screenshots.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Files/Testing/FileTestSupport.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/GLTextureSettings.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Screen/ScreenManager.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace ScreenshotTesting
{
const bool g_ClassesForScreenshotTests = (AddCoreClassHookInstallerForTests(&Camera::InstallClassHooks),
                                          AddCoreClassHookInstallerForTests(&InstallTextureClassHooks), true);

// Each read-back stamps its pixels with their tile position (red x, green y) and the pass number
// (blue, from 1), so that a picture tells which pass and which tile pixel each of its pixels came from.
class PassStampingDevice : public NullGfxDevice
{
public:
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba) override
    {
        ++captures;
        rectangles.push_back({left, bottom, width, height});
        if (duringCapture)
            duringCapture();
        if (failReadBack)
            return false;
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                uint8_t* pixel = rgba + (static_cast<size_t>(y) * width + x) * 4;
                pixel[0] = static_cast<uint8_t>(x);
                pixel[1] = static_cast<uint8_t>(y);
                pixel[2] = static_cast<uint8_t>(captures);
                pixel[3] = 7;
            }
        }
        return true;
    }
    void SetSRGBWrite(bool enable) override { srgbWrite = enable; }
    bool GetSRGBWrite() override { return srgbWrite; }

    struct Rectangle
    {
        int left, bottom, width, height;
    };
    int captures = 0;
    std::vector<Rectangle> rectangles;
    bool failReadBack = false;
    bool srgbWrite = true;
    std::function<void()> duringCapture;
};

class SizedScreen : public ScreenManager
{
public:
    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }
    int width = 100;
    int height = 50;
};

struct DecodedPicture
{
    int width = 0;
    int height = 0;
    // The PNG's colour type: 2 is RGB, 6 RGBA.
    int colorType = -1;
    // RGBA, top row first.
    std::vector<uint8_t> pixels;

    const uint8_t* At(int x, int yFromTop) const { return &pixels[(static_cast<size_t>(yFromTop) * width + x) * 4]; }
};

DecodedPicture DecodePicture(const std::string& path)
{
    DecodedPicture picture;
    const std::string bytes = filetest::ReadFileForTest(path);
    if (bytes.size() < 26)
        return picture;
    picture.colorType = static_cast<uint8_t>(bytes[25]);
    PNGDecoder decoder;
    decoder.SetSourceMemory(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (decoder.IsFailed())
        return picture;
    picture.width = static_cast<int>(decoder.GetWidth());
    picture.height = static_cast<int>(decoder.GetHeight());
    picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height * 4);
    decoder.Decode(picture.pixels.data(), picture.width * 4, false, kTexFormatRGBA32);
    return picture;
}

// An implicit projection follows the camera's field of view; an explicit one stays as it was set.
bool FollowsItsFieldOfView(Camera& camera)
{
    const float before = camera.GetProjectionMatrix()[0];
    camera.SetFov(camera.GetFieldOfView() / 2.0f);
    return camera.GetProjectionMatrix()[0] != before;
}

} // namespace ScreenshotTesting

using namespace ScreenshotTesting;

class ScreenshotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_PreviousDevice = GetGfxDevice();
        SetGfxDevice(&device);
        SetScreenManager(&screen);
        CreateRenderManager();
    }
    void TearDown() override
    {
        StopScreenshotWriter();
        ClearScreenshotRequest();
        for (Object* object : m_Objects)
            DestroyObjectNow(object);
        DestroyRenderManager();
        SetScreenManager(nullptr);
        SetGfxDevice(m_PreviousDevice);
    }

    Camera* NewCamera(bool orthographic)
    {
        Camera* camera = static_cast<Camera*>(Object::CreateByFactory(&g_CameraClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        camera->ResetToDefaults();
        camera->SetOrthographic(orthographic);
        GetCameraManager()->InsertCamera(*camera);
        m_Objects.push_back(camera);
        return camera;
    }
    Texture2D* NewTexture(bool mipmapped)
    {
        Texture2D* texture = static_cast<Texture2D*>(Object::CreateByFactory(&g_Texture2DClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        texture->ResetToDefaults();
        texture->Resize(8, 8, kTexFormatRGBA32, mipmapped);
        texture->SetMipMapBias(0.25f);
        m_Objects.push_back(texture);
        return texture;
    }
    // Captures the pending request and waits for its file.
    void Capture()
    {
        CaptureRequestedScreenshot();
        StopScreenshotWriter();
    }

    PassStampingDevice device;
    SizedScreen screen;
    filetest::TemporaryFolder folder;

private:
    GfxDevice* m_PreviousDevice = nullptr;
    std::vector<Object*> m_Objects;
};

TEST_F(ScreenshotTest, APlainCaptureReadsTheScreenOnceAndWritesAnRGBPicture)
{
    // Factors below 2 (a negative one counts as 0) capture the screen as it is.
    for (int superSize : {-5, 0, 1})
    {
        device.captures = 0;
        device.rectangles.clear();
        const std::string path = folder / ("plain" + std::to_string(superSize) + ".png");
        RequestScreenshot(path, superSize);
        Capture();
        EXPECT_FALSE(IsScreenshotRequested());
        ASSERT_EQ(1, device.captures) << superSize;
        EXPECT_EQ(0, device.rectangles[0].left);
        EXPECT_EQ(0, device.rectangles[0].bottom);
        EXPECT_EQ(100, device.rectangles[0].width);
        EXPECT_EQ(50, device.rectangles[0].height);
        const DecodedPicture picture = DecodePicture(path);
        ASSERT_EQ(100, picture.width) << superSize;
        ASSERT_EQ(50, picture.height);
        EXPECT_EQ(2, picture.colorType) << "three channels, the alpha dropped";
        // The read-back's first row is the bottom of the screen.
        const uint8_t* bottomRight = picture.At(99, 49);
        EXPECT_EQ(99, bottomRight[0]);
        EXPECT_EQ(0, bottomRight[1]);
        EXPECT_EQ(1, bottomRight[2]);
        EXPECT_EQ(255, bottomRight[3]);
    }
}

TEST_F(ScreenshotTest, ASuperSizedPictureInterleavesOnePassPerSubPixelOffset)
{
    const std::string path = folder / "big.png";
    RequestScreenshot(path, 2);
    Capture();
    ASSERT_EQ(4, device.captures);
    const DecodedPicture picture = DecodePicture(path);
    ASSERT_EQ(200, picture.width);
    ASSERT_EQ(100, picture.height);
    // Passes run row offset j outside, column offset i inside: pass number 1 + i + 2 j. Picture pixel
    // (X, Y) from the bottom is tile pixel (X / 2, Y / 2) of pass (X % 2, Y % 2).
    for (int y = 0; y < 100; y += 7)
    {
        for (int x = 0; x < 200; x += 3)
        {
            const uint8_t* pixel = picture.At(x, 99 - y);
            ASSERT_EQ(x / 2, pixel[0]) << x << "," << y;
            ASSERT_EQ(y / 2, pixel[1]) << x << "," << y;
            ASSERT_EQ(1 + x % 2 + 2 * (y % 2), pixel[2]) << x << "," << y;
        }
    }
    const uint8_t* secondPixel = picture.At(1, 99);
    EXPECT_EQ(2, secondPixel[2]) << "pixel (1, 0) comes from the pass i = 1, j = 0";
}

TEST_F(ScreenshotTest, ASuperSizedCaptureShiftsEveryCameraAndPutsTheSceneBackAfterwards)
{
    Camera* perspective = NewCamera(false);
    Camera* orthographic = NewCamera(true);
    perspective->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    // Setting the rectangle fits a camera's aspect to its pixels.
    orthographic->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    const Matrix4x4f perspectiveBefore = perspective->GetProjectionMatrix();
    const Matrix4x4f orthographicBefore = orthographic->GetProjectionMatrix();
    Texture2D* mipmapped = NewTexture(true);
    Texture2D* single = NewTexture(false);
    SetGlobalAnisoLimits(2, 9);
    device.srgbWrite = true;

    struct DuringPass
    {
        float perspective8, perspective9, orthographic12, orthographic13, mipmappedBias, singleBias;
        int32_t anisoMinimum, anisoMaximum;
    };
    std::vector<DuringPass> passes;
    device.duringCapture = [&] {
        DuringPass pass;
        pass.perspective8 = perspective->GetProjectionMatrix()[8];
        pass.perspective9 = perspective->GetProjectionMatrix()[9];
        pass.orthographic12 = orthographic->GetProjectionMatrix()[12];
        pass.orthographic13 = orthographic->GetProjectionMatrix()[13];
        pass.mipmappedBias = mipmapped->GetMipMapBias();
        pass.singleBias = single->GetMipMapBias();
        GetGlobalAnisoLimits(pass.anisoMinimum, pass.anisoMaximum);
        passes.push_back(pass);
    };
    RequestScreenshot(folder / "shifted.png", 2);
    Capture();

    ASSERT_EQ(4u, passes.size());
    // Clip space is 2 wide: the first pass of a row moves by half a pixel, 1 / (pixels / 2). The
    // perspective camera covers half the screen, 50 x 50 pixels; the orthographic one 100 x 50.
    const float perspectiveX[] = {-0.02f, 0.0f, -0.02f, 0.0f};
    const float perspectiveY[] = {-0.02f, -0.02f, 0.0f, 0.0f};
    for (int pass = 0; pass < 4; ++pass)
    {
        EXPECT_NEAR(perspectiveBefore[8] + perspectiveX[pass], passes[pass].perspective8, 1e-6f) << pass;
        EXPECT_NEAR(perspectiveBefore[9] + perspectiveY[pass], passes[pass].perspective9, 1e-6f) << pass;
        EXPECT_NEAR(orthographicBefore[12] - perspectiveX[pass] / 2.0f, passes[pass].orthographic12, 1e-6f) << pass;
        EXPECT_NEAR(orthographicBefore[13] - perspectiveY[pass], passes[pass].orthographic13, 1e-6f) << pass;
        // log2 2 + 1 finer on textures with a mip chain only.
        EXPECT_FLOAT_EQ(0.25f - 2.0f, passes[pass].mipmappedBias);
        EXPECT_FLOAT_EQ(0.25f, passes[pass].singleBias);
        EXPECT_EQ(16, passes[pass].anisoMinimum);
        EXPECT_EQ(16, passes[pass].anisoMaximum);
    }

    for (int i = 0; i < 16; ++i)
    {
        EXPECT_FLOAT_EQ(perspectiveBefore[i], perspective->GetProjectionMatrix()[i]) << i;
        EXPECT_FLOAT_EQ(orthographicBefore[i], orthographic->GetProjectionMatrix()[i]) << i;
    }
    EXPECT_TRUE(FollowsItsFieldOfView(*perspective));
    EXPECT_FLOAT_EQ(0.5f, perspective->GetNormalizedViewportRect().width);
    EXPECT_FLOAT_EQ(0.25f, mipmapped->GetMipMapBias());
    EXPECT_FLOAT_EQ(0.25f, single->GetMipMapBias());
    int32_t minimum = 0, maximum = 0;
    GetGlobalAnisoLimits(minimum, maximum);
    EXPECT_EQ(2, minimum);
    EXPECT_EQ(9, maximum);
    EXPECT_TRUE(device.srgbWrite);
}

TEST_F(ScreenshotTest, OnlyTheLastRequestOfAFrameIsWritten)
{
    RequestScreenshot(folder / "first.png", 0);
    RequestScreenshot(folder / "second.png", 0);
    Capture();
    EXPECT_EQ(1, device.captures);
    EXPECT_FALSE(filetest::ReadFileForTest(folder / "first.png").size() > 0);
    EXPECT_EQ(100, DecodePicture(folder / "second.png").width);
}

TEST_F(ScreenshotTest, FailuresAreLoggedOnceAndTheGameGoesOn)
{
    {
        // The read-back fails: nothing is written, the request is gone.
        LogCapture log;
        device.failReadBack = true;
        RequestScreenshot(folder / "unread.png", 0);
        Capture();
        EXPECT_EQ(1, log.Count("Failed to capture screen shot"));
        EXPECT_FALSE(IsScreenshotRequested());
        EXPECT_TRUE(filetest::ReadFileForTest(folder / "unread.png").empty());
        device.failReadBack = false;
    }
    {
        // A picture of 2^31 bytes or more is refused before anything is allocated or changed.
        LogCapture log;
        Camera* camera = NewCamera(false);
        device.captures = 0;
        screen.width = 40000;
        screen.height = 30000;
        RequestScreenshot(folder / "huge.png", 2);
        Capture();
        EXPECT_EQ(1, log.Count("Failed to capture screen shot"));
        EXPECT_EQ(0, device.captures);
        EXPECT_TRUE(FollowsItsFieldOfView(*camera));
        screen.width = 100;
        screen.height = 50;
    }
    {
        // The destination cannot be written: the writer thread says so once, with the path and why.
        LogCapture log;
        const std::string path = folder / "missing-folder/shot.png";
        RequestScreenshot(path, 0);
        Capture();
        EXPECT_EQ(1, log.Count("Failed to store screen shot"));
        EXPECT_EQ(1, log.Count("Could not write the screen shot " + path + ": " + strerror(ENOENT)));
    }
    {
        // A picture that is stored names no failure.
        LogCapture log;
        RequestScreenshot(folder / "stored.png", 0);
        Capture();
        EXPECT_TRUE(log.Entries().empty());
        EXPECT_EQ(100, DecodePicture(folder / "stored.png").width);
    }
}

TEST_F(ScreenshotTest, TheSynchronousCaptureWritesTheRectangleAsked)
{
    CaptureScreenshotToFile(folder / "part.png", 10, 5, 20, 8);
    ASSERT_EQ(1u, device.rectangles.size());
    EXPECT_EQ(10, device.rectangles[0].left);
    EXPECT_EQ(5, device.rectangles[0].bottom);
    const DecodedPicture picture = DecodePicture(folder / "part.png");
    EXPECT_EQ(20, picture.width);
    EXPECT_EQ(8, picture.height);
    LogCapture log;
    device.failReadBack = true;
    CaptureScreenshotToFile(folder / "none.png", 0, 0, 4, 4);
    EXPECT_EQ(1, log.Count("Failed to capture screen shot"));
}
