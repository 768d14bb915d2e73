#include "Runtime/Files/ChainFileSystem.h"

#include "Runtime/Files/Testing/FileTestSupport.h"
#include "Runtime/Files/Testing/InMemoryArchiveTestSupport.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Utilities/PathUtilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <string>
#include <vector>

using filetest::FaultInjectingFileSystem;

TEST(ChainFileSystem, AsksTheMemberAddedLastFirst)
{
    FaultInjectingFileSystem first("x:");
    FaultInjectingFileSystem second("x:");
    first.files["x:/both"] = "first";
    second.files["x:/both"] = "second";
    first.files["x:/onlyfirst"] = "1";
    first.directories.insert("x:/dir");

    ChainFileSystem chain;
    chain.Add(&first);
    chain.Add(&second);

    FileEntry both("x:/both", &chain);
    EXPECT_EQ(both.GetBackend(), &chain);
    FileHandle handle;
    ASSERT_TRUE(handle.Open(both, kFileOpenRead, 0));
    // The member that opened the file holds the entry from then on.
    EXPECT_EQ(handle.entry.GetBackend(), &second);
    char bytes[8] = {};
    uint64_t got = 0;
    handle.Read(8, bytes, &got);
    EXPECT_EQ(std::string(bytes, static_cast<size_t>(got)), "second");
    handle.Close();

    FileEntry onlyFirst("x:/onlyfirst", &chain);
    EXPECT_TRUE(chain.Exists(onlyFirst));
    EXPECT_EQ(chain.Size(onlyFirst), 1u);
    FileEntry dir("x:/dir", &chain);
    EXPECT_TRUE(chain.IsDirectory(dir));
    FileEntry missing("x:/missing", &chain);
    EXPECT_FALSE(chain.Exists(missing));
    EXPECT_EQ(chain.Size(missing), 0u);
    EXPECT_STREQ(chain.GetName(), "Chain");
}

TEST(ChainFileSystem, ListingsAppendEveryMemberLastAddedFirst)
{
    FaultInjectingFileSystem disk("x:");
    FaultInjectingFileSystem archive("x:");
    disk.directories.insert("x:/data");
    disk.files["x:/data/disk"] = "d";
    archive.directories.insert("x:/data");
    archive.files["x:/data/archived"] = "a";

    ChainFileSystem chain;
    chain.Add(&disk);
    chain.Add(&archive);
    FileEntry data("x:/data", &chain);
    FileInfoList list;
    ASSERT_TRUE(chain.Enumerate(data, list, false, 0));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list[0].path, "x:/data/archived");
    EXPECT_STREQ(list[1].path, "x:/data/disk");

    FileEntry nowhere("x:/nowhere", &chain);
    EXPECT_FALSE(chain.Enumerate(nowhere, list, false, 0));
}

TEST(ChainFileSystem, RemoveTakesOutEveryOccurrence)
{
    FaultInjectingFileSystem a("a:");
    FaultInjectingFileSystem b("b:");
    ChainFileSystem chain;
    chain.Add(&a);
    chain.Add(&b);
    chain.Add(&a);
    EXPECT_EQ(chain.Remove(&a), 1u);
    ASSERT_EQ(chain.GetMembers().size(), 1u);
    EXPECT_EQ(chain.GetMembers()[0], &b);
    EXPECT_EQ(chain.Remove(&a), 1u);
    chain.Set(&a);
    ASSERT_EQ(chain.GetMembers().size(), 1u);
    EXPECT_EQ(chain.GetMembers()[0], &a);
    chain.Clear();
    EXPECT_TRUE(chain.GetMembers().empty());
    FileEntry entry("a:/x", &chain);
    EXPECT_FALSE(chain.CanHandlePath("a:/x"));
    EXPECT_FALSE(chain.Open(entry, kFileOpenRead, 0));
}

