#include "Runtime/Files/MemoryFileSystem.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/Testing/FileTestSupport.h"
#include "Tools/Testing/AnswerWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

class MemoryFileSystemTest : public testing::Test
{
protected:
    MemoryFileSystem memory{"mem:/"};

    FileEntry Entry(const char* path) { return FileEntry(path, &memory); }

    bool MakeDirectory(const char* path)
    {
        FileEntry entry = Entry(path);
        return memory.CreateDirectory(entry);
    }

    bool WriteFile(const char* path, const std::string& bytes)
    {
        FileHandle handle;
        if (!handle.Open(Entry(path), kFileOpenWrite, 0))
            return false;
        uint64_t written = 0;
        bool ok = handle.Write(bytes.size(), bytes.data(), &written) && written == bytes.size();
        return handle.Close() && ok;
    }

    std::string ReadFile(const char* path)
    {
        FileHandle handle;
        if (!handle.Open(Entry(path), kFileOpenRead, 0))
            return "<no open>";
        std::string bytes(static_cast<size_t>(handle.Size()), '?');
        uint64_t got = 0;
        handle.Read(bytes.size(), bytes.data(), &got);
        bytes.resize(static_cast<size_t>(got));
        return bytes;
    }

    bool Exists(const char* path)
    {
        FileEntry entry = Entry(path);
        return memory.Exists(entry);
    }

    std::vector<std::string> List(const char* path, bool recursive, uint32_t filter = 0)
    {
        FileEntry entry = Entry(path);
        FileInfoList list;
        std::vector<std::string> paths;
        if (!memory.Enumerate(entry, list, recursive, filter))
            paths.push_back("<failed>");
        for (const FileInfo& info : list)
            paths.push_back(std::string(info.path) + (info.isDirectory ? "/" : ""));
        return paths;
    }
};

TEST_F(MemoryFileSystemTest, PathsMatchIgnoringCaseAndListingsKeepTheCreatedCase)
{
    EXPECT_TRUE(MakeDirectory("mem:/Dir"));
    FileEntry file = Entry("mem:/Dir/File.TXT");
    EXPECT_TRUE(memory.CreateFile(file));
    ASSERT_TRUE(WriteFile("mem:/dir/file.txt", "contents"));
    EXPECT_EQ(ReadFile("mem:/DIR/FILE.txt"), "contents");
    EXPECT_EQ(List("mem:/dir", false), (std::vector<std::string>{"mem:/Dir/File.TXT"}));
    // The key ignores doubled leading and single trailing separators.
    EXPECT_TRUE(Exists("mem://dir/"));
    EXPECT_EQ(List("dir", false), (std::vector<std::string>{"Dir/File.TXT"}));
    // A relative path is made absolute under the root; no path is the root itself.
    EXPECT_EQ(memory.ToAbsolutePath("dir/file.txt"), "mem:/dir/file.txt");
    EXPECT_EQ(memory.ToAbsolutePath(nullptr), memory.ToAbsolutePath(""));
}

TEST_F(MemoryFileSystemTest, DirectoriesNeedNoParent)
{
    EXPECT_TRUE(MakeDirectory("mem:/a/b"));
    EXPECT_FALSE(MakeDirectory("mem:/a/b"));
    EXPECT_EQ(List("mem:/a", false), (std::vector<std::string>{"<failed>"}));
    EXPECT_EQ(List("mem:/", true), (std::vector<std::string>{"mem:/a/b/"}));
    FileEntry root = Entry("mem:/");
    EXPECT_TRUE(memory.IsDirectory(root));
}

TEST_F(MemoryFileSystemTest, ListingLeavesOutSiblingsWhoseNamesBeginLikeTheDirectory)
{
    MakeDirectory("mem:/dir");
    MakeDirectory("mem:/dir/sub");
    WriteFile("mem:/dir/child", "1");
    WriteFile("mem:/dir/sub/deep", "2");
    WriteFile("mem:/dir-x", "3");
    WriteFile("mem:/dir.txt", "4");
    MakeDirectory("mem:/dir2");
    WriteFile("mem:/dir2/other", "5");
    WriteFile("mem:/dir-x2/inside", "6");

    EXPECT_EQ(List("mem:/dir", false), (std::vector<std::string>{"mem:/dir/child", "mem:/dir/sub/"}));
    EXPECT_EQ(List("mem:/dir", true), (std::vector<std::string>{"mem:/dir/child", "mem:/dir/sub/", "mem:/dir/sub/deep"}));
    EXPECT_EQ(List("mem:/", false),
              (std::vector<std::string>{"mem:/dir/", "mem:/dir-x", "mem:/dir.txt", "mem:/dir2/"}));
}

