#include "Runtime/Compression/Compression.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Compression/CompressionTestData.h"
#include "Runtime/Logging/Log.h"
#include "Tools/Testing/AddressSpaceLimit.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>
#include <lz4.h>
#include <lz4hc.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Codecs are deleted the way their owners delete them: with the label they were made under.
struct DecompressorDeleter
{
    void operator()(Decompressor* codec) const { ZANTH_DELETE(codec, kMemFile); }
};
struct CompressorDeleter
{
    void operator()(Compressor* codec) const { ZANTH_DELETE(codec, kMemFile); }
};
typedef std::unique_ptr<Decompressor, DecompressorDeleter> DecompressorPtr;
typedef std::unique_ptr<Compressor, CompressorDeleter> CompressorPtr;

namespace
{
// Bytes past a destination's declared capacity that must survive every decode.
const size_t kGuardSize = 64;
const uint8_t kGuardByte = 0xA5;


DecompressorPtr MakeDecompressor(int32_t type)
{
    return DecompressorPtr(MakeDecompressorForType(type, kMemFile));
}

CompressorPtr MakeCompressor(int32_t type)
{
    return CompressorPtr(MakeCompressorForType(type, kMemFile));
}

// A destination of `capacity` bytes followed by guard bytes.
struct GuardedBuffer
{
    explicit GuardedBuffer(size_t capacity) : bytes(capacity + kGuardSize, 0), capacity(capacity)
    {
        std::fill(bytes.begin() + capacity, bytes.end(), kGuardByte);
    }
    uint8_t* data() { return bytes.data(); }
    bool GuardIntact() const
    {
        return std::all_of(bytes.begin() + capacity, bytes.end(), [](uint8_t b) { return b == kGuardByte; });
    }
    std::vector<uint8_t> Prefix(size_t size) const { return std::vector<uint8_t>(bytes.begin(), bytes.begin() + size); }

    std::vector<uint8_t> bytes;
    size_t capacity;
};

std::vector<uint8_t> CompressLz4ForTest(const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> block(LZ4_compressBound(static_cast<int>(data.size())));
    int size = LZ4_compress_default(reinterpret_cast<const char*>(data.data()), reinterpret_cast<char*>(block.data()),
                                    static_cast<int>(data.size()), static_cast<int>(block.size()));
    block.resize(size > 0 ? size : 0);
    return block;
}

std::vector<uint8_t> CompressLz4HCForTest(const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> block(LZ4_compressBound(static_cast<int>(data.size())));
    int size = LZ4_compress_HC(reinterpret_cast<const char*>(data.data()), reinterpret_cast<char*>(block.data()),
                               static_cast<int>(data.size()), static_cast<int>(block.size()), LZ4HC_CLEVEL_MAX);
    block.resize(size > 0 ? size : 0);
    return block;
}

// A fixed sequence of byte changes: a few positions of the block get other values.
std::vector<uint8_t> CorruptForTest(std::vector<uint8_t> block, uint32_t seed, size_t firstPosition)
{
    uint32_t state = seed;
    for (int i = 0; i < 4; ++i)
    {
        state = state * 1103515245u + 12345u;
        size_t position = firstPosition + (state >> 8) % (block.size() - firstPosition);
        block[position] ^= static_cast<uint8_t>(1 + (state >> 24) % 255);
    }
    return block;
}
}

// ---------------------------------------------------------------------------------------------
// The registry

