#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemBackend.h"
#include "Runtime/Files/LinuxFileSystem.h"
#include "Runtime/Files/Testing/FileTestSupport.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace filetest;

typedef FileSystemTest LinuxFileSystemTest;

TEST_F(LinuxFileSystemTest, WrongLetterCaseFindsTheFileThatExists)
{
    ASSERT_EQ(mkdir((m_Folder / "data").c_str(), 0755), 0);
    ASSERT_TRUE(WriteFileForTest(m_Folder / "data/level0", "level zero"));

    struct Case
    {
        std::string asked;
        std::string expected;
    };
    const Case cases[] = {
        {m_Folder / "Data/Level0", m_Folder / "data/level0"},
        {m_Folder / "DATA//LEVEL0", m_Folder / "data/level0"},
        {m_Folder / "data/level0", m_Folder / "data/level0"},
        // The rest of a path is kept from the first component that matches nothing.
        {m_Folder / "Data/Missing/Level0", m_Folder / "data/Missing/Level0"},
    };
    for (const Case& c : cases)
    {
        FileEntry entry(c.asked.c_str());
        EXPECT_EQ(std::string(entry.GetPath()), c.expected) << c.asked;
    }

    FileHandle handle;
    ASSERT_TRUE(handle.Open((m_Folder / "DATA/Level0").c_str(), kFileOpenRead, 0));
    char text[32] = {};
    uint64_t got = 0;
    EXPECT_TRUE(handle.Read(sizeof(text), text, &got));
    EXPECT_EQ(std::string(text, got), "level zero");

    EXPECT_EQ(ResolvePathLetterCase("zanth-no-such-first-component/x"), "zanth-no-such-first-component/x");
    EXPECT_EQ(ResolvePathLetterCase(""), "");
}

TEST_F(LinuxFileSystemTest, ExactSpellingWinsOverAnEntryThatDiffersOnlyInCase)
{
    ASSERT_TRUE(WriteFileForTest(m_Folder / "Name", "upper"));
    ASSERT_TRUE(WriteFileForTest(m_Folder / "name", "lower"));
    FileEntry lower((m_Folder / "name").c_str());
    FileEntry upper((m_Folder / "Name").c_str());
    EXPECT_EQ(std::string(lower.GetPath()), m_Folder / "name");
    EXPECT_EQ(std::string(upper.GetPath()), m_Folder / "Name");
}

TEST_F(LinuxFileSystemTest, OpenModesCreateTruncateOrFail)
{
    std::string path = m_Folder / "file";
    FileHandle read;
    EXPECT_FALSE(read.Open(path.c_str(), kFileOpenRead, 0));
    EXPECT_EQ(read.entry.error, kFileSystemErrorNotFound);

    FileHandle readWrite;
    ASSERT_TRUE(readWrite.Open(path.c_str(), kFileOpenReadWrite, 0)) << "a missing file is created";
    uint64_t put = 0;
    EXPECT_TRUE(readWrite.Write(5, "hello", &put));
    EXPECT_EQ(put, 5u);
    EXPECT_EQ(readWrite.Size(), 5u) << "the size includes what the stream still buffers";
    EXPECT_TRUE(readWrite.Close());

    FileHandle append;
    ASSERT_TRUE(append.Open(path.c_str(), kFileOpenAppend, 0));
    EXPECT_EQ(append.Position(), 5u);
    EXPECT_TRUE(append.Write(6, " world", &put));
    EXPECT_TRUE(append.Close());
    EXPECT_EQ(ReadFileForTest(path), "hello world");

    FileHandle write;
    ASSERT_TRUE(write.Open(path.c_str(), kFileOpenWrite, 0));
    EXPECT_TRUE(write.Close());
    EXPECT_EQ(ReadFileForTest(path), "") << "write mode truncates";
}