TEST_F(MemoryFileSystemTest, ListingFilterUsesTheLastComponent)
{
    MakeDirectory("mem:/folder");
    WriteFile("mem:/folder/notes.tmp", "1");
    WriteFile("mem:/folder/keep.txt", "2");
    WriteFile("mem:/folder/backup~", "3");
    WriteFile("mem:/folder/.hidden", "4");
    WriteFile("mem:/folder/CVS", "5");
    EXPECT_EQ(List("mem:/folder", false, kListSkipTmpFiles | kListSkipHiddenAndVersionControl),
              (std::vector<std::string>{"mem:/folder/keep.txt"}));
}

TEST_F(MemoryFileSystemTest, DeletingADirectoryPassesOverSiblingsWithTheSameBeginning)
{
    MakeDirectory("mem:/dir");
    WriteFile("mem:/dir-x", "sibling file");
    MakeDirectory("mem:/dir.d");
    WriteFile("mem:/dir.d/inner", "sibling child");

    FileEntry dir = Entry("mem:/dir");
    EXPECT_TRUE(memory.Delete(dir, false));
    EXPECT_FALSE(Exists("mem:/dir"));
    EXPECT_EQ(ReadFile("mem:/dir-x"), "sibling file");
    EXPECT_EQ(ReadFile("mem:/dir.d/inner"), "sibling child");

    MakeDirectory("mem:/dir");
    WriteFile("mem:/dir/child", "c");
    WriteFile("mem:/dir/sub/grandchild", "g");
    EXPECT_FALSE(memory.Delete(dir, false));
    EXPECT_TRUE(Exists("mem:/dir/child"));
    EXPECT_TRUE(memory.Delete(dir, true));
    EXPECT_FALSE(Exists("mem:/dir/child"));
    EXPECT_FALSE(Exists("mem:/dir/sub/grandchild"));
    EXPECT_TRUE(Exists("mem:/dir-x"));
    EXPECT_TRUE(Exists("mem:/dir.d/inner"));

    FileEntry root = Entry("mem:/");
    EXPECT_FALSE(memory.Delete(root, true));
    FileEntry missing = Entry("mem:/missing");
    EXPECT_FALSE(memory.Delete(missing, false));
}

TEST_F(MemoryFileSystemTest, AFileOpenForWritingIsLockedUntilItsStreamCloses)
{
    FileEntry path = Entry("mem:/locked");
    FileHandle writer;
    ASSERT_TRUE(writer.Open(path, kFileOpenWrite, 0));
    EXPECT_TRUE(memory.IsLocked(path));
    FileHandle second;
    EXPECT_FALSE(second.Open(path, kFileOpenAppend, 0));
    FileHandle reader;
    EXPECT_FALSE(reader.Open(path, kFileOpenRead, 0));
    EXPECT_TRUE(writer.Close());
    EXPECT_FALSE(memory.IsLocked(path));

    // Readers do not lock: a writer may join them.
    ASSERT_TRUE(reader.Open(path, kFileOpenRead, 0));
    EXPECT_TRUE(second.Open(path, kFileOpenReadWrite, 0));
    EXPECT_TRUE(memory.IsLocked(path));
    second.Close();
    reader.Close();
    EXPECT_FALSE(memory.IsLocked(path));
    EXPECT_EQ(memory.GetFileReferenceCount("mem:/locked"), 1);
}

TEST_F(MemoryFileSystemTest, CopiesShareContentsUntilEitherIsWritten)
{
    WriteFile("mem:/source", "original");
    FileEntry source = Entry("mem:/source");
    FileEntry copy = Entry("mem:/copy");
    ASSERT_TRUE(memory.Copy(source, copy));
    EXPECT_EQ(memory.GetFileReferenceCount("mem:/source"), 2);
    EXPECT_EQ(ReadFile("mem:/copy"), "original");

    WriteFile("mem:/copy", "changed copy");
    EXPECT_EQ(ReadFile("mem:/source"), "original");
    EXPECT_EQ(memory.GetFileReferenceCount("mem:/source"), 1);
    EXPECT_EQ(memory.GetFileReferenceCount("mem:/copy"), 1);

    ASSERT_TRUE(memory.Copy(copy, source));
    WriteFile("mem:/source", "changed source");
    EXPECT_EQ(ReadFile("mem:/copy"), "changed copy");
    EXPECT_EQ(ReadFile("mem:/source"), "changed source");
}

