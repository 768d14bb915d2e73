#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/Testing/FileTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace filetest;

namespace
{
const char* const kCleanupMessageFormat =
    "Unable to cleanup copied data after failed file move operation from '%s' to '%s'.";

std::string Format(const char* format, const std::string& a, const std::string& b, const std::string& c = "")
{
    char buffer[4096];
    snprintf(buffer, sizeof(buffer), format, a.c_str(), b.c_str(), c.c_str());
    return buffer;
}
} // namespace

// The tests mount a fault-injecting backend under "faulty:" beside the local disk.
class FileCopyMoveTest : public FileSystemTest
{
protected:
    void SetUp() override
    {
        FileSystemTest::SetUp();
        ASSERT_TRUE(GetFileSystem()->MountBackend(&m_Faulty));
    }
    void TearDown() override
    {
        GetFileSystem()->UnmountBackend(&m_Faulty);
        FileSystemTest::TearDown();
    }

    FaultInjectingFileSystem m_Faulty{"faulty:"};
};

TEST_F(FileCopyMoveTest, CopyBetweenBackendsStreamsInPiecesOf64KiB)
{
    struct Case
    {
        size_t size;
        int reads;
    };
    // One read per buffer of the exact file size or of 64 KiB; the loop stops once all arrived.
    const Case cases[] = {{0, 0}, {1, 1}, {65535, 1}, {65536, 1}, {65537, 2}, {200000, 4}};
    for (const Case& c : cases)
    {
        std::string name = "faulty:/f" + std::to_string(c.size);
        m_Faulty.files[name] = PatternBytes(c.size);
        std::string destination = m_Folder / ("copy" + std::to_string(c.size));
        m_Faulty.readCalls = 0;
        FileEntry from(name.c_str());
        FileEntry to(destination.c_str());
        EXPECT_TRUE(from.Copy(to, 0)) << c.size;
        EXPECT_EQ(ReadFileForTest(destination), m_Faulty.files[name]) << c.size;
        EXPECT_TRUE(ExistsForTest(destination)) << c.size;
        EXPECT_EQ(m_Faulty.readCalls, c.reads) << c.size;
    }

    std::string local = m_Folder / "local";
    ASSERT_TRUE(WriteFileForTest(local, PatternBytes(70000)));
    FileEntry from(local.c_str());
    FileEntry to("faulty:/fromdisk");
    EXPECT_TRUE(from.Copy(to, 0));
    EXPECT_EQ(m_Faulty.files["faulty:/fromdisk"], PatternBytes(70000));
}

TEST_F(FileCopyMoveTest, StreamedCopyOfASourceThatEndsEarlyFailsInsteadOfSpinning)
{
    m_Faulty.files["faulty:/short"] = "abc";
    m_Faulty.extraReportedSize = 10;
    FileEntry from("faulty:/short");
    FileEntry to((m_Folder / "short").c_str());
    EXPECT_FALSE(from.Copy(to, 0));
}

TEST_F(FileCopyMoveTest, FailedWriteEndsTheCopyWithFalse)
{
    std::string local = m_Folder / "big";
    ASSERT_TRUE(WriteFileForTest(local, PatternBytes(100000)));
    m_Faulty.writeLimit = 70000;
    FileEntry from(local.c_str());
    FileEntry to("faulty:/big");
    EXPECT_FALSE(from.Copy(to, 0));
}

