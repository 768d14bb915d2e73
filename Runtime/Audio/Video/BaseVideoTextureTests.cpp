// The base video texture: its frame buffer (spare row, opaque black, the size checks), the device
// calls it makes, the process-wide list and its passes.

#include "Runtime/Audio/Video/Testing/VideoTestSupport.h"
#include "Runtime/Audio/Video/Testing/VideoTextureTestClasses.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
size_t g_LargestAllocation = 0;
bool RecordLargestAllocation(size_t size, MemoryLabel)
{
    g_LargestAllocation = size > g_LargestAllocation ? size : g_LargestAllocation;
    return false;
}

class BaseVideoTextureTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_PreviousNpot = GetTextureDeviceCaps().npotSupport;
        GetTextureDeviceCaps().npotSupport = 0;
        texture = NewCountingVideoTexture();
    }
    void TearDown() override
    {
        DestroyObjectNow(texture);
        GetTextureDeviceCaps().npotSupport = m_PreviousNpot;
    }
    RecordingVideoDevice device;
    CountingVideoTexture* texture = nullptr;
    int m_PreviousNpot = 0;
};

TEST_F(BaseVideoTextureTest, ANewTextureIsSixteenSquareWithoutAFrame)
{
    EXPECT_EQ(16, texture->GetDataWidth());
    EXPECT_EQ(16, texture->GetDataHeight());
    EXPECT_FLOAT_EQ(0.0625f, texture->GetTexelSize().x);
    EXPECT_FLOAT_EQ(0.0625f, texture->GetTexelSize().y);
    EXPECT_EQ(1024u, texture->GetDataMemorySize());
    EXPECT_FALSE(texture->IsPlaying());
    EXPECT_FALSE(texture->DidUpdateThisFrame());
    EXPECT_TRUE(texture->IsReadable());
    EXPECT_EQ(nullptr, texture->GetFrameBuffer());
    EXPECT_EQ(0, texture->GetVideoRotationAngle());
    EXPECT_FALSE(texture->IsVideoVerticallyMirrored());
    EXPECT_EQ(5, texture->GetBufferTextureFormat());
    texture->ReleaseFrameBuffer();
    EXPECT_EQ(nullptr, texture->GetFrameBuffer());
}

TEST_F(BaseVideoTextureTest, AFrameKeepsASpareRowInFrontAndStartsOpaqueBlack)
{
    LogCapture log;
    g_LargestAllocation = 0;
    SetAllocationFailureInjection(&RecordLargestAllocation);
    texture->AllocateFrameBuffer(320, 240);
    SetAllocationFailureInjection(nullptr);

    EXPECT_TRUE(log.Contains("Warning! Video texture requires non-power-of-two-textures support in hardware."));
    EXPECT_EQ(308480u, g_LargestAllocation);
    const uint32_t* frame = texture->GetFrameBuffer();
    ASSERT_NE(nullptr, frame);
    // The allocation is 16-byte aligned and begins one row (1280 bytes) before the frame.
    EXPECT_EQ(0u, (reinterpret_cast<uintptr_t>(frame) - 1280u) % 16u);
    for (int i = 0; i < 320 * 240; ++i)
        ASSERT_EQ(0x000000FFu, frame[i]) << i;
    EXPECT_TRUE(texture->DidUpdateThisFrame());
    EXPECT_FLOAT_EQ(1.0f / 320.0f, texture->GetTexelSize().x);
    EXPECT_FLOAT_EQ(1.0f / 240.0f, texture->GetTexelSize().y);
    // A new device texture of the frame, then bilinear, clamped, plain colour sampling.
    EXPECT_EQ("delete create params(2,1,1,2) ", device.trace);
    ASSERT_EQ(1u, device.creates.size());
    EXPECT_EQ(320 * 240 * 4, device.creates[0].dataSize);
    EXPECT_EQ(5, device.creates[0].format);
}

TEST_F(BaseVideoTextureTest, WithoutNonPowerOfTwoSupportAFrameWithEitherSideNotAPowerOfTwoWarns)
{
    struct Case
    {
        int width;
        int height;
        int npotSupport;
        bool warns;
    };
    const Case cases[] = {{64, 32, 0, false}, {64, 48, 0, true}, {48, 64, 0, true},
                          {48, 40, 0, true},  {64, 48, 1, false}, {48, 40, 2, false}};
    for (const Case& c : cases)
    {
        GetTextureDeviceCaps().npotSupport = c.npotSupport;
        LogCapture log;
        texture->AllocateFrameBuffer(c.width, c.height);
        EXPECT_EQ(c.warns, log.Contains("Warning! Video texture requires non-power-of-two-textures support in hardware."))
            << c.width << "x" << c.height << " support " << c.npotSupport;
        texture->ReleaseFrameBuffer();
    }
}

