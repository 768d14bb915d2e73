#include "Runtime/AssetBundles/Archive/ArchiveStorageReader.h"

#include "Runtime/AssetBundles/Archive/ArchiveStorageFormat.h"
#include "Runtime/AssetBundles/Archive/Testing/ArchiveTestSupport.h"
#include "Runtime/Files/ArchiveFileSystemHandler.h"
#include "Runtime/Files/DataStorage.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

using archivetest::ArchiveTest;
using archivetest::AsText;
using archivetest::ReadNode;
using archivetest::ReadThroughFileSystem;
using archivetest::ReadStream;

namespace
{
// Three nodes of different sizes and kinds of content, a folder node among them.
void AddSampleNodes(ArchiveWriter& writer)
{
    std::vector<uint8_t> text = MakeCompressibleArchiveTestData(300000, 7);
    std::vector<uint8_t> noise = MakeIncompressibleArchiveTestData(70000, 9);
    writer.AddNode("globalgamemanagers", kStorageNodeSerializedFile, text.data(), text.size());
    writer.AddNode("Data", kStorageNodeDirectory, nullptr, 0);
    writer.AddNode("Data/noise.resS", 0, noise.data(), noise.size());
    writer.AddNode("level0", kStorageNodeSerializedFile, "tiny level");
}

struct LayoutCase
{
    const char* name;
    ArchiveWriterLayoutKind layout;
    uint32_t kind;
    bool streamed;
    uint32_t blocksInfoKind;
    bool blocksInfoAtTheEnd;
    uint64_t archiveStart;
    ArchiveLayout expectedLayout;
};

const LayoutCase kLayoutCases[] = {
    {"plain", kArchiveWriterZanthFS, 0, false, 0, false, 0, kArchiveLayoutZanthFS},
    {"lzma chunks", kArchiveWriterZanthFS, 1, false, 0, false, 0, kArchiveLayoutZanthFS},
    {"lz4 chunks", kArchiveWriterZanthFS, 2, false, 0, false, 0, kArchiveLayoutZanthFS},
    {"lz4hc chunks", kArchiveWriterZanthFS, 3, false, 0, false, 0, kArchiveLayoutZanthFS},
    {"streamed plain", kArchiveWriterZanthFS, 0, true, 0, false, 0, kArchiveLayoutZanthFS},
    {"streamed lzma", kArchiveWriterZanthFS, 1, true, 0, false, 0, kArchiveLayoutZanthFS},
    {"lzma blocks info", kArchiveWriterZanthFS, 2, false, 1, false, 0, kArchiveLayoutZanthFS},
    {"lz4 blocks info at the end", kArchiveWriterZanthFS, 2, false, 2, true, 0, kArchiveLayoutZanthFS},
    {"lz4hc blocks info at an offset", kArchiveWriterZanthFS, 3, false, 3, false, 4099, kArchiveLayoutZanthFS},
    {"blocks info at the end at an offset", kArchiveWriterZanthFS, 1, true, 0, true, 777, kArchiveLayoutZanthFS},
    {"old signature, current layout", kArchiveWriterZanthWebCurrent, 2, false, 0, false, 0, kArchiveLayoutZanthFS},
    {"old signature at an offset", kArchiveWriterZanthWebCurrent, 1, false, 0, true, 300, kArchiveLayoutZanthFS},
    {"old single lzma stream", kArchiveWriterZanthWebStream, 1, true, 0, false, 0, kArchiveLayoutZanthWeb},
    {"old single lzma stream at an offset", kArchiveWriterZanthWebStream, 1, true, 0, false, 65, kArchiveLayoutZanthWeb},
    {"old raw stream", kArchiveWriterZanthRaw, 0, true, 0, false, 0, kArchiveLayoutZanthRaw},
    {"old raw stream at an offset", kArchiveWriterZanthRaw, 0, true, 0, false, 1000, kArchiveLayoutZanthRaw},
    {"old archive", kArchiveWriterZanthArchive, 2, false, 0, false, 0, kArchiveLayoutZanthArchive},
    {"old archive, lzma stream, at an offset", kArchiveWriterZanthArchive, 1, true, 0, false, 12345, kArchiveLayoutZanthArchive},
};
} // namespace