TEST_F(FileCopyMoveTest, DirectoryTreeIsCopiedAndReplacesFilesInTheWay)
{
    std::string source = m_Folder / "tree";
    ASSERT_EQ(mkdir(source.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((source + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((source + "/empty").c_str(), 0755), 0);
    ASSERT_TRUE(WriteFileForTest(source + "/a", "alpha"));
    ASSERT_TRUE(WriteFileForTest(source + "/sub/b", "beta"));
    m_Faulty.directories.insert("faulty:/tree");
    m_Faulty.files["faulty:/tree/a"] = "stale contents that are longer";

    FileEntry from(source.c_str());
    FileEntry to("faulty:/tree");
    EXPECT_TRUE(from.Copy(to, 0));
    EXPECT_EQ(m_Faulty.files["faulty:/tree/a"], "alpha");
    EXPECT_EQ(m_Faulty.files["faulty:/tree/sub/b"], "beta");
    EXPECT_EQ(m_Faulty.directories.count("faulty:/tree/sub"), 1u);
    EXPECT_EQ(m_Faulty.directories.count("faulty:/tree/empty"), 1u);

    // And back onto the disk, into a folder that does not exist yet.
    std::string back = m_Folder / "back";
    FileEntry fromFaulty("faulty:/tree");
    FileEntry toDisk(back.c_str());
    EXPECT_TRUE(fromFaulty.Copy(toDisk, 0));
    EXPECT_EQ(ReadFileForTest(back + "/sub/b"), "beta");
    EXPECT_TRUE(IsDirectoryForTest(back + "/empty"));
}

TEST_F(FileCopyMoveTest, CopyOntoItselfOrIntoItsOwnSubtreeIsRefusedAndLosesNothing)
{
    std::string folder = m_Folder / "folder";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((folder + "/inner").c_str(), 0755), 0);
    ASSERT_TRUE(WriteFileForTest(folder + "/file", "precious"));
    ASSERT_EQ(symlink(folder.c_str(), (m_Folder / "alias").c_str()), 0);

    struct Case
    {
        std::string source;
        std::string destination;
        uint32_t options;
    };
    const Case cases[] = {
        {folder + "/file", folder + "/file", 0},
        {folder + "/file", folder + "/file", 1},
        {folder + "/file", m_Folder / "alias/file", 1},
        {folder + "/file", folder, 1},
        {folder, folder, 1},
        {folder, folder + "/inner/copy", 0},
        {folder, m_Folder / "alias/inner/copy", 0},
        {folder + "/inner", folder, 1},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        FileEntry from(c.source.c_str());
        FileEntry to(c.destination.c_str());
        EXPECT_FALSE(from.Copy(to, c.options)) << c.source << " -> " << c.destination;
        EXPECT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(ReadFileForTest(folder + "/file"), "precious") << c.source << " -> " << c.destination;
        EXPECT_TRUE(IsDirectoryForTest(folder + "/inner"));
        EXPECT_FALSE(ExistsForTest(folder + "/inner/copy"));
    }

    // Moving onto itself through the copying path deletes neither side.
    FileEntry from((folder + "/file").c_str());
    FileEntry to((m_Folder / "alias/file").c_str());
    EXPECT_FALSE(from.MoveByCopy(to, 0));
    EXPECT_EQ(ReadFileForTest(folder + "/file"), "precious");
}

TEST_F(FileCopyMoveTest, DirectoryCopyDoesNotFollowALinkBackIntoTheSource)
{
    std::string source = m_Folder / "src";
    ASSERT_EQ(mkdir(source.c_str(), 0755), 0);
    ASSERT_TRUE(WriteFileForTest(source + "/file", "x"));
    ASSERT_EQ(symlink(source.c_str(), (source + "/loop").c_str()), 0);
    LogCapture log;
    FileEntry from(source.c_str());
    FileEntry to((m_Folder / "dst").c_str());
    EXPECT_TRUE(from.Copy(to, 0));
    EXPECT_EQ(ReadFileForTest(m_Folder / "dst/file"), "x");
    EXPECT_FALSE(ExistsForTest(m_Folder / "dst/loop")) << "the link back is left out";
    EXPECT_EQ(log.Entries().size(), 1u);
}

TEST_F(FileCopyMoveTest, MoveWithinOneBackendIsThePlainBackendMove)
{
    m_Faulty.files["faulty:/a"] = "content";
    FileEntry from("faulty:/a");
    FileEntry to("faulty:/b");
    EXPECT_TRUE(from.Move(to, 0));
    EXPECT_EQ(m_Faulty.moves, (std::vector<std::string>{"faulty:/a -> faulty:/b"}));
    EXPECT_EQ(m_Faulty.files["faulty:/b"], "content");
}

TEST_F(FileCopyMoveTest, MoveAcrossBackendsCopiesThenDeletesTheSource)
{
    std::string source = m_Folder / "file";
    ASSERT_TRUE(WriteFileForTest(source, "travelling"));
    FileEntry from(source.c_str());
    FileEntry to("faulty:/file");
    EXPECT_TRUE(from.Move(to, 0));
    EXPECT_EQ(from.error, kFileSystemErrorDifferentBackend);
    EXPECT_EQ(m_Faulty.files["faulty:/file"], "travelling");
    EXPECT_FALSE(ExistsForTest(source));
}

TEST_F(FileCopyMoveTest, DirectoryMoveAcrossBackendsFirstMovesTheSourceAsideWhenItCan)
{
    m_Faulty.directories.insert("faulty:/dir");
    m_Faulty.files["faulty:/dir/x"] = "ex";
    std::string destination = m_Folder / "dir";
    FileEntry from("faulty:/dir");
    FileEntry to(destination.c_str());
    EXPECT_TRUE(from.Move(to, 0));
    EXPECT_EQ(m_Faulty.moves, (std::vector<std::string>{"faulty:/dir -> faulty:/dir.tmp"}));
    EXPECT_EQ(m_Faulty.directories.count("faulty:/dir.tmp"), 0u) << "the moved-aside source was deleted";
    EXPECT_EQ(m_Faulty.directories.count("faulty:/dir"), 0u);
    EXPECT_EQ(ReadFileForTest(destination + "/x"), "ex");
}

TEST_F(FileCopyMoveTest, FailedSourceDeleteTakesTheCopyBackAndAnswersFalse)
{
    std::string source = m_Folder / "file";
    ASSERT_TRUE(WriteFileForTest(source, "stays"));
    m_Faulty.failDelete.insert("faulty:/stuck");
    m_Faulty.files["faulty:/stuck"] = "stays";
    FileEntry from("faulty:/stuck");
    FileEntry to((m_Folder / "copy").c_str());
    EXPECT_FALSE(from.Move(to, 0));
    EXPECT_FALSE(ExistsForTest(m_Folder / "copy")) << "the copy at the destination is deleted again";
    EXPECT_EQ(m_Faulty.files["faulty:/stuck"], "stays");
}

TEST_F(FileCopyMoveTest, FailedCopyWhoseCleanupFailsLogsTheCleanupMessage)
{
    std::string source = m_Folder / "big";
    ASSERT_TRUE(WriteFileForTest(source, PatternBytes(1000)));
    m_Faulty.writeLimit = 10;
    m_Faulty.failDelete.insert("faulty:/big");
    LogCapture log;
    FileEntry from(source.c_str());
    FileEntry to("faulty:/big");
    EXPECT_FALSE(from.Move(to, 0));
    EXPECT_EQ(log.Count(Format(kCleanupMessageFormat, source, "faulty:/big")), 1);
    EXPECT_EQ(ReadFileForTest(source), PatternBytes(1000));
}

TEST_F(FileCopyMoveTest, MoveWithBackupKeepsTheOldDestinationUntilTheMoveSucceeds)
{
    std::string source = m_Folder / "new";
    ASSERT_TRUE(WriteFileForTest(source, "new contents"));
    m_Faulty.files["faulty:/target"] = "old contents";
    FileEntry from(source.c_str());
    FileEntry to("faulty:/target");
    EXPECT_TRUE(from.Move(to, 2));
    EXPECT_EQ(m_Faulty.moves, (std::vector<std::string>{"faulty:/target -> faulty:/target.bak"}));
    EXPECT_EQ(m_Faulty.flags["faulty:/target.bak"], 3u);
    EXPECT_EQ(m_Faulty.files.count("faulty:/target.bak"), 0u) << "the backup is deleted after the move";
    EXPECT_EQ(m_Faulty.files["faulty:/target"], "new contents");
}

TEST_F(FileCopyMoveTest, FailedMoveWithBackupRestoresTheOldDestination)
{
    std::string source = m_Folder / "new";
    ASSERT_TRUE(WriteFileForTest(source, PatternBytes(5000)));
    m_Faulty.files["faulty:/target"] = "old contents";
    m_Faulty.writeLimit = 100;
    FileEntry from(source.c_str());
    FileEntry to("faulty:/target");
    EXPECT_FALSE(from.Move(to, 2));
    EXPECT_EQ(m_Faulty.files["faulty:/target"], "old contents");
    EXPECT_EQ(m_Faulty.files.count("faulty:/target.bak"), 0u);
    EXPECT_TRUE(ExistsForTest(source));
}

TEST_F(FileCopyMoveTest, BackupThatCannotBeRestoredIsReportedWhereItLies)
{
    std::string source = m_Folder / "new";
    ASSERT_TRUE(WriteFileForTest(source, PatternBytes(5000)));
    m_Faulty.files["faulty:/target"] = "old contents";
    m_Faulty.writeLimit = 100;
    m_Faulty.failMoveFrom.insert("faulty:/target.bak");
    LogCapture log;
    FileEntry from(source.c_str());
    FileEntry to("faulty:/target");
    EXPECT_FALSE(from.Move(to, 2));
    std::string expected = Format(
        "Error while rolling data back after failed file move operation from '%s' to '%s'. Backup is located at '%s'",
        source, "faulty:/target", "faulty:/target.bak");
    ASSERT_EQ(log.Count(expected), 1);
    for (const CapturedLogEntry& entry : log.Entries())
    {
        if (entry.message == expected)
        {
            EXPECT_EQ(entry.mode, 17u);
        }
    }
    EXPECT_EQ(m_Faulty.files["faulty:/target.bak"], "old contents");
}

TEST_F(FileCopyMoveTest, BackupThatCannotBeDeletedAfterASuccessfulMoveIsLogged)
{
    std::string source = m_Folder / "new";
    ASSERT_TRUE(WriteFileForTest(source, "fresh"));
    m_Faulty.files["faulty:/target"] = "old";
    m_Faulty.failDelete.insert("faulty:/target.bak");
    LogCapture log;
    FileEntry from(source.c_str());
    FileEntry to("faulty:/target");
    EXPECT_TRUE(from.Move(to, 2));
    EXPECT_EQ(log.Count(Format("Unable to delete backup after file move operation from '%s' to '%s'.", source,
                               "faulty:/target")),
              1);
}

TEST_F(FileCopyMoveTest, FailedDeleteOfAMovedDirectoryRestoresOnlyWhatIsMissing)
{
    // The backend cannot move, so the source itself is deleted after the copy; that delete fails
    // half way, and the restore puts back the missing file without writing over the one still there.
    m_Faulty.moveSupported = false;
    m_Faulty.directories.insert("faulty:/dir");
    m_Faulty.files["faulty:/dir/gone"] = "gone original";
    m_Faulty.files["faulty:/dir/kept"] = "kept original";
    m_Faulty.failDelete.insert("faulty:/dir");
    m_Faulty.eraseWhenDeleteFails.insert("faulty:/dir/gone");
    std::string destination = m_Folder / "dir";

    LogCapture log;
    FileEntry from("faulty:/dir");
    FileEntry to(destination.c_str());
    EXPECT_FALSE(from.Move(to, 0));
    EXPECT_EQ(m_Faulty.files["faulty:/dir/gone"], "gone original");
    EXPECT_EQ(m_Faulty.files["faulty:/dir/kept"], "kept original");
    EXPECT_EQ(m_Faulty.openedForWriting, (std::vector<std::string>{"faulty:/dir/gone"}));
    EXPECT_EQ(ReadFileForTest(destination + "/kept"), "kept original") << "the copy stays as the backup";
    EXPECT_EQ(log.Entries().size(), 0u) << "the restore succeeded";
}

TEST_F(FileCopyMoveTest, EntriesWithoutBackendNeverCopyOrMove)
{
    FileEntry empty;
    FileEntry other((m_Folder / "x").c_str());
    EXPECT_FALSE(empty.Copy(other, 0));
    EXPECT_FALSE(other.Copy(empty, 0));
    EXPECT_FALSE(empty.Move(other, 0));
    EXPECT_FALSE(empty.MoveByCopy(other, 0));
}