TEST_F(BaseVideoTextureTest, SizesWhoseBytesOverflowMakeNoFrame)
{
    struct Case
    {
        int width, height;
        const char* message;
        int line;
    };
    const Case cases[] = {
        {64, 2147483647, "integer overflow in addition", 92},
        {65536, 65536, "integer overflow in multiplication", 99},
        {32768, 32768, "integer overflow in multiplication", 107},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        device.trace.clear();
        texture->AllocateFrameBuffer(c.width, c.height);
        EXPECT_EQ(nullptr, texture->GetFrameBuffer()) << c.width;
        bool found = false;
        for (const CapturedLogEntry& entry : log.Entries())
            found = found || (entry.message == c.message && entry.line == c.line && (entry.mode & kLogModeError) != 0);
        EXPECT_TRUE(found) << c.width << " x " << c.height;
        // No device texture and no sampling either.
        EXPECT_EQ("", device.trace);
        EXPECT_EQ(c.width, texture->GetDataWidth());
    }
}

TEST_F(BaseVideoTextureTest, UploadsSendTheWholeFrameAndAnUnreadableTextureCountsAsUpdated)
{
    texture->UploadFrame();
    EXPECT_FALSE(texture->DidUpdateThisFrame());
    texture->AllocateFrameBuffer(8, 4);
    texture->SetDidUpdateThisFrame(false);
    texture->GetFrameBuffer()[3] = 0x11223344u;
    texture->UploadFrame();
    EXPECT_TRUE(texture->DidUpdateThisFrame());
    ASSERT_EQ(1u, device.uploads.size());
    EXPECT_EQ(8 * 4 * 4, device.uploads[0].dataSize);
    EXPECT_EQ(0x44, device.uploads[0].bytes[12]);

    uint8_t pixels[8 * 4 * 4] = {};
    ImageView image(8, 4, 32, kTexFormatARGB32, pixels);
    EXPECT_TRUE(texture->ExtractImage(image, 0, false, 0));
    EXPECT_EQ(0x33, pixels[13]);

    CountingVideoTexture* unreadable = NewCountingVideoTexture();
    unreadable->SetReadable(false);
    device.trace.clear();
    unreadable->AllocateFrameBuffer(32, 32);
    EXPECT_EQ(nullptr, unreadable->GetFrameBuffer());
    EXPECT_EQ(32, unreadable->GetDataWidth());
    EXPECT_EQ("params(2,1,1,2) ", device.trace);
    unreadable->UploadFrame();
    EXPECT_TRUE(unreadable->DidUpdateThisFrame());
    EXPECT_FALSE(unreadable->ExtractImage(image, 0, false, 0));
    DestroyObjectNow(unreadable);
}

TEST_F(BaseVideoTextureTest, TheListHoldsWokenTexturesOnceAndThePassesWalkIt)
{
    const int before = GetVideoTextureCount();
    CountingVideoTexture* second = NewCountingVideoTexture();
    texture->AfterLoad(0);
    texture->AfterLoad(4);
    second->AfterLoad(4);
    ASSERT_EQ(before + 2, GetVideoTextureCount());
    EXPECT_EQ(texture, GetVideoTexture(before));
    EXPECT_EQ(second, GetVideoTexture(before + 1));
    EXPECT_EQ(nullptr, GetVideoTexture(before + 2)) << "one past the last";
    EXPECT_EQ(nullptr, GetVideoTexture(-1));

    texture->Play();
    texture->SetDidUpdateThisFrame(true);
    second->SetDidUpdateThisFrame(true);
    UpdateAllVideoTextures();
    EXPECT_EQ(1, texture->updates);
    EXPECT_EQ(0, second->updates);
    // The playing one uploaded nothing (no frame yet): both read not updated.
    EXPECT_FALSE(texture->DidUpdateThisFrame());
    EXPECT_FALSE(second->DidUpdateThisFrame());

    PauseAllVideoTextures();
    EXPECT_FALSE(texture->IsPlaying());
    EXPECT_EQ(1, second->pauses);
    StopAndRestoreAllVideoTextures();
    EXPECT_EQ("stop drop restore ", texture->trace);

    DestroyObjectNow(second);
    EXPECT_EQ(before + 1, GetVideoTextureCount());
    EXPECT_EQ(texture, GetVideoTexture(before));
}

// A texture that leaves from the middle of the list moves those after it up, in their order.
TEST_F(BaseVideoTextureTest, ATextureLeavingTheMiddleOfTheListKeepsTheOthersInOrder)
{
    const int before = GetVideoTextureCount();
    CountingVideoTexture* second = NewCountingVideoTexture();
    CountingVideoTexture* third = NewCountingVideoTexture();
    texture->AfterLoad(4);
    second->AfterLoad(4);
    third->AfterLoad(4);
    ASSERT_EQ(before + 3, GetVideoTextureCount());
    DestroyObjectNow(second);
    ASSERT_EQ(before + 2, GetVideoTextureCount());
    EXPECT_EQ(texture, GetVideoTexture(before));
    EXPECT_EQ(third, GetVideoTexture(before + 1));
    DestroyObjectNow(third);
    EXPECT_EQ(before + 1, GetVideoTextureCount());
}
} // namespace
