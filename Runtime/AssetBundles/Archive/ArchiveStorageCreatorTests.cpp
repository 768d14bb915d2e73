#include "Runtime/AssetBundles/Archive/ArchiveStorageCreator.h"

#include "Runtime/AssetBundles/Archive/Testing/ArchiveTestSupport.h"
#include "Runtime/Compression/Compression.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using archivetest::ArchiveTest;
using archivetest::AsText;

namespace
{
// The CRC-32 of the archive's uncompressed bytes, bit by bit, apart from the engine's table.
uint32_t BitwiseCrc32(const std::vector<uint8_t>& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t byte : bytes)
    {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

struct CreatorNode
{
    const char* path;
    uint32_t flags;
    std::vector<uint8_t> bytes;
};

std::vector<CreatorNode> MakeCreatorNodes()
{
    return {{"CAB-main", kStorageNodeSerializedFile, MakeCompressibleArchiveTestData(100000, 31)},
            {"CAB-main.resS", 0, MakeIncompressibleArchiveTestData(40000, 32)},
            {"CAB-main.resource", 0, MakeCompressibleArchiveTestData(5000, 33)}};
}
} // namespace

TEST_F(ArchiveTest, TheCreatorsArchiveIsTheFixtureWritersLayoutByteForByte)
{
    for (bool blocksInfoAtStart : {false, true})
    {
        SCOPED_TRACE(blocksInfoAtStart ? "blocks info at the start" : "blocks info at the end");
        std::vector<CreatorNode> nodes = MakeCreatorNodes();
        std::string path = m_Folder / "created.zanth3d";
        ArchiveStorageCreator creator;
        auto addNode = [&creator](const CreatorNode& node) {
            return creator.AddNodeWithData(node.path, node.flags, node.bytes.data(), node.bytes.size());
        };
        ASSERT_TRUE(creator.Initialize(path.c_str(), blocksInfoAtStart));
        ASSERT_TRUE(creator.BeginBlock(kCompressionLZ4, 1, 32768));
        ASSERT_TRUE(addNode(nodes[0]));
        ASSERT_TRUE(addNode(nodes[1]));
        ASSERT_TRUE(creator.BeginBlock(kCompressionNone, 1));
        ASSERT_TRUE(addNode(nodes[2]));
        uint32_t crc = 77;
        ASSERT_TRUE(creator.Finalize(&crc));

        ArchiveWriter writer;
        std::vector<uint8_t> stream;
        for (const CreatorNode& node : nodes)
        {
            writer.AddNode(node.path, node.flags, node.bytes.data(), node.bytes.size());
            stream.insert(stream.end(), node.bytes.begin(), node.bytes.end());
        }
        ArchiveWriterBlockRun chunks;
        chunks.kind = 2;
        chunks.chunkSize = 32768;
        chunks.length = 140000;
        ArchiveWriterBlockRun streamed;
        streamed.streamed = true;
        writer.Options().runs = {chunks, streamed};
        writer.Options().blocksInfoAtTheEnd = !blocksInfoAtStart;
        std::vector<uint8_t> expected = writer.Write();

        EXPECT_EQ(filetest::ReadFileForTest(path), AsText(expected));
        EXPECT_EQ(crc, blocksInfoAtStart ? BitwiseCrc32(stream) : 0u);
        EXPECT_FALSE(filetest::ExistsForTest(path + ".tmp"));
        // The last chunk is noise alone, which does not shrink and went in plain among LZ4 chunks.
        const StorageBlockList& blocks = creator.GetBlocks();
        ASSERT_EQ(blocks.size(), 6u);
        EXPECT_EQ(blocks[0].flags, 2u);
        EXPECT_EQ(blocks[4].flags, 0u);
        EXPECT_EQ(blocks[4].compressedSize, 140000u - 4 * 32768u);
        EXPECT_EQ(blocks[5].flags, 0x40u);

        ArchiveStorageReader* reader = ZANTH_NEW(ArchiveStorageReader, kMemFile)();
        ASSERT_EQ(reader->Initialize(path.c_str(), 0), 0);
        EXPECT_EQ(archivetest::ReadStream(*reader), AsText(stream));
        reader->Release();
    }
}

TEST_F(ArchiveTest, ChunksAreCutAtExactlyTheChunkSize)
{
    std::vector<uint8_t> data = MakeCompressibleArchiveTestData(100000, 41);
    std::string path = m_Folder / "chunks.zanth3d";
    ArchiveStorageCreator creator;
    ASSERT_TRUE(creator.Initialize(path.c_str(), false));
    ASSERT_TRUE(creator.BeginBlock(kCompressionLZ4, 5, 32768));
    ASSERT_TRUE(creator.AddNode("n", 0, 100000));
    // Pieces that straddle the chunks, a whole chunk among them.
    const uint64_t pieces[] = {1000, 32768, 20000, 46232};
    uint64_t at = 0;
    for (uint64_t piece : pieces)
    {
        ASSERT_TRUE(creator.AddData(data.data() + at, piece));
        at += piece;
    }
    uint32_t crc = 5;
    ASSERT_TRUE(creator.Finalize(&crc));
    EXPECT_EQ(crc, 0u);
    const StorageBlockList& blocks = creator.GetBlocks();
    ASSERT_EQ(blocks.size(), 4u);
    const uint32_t sizes[] = {32768, 32768, 32768, 1696};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(blocks[i].uncompressedSize, sizes[i]) << i;
    ArchiveStorageReader* reader = ZANTH_NEW(ArchiveStorageReader, kMemFile)();
    ASSERT_EQ(reader->Initialize(path.c_str(), 0), 0);
    EXPECT_EQ(reader->GetHeader().flags, 0xC0u);
    EXPECT_EQ(archivetest::ReadStream(*reader), AsText(data));
    reader->Release();
}

TEST_F(ArchiveTest, NodesMayNeitherOverlapNorRepeat)
{
    std::string path = m_Folder / "nodes.zanth3d";
    ArchiveStorageCreator creator;
    ASSERT_TRUE(creator.Initialize(path.c_str(), false));
    struct Step
    {
        const char* path;
        uint64_t offset;
        uint64_t size;
        bool added;
        const char* message;
    };
    const Step steps[] = {
        {"a", 0, 10, true, nullptr},
        {"b", 10, 10, true, nullptr},
        {"c", 9, 3, false, "Node 'c' overlaps with existing node 'a' in the archive"},
        {"d", 5, 0, false, "Node 'd' overlaps with existing node 'a' in the archive"},
        {"e", 20, 0, true, nullptr},
        {"a", 100, 1, false, "Node 'a' already exists in the archive"},
        // A failed node keeps its path.
        {"c", 50, 1, false, "Node 'c' already exists in the archive"},
    };
    for (const Step& step : steps)
    {
        LogCapture capture;
        EXPECT_EQ(creator.AddNode(step.path, 0, step.offset, step.size), step.added) << step.path;
        if (step.message != nullptr)
        {
            EXPECT_TRUE(capture.Contains(step.message)) << step.message;
        }
        else
        {
            EXPECT_TRUE(capture.Entries().empty()) << step.path;
        }
    }
    EXPECT_EQ(creator.GetNodes().size(), 3u);
}

TEST_F(ArchiveTest, ANodeRefusedWithItsBytesFeedsNone)
{
    std::string path = m_Folder / "refused-bytes.zanth3d";
    ArchiveStorageCreator creator;
    ASSERT_TRUE(creator.Initialize(path.c_str(), false));
    ASSERT_TRUE(creator.BeginBlock(kCompressionNone, 1));
    ASSERT_TRUE(creator.AddNodeWithData("a", 0, "first", 5));
    {
        LogCapture capture;
        EXPECT_FALSE(creator.AddNodeWithData("a", 0, "again", 5));
    }
    ASSERT_TRUE(creator.AddNodeWithData("b", 4, "second", 6));
    uint32_t crc = 0;
    ASSERT_TRUE(creator.Finalize(&crc));

    const StorageNodeList& nodes = creator.GetNodes();
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[1].offset, 5u);
    EXPECT_EQ(nodes[1].size, 6u);
    EXPECT_EQ(nodes[1].flags, 4u);
    ArchiveStorageReader* reader = ZANTH_NEW(ArchiveStorageReader, kMemFile)();
    ASSERT_EQ(reader->Initialize(path.c_str(), 0), 0);
    EXPECT_EQ(archivetest::ReadStream(*reader), "firstsecond");
    reader->Release();
}