TEST_F(MemoryFileSystemTest, CopyRefusesDirectoriesAndFilesBeingWrittenAndLeavesACopyOntoItselfAlone)
{
    MakeDirectory("mem:/dir");
    FileEntry dir = Entry("mem:/dir");
    FileEntry target = Entry("mem:/target");
    EXPECT_FALSE(memory.Copy(dir, target));

    FileEntry busy = Entry("mem:/busy");
    FileHandle writer;
    ASSERT_TRUE(writer.Open(busy, kFileOpenWrite, 0));
    EXPECT_FALSE(memory.Copy(busy, target));
    writer.Close();

    WriteFile("mem:/self", "same");
    FileEntry self = Entry("mem:/self");
    FileEntry selfOtherCase = Entry("mem:/SELF");
    EXPECT_TRUE(memory.Copy(self, selfOtherCase));
    EXPECT_EQ(memory.GetFileReferenceCount("mem:/self"), 1);
    // The file still closes properly after a write.
    WriteFile("mem:/self", "again");
    EXPECT_FALSE(memory.IsLocked(self));
    EXPECT_EQ(ReadFile("mem:/self"), "again");
}

TEST_F(MemoryFileSystemTest, MoveReplacesAFileRefusesADirectoryAndCarriesEverythingBelow)
{
    WriteFile("mem:/a.txt", "from a");
    WriteFile("mem:/b.txt", "old b");
    FileEntry a = Entry("mem:/a.txt");
    FileEntry b = Entry("mem:/b.txt");
    ASSERT_TRUE(memory.Move(a, b));
    EXPECT_FALSE(Exists("mem:/a.txt"));
    EXPECT_EQ(ReadFile("mem:/b.txt"), "from a");

    MakeDirectory("mem:/existing");
    FileEntry existing = Entry("mem:/existing");
    EXPECT_FALSE(memory.Move(b, existing));
    EXPECT_TRUE(Exists("mem:/b.txt"));
    EXPECT_FALSE(memory.Move(b, b));

    MakeDirectory("mem:/Tree");
    MakeDirectory("mem:/Tree/Sub");
    WriteFile("mem:/Tree/One.txt", "1");
    WriteFile("mem:/Tree/Sub/Two.txt", "2");
    WriteFile("mem:/Tree-sibling", "s");
    FileEntry tree = Entry("mem:/Tree");
    FileEntry moved = Entry("mem:/Moved");
    ASSERT_TRUE(memory.Move(tree, moved));
    EXPECT_EQ(List("mem:/moved", true), (std::vector<std::string>{"mem:/Moved/One.txt", "mem:/Moved/Sub/", "mem:/Moved/Sub/Two.txt"}));
    EXPECT_EQ(ReadFile("mem:/moved/sub/two.txt"), "2");
    EXPECT_FALSE(Exists("mem:/Tree"));
    EXPECT_FALSE(Exists("mem:/Tree/One.txt"));
    EXPECT_EQ(ReadFile("mem:/Tree-sibling"), "s");
}

TEST_F(MemoryFileSystemTest, MoveRefusesWhileAFileBelowIsBeingWritten)
{
    MakeDirectory("mem:/tree");
    WriteFile("mem:/tree/file", "x");
    FileEntry inner = Entry("mem:/tree/file");
    FileHandle writer;
    ASSERT_TRUE(writer.Open(inner, kFileOpenAppend, 0));
    FileEntry tree = Entry("mem:/tree");
    FileEntry target = Entry("mem:/elsewhere");
    EXPECT_FALSE(memory.Move(tree, target));
    EXPECT_TRUE(Exists("mem:/tree/file"));
    writer.Close();
    EXPECT_TRUE(memory.Move(tree, target));
    EXPECT_EQ(ReadFile("mem:/elsewhere/file"), "x");
}

