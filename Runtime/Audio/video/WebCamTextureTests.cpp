// The camera texture over scripted cameras: the device name it falls back to, the frame at the
// driver's size, a camera frame read back as colours, pause and stop; and the registry of custom
// capture devices behind the platform's cameras.

#include "Runtime/Audio/Testing/VideoTestSupport.h"
#include "Runtime/Audio/video/WebCamTexture.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Player/Linux/Capture/Testing/ScriptedCameras.h"

#include <gtest/gtest.h>

namespace
{
WebCamTexture* NewCamera()
{
    WebCamTexture* camera = static_cast<WebCamTexture*>(
        Object::CreateByFactory(&g_WebCamTextureClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    camera->AfterLoad(kAfterLoadCreatedByCode);
    return camera;
}

ScriptedCamera Camera(const char* path, const char* card)
{
    ScriptedCamera camera;
    camera.path = path;
    camera.card = card;
    return camera;
}

// Packed rows whose every group is one table colour: red (81, 90, 240) on the first row, white
// (235, 128, 128) on the others.
std::vector<uint8_t> RedFirstRow(int width, int height)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 2);
    for (int row = 0; row < height; ++row)
        for (int group = 0; group < width / 2; ++group)
        {
            uint8_t* g = &bytes[(static_cast<size_t>(row) * width + group * 2) * 2];
            if (row == 0)
                g[0] = 81, g[1] = 90, g[2] = 81, g[3] = 240;
            else
                g[0] = 235, g[1] = 128, g[2] = 235, g[3] = 128;
        }
    return bytes;
}

TEST(WebCamTexture, WithoutACameraTheNameIsTheFallbackText)
{
    ScriptedCameras none({});
    WebCamTexture* camera = NewCamera();
    EXPECT_EQ("no camera available.", camera->GetDeviceName());
    camera->Play();
    EXPECT_FALSE(camera->IsPlaying());
    EXPECT_FALSE(camera->IsCapturing());
    DestroyObjectNow(camera);

    ScriptedCameras two({Camera("/dev/video0", "Front"), Camera("/dev/video1", "Back")});
    camera = NewCamera();
    EXPECT_EQ("Front", camera->GetDeviceName());
    EXPECT_TRUE(camera->GetStoredDeviceName().empty());
    DestroyObjectNow(camera);
}

TEST(WebCamTexture, ACameraFrameReadsBackAsTheTablesColoursBottomRowFirst)
{
    RecordingVideoDevice device;
    ScriptedCamera scripted = Camera("/dev/video0", "Cam");
    scripted.frames.push_back({RedFirstRow(640, 480), 1});
    ScriptedCameras cameras({scripted});
    WebCamTexture* camera = NewCamera();
    camera->SetDeviceName("Cam");
    camera->Play();
    ASSERT_TRUE(camera->IsPlaying());
    EXPECT_EQ(640, camera->GetRequestedWidth());
    EXPECT_EQ(480, camera->GetRequestedHeight());

    UpdateAllVideoTextures();
    EXPECT_TRUE(camera->DidUpdateThisFrame());
    std::vector<uint8_t> pixels(640 * 480 * 4);
    ImageView colors(640, 480, 640 * 4, kTexFormatRGBA32, pixels.data());
    ASSERT_TRUE(camera->ExtractImage(colors, 0, false, 0));
    // Red, green, blue, alpha: the camera's first row is the image's last.
    const uint8_t* last = &pixels[static_cast<size_t>(479) * 640 * 4];
    EXPECT_EQ(254, last[0]);
    EXPECT_EQ(0, last[1]);
    EXPECT_EQ(0, last[2]);
    EXPECT_EQ(255, last[3]);
    EXPECT_EQ(254, pixels[0]);
    EXPECT_EQ(254, pixels[1]);
    EXPECT_EQ(255, pixels[3]);

    // Paused: no new frame, the last stays; stopped: the camera and the frame go.
    camera->Pause();
    UpdateAllVideoTextures();
    EXPECT_FALSE(camera->DidUpdateThisFrame());
    EXPECT_TRUE(camera->IsCapturing());
    camera->Stop();
    EXPECT_FALSE(camera->IsCapturing());
    EXPECT_EQ(nullptr, camera->GetFrameBuffer());
    EXPECT_EQ(0, cameras.openDescriptors);
    DestroyObjectNow(camera);
}

TEST(WebCamTexture, TheFrameTakesTheSizeTheDriverSets)
{
    RecordingVideoDevice device;
    ScriptedCamera scripted = Camera("/dev/video0", "Cam");
    scripted.forcedWidth = 320;
    scripted.forcedHeight = 240;
    scripted.frames.push_back({RedFirstRow(320, 240), 1});
    ScriptedCameras cameras({scripted});
    WebCamTexture* camera = NewCamera();
    camera->SetDeviceName("Cam");
    camera->SetRequestedWidth(640);
    camera->SetRequestedHeight(480);
    camera->Play();
    ASSERT_TRUE(camera->IsPlaying());
    EXPECT_EQ(320, camera->GetDataWidth());
    EXPECT_EQ(240, camera->GetDataHeight());
    // Both were asked for, so the request stays as it was.
    EXPECT_EQ(640, camera->GetRequestedWidth());
    UpdateAllVideoTextures();
    uint8_t rgb[3];
    FramePixel(camera->GetFrameBuffer(), 239 * 320, rgb);
    EXPECT_EQ(254, rgb[0]);
    DestroyObjectNow(camera);
}

BaseWebCamTexture* MakeRegisteredCamera(const char*)
{
    return static_cast<BaseWebCamTexture*>(
        Object::CreateByFactory(&g_WebCamTextureClassRecord, 0, kMemBaseObject, kCreateAndRegister));
}

TEST(CaptureDeviceRegistry, RegisteredDevicesFollowThePlatformsUnlessAlreadyListed)
{
    ScriptedCameras cameras({Camera("/dev/video0", "P"), Camera("/dev/video1", "Q")});
    RegisterCaptureDevice("Q", true, &MakeRegisteredCamera);
    RegisterCaptureDevice("R", false, &MakeRegisteredCamera);
    RegisterCaptureDevice("R", true, nullptr);
    std::vector<CaptureDeviceRecord> list;
    EnumerateCaptureDevices(list, true);
    AppendRegisteredCaptureDevices(list);
    ASSERT_EQ(3u, list.size());
    const char* names[] = {"P", "Q", "R"};
    const int32_t flags[] = {1, 1, 0};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(names[i], list[i].name);
        EXPECT_EQ(flags[i], list[i].flags) << names[i];
    }
    // The first registration's factory stays; names differ by case.
    EXPECT_TRUE(IsRegisteredCaptureDevice("R"));
    EXPECT_FALSE(IsRegisteredCaptureDevice("r"));
    BaseWebCamTexture* made = CreateRegisteredCaptureDevice("R");
    ASSERT_NE(nullptr, made);
    DestroyObjectNow(made);
    EXPECT_EQ(nullptr, CreateRegisteredCaptureDevice("S"));
    ClearCaptureDeviceRegistry();
}

TEST(CaptureDeviceRegistry, UnregisteringRemovesEveryEntryOfTheName)
{
    RegisterCaptureDevice("X", true, &MakeRegisteredCamera);
    RegisterCaptureDevice("Y", true, &MakeRegisteredCamera);
    RegisterCaptureDevice("X", false, &MakeRegisteredCamera);
    UnregisterCaptureDevice("X");
    std::vector<CaptureDeviceRecord> list;
    AppendRegisteredCaptureDevices(list);
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ("Y", list[0].name);
    ClearCaptureDeviceRegistry();
}
} // namespace