TEST_F(ArchiveTest, TheCreatorRefusesWhatItCannotWrite)
{
    std::string path = m_Folder / "refused.zanth3d";
    ArchiveStorageCreator creator;
    ASSERT_TRUE(creator.Initialize(path.c_str(), false));
    {
        LogCapture capture;
        EXPECT_FALSE(creator.AddData("x", 1));
        EXPECT_FALSE(creator.Finalize(nullptr));
        EXPECT_EQ(capture.Count("BeginBlock must be called before adding any data to the archive '" + path + "'!"), 2);
    }
    struct Case
    {
        uint32_t kind;
        bool streamed;
        const char* message;
    };
    const Case cases[] = {{1, false, "Compressing this format (1) is not supported on this platform."},
                          {3, false, "Compressing this format (3) is not supported on this platform."},
                          {2, true, nullptr}};
    for (const Case& c : cases)
    {
        LogCapture capture;
        EXPECT_FALSE(c.streamed ? creator.BeginBlock(c.kind, 1) : creator.BeginBlock(c.kind, 1, 65536)) << c.kind;
        if (c.message != nullptr)
        {
            EXPECT_TRUE(capture.Contains(c.message));
        }
    }
    std::string folderPath = m_Folder / "cannot/open.zanth3d";
    ArchiveStorageCreator unopened;
    LogCapture capture;
    EXPECT_FALSE(unopened.Initialize(folderPath.c_str(), false));
    EXPECT_TRUE(capture.Contains("Unable to open archive file for writing: '" + folderPath + "'"));
}