TEST(CompressionRegistry, MakesTheCodecOfEachTypeAndNamesTheUnsupportedOnes)
{
    struct Case
    {
        int32_t type;
        bool hasCompressor;
        int32_t compressorType;
        const char* compressorMessage;
        bool hasDecompressor;
        int32_t decompressorType;
        const char* decompressorMessage;
    };
    const Case cases[] = {
        {0, false, 0, nullptr, false, 0, nullptr},
        {1, false, 0, "Compressing this format (1) is not supported on this platform.", true, 1, nullptr},
        {2, true, 2, nullptr, true, 2, nullptr},
        {3, false, 0, "Compressing this format (3) is not supported on this platform.", true, 2, nullptr},
        {4, false, 0, "Compressing this format (4) is not supported on this platform.", false, 0,
         "Decompressing this format (4) is not supported on this platform."},
        {63, false, 0, "Compressing this format (63) is not supported on this platform.", false, 0,
         "Decompressing this format (63) is not supported on this platform."},
        {-1, false, 0, "Compressing this format (-1) is not supported on this platform.", false, 0,
         "Decompressing this format (-1) is not supported on this platform."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        LogCapture capture;
        CompressorPtr compressor = MakeCompressor(c.type);
        ASSERT_EQ(c.hasCompressor, compressor != nullptr);
        if (compressor)
        {
            EXPECT_EQ(c.compressorType, compressor->GetCompressionType());
        }
        DecompressorPtr decompressor = MakeDecompressor(c.type);
        ASSERT_EQ(c.hasDecompressor, decompressor != nullptr);
        if (decompressor)
        {
            EXPECT_EQ(c.decompressorType, decompressor->GetCompressionType());
        }

        std::vector<CapturedLogEntry> entries = capture.Entries();
        size_t expectedCount = (c.compressorMessage != nullptr ? 1 : 0) + (c.decompressorMessage != nullptr ? 1 : 0);
        ASSERT_EQ(expectedCount, entries.size());
        size_t next = 0;
        if (c.compressorMessage != nullptr)
        {
            EXPECT_EQ(c.compressorMessage, entries[next].message);
            EXPECT_EQ(kLogModeError, entries[next].mode);
            ++next;
        }
        if (c.decompressorMessage != nullptr)
        {
            EXPECT_EQ(c.decompressorMessage, entries[next].message);
            EXPECT_EQ(kLogModeError, entries[next].mode);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// LZ4

TEST(Lz4Compressor, MaxCompressedSizeIsTheLibraryBoundUpToItsInputLimit)
{
    const struct
    {
        uint32_t sourceSize;
        uint32_t expected;
    } cases[] = {
        {0, 16}, {1, 17}, {254, 270}, {255, 272}, {65536, 65809}, {0x7E000000u, 2122219150u}, {0x7E000001u, 0},
        {0xFFFFFFFFu, 0},
    };
    CompressorPtr compressor = MakeCompressor(kCompressionLZ4);
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, compressor->GetMaxCompressedSize(c.sourceSize)) << c.sourceSize;
}

// The shortest blocks: nothing at all is one token byte, one byte is a token and its literal; a
// destination one byte short of either takes no block and reports nothing written.
TEST(Lz4Compressor, TheShortestBlocksFitExactlyAndNotOneByteLess)
{
    const uint8_t literal = 'A';
    const struct
    {
        uint32_t sourceSize;
        uint32_t capacity;
        bool compressed;
        std::vector<uint8_t> block;
    } cases[] = {
        {0, 1, true, {0x00}},
        {0, 0, false, {}},
        {1, 2, true, {0x10, 'A'}},
        {1, 1, false, {}},
    };
    CompressorPtr compressor = MakeCompressor(kCompressionLZ4);
    for (const auto& c : cases)
    {
        std::vector<uint8_t> destination(c.capacity + 1, 0xEE);
        uint32_t destinationSize = c.capacity;
        EXPECT_EQ(c.compressed, compressor->Compress(&literal, c.sourceSize, destination.data(), destinationSize))
            << c.sourceSize << " into " << c.capacity;
        EXPECT_EQ(c.block.size(), destinationSize) << c.sourceSize << " into " << c.capacity;
        EXPECT_EQ(c.block, std::vector<uint8_t>(destination.begin(), destination.begin() + destinationSize));
        EXPECT_EQ(0xEE, destination[c.capacity]) << c.sourceSize << " into " << c.capacity;
    }
}

TEST(Lz4Codecs, RoundTripThroughTheRegistryForBothLz4Types)
{
    const std::vector<uint8_t> data = MakeCompressibleTestData(300000, 7);
    CompressorPtr compressor = MakeCompressor(kCompressionLZ4);
    std::vector<uint8_t> block(compressor->GetMaxCompressedSize(static_cast<uint32_t>(data.size())));
    uint32_t blockSize = static_cast<uint32_t>(block.size());
    ASSERT_TRUE(compressor->Compress(data.data(), static_cast<uint32_t>(data.size()), block.data(), blockSize));
    ASSERT_GT(blockSize, 0u);
    ASSERT_LT(blockSize, data.size() / 2);
    block.resize(blockSize);
    // The block is plain LZ4: the library itself reads it back.
    std::vector<uint8_t> direct(data.size());
    ASSERT_EQ(static_cast<int>(data.size()),
              LZ4_decompress_safe(reinterpret_cast<const char*>(block.data()), reinterpret_cast<char*>(direct.data()),
                                  static_cast<int>(block.size()), static_cast<int>(direct.size())));
    EXPECT_EQ(data, direct);

    for (int32_t type : {kCompressionLZ4, kCompressionLZ4HC})
    {
        SCOPED_TRACE(type);
        DecompressorPtr decompressor = MakeDecompressor(type);
        GuardedBuffer output(data.size());
        uint32_t sourceSize = blockSize;
        uint32_t outputSize = static_cast<uint32_t>(data.size());
        ASSERT_TRUE(decompressor->Decompress(block.data(), sourceSize, output.data(), outputSize));
        EXPECT_EQ(blockSize, sourceSize);
        EXPECT_EQ(data.size(), outputSize);
        EXPECT_EQ(data, output.Prefix(data.size()));
        EXPECT_TRUE(output.GuardIntact());
    }
}

TEST(Lz4Codecs, Lz4HCBlocksDecodeAsType3)
{
    const std::vector<uint8_t> data = MakeCompressibleTestData(100000, 11);
    const std::vector<uint8_t> block = CompressLz4HCForTest(data);
    ASSERT_FALSE(block.empty());
    DecompressorPtr decompressor = MakeDecompressor(kCompressionLZ4HC);
    EXPECT_EQ(kCompressionLZ4, decompressor->GetCompressionType());
    std::vector<uint8_t> output(data.size());
    uint32_t sourceSize = static_cast<uint32_t>(block.size());
    uint32_t outputSize = static_cast<uint32_t>(output.size());
    ASSERT_TRUE(decompressor->Decompress(block.data(), sourceSize, output.data(), outputSize));
    EXPECT_EQ(data.size(), outputSize);
    EXPECT_EQ(data, output);
}

TEST(Lz4Codecs, RefuseBuffersOf2To31Minus1BytesWithoutAMessage)
{
    uint8_t source[64] = {0x10, 'A'};
    uint8_t destination[64] = {};
    LogCapture capture;
    CompressorPtr compressor = MakeCompressor(kCompressionLZ4);
    DecompressorPtr decompressor = MakeDecompressor(kCompressionLZ4);

    uint32_t capacity = sizeof(destination);
    EXPECT_FALSE(compressor->Compress(source, 0x7FFFFFFFu, destination, capacity));
    capacity = 0x7FFFFFFFu;
    EXPECT_FALSE(compressor->Compress(source, 2, destination, capacity));

    uint32_t sourceSize = 0x7FFFFFFFu;
    capacity = sizeof(destination);
    EXPECT_FALSE(decompressor->Decompress(source, sourceSize, destination, capacity));
    sourceSize = 2;
    capacity = 0xFFFFFFFFu;
    EXPECT_FALSE(decompressor->Decompress(source, sourceSize, destination, capacity));
    EXPECT_TRUE(capture.Entries().empty());
}

TEST(Lz4Codecs, HaveNoStreamingMode)
{
    CompressorPtr compressor = MakeCompressor(kCompressionLZ4);
    DecompressorPtr decompressor = MakeDecompressor(kCompressionLZ4);
    void* state = nullptr;
    EXPECT_FALSE(compressor->CreateStream(&state, 65536));
    EXPECT_FALSE(decompressor->CreateStream(&state));
    EXPECT_EQ(nullptr, state);
    uint8_t buffer[16] = {};
    uint32_t sourceSize = sizeof(buffer);
    uint32_t destinationSize = sizeof(buffer);
    EXPECT_FALSE(compressor->CompressStream(nullptr, buffer, sourceSize, buffer, destinationSize, 1));
    EXPECT_FALSE(decompressor->DecompressStream(nullptr, buffer, sourceSize, buffer, destinationSize, 1));
}

TEST(Lz4Decompressor, RejectsTruncatedCorruptAndOversizedBlocksWithinTheDestination)
{
    const std::vector<uint8_t> data = MakeCompressibleTestData(20000, 3);
    const std::vector<uint8_t> block = CompressLz4ForTest(data);
    ASSERT_FALSE(block.empty());
    DecompressorPtr decompressor = MakeDecompressor(kCompressionLZ4);

    struct Case
    {
        const char* name;
        std::vector<uint8_t> block;
        size_t capacity;
    };
    const Case cases[] = {
        {"cut in half", std::vector<uint8_t>(block.begin(), block.begin() + block.size() / 2), data.size()},
        {"last byte missing", std::vector<uint8_t>(block.begin(), block.end() - 1), data.size()},
        {"destination one byte short", block, data.size() - 1},
        {"destination empty", block, 0},
        // One literal, then a match 32 bytes back from the second byte of the output.
        {"match before the output", {0x10, 'A', 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 64},
        {"empty block", {}, 64},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GuardedBuffer output(c.capacity);
        uint32_t sourceSize = static_cast<uint32_t>(c.block.size());
        uint32_t outputSize = static_cast<uint32_t>(c.capacity);
        EXPECT_FALSE(decompressor->Decompress(c.block.data(), sourceSize, output.data(), outputSize));
        EXPECT_EQ(0u, outputSize);
        EXPECT_TRUE(output.GuardIntact());
    }
}

TEST(Lz4Decompressor, CorruptedBlocksNeverWritePastTheDestination)
{
    const std::vector<uint8_t> data = MakeCompressibleTestData(8000, 5);
    const std::vector<uint8_t> block = CompressLz4ForTest(data);
    DecompressorPtr decompressor = MakeDecompressor(kCompressionLZ4);
    int failures = 0;
    for (uint32_t seed = 1; seed <= 300; ++seed)
    {
        std::vector<uint8_t> corrupt = CorruptForTest(block, seed, 0);
        GuardedBuffer output(data.size());
        uint32_t sourceSize = static_cast<uint32_t>(corrupt.size());
        uint32_t outputSize = static_cast<uint32_t>(data.size());
        bool decoded = decompressor->Decompress(corrupt.data(), sourceSize, output.data(), outputSize);
        ASSERT_TRUE(output.GuardIntact()) << seed;
        ASSERT_LE(outputSize, data.size()) << seed;
        failures += decoded ? 0 : 1;
    }
    // Most changes break the block's structure; the decoder must notice them.
    EXPECT_GT(failures, 150);
}

// A destination of 16 bytes offered with a capacity of 2^31 - 1 or more must be refused before a
// byte is written. The 16 bytes sit in front of a long guard, so that a decoder that ignores the
// limit writes into the guard (where the test sees it) rather than into someone else's memory.
TEST(Decompressors, RefuseBuffersOf2To31Minus1BytesAndWriteNothing)
{
    const std::vector<uint8_t> data = MakeCompressibleTestData(4096, 53);
    const struct
    {
        int32_t type;
        std::vector<uint8_t> block;
    } codecs[] = {
        {kCompressionLZMA, EncodeLzmaBlockForTest(data, true)},
        {kCompressionLZ4, CompressLz4ForTest(data)},
    };
    const struct
    {
        uint32_t sourceSize; // 0: the block's own size
        uint32_t capacity;
    } sizes[] = {
        {0, 0x7FFFFFFFu},
        {0, 0x80000000u},
        {0, 0xFFFFFFFFu},
        {0x7FFFFFFFu, 16},
        {0xFFFFFFFFu, 16},
    };
    LogCapture capture;
    for (const auto& codec : codecs)
    {
        ASSERT_FALSE(codec.block.empty());
        DecompressorPtr decompressor = MakeDecompressor(codec.type);
        for (const auto& size : sizes)
        {
            SCOPED_TRACE(testing::Message() << "type " << codec.type << " source " << size.sourceSize << " capacity "
                                            << size.capacity);
            // The source, too, lies in front of a guard of its own, so that an unchecked size reads
            // only bytes this test owns.
            std::vector<uint8_t> source(codec.block);
            source.resize(codec.block.size() + data.size() * 2, 0);
            std::vector<uint8_t> destination(16 + data.size() * 2, kGuardByte);
            uint32_t sourceSize = size.sourceSize != 0 ? size.sourceSize : static_cast<uint32_t>(codec.block.size());
            uint32_t capacity = size.capacity;
            EXPECT_FALSE(decompressor->Decompress(source.data(), sourceSize, destination.data(), capacity));
            EXPECT_TRUE(std::all_of(destination.begin(), destination.end(), [](uint8_t b) { return b == kGuardByte; }));

            void* state = nullptr;
            if (decompressor->CreateStream(&state))
            {
                sourceSize = size.sourceSize != 0 ? size.sourceSize : static_cast<uint32_t>(codec.block.size());
                capacity = size.capacity;
                EXPECT_FALSE(decompressor->DecompressStream(state, source.data(), sourceSize, destination.data(), capacity, 1));
                EXPECT_TRUE(std::all_of(destination.begin(), destination.end(), [](uint8_t b) { return b == kGuardByte; }));
                decompressor->ReleaseStream(state);
            }
        }
    }
    EXPECT_TRUE(capture.Entries().empty());
}

// ---------------------------------------------------------------------------------------------
// LZMA, whole blocks

class LzmaDecompressorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Decompressor = MakeDecompressor(kCompressionLZMA);
        ASSERT_NE(nullptr, m_Decompressor);
    }
    DecompressorPtr m_Decompressor;
};

TEST_F(LzmaDecompressorTest, DecodesBlocksWithAndWithoutEndMark)
{
    const std::vector<uint8_t> data = MakeCompressibleTestData(250000, 13);
    for (bool endMark : {true, false})
    {
        SCOPED_TRACE(endMark);
        const std::vector<uint8_t> block = EncodeLzmaBlockForTest(data, endMark);
        ASSERT_FALSE(block.empty());
        ASSERT_LT(block.size(), data.size() / 3);
        GuardedBuffer output(data.size());
        uint32_t sourceSize = static_cast<uint32_t>(block.size());
        uint32_t outputSize = static_cast<uint32_t>(data.size());
        ASSERT_TRUE(m_Decompressor->Decompress(block.data(), sourceSize, output.data(), outputSize));
        // A full destination ends the decoding before the end mark is read.
        if (endMark)
        {
            EXPECT_LT(sourceSize, block.size());
            EXPECT_GE(sourceSize, block.size() - 16);
        }
        else
        {
            EXPECT_EQ(block.size(), sourceSize);
        }
        EXPECT_EQ(data.size(), outputSize);
        EXPECT_EQ(data, output.Prefix(data.size()));
        EXPECT_TRUE(output.GuardIntact());
    }
}

TEST_F(LzmaDecompressorTest, EndMarkStopsBeforeALargerDestinationIsFull)
{
    const std::vector<uint8_t> data = MakeCompressibleTestData(5000, 17);
    const std::vector<uint8_t> block = EncodeLzmaBlockForTest(data, true);
    std::vector<uint8_t> output(data.size() + 1000, 0xEE);
    uint32_t sourceSize = static_cast<uint32_t>(block.size());
    uint32_t outputSize = static_cast<uint32_t>(output.size());
    ASSERT_TRUE(m_Decompressor->Decompress(block.data(), sourceSize, output.data(), outputSize));
    EXPECT_EQ(block.size(), sourceSize);
    EXPECT_EQ(data.size(), outputSize);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), output.begin()));
    EXPECT_EQ(0xEE, output[data.size()]);
}

