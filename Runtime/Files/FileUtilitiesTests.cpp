#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/Testing/FileTestSupport.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

using namespace filetest;

typedef FileSystemTest FileUtilitiesTest;

TEST_F(FileUtilitiesTest, ExistenceQueriesTellFilesFromDirectories)
{
    std::string file = m_Folder / "file";
    std::string folder = m_Folder / "folder";
    ASSERT_TRUE(WriteFileForTest(file, "12345"));
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    struct Case
    {
        std::string path;
        bool fileExists;
        bool directoryExists;
        bool pathExists;
    };
    const Case cases[] = {
        {file, true, false, true},
        {folder, false, true, true},
        {m_Folder / "missing", false, false, false},
        {"", false, false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(FileExists(c.path), c.fileExists) << c.path;
        EXPECT_EQ(DirectoryExists(c.path), c.directoryExists) << c.path;
        EXPECT_EQ(PathExists(c.path), c.pathExists) << c.path;
    }
    EXPECT_EQ(QueryFileSize(file), 5u);
    EXPECT_EQ(QueryFileSize(m_Folder / "missing"), 0u);
    EXPECT_TRUE(ParentDirectoryExists(m_Folder / "missing"));
    EXPECT_FALSE(ParentDirectoryExists(m_Folder / "missing/child"));
    EXPECT_TRUE(IsDirectoryEmpty(folder));
    EXPECT_TRUE(IsDirectoryEmpty(m_Folder / "missing"));
    EXPECT_FALSE(IsDirectoryEmpty(m_Folder.Path()));
}

TEST_F(FileUtilitiesTest, RelativePathsResolveAgainstTheCurrentDirectory)
{
    ChangeCurrentDirectory(m_Folder.Path());
    ASSERT_TRUE(WriteFileForTest(m_Folder / "here", "x"));
    EXPECT_TRUE(FileExists("here"));
    EXPECT_EQ(ResolveAbsolutePath("here"), m_Folder / "here");
    EXPECT_TRUE(IsAbsoluteFilePath("/x"));
    EXPECT_FALSE(IsAbsoluteFilePath("x"));
    EXPECT_EQ(GetCurrentDirectoryPath(), m_Folder.Path());
    ResetCurrentDirectory();
    EXPECT_EQ(GetCurrentDirectoryPath(), "");
}

TEST_F(FileUtilitiesTest, MakeDirectoryTreeCreatesEveryMissingParent)
{
    std::string leaf = m_Folder / "a/b/c";
    EXPECT_TRUE(MakeDirectoryTree(leaf));
    EXPECT_TRUE(IsDirectoryForTest(m_Folder / "a"));
    EXPECT_TRUE(IsDirectoryForTest(m_Folder / "a/b"));
    EXPECT_TRUE(IsDirectoryForTest(leaf));
    EXPECT_TRUE(MakeDirectoryTree(leaf)) << "an existing directory";

    ASSERT_EQ(mkdir((m_Folder / "x").c_str(), 0755), 0);
    ASSERT_TRUE(WriteFileForTest(m_Folder / "x/b", "in the way"));
    ChildProcessResult child = RunInChildProcess([&] {
        printf("#%d\n", int(MakeDirectoryTree(m_Folder / "x/b/c")));
    });
    ASSERT_TRUE(child.exited);
    EXPECT_NE(child.standardOutput.find("#0"), std::string::npos);
    EXPECT_FALSE(ExistsForTest(m_Folder / "x/b/c"));
    EXPECT_EQ(ReadFileForTest(m_Folder / "x/b"), "in the way");
}

TEST_F(FileUtilitiesTest, MakeDirectoryTreeBelowAnUnusableCurrentDirectoryEnds)
{
    ChangeCurrentDirectory(m_Folder / "missing");
    EXPECT_FALSE(MakeDirectoryTree("zanth-relative-q/r"));
    EXPECT_TRUE(MakeDirectoryTree("zanth-relative-single")) << "nothing can be made, and nothing is";
    EXPECT_FALSE(ExistsForTest(m_Folder / "missing"));
    ResetCurrentDirectory();
}

TEST_F(FileUtilitiesTest, SingleDirectoryCreationPrintsItsFailure)
{
    std::string folder = m_Folder / "missing/child";
    ChildProcessResult child = RunInChildProcess([&] {
        ChangeCurrentDirectory("/cwd");
        printf("#%d\n", int(CreateSingleDirectory(folder)));
    });
    ASSERT_TRUE(child.exited);
    EXPECT_NE(child.standardOutput.find("CreateDirectory '" + folder + "' failed:  (current dir: /cwd)\n"),
              std::string::npos)
        << child.standardOutput;
    EXPECT_NE(child.standardOutput.find("#0"), std::string::npos);

    ASSERT_TRUE(WriteFileForTest(m_Folder / "file", ""));
    EXPECT_FALSE(CreateSingleDirectory(m_Folder / "file")) << "an existing file is no directory";
    EXPECT_TRUE(CreateDirectoryAt((m_Folder / "one").c_str(), false));
    EXPECT_TRUE(CreateDirectoryAt((m_Folder / "two/levels").c_str(), true));
    EXPECT_TRUE(IsDirectoryForTest(m_Folder / "two/levels"));
}

TEST_F(FileUtilitiesTest, FileCreationAndDeletion)
{
    ASSERT_EQ(mkdir((m_Folder / "dir").c_str(), 0755), 0);
    EXPECT_FALSE(CreateFileAt((m_Folder / "dir").c_str()));
    EXPECT_TRUE(CreateFileAt((m_Folder / "new").c_str()));
    EXPECT_TRUE(ExistsForTest(m_Folder / "new"));
    ASSERT_TRUE(WriteFileForTest(m_Folder / "new", "kept"));
    EXPECT_TRUE(CreateFileAt((m_Folder / "new").c_str()));
    EXPECT_EQ(ReadFileForTest(m_Folder / "new"), "kept") << "an existing file is left as it is";
    EXPECT_FALSE(CreateFileIfParentExists(m_Folder / "nodir/file"));
    EXPECT_TRUE(CreateFileIfParentExists(m_Folder / "dir/file"));

    EXPECT_FALSE(DeletePathAt((m_Folder / "missing").c_str(), false));
    EXPECT_FALSE(DeletePath(m_Folder / "dir")) << "not empty";
    EXPECT_TRUE(DeletePathRecursive(m_Folder / "dir"));
    EXPECT_TRUE(DeletePathAt((m_Folder / "new").c_str(), false));
    EXPECT_TRUE(IsDirectoryEmpty(m_Folder.Path()));
}

TEST_F(FileUtilitiesTest, MovePathChecksTheDestinationFirst)
{
    std::string source = m_Folder / "source";
    ASSERT_TRUE(WriteFileForTest(source, "data"));
    EXPECT_FALSE(MovePath(source, m_Folder / "missing/target"));
    EXPECT_EQ(ReadFileForTest(source), "data");

    ASSERT_EQ(mkdir((m_Folder / "folder").c_str(), 0755), 0);
    EXPECT_FALSE(MovePath(source, m_Folder / "folder"));
    EXPECT_TRUE(MovePath(source, m_Folder / "target"));
    EXPECT_EQ(ReadFileForTest(m_Folder / "target"), "data");

    // A move that changes only letter case skips the directory test, even where a directory of
    // that name exists; the player's local backend then resolves both names to the one on disk.
    ASSERT_EQ(mkdir((m_Folder / "Dir").c_str(), 0755), 0);
    EXPECT_TRUE(MovePath(m_Folder / "dir", m_Folder / "DIR"));
    EXPECT_TRUE(IsDirectoryForTest(m_Folder / "Dir"));
}

TEST_F(FileUtilitiesTest, MoveFileRefusesADirectory)
{
    ASSERT_EQ(mkdir((m_Folder / "folder").c_str(), 0755), 0);
    LogCapture log;
    EXPECT_FALSE(MoveFile(m_Folder / "folder", m_Folder / "elsewhere"));
    EXPECT_EQ(log.Count("Path " + (m_Folder / "folder") + " is a directory"), 1);
    ASSERT_TRUE(WriteFileForTest(m_Folder / "file", "f"));
    EXPECT_TRUE(MoveFile(m_Folder / "file", m_Folder / "moved"));
    EXPECT_EQ(ReadFileForTest(m_Folder / "moved"), "f");
}

TEST_F(FileUtilitiesTest, ListingsCollectSortedPathsInTheChosenForm)
{
    ASSERT_EQ(mkdir((m_Folder / "sub").c_str(), 0755), 0);
    ASSERT_TRUE(WriteFileForTest(m_Folder / "sub/y", ""));
    ASSERT_TRUE(WriteFileForTest(m_Folder / "b", ""));
    ASSERT_TRUE(WriteFileForTest(m_Folder / ".hidden", ""));

    PathSet full;
    EXPECT_TRUE(ListDirectory(m_Folder.Path(), full, kListPathFull, ""));
    EXPECT_EQ(full, (PathSet{m_Folder / ".hidden", m_Folder / "b", m_Folder / "sub"}));

    PathSet relative{"already here"};
    ListDirectoryRecursive(m_Folder.Path(), relative, kListPathRelativeToPrefix, m_Folder.Path());
    EXPECT_EQ(relative, (PathSet{"already here", ".hidden", "b", "sub", "sub/y"}));

    PathSet unmatched;
    ListDirectory(m_Folder.Path(), unmatched, kListPathRelativeToPrefix, "/data");
    EXPECT_EQ(unmatched, full) << "paths that do not begin with the prefix stay whole";

    ChangeCurrentDirectory(m_Folder.Path());
    PathSet fromCurrent;
    ListDirectoryFiltered(m_Folder.Path(), kListSkipHiddenFiles, fromCurrent, kListPathRelativeToCurrentDirectory, "");
    EXPECT_EQ(fromCurrent, (PathSet{"b", "sub"}));
    ResetCurrentDirectory();

    PathSet none;
    EXPECT_TRUE(ListDirectory(m_Folder / "missing", none, kListPathFull, ""));
    EXPECT_TRUE(none.empty());
}

TEST_F(FileUtilitiesTest, PathRelativeToTheCurrentDirectoryIgnoresLetterCase)
{
    ChangeCurrentDirectory("/Home/Game");
    struct Case
    {
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"/home/game/Assets/a", "Assets/a"},
        {"/HOME/GAME/x", "x"},
        {"/home/gamex/a", ""},
        {"/home/game", ""},
        {"/other", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPathRelativeToCurrentDirectory(c.path), c.expected) << c.path;
    ResetCurrentDirectory();
}

TEST_F(FileUtilitiesTest, TemporaryNamesAndFolders)
{
    std::string prefix = m_Folder / "pre-";
    std::string name = MakeUniqueTempFileName(prefix);
    ASSERT_EQ(name.size(), prefix.size() + 32);
    EXPECT_EQ(name.compare(0, prefix.size(), prefix), 0);
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef", prefix.size()), std::string::npos);
    EXPECT_NE(MakeUniqueTempFileName(prefix), name);
    EXPECT_EQ(GetTempFileName().compare(0, 19, "Temp/ZanthTempFile-"), 0);

    EXPECT_TRUE(IsDirectoryWritable(m_Folder.Path()));
    EXPECT_TRUE(IsDirectoryEmpty(m_Folder.Path())) << "the probe file is gone again";
    EXPECT_FALSE(IsDirectoryWritable(m_Folder / "missing"));

    EXPECT_EQ(CreateTemporaryCacheFolder(m_Folder / "cache-", 0), "");
    EXPECT_TRUE(IsDirectoryEmpty(m_Folder.Path()));
    std::string folder = CreateTemporaryCacheFolder(m_Folder / "cache-", 100);
    ASSERT_EQ(folder.size(), (m_Folder / "cache-").size() + 32);
    EXPECT_TRUE(IsDirectoryForTest(folder));

    LogCapture log;
    EXPECT_EQ(CreateTemporaryCacheFolder(m_Folder / "missing/cache-", 3), "");
    EXPECT_EQ(log.Entries().size(), 3u);
    for (const CapturedLogEntry& entry : log.Entries())
        EXPECT_EQ(entry.mode, 0x200u);
}

TEST_F(FileUtilitiesTest, SymbolicLinkQueriesAndResolution)
{
    std::string target = m_Folder / "target";
    std::string linkPath = m_Folder / "link";
    ASSERT_TRUE(WriteFileForTest(target, ""));
    ASSERT_EQ(symlink(target.c_str(), linkPath.c_str()), 0);
    EXPECT_TRUE(PathIsSymbolicLink(linkPath));
    EXPECT_FALSE(PathIsSymbolicLink(target));
    char resolved[4096];
    ASSERT_NE(realpath(target.c_str(), resolved), nullptr);
    EXPECT_EQ(ResolveSymbolicLink(linkPath), resolved);
    EXPECT_EQ(ResolveSymbolicLink(m_Folder / "missing"), m_Folder / "missing");
    EXPECT_EQ(ResolveSymbolicLink(""), "");
    EXPECT_FALSE(IsFileLocked(target));
    EXPECT_TRUE(SetFileFlags(target, 3, 3));
    EXPECT_FALSE(PathHasAttributeBit2(target));
    EXPECT_TRUE(TouchFile(target));
    EXPECT_NE(GetFileModificationTime(target), TimeStamp());
}

TEST_F(FileUtilitiesTest, ApplicationFoldersComeFromTheLocalBackend)
{
    RegisterApplicationPath("/opt/game/player");
    EXPECT_EQ(GetApplicationPath(), "/opt/game/player");
    EXPECT_EQ(GetApplicationFolder(), "/opt/game");
    RegisterApplicationPath("");
}