TEST_F(MemoryFileSystemTest, OpenModesTruncateAppendOrKeep)
{
    struct Case
    {
        FileOpenMode mode;
        const char* written;
        const char* expected;
    };
    const Case cases[] = {
        {kFileOpenWrite, "new", "new"},
        {kFileOpenAppend, "+tail", "0123456789+tail"},
        {kFileOpenReadWrite, "AB", "AB23456789"},
    };
    for (const Case& c : cases)
    {
        WriteFile("mem:/modes", "0123456789");
        FileHandle handle;
        ASSERT_TRUE(handle.Open(Entry("mem:/modes"), c.mode, 0));
        uint64_t written = 0;
        EXPECT_TRUE(handle.Write(strlen(c.written), c.written, &written));
        handle.Close();
        EXPECT_EQ(ReadFile("mem:/modes"), c.expected) << c.mode;
    }
    FileEntry entry = Entry("mem:/modes");
    EXPECT_FALSE(memory.Open(entry, static_cast<FileOpenMode>(4), 0));
}

TEST_F(MemoryFileSystemTest, ReadingAtTheEndSucceedsWithNothingAndSeekingPastItFails)
{
    WriteFile("mem:/short", "abc");
    FileHandle handle;
    ASSERT_TRUE(handle.Open(Entry("mem:/short"), kFileOpenRead, 0));
    char buffer[8];
    uint64_t got = 99;
    EXPECT_TRUE(handle.Read(8, buffer, &got));
    EXPECT_EQ(got, 3u);
    EXPECT_TRUE(handle.Read(8, buffer, &got));
    EXPECT_EQ(got, 0u);

    struct Case
    {
        int64_t offset;
        FileSeekOrigin origin;
        bool succeeds;
        uint64_t position;
    };
    const Case cases[] = {
        {1, kFileSeekBegin, true, 1},  {3, kFileSeekBegin, true, 3},    {4, kFileSeekBegin, false, 3},
        {0, kFileSeekEnd, true, 3},    {-2, kFileSeekEnd, true, 1},     {1, kFileSeekEnd, false, 1},
        {1, kFileSeekCurrent, true, 2}, {-5, kFileSeekCurrent, false, 2},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(handle.Seek(c.offset, c.origin), c.succeeds) << c.offset << " from " << c.origin;
        EXPECT_EQ(handle.Position(), c.position) << c.offset << " from " << c.origin;
    }

    // A reading stream does not write, and a writing one does not read.
    uint64_t written = 0;
    EXPECT_FALSE(handle.Write(1, "x", &written));
    EXPECT_FALSE(handle.SetSize(0));
    handle.Close();
    FileHandle writer;
    ASSERT_TRUE(writer.Open(Entry("mem:/short"), kFileOpenAppend, 0));
    EXPECT_FALSE(writer.ReadAt(0, 1, buffer, &got));
}

TEST_F(MemoryFileSystemTest, ADeletedFileStaysReadableThroughAnOpenStream)
{
    WriteFile("mem:/doomed", "last words");
    FileHandle handle;
    ASSERT_TRUE(handle.Open(Entry("mem:/doomed"), kFileOpenRead, 0));
    FileEntry doomed = Entry("mem:/doomed");
    EXPECT_TRUE(memory.Delete(doomed, false));
    EXPECT_FALSE(Exists("mem:/doomed"));
    char buffer[10];
    uint64_t got = 0;
    EXPECT_TRUE(handle.Read(10, buffer, &got));
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(got)), "last words");
    EXPECT_TRUE(handle.Close());
    EXPECT_TRUE(memory.IsEmpty());
}

TEST_F(MemoryFileSystemTest, FilesOverCallerBuffersReadTheBufferAndLeaveItWithTheCaller)
{
    char buffer[] = "caller bytes";
    ASSERT_TRUE(memory.CreateFileFromMemory("mem:/borrowed", buffer, 12, false));
    EXPECT_EQ(ReadFile("mem:/borrowed"), "caller bytes");

    void* memoryBlock = nullptr;
    uint64_t size = 0;
    ASSERT_TRUE(memory.LockFileMemory("mem:/borrowed", &memoryBlock, &size));
    EXPECT_EQ(memoryBlock, static_cast<void*>(buffer));
    EXPECT_EQ(size, 12u);
    EXPECT_TRUE(memory.UnlockFileMemory("mem:/borrowed", memoryBlock));
    EXPECT_FALSE(memory.LockFileMemory("mem:/missing", &memoryBlock, &size));

    FileEntry borrowed = Entry("mem:/borrowed");
    EXPECT_TRUE(memory.Delete(borrowed, false));
    // Not owned: the buffer is intact (the sanitizer build reports a free of this stack array).
    EXPECT_STREQ(buffer, "caller bytes");

    char* owned = static_cast<char*>(ZANTH_MALLOC(kMemFile, 5));
    memcpy(owned, "owned", 5);
    ASSERT_TRUE(memory.CreateFileFromMemory("mem:/owned", owned, 5, true));
    EXPECT_EQ(ReadFile("mem:/owned"), "owned");
}