TEST_F(LzmaDecompressorTest, ShortTruncatedAndMalformedBlocksFail)
{
    const std::vector<uint8_t> data = MakeCompressibleTestData(20000, 19);
    const std::vector<uint8_t> block = EncodeLzmaBlockForTest(data, true);
    std::vector<uint8_t> badProperties = block;
    badProperties[0] = 225; // lc, lp and pb beyond their ranges

    struct Case
    {
        const char* name;
        std::vector<uint8_t> block;
    };
    const Case cases[] = {
        {"empty", {}},
        {"one byte", std::vector<uint8_t>(block.begin(), block.begin() + 1)},
        {"four bytes", std::vector<uint8_t>(block.begin(), block.begin() + 4)},
        {"header only", std::vector<uint8_t>(block.begin(), block.begin() + 5)},
        {"header and four bytes", std::vector<uint8_t>(block.begin(), block.begin() + 9)},
        {"cut in half", std::vector<uint8_t>(block.begin(), block.begin() + block.size() / 2)},
        {"bad properties", badProperties},
    };
    LogCapture capture;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Short blocks live in a buffer of exactly their size, so that a read past them is seen.
        std::vector<uint8_t> exact(c.block);
        GuardedBuffer output(data.size());
        uint32_t sourceSize = static_cast<uint32_t>(exact.size());
        uint32_t outputSize = static_cast<uint32_t>(data.size());
        EXPECT_FALSE(m_Decompressor->Decompress(exact.data(), sourceSize, output.data(), outputSize));
        EXPECT_EQ(exact.size(), sourceSize);
        EXPECT_EQ(data.size(), outputSize);
        EXPECT_TRUE(output.GuardIntact());
    }
    EXPECT_TRUE(capture.Entries().empty());
}

