#include "Runtime/Shaders/Serialized/ShaderProgramData.h"

#include "Runtime/Compression/Compression.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Tools/ShaderWriter/ProgramDataWriter.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
dynamic_array<uint32_t> Platforms(std::initializer_list<uint32_t> values)
{
    dynamic_array<uint32_t> platforms(kMemTest);
    for (uint32_t value : values)
        platforms.push_back(value);
    return platforms;
}

TEST(ShaderProgramData, ThePlatformOfTheRunningDeviceTypeIsChosenOrPartZero)
{
    struct Case
    {
        std::initializer_list<uint32_t> platforms;
        int deviceType;
        uint32_t index;
        const char* message;
    };
    const Case cases[] = {
        {{5, 15, 9}, kGfxRendererOpenGLCore, 1, nullptr},
        {{5}, kGfxRendererOpenGLCore, 0, "Desired shader compiler platform 15 is not available in shader blob"},
        {{5, 15}, kGfxRendererNull, 0, nullptr},
        {{15, 5}, kGfxRendererOpenGLES20, 1, nullptr},
        {{19, 4}, kGfxRendererD3D11, 1, nullptr},
        {{19, 4}, kGfxRendererD3D12, 1, nullptr},
        {{15, 19}, kGfxRendererOpenGL, 1, nullptr},
        // Types beyond the table share the platform of the types without one of their own.
        {{15, 19}, 40, 1, nullptr},
        {{}, kGfxRendererOpenGLES3x, 0, "Desired shader compiler platform 9 is not available in shader blob"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(c.index, FindShaderPlatformIndex(Platforms(c.platforms), c.deviceType)) << c.deviceType;
        const std::vector<CapturedLogEntry> entries = log.Entries();
        if (c.message == nullptr)
            EXPECT_TRUE(entries.empty()) << c.deviceType;
        else
        {
            ASSERT_EQ(1u, entries.size()) << c.deviceType;
            EXPECT_EQ(c.message, entries[0].message);
        }
    }
    EXPECT_EQ(kGfxRendererNull, GetShaderReadingDeviceType());
}

class ShaderPlatformDecompression : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < 3000; ++i)
            m_Data.push_back(static_cast<uint8_t>((i * 7) % 13));
        m_Part = CompressProgramData(m_Data);
        ASSERT_FALSE(m_Part.empty());
        // The part sits after 8 bytes of another platform's.
        std::vector<uint8_t> blob(8 + m_Part.size(), 0xEE);
        memcpy(blob.data() + 8, m_Part.data(), m_Part.size());
        m_Blob = ToDynamicArray(blob);
        m_Decompressor = MakeDecompressorForType(kCompressionLZ4HC, kMemTempAlloc);
        ASSERT_NE(nullptr, m_Decompressor);
    }
    void TearDown() override { ZANTH_DELETE(m_Decompressor, kMemTempAlloc); }

    std::vector<uint8_t> Decompress(uint32_t decompressed, uint32_t compressed, uint32_t offset)
    {
        dynamic_array<uint8_t> programData(kMemTest);
        DecompressShaderPlatformData(m_Decompressor, m_Blob, programData, decompressed, compressed, offset);
        return std::vector<uint8_t>(programData.begin(), programData.end());
    }

    std::vector<uint8_t> m_Data;
    std::vector<uint8_t> m_Part;
    dynamic_array<uint8_t> m_Blob{kMemTest};
    Decompressor* m_Decompressor = nullptr;
};

TEST_F(ShaderPlatformDecompression, AStatedPartDecompressesIntoTheProgramData)
{
    const uint32_t compressed = static_cast<uint32_t>(m_Part.size());
    EXPECT_EQ(m_Data, Decompress(static_cast<uint32_t>(m_Data.size()), compressed, 8));
}

TEST_F(ShaderPlatformDecompression, EveryBadPartLeavesNoProgramData)
{
    const uint32_t decompressed = static_cast<uint32_t>(m_Data.size());
    const uint32_t compressed = static_cast<uint32_t>(m_Part.size());
    struct Case
    {
        const char* what;
        uint32_t decompressed;
        uint32_t compressed;
        uint32_t offset;
    };
    const Case cases[] = {
        {"offset beyond the blob", decompressed, compressed, static_cast<uint32_t>(m_Blob.size())},
        {"no compressed bytes", decompressed, 0, 8},
        {"no decompressed bytes", 0, compressed, 8},
        {"part running past the blob", decompressed, compressed + 1, 8},
        {"part whose end wraps", decompressed, 0xFFFFFFFFu, 8},
        {"length beyond the codec", 0x7FFFFFFFu, compressed, 8},
        {"more than the bytes can make", compressed * 255 + 1, compressed, 8},
        {"short decompression", decompressed + 1, compressed, 8},
        {"long decompression", decompressed - 1, compressed, 8},
        {"corrupt bytes", decompressed, compressed, 0},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Decompress(c.decompressed, c.compressed, c.offset).empty()) << c.what;
}

TEST(ShaderProgramData, BlobsAreFoundByTheirTableEntryAndOnlyInsideTheData)
{
    std::vector<uint8_t> bytes(170, 0);
    const uint32_t words[] = {2, 20, 100, 120, 50};
    memcpy(bytes.data(), words, sizeof(words));
    const dynamic_array<uint8_t> data = ToDynamicArray(bytes);
    const uint8_t* start = nullptr;
    uint32_t length = 7;
    ASSERT_TRUE(FindSubProgramBlob(data, 0, &start, &length));
    EXPECT_EQ(data.data() + 20, start);
    EXPECT_EQ(100u, length);
    ASSERT_TRUE(FindSubProgramBlob(data, 1, &start, &length));
    EXPECT_EQ(data.data() + 120, start);
    EXPECT_EQ(50u, length);
    EXPECT_FALSE(FindSubProgramBlob(data, 2, &start, &length));
    EXPECT_EQ(nullptr, start);
    EXPECT_EQ(0u, length);
    EXPECT_FALSE(FindSubProgramBlob(dynamic_array<uint8_t>(kMemTest), 0, &start, &length));

    // A table or a blob that reaches past the data names nothing.
    struct Case
    {
        const char* what;
        std::vector<uint32_t> words;
        size_t size;
    };
    const Case cases[] = {
        {"count word cut", {}, 3},
        {"table past the end", {1000, 8, 4}, 16},
        {"table entry cut", {2, 20, 4, 24}, 20},
        {"blob past the end", {1, 12, 10}, 20},
        {"blob end wraps", {1, 12, 0xFFFFFFF8u}, 20},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> damaged(c.size, 0);
        if (!c.words.empty())
            memcpy(damaged.data(), c.words.data(), std::min(c.size, c.words.size() * 4));
        EXPECT_FALSE(FindSubProgramBlob(ToDynamicArray(damaged), 0, &start, &length)) << c.what;
    }
}

TEST(ShaderProgramData, WrittenProgramDataListsItsBlobsAtTheirOffsets)
{
    const std::vector<std::vector<uint8_t>> blobs = {{1, 2, 3}, {4, 5, 6, 7, 8}};
    const dynamic_array<uint8_t> data = ToDynamicArray(WriteProgramData(blobs));
    for (uint32_t i = 0; i < blobs.size(); ++i)
    {
        const uint8_t* start = nullptr;
        uint32_t length = 0;
        ASSERT_TRUE(FindSubProgramBlob(data, i, &start, &length));
        EXPECT_EQ(blobs[i], std::vector<uint8_t>(start, start + length));
        EXPECT_EQ(0u, static_cast<size_t>(start - data.data()) % 4);
    }
}
} // namespace