TEST(ChainFileSystem, ActionsStopAtTheFirstMemberThatSucceeds)
{
    FaultInjectingFileSystem first("x:");
    FaultInjectingFileSystem second("x:");
    first.files["x:/f"] = "1";
    second.files["x:/f"] = "2";
    ChainFileSystem chain;
    chain.Add(&first);
    chain.Add(&second);
    FileEntry f("x:/f", &chain);
    EXPECT_TRUE(chain.Delete(f, false));
    EXPECT_EQ(second.files.count("x:/f"), 0u);
    EXPECT_EQ(first.files.count("x:/f"), 1u);
    EXPECT_TRUE(chain.DeleteTree(f));
    EXPECT_EQ(first.files.count("x:/f"), 0u);
    EXPECT_FALSE(chain.DeleteTree(f));
    EXPECT_FALSE(chain.Touch(f));
}

namespace
{
std::string g_ConsoleText;

bool CaptureConsole(int, const char* format, va_list arguments)
{
    char buffer[2048];
    vsnprintf(buffer, sizeof(buffer), format, arguments);
    g_ConsoleText += buffer;
    return false;
}
} // namespace

class DataArchiveTest : public filetest::FileSystemTest
{
protected:
    void SetUp() override
    {
        filetest::FileSystemTest::SetUp();
        previousOpener = GetArchiveStorageReaderOpener();
        InstallTestArchiveOpener();
        TestArchiveFiles().clear();
        previousOverride = GetConsolePrintfOverride();
        SetConsolePrintfOverride(&CaptureConsole);
        g_ConsoleText.clear();

        dataFolder = m_Folder / "Game_Data";
        archivePath = JoinPath(dataFolder, "data.zanth3d");
        mkdir(dataFolder.c_str(), 0755);
        filetest::WriteFileForTest(JoinPath(dataFolder, "both.txt"), "from disk");
        filetest::WriteFileForTest(JoinPath(dataFolder, "diskonly.txt"), "only on disk");
    }
    void TearDown() override
    {
        SetConsolePrintfOverride(previousOverride);
        TestArchiveFiles().clear();
        SetArchiveStorageReaderOpener(previousOpener);
        filetest::FileSystemTest::TearDown();
    }

    void WriteArchive()
    {
        filetest::WriteFileForTest(archivePath, "stands for the packed archive");
        TestArchiveFiles()[archivePath] = {{"both.txt", "from archive", 0}, {"archiveonly.txt", "only archived", 0}};
    }

    std::string Read(const std::string& path)
    {
        FileHandle handle;
        if (!handle.Open(path.c_str(), kFileOpenRead, 0))
            return "<no open>";
        std::string bytes(64, '\0');
        uint64_t got = 0;
        handle.Read(bytes.size(), bytes.data(), &got);
        bytes.resize(static_cast<size_t>(got));
        return bytes;
    }

    std::string dataFolder;
    std::string archivePath;
    ArchiveStorageReaderOpener previousOpener = nullptr;
    ConsolePrintfOverride previousOverride = nullptr;
};