TEST_F(LzmaDecompressorTest, CorruptedBlocksNeverWritePastTheDestination)
{
    const std::vector<uint8_t> data = MakeCompressibleTestData(8000, 23);
    const std::vector<uint8_t> block = EncodeLzmaBlockForTest(data, true);
    int failures = 0;
    for (uint32_t seed = 1; seed <= 300; ++seed)
    {
        std::vector<uint8_t> corrupt = CorruptForTest(block, seed, 5);
        GuardedBuffer output(data.size());
        uint32_t sourceSize = static_cast<uint32_t>(corrupt.size());
        uint32_t outputSize = static_cast<uint32_t>(data.size());
        bool decoded = m_Decompressor->Decompress(corrupt.data(), sourceSize, output.data(), outputSize);
        ASSERT_TRUE(output.GuardIntact()) << seed;
        if (decoded)
        {
            ASSERT_LE(outputSize, data.size()) << seed;
            ASSERT_LE(sourceSize, corrupt.size()) << seed;
        }
        failures += decoded ? 0 : 1;
    }
    EXPECT_GT(failures, 0);
}

// ---------------------------------------------------------------------------------------------
// LZMA, streams

namespace
{
// Feeds `block` in source pieces of `sourceStep` bytes into destination pieces of
// `destinationStep` bytes until `expectedSize` bytes are out, the way a streamed archive read does.
bool DecodeLzmaStreamInPieces(Decompressor& decompressor, void* state, const std::vector<uint8_t>& block,
                              size_t sourceStep, size_t destinationStep, size_t expectedSize,
                              std::vector<uint8_t>& output)
{
    output.assign(expectedSize, 0);
    size_t read = 0;
    size_t written = 0;
    // Every call makes progress on valid data, so the number of calls is bounded.
    for (int calls = 0; written < expectedSize && calls < 10000000; ++calls)
    {
        // The first piece must hold the whole properties header.
        size_t step = read == 0 ? std::max<size_t>(sourceStep, 5) : sourceStep;
        size_t available = std::min(step, block.size() - read);
        size_t room = std::min(destinationStep, expectedSize - written);
        uint32_t sourceSize = static_cast<uint32_t>(available);
        uint32_t outputSize = static_cast<uint32_t>(room);
        // The decoder may be told to finish only once the destination covers the stream's last byte.
        uint8_t finish = read + available == block.size() && written + room == expectedSize ? 1 : 0;
        if (!decompressor.DecompressStream(state, block.data() + read, sourceSize, output.data() + written,
                                           outputSize, finish))
            return false;
        if (sourceSize > available || outputSize > room)
            return false;
        read += sourceSize;
        written += outputSize;
    }
    return written == expectedSize;
}
}