TEST_F(LinuxFileSystemTest, ReadAtTheEndFailsQuietlyWhileReadAtAnswersZeroBytes)
{
    std::string path = m_Folder / "three";
    ASSERT_TRUE(WriteFileForTest(path, "abc"));
    FileHandle handle;
    ASSERT_TRUE(handle.Open(path.c_str(), kFileOpenRead, 0));
    char buffer[8];
    uint64_t got = 99;
    EXPECT_TRUE(handle.Read(8, buffer, &got));
    EXPECT_EQ(got, 3u);
    EXPECT_FALSE(handle.Read(8, buffer, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(handle.entry.error, kFileSystemErrorNone);
    EXPECT_TRUE(handle.ReadAt(3, 8, buffer, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(handle.ReadAt(1, 1, buffer, &got));
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(buffer[0], 'b');
    EXPECT_EQ(handle.Position(), 2u);
}

TEST_F(LinuxFileSystemTest, PositionsBeyondFourGibibytesAreReachedNotCut)
{
    std::string path = m_Folder / "sparse";
    const uint64_t far = (uint64_t(1) << 32) + 10;
    FileHandle handle;
    ASSERT_TRUE(handle.Open(path.c_str(), kFileOpenReadWrite, 0));
    uint64_t count = 0;
    ASSERT_TRUE(handle.WriteAt(far, 4, "FAR!", &count));
    ASSERT_TRUE(handle.WriteAt(10, 4, "near", &count));
    EXPECT_EQ(handle.Size(), far + 4);

    char buffer[4] = {};
    ASSERT_TRUE(handle.ReadAt(far, 4, buffer, &count));
    EXPECT_EQ(std::string(buffer, 4), "FAR!");
    EXPECT_EQ(handle.Position(), far + 4);
    ASSERT_TRUE(handle.Seek(-4, kFileSeekEnd));
    EXPECT_EQ(handle.Position(), far);
    EXPECT_TRUE(handle.SetSize(far + 2));
    EXPECT_EQ(handle.Size(), far + 2);
}

TEST_F(LinuxFileSystemTest, PositionTheStreamCannotReachIsAnErrorNotAReadElsewhere)
{
    std::string path = m_Folder / "small";
    ASSERT_TRUE(WriteFileForTest(path, "abcdef"));
    FileHandle handle;
    ASSERT_TRUE(handle.Open(path.c_str(), kFileOpenReadWrite, 0));
    char buffer[4] = {'x', 'x', 'x', 'x'};
    uint64_t count = 7;
    EXPECT_FALSE(handle.ReadAt(uint64_t(1) << 63, 4, buffer, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_NE(handle.entry.error, kFileSystemErrorNone);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_FALSE(handle.WriteAt(~uint64_t(0), 2, "zz", &count));
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(handle.Seek(-100, kFileSeekBegin));
    EXPECT_TRUE(handle.Close());
    EXPECT_EQ(ReadFileForTest(path), "abcdef") << "nothing was written at another position";
}

TEST_F(LinuxFileSystemTest, FileNameAndParentDirectoryOfPathTexts)
{
    LocalFileSystem* local = GetFileSystem()->GetLocalFileSystem();
    EXPECT_STREQ(local->GetFileName("abc"), "abc");
    EXPECT_STREQ(local->GetFileName("a/b\\c"), "b\\c");
    EXPECT_STREQ(local->GetFileName("a\\b"), "b");

    struct Case
    {
        const char* path;
        bool answer;
        const char* parent;
    };
    const Case cases[] = {
        {"a/b/", true, "a"}, {"/x", true, ""}, {"x", false, "unchanged"}, {"a\\b\\c", true, "a/b"}, {"/", false, "unchanged"},
    };
    for (const Case& c : cases)
    {
        FileEntry entry(c.path, local);
        std::string parent = "unchanged";
        EXPECT_EQ(local->GetParentDirectory(entry, parent), c.answer) << c.path;
        EXPECT_EQ(parent, c.parent) << c.path;
    }
}

TEST_F(LinuxFileSystemTest, LocalCopyOfEmptyAndMultiBufferFiles)
{
    struct Case
    {
        const char* name;
        size_t size;
    };
    const Case cases[] = {{"empty", 0}, {"small", 100}, {"exact", 65536}, {"over", 65537}, {"large", 300001}};
    LocalFileSystem* local = GetFileSystem()->GetLocalFileSystem();
    for (const Case& c : cases)
    {
        std::string source = m_Folder / c.name;
        std::string destination = source + ".copy";
        std::string bytes = PatternBytes(c.size);
        ASSERT_TRUE(WriteFileForTest(source, bytes));
        FileEntry from(source.c_str());
        FileEntry to(destination.c_str());
        EXPECT_TRUE(local->Copy(from, to)) << c.name;
        EXPECT_TRUE(ExistsForTest(destination)) << c.name;
        EXPECT_EQ(ReadFileForTest(destination), bytes) << c.name;
    }
}

TEST_F(LinuxFileSystemTest, LocalCopyOntoTheSameFileIsRefusedAndKeepsTheData)
{
    std::string source = m_Folder / "data";
    std::string hardLink = m_Folder / "alias";
    std::string symbolicLink = m_Folder / "link";
    ASSERT_TRUE(WriteFileForTest(source, "precious"));
    ASSERT_EQ(link(source.c_str(), hardLink.c_str()), 0);
    ASSERT_EQ(symlink(source.c_str(), symbolicLink.c_str()), 0);
    LocalFileSystem* local = GetFileSystem()->GetLocalFileSystem();
    for (const std::string& destination : {source, hardLink, symbolicLink})
    {
        FileEntry from(source.c_str());
        FileEntry to(destination.c_str());
        EXPECT_FALSE(local->Copy(from, to)) << destination;
        EXPECT_EQ(ReadFileForTest(source), "precious") << destination;
    }
}

TEST_F(LinuxFileSystemTest, DeletingALinkToADirectoryRemovesOnlyTheLink)
{
    std::string target = m_Folder / "target";
    ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
    ASSERT_TRUE(WriteFileForTest(target + "/inside", "kept"));
    for (bool recursive : {false, true})
    {
        std::string linkPath = m_Folder / "link";
        ASSERT_EQ(symlink(target.c_str(), linkPath.c_str()), 0);
        FileEntry entry(linkPath.c_str());
        EXPECT_TRUE(entry.Delete(recursive));
        EXPECT_FALSE(ExistsForTest(linkPath));
        EXPECT_EQ(ReadFileForTest(target + "/inside"), "kept") << "recursive " << recursive;
    }
}

TEST_F(LinuxFileSystemTest, RecursiveDeleteRemovesTheTree)
{
    std::string root = m_Folder / "tree";
    ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root + "/sub").c_str(), 0755), 0);
    ASSERT_TRUE(WriteFileForTest(root + "/sub/f", "x"));
    ASSERT_TRUE(WriteFileForTest(root + "/g", "y"));
    FileEntry entry(root.c_str());
    EXPECT_FALSE(entry.Delete(false)) << "a directory with contents needs the recursive flag";
    EXPECT_TRUE(entry.Delete(true));
    EXPECT_FALSE(ExistsForTest(root));
    EXPECT_FALSE(GetFileSystem()->DeleteTree(m_Folder.Path().c_str())) << "the player's tree delete deletes nothing";
    EXPECT_TRUE(ExistsForTest(m_Folder.Path()));
}

TEST_F(LinuxFileSystemTest, RecursiveListingDoesNotFollowALinkBackIntoItself)
{
    std::string root = m_Folder / "root";
    ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root + "/sub").c_str(), 0755), 0);
    ASSERT_TRUE(WriteFileForTest(root + "/sub/file", "x"));
    ASSERT_EQ(symlink(root.c_str(), (root + "/sub/up").c_str()), 0);
    ASSERT_EQ(symlink("up", (root + "/sub/self").c_str()), 0);

    FileInfoList list(kMemDynamicArray);
    EXPECT_TRUE(GetFileSystem()->Enumerate(root.c_str(), list, true, 0));
    std::set<std::string> found;
    for (const FileInfo& info : list)
        found.insert(info.path + root.size());
    EXPECT_EQ(found, (std::set<std::string>{"/sub", "/sub/file", "/sub/up", "/sub/self"}));
    for (const FileInfo& info : list)
    {
        if (std::string(info.path) == root + "/sub/up")
        {
            EXPECT_TRUE(info.isSymbolicLink);
            EXPECT_TRUE(info.isDirectory);
        }
    }
}

