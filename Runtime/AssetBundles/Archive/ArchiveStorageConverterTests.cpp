#include "Runtime/AssetBundles/Archive/ArchiveStorageConverter.h"

#include "Runtime/AssetBundles/Archive/Testing/ArchiveTestSupport.h"
#include "Runtime/Compression/Compression.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

using archivetest::ArchiveTest;
using archivetest::AsText;

namespace
{
// Opens the output from the header or the directory callback, as the bundle cache does.
class OutputOpeningListener : public ArchiveStorageConverterListener
{
public:
    OutputOpeningListener(std::string path, uint32_t kind, bool atDirectory, bool refuseHeader)
        : m_Path(std::move(path)), m_Kind(kind), m_AtDirectory(atDirectory), m_RefuseHeader(refuseHeader)
    {
    }

    bool OnHeaderParsed(ArchiveStorageConverter& converter, ArchiveStorageReader&) override
    {
        ++headerCalls;
        if (m_RefuseHeader)
            return false;
        return m_AtDirectory || converter.BeginOutput(m_Path.c_str(), m_Kind, 65536);
    }
    bool OnDirectoryParsed(ArchiveStorageConverter& converter, ArchiveStorageReader&) override
    {
        ++directoryCalls;
        recompressed = converter.RequiresRecompression(m_Kind);
        return !m_AtDirectory || converter.BeginOutput(m_Path.c_str(), m_Kind, 65536);
    }

    int headerCalls = 0;
    int directoryCalls = 0;
    bool recompressed = false;

private:
    std::string m_Path;
    uint32_t m_Kind;
    bool m_AtDirectory;
    bool m_RefuseHeader;
};

// Feeds the archive in pieces of changing size; the last outcome of the feeds.
int FeedInPieces(ArchiveStorageConverter& converter, const std::vector<uint8_t>& bytes)
{
    int outcome = 1;
    uint64_t at = 0;
    uint32_t state = 77;
    while (at < bytes.size())
    {
        state = state * 1664525u + 1013904223u;
        uint64_t piece = 1 + (state >> 8) % 20000;
        if (piece > bytes.size() - at)
            piece = bytes.size() - at;
        outcome = converter.FeedData(bytes.data() + at, piece);
        if (outcome == -1)
            break;
        at += piece;
    }
    return outcome;
}

struct ConversionCase
{
    const char* name;
    ArchiveWriterLayoutKind layout;
    uint32_t inputKind;
    bool inputStreamed;
    uint32_t targetKind;
    bool recompressed;
};

const ConversionCase kConversionCases[] = {
    {"lzma chunks become lz4", kArchiveWriterZanthFS, 1, false, 2, true},
    {"a streamed lzma block becomes lz4 chunks", kArchiveWriterZanthFS, 1, true, 2, true},
    {"lz4hc is copied", kArchiveWriterZanthFS, 3, false, 2, false},
    {"lz4 is copied", kArchiveWriterZanthFS, 2, false, 2, false},
    {"a streamed plain block is copied for kind 0", kArchiveWriterZanthFS, 0, true, 0, false},
    {"a streamed lzma block becomes one streamed plain block", kArchiveWriterZanthFS, 1, true, 0, true},
    // This player writes no LZMA: the output cannot begin and the conversion fails.
    {"lz4 to lzma cannot be written", kArchiveWriterZanthFS, 2, false, 1, true},
    {"the old lzma stream becomes lz4", kArchiveWriterZanthWebStream, 1, true, 2, true},
    {"the old raw stream is copied for kind 0", kArchiveWriterZanthRaw, 0, true, 0, false},
};
} // namespace