TEST_F(LzmaDecompressorTest, StreamsDecodeInAnyPieceSizes)
{
    const std::vector<uint8_t> data = MakeCompressibleTestData(120000, 29);
    const struct
    {
        size_t sourceStep;
        size_t destinationStep;
        bool endMark;
    } cases[] = {
        {SIZE_MAX, SIZE_MAX, true}, {SIZE_MAX, SIZE_MAX, false}, {1, 4096, true},  {7, 333, false},
        {5, 1, true},               {4096, 65536, false},        {65536, 17, true}, {100000, 100000, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.sourceStep << " " << c.destinationStep << " " << c.endMark);
        const std::vector<uint8_t> block = EncodeLzmaBlockForTest(data, c.endMark, 1u << 16);
        void* state = nullptr;
        ASSERT_TRUE(m_Decompressor->CreateStream(&state));
        ASSERT_NE(nullptr, state);
        std::vector<uint8_t> output;
        EXPECT_TRUE(DecodeLzmaStreamInPieces(*m_Decompressor, state, block, c.sourceStep, c.destinationStep,
                                             data.size(), output));
        EXPECT_EQ(data, output);
        m_Decompressor->ReleaseStream(state);
    }
}

TEST_F(LzmaDecompressorTest, StreamCountsTheHeaderAndStopsAtTheEndMark)
{
    const std::vector<uint8_t> data = MakeCompressibleTestData(3000, 31);
    const std::vector<uint8_t> block = EncodeLzmaBlockForTest(data, true);
    void* state = nullptr;
    ASSERT_TRUE(m_Decompressor->CreateStream(&state));

    // The header alone: consumed, nothing produced.
    uint32_t sourceSize = 5;
    uint32_t outputSize = 100;
    std::vector<uint8_t> output(data.size() + 500, 0xEE);
    ASSERT_TRUE(m_Decompressor->DecompressStream(state, block.data(), sourceSize, output.data(), outputSize, 0));
    EXPECT_EQ(5u, sourceSize);
    EXPECT_EQ(0u, outputSize);

    // The rest into a larger destination: the end mark ends the stream early.
    sourceSize = static_cast<uint32_t>(block.size() - 5);
    outputSize = static_cast<uint32_t>(output.size());
    ASSERT_TRUE(m_Decompressor->DecompressStream(state, block.data() + 5, sourceSize, output.data(), outputSize, 1));
    EXPECT_EQ(block.size() - 5, sourceSize);
    EXPECT_EQ(data.size(), outputSize);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), output.begin()));
    EXPECT_EQ(0xEE, output[data.size()]);

    // A call after the end produces nothing and returns.
    sourceSize = 0;
    outputSize = 100;
    EXPECT_TRUE(m_Decompressor->DecompressStream(state, block.data(), sourceSize, output.data(), outputSize, 1));
    EXPECT_EQ(0u, sourceSize);
    EXPECT_EQ(0u, outputSize);
    m_Decompressor->ReleaseStream(state);
}

