#include "Runtime/Files/ArchiveFileSystemHandler.h"

#include "Runtime/Files/ArchiveNodeStream.h"
#include "Runtime/Files/Testing/InMemoryArchiveTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> ListPaths(ArchiveFileSystemHandler& archive, const char* folder, bool recursive, uint32_t filter = 0)
{
    FileEntry entry(folder, &archive);
    FileInfoList list;
    std::vector<std::string> paths;
    if (!archive.Enumerate(entry, list, recursive, filter))
        paths.push_back("<failed>");
    for (const FileInfo& info : list)
        paths.push_back(std::string(info.path) + (info.isDirectory ? "/" : ""));
    return paths;
}

std::string ReadWhole(ArchiveFileSystemHandler& archive, const char* path)
{
    FileHandle handle;
    if (!handle.Open(FileEntry(path, &archive), kFileOpenRead, 0))
        return "<no open>";
    std::string bytes(static_cast<size_t>(handle.Size()), '?');
    uint64_t got = 0;
    handle.Read(bytes.size(), bytes.data(), &got);
    bytes.resize(static_cast<size_t>(got));
    return bytes;
}
} // namespace

class ArchiveFileSystemHandlerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        previousOpener = GetArchiveStorageReaderOpener();
        InstallTestArchiveOpener();
        TestArchiveFiles().clear();
    }
    void TearDown() override
    {
        TestArchiveFiles().clear();
        SetArchiveStorageReaderOpener(previousOpener);
    }

    ArchiveStorageReaderOpener previousOpener = nullptr;
};

TEST_F(ArchiveFileSystemHandlerTest, RootedAndRelativePathsFindTheSameNode)
{
    TestArchiveFiles()["/game/data.zanth3d"] = {{"globalgamemanagers", "managers", 0}};
    ArchiveFileSystemHandler archive("/game/Data/");
    EXPECT_STREQ(archive.GetRoot(), "/game/Data");
    ASSERT_TRUE(archive.MountFile("/game/data.zanth3d", 0));

    for (const char* path : {"/game/Data/globalgamemanagers", "globalgamemanagers"})
    {
        FileEntry entry(path, &archive);
        EXPECT_TRUE(archive.Exists(entry)) << path;
        EXPECT_EQ(archive.Size(entry), 8u) << path;
        EXPECT_EQ(ReadWhole(archive, path), "managers") << path;
    }
    // A sibling folder whose name merely begins with the root's name is not inside the root.
    FileEntry sibling("/game/DataX/globalgamemanagers", &archive);
    EXPECT_FALSE(archive.Exists(sibling));
}

TEST_F(ArchiveFileSystemHandlerTest, MountingTheSameArchiveFileTwiceFailsTheSecondTime)
{
    TestArchiveFiles()["a.bundle"] = {{"x", "1", 0}};
    ArchiveFileSystemHandler archive("archive:/");
    EXPECT_FALSE(archive.HasMounts());
    EXPECT_TRUE(archive.MountFile("a.bundle", 0));
    EXPECT_FALSE(archive.MountFile("a.bundle", 0));
    EXPECT_FALSE(archive.MountFile("missing.bundle", 0));
    EXPECT_TRUE(archive.HasMounts());
    EXPECT_FALSE(archive.UnmountFile("missing.bundle"));
    EXPECT_TRUE(archive.UnmountFile("a.bundle"));
    EXPECT_FALSE(archive.UnmountFile("a.bundle"));
    EXPECT_FALSE(archive.HasMounts());
}

TEST_F(ArchiveFileSystemHandlerTest, WithoutAnOpenerNoArchiveFileMounts)
{
    TestArchiveFiles()["a.bundle"] = {{"x", "1", 0}};
    SetArchiveStorageReaderOpener(nullptr);
    ArchiveFileSystemHandler archive("archive:/");
    EXPECT_FALSE(archive.MountFile("a.bundle", 0));
    EXPECT_FALSE(archive.HasMounts());
}