TEST_F(ArchiveTest, ConvertedArchivesReadBackByteIdenticalThreadedAndNot)
{
    std::vector<uint8_t> text = MakeCompressibleArchiveTestData(400000, 61);
    std::vector<uint8_t> noise = MakeIncompressibleArchiveTestData(50000, 62);
    for (bool threaded : {false, true})
    {
        for (const ConversionCase& c : kConversionCases)
        {
            SCOPED_TRACE(std::string(c.name) + (threaded ? ", threaded" : ", not threaded"));
            ArchiveWriter writer;
            writer.AddNode("CAB-main", kStorageNodeSerializedFile, text.data(), text.size());
            writer.AddNode("CAB-main.resS", 0, noise.data(), noise.size());
            writer.Options().layout = c.layout;
            ArchiveWriterBlockRun run;
            run.kind = c.inputKind;
            run.streamed = c.inputStreamed;
            run.chunkSize = 100000;
            writer.Options().runs.assign(1, run);
            // Every block of the kind asked for: a plain chunk among LZ4 ones would need recompressing.
            writer.Options().storeIncompressibleChunksPlain = false;
            std::vector<uint8_t> input = writer.Write();
            std::string output = m_Folder / "converted.zanth3d";
            remove(output.c_str());

            bool oldForm = c.layout != kArchiveWriterZanthFS;
            OutputOpeningListener listener(output, c.targetKind, oldForm, false);
            bool finished;
            uint32_t crc = 99;
            {
                LogCapture capture;
                ArchiveStorageConverter converter(&listener, threaded);
                int fed = FeedInPieces(converter, input);
                if (!threaded)
                {
                    EXPECT_EQ(fed == -1, c.targetKind == 1);
                }
                finished = converter.Finish(&crc);
                if (finished && !c.recompressed)
                {
                    EXPECT_EQ(converter.GetBytesProcessed(), input.size());
                }
                if (finished)
                {
                    EXPECT_EQ(converter.GetProgress(), 1.0f);
                }
            }
            EXPECT_EQ(finished, c.targetKind != 1);
            if (c.targetKind == 1)
                continue;
            EXPECT_EQ(crc, 0u);
            EXPECT_EQ(listener.headerCalls, 1);
            EXPECT_EQ(listener.directoryCalls, 1);
            EXPECT_EQ(listener.recompressed, c.recompressed);

            std::string converted = filetest::ReadFileForTest(output);
            if (!c.recompressed)
            {
                EXPECT_TRUE(converted == AsText(input)) << "the copy differs from the input";
                continue;
            }
            ArchiveStorageReader* reader = ZANTH_NEW(ArchiveStorageReader, kMemFile)();
            ASSERT_EQ(reader->Initialize(output.c_str(), 0), 0);
            EXPECT_EQ(reader->GetHeader().flags, 0xC0u);
            EXPECT_FALSE(reader->HasStreamedCompressedBlocks());
            for (const StorageBlock& block : reader->GetBlocks())
            {
                uint32_t flags = block.flags;
                if (c.targetKind == 0)
                {
                    EXPECT_EQ(flags, 0x40u);
                }
                else
                {
                    EXPECT_TRUE(flags == 2 || flags == 0) << flags;
                }
            }
            ASSERT_EQ(reader->GetNodeCount(), 2u);
            EXPECT_EQ(std::string(reader->GetNode(0).path.c_str()), "CAB-main");
            EXPECT_TRUE(archivetest::ReadNode(*reader, reader->GetNode(0)) == AsText(text));
            EXPECT_TRUE(archivetest::ReadNode(*reader, reader->GetNode(1)) == AsText(noise));
            reader->Release();
        }
    }
}

namespace
{
// Notes the converter's estimate once the directory is known, with the header size and block
// count it counts.
class EstimateListener : public OutputOpeningListener
{
public:
    using OutputOpeningListener::OutputOpeningListener;
    bool OnDirectoryParsed(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) override
    {
        estimate = converter.GetOutputSizeEstimate();
        headerSize = reader.GetHeader().GetHeaderSize();
        blockCount = reader.GetBlocks().size();
        return OutputOpeningListener::OnDirectoryParsed(converter, reader);
    }
    uint64_t estimate = 0;
    uint64_t headerSize = 0;
    uint64_t blockCount = 0;
};
} // namespace