TEST_F(LzmaDecompressorTest, StreamStartShorterThanTheHeaderFailsAndLeavesTheHeaderUnread)
{
    const std::vector<uint8_t> data = MakeCompressibleTestData(10000, 37);
    const std::vector<uint8_t> block = EncodeLzmaBlockForTest(data, true);
    void* state = nullptr;
    ASSERT_TRUE(m_Decompressor->CreateStream(&state));
    std::vector<uint8_t> start(block.begin(), block.begin() + 4);
    std::vector<uint8_t> output(data.size());
    uint32_t sourceSize = 4;
    uint32_t outputSize = static_cast<uint32_t>(output.size());
    EXPECT_FALSE(m_Decompressor->DecompressStream(state, start.data(), sourceSize, output.data(), outputSize, 0));

    // The next call reads the header from its own first bytes.
    sourceSize = static_cast<uint32_t>(block.size());
    outputSize = static_cast<uint32_t>(output.size());
    ASSERT_TRUE(m_Decompressor->DecompressStream(state, block.data(), sourceSize, output.data(), outputSize, 1));
    EXPECT_EQ(block.size(), sourceSize);
    EXPECT_EQ(data.size(), outputSize);
    EXPECT_EQ(data, output);
    m_Decompressor->ReleaseStream(state);
}