TEST_F(LinuxFileSystemTest, MoveRenamesAndReportsACrossDeviceMoveAsDifferentBackend)
{
    std::string source = m_Folder / "a";
    ASSERT_TRUE(WriteFileForTest(source, "moved"));
    FileEntry from(source.c_str());
    FileEntry to((m_Folder / "b").c_str());
    LocalFileSystem* local = GetFileSystem()->GetLocalFileSystem();
    EXPECT_TRUE(local->Move(from, to));
    EXPECT_EQ(ReadFileForTest(m_Folder / "b"), "moved");
    EXPECT_FALSE(ExistsForTest(source));

    // Another mounted file system, when the machine has one that the test may write to.
    struct stat here;
    struct stat there;
    const char* otherDevice = "/dev/shm";
    if (stat(m_Folder.Path().c_str(), &here) != 0 || stat(otherDevice, &there) != 0 || here.st_dev == there.st_dev ||
        access(otherDevice, W_OK) != 0)
        GTEST_SKIP() << "no second writable file system";
    std::string remote = std::string(otherDevice) + "/zanth-files-test-move-" + std::to_string(getpid());
    FileEntry again((m_Folder / "b").c_str());
    FileEntry across(remote.c_str());
    EXPECT_FALSE(local->Move(again, across));
    EXPECT_EQ(again.error, kFileSystemErrorDifferentBackend);
    unlink(remote.c_str());
}

