// The capture devices over scripted cameras: the listing and its unique names, opening by the
// listed name, the format negotiation with the driver's own answers, the buffers and the frames.

#include "Runtime/Platform/Linux/Capture/Testing/ScriptedCameras.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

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
        EXPECT_EQ(c.opens, device.IsOpen()) << c.forcedWidth;
        if (c.message != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.message)) << c.message;
        }
        // 29.97 frames a second ask for a time per frame of 1/29, whatever the camera had.
        EXPECT_EQ(1u, cameras.cameras[0].timePerFrameNumerator);
        EXPECT_EQ(29u, cameras.cameras[0].timePerFrameDenominator);
        if (!c.opens)
            continue;
        EXPECT_EQ(c.format, device.GetPixelFormat());
        EXPECT_EQ(c.width, device.GetWidth());
        EXPECT_EQ(c.height, device.GetHeight());
        EXPECT_EQ(c.imageSize, device.GetImageSize());
    }
}

// A camera that cannot be set up is closed by the failed open itself, not by a later Close or the
// destructor; a camera that can be set up keeps its one descriptor until Close.
TEST(VideoCapture, AFailedOpenLeavesTheCameraClosedAndTheDeviceCanOpenItLater)
{
    const struct
    {
        bool yuyv, rgb4, mapsBuffers;
        const char* message;
    } cases[] = {
        {false, false, true, "No usable formats available!"},
        {true, true, false, "Device doesn't support mmapped buffers"},
        {false, true, false, "Device doesn't support mmapped buffers"},
    };
    for (const auto& c : cases)
    {
        ScriptedCamera camera = Camera("/dev/video0");
        camera.takesYuyv = c.yuyv;
        camera.takesRgb4 = c.rgb4;
        camera.mapsBuffers = c.mapsBuffers;
        ScriptedCameras cameras({camera});
        LogCapture log;
        VideoCaptureDevice device;
        EXPECT_FALSE(device.Open("Cam", 0, 0, 30.0f)) << c.message;
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
        // Opened by the listing and by the open, closed both times.
        EXPECT_EQ(2, cameras.cameras[0].opens) << c.message;
        EXPECT_EQ(0, cameras.openDescriptors) << c.message;
        EXPECT_FALSE(device.IsOpen()) << c.message;
        EXPECT_FALSE(device.StartStreaming()) << c.message;

        // Trying again opens the camera afresh; nothing is closed twice.
        EXPECT_FALSE(device.Open("Cam", 0, 0, 30.0f)) << c.message;
        EXPECT_EQ(3, cameras.cameras[0].opens) << c.message;
        EXPECT_EQ(0, cameras.openDescriptors) << c.message;
        device.Close();
        EXPECT_EQ(0, cameras.openDescriptors) << c.message;

        cameras.cameras[0].takesYuyv = true;
        cameras.cameras[0].mapsBuffers = true;
        ASSERT_TRUE(device.Open("Cam", 0, 0, 30.0f)) << c.message;
        EXPECT_EQ(1, cameras.openDescriptors) << c.message;
        ASSERT_TRUE(device.StartStreaming()) << c.message;
        device.Close();
        EXPECT_EQ(0, cameras.openDescriptors) << c.message;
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
    EXPECT_EQ(0u, device.GetMappedBufferCount());
    EXPECT_EQ(4, cameras.unmaps);
    EXPECT_FALSE(log.Contains("Error releasing mapped webcam buffers"));

    // An unmap the system refuses is told.
    ASSERT_TRUE(device.Open("Cam", 0, 0, 0.0f));
    ASSERT_TRUE(device.StartStreaming());
    cameras.unmapFails = true;
    device.Close();
    EXPECT_TRUE(log.Contains("Error releasing mapped webcam buffers"));
}

// Rows may be padded past their pixels; a driver that leaves the length out gets the packed one.
TEST(VideoCapture, TheLineLengthIsTheDriversUnlessShorterThanThePixels)
{
    const struct
    {
        int answered;
        int bytesPerLine;
    } cases[] = {{1280, 1280}, {1344, 1344}, {1279, 1280}, {0, 1280}};
    for (const auto& c : cases)
    {
        ScriptedCamera camera = Camera("/dev/video0");
        camera.answeredBytesPerLine = c.answered;
        ScriptedCameras cameras({camera});
        VideoCaptureDevice device;
        ASSERT_TRUE(device.Open("Cam", 0, 0, 0.0f)) << c.answered;
        EXPECT_EQ(c.bytesPerLine, device.GetBytesPerLine()) << c.answered;
    }
}

// Only a full size is asked for: half a request leaves the camera at the size it has.
TEST(VideoCapture, ARequestedSizeNeedsBothAWidthAndAHeight)
{
    const struct
    {
        int width, height;
        int grantedWidth, grantedHeight;
    } cases[] = {{0, 0, 640, 480}, {320, 0, 640, 480}, {0, 240, 640, 480}, {320, 240, 320, 240}};
    for (const auto& c : cases)
    {
        ScriptedCameras cameras({Camera("/dev/video0")});
        VideoCaptureDevice device;
        ASSERT_TRUE(device.Open("Cam", c.width, c.height, 0.0f)) << c.width << "x" << c.height;
        EXPECT_EQ(c.grantedWidth, device.GetWidth()) << c.width << "x" << c.height;
        EXPECT_EQ(c.grantedHeight, device.GetHeight()) << c.width << "x" << c.height;
    }
}

// Nodes are kept in the order of their path texts, so /dev/video10 comes between video1 and video2;
// a node seen again keeps its place and takes its new card name.
TEST(VideoCapture, TheListingKeepsPathOrderAndARescanRenamesInPlace)
{
    std::vector<ScriptedCamera> eleven;
    for (int i = 0; i <= 10; ++i)
        eleven.push_back(Camera(("/dev/video" + std::to_string(i)).c_str(), ("Cam" + std::to_string(i)).c_str()));
    ScriptedCameras cameras(eleven);
    const char* const paths[] = {"/dev/video0", "/dev/video1", "/dev/video10", "/dev/video2", "/dev/video3",
                                 "/dev/video4", "/dev/video5", "/dev/video6",  "/dev/video7", "/dev/video8",
                                 "/dev/video9"};
    std::vector<VideoDeviceEntry> list = GetWebCamDevices(true);
    ASSERT_EQ(11u, list.size());
    for (size_t i = 0; i < list.size(); ++i)
    {
        EXPECT_EQ(paths[i], list[i].path) << i;
        EXPECT_EQ("Cam" + std::string(paths[i] + 10), list[i].name) << i;
    }

    cameras.cameras[2].card = "Renamed";
    list = GetWebCamDevices(true);
    ASSERT_EQ(11u, list.size());
    EXPECT_EQ("/dev/video2", list[3].path);
    EXPECT_EQ("Renamed", list[3].name);
}

// The camera's card field holds 31 characters and a NUL: a name that fills it is listed whole.
TEST(VideoCapture, ACardNameThatFillsItsFieldIsListedWhole)
{
    const std::string full(31, 'w');
    ScriptedCameras cameras({Camera("/dev/video0", full.c_str())});
    const std::vector<VideoDeviceEntry> list = GetWebCamDevices(true);
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(full, list[0].name);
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
