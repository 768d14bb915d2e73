// The capture devices over scripted cameras: the listing and its unique names, opening by the
// listed name, the format negotiation with the driver's own answers, the buffers and the frames.

#include "Runtime/Platform/Linux/Capture/Testing/ScriptedCameras.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
ScriptedCamera Camera(const char* path, const char* card = "Cam")
{
    ScriptedCamera camera;
    camera.path = path;
    camera.card = card;
    return camera;
}

TEST(VideoCapture, RepeatedCardNamesAreListedUniquelyAndEachNameOpensItsOwnCamera)
{
    ScriptedCameras cameras({Camera("/dev/video0"), Camera("/dev/video1"), Camera("/dev/video2")});
    LogCapture log;
    const std::vector<VideoDeviceEntry> list = GetWebCamDevices(true);
    ASSERT_EQ(3u, list.size());
    EXPECT_EQ("Cam", list[0].name);
    EXPECT_EQ("Cam 1", list[1].name);
    EXPECT_EQ("Cam 1 2", list[2].name);
    EXPECT_TRUE(log.Contains("Camera 1: Cam (/dev/video1)"));
    EXPECT_EQ(0, cameras.openDescriptors);

    VideoCaptureDevice device;
    ASSERT_TRUE(device.Open("Cam 1", 0, 0, 0.0f));
    // The listing opened each camera once; only the second was opened again.
    EXPECT_EQ(1, cameras.cameras[0].opens);
    EXPECT_EQ(2, cameras.cameras[1].opens);
    EXPECT_EQ(1, cameras.cameras[2].opens);
    // The listing is unchanged by the opening.
    EXPECT_EQ("Cam 1", GetWebCamDevices(false)[1].name);
    EXPECT_FALSE(device.Open("Cam 3", 0, 0, 0.0f));
}

TEST(VideoCapture, TheListingStopsAtTheFirstMissingNodeAndSkipsWhatCannotCapture)
{
    ScriptedCamera noStreaming = Camera("/dev/video1", "Tuner");
    noStreaming.capabilities = V4L2_CAP_VIDEO_CAPTURE;
    ScriptedCameras cameras({Camera("/dev/video0", "First"), noStreaming, Camera("/dev/video2", "Third"),
                             Camera("/dev/video4", "Beyond a gap")});
    const std::vector<VideoDeviceEntry> list = GetWebCamDevices(true);
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ("First", list[0].name);
    EXPECT_EQ("Third", list[1].name);

    ScriptedCameras none({Camera("/dev/video1")});
    EXPECT_TRUE(GetWebCamDevices(true).empty());
}

TEST(VideoCapture, TheFormatFollowsTheDriversAnswer)
{
    struct Case
    {
        bool yuyv, rgb4;
        uint32_t forcedWidth, forcedHeight;
        bool opens;
        uint32_t format;
        int width, height;
        uint32_t imageSize;
        const char* message;
    };
    const Case cases[] = {
        {true, true, 0, 0, true, kCaptureFormatYUYV, 640, 480, 614400, nullptr},
        {false, true, 0, 0, true, kCaptureFormatRGB4, 640, 480, 1228800, "YUYV unavailable - falling back to RGB32"},
        {false, false, 0, 0, false, 0, 0, 0, 0, "No usable formats available!"},
        {true, true, 320, 240, true, kCaptureFormatYUYV, 320, 240, 153600, nullptr},
    };
    for (const Case& c : cases)
    {
        ScriptedCamera camera = Camera("/dev/video0");
        camera.takesYuyv = c.yuyv;
        camera.takesRgb4 = c.rgb4;
        camera.forcedWidth = c.forcedWidth;
        camera.forcedHeight = c.forcedHeight;
        ScriptedCameras cameras({camera});
        LogCapture log;
        VideoCaptureDevice device;
        EXPECT_EQ(c.opens, device.Open("Cam", 640, 480, 29.97f)) << c.forcedWidth;
        if (c.message != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.message)) << c.message;
        }
        // 29.97 frames a second ask for a time per frame of 1/29.
        EXPECT_EQ(29u, cameras.cameras[0].timePerFrameDenominator);
        if (!c.opens)
            continue;
        EXPECT_EQ(c.format, device.GetPixelFormat());
        EXPECT_EQ(c.width, device.GetWidth());
        EXPECT_EQ(c.height, device.GetHeight());
        EXPECT_EQ(c.imageSize, device.GetImageSize());
    }
}

TEST(VideoCapture, FramesComeFromTheMappedBuffersAndForeignBuffersGoBackUnread)
{
    ScriptedCamera camera = Camera("/dev/video0");
    camera.width = 4;
    camera.height = 2;
    camera.grantedBuffers = 4;
    // A frame, an older one (skipped), a buffer index this side never mapped, then a new frame.
    camera.frames.push_back({std::vector<uint8_t>(16, 7), 5});
    camera.frames.push_back({std::vector<uint8_t>(16, 8), 3});
    camera.frames.push_back({{}, 6, 6});
    camera.frames.push_back({std::vector<uint8_t>(16, 9), 7});
    ScriptedCameras cameras({camera});
    LogCapture log;
    VideoCaptureDevice device;
    ASSERT_TRUE(device.Open("Cam", 0, 0, 0.0f));
    EXPECT_TRUE(log.Contains("Got 4 buffers instead of expected 8, continuing..."));
    ASSERT_TRUE(device.StartStreaming());
    EXPECT_TRUE(log.Contains("Only able to queue 4 buffers, continuing..."));
    EXPECT_EQ(4u, device.GetMappedBufferCount());
    EXPECT_TRUE(cameras.cameras[0].streaming);

    uint32_t index = 99;
    const uint8_t* frame = device.DequeueFrame(index);
    ASSERT_NE(nullptr, frame);
    EXPECT_EQ(7, frame[15]);
    device.Requeue(index);
    frame = device.DequeueFrame(index);
    ASSERT_NE(nullptr, frame);
    EXPECT_EQ(9, frame[0]);
    device.Requeue(index);
    // Index 6 went back to the driver as it came.
    size_t sixes = 0;
    for (uint32_t queued : cameras.cameras[0].queued)
        sixes += queued == 6 ? 1 : 0;
    EXPECT_EQ(1u, sixes);
    EXPECT_EQ(nullptr, device.DequeueFrame(index));

    device.Close();
    EXPECT_FALSE(cameras.cameras[0].streaming);
    EXPECT_EQ(0, cameras.openDescriptors);
    EXPECT_FALSE(device.IsOpen());
}

TEST(VideoCapture, ARealCameraListsAndOpensWhenTheMachineHasOne)
{
    struct stat status;
    if (stat("/dev/video0", &status) != 0)
        GTEST_SKIP() << "no /dev/video0 on this machine";
    ClearVideoDeviceTable();
    const std::vector<VideoDeviceEntry> list = GetWebCamDevices(true);
    if (list.empty())
        GTEST_SKIP() << "/dev/video0 is no streaming capture device";
    VideoCaptureDevice device;
    if (device.Open(list[0].name, 0, 0, 0.0f))
    {
        EXPECT_GT(device.GetWidth(), 0);
        EXPECT_GT(device.GetHeight(), 0);
    }
    device.Close();
    ClearVideoDeviceTable();
}
} // namespace