TEST_F(LzmaDecompressorTest, SecondCreateStreamResetsTheStateForANewStream)
{
    const std::vector<uint8_t> first = MakeCompressibleTestData(50000, 41);
    const std::vector<uint8_t> second = MakeCompressibleTestData(40000, 43);
    const std::vector<uint8_t> firstBlock = EncodeLzmaBlockForTest(first, true, 1u << 20);
    const std::vector<uint8_t> secondBlock = EncodeLzmaBlockForTest(second, false, 1u << 14);

    void* state = nullptr;
    ASSERT_TRUE(m_Decompressor->CreateStream(&state));
    void* created = state;
    std::vector<uint8_t> output(first.size());
    uint32_t sourceSize = static_cast<uint32_t>(firstBlock.size() / 2);
    uint32_t outputSize = static_cast<uint32_t>(output.size());
    ASSERT_TRUE(m_Decompressor->DecompressStream(state, firstBlock.data(), sourceSize, output.data(), outputSize, 0));
    ASSERT_GT(outputSize, 0u);

    ASSERT_TRUE(m_Decompressor->CreateStream(&state));
    EXPECT_EQ(created, state);
    std::vector<uint8_t> secondOutput;
    EXPECT_TRUE(DecodeLzmaStreamInPieces(*m_Decompressor, state, secondBlock, 1000, 1000, second.size(), secondOutput));
    EXPECT_EQ(second, secondOutput);
    m_Decompressor->ReleaseStream(state);
}

TEST_F(LzmaDecompressorTest, StreamWithoutStateOrWithMalformedDataFails)
{
    const std::vector<uint8_t> data = MakeCompressibleTestData(20000, 47);
    const std::vector<uint8_t> block = EncodeLzmaBlockForTest(data, true);
    std::vector<uint8_t> output(data.size());
    uint32_t sourceSize = static_cast<uint32_t>(block.size());
    uint32_t outputSize = static_cast<uint32_t>(output.size());
    EXPECT_FALSE(m_Decompressor->DecompressStream(nullptr, block.data(), sourceSize, output.data(), outputSize, 1));
    EXPECT_FALSE(m_Decompressor->CreateStream(nullptr));
    m_Decompressor->ReleaseStream(nullptr);

    std::vector<uint8_t> badProperties = block;
    badProperties[0] = 225;
    void* state = nullptr;
    ASSERT_TRUE(m_Decompressor->CreateStream(&state));
    EXPECT_FALSE(
        m_Decompressor->DecompressStream(state, badProperties.data(), sourceSize, output.data(), outputSize, 1));

    // Corrupt streams end in an error or in bytes within the destination, never past it.
    int failures = 0;
    for (uint32_t seed = 1; seed <= 100; ++seed)
    {
        ASSERT_TRUE(m_Decompressor->CreateStream(&state));
        std::vector<uint8_t> corrupt = CorruptForTest(block, seed, 5);
        GuardedBuffer guarded(data.size());
        uint32_t corruptSize = static_cast<uint32_t>(corrupt.size());
        uint32_t guardedSize = static_cast<uint32_t>(data.size());
        bool decoded = m_Decompressor->DecompressStream(state, corrupt.data(), corruptSize, guarded.data(), guardedSize, 1);
        ASSERT_TRUE(guarded.GuardIntact()) << seed;
        if (decoded)
        {
            ASSERT_LE(guardedSize, data.size()) << seed;
        }
        failures += decoded ? 0 : 1;
    }
    EXPECT_GT(failures, 0);
    m_Decompressor->ReleaseStream(state);
}

namespace
{
// The block with its header's dictionary size replaced: the data still decodes with any dictionary
// that covers its longest match, since the decoder checks distances against what it has produced.
std::vector<uint8_t> WithNamedDictionarySize(std::vector<uint8_t> block, uint32_t dictionarySize)
{
    block[1] = static_cast<uint8_t>(dictionarySize);
    block[2] = static_cast<uint8_t>(dictionarySize >> 8);
    block[3] = static_cast<uint8_t>(dictionarySize >> 16);
    block[4] = static_cast<uint8_t>(dictionarySize >> 24);
    return block;
}

#if !defined(__SANITIZE_ADDRESS__)
// In a child process: caps the address space at what the process maps now plus 1 GiB, so that a
// dictionary of several GiB cannot be had. False when the limit could not be set. The address
// sanitizer reserves more than that for itself, so its build runs without the cap.
bool LimitAddressSpaceToOneGiBMore()
{
    return LimitAddressSpaceToMappedPlus(size_t(1) << 30);
}
#endif
} // namespace