TEST_F(LinuxFileSystemTest, ExclusiveLockIsSeenByIsLockedUntilUnlocked)
{
    std::string folder = m_Folder / "folder";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::string path = folder + "/locked";
    ASSERT_TRUE(WriteFileForTest(path, "x"));
    FileEntry holder(path.c_str());
    FileEntry observer(path.c_str());
    FileEntry directory(folder.c_str());
    EXPECT_FALSE(observer.IsLocked());
    EXPECT_FALSE(directory.IsLocked());
    ASSERT_TRUE(holder.Lock(kFileLockExclusive, nullptr));
    EXPECT_NE(holder.handle, nullptr) << "the open stream carries the lock";
    EXPECT_TRUE(observer.IsLocked());
    EXPECT_TRUE(directory.IsLocked()) << "a directory is locked when a file inside is";
    EXPECT_TRUE(holder.Lock(kFileLockUnlock, nullptr));
    EXPECT_EQ(holder.handle, nullptr);
    EXPECT_FALSE(observer.IsLocked());
    FileEntry missing((m_Folder / "missing").c_str());
    EXPECT_FALSE(missing.Lock(kFileLockUnlock, nullptr));
}

TEST_F(LinuxFileSystemTest, CreateFileDoesNotFollowAPlantedLink)
{
    std::string victim = m_Folder / "victim";
    std::string planted = m_Folder / "planted";
    ASSERT_TRUE(WriteFileForTest(victim, "keep me"));
    ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
    FileEntry entry(planted.c_str());
    EXPECT_FALSE(entry.CreateFile());
    EXPECT_EQ(ReadFileForTest(victim), "keep me");

    std::string fresh = m_Folder / "fresh";
    FileEntry created(fresh.c_str());
    EXPECT_TRUE(created.CreateFile());
    ASSERT_TRUE(WriteFileForTest(fresh, "old"));
    EXPECT_TRUE(created.CreateFile()) << "an existing plain file is truncated";
    EXPECT_EQ(ReadFileForTest(fresh), "");
}

TEST_F(LinuxFileSystemTest, QueriesOnMissingPathsAnswerZeroWithoutAnError)
{
    FileEntry missing((m_Folder / "missing").c_str());
    EXPECT_FALSE(missing.Exists());
    EXPECT_FALSE(missing.IsDirectory());
    EXPECT_FALSE(missing.IsSymbolicLink());
    EXPECT_EQ(missing.Size(), 0u);
    EXPECT_EQ(missing.GetLastModified(), TimeStamp());
    EXPECT_EQ(missing.error, kFileSystemErrorNone);

    std::string path = m_Folder / "dated";
    ASSERT_TRUE(WriteFileForTest(path, "x"));
    struct utimbuf times = {1000000000, 1234567890};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
    FileEntry dated(path.c_str());
    EXPECT_EQ(dated.GetLastModified().GetSeconds(), 1234567890u);
    EXPECT_TRUE(dated.Touch());
    EXPECT_GT(dated.GetLastModified().GetSeconds(), 1234567890u);
    EXPECT_TRUE(dated.SetFlags(3, 3));
    EXPECT_FALSE(dated.HasAttributeBit2());

    FileEntry canonical;
    FileEntry viaDots((m_Folder / "./dated").c_str());
    EXPECT_TRUE(viaDots.Canonicalize(canonical));
    char resolved[4096];
    ASSERT_NE(realpath(path.c_str(), resolved), nullptr);
    EXPECT_STREQ(canonical.GetPath(), resolved);
}

TEST_F(LinuxFileSystemTest, AvailableDiskSpaceOfAFolderAndTheMessageForAMissingOne)
{
    uint64_t freeBytes = 0;
    EXPECT_TRUE(GetFileSystem()->GetAvailableDiskSpace(m_Folder.Path().c_str(), &freeBytes));
    EXPECT_GT(freeBytes, 0u);

    std::string missing = m_Folder / "missing";
    ChildProcessResult child = RunInChildProcess([&] {
        uint64_t bytes = 0;
        bool answer = GetFileSystem()->GetAvailableDiskSpace(missing.c_str(), &bytes);
        printf("answer=%d\n", int(answer));
    });
    ASSERT_TRUE(child.exited);
    EXPECT_NE(child.standardOutput.find("statvfs failed with errno=2; path was " + missing + "\n"), std::string::npos)
        << child.standardOutput;
    EXPECT_NE(child.standardOutput.find("answer=0"), std::string::npos);
}

