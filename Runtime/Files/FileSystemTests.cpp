#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemBackend.h"
#include "Runtime/Files/LinuxFileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Files/Testing/FileTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

using namespace filetest;

typedef FileSystemTest FileSystemCoreTest;

namespace
{
// Claims every path that begins with its prefix and remembers the text it was asked about.
class ClaimingBackend : public FaultInjectingFileSystem
{
public:
    explicit ClaimingBackend(const char* prefix) : FaultInjectingFileSystem(prefix) {}
    bool CanHandlePath(const char* path) override
    {
        lastAskedPath = path;
        return FaultInjectingFileSystem::CanHandlePath(path);
    }
    std::string lastAskedPath;
};

// Overrides nothing but the abstract slots.
class MinimalBackend : public FileSystemBackend
{
public:
    bool Open(FileEntry&, FileOpenMode, uint32_t) override { return false; }
    bool ReadAt(FileEntry&, uint64_t, uint64_t, void*, uint64_t*) override { return false; }
    bool Read(FileEntry&, uint64_t, void*, uint64_t*) override { return false; }
    bool WriteAt(FileEntry&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(FileEntry&, uint64_t, const void*, uint64_t*) override { return false; }
    bool Close(FileEntry&) override { return true; }
    bool Seek(FileEntry&, int64_t, FileSeekOrigin) override { return false; }
    uint64_t Position(FileEntry&) override { return 0; }
    bool SetSize(FileEntry&, uint64_t) override { return false; }
    uint64_t Size(FileEntry&) override { return 0; }
    bool CanHandlePath(const char*) override { return false; }
    std::string ToAbsolutePath(const char* path) override { return path; }
    bool IsAbsolutePath(const char*) override { return false; }
    void Attach(FileEntry& file) override
    {
        file.backend = this;
        file.io = this;
    }
    void Detach(FileEntry&) override {}
    const char* GetName() override { return "Minimal"; }
    bool IsDirectory(FileEntry&) override { return false; }
    bool CreateDirectory(FileEntry&) override { return false; }
    bool Delete(FileEntry&, bool) override
    {
        ++deleteCalls;
        return false;
    }
    bool Enumerate(FileEntry&, FileInfoList&, bool, uint32_t) override { return false; }
    bool Exists(FileEntry&) override { return false; }
    int deleteCalls = 0;
};
} // namespace

TEST(FileSystemErrorMapping, MapsTheSystemErrorNumbersOntoFileSystemCodes)
{
    struct Case
    {
        int errorNumber;
        FileSystemError expected;
    };
    const Case cases[] = {
        {0, kFileSystemErrorNone},           {EPERM, kFileSystemErrorAccessDenied},
        {ENOENT, kFileSystemErrorNotFound},  {EACCES, kFileSystemErrorAccessDenied},
        {EXDEV, kFileSystemErrorDifferentBackend},
        {EIO, kFileSystemErrorFailed},       {EEXIST, kFileSystemErrorFailed},
        {ENODEV, kFileSystemErrorFailed},    {ENOSPC, kFileSystemErrorFailed},
        {ENAMETOOLONG, kFileSystemErrorFailed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileSystemErrorFromErrno(c.errorNumber), c.expected) << "errno " << c.errorNumber;
    EXPECT_EQ(int(kFileSystemErrorDifferentBackend), 10);
    EXPECT_EQ(int(kFileSystemErrorNotSupported), 15);
}

TEST_F(FileSystemCoreTest, WithNothingMountedEveryPathGoesToTheLocalBackend)
{
    FileSystem* fileSystem = GetFileSystem();
    ASSERT_NE(fileSystem, nullptr);
    EXPECT_TRUE(HasFileSystem());
    FileSystemBackend* local = fileSystem->GetLocalFileSystem();
    EXPECT_STREQ(local->GetName(), "Local");
    for (const char* path : {"/tmp/a", "relative/b", "mem:/x", "archive:/y", ""})
    {
        EXPECT_EQ(fileSystem->FindBackend(path), local) << path;
        FileEntry entry(path);
        EXPECT_EQ(entry.GetBackend(), local) << path;
        EXPECT_EQ(entry.GetIO(), static_cast<FileIO*>(local)) << path;
    }
}

TEST_F(FileSystemCoreTest, LaterMountWinsAndUnmountKeepsTheOrderOfTheRest)
{
    FileSystem* fileSystem = GetFileSystem();
    ClaimingBackend first("x:/");
    ClaimingBackend second("x:/");
    ClaimingBackend other("y:/");
    EXPECT_FALSE(fileSystem->MountBackend(nullptr));
    EXPECT_TRUE(fileSystem->MountBackend(&first));
    EXPECT_TRUE(fileSystem->MountBackend(&other));
    EXPECT_TRUE(fileSystem->MountBackend(&second));
    EXPECT_FALSE(fileSystem->MountBackend(&first)) << "a second mount is refused";

    EXPECT_EQ(fileSystem->FindBackend("x:/file"), &second);
    EXPECT_EQ(fileSystem->FindBackend("y:/file"), &other);

    EXPECT_TRUE(fileSystem->UnmountBackend(&other));
    EXPECT_FALSE(fileSystem->UnmountBackend(&other));
    EXPECT_EQ(fileSystem->FindBackend("x:/file"), &second) << "unmounting the middle kept the order";
    EXPECT_TRUE(fileSystem->UnmountBackend(&second));
    EXPECT_EQ(fileSystem->FindBackend("x:/file"), &first) << "the first mount was there only once";
    EXPECT_TRUE(fileSystem->UnmountBackend(&first));
    EXPECT_EQ(fileSystem->FindBackend("x:/file"), fileSystem->GetLocalFileSystem());
}

TEST_F(FileSystemCoreTest, MemoryBackendIsMountedFromTheFirstAcquireToTheLastRelease)
{
    FileSystem* fileSystem = GetFileSystem();
    FileSystemBackend* local = fileSystem->GetLocalFileSystem();
    EXPECT_EQ(fileSystem->FindBackend("mem:/a"), local);

    MemoryFileSystem* memory = fileSystem->AcquireMemoryFileSystem();
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(fileSystem->AcquireMemoryFileSystem(), memory);
    EXPECT_EQ(fileSystem->FindBackend("mem:/a"), static_cast<FileSystemBackend*>(memory));
    EXPECT_EQ(fileSystem->FindBackend("plain/relative"), local);

    fileSystem->ReleaseMemoryFileSystem();
    EXPECT_EQ(fileSystem->FindBackend("mem:/a"), static_cast<FileSystemBackend*>(memory)) << "one use remains";
    fileSystem->ReleaseMemoryFileSystem();
    EXPECT_EQ(fileSystem->FindBackend("mem:/a"), local);
}

TEST_F(FileSystemCoreTest, EntryKeepsAPathOf1039CharactersAndRefusesALongerOne)
{
    std::string fits = "/" + std::string(1038, 'a');
    FileEntry whole(fits.c_str());
    EXPECT_EQ(std::string(whole.GetPath()), fits);
    EXPECT_NE(whole.GetBackend(), nullptr);

    LogCapture log;
    std::string tooLong = fits + "b";
    FileEntry refused(tooLong.c_str());
    EXPECT_STREQ(refused.GetPath(), "") << "a cut path would name another file";
    EXPECT_EQ(refused.GetBackend(), nullptr);
    EXPECT_EQ(refused.error, kFileSystemErrorFailed);
    EXPECT_FALSE(refused.Exists());
    EXPECT_FALSE(refused.Delete(true));
    EXPECT_EQ(log.Entries().size(), 1u);
}

TEST_F(FileSystemCoreTest, BackslashesAreStoredAsSlashesButDispatchSeesTheCallersText)
{
    ClaimingBackend claiming("C:");
    ASSERT_TRUE(GetFileSystem()->MountBackend(&claiming));
    FileEntry entry("C:\\dir\\file");
    EXPECT_STREQ(entry.GetPath(), "C:/dir/file");
    EXPECT_EQ(claiming.lastAskedPath, "C:\\dir\\file");
    EXPECT_EQ(entry.GetBackend(), &claiming);
    // The file name is what follows the last separator, a stored backslash counting as one.
    EXPECT_STREQ(entry.GetFileName(), "file");
    GetFileSystem()->UnmountBackend(&claiming);
    const struct
    {
        const char* path;
        const char* name;
    } names[] = {{"/data/level1.assets", "level1.assets"}, {"plain", "plain"}, {"folder/", ""}};
    for (const auto& c : names)
        EXPECT_STREQ(FileEntry(c.path).GetFileName(), c.name) << c.path;
}

TEST_F(FileSystemCoreTest, CopiedEntryKeepsPathAndBackendButNotHandleOrError)
{
    FaultInjectingFileSystem backend("t:/");
    FileEntry original("t:/file", &backend);
    original.handle = &backend;
    original.error = kFileSystemErrorNotFound;

    FileEntry copy(original);
    EXPECT_STREQ(copy.GetPath(), "t:/file");
    EXPECT_EQ(copy.GetBackend(), &backend);
    EXPECT_EQ(copy.handle, nullptr);
    EXPECT_EQ(copy.error, kFileSystemErrorNone);

    FileEntry assigned;
    assigned = original;
    EXPECT_STREQ(assigned.GetPath(), "t:/file");
    EXPECT_EQ(assigned.handle, nullptr);
    EXPECT_EQ(assigned.error, kFileSystemErrorNone);
    original.handle = nullptr;
}

TEST_F(FileSystemCoreTest, HandleClosesTwiceAndSurvivesAFailedOpen)
{
    std::string path = m_Folder / "file";
    ASSERT_TRUE(WriteFileForTest(path, "abc"));
    {
        FileHandle handle;
        EXPECT_TRUE(handle.Close()) << "nothing was opened";
        ASSERT_TRUE(handle.Open(path.c_str(), kFileOpenRead, 0));
        EXPECT_TRUE(handle.Close());
        EXPECT_TRUE(handle.Close());
    }
    {
        FileHandle missing;
        EXPECT_FALSE(missing.Open((m_Folder / "missing").c_str(), kFileOpenRead, 0));
        EXPECT_EQ(missing.entry.error, kFileSystemErrorNotFound);
        EXPECT_TRUE(missing.Close());
    }
    FileHandle empty;
    uint64_t count = 7;
    EXPECT_FALSE(empty.Read(1, &count, &count));
    EXPECT_EQ(empty.Size(), 0u);
}

TEST_F(FileSystemCoreTest, EnumerateAppendsToAListThatAlreadyHoldsRecords)
{
    ASSERT_TRUE(WriteFileForTest(m_Folder / "one", "1"));
    FileInfoList list(kMemDynamicArray);
    FileInfo existing{};
    strcpy(existing.path, "kept");
    list.push_back(existing);
    EXPECT_TRUE(GetFileSystem()->Enumerate(m_Folder.Path().c_str(), list, false, 0));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list[0].path, "kept");
    EXPECT_EQ(std::string(list[1].path), m_Folder / "one");
    EXPECT_FALSE(list[1].isDirectory);
}

TEST_F(FileSystemCoreTest, CreateDirectoryRecursiveMakesEachMissingLevel)
{
    std::string a = m_Folder / "a";
    ASSERT_EQ(mkdir(a.c_str(), 0755), 0);
    EXPECT_TRUE(GetFileSystem()->CreateDirectoryRecursive((a + "/b/c").c_str()));
    EXPECT_TRUE(IsDirectoryForTest(a + "/b"));
    EXPECT_TRUE(IsDirectoryForTest(a + "/b/c"));
}

TEST_F(FileSystemCoreTest, SetCurrentDirectoryAnswersThePreviousValue)
{
    FileSystem* fileSystem = GetFileSystem();
    fileSystem->SetCurrentDirectory("/first");
    EXPECT_EQ(fileSystem->SetCurrentDirectory("/second"), "/first");
    EXPECT_EQ(fileSystem->SetCurrentDirectory(""), "/second");
    EXPECT_EQ(fileSystem->GetCurrentDirectory(), "");

    LogCapture log;
    fileSystem->SetCurrentDirectory("/kept");
    std::string tooLong(1040, 'x');
    EXPECT_EQ(fileSystem->SetCurrentDirectory(tooLong.c_str()), "/kept");
    EXPECT_EQ(fileSystem->GetCurrentDirectory(), "/kept") << "a directory that does not fit is not cut";
    fileSystem->SetCurrentDirectory("");
}

TEST_F(FileSystemCoreTest, AbsolutePathsFollowMountedBackendsThenTheLocalRules)
{
    FileSystem* fileSystem = GetFileSystem();
    fileSystem->SetCurrentDirectory("/work/dir");
    EXPECT_EQ(fileSystem->ToAbsolutePath("sub/file"), "/work/dir/sub/file");
    EXPECT_EQ(fileSystem->ToAbsolutePath("/abs/file"), "/abs/file");
    EXPECT_EQ(fileSystem->ToAbsolutePath("x:/file"), "/work/dir/x:/file");
    EXPECT_FALSE(fileSystem->IsAbsolutePath("x:/file"));

    ClaimingBackend claiming("x:/");
    fileSystem->MountBackend(&claiming);
    EXPECT_EQ(fileSystem->ToAbsolutePath("x:/file"), "x:/file");
    EXPECT_TRUE(fileSystem->IsAbsolutePath("x:/file"));
    fileSystem->UnmountBackend(&claiming);

    fileSystem->SetCurrentDirectory("");
    EXPECT_EQ(fileSystem->ToAbsolutePath("sub/file"), "sub/file") << "an empty current directory adds nothing";

    LocalFileSystem* local = fileSystem->GetLocalFileSystem();
    EXPECT_FALSE(local->IsAbsolutePath(nullptr));
    EXPECT_FALSE(local->IsAbsolutePath(""));
    const char* home = getenv("HOME");
    if (home != nullptr && home[0] != '\0')
    {
        EXPECT_EQ(local->ToAbsolutePath("~/a"), std::string(home) + "/a");
    }
}

TEST_F(FileSystemCoreTest, BackendDefaultsAnswerNotSupportedOrFalse)
{
    MinimalBackend backend;
    FileEntry entry("any", &backend);
    FileEntry other("other", &backend);
    EXPECT_FALSE(backend.Move(entry, other));
    EXPECT_EQ(entry.error, kFileSystemErrorNotSupported);
    entry.error = kFileSystemErrorNone;
    EXPECT_TRUE(backend.DeleteTree(entry)) << "the tree delete answers true whatever Delete said";
    EXPECT_EQ(backend.deleteCalls, 1);

    struct Query
    {
        const char* name;
        bool (*call)(MinimalBackend&, FileEntry&, FileEntry&);
    };
    const Query notSupported[] = {
        {"Copy", [](MinimalBackend& b, FileEntry& e, FileEntry& o) { return b.Copy(e, o); }},
        {"Canonicalize", [](MinimalBackend& b, FileEntry& e, FileEntry& o) { return b.Canonicalize(e, o); }},
        {"Lock", [](MinimalBackend& b, FileEntry& e, FileEntry&) { return b.Lock(e, kFileLockShared); }},
        {"Touch", [](MinimalBackend& b, FileEntry& e, FileEntry&) { return b.Touch(e); }},
        {"IsLocked", [](MinimalBackend& b, FileEntry& e, FileEntry&) { return b.IsLocked(e); }},
        {"IsSymbolicLink", [](MinimalBackend& b, FileEntry& e, FileEntry&) { return b.IsSymbolicLink(e); }},
        {"QueryAccess", [](MinimalBackend& b, FileEntry& e, FileEntry&) { return b.QueryAccess(e, false); }},
    };
    for (const Query& query : notSupported)
    {
        entry.error = kFileSystemErrorNone;
        EXPECT_FALSE(query.call(backend, entry, other)) << query.name;
        EXPECT_EQ(entry.error, kFileSystemErrorNotSupported) << query.name;
    }

    const Query quietFalse[] = {
        {"CreateFile", [](MinimalBackend& b, FileEntry& e, FileEntry&) { return b.CreateFile(e); }},
        {"SetFlags", [](MinimalBackend& b, FileEntry& e, FileEntry&) { return b.SetFlags(e, 3, 3); }},
        {"GetParentDirectory",
         [](MinimalBackend& b, FileEntry& e, FileEntry&) {
             std::string parent;
             return b.GetParentDirectory(e, parent);
         }},
    };
    for (const Query& query : quietFalse)
    {
        entry.error = kFileSystemErrorNone;
        EXPECT_FALSE(query.call(backend, entry, other)) << query.name;
        EXPECT_EQ(entry.error, kFileSystemErrorNone) << query.name;
    }
    EXPECT_EQ(backend.GetFileName("a/b"), nullptr);
}

TEST_F(FileSystemCoreTest, LocalQueryAccessIsFalseForWritingEvenForAnExistingFile)
{
    std::string path = m_Folder / "present";
    ASSERT_TRUE(WriteFileForTest(path, "x"));
    FileEntry entry(path.c_str());
    EXPECT_TRUE(entry.QueryAccess(false));
    EXPECT_FALSE(entry.QueryAccess(true));
}

TEST(FileListingFilter, DropsTheKindsAndNamesItsBitsSelect)
{
    struct Case
    {
        const char* name;
        bool isDirectory;
        uint32_t filter;
        bool dropped;
    };
    const Case cases[] = {
        {"file", false, 0, false},
        {".hidden", false, 0x02, true},
        {".hidden", true, 0x02, false},
        {".hidden", true, 0x04, true},
        {"plain", false, 0x08, true},
        {".hidden", false, 0x08, false},
        {"plain", true, 0x10, true},
        {"plain", false, 0x10, false},
        {".git", true, 0x20, true},
        {"CVS", true, 0x20, true},
        {"cvsroot", true, 0x20, false},
        {"notes~", false, 0x20, true},
        {"notes", false, 0x20, false},
        {"a.TMP", false, 0x40, true},
        {"b.tmp", true, 0x40, false},
        {"tmp", false, 0x40, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsFilteredOut(c.name, c.isDirectory, c.filter), c.dropped)
            << c.name << " filter " << c.filter << (c.isDirectory ? " (directory)" : " (file)");
}

TEST_F(FileSystemCoreTest, LocalListingAppliesTheFilter)
{
    for (const char* folder : {".git", "CVS", "b.tmp", "keep"})
        ASSERT_EQ(mkdir((m_Folder / folder).c_str(), 0755), 0);
    for (const char* file : {"notes~", "a.TMP", "c.txt"})
        ASSERT_TRUE(WriteFileForTest(m_Folder / file, "x"));

    auto names = [&](uint32_t filter) {
        FileInfoList list(kMemDynamicArray);
        GetFileSystem()->Enumerate(m_Folder.Path().c_str(), list, false, filter);
        std::set<std::string> found;
        for (const FileInfo& info : list)
            found.insert(info.path + m_Folder.Path().size() + 1);
        return found;
    };
    EXPECT_EQ(names(0x20), (std::set<std::string>{"a.TMP", "b.tmp", "c.txt", "keep"}));
    EXPECT_EQ(names(0x40), (std::set<std::string>{".git", "CVS", "b.tmp", "keep", "notes~", "c.txt"}));
    EXPECT_EQ(names(0), (std::set<std::string>{".git", "CVS", "b.tmp", "keep", "notes~", "a.TMP", "c.txt"}));
}