// A stream of unknown length may not make the decoder allocate more than 64 MiB on the word of
// its header. The refused header stays unread, so the same state takes a sound stream next.
TEST_F(LzmaDecompressorTest, OpenEndedStreamNamingADictionaryAbove64MiBIsRefused)
{
    const std::vector<uint8_t> data = MakeCompressibleTestData(30000, 59);
    const std::vector<uint8_t> block = EncodeLzmaBlockForTest(data, true, 1u << 16);
    const struct
    {
        uint32_t named;
        bool accepted;
    } cases[] = {
        {1u << 16, true},
        {1u << 20, true},
        {(64u << 20) + 1, false},
        {128u << 20, false},
        {0xFFFFFFFFu, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.named);
        const std::vector<uint8_t> named = WithNamedDictionarySize(block, c.named);
        void* state = nullptr;
        ASSERT_TRUE(m_Decompressor->CreateStream(&state));
        std::vector<uint8_t> output(data.size());
        // Pieces of 1000 bytes: no call before the last may say the stream finishes.
        EXPECT_EQ(c.accepted, DecodeLzmaStreamInPieces(*m_Decompressor, state, named, 1000, 1000, data.size(), output));
        if (c.accepted)
        {
            EXPECT_EQ(data, output);
        }
        else
        {
            uint32_t sourceSize = static_cast<uint32_t>(named.size());
            uint32_t outputSize = static_cast<uint32_t>(output.size());
            EXPECT_FALSE(m_Decompressor->DecompressStream(state, named.data(), sourceSize, output.data(), outputSize, 0));
            EXPECT_TRUE(DecodeLzmaStreamInPieces(*m_Decompressor, state, block, 1000, 1000, data.size(), output));
            EXPECT_EQ(data, output);
        }
        m_Decompressor->ReleaseStream(state);
    }
}

// A stream that finishes in its first destination cannot reach back further than that
// destination, whatever its header names. The child lowers its address-space limit (where the
// address sanitizer does not need the space), so that a dictionary of the named size could not be
// had: the stream decodes only if the dictionary was cut to the destination.
TEST_F(LzmaDecompressorTest, StreamFinishedInItsFirstDestinationNeedsNoLargerDictionary)
{
    ChildProcessResult result = RunInChildProcess([] {
#if !defined(__SANITIZE_ADDRESS__)
        if (!LimitAddressSpaceToOneGiBMore())
            return;
#endif
        const std::vector<uint8_t> data = MakeCompressibleTestData(30000, 61);
        const std::vector<uint8_t> block = EncodeLzmaBlockForTest(data, false, 1u << 16);
        Decompressor* decompressor = MakeDecompressorForType(kCompressionLZMA, kMemFile);
        int decoded = 0;
        for (uint32_t named : {0xFFFFFFFFu, 0xC0000000u, 1u << 20})
        {
            const std::vector<uint8_t> namedBlock = WithNamedDictionarySize(block, named);
            void* state = nullptr;
            decompressor->CreateStream(&state);
            std::vector<uint8_t> output(data.size());
            uint32_t sourceSize = static_cast<uint32_t>(namedBlock.size());
            uint32_t outputSize = static_cast<uint32_t>(output.size());
            if (decompressor->DecompressStream(state, namedBlock.data(), sourceSize, output.data(), outputSize, 1) &&
                sourceSize == namedBlock.size() && outputSize == data.size() && output == data)
                ++decoded;
            decompressor->ReleaseStream(state);
        }
        ZANTH_DELETE(decompressor, kMemFile);
        printf("decoded %d of 3\n", decoded);
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(0, result.exitStatus);
    const std::string verdict = "decoded 3 of 3\n";
    ASSERT_GE(result.standardOutput.size(), verdict.size());
    EXPECT_EQ(verdict, result.standardOutput.substr(result.standardOutput.size() - verdict.size()));
}

#if !defined(__SANITIZE_ADDRESS__)
// The child lowers its address-space limit, so that a dictionary of 4 GiB cannot be had.
TEST_F(LzmaDecompressorTest, DictionaryThatCannotBeAllocatedIsADecoderError)
{
    ChildProcessResult result = RunInChildProcess([] {
        if (!LimitAddressSpaceToOneGiBMore())
            return;

        const uint8_t header[] = {0x5D, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00};
        Decompressor* decompressor = MakeDecompressorForType(kCompressionLZMA, kMemFile);
        void* state = nullptr;
        bool created = decompressor->CreateStream(&state);
        uint8_t output[64];
        uint32_t sourceSize = sizeof(header);
        uint32_t outputSize = sizeof(output);
        LogCapture capture;
        bool decoded = decompressor->DecompressStream(state, header, sourceSize, output, outputSize, 0);
        size_t messages = capture.Entries().size();
        // The same state still decodes a stream with a dictionary that fits.
        const uint8_t small[] = {0x5D, 0x00, 0x10, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
        sourceSize = sizeof(small);
        outputSize = 0;
        bool retried = decompressor->DecompressStream(state, small, sourceSize, output, outputSize, 0);
        decompressor->ReleaseStream(state);
        ZANTH_DELETE(decompressor, kMemFile);
        printf("created %d decoded %d messages %zu retried %d consumed %u\n", created ? 1 : 0, decoded ? 1 : 0,
               messages, retried ? 1 : 0, sourceSize);
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(0, result.exitStatus);
    // The heap may print its own probes on the console; the child's verdict is its last line.
    const std::string verdict = "created 1 decoded 0 messages 0 retried 1 consumed 5\n";
    ASSERT_GE(result.standardOutput.size(), verdict.size());
    EXPECT_EQ(verdict, result.standardOutput.substr(result.standardOutput.size() - verdict.size()));
}
#endif