TEST_F(ArchiveTest, EveryLayoutKindAndOffsetReadsBackByteIdentical)
{
    // The data-archive chain opens archives through the file layer's opener, a global hook.
    struct OpenerRestore
    {
        ArchiveStorageReaderOpener previous = GetArchiveStorageReaderOpener();
        ~OpenerRestore() { SetArchiveStorageReaderOpener(previous); }
    } openerRestore;
    for (const LayoutCase& c : kLayoutCases)
    {
        SCOPED_TRACE(c.name);
        ArchiveWriter writer;
        AddSampleNodes(writer);
        ArchiveWriterOptions& options = writer.Options();
        options.layout = c.layout;
        ArchiveWriterBlockRun run;
        run.kind = c.kind;
        run.streamed = c.streamed;
        run.chunkSize = 65536;
        options.runs.assign(1, run);
        options.blocksInfoKind = c.blocksInfoKind;
        options.blocksInfoAtTheEnd = c.blocksInfoAtTheEnd;
        options.archiveStart = c.archiveStart;
        std::string path = WriteArchive(writer, "case.zanth3d");

        ArchiveStorageReader* reader = ZANTH_NEW(ArchiveStorageReader, kMemFile)();
        ASSERT_EQ(reader->Initialize(path.c_str(), c.archiveStart), 0);
        EXPECT_EQ(reader->GetLayout(), c.expectedLayout);
        const std::vector<ArchiveWriterNode>& nodes = writer.GetNodes();
        const std::string data = AsText(writer.GetData());
        if (c.layout == kArchiveWriterZanthWebStream)
        {
            // The directory of the old stream lies in its data: the first read from 0 finds it.
            EXPECT_FALSE(reader->IsDirectoryKnown());
            char first[16];
            uint64_t got = 0;
            EXPECT_TRUE(reader->Read(0, 16, first, &got));
            EXPECT_FALSE(reader->IsDirectoryKnown());
            std::string leading(4096, '\0');
            EXPECT_TRUE(reader->Read(0, leading.size(), leading.data(), &got));
        }
        ASSERT_TRUE(reader->IsDirectoryKnown());
        ASSERT_EQ(reader->GetNodeCount(), nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            const StorageNode& node = reader->GetNode(i);
            EXPECT_EQ(std::string(node.path.c_str()), nodes[i].path);
            EXPECT_EQ(node.size, nodes[i].size);
            EXPECT_EQ(ReadNode(*reader, node), data.substr(static_cast<size_t>(nodes[i].offset), static_cast<size_t>(nodes[i].size)))
                << nodes[i].path;
        }
        bool oldForm = c.layout == kArchiveWriterZanthWebStream || c.layout == kArchiveWriterZanthRaw;
        if (!oldForm)
        {
            EXPECT_EQ(ReadStream(*reader, 40000), data);
            for (size_t i = 0; i < nodes.size(); ++i)
                EXPECT_EQ(reader->GetNode(i).flags, nodes[i].flags) << nodes[i].path;
        }

        // Through the handler, the reader mounted as it was opened, at its offset.
        ArchiveFileSystemHandler handler("/mounted/");
        ASSERT_TRUE(handler.AddReader(reader));
        for (const ArchiveWriterNode& node : nodes)
        {
            if ((node.flags & kStorageNodeDirectory) != 0)
                continue;
            EXPECT_EQ(ReadThroughFileSystem(FileEntry(("/mounted/" + node.path).c_str(), &handler)),
                      data.substr(static_cast<size_t>(node.offset), static_cast<size_t>(node.size)))
                << node.path;
        }
        EXPECT_TRUE(handler.RemoveReader(reader));
        reader->CloseFile();
        reader->Release();

        // Through the data-archive chain of a fresh file system, which opens archives at their
        // start. It lists what the reader knows at the mount: an old single stream's directory lies
        // in its data, found by the first read, so such a stream mounts without nodes.
        if (c.archiveStart != 0 || c.layout == kArchiveWriterZanthWebStream)
            continue;
        DestroyFileSystem();
        CreateFileSystem();
        InstallArchiveStorageReaderOpener();
        std::string dataFolder = m_Folder / ("Data" + std::to_string(&c - kLayoutCases));
        ASSERT_EQ(mkdir(dataFolder.c_str(), 0755), 0);
        std::string archivePath = dataFolder + "/data.zanth3d";
        ASSERT_TRUE(writer.WriteToPath(archivePath));
        ASSERT_TRUE(GetFileSystem()->MountDataArchive(dataFolder.c_str(), archivePath.c_str()));
        for (const ArchiveWriterNode& node : nodes)
        {
            if ((node.flags & kStorageNodeDirectory) != 0)
                continue;
            EXPECT_EQ(ReadThroughFileSystem(FileEntry((dataFolder + "/" + node.path).c_str())),
                      data.substr(static_cast<size_t>(node.offset), static_cast<size_t>(node.size)))
                << node.path;
        }
    }
}

TEST_F(ArchiveTest, OldFormNodesAreSerializedFilesByTheirExtension)
{
    struct Case
    {
        const char* path;
        uint32_t flags;
    };
    const Case cases[] = {{"sharedassets0.assets", 4}, {"readme.txt", 0},        {"level0", 4},
                          {"Data.Assets", 0},          {"x.sharedAssets", 4},    {"folder.d/level1", 4},
                          {"a/b.sharedassets", 0},     {"mainData", 4}};
    for (const Case& c : cases)
        EXPECT_EQ(OldArchiveNodeFlags(LabelledString(c.path)), c.flags) << c.path;

    // Through a raw stream, where every node takes the flags of its name.
    ArchiveWriter writer;
    writer.Options().layout = kArchiveWriterZanthRaw;
    for (const Case& c : cases)
        writer.AddNode(c.path, 99, c.path);
    std::string path = WriteArchive(writer, "raw.zanth3d");
    ArchiveStorageReader* reader = ZANTH_NEW(ArchiveStorageReader, kMemFile)();
    ASSERT_EQ(reader->Initialize(path.c_str(), 0), 0);
    ASSERT_EQ(reader->GetNodeCount(), sizeof(cases) / sizeof(cases[0]));
    for (size_t i = 0; i < reader->GetNodeCount(); ++i)
    {
        EXPECT_EQ(reader->GetNode(i).flags, cases[i].flags) << cases[i].path;
        EXPECT_EQ(ReadNode(*reader, reader->GetNode(i)), cases[i].path);
    }
    reader->Release();
}

TEST_F(ArchiveTest, TheWrittenHeaderIsFiftyTwoBytesWithTheBlocksInfoRightAfterIt)
{
    ArchiveWriter writer;
    writer.AddNode("a", 0, "bytes");
    std::string path = WriteArchive(writer, "a.zanth3d");
    EXPECT_EQ(writer.GetLayout().headerSize, 52u);
    EXPECT_EQ(writer.GetLayout().blocksInfoPosition, 52u);

    ArchiveStorageReader* reader = ZANTH_NEW(ArchiveStorageReader, kMemFile)();
    ASSERT_EQ(reader->Initialize(path.c_str(), 0), 0);
    const ArchiveStorageHeader& header = reader->GetHeader();
    EXPECT_EQ(header.GetHeaderSize(), 52u);
    EXPECT_EQ(header.GetBlocksInfoPosition(), 52u);
    EXPECT_EQ(std::string(header.engineVersion.c_str()), "5.5.2xf1Linux");
    EXPECT_EQ(header.flags, 0x40u);
    // Hash, one block, one node of path "a".
    uint64_t blocksInfo = 16 + 4 + 10 + 4 + 20 + 2;
    EXPECT_EQ(header.compressedBlocksInfoSize, blocksInfo);
    EXPECT_EQ(reader->GetDataStart(), 52 + blocksInfo);
    EXPECT_EQ(header.GetBlocksInfoEnd(), 52 + blocksInfo);
    reader->Release();
}