// Two threads take turns on one file's memory lock while the other waits for it. Each thread
// checks what it was handed; the count of bad hand-outs is the child's exit code. A deadlock would
// hang the child, so an alarm ends it instead, which the parent sees as a death by signal.
TEST_F(MemoryFileSystemTest, TwoThreadsLockingOneFileMemoryTakeTurnsWithoutDeadlock)
{
    EXPECT_EXIT(
        {
            char buffer[] = "shared block";
            memory.CreateFileFromMemory("mem:/shared", buffer, 12, false);
            std::atomic<int> badHandOuts{0};
            std::atomic<int> started{0};
            std::atomic<int> roundsDone{0};
            // A deadlock is an answer time without a single finished round; a machine busy with
            // other work only makes the rounds slow.
            std::thread deadlockWatch([&] {
                while (roundsDone.load() < 4000)
                {
                    const int seen = roundsDone.load();
                    if (!testwait::Until([&] { return roundsDone.load() != seen || roundsDone.load() >= 4000; }))
                        _exit(101);
                }
            });
            auto lockRepeatedly = [&](const char* path) {
                started.fetch_add(1);
                while (started.load() < 2)
                    std::this_thread::yield();
                for (int round = 0; round < 2000; ++round)
                {
                    void* block = nullptr;
                    uint64_t size = 0;
                    if (!memory.LockFileMemory(path, &block, &size) || block != buffer || size != 12)
                        badHandOuts.fetch_add(1);
                    // Widens the window in which the other thread arrives and waits for the lock.
                    std::this_thread::yield();
                    if (!memory.UnlockFileMemory(path, block))
                        badHandOuts.fetch_add(1);
                    roundsDone.fetch_add(1);
                }
            };
            std::thread first(lockRepeatedly, "mem:/shared");
            std::thread second(lockRepeatedly, "mem:/SHARED");
            first.join();
            second.join();
            deadlockWatch.join();
            // Every lock's reference went with its unlock.
            if (memory.GetFileReferenceCount("mem:/shared") != 1)
                badHandOuts.fetch_add(1);
            _exit(badHandOuts.load() < 100 ? badHandOuts.load() : 100);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(MemoryFileSystemTest, MemoryLockOutlivesDeletingTheFileAndUnlocksOnlyWhatWasLocked)
{
    char* owned = static_cast<char*>(ZANTH_MALLOC(kMemFile, 6));
    memcpy(owned, "locked", 6);
    ASSERT_TRUE(memory.CreateFileFromMemory("mem:/doomed", owned, 6, true));
    void* block = nullptr;
    uint64_t size = 0;
    ASSERT_TRUE(memory.LockFileMemory("mem:/doomed", &block, &size));
    EXPECT_EQ(memory.GetFileReferenceCount("mem:/doomed"), 2);
    EXPECT_FALSE(memory.UnlockFileMemory("mem:/doomed", owned + 1));
    EXPECT_FALSE(memory.UnlockFileMemory("mem:/other", block));
    // Only the locking thread can let the contents go.
    bool unlockedElsewhere = true;
    std::thread other([&] { unlockedElsewhere = memory.UnlockFileMemory("mem:/doomed", block); });
    other.join();
    EXPECT_FALSE(unlockedElsewhere);

    FileEntry doomed = Entry("mem:/doomed");
    EXPECT_TRUE(memory.Delete(doomed, false));
    // The lock's reference keeps the owned buffer alive until the unlock frees it.
    EXPECT_EQ(std::string(static_cast<const char*>(block), 6), "locked");
    EXPECT_TRUE(memory.UnlockFileMemory("mem:/doomed", block));
    EXPECT_FALSE(memory.UnlockFileMemory("mem:/doomed", block));
    EXPECT_TRUE(memory.IsEmpty());
}

TEST_F(MemoryFileSystemTest, AttributeBitsAndQueriesOfMissingPaths)
{
    WriteFile("mem:/flagged", "f");
    FileEntry flagged = Entry("mem:/flagged");
    EXPECT_FALSE(memory.HasAttributeBit2(flagged));
    EXPECT_TRUE(memory.SetFlags(flagged, 10, 10));
    EXPECT_FALSE(memory.HasAttributeBit2(flagged));
    EXPECT_TRUE(memory.SetFlags(flagged, 11, 7));
    EXPECT_TRUE(memory.HasAttributeBit2(flagged));
    EXPECT_TRUE(memory.SetFlags(flagged, 4, 0));
    EXPECT_FALSE(memory.HasAttributeBit2(flagged));

    FileEntry missing = Entry("mem:/missing");
    EXPECT_FALSE(memory.SetFlags(missing, 3, 3));
    EXPECT_FALSE(memory.Exists(missing));
    EXPECT_EQ(memory.Size(missing), 0u);
    EXPECT_EQ(memory.GetFileReferenceCount("mem:/missing"), 0);
    EXPECT_FALSE(memory.Move(missing, flagged));

    std::string parent;
    FileEntry nested = Entry("mem:/x/y");
    EXPECT_FALSE(memory.GetParentDirectory(nested, parent));
    EXPECT_EQ(parent, "mem:/x");
    EXPECT_TRUE(memory.GetParentDirectory(flagged, parent));
}

TEST(MemoryFileEntry, ReadsAndWritesTheBufferThroughAHandle)
{
    char buffer[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    {
        FileHandle handle;
        ASSERT_TRUE(handle.Open(MakeMemoryFileEntry(kMemFile, kFileOpenReadWrite, buffer, 8, false), kFileOpenReadWrite, 0));
        char read[4] = {};
        uint64_t got = 0;
        EXPECT_TRUE(handle.ReadAt(2, 4, read, &got));
        EXPECT_EQ(std::string(read, 4), "cdef");
        uint64_t written = 0;
        EXPECT_TRUE(handle.WriteAt(0, 2, "XY", &written));
        // The buffer has no room beyond its size: the write stops there and says so.
        EXPECT_FALSE(handle.WriteAt(6, 4, "1234", &written));
        EXPECT_EQ(written, 2u);
        EXPECT_EQ(handle.Size(), 8u);
        EXPECT_TRUE(handle.Close());
    }
    EXPECT_EQ(std::string(buffer, 8), "XYcdef12");
}

TEST(MemoryFileEntry, AStreamEntryHasOnlyAnIo)
{
    char buffer[2] = {'o', 'k'};
    FileEntry entry = MakeMemoryFileEntry(kMemFile, kFileOpenRead, buffer, 2, false);
    EXPECT_EQ(entry.GetBackend(), nullptr);
    ASSERT_NE(entry.GetIO(), nullptr);
    EXPECT_STREQ(entry.GetPath(), "");
    FileHandle handle;
    ASSERT_TRUE(handle.Open(entry, kFileOpenRead, 0));
    uint64_t written = 0;
    EXPECT_FALSE(handle.Write(1, "x", &written));
    EXPECT_TRUE(handle.Close());
}

class MemoryFileSystemDispatchTest : public filetest::FileSystemTest
{
};

TEST_F(MemoryFileSystemDispatchTest, MemPathsReachTheMemoryBackendOnlyWhileItIsHeld)
{
    FileSystem* fileSystem = GetFileSystem();
    EXPECT_EQ(fileSystem->FindBackend("mem:/x"), fileSystem->GetDefaultBackend());
    MemoryFileSystem* memory = fileSystem->AcquireMemoryFileSystem();
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(fileSystem->FindBackend("mem:/x"), memory);
    EXPECT_EQ(fileSystem->FindBackend("relative/x"), fileSystem->GetDefaultBackend());
    EXPECT_STREQ(memory->GetName(), "Memory");

    {
        FileHandle handle;
        ASSERT_TRUE(handle.Open("mem:/dispatched.txt", kFileOpenWrite, 0));
        uint64_t written = 0;
        EXPECT_TRUE(handle.Write(4, "data", &written));
        EXPECT_TRUE(handle.Close());
    }
    FileEntry entry("mem:/dispatched.txt");
    EXPECT_EQ(entry.GetBackend(), memory);
    EXPECT_EQ(entry.Size(), 4u);
    EXPECT_EQ(fileSystem->ToAbsolutePath("mem:/dispatched.txt"), "mem:/dispatched.txt");
    fileSystem->ReleaseMemoryFileSystem();
    EXPECT_EQ(fileSystem->FindBackend("mem:/x"), fileSystem->GetDefaultBackend());
}