TEST_F(LinuxFileSystemTest, ApplicationPathAndItsFolders)
{
    FileSystem* fileSystem = GetFileSystem();
    fileSystem->SetApplicationPath("/opt/game/Player.x86_64");
    EXPECT_EQ(fileSystem->GetApplicationPath(), "/opt/game/Player.x86_64");
    EXPECT_EQ(fileSystem->GetApplicationFolder(), "/opt/game");
    fileSystem->SetApplicationPath("");
}

namespace
{
// Runs the body in a child with exactly the given variables of the three user folders set.
ChildProcessResult WithUserEnvironment(const char* home, const char* xdgConfig, const char* xdgCache,
                                       const char* xdgData)
{
    return RunInChildProcess([=] {
        const char* names[] = {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"};
        const char* values[] = {home, xdgConfig, xdgCache, xdgData};
        for (int i = 0; i < 4; ++i)
        {
            if (values[i] != nullptr)
                setenv(names[i], values[i], 1);
            else
                unsetenv(names[i]);
        }
        LogCapture log;
        FileSystem* fileSystem = GetFileSystem();
        printf("#config=[%s]\n", fileSystem->GetUserConfigFolder().c_str());
        printf("#cache=[%s]\n", fileSystem->GetCachesFolder().c_str());
        printf("#data=[%s]\n", fileSystem->GetUserDataFolder().c_str());
        printf("#config again=[%s]\n", fileSystem->GetUserConfigFolder().c_str());
        printf("#home errors=%d\n", log.Count("Can't get home directory!"));
    });
}
} // namespace

TEST_F(LinuxFileSystemTest, UserFoldersComeFromTheXdgVariablesElseFromHome)
{
    struct Case
    {
        const char* home;
        const char* xdgConfig;
        const char* xdgCache;
        const char* xdgData;
        std::string expected;
    };
    const Case cases[] = {
        {"/home/u", nullptr, nullptr, nullptr,
         "config=[/home/u/.config/zanth3d]\ncache=[/home/u/.cache/zanth3d]\ndata=[/home/u/.local/share/zanth3d]\n"
         "config again=[/home/u/.config/zanth3d]\nhome errors=0\n"},
        {"/home/u", "/xdg/config", "/xdg/cache", "/xdg/data",
         "config=[/xdg/config/zanth3d]\ncache=[/xdg/cache/zanth3d]\ndata=[/xdg/data/zanth3d]\n"
         "config again=[/xdg/config/zanth3d]\nhome errors=0\n"},
        {nullptr, "", nullptr, "/d",
         "config=[zanth3d]\ncache=[]\ndata=[/d/zanth3d]\nconfig again=[zanth3d]\nhome errors=1\n"},
        {nullptr, nullptr, nullptr, nullptr,
         "config=[]\ncache=[]\ndata=[]\nconfig again=[]\nhome errors=4\n"},
    };
    for (const Case& c : cases)
    {
        ChildProcessResult child = WithUserEnvironment(c.home, c.xdgConfig, c.xdgCache, c.xdgData);
        ASSERT_TRUE(child.exited);
        // The log prints its entries on the same output: keep the marked lines only.
        std::string marked;
        size_t start = 0;
        while (start < child.standardOutput.size())
        {
            size_t end = child.standardOutput.find('\n', start);
            if (end == std::string::npos)
                end = child.standardOutput.size();
            if (child.standardOutput[start] == '#')
                marked += child.standardOutput.substr(start + 1, end - start - 1) + "\n";
            start = end + 1;
        }
        EXPECT_EQ(marked, c.expected) << "HOME " << (c.home ? c.home : "(unset)");
    }
}

TEST_F(LinuxFileSystemTest, UserConfigFolderIsKeptOnceKnown)
{
    ChildProcessResult child = RunInChildProcess([] {
        setenv("XDG_CONFIG_HOME", "/first", 1);
        std::string first = GetFileSystem()->GetUserConfigFolder();
        setenv("XDG_CONFIG_HOME", "/second", 1);
        printf("%s %s\n", first.c_str(), GetFileSystem()->GetUserConfigFolder().c_str());
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.standardOutput, "/first/zanth3d /first/zanth3d\n");
}