TEST(ArchiveStorageHeader, PositionsFollowTheFlags)
{
    ArchiveStorageHeader header;
    header.totalSize = 1000;
    header.compressedBlocksInfoSize = 100;
    struct Case
    {
        uint32_t flags;
        uint64_t totalSize;
        uint64_t headerSize;
        uint64_t blocksInfoPosition;
        uint64_t blocksInfoEnd;
        uint64_t dataStart;
    };
    const Case cases[] = {
        {0x40, 1000, 52, 52, 152, 152},
        {0xC0, 1000, 52, 900, 1000, 52},
        // The blocks info at the end of an archive of unknown size cannot be found.
        {0xC0, 0, 52, UINT64_MAX, 0, 52},
        // A nine-byte signature: the two versions plus 35.
        {0x140, 1000, 5 + 13 + 35, 53, 153, 153},
    };
    for (const Case& c : cases)
    {
        header.flags = c.flags;
        header.totalSize = c.totalSize;
        EXPECT_EQ(header.GetHeaderSize(), c.headerSize) << c.flags;
        EXPECT_EQ(header.GetBlocksInfoPosition(), c.blocksInfoPosition) << c.flags;
        EXPECT_EQ(header.GetBlocksInfoEnd(), c.blocksInfoEnd) << c.flags;
        EXPECT_EQ(header.GetDataStart(), c.dataStart) << c.flags;
    }
}

TEST_F(ArchiveTest, WithoutFlag0x40TheDirectoryIsEmpty)
{
    ArchiveWriter writer;
    writer.AddNode("a", 0, "bytes");
    writer.Options().directoryInBlocksInfo = false;
    std::string path = WriteArchive(writer, "a.zanth3d");
    ArchiveStorageReader* reader = ZANTH_NEW(ArchiveStorageReader, kMemFile)();
    ASSERT_EQ(reader->Initialize(path.c_str(), 0), 0);
    EXPECT_TRUE(reader->IsDirectoryKnown());
    EXPECT_EQ(reader->GetNodeCount(), 0u);
    EXPECT_EQ(ReadStream(*reader), "bytes");
    reader->Release();
}

