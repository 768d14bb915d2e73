// The archive reader behind the file layer: the handler's mounts, the packed data archive chained
// in front of the data folder, and the opener the start-up table installs.

#include "Runtime/AssetBundles/Archive/ArchiveStorageReader.h"

#include "Runtime/AssetBundles/Archive/Testing/ArchiveTestSupport.h"
#include "Runtime/Files/ArchiveFileSystemHandler.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using archivetest::ArchiveTest;
using archivetest::AsText;
using archivetest::ReadThroughFileSystem;

namespace
{
// A data folder's packed archive: the managers, a level and a shared file, streamed and chunked.
ArchiveWriter& MakeDataArchiveWriter(ArchiveWriter& writer, const std::vector<uint8_t>& managers,
                                     const std::vector<uint8_t>& level, const std::vector<uint8_t>& shared)
{
    writer.AddNode("globalgamemanagers", kStorageNodeSerializedFile, managers.data(), managers.size());
    writer.AddNode("level0", kStorageNodeSerializedFile, level.data(), level.size());
    writer.AddNode("sharedassets0.assets", kStorageNodeSerializedFile, shared.data(), shared.size());
    ArchiveWriterBlockRun lz4;
    lz4.kind = 2;
    lz4.chunkSize = 65536;
    lz4.length = managers.size() + level.size();
    ArchiveWriterBlockRun lzma;
    lzma.kind = 1;
    lzma.streamed = true;
    writer.Options().runs = {lz4, lzma};
    return writer;
}
} // namespace

class ArchiveOpenerTest : public ArchiveTest
{
protected:
    void SetUp() override
    {
        ArchiveTest::SetUp();
        m_Previous = GetArchiveStorageReaderOpener();
        InstallArchiveStorageReaderOpener();
    }
    void TearDown() override
    {
        SetArchiveStorageReaderOpener(m_Previous);
        ArchiveTest::TearDown();
    }

    ArchiveStorageReaderOpener m_Previous = nullptr;
};

