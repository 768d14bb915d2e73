// The camera texture over scripted cameras: the device name it falls back to, the frame at the
// driver's size, a camera frame read back as colours, pause and stop; the registry of custom
// capture devices behind the platform's cameras; and the camera texture as scripts see it.

#include "Runtime/Audio/Bindings/Testing/AudioBindingTestSupport.h"
#include "Runtime/Audio/Video/Testing/VideoTestSupport.h"
#include "Runtime/Audio/Video/Testing/VideoTextureTestClasses.h"
#include "Runtime/Audio/Video/WebCamTexture.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Platform/Linux/Capture/Testing/ScriptedCameras.h"
#include "Tools/Testing/LogCapture.h"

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

// A camera that cannot be set up is not held by the texture that tried it: each Play tries it
// afresh, and once the camera can be set up the texture plays it.
TEST(WebCamTexture, APlayThatCannotSetTheCameraUpLeavesItFreeAndTheNextPlayRetries)
{
    RecordingVideoDevice device;
    ScriptedCamera scripted = Camera("/dev/video0", "Cam");
    scripted.mapsBuffers = false;
    ScriptedCameras cameras({scripted});
    LogCapture log;
    WebCamTexture* camera = NewCamera();
    camera->SetDeviceName("Cam");
    camera->Play();
    EXPECT_FALSE(camera->IsPlaying());
    EXPECT_FALSE(camera->IsCapturing());
    EXPECT_EQ(1, log.Count("Device doesn't support mmapped buffers"));
    EXPECT_EQ(0, cameras.openDescriptors);
    const int opens = cameras.cameras[0].opens;

    camera->Play();
    EXPECT_FALSE(camera->IsPlaying());
    EXPECT_EQ(opens + 1, cameras.cameras[0].opens);
    EXPECT_EQ(2, log.Count("Device doesn't support mmapped buffers"));
    EXPECT_EQ(0, cameras.openDescriptors);

    cameras.cameras[0].mapsBuffers = true;
    camera->Play();
    EXPECT_TRUE(camera->IsPlaying());
    EXPECT_TRUE(camera->IsCapturing());
    EXPECT_EQ(1, cameras.openDescriptors);
    camera->Stop();
    EXPECT_EQ(0, cameras.openDescriptors);
    DestroyObjectNow(camera);
}

TEST(WebCamTexture, ARequestWithEitherSideZeroTakesTheDevicesSizeForBoth)
{
    struct Case
    {
        int width;
        int height;
        int keptWidth;
        int keptHeight;
    };
    // The camera delivers 320 by 240 whatever is asked; a side of 1 is a request, not a blank.
    const Case cases[] = {{640, 0, 320, 240}, {0, 480, 320, 240}, {0, 0, 320, 240}, {640, 1, 640, 1}, {1, 480, 1, 480}};
    RecordingVideoDevice device;
    for (const Case& c : cases)
    {
        ScriptedCamera scripted = Camera("/dev/video0", "Cam");
        scripted.forcedWidth = 320;
        scripted.forcedHeight = 240;
        ScriptedCameras cameras({scripted});
        WebCamTexture* camera = NewCamera();
        camera->SetDeviceName("Cam");
        camera->SetRequestedWidth(c.width);
        camera->SetRequestedHeight(c.height);
        camera->Play();
        ASSERT_TRUE(camera->IsPlaying()) << c.width << "x" << c.height;
        EXPECT_EQ(c.keptWidth, camera->GetRequestedWidth()) << c.width << "x" << c.height;
        EXPECT_EQ(c.keptHeight, camera->GetRequestedHeight()) << c.width << "x" << c.height;
        EXPECT_EQ(320, camera->GetDataWidth());
        camera->Stop();
        DestroyObjectNow(camera);
    }
}

