#include "Runtime/Graphics/Image/CrunchUnpacking.h"

#include "Platform/Crunch/CrunchContainer.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageMessages.h"
#include "Runtime/Graphics/Image/Testing/ImageTestData.h"
#include "Tools/CrunchWriter/CrunchWriter.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
struct Unpacked
{
    void* buffer = nullptr;
    uint32_t size = 0;
    int format = 0;
    std::vector<std::string> messages;

    ~Unpacked()
    {
        if (buffer != nullptr)
            FreeWithLabel(buffer, kMemTexture);
    }
};

void Unpack(Unpacked& out, const std::vector<uint8_t>& blob, int format, int mipCount, int width, int height, int faces)
{
    LogCapture capture;
    out.size = uint32_t(blob.size());
    out.format = format;
    out.buffer = DecompressCrunchedData(blob.data(), out.size, out.format, mipCount, width, height, faces, kMemTexture);
    for (const CapturedLogEntry& entry : capture.Entries())
        out.messages.push_back(entry.message);
}

// A full chain of RGBA32 levels of one face.
std::vector<uint8_t> FaceChain(int width, int height, uint32_t seed)
{
    size_t pixels = 0;
    for (int level = 0; level < MipLevelCount(width, height, 1); ++level)
        pixels += size_t(std::max(1, width >> level)) * std::max(1, height >> level);
    return RandomImageBytes(pixels * 4, seed);
}
}

TEST(CrunchUnpacking, SixFacesAtFullChainStrides)
{
    const int width = 16, height = 8, levels = MipLevelCount(width, height, 1);
    std::vector<std::vector<uint8_t>> faces;
    std::vector<const uint8_t*> pointers;
    for (int f = 0; f < 6; ++f)
        faces.push_back(FaceChain(width, height, 100 + f));
    for (const std::vector<uint8_t>& face : faces)
        pointers.push_back(face.data());
    const std::vector<uint8_t> blob = WriteCrunchFromRGBA(width, height, levels, true, pointers);

    Unpacked out;
    Unpack(out, blob, 29, levels, width, height, 6);
    ASSERT_NE(out.buffer, nullptr);
    EXPECT_TRUE(out.messages.empty());
    EXPECT_EQ(out.format, 12);
    const uint64_t chain = FullMipChainByteSize(width, height, 12);
    EXPECT_EQ(out.size, 6 * chain);
    for (int f = 0; f < 6; ++f)
    {
        const std::vector<uint8_t> expected = CompressFaceChain(width, height, levels, true, faces[f].data());
        ASSERT_EQ(expected.size(), chain);
        EXPECT_EQ(memcmp(static_cast<uint8_t*>(out.buffer) + f * chain, expected.data(), chain), 0) << "face " << f;
    }
}

TEST(CrunchUnpacking, OnePixelTexturesStillTakeAWholeBlockPerLevel)
{
    const std::vector<uint8_t> pixel = {10, 20, 30, 40};
    Unpacked out;
    Unpack(out, WriteCrunchFromRGBA(1, 1, 1, false, {pixel.data()}), 28, 1, 1, 1, 1);
    ASSERT_NE(out.buffer, nullptr);
    EXPECT_EQ(out.format, 10);
    EXPECT_EQ(out.size, 8u);
    EXPECT_EQ(memcmp(out.buffer, CompressFaceChain(1, 1, 1, false, pixel.data()).data(), 8), 0);
}

TEST(CrunchUnpacking, AMipCountOfZeroGivesTheUnwrittenBuffer)
{
    const std::vector<uint8_t> face = FaceChain(8, 8, 7);
    Unpacked out;
    Unpack(out, WriteCrunchFromRGBA(8, 8, 4, false, {face.data()}), 28, 0, 8, 8, 1);
    EXPECT_NE(out.buffer, nullptr);
    EXPECT_EQ(out.size, FullMipChainByteSize(8, 8, 10));
    EXPECT_TRUE(out.messages.empty());
}