TEST_F(ArchiveFileSystemHandlerTest, TheArchiveMountedLastServesASharedPathAndUnmountingEitherRemovesIt)
{
    InMemoryArchiveReader* first = NewInMemoryArchiveReader({{"shared", "first", 0}, {"onlyfirst", "1", 0}});
    InMemoryArchiveReader* second = NewInMemoryArchiveReader({{"shared", "second", 0}});
    {
        ArchiveFileSystemHandler archive("archive:/");
        EXPECT_TRUE(archive.Mount(first));
        EXPECT_TRUE(archive.Mount(second));
        EXPECT_EQ(ReadWhole(archive, "archive:/shared"), "second");
        EXPECT_TRUE(archive.Unmount(first));
        FileEntry shared("archive:/shared", &archive);
        EXPECT_FALSE(archive.Exists(shared));
        FileEntry onlyFirst("archive:/onlyfirst", &archive);
        EXPECT_FALSE(archive.Exists(onlyFirst));
        EXPECT_TRUE(archive.HasMounts());
        EXPECT_TRUE(archive.Unmount(second));
        EXPECT_FALSE(archive.HasMounts());
    }
    {
        // The other order: the one mounted last goes first, and the first keeps its own paths.
        ArchiveFileSystemHandler archive("archive:/");
        EXPECT_TRUE(archive.Mount(first));
        EXPECT_TRUE(archive.Mount(second));
        EXPECT_TRUE(archive.Unmount(second));
        EXPECT_EQ(ReadWhole(archive, "archive:/onlyfirst"), "1");
        // A second removal answers true, as every removal does, and leaves the first mounted.
        EXPECT_TRUE(archive.Unmount(second));
        EXPECT_TRUE(archive.HasMounts());
        EXPECT_TRUE(archive.Unmount(first));
        EXPECT_FALSE(archive.HasMounts());
    }
    // Mounted readers stay their caller's.
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(second->GetRefCount(), 1);
    first->Release();
    second->Release();
}

TEST_F(ArchiveFileSystemHandlerTest, NamePrefixComesBeforeEveryNodePath)
{
    InMemoryArchiveReader* reader = NewInMemoryArchiveReader({{"file.txt", "text", 0}});
    reader->SetNamePrefix("CAB-1/");
    ArchiveFileSystemHandler archive("archive:/");
    archive.Mount(reader);
    EXPECT_EQ(ReadWhole(archive, "archive:/CAB-1/file.txt"), "text");
    EXPECT_EQ(ReadWhole(archive, "archive:/file.txt"), "<no open>");
    archive.Unmount(reader);
    reader->Release();
}