TEST_F(DataArchiveTest, TheArchiveOverlaysTheDataFolder)
{
    WriteArchive();
    FileSystem* fileSystem = GetFileSystem();
    ASSERT_TRUE(fileSystem->MountDataArchive(dataFolder.c_str(), archivePath.c_str()));
    EXPECT_EQ(g_ConsoleText, "");
    EXPECT_STREQ(fileSystem->GetDefaultBackend()->GetName(), "Chain");

    EXPECT_EQ(Read(JoinPath(dataFolder, "both.txt")), "from archive");
    EXPECT_EQ(Read(JoinPath(dataFolder, "archiveonly.txt")), "only archived");
    EXPECT_EQ(Read(JoinPath(dataFolder, "diskonly.txt")), "only on disk");
    EXPECT_EQ(Read(m_Folder / "outside.txt"), "<no open>");

    // Files are created on the disk: the archive refuses every change.
    std::string created = JoinPath(dataFolder, "created.txt");
    {
        FileHandle handle;
        ASSERT_TRUE(handle.Open(created.c_str(), kFileOpenWrite, 0));
        uint64_t written = 0;
        EXPECT_TRUE(handle.Write(3, "new", &written));
    }
    EXPECT_EQ(filetest::ReadFileForTest(created), "new");

    FileInfoList list;
    ASSERT_TRUE(fileSystem->Enumerate(dataFolder.c_str(), list, false, 0));
    std::vector<std::string> paths;
    for (const FileInfo& info : list)
        paths.push_back(info.path);
    ASSERT_GE(paths.size(), 2u);
    // The archive's records come first, then the disk's.
    EXPECT_EQ(paths[0], JoinPath(dataFolder, "archiveonly.txt"));
    EXPECT_EQ(paths[1], JoinPath(dataFolder, "both.txt"));
    std::vector<std::string> disk(paths.begin() + 2, paths.end());
    std::sort(disk.begin(), disk.end());
    EXPECT_EQ(disk, (std::vector<std::string>{JoinPath(dataFolder, "both.txt"), JoinPath(dataFolder, "created.txt"),
                                               JoinPath(dataFolder, "data.zanth3d"), JoinPath(dataFolder, "diskonly.txt")}));
}

TEST_F(DataArchiveTest, ASecondMountIsRefusedWithAMessage)
{
    WriteArchive();
    FileSystem* fileSystem = GetFileSystem();
    // Without a data folder or an archive path nothing is mounted, the archive there or not.
    FileSystemBackend* before = fileSystem->GetDefaultBackend();
    EXPECT_FALSE(fileSystem->MountDataArchive(nullptr, archivePath.c_str()));
    EXPECT_FALSE(fileSystem->MountDataArchive(dataFolder.c_str(), nullptr));
    EXPECT_EQ(fileSystem->GetDefaultBackend(), before);
    ASSERT_TRUE(fileSystem->MountDataArchive(dataFolder.c_str(), archivePath.c_str()));
    FileSystemBackend* chain = fileSystem->GetDefaultBackend();
    EXPECT_FALSE(fileSystem->MountDataArchive(dataFolder.c_str(), archivePath.c_str()));
    EXPECT_EQ(g_ConsoleText, "Player data archive is already mounted!\n");
    EXPECT_EQ(fileSystem->GetDefaultBackend(), chain);
}

TEST_F(DataArchiveTest, AMissingArchiveIsNoError)
{
    FileSystem* fileSystem = GetFileSystem();
    FileSystemBackend* before = fileSystem->GetDefaultBackend();
    EXPECT_FALSE(fileSystem->MountDataArchive(dataFolder.c_str(), archivePath.c_str()));
    EXPECT_EQ(g_ConsoleText, "");
    EXPECT_EQ(fileSystem->GetDefaultBackend(), before);
    EXPECT_EQ(Read(JoinPath(dataFolder, "both.txt")), "from disk");
}

TEST_F(DataArchiveTest, AnUnreadableArchiveIsReportedAndChangesNothing)
{
    // The file exists, but no reader can open it.
    filetest::WriteFileForTest(archivePath, "not an archive");
    FileSystem* fileSystem = GetFileSystem();
    FileSystemBackend* before = fileSystem->GetDefaultBackend();
    EXPECT_FALSE(fileSystem->MountDataArchive(dataFolder.c_str(), archivePath.c_str()));
    EXPECT_EQ(g_ConsoleText, "Failed to install Player data archive: " + archivePath + "!\n");
    EXPECT_EQ(fileSystem->GetDefaultBackend(), before);
    EXPECT_EQ(Read(JoinPath(dataFolder, "both.txt")), "from disk");

    // A later good archive still mounts.
    g_ConsoleText.clear();
    WriteArchive();
    EXPECT_TRUE(fileSystem->MountDataArchive(dataFolder.c_str(), archivePath.c_str()));
    EXPECT_EQ(g_ConsoleText, "");
}