TEST(CrunchUnpacking, EachFailureLogsItsMessageAndLeavesNothing)
{
    const std::vector<uint8_t> face = FaceChain(8, 8, 8);
    const std::vector<uint8_t> blob = WriteCrunchFromRGBA(8, 8, 2, false, {face.data()});

    struct Case
    {
        const char* name;
        std::vector<uint8_t> blob;
        int mipCount, width, height, faces;
        std::string message;
        int formatAfter;
    };
    std::vector<uint8_t> foreign = RandomImageBytes(256, 9);
    std::vector<uint8_t> cut(blob.begin(), blob.end() - 1);
    const Case cases[] = {
        {"foreign data", foreign, 1, 8, 8, 1, "Failed getting crunch texture info.", 28},
        {"more levels than stored", blob, 3, 8, 8, 1, ImageMessages::kCrunchLevelFailed, 10},
        {"more levels than the size has", blob, 5, 8, 8, 1, ImageMessages::kCrunchLevelFailed, 10},
        {"a texture smaller than the data", blob, 1, 4, 4, 1, ImageMessages::kCrunchLevelFailed, 10},
        {"a cut blob has info but no context", cut, 1, 8, 8, 1, ImageMessages::kCrunchLevelFailed, 10},
        {"a cut blob ends without a context", cut, 0, 8, 8, 1, ImageMessages::kCrunchEndFailed, 10},
        {"a single-channel code", WriteCrunchContainer(4, 4, 1, 1, kCrunchFormatDXT5A, std::vector<uint8_t>(8, 1)), 1, 4, 4, 1,
         ImageMessages::kCrunchInfoFailed, 28},
        {"a two-channel code", WriteCrunchContainer(4, 4, 1, 1, kCrunchFormatDXN, std::vector<uint8_t>(16, 1)), 1, 4, 4, 1,
         ImageMessages::kCrunchInfoFailed, 28},
        {"seven faces", blob, 1, 8, 8, 7, "Failed unpacking crunch texture: face count 7 is neither 1 nor 6.", 28},
        {"no face", blob, 1, 8, 8, 0, "Failed unpacking crunch texture: face count 0 is neither 1 nor 6.", 28},
        {"two faces", blob, 1, 8, 8, 2, "Failed unpacking crunch texture: face count 2 is neither 1 nor 6.", 28},
        {"five faces", blob, 1, 8, 8, 5, "Failed unpacking crunch texture: face count 5 is neither 1 nor 6.", 28},
    };
    for (const Case& c : cases)
    {
        Unpacked out;
        Unpack(out, c.blob, 28, c.mipCount, c.width, c.height, c.faces);
        EXPECT_EQ(out.buffer, nullptr) << c.name;
        ASSERT_EQ(out.messages.size(), 1u) << c.name;
        EXPECT_EQ(out.messages[0], c.message) << c.name;
        EXPECT_EQ(out.format, c.formatAfter) << c.name;
    }
}

TEST(CrunchUnpacking, SizeHoldsTheBufferBytesOnceTheInfoIsRead)
{
    const std::vector<uint8_t> face = FaceChain(8, 8, 10);
    const std::vector<uint8_t> blob = WriteCrunchFromRGBA(8, 8, 2, false, {face.data()});
    Unpacked failed;
    Unpack(failed, blob, 28, 3, 8, 8, 1);
    EXPECT_EQ(failed.size, FullMipChainByteSize(8, 8, 10));
    Unpacked foreign;
    Unpack(foreign, RandomImageBytes(64, 11), 28, 1, 8, 8, 1);
    EXPECT_EQ(foreign.size, 64u);
}

TEST(CrunchUnpacking, ABlobWithMoreFacesThanTheCallerHasRoomForIsRefused)
{
    const std::vector<uint8_t> face = FaceChain(4, 4, 12);
    const std::vector<uint8_t> blob = WriteCrunchFromRGBA(4, 4, 1, false, {face.data(), face.data()});
    Unpacked out;
    Unpack(out, blob, 28, 1, 4, 4, 1);
    EXPECT_EQ(out.buffer, nullptr);
    ASSERT_EQ(out.messages.size(), 1u);
    EXPECT_EQ(out.messages[0], "Failed unpacking crunch mip level.");
}