TEST_F(ArchiveFileSystemHandlerTest, ListingWalksOnlyTheFolderItself)
{
    TestArchiveFiles()["a.bundle"] = {{"a", "1", 0},
                                      {"b", "", kStorageNodeDirectory},
                                      {"b/c", "22", 0},
                                      {"b/d", "", kStorageNodeDirectory},
                                      {"b/d/e", "3", 0},
                                      {"b-x", "4", 0},
                                      {"b.txt", "5", 0}};
    ArchiveFileSystemHandler archive("/root");
    ASSERT_TRUE(archive.MountFile("a.bundle", 0));

    struct Case
    {
        const char* folder;
        bool recursive;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"", false, {"a", "b/", "b-x", "b.txt"}},
        {"b", false, {"b/c", "b/d/"}},
        {"b/", true, {"b/c", "b/d/", "b/d/e"}},
        {"/root/b", false, {"/root/b/c", "/root/b/d/"}},
        {"a", false, {}},
        {"nothing", false, {"<failed>"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ListPaths(archive, c.folder, c.recursive), c.expected) << c.folder;
}

TEST_F(ArchiveFileSystemHandlerTest, ListingFilterDropsBackupsAndTemporaryFiles)
{
    TestArchiveFiles()["a.bundle"] = {{"cache~", "1", 0},
                                      {"Data.TMP", "2", 0},
                                      {"Folder.tmp", "", kStorageNodeDirectory},
                                      {".hidden", "3", 0},
                                      {"CVS", "", kStorageNodeDirectory},
                                      {"plain", "4", 0}};
    ArchiveFileSystemHandler archive("/root");
    ASSERT_TRUE(archive.MountFile("a.bundle", 0));
    EXPECT_EQ(ListPaths(archive, "", false, kListSkipHiddenAndVersionControl),
              (std::vector<std::string>{"Data.TMP", "Folder.tmp/", "plain"}));
    EXPECT_EQ(ListPaths(archive, "", false, kListSkipTmpFiles),
              (std::vector<std::string>{".hidden", "CVS/", "Folder.tmp/", "cache~", "plain"}));
}

TEST_F(ArchiveFileSystemHandlerTest, OpeningIsForReadingExistingNodesOnly)
{
    InMemoryArchiveReader* reader = NewInMemoryArchiveReader({{"file", "bytes", 0}});
    ArchiveFileSystemHandler archive("archive:/");
    archive.Mount(reader);

    FileEntry entry("archive:/file", &archive);
    EXPECT_FALSE(archive.Open(entry, kFileOpenWrite, 0));
    EXPECT_FALSE(archive.Open(entry, kFileOpenReadWrite, 0));
    FileEntry missing("archive:/missing", &archive);
    EXPECT_FALSE(archive.Open(missing, kFileOpenRead, 0));
    EXPECT_EQ(missing.error, kFileSystemErrorNone);

    reader->failOpen = true;
    EXPECT_FALSE(archive.Open(entry, kFileOpenRead, 0));
    EXPECT_EQ(entry.error, kFileSystemErrorFailed);
    reader->failOpen = false;

    ASSERT_TRUE(archive.Open(entry, kFileOpenRead, 0));
    EXPECT_EQ(reader->openCount.load(), 1);
    EXPECT_TRUE(archive.Close(entry));
    EXPECT_EQ(reader->openCount.load(), 0);
    EXPECT_TRUE(archive.Close(entry));

    archive.Unmount(reader);
    reader->Release();
}

TEST_F(ArchiveFileSystemHandlerTest, ChangesAreRefused)
{
    TestArchiveFiles()["a.bundle"] = {{"file", "bytes", 0}};
    ArchiveFileSystemHandler archive("archive:/");
    ASSERT_TRUE(archive.MountFile("a.bundle", 0));
    FileEntry entry("archive:/file", &archive);
    FileEntry other("archive:/other", &archive);
    EXPECT_FALSE(archive.CreateFile(other));
    EXPECT_FALSE(archive.CreateDirectory(other));
    EXPECT_FALSE(archive.Delete(entry, false));
    EXPECT_FALSE(archive.SetFlags(entry, 3, 3));
    EXPECT_FALSE(archive.Copy(entry, other));
    EXPECT_FALSE(archive.Touch(entry));
    EXPECT_FALSE(archive.Move(entry, other));
    EXPECT_EQ(entry.error, kFileSystemErrorNotSupported);
    EXPECT_TRUE(archive.Exists(entry));
}

TEST_F(ArchiveFileSystemHandlerTest, AnOpenFileKeepsItsArchiveAliveAfterTheUnmount)
{
    TestArchiveFiles()["a.bundle"] = {{"file", "still readable", 0}};
    ArchiveFileSystemHandler archive("archive:/");
    ASSERT_TRUE(archive.MountFile("a.bundle", 0));
    FileHandle handle;
    ASSERT_TRUE(handle.Open(FileEntry("archive:/file", &archive), kFileOpenRead, 0));
    EXPECT_TRUE(archive.UnmountFile("a.bundle"));
    FileEntry gone("archive:/file", &archive);
    EXPECT_FALSE(archive.Exists(gone));

    char bytes[14] = {};
    uint64_t got = 0;
    EXPECT_TRUE(handle.Read(sizeof(bytes), bytes, &got));
    EXPECT_EQ(std::string(bytes, static_cast<size_t>(got)), "still readable");
    // The close drops the last reference; the sanitizer build sees a leak or a use after free
    // if the stream's reference is wrong.
    EXPECT_TRUE(handle.Close());
}

TEST(ArchiveNodeStream, ReadsAndSeeksStayInsideTheNode)
{
    InMemoryArchiveReader* reader = NewInMemoryArchiveReader({{"before", "xyz", 0}, {"node", "0123456789", 0}, {"after", "XYZ", 0}});
    const StorageNode& node = reader->GetNode(1);
    ArchiveNodeStream stream(reader, &node);
    ASSERT_TRUE(stream.IsOpen());
    EXPECT_EQ(stream.GetSize(), 10u);

    char buffer[100] = {};
    uint64_t got = 99;
    EXPECT_TRUE(stream.ReadAt(8, 100, buffer, &got));
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(std::string(buffer, 2), "89");
    EXPECT_EQ(stream.GetPosition(), 10u);
    EXPECT_TRUE(stream.ReadAt(10, 5, buffer, &got));
    EXPECT_EQ(got, 0u);
    got = 99;
    EXPECT_FALSE(stream.ReadAt(11, 1, buffer, &got));
    EXPECT_EQ(got, 0u);

    EXPECT_FALSE(stream.Seek(0, kFileSeekEnd));
    EXPECT_TRUE(stream.Seek(1, kFileSeekEnd));
    EXPECT_EQ(stream.GetPosition(), 9u);
    EXPECT_TRUE(stream.Seek(-2, kFileSeekCurrent));
    EXPECT_EQ(stream.GetPosition(), 7u);

    uint64_t written = 77;
    EXPECT_FALSE(stream.Write(1, "x", &written));
    EXPECT_EQ(written, 77u);
    EXPECT_FALSE(stream.SetSize(3));

    EXPECT_EQ(reader->openCount.load(), 1);
    EXPECT_EQ(reader->GetRefCount(), 2);
    EXPECT_TRUE(stream.Close());
    EXPECT_TRUE(stream.Close());
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(reader->openCount.load(), 0);
    EXPECT_EQ(reader->GetRefCount(), 1);
    reader->Release();
}

namespace
{
// The entries the memory-archive test opener was given, so that a test can look at the memory
// files behind the mounts.
std::vector<FileEntry>& OpenedMemoryArchiveEntries()
{
    static std::vector<FileEntry> entries;
    return entries;
}

// Every memory archive opens as one node named after its memory file, holding that file's bytes.
ArchiveStorageReaderInterface* OpenMemoryArchiveForTest(const FileEntry& file)
{
    OpenedMemoryArchiveEntries().push_back(file);
    FileHandle handle;
    if (!handle.Open(file, kFileOpenRead, 0))
        return nullptr;
    std::string bytes(static_cast<size_t>(handle.Size()), '?');
    uint64_t got = 0;
    handle.Read(bytes.size(), bytes.data(), &got);
    if (got != bytes.size())
        return nullptr;
    InMemoryArchiveReader* reader = NewInMemoryArchiveReader({{file.GetPath(), bytes, 0}});
    reader->OpenFile();
    return reader;
}
} // namespace

TEST_F(ArchiveFileSystemHandlerTest, MemoryArchivesAreNumberedAndUnmountingDeletesTheirMemoryFile)
{
    OpenedMemoryArchiveEntries().clear();
    SetArchiveStorageReaderOpener(&OpenMemoryArchiveForTest);
    char first[] = "first bytes";
    char second[] = "second";
    char* owned = static_cast<char*>(ZANTH_MALLOC(kMemFile, 5));
    memcpy(owned, "owned", 5);
    {
        ArchiveFileSystemHandler archive("archive:/");
        EXPECT_TRUE(archive.MountMemoryArchive(first, 11, false));
        EXPECT_TRUE(archive.MountMemoryArchive(second, 6, false));
        EXPECT_FALSE(archive.MountMemoryArchive(first, 11, false));
        ASSERT_EQ(OpenedMemoryArchiveEntries().size(), 2u);
        EXPECT_STREQ(OpenedMemoryArchiveEntries()[0].GetPath(), "memarchive0");
        EXPECT_STREQ(OpenedMemoryArchiveEntries()[1].GetPath(), "memarchive1");
        EXPECT_EQ(ReadWhole(archive, "archive:/memarchive0"), "first bytes");
        EXPECT_EQ(ReadWhole(archive, "archive:/memarchive1"), "second");

        EXPECT_TRUE(archive.UnmountMemoryArchive(first));
        EXPECT_FALSE(archive.UnmountMemoryArchive(first));
        FileEntry firstFile = OpenedMemoryArchiveEntries()[0];
        FileEntry secondFile = OpenedMemoryArchiveEntries()[1];
        EXPECT_FALSE(firstFile.Exists());
        EXPECT_TRUE(secondFile.Exists());
        EXPECT_EQ(ReadWhole(archive, "archive:/memarchive0"), "<no open>");
        EXPECT_TRUE(archive.HasReaders());

        // The next number is new even after an unmount; the memory file frees bytes taken over.
        EXPECT_TRUE(archive.MountMemoryArchive(owned, 5, true));
        EXPECT_STREQ(OpenedMemoryArchiveEntries().back().GetPath(), "memarchive2");
        EXPECT_EQ(ReadWhole(archive, "archive:/memarchive2"), "owned");
        // Mounting bytes taken over again is refused before a second memory file takes them: that
        // file would free them under the first mount (the sanitizer build sees the double free).
        EXPECT_FALSE(archive.MountMemoryArchive(owned, 5, true));
        EXPECT_EQ(OpenedMemoryArchiveEntries().size(), 3u);
        EXPECT_EQ(ReadWhole(archive, "archive:/memarchive2"), "owned");
        // The recorded entries name the handler's memory files, which go with the handler.
        OpenedMemoryArchiveEntries().clear();
    }
    // The handler's end released the remaining readers and the owned bytes; the sanitizer build
    // reports a leak otherwise.
}

TEST_F(ArchiveFileSystemHandlerTest, ANamePrefixGivenAtMountComesBeforeTheNodePaths)
{
    TestArchiveFiles()["a.bundle"] = {{"file.txt", "text", 0}};
    ArchiveFileSystemHandler archive("archive:/");
    ASSERT_TRUE(archive.MountArchiveFile("a.bundle", "CAB-2/"));
    EXPECT_EQ(ReadWhole(archive, "archive:/CAB-2/file.txt"), "text");
    EXPECT_TRUE(archive.UnmountArchiveFile("a.bundle"));
    EXPECT_FALSE(archive.HasReaders());
}