TEST_F(ArchiveOpenerTest, TheHandlerServesAMountedArchiveFilesNodes)
{
    std::vector<uint8_t> managers = MakeCompressibleArchiveTestData(150000, 1);
    std::vector<uint8_t> level = MakeIncompressibleArchiveTestData(20000, 2);
    std::vector<uint8_t> shared = MakeCompressibleArchiveTestData(90000, 3);
    ArchiveWriter writer;
    std::string path = WriteArchive(MakeDataArchiveWriter(writer, managers, level, shared), "bundle.zanth3d");

    ArchiveFileSystemHandler handler("/game/Data/");
    ASSERT_TRUE(handler.MountArchiveFile(path.c_str(), nullptr));
    EXPECT_FALSE(handler.MountArchiveFile(path.c_str(), nullptr));
    struct Case
    {
        const char* path;
        const std::vector<uint8_t>* bytes;
    };
    const Case cases[] = {{"/game/Data/globalgamemanagers", &managers}, {"globalgamemanagers", &managers},
                          {"level0", &level}, {"/game/Data/sharedassets0.assets", &shared}};
    for (const Case& c : cases)
    {
        FileEntry entry(c.path, &handler);
        EXPECT_EQ(handler.Size(entry), c.bytes->size()) << c.path;
        EXPECT_EQ(ReadThroughFileSystem(entry), AsText(*c.bytes)) << c.path;
    }

    // A node read at its end answers true with nothing; a seek to the end is refused.
    FileHandle handle;
    ASSERT_TRUE(handle.Open(FileEntry("level0", &handler), kFileOpenRead, 0));
    char byte;
    uint64_t got = 9;
    EXPECT_TRUE(handle.ReadAt(level.size(), 1, &byte, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(handle.Seek(0, kFileSeekEnd));
    EXPECT_TRUE(handle.Seek(1, kFileSeekEnd));
    EXPECT_TRUE(handle.Read(1, &byte, &got));
    EXPECT_EQ(static_cast<uint8_t>(byte), level.back());
    EXPECT_TRUE(handle.Close());
    EXPECT_TRUE(handler.UnmountArchiveFile(path.c_str()));
    EXPECT_FALSE(handler.HasReaders());
}

TEST_F(ArchiveOpenerTest, MemoryArchivesMountUnderTheirNumbers)
{
    ArchiveWriter first;
    first.AddNode("one/file", 0, "from the first");
    std::vector<uint8_t> firstBytes = first.Write();
    ArchiveWriter second;
    second.AddNode("two/file", 0, "from the second");
    second.Options().blocksInfoAtTheEnd = true;
    std::vector<uint8_t> secondBytes = second.Write();

    ArchiveFileSystemHandler handler("archive:");
    EXPECT_TRUE(handler.MountMemoryArchive(firstBytes.data(), firstBytes.size(), false));
    EXPECT_TRUE(handler.MountMemoryArchive(secondBytes.data(), secondBytes.size(), false));
    EXPECT_FALSE(handler.MountMemoryArchive(secondBytes.data(), secondBytes.size(), false));
    EXPECT_EQ(ReadThroughFileSystem(FileEntry("archive:/one/file", &handler)), "from the first");
    EXPECT_EQ(ReadThroughFileSystem(FileEntry("archive:/two/file", &handler)), "from the second");
    EXPECT_TRUE(handler.UnmountMemoryArchive(firstBytes.data()));
    EXPECT_EQ(ReadThroughFileSystem(FileEntry("archive:/one/file", &handler)), "<no open>");
    EXPECT_EQ(ReadThroughFileSystem(FileEntry("archive:/two/file", &handler)), "from the second");

    // Bytes that hold no archive mount nothing and are not kept.
    std::string noise = "not an archive at all";
    EXPECT_FALSE(handler.MountMemoryArchive(noise.data(), noise.size(), false));
}

TEST_F(ArchiveOpenerTest, TheDataArchiveChainServesTheArchiveBeforeTheDisk)
{
    std::string dataFolder = m_Folder / "Game_Data";
    ASSERT_EQ(mkdir(dataFolder.c_str(), 0755), 0);
    std::vector<uint8_t> managers = MakeCompressibleArchiveTestData(120000, 4);
    std::vector<uint8_t> level = MakeCompressibleArchiveTestData(70000, 5);
    std::vector<uint8_t> shared = MakeIncompressibleArchiveTestData(40000, 6);
    ArchiveWriter writer;
    MakeDataArchiveWriter(writer, managers, level, shared);
    std::string archivePath = dataFolder + "/data.zanth3d";
    ASSERT_TRUE(writer.WriteToPath(archivePath));
    ASSERT_TRUE(filetest::WriteFileForTest(dataFolder + "/level0", "the disk's copy loses"));
    ASSERT_TRUE(filetest::WriteFileForTest(dataFolder + "/diskonly.txt", "only on disk"));

    ASSERT_TRUE(GetFileSystem()->MountDataArchive(dataFolder.c_str(), archivePath.c_str()));
    EXPECT_EQ(ReadThroughFileSystem(FileEntry((dataFolder + "/globalgamemanagers").c_str())), AsText(managers));
    EXPECT_EQ(ReadThroughFileSystem(FileEntry((dataFolder + "/level0").c_str())), AsText(level));
    EXPECT_EQ(ReadThroughFileSystem(FileEntry((dataFolder + "/sharedassets0.assets").c_str())), AsText(shared));
    EXPECT_EQ(ReadThroughFileSystem(FileEntry((dataFolder + "/diskonly.txt").c_str())), "only on disk");
}

TEST(ArchiveStartup, TheStartupTableInstallsTheOpener)
{
    ChildProcessResult result = RunInChildProcess([] {
        SetArchiveStorageReaderOpener(nullptr);
        ExecuteRuntimeInitializations();
        printf("%s", GetArchiveStorageReaderOpener() == &OpenArchiveStorageReader ? "installed" : "missing");
    });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.standardOutput, "installed");
}

// The sample data folder that archive-writer makes holds serialized files; CTest runs the command
// and points this test at the folder. Run alone, without the folder, it has nothing to read.
TEST_F(ArchiveOpenerTest, TheSampleDataArchiveServesTheSerializedFilesItWasMadeFrom)
{
    const char* folder = getenv("ZANTH_ARCHIVE_SAMPLE_DATA");
    if (folder == nullptr)
        GTEST_SKIP() << "ZANTH_ARCHIVE_SAMPLE_DATA names no sample data folder";
    std::string dataFolder = folder;
    ASSERT_TRUE(GetFileSystem()->MountDataArchive(dataFolder.c_str(), (dataFolder + "/data.zanth3d").c_str()));
    for (const char* name : {"globalgamemanagers", "level0", "sharedassets0.assets"})
    {
        std::string loose = filetest::ReadFileForTest(dataFolder + "/loose/" + name);
        ASSERT_GT(loose.size(), 20u) << name;
        std::string served = ReadThroughFileSystem(FileEntry((dataFolder + "/" + name).c_str()));
        EXPECT_EQ(served, loose) << name;
        // A serialized file's header: its stored file size (big-endian, bytes 4-7) is its length.
        uint32_t storedSize = (uint32_t(uint8_t(served[4])) << 24) | (uint32_t(uint8_t(served[5])) << 16) |
                              (uint32_t(uint8_t(served[6])) << 8) | uint32_t(uint8_t(served[7]));
        EXPECT_EQ(storedSize, served.size()) << name;
    }
}