TEST(WebCamTexture, AFourByteCameraFrameIsCopiedRowByRowInPlace)
{
    RecordingVideoDevice device;
    ScriptedCamera scripted = Camera("/dev/video0", "Cam");
    scripted.takesYuyv = false;
    scripted.forcedWidth = 8;
    scripted.forcedHeight = 4;
    // Each row's pixels hold one value of its own, so a row copied elsewhere shows.
    std::vector<uint8_t> bytes(8 * 4 * 4);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(0x10 * (i / 32) + 1);
    scripted.frames.push_back({bytes, 1});
    ScriptedCameras cameras({scripted});
    WebCamTexture* camera = NewCamera();
    camera->SetDeviceName("Cam");
    camera->Play();
    ASSERT_TRUE(camera->IsPlaying());
    ASSERT_EQ(8, camera->GetDataWidth());
    ASSERT_EQ(4, camera->GetDataHeight());
    UpdateAllVideoTextures();
    ASSERT_TRUE(camera->DidUpdateThisFrame());
    const uint8_t* frame = reinterpret_cast<const uint8_t*>(camera->GetFrameBuffer());
    ASSERT_NE(nullptr, frame);
    EXPECT_EQ(bytes, std::vector<uint8_t>(frame, frame + bytes.size()));
    camera->Stop();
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
    // A list that held an earlier enumeration is replaced, not extended.
    std::vector<CaptureDeviceRecord> list = {{"stale", 1}};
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

TEST(CaptureDeviceRegistry, UnregisteringFromAnEmptyRegistryOrAnUnknownNameChangesNothing)
{
    // Cleared, the registry holds no storage at all, so a look one past its end has nothing to read.
    ClearCaptureDeviceRegistry();
    UnregisterCaptureDevice("X");
    std::vector<CaptureDeviceRecord> list;
    AppendRegisteredCaptureDevices(list);
    EXPECT_TRUE(list.empty());

    RegisterCaptureDevice("Y", true, &MakeRegisteredCamera);
    UnregisterCaptureDevice("X");
    AppendRegisteredCaptureDevices(list);
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ("Y", list[0].name);
    ClearCaptureDeviceRegistry();
}
// ---- As scripts see it ------------------------------------------------------------------------

std::string CallCameraScript(const char* method, std::initializer_list<ScriptingObjectPtr> objects,
                             std::initializer_list<float> numbers = {})
{
    return CallTestScriptForText("AudioScripts.dll", "WebCamTextureCalls", method, objects, numbers);
}

// A texture made by a script: the newest video texture, since creation wakes it.
BaseWebCamTexture* CreatedByScript(const char* name, float width, float height, float fps, std::string& described)
{
    const int before = GetVideoTextureCount();
    described = CallCameraScript("Create", {name != nullptr ? ScriptingStringNew(name) : nullptr}, {width, height, fps});
    EXPECT_EQ(before + 1, GetVideoTextureCount());
    return static_cast<BaseWebCamTexture*>(GetVideoTexture(GetVideoTextureCount() - 1));
}

int g_FactoryCalls = 0;
BaseWebCamTexture* CountingFactory(const char* name)
{
    ++g_FactoryCalls;
    return MakeRegisteredCamera(name);
}

// The camera's first row red, its last black in the first group and white after it, white between.
std::vector<uint8_t> PatternFrame(int width, int height)
{
    std::vector<uint8_t> bytes = RedFirstRow(width, height);
    uint8_t* last = &bytes[static_cast<size_t>(height - 1) * width * 2];
    last[0] = 16, last[1] = 128, last[2] = 16, last[3] = 128;
    return bytes;
}

class WebCamTextureScriptTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(PrepareAudioBindingScripts()); }
    void TearDown() override { ClearCaptureDeviceRegistry(); }
    RecordingVideoDevice m_Device;
};

TEST_F(WebCamTextureScriptTest, TheDeviceListIsRescannedAtEveryCallAndNamesEachCameraOnce)
{
    {
        ScriptedCameras none({});
        EXPECT_EQ("0", CallCameraScript("Devices", {}));
    }
    ScriptedCameras cameras({Camera("/dev/video0", "Cam"), Camera("/dev/video1", "Cam")});
    RegisterCaptureDevice("R", false, &MakeRegisteredCamera);
    EXPECT_EQ("3 Cam:True Cam 1:True R:False", CallCameraScript("Devices", {}));
    // A camera plugged in since is found by the next listing.
    cameras.cameras.push_back(Camera("/dev/video2", "Cam"));
    EXPECT_EQ("4 Cam:True Cam 1:True Cam 1 2:True R:False", CallCameraScript("Devices", {}));
}