TEST_F(ArchiveTest, AddedFilesAndFoldersBecomeNodes)
{
    std::string folder = m_Folder / "content";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::vector<uint8_t> bytes = MakeCompressibleArchiveTestData(300000, 51);
    ASSERT_TRUE(archivetest::WriteBytes(folder + "/file.bin", bytes));
    std::string path = m_Folder / "files.zanth3d";
    ArchiveStorageCreator creator;
    ASSERT_TRUE(creator.Initialize(path.c_str(), true));
    ASSERT_TRUE(creator.BeginBlock(kCompressionLZ4, 1, 65536));
    ASSERT_TRUE(creator.AddFile(folder.c_str(), "content", 0));
    ASSERT_TRUE(creator.AddFile((folder + "/file.bin").c_str(), "content/file.bin", 4));
    {
        LogCapture capture;
        EXPECT_FALSE(creator.AddFile((folder + "/missing").c_str(), "content/missing", 0));
        EXPECT_TRUE(capture.Contains("Failed to read data from file '" + folder + "/missing' when adding to the archive '" + path + "'!"));
    }
    ASSERT_TRUE(creator.Finalize(nullptr));

    ArchiveStorageReader* reader = ZANTH_NEW(ArchiveStorageReader, kMemFile)();
    ASSERT_EQ(reader->Initialize(path.c_str(), 0), 0);
    ASSERT_EQ(reader->GetNodeCount(), 2u);
    EXPECT_EQ(reader->GetNode(0).flags, 1u);
    EXPECT_EQ(reader->GetNode(0).size, 0u);
    EXPECT_EQ(reader->GetNode(1).flags, 4u);
    EXPECT_EQ(archivetest::ReadNode(*reader, reader->GetNode(1)), AsText(bytes));
    reader->Release();
}