// What the cache makes room for: the header, the blocks info (20 bytes, then 10 a block), the node
// count (4), the data decompressed (the nodes' 14 and 10 bytes) and, for every node, 21 bytes and
// its path.
TEST_F(ArchiveTest, TheOutputSizeEstimateCountsTheHeaderBlocksDataAndEveryNode)
{
    ArchiveWriter writer;
    writer.AddNode("a", 0, "the first node");
    writer.AddNode("bb", 0, "the second");
    ArchiveWriterBlockRun run;
    run.kind = 2;
    run.chunkSize = 100000;
    writer.Options().runs.assign(1, run);
    const std::vector<uint8_t> input = writer.Write();
    EstimateListener listener(m_Folder / "estimated.zanth3d", 2, true, false);
    ArchiveStorageConverter converter(&listener, false);
    FeedInPieces(converter, input);
    uint32_t crc = 0;
    EXPECT_TRUE(converter.Finish(&crc));
    ASSERT_EQ(1, listener.directoryCalls);
    ASSERT_NE(0u, listener.blockCount);
    EXPECT_EQ(listener.headerSize + 20 + 10 * listener.blockCount + 4 + (14 + 10) + (21 + 1) + (21 + 2),
              listener.estimate);
}

TEST_F(ArchiveTest, TheConverterRefusesWhatItCannotParseOrIsToldToStop)
{
    ArchiveWriter old;
    old.AddNode("n", 0, "old archive");
    old.Options().layout = kArchiveWriterZanthArchive;
    ArchiveWriter current;
    current.AddNode("n", 0, "current");
    std::vector<uint8_t> noise = MakeIncompressibleArchiveTestData(70000, 3);
    noise[0] = 'N';
    struct Case
    {
        const char* name;
        std::vector<uint8_t> input;
        bool refuseHeader;
        int headerCalls;
    };
    const Case cases[] = {{"an old archive", old.Write(), false, 0},
                          {"no archive", noise, false, 0},
                          {"a listener that refuses the header", current.Write(), true, 1}};
    for (bool threaded : {false, true})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (threaded ? ", threaded" : ", not threaded"));
            std::string output = m_Folder / "refused.zanth3d";
            OutputOpeningListener listener(output, 2, false, c.refuseHeader);
            ArchiveStorageConverter converter(&listener, threaded);
            FeedInPieces(converter, c.input);
            EXPECT_FALSE(converter.Finish(nullptr));
            EXPECT_EQ(listener.headerCalls, c.headerCalls);
            EXPECT_FALSE(converter.IsHeaderParsed() && c.headerCalls == 0);
            // Once failed, a feed answers the failure.
            EXPECT_EQ(converter.FeedData("x", 1), -1);
        }
    }
}

TEST_F(ArchiveTest, AThreadedRecompressionBoundsItsInput)
{
    std::vector<uint8_t> text = MakeCompressibleArchiveTestData(600000, 71);
    ArchiveWriter writer;
    writer.AddNode("n", 0, text.data(), text.size());
    ArchiveWriterBlockRun run;
    run.kind = 1;
    run.chunkSize = 200000;
    writer.Options().runs.assign(1, run);
    std::vector<uint8_t> input = writer.Write();
    std::string output = m_Folder / "bounded.zanth3d";
    OutputOpeningListener listener(output, 2, false, false);
    ArchiveStorageConverter converter(&listener, true);
    EXPECT_EQ(FeedInPieces(converter, input), 0);
    ASSERT_TRUE(converter.Finish(nullptr));
    ASSERT_NE(converter.GetBlocks(), nullptr);
    // The larger of the chunk size and three times the reader's estimate, twice, in 32 KiB blocks,
    // plus two; the estimate is the largest stored block over the smallest ratio.
    uint32_t largestStored = 65536;
    float smallestRatio = 1.0f;
    for (const StorageBlock& block : *converter.GetBlocks())
    {
        largestStored = std::max(largestStored, block.compressedSize);
        smallestRatio = std::min(smallestRatio, float(block.compressedSize) / float(block.uncompressedSize));
    }
    uint64_t estimate = static_cast<uint64_t>(float(largestStored) / smallestRatio);
    uint64_t expected = std::max<uint64_t>(65536, 3 * estimate) * 2 / 32768 + 2;
    EXPECT_EQ(converter.GetInputBlockLimit(), expected);
    EXPECT_GT(expected, 4u);
}