TEST_F(WebCamTextureScriptTest, CreationStoresTheRequestAsGivenAndNamesTheFirstCameraWhenUnnamed)
{
    ScriptedCameras cameras({Camera("/dev/video0", "Front"), Camera("/dev/video1", "Back")});
    std::string described;
    BaseWebCamTexture* texture = CreatedByScript(nullptr, 0, 0, 30, described);
    EXPECT_EQ("Front 0x0@30 rotation 0 mirrored False playing False updated False", described);
    EXPECT_EQ("Front", texture->GetStoredDeviceName());
    EXPECT_EQ(&g_WebCamTextureClassRecord, texture->GetClassRecord());
    EXPECT_FALSE(texture->IsCapturing());

    // No range checks; an empty or null name reports the first camera at every call and stores nothing.
    ScriptingObjectPtr wrapper = GetManagedWrapper(texture);
    EXPECT_EQ("Front -5x480@12.5 rotation 0 mirrored False playing False updated False",
              CallCameraScript("Request", {wrapper, ScriptingStringNew("")}, {-5, 480, 12.5f}));
    EXPECT_TRUE(texture->GetStoredDeviceName().empty());
    EXPECT_EQ(-5, texture->GetRequestedWidth());
    texture->SetDeviceName("Back");
    EXPECT_EQ("Front 0x0@0 rotation 0 mirrored False playing False updated False",
              CallCameraScript("Request", {wrapper, nullptr}, {0, 0, 0}));
    EXPECT_TRUE(texture->GetStoredDeviceName().empty());
    DestroyObjectNow(texture);

    texture = CreatedByScript("Back", 320, 240, 0, described);
    EXPECT_EQ("Back 320x240@0 rotation 0 mirrored False playing False updated False", described);
    DestroyObjectNow(texture);

    // A registered device's texture comes from its factory.
    g_FactoryCalls = 0;
    RegisterCaptureDevice("Virtual", true, &CountingFactory);
    texture = CreatedByScript("Virtual", 0, 0, 0, described);
    EXPECT_EQ(1, g_FactoryCalls);
    EXPECT_EQ("Virtual 0x0@0 rotation 0 mirrored False playing False updated False", described);
    DestroyObjectNow(texture);
}

TEST_F(WebCamTextureScriptTest, WithoutACameraTheTextureIsNamedSoAndStaysIdle)
{
    ScriptedCameras none({});
    std::string described;
    BaseWebCamTexture* texture = CreatedByScript("", 0, 0, 0, described);
    EXPECT_EQ("no camera available. 0x0@0 rotation 0 mirrored False playing False updated False", described);
    ScriptingObjectPtr wrapper = GetManagedWrapper(texture);
    EXPECT_EQ("no camera available. 0x0@0 rotation 0 mirrored False playing False updated False",
              CallCameraScript("Control", {wrapper}, {0}));

    // Never opened: the read-back refuses, after the length test, and the new array has the 16 x 16
    // size of a new video texture.
    LogCapture log;
    EXPECT_EQ("new 256 0,0,0,0 0,0,0,0", CallCameraScript("Pixels32", {wrapper}, {-1}));
    EXPECT_EQ("same 256 0,0,0,0 0,0,0,0", CallCameraScript("Pixels32", {wrapper}, {256}));
    EXPECT_EQ("0,0,0,0", CallCameraScript("Pixel", {wrapper}, {0, 0}));
    EXPECT_EQ("4 0,0,0,0 0,0,0,0 set 0", CallCameraScript("Pixels", {wrapper}, {0, 0, 2, 2}));
    EXPECT_EQ(4, log.Count("Cannot get pixels when webcam is not running"));
    EXPECT_EQ("null", CallCameraScript("Pixels32", {wrapper}, {5}));
    EXPECT_EQ(1, log.Count("Input color array length needs to match width * height, but 5 != 16 * 16"));
    EXPECT_EQ(4, log.Count("Cannot get pixels when webcam is not running"));
    DestroyObjectNow(texture);
}