TEST_F(ArchiveTest, ReadsAtTheEndAreRefusedOrShortened)
{
    ArchiveWriter writer;
    std::vector<uint8_t> data = MakeCompressibleArchiveTestData(100000, 3);
    writer.AddNode("n", 0, data.data(), data.size());
    ArchiveWriterBlockRun run;
    run.kind = 2;
    run.chunkSize = 32768;
    writer.Options().runs.assign(1, run);
    std::string path = WriteArchive(writer, "a.zanth3d");
    ArchiveStorageReader* reader = ZANTH_NEW(ArchiveStorageReader, kMemFile)();
    ASSERT_EQ(reader->Initialize(path.c_str(), 0), 0);
    ASSERT_EQ(reader->GetUncompressedSize(), 100000u);

    char buffer[16];
    uint64_t got = 77;
    EXPECT_FALSE(reader->Read(100000, 10, buffer, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(reader->Read(99996, 10, buffer, &got));
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(std::string(buffer, 4), AsText(data).substr(99996));

    // Blocks 0-2 in one read (block 3 begins at 98304), each decoded once.
    std::string spanning(68000, '\0');
    uint32_t before = reader->GetBlockDecodeCount();
    EXPECT_TRUE(reader->Read(30000, spanning.size(), spanning.data(), &got));
    EXPECT_EQ(got, 68000u);
    EXPECT_EQ(spanning, AsText(data).substr(30000, 68000));
    EXPECT_EQ(reader->GetBlockDecodeCount() - before, 3u);
    reader->Release();
}

TEST_F(ArchiveTest, BlockKindsDecideHowABlockIsRead)
{
    std::vector<uint8_t> data = MakeCompressibleArchiveTestData(50000, 11);
    struct Case
    {
        const char* name;
        uint32_t writtenKind;
        bool streamed;
        // The block flags as stored, patched over the written ones (0xFFFF: as written).
        uint16_t storedFlags;
        bool readable;
        bool hasStreamedCompressed;
    };
    const Case cases[] = {
        {"lz4hc decodes as lz4", 3, false, 0xFFFF, true, false},
        {"kind 5 has no decoder", 2, false, 5, false, false},
        {"kind 4 has no decoder", 2, false, 4, false, false},
        {"a plain block marked lz4 is copied", 0, false, 2, true, false},
        {"streamed lz4 has no stream decoder", 2, true, 0xFFFF, false, true},
        {"streamed lzma", 1, true, 0xFFFF, true, true},
        {"streamed plain", 0, true, 0xFFFF, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ArchiveWriter writer;
        writer.AddNode("n", 0, data.data(), data.size());
        ArchiveWriterBlockRun run;
        run.kind = c.writtenKind;
        run.streamed = c.streamed;
        run.chunkSize = 1 << 20;
        writer.Options().runs.assign(1, run);
        std::vector<uint8_t> bytes = writer.Write();
        ASSERT_EQ(writer.GetLayout().blocks.size(), 1u);
        if (c.storedFlags != 0xFFFF)
        {
            // The flags are the block entry's last two bytes, after the two sizes.
            uint64_t flagsAt = writer.GetLayout().blockCountPosition + 4 + 8;
            bytes[static_cast<size_t>(flagsAt)] = static_cast<uint8_t>(c.storedFlags >> 8);
            bytes[static_cast<size_t>(flagsAt) + 1] = static_cast<uint8_t>(c.storedFlags);
        }
        std::string path = m_Folder / "kind.zanth3d";
        ASSERT_TRUE(archivetest::WriteBytes(path, bytes));
        ArchiveStorageReader* reader = ZANTH_NEW(ArchiveStorageReader, kMemFile)();
        ASSERT_EQ(reader->Initialize(path.c_str(), 0), 0);
        EXPECT_EQ(reader->HasStreamedCompressedBlocks(), c.hasStreamedCompressed);
        std::string out(data.size(), '\0');
        uint64_t got = 0;
        LogCapture capture;
        EXPECT_EQ(reader->Read(0, out.size(), out.data(), &got), c.readable);
        if (c.readable)
        {
            EXPECT_EQ(out, AsText(data));
        }
        reader->Release();
    }
}

TEST_F(ArchiveTest, AnOpenArchiveFileReadsOnAfterItsNameIsGoneOrNamesAnotherFile)
{
    // An open file stays readable on Linux when its name is removed or given to a new file (an
    // update writing the archive anew); the reader must judge its blocks by the file it opened.
    std::vector<uint8_t> data = MakeCompressibleArchiveTestData(200000, 13);
    struct Case
    {
        const char* name;
        uint32_t kind;
        bool replaced;
    };
    const Case cases[] = {
        {"lz4 chunks, name removed", 2, false},
        {"lz4 chunks, name given to a shorter file", 2, true},
        {"lzma chunks, name removed", 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ArchiveWriter writer;
        writer.AddNode("n", 0, data.data(), data.size());
        ArchiveWriterBlockRun run;
        run.kind = c.kind;
        run.chunkSize = 65536;
        writer.Options().runs.assign(1, run);
        std::string path = WriteArchive(writer, "renamed.zanth3d");
        ArchiveStorageReader* reader = ZANTH_NEW(ArchiveStorageReader, kMemFile)();
        ASSERT_EQ(reader->Initialize(path.c_str(), 0), 0);
        ASSERT_EQ(unlink(path.c_str()), 0);
        if (c.replaced)
        {
            ASSERT_TRUE(archivetest::WriteBytes(path, std::vector<uint8_t>(100, 'x')));
        }
        std::string back = ReadStream(*reader, 30000);
        EXPECT_EQ(back.size(), data.size());
        EXPECT_TRUE(back == AsText(data));
        reader->Release();
        unlink(path.c_str());
    }
}

TEST_F(ArchiveTest, FourThreadsOnOneLz4BlockDecompressItOnce)
{
    std::vector<uint8_t> data = MakeCompressibleArchiveTestData(4 << 20, 5);
    ArchiveWriter writer;
    writer.AddNode("n", 0, data.data(), data.size());
    ArchiveWriterBlockRun run;
    run.kind = 2;
    run.chunkSize = 4 << 20;
    writer.Options().runs.assign(1, run);
    std::string path = WriteArchive(writer, "one.zanth3d");

    // Pieces of the block, and the whole block, which a lone reader would decode into its own memory.
    struct Case
    {
        const char* name;
        uint64_t pieceSize;
        uint64_t pieceStep;
    };
    const Case cases[] = {{"pieces", 1000, 1000000}, {"the whole block", 4 << 20, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ArchiveStorageReader* reader = ZANTH_NEW(ArchiveStorageReader, kMemFile)();
        ASSERT_EQ(reader->Initialize(path.c_str(), 0), 0);
        ASSERT_EQ(reader->GetBlocks().size(), 1u);
        ASSERT_EQ(reader->GetBlocks()[0].flags, 2u);
        std::atomic<int> ready{0};
        std::vector<std::string> results(4);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
        {
            threads.emplace_back([&, t] {
                ready.fetch_add(1);
                while (ready.load() < 4)
                    std::this_thread::yield();
                std::string& out = results[static_cast<size_t>(t)];
                out.resize(static_cast<size_t>(c.pieceSize));
                uint64_t got = 0;
                reader->Read(static_cast<uint64_t>(t) * c.pieceStep, out.size(), out.data(), &got);
                out.resize(static_cast<size_t>(got));
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        for (int t = 0; t < 4; ++t)
        {
            EXPECT_TRUE(results[static_cast<size_t>(t)] ==
                        AsText(data).substr(static_cast<size_t>(t * c.pieceStep), static_cast<size_t>(c.pieceSize)))
                << t;
        }
        EXPECT_EQ(reader->GetBlockDecodeCount(), 1u);
        reader->Release();
    }
}

TEST_F(ArchiveTest, AStreamedLzmaBlockReadBackwardsStartsItsStreamAgain)
{
    std::vector<uint8_t> data = MakeCompressibleArchiveTestData(400000, 21);
    ArchiveWriter writer;
    writer.AddNode("n", 0, data.data(), data.size());
    ArchiveWriterBlockRun run;
    run.kind = 1;
    run.streamed = true;
    writer.Options().runs.assign(1, run);
    std::string path = WriteArchive(writer, "stream.zanth3d");
    ArchiveStorageReader* reader = ZANTH_NEW(ArchiveStorageReader, kMemFile)();
    ASSERT_EQ(reader->Initialize(path.c_str(), 0), 0);

    struct Step
    {
        uint64_t offset;
        uint32_t streamStarts;
    };
    // Reads inside the current window, or right at its end, continue the stream; a read before
    // it (or past it) begins a new one.
    const Step steps[] = {{300000, 1}, {310000, 1}, {327680, 1}, {200000, 2}, {0, 3}};
    for (const Step& step : steps)
    {
        char bytes[10];
        uint64_t got = 0;
        ASSERT_TRUE(reader->Read(step.offset, 10, bytes, &got));
        EXPECT_EQ(std::string(bytes, static_cast<size_t>(got)), AsText(data).substr(static_cast<size_t>(step.offset), 10));
        EXPECT_EQ(reader->GetStreamStartCount(), step.streamStarts) << step.offset;
    }
    reader->Release();
}

TEST_F(ArchiveTest, TheBufferEstimateLeavesEmptyBlocksOutAndSaturates)
{
    struct Case
    {
        const char* name;
        std::vector<StorageBlock> blocks;
        uint32_t expected;
    };
    const Case cases[] = {
        {"no blocks", {}, 0},
        {"plain blocks", {{1000, 1000, 0}}, 65536},
        {"half the size", {{200000, 100000, 2}, {1000, 1000, 0}}, 200000},
        {"streamed blocks give only their ratio", {{400000, 200000, 0x41}}, 131072},
        {"an empty block is left out", {{0, 0, 0}, {100000, 50000, 2}}, 131072},
        {"a ratio near zero saturates", {{0xFFFFFFFF, 1, 1}}, 0xFFFFFFFF},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A "ZanthFS" archive whose block table is the case's; its data is never read.
        ArchiveByteBuffer info;
        uint8_t hash[16] = {};
        AppendArchiveBlocksInfo(hash, c.blocks.data(), c.blocks.size(), nullptr, 0, info);
        ArchiveStorageHeader header;
        header.compressedBlocksInfoSize = static_cast<uint32_t>(info.size());
        header.uncompressedBlocksInfoSize = static_cast<uint32_t>(info.size());
        header.flags = 0x40;
        header.totalSize = header.GetHeaderSize() + info.size();
        ArchiveByteBuffer file;
        AppendArchiveStorageHeader(header, file);
        file.insert(file.end(), info.begin(), info.end());
        std::string path = m_Folder / "estimate.zanth3d";
        ASSERT_TRUE(filetest::WriteFileForTest(path, std::string(file.begin(), file.end())));
        ArchiveStorageReader* reader = ZANTH_NEW(ArchiveStorageReader, kMemFile)();
        ASSERT_EQ(reader->Initialize(path.c_str(), 0), 0);
        EXPECT_EQ(reader->GetBufferSizeEstimate(), c.expected);
        reader->Release();
    }
}

TEST_F(ArchiveTest, AFailedFirstOpenLowersTheCountSoThatTheNextOpenTriesAgain)
{
    ArchiveWriter writer;
    writer.AddNode("n", 0, "content");
    std::string path = WriteArchive(writer, "moving.zanth3d");
    std::string away = m_Folder / "away.zanth3d";
    ArchiveStorageReader* reader = ZANTH_NEW(ArchiveStorageReader, kMemFile)();
    ASSERT_EQ(reader->Initialize(path.c_str(), 0), 0);
    reader->CloseFile();

    ASSERT_EQ(rename(path.c_str(), away.c_str()), 0);
    {
        LogCapture capture;
        EXPECT_FALSE(reader->OpenFile());
        EXPECT_TRUE(capture.Contains("Unable to open archive file: " + path));
    }
    ASSERT_EQ(rename(away.c_str(), path.c_str()), 0);
    ASSERT_TRUE(reader->OpenFile());
    EXPECT_EQ(ReadNode(*reader, reader->GetNode(0)), "content");
    reader->CloseFile();
    reader->Release();
}

TEST(IsArchiveFile, OnlyTheFourSignaturesExactly)
{
    CreateFileSystem();
    struct Case
    {
        std::string bytes;
        bool archive;
    };
    const Case cases[] = {{std::string("ZanthFS\0\0\0\0\6", 12), true},
                          {std::string("ZanthWeb\0", 9), true},
                          {std::string("ZanthRaw\0", 9), true},
                          {std::string("ZanthArchive\0", 13), true},
                          {std::string("ZanthArchive", 12), true},
                          {std::string("zanthfs\0", 8), false},
                          {std::string("ZanthFSX\0", 9), false},
                          {std::string("ZanthArchiveX\0", 14), false},
                          {std::string(""), false}};
    for (const Case& c : cases)
    {
        std::string copy = c.bytes;
        FileHandle handle;
        ASSERT_TRUE(handle.Open(MakeMemoryFileEntry(kMemFile, kFileOpenRead, copy.data(), copy.size(), false), kFileOpenRead, 0));
        EXPECT_EQ(IsArchiveFile(handle), c.archive) << c.bytes;
        handle.Close();
    }
    DestroyFileSystem();
}

// Over memory and over a file read through its 4096-byte window: a string that crosses the
// window's end reads whole, and what remains is counted from the position, not from the start.
TEST_F(ArchiveTest, TheFieldReaderReadsAStringAcrossItsWindowAndCountsWhatRemains)
{
    std::string bytes = "head" + std::string(4086, 'f') + std::string("crossing\0tail", 13);
    ASSERT_EQ(4103u, bytes.size());
    for (const bool throughFile : {false, true})
    {
        SCOPED_TRACE(throughFile ? "file" : "memory");
        FileHandle handle;
        if (throughFile)
        {
            ASSERT_TRUE(handle.Open(MakeMemoryFileEntry(kMemFile, kFileOpenRead, bytes.data(), bytes.size(), false),
                                    kFileOpenRead, 0));
        }
        ArchiveFieldReader reader = throughFile ? ArchiveFieldReader(handle, 0) : ArchiveFieldReader(bytes.data(), bytes.size());
        EXPECT_EQ(4103u, reader.Remaining());
        uint32_t word = 0;
        ASSERT_TRUE(reader.ReadU32(word));
        EXPECT_EQ(4099u, reader.Remaining());
        ASSERT_TRUE(reader.Skip(4086));
        EXPECT_EQ(13u, reader.Remaining());
        LabelledString text;
        ASSERT_TRUE(reader.ReadString(text));
        EXPECT_STREQ("crossing", text.c_str());
        EXPECT_EQ(4099u, reader.GetPosition());
        EXPECT_EQ(4u, reader.Remaining());
        ASSERT_TRUE(reader.Skip(4));
        EXPECT_EQ(0u, reader.Remaining());
        EXPECT_FALSE(reader.ReadU32(word));
        EXPECT_EQ(0u, reader.Remaining());
        if (throughFile)
            handle.Close();
    }
}

TEST_F(ArchiveTest, AReaderOverAStreamReopensItForEveryOpen)
{
    ArchiveWriter writer;
    writer.AddNode("n", 0, "streamed source");
    std::vector<uint8_t> bytes = writer.Write();
    ContiguousMemoryStorage* storage = ZANTH_NEW(ContiguousMemoryStorage, kMemFile)(kMemFile, bytes.data(), bytes.size(), false);
    MemoryFileStream stream(storage, kFileOpenRead, kMemFile);
    ArchiveStorageReader* reader = ZANTH_NEW(ArchiveStorageReader, kMemFile)();
    ASSERT_EQ(reader->Initialize(&stream, 0), 0);
    reader->CloseFile();
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE(reader->OpenFile());
        EXPECT_EQ(ReadNode(*reader, reader->GetNode(0)), "streamed source");
        reader->CloseFile();
    }
    EXPECT_TRUE(stream.IsOpen());
    reader->Release();
}

namespace
{
enum DamageKind
{
    kPatch32,
    kPatch64,
    kTruncate,
    kOrFlags,
};

struct DamageCase
{
    const char* name;
    ArchiveWriterLayoutKind layout;
    uint32_t blocksInfoKind;
    bool blocksInfoAtTheEnd;
    DamageKind damage;
    // Where, from the written layout, and the value.
    uint64_t (*position)(const ArchiveWriterLayout& layout);
    uint64_t value;
    int outcome;
};

uint64_t AtSignature(const ArchiveWriterLayout&) { return 0; }
uint64_t AtFormatVersion(const ArchiveWriterLayout&) { return 8; }
uint64_t AtTotalSize(const ArchiveWriterLayout& layout) { return layout.totalSizePosition; }
uint64_t AtCompressedBlocksInfoSize(const ArchiveWriterLayout& layout) { return layout.totalSizePosition + 8; }
uint64_t AtUncompressedBlocksInfoSize(const ArchiveWriterLayout& layout) { return layout.totalSizePosition + 12; }
uint64_t AtFlags(const ArchiveWriterLayout& layout) { return layout.flagsPosition; }
uint64_t AtBlockCount(const ArchiveWriterLayout& layout) { return layout.blockCountPosition; }
uint64_t AtNodeCount(const ArchiveWriterLayout& layout) { return layout.nodeCountPosition; }
uint64_t AtFirstNodeOffset(const ArchiveWriterLayout& layout) { return layout.nodeCountPosition + 4; }
uint64_t AtLevelCount(const ArchiveWriterLayout& layout) { return layout.levelCountPosition; }
uint64_t AtFirstCount(const ArchiveWriterLayout& layout) { return layout.levelCountPosition - 4; }
uint64_t AtHeaderSizeField(const ArchiveWriterLayout& layout) { return layout.levelCountPosition - 8; }
uint64_t AtOldDirectoryCount(const ArchiveWriterLayout& layout) { return layout.dataStart; }
uint64_t AtHeaderMiddle(const ArchiveWriterLayout&) { return 20; }
uint64_t AtZanthArchiveVersion(const ArchiveWriterLayout&) { return 13 + 8; }
uint64_t AtZanthArchiveBodyPosition(const ArchiveWriterLayout&) { return 13; }

const DamageCase kDamageCases[] = {
    {"another signature", kArchiveWriterZanthFS, 0, false, kPatch32, AtSignature, 0x5A616E74 ^ 0x20, -1},
    {"format version 7", kArchiveWriterZanthFS, 0, false, kPatch32, AtFormatVersion, 7, -1},
    {"stored blocks info larger than decoded", kArchiveWriterZanthFS, 0, false, kPatch32, AtCompressedBlocksInfoSize, 1 << 20, -1},
    {"blocks info of kind 5", kArchiveWriterZanthFS, 2, false, kOrFlags, AtFlags, 5 ^ 2, -1},
    {"blocks info of kind 4", kArchiveWriterZanthFS, 2, false, kOrFlags, AtFlags, 4 ^ 2, -1},
    {"cut in the header", kArchiveWriterZanthFS, 0, false, kTruncate, AtHeaderMiddle, 0, 1},
    {"a block count the bytes cannot hold", kArchiveWriterZanthFS, 0, false, kPatch32, AtBlockCount, 0x7FFFFFFF, 1},
    {"a node count the bytes cannot hold", kArchiveWriterZanthFS, 0, false, kPatch32, AtNodeCount, 0xFFFFFFFF, 1},
    {"a node range past the largest position", kArchiveWriterZanthFS, 0, false, kPatch64, AtFirstNodeOffset, UINT64_MAX - 2, 1},
    {"blocks info at the end of an archive of size 0", kArchiveWriterZanthFS, 0, true, kPatch64, AtTotalSize, 0, 1},
    {"blocks info that decodes to another size", kArchiveWriterZanthFS, 2, false, kPatch32, AtUncompressedBlocksInfoSize, 5000, 1},
    // Both blocks-info sizes at once: the blocks info parses, and the data would start past the end.
    {"data start past the end", kArchiveWriterZanthFS, 0, false, kPatch64, AtCompressedBlocksInfoSize, (1ull << 62) | (1ull << 30), 1},
    {"old stream: a level count the bytes cannot hold", kArchiveWriterZanthWebStream, 0, false, kPatch32, AtLevelCount, 0x40000000, 1},
    {"old stream: first count above the level count", kArchiveWriterZanthWebStream, 0, false, kPatch32, AtFirstCount, 2, 1},
    {"old stream: header size past the end", kArchiveWriterZanthWebStream, 0, false, kPatch32, AtHeaderSizeField, 1 << 30, 1},
    {"raw stream: a directory count the bytes cannot hold", kArchiveWriterZanthRaw, 0, false, kPatch32, AtOldDirectoryCount, 0x20000000, 1},
    {"old archive: version 4", kArchiveWriterZanthArchive, 0, false, kPatch32, AtZanthArchiveVersion, 4, -1},
    {"old archive: N + 1 wraps in 32 bits", kArchiveWriterZanthArchive, 0, false, kPatch32, AtBlockCount, 0xFFFFFFFF, 1},
    {"old archive: a node count the bytes cannot hold", kArchiveWriterZanthArchive, 0, false, kPatch32, AtNodeCount, 0x10000000, 1},
    {"old archive: body past the end", kArchiveWriterZanthArchive, 0, false, kPatch64, AtZanthArchiveBodyPosition, 1ull << 40, 1},
};
} // namespace

TEST_F(ArchiveTest, DamagedArchivesFailWithTheirOutcome)
{
    for (const DamageCase& c : kDamageCases)
    {
        SCOPED_TRACE(c.name);
        ArchiveWriter writer;
        AddSampleNodes(writer);
        ArchiveWriterBlockRun run;
        run.kind = c.layout == kArchiveWriterZanthRaw ? 0 : 2;
        run.streamed = c.layout == kArchiveWriterZanthWebStream || c.layout == kArchiveWriterZanthRaw;
        writer.Options().runs.assign(1, run);
        writer.Options().layout = c.layout;
        writer.Options().blocksInfoKind = c.blocksInfoKind;
        writer.Options().blocksInfoAtTheEnd = c.blocksInfoAtTheEnd;
        std::vector<uint8_t> bytes = writer.Write();
        uint64_t at = c.position(writer.GetLayout());
        switch (c.damage)
        {
            case kPatch32: PatchBigEndian32(bytes, at, static_cast<uint32_t>(c.value)); break;
            case kPatch64: PatchBigEndian64(bytes, at, c.value); break;
            case kTruncate: bytes.resize(static_cast<size_t>(at)); break;
            case kOrFlags: bytes[static_cast<size_t>(at) + 3] ^= static_cast<uint8_t>(c.value); break;
        }
        std::string path = m_Folder / "damaged.zanth3d";
        ASSERT_TRUE(archivetest::WriteBytes(path, bytes));
        LogCapture capture;
        ArchiveStorageReader* reader = ZANTH_NEW(ArchiveStorageReader, kMemFile)();
        EXPECT_EQ(reader->Initialize(path.c_str(), 0), c.outcome);
        // Only a refusal is reported by the reader itself.
        EXPECT_EQ(capture.Contains("Unable to read header from archive file: " + path), c.outcome == -1);
        char buffer[8];
        uint64_t got = 5;
        EXPECT_FALSE(reader->Read(0, sizeof(buffer), buffer, &got));
        EXPECT_EQ(got, 0u);
        EXPECT_EQ(reader->GetNodeCount(), 0u);
        reader->Release();
    }
}

namespace
{
// The bytes of an archive of one node "n" holding the data, in blocks of one kind and chunk size;
// the writer keeps the layout.
std::vector<uint8_t> WriteOneNodeArchive(ArchiveWriter& writer, const std::vector<uint8_t>& data, uint32_t kind,
                                         uint32_t chunkSize)
{
    writer.AddNode("n", 0, data.data(), data.size());
    ArchiveWriterBlockRun run;
    run.kind = kind;
    run.chunkSize = chunkSize;
    writer.Options().runs.assign(1, run);
    return writer.Write();
}
} // namespace

TEST_F(ArchiveTest, DamagedBlocksFailTheReadAndShortOnesShortenIt)
{
    std::vector<uint8_t> data = MakeCompressibleArchiveTestData(200000, 17);
    ArchiveWriter writer;
    std::vector<uint8_t> bytes = WriteOneNodeArchive(writer, data, 2, 100000);
    const ArchiveWriterLayout layout = writer.GetLayout();
    ASSERT_EQ(layout.blocks.size(), 2u);

    struct Case
    {
        const char* name;
        bool truncate;
        bool readResult;
        uint64_t bytesRead;
    };
    const Case cases[] = {{"a second block cut short", true, true, 100000}, {"a second block of noise", false, false, 100000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> damaged = bytes;
        uint64_t second = layout.blocks[1].storedPosition;
        if (c.truncate)
            damaged.resize(static_cast<size_t>(second + layout.blocks[1].compressedSize / 2));
        else
            memset(damaged.data() + second, 0xEE, layout.blocks[1].compressedSize);
        std::string path = m_Folder / "blocks.zanth3d";
        ASSERT_TRUE(archivetest::WriteBytes(path, damaged));
        ArchiveStorageReader* reader = ZANTH_NEW(ArchiveStorageReader, kMemFile)();
        ASSERT_EQ(reader->Initialize(path.c_str(), 0), 0);
        std::string out(data.size(), '\0');
        uint64_t got = 0;
        EXPECT_EQ(reader->Read(0, out.size(), out.data(), &got), c.readResult);
        EXPECT_EQ(got, c.bytesRead);
        EXPECT_EQ(out.substr(0, 100000), AsText(data).substr(0, 100000));
        // The failed load left no block behind: the next read fails the same way.
        EXPECT_EQ(reader->Read(150000, 10, out.data(), &got), c.readResult);
        reader->Release();
    }
}

// A block that yields fewer bytes than it claims ends the read there: the bytes after it would
// belong at the claimed size's end, so the read answers only what stands at its right place.
TEST_F(ArchiveTest, AReadEndsAtABlockThatYieldsFewerBytesThanItClaims)
{
    std::vector<uint8_t> data = MakeIncompressibleArchiveTestData(100000, 23);
    ArchiveWriter writer;
    std::vector<uint8_t> bytes = WriteOneNodeArchive(writer, data, 0, 50000);
    ASSERT_EQ(writer.GetLayout().blocks.size(), 2u);
    // The first plain block claims 60000 decoded bytes and stores 50000: the second now begins at
    // 60000 of the stream.
    PatchBigEndian32(bytes, writer.GetLayout().blockCountPosition + 4, 60000);
    std::string path = m_Folder / "short.zanth3d";
    ASSERT_TRUE(archivetest::WriteBytes(path, bytes));
    ArchiveStorageReader* reader = ZANTH_NEW(ArchiveStorageReader, kMemFile)();
    ASSERT_EQ(reader->Initialize(path.c_str(), 0), 0);
    ASSERT_EQ(reader->GetUncompressedSize(), 110000u);

    std::string out(110000, '\0');
    uint64_t got = 0;
    EXPECT_TRUE(reader->Read(0, out.size(), out.data(), &got));
    EXPECT_EQ(got, 50000u);
    EXPECT_EQ(out.substr(0, 50000), AsText(data).substr(0, 50000));
    EXPECT_EQ(out.substr(50000), std::string(60000, '\0'));
    // From inside the short block: what it stores, then nothing.
    EXPECT_TRUE(reader->Read(40000, 30000, out.data(), &got));
    EXPECT_EQ(got, 10000u);
    // The second block itself reads at its claimed place.
    EXPECT_TRUE(reader->Read(60000, 50000, out.data(), &got));
    EXPECT_EQ(got, 50000u);
    EXPECT_EQ(out.substr(0, 50000), AsText(data).substr(50000, 50000));
    reader->Release();
}

namespace
{
// The most address space the process has ever mapped, in KiB: memory asked for and never touched
// shows here, where the resident size would not see it.
uint64_t PeakAddressSpaceKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
    {
        if (line.compare(0, 7, "VmPeak:") == 0)
            return std::stoull(line.substr(7));
    }
    return 0;
}
} // namespace

TEST_F(ArchiveTest, ABlockThatClaimsMoreThanItsStoredBytesCanHoldAsksForNoMemory)
{
    // Outside input names a block's sizes: a few stored bytes that claim gigabytes, or stored
    // bytes that run far past the end of the file, are damage found before any memory is asked
    // for. A child measures its own peak of address space around the read.
    std::vector<uint8_t> data = MakeCompressibleArchiveTestData(200000, 19);
    struct Case
    {
        const char* name;
        // Which size of the first block entry is patched: 0 the decoded, 4 the stored.
        uint64_t fieldOffset;
        uint32_t value;
        bool readResult;
    };
    const Case cases[] = {
        {"an lz4 block claiming 4 GiB decoded", 0, 0xFFFFFF00u, false},
        {"an lz4 block whose 2 GiB of stored bytes run past the file", 4, 0x7FFFFF00u, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ArchiveWriter writer;
        std::vector<uint8_t> bytes = WriteOneNodeArchive(writer, data, 2, 1 << 20);
        ASSERT_EQ(writer.GetLayout().blocks.size(), 1u);
        PatchBigEndian32(bytes, writer.GetLayout().blockCountPosition + 4 + c.fieldOffset, c.value);
        std::string path = m_Folder / "claims.zanth3d";
        ASSERT_TRUE(archivetest::WriteBytes(path, bytes));

        ChildProcessResult result = RunInChildProcess([&] {
            ArchiveStorageReader* reader = ZANTH_NEW(ArchiveStorageReader, kMemFile)();
            if (reader->Initialize(path.c_str(), 0) != 0)
            {
                printf("no open\n");
                return;
            }
            std::string out(1000, '\0');
            uint64_t got = 0;
            uint64_t before = PeakAddressSpaceKiB();
            bool read = reader->Read(0, out.size(), out.data(), &got);
            uint64_t grown = PeakAddressSpaceKiB() - before;
            printf("read %d got %llu grown %s\n", read ? 1 : 0, static_cast<unsigned long long>(got),
                   grown < (256u << 10) ? "little" : "by gigabytes");
            reader->Release();
        });
        ASSERT_TRUE(result.exited) << result.standardError;
        EXPECT_EQ(result.standardOutput, std::string("read ") + (c.readResult ? "1" : "0") + " got 0 grown little\n");
    }
}

TEST(ArchiveSignature, OnlyAWholeSignatureWithItsZeroByteCounts)
{
    struct Row
    {
        std::string bytes;
        bool expected;
    };
    const Row rows[] = {
        {std::string("ZanthFS\0\0\0\0\6", 12), true},
        {std::string("ZanthWeb\0", 9), true},
        {std::string("ZanthRaw\0", 9), true},
        {std::string("ZanthArchive\0rest", 17), true},
        // The zero byte has not arrived yet, or another name follows the prefix.
        {std::string("ZanthFS", 7), false},
        {std::string("ZanthFSX\0", 9), false},
        {std::string("zanthfs\0", 8), false},
        {std::string("<html>\0", 7), false},
        {std::string(), false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.expected, IsArchiveSignature(row.bytes.data(), row.bytes.size())) << row.bytes;
    EXPECT_FALSE(IsArchiveSignature(nullptr, 8));
}