TEST_F(WebCamTextureScriptTest, APlayingCameraReadsBackItsImageUntilStopped)
{
    ScriptedCamera scripted = Camera("/dev/video0", "Cam");
    scripted.frames.push_back({PatternFrame(640, 480), 1});
    ScriptedCameras cameras({scripted});
    std::string described;
    BaseWebCamTexture* texture = CreatedByScript("Cam", 0, 480, 0, described);
    ScriptingObjectPtr wrapper = GetManagedWrapper(texture);
    // Opening writes the device's size into the request and uploads the black start image.
    EXPECT_EQ("Cam 640x480@0 rotation 0 mirrored False playing True updated True",
              CallCameraScript("Control", {wrapper}, {0}));
    LogCapture log;
    EXPECT_EQ("new 307200 0,0,0,255 0,0,0,255", CallCameraScript("Pixels32", {wrapper}, {-1}));

    // The frame is kept upside down: element 0 is the camera's last row, the last element its first.
    UpdateAllVideoTextures();
    EXPECT_EQ("Cam 640x480@0 rotation 0 mirrored False playing True updated True", CallCameraScript("Describe", {wrapper}));
    EXPECT_EQ("same 307200 0,0,0,255 254,0,0,255", CallCameraScript("Pixels32", {wrapper}, {307200}));
    EXPECT_EQ("254,254,254,255", CallCameraScript("Pixel", {wrapper}, {2, 0}));

    // Outside the image: repeat under wrap mode 0, the nearest edge under any other.
    texture->GetSettings().m_WrapMode = 0;
    EXPECT_EQ("254,254,254,255", CallCameraScript("Pixel", {wrapper}, {-1, 0}));
    EXPECT_EQ("0,0,0,255", CallCameraScript("Pixel", {wrapper}, {640, 0}));
    texture->GetSettings().m_WrapMode = 1;
    EXPECT_EQ("0,0,0,255", CallCameraScript("Pixel", {wrapper}, {-1, 0}));
    EXPECT_EQ("254,0,0,255", CallCameraScript("Pixel", {wrapper}, {700, 900}));

    struct Case
    {
        float x, y, width, height;
        const char* text;
        int errors;
    };
    // Rows in buffer order from (x, y); sizes that are 0 or negative read nothing; a product beyond
    // 32 bits or exactly one negative side make no array; a rectangle outside the image stays zeros.
    const Case cases[] = {
        {0, 479, 3, 1, "3 254,0,0,255 254,0,0,255 set 3", 0},
        {0, 0, 3, 2, "6 0,0,0,255 254,254,254,255 set 6", 0},
        {0, 0, 0, 5, "0", 0},
        {0, 0, -2, -3, "6 0,0,0,0 0,0,0,0 set 0", 0},
        {0, 0, -2, 3, "null", 0},
        {0, 0, 65536, 65536, "null", 0},
        {-1, 0, 2, 2, "4 0,0,0,0 0,0,0,0 set 0", 1},
        {639, 0, 2, 2, "4 0,0,0,0 0,0,0,0 set 0", 1},
    };
    for (const Case& c : cases)
    {
        LogCapture blockLog;
        EXPECT_EQ(c.text, CallCameraScript("Pixels", {wrapper}, {c.x, c.y, c.width, c.height})) << c.x << " " << c.width;
        EXPECT_EQ(size_t(c.errors), blockLog.Entries().size()) << c.x << " " << c.width;
    }
    EXPECT_EQ(0, log.Count("Cannot get pixels when webcam is not running"));

    // Paused: the last image stays readable and no update is reported; stopped: refused.
    EXPECT_EQ("Cam 640x480@0 rotation 0 mirrored False playing False updated True",
              CallCameraScript("Control", {wrapper}, {1}));
    UpdateAllVideoTextures();
    EXPECT_EQ("Cam 640x480@0 rotation 0 mirrored False playing False updated False", CallCameraScript("Describe", {wrapper}));
    EXPECT_EQ("new 307200 0,0,0,255 254,0,0,255", CallCameraScript("Pixels32", {wrapper}, {-1}));
    CallCameraScript("Control", {wrapper}, {2});
    EXPECT_FALSE(texture->IsCapturing());
    EXPECT_EQ("0,0,0,0", CallCameraScript("Pixel", {wrapper}, {0, 0}));
    EXPECT_EQ(1, log.Count("Cannot get pixels when webcam is not running"));
    EXPECT_EQ(0, cameras.openDescriptors);
    DestroyObjectNow(texture);
}

TEST_F(WebCamTextureScriptTest, ADestroyedTextureRaisesExceptWhereTheBlockSizeOverflowsFirst)
{
    ScriptedCameras none({});
    std::string described;
    BaseWebCamTexture* texture = CreatedByScript("Cam", 0, 0, 0, described);
    ScriptingObjectPtr wrapper = GetManagedWrapper(texture);
    DestroyObjectNow(texture);
    ASSERT_EQ(nullptr, GetScriptingObjectNativePointer(wrapper));
    std::string expected;
    for (int i = 0; i < 7; ++i)
        expected += "NullReferenceException:empty;";
    EXPECT_EQ(expected + "null;", CallCameraScript("DeadCalls", {wrapper}));
}
} // namespace
