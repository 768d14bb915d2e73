#include "Runtime/Files/AsyncReadManager.h"

#include "Runtime/Files/Testing/FileTestSupport.h"
#include "Runtime/Utilities/PathUtilities.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

class AsyncReadManagerTest : public filetest::FileSystemTest
{
protected:
    void SetUp() override
    {
        filetest::FileSystemTest::SetUp();
        ASSERT_TRUE(manager.Start());
    }
    void TearDown() override
    {
        manager.Stop();
        filetest::FileSystemTest::TearDown();
    }

    std::string MakeFile(const std::string& name, const std::string& bytes)
    {
        std::string path = m_Folder / name;
        filetest::WriteFileForTest(path, bytes);
        return path;
    }

    // Reads size bytes at offset and waits; the status, and the bytes in `out`.
    uint32_t ReadNow(const std::string& path, uint32_t offset, uint32_t size, std::string* out = nullptr)
    {
        std::string buffer(size, '\0');
        AsyncReadCommand command;
        command.path = path.c_str();
        command.offset = offset;
        command.size = size;
        command.buffer = buffer.data();
        manager.Request(command);
        manager.WaitDone(command);
        if (out != nullptr)
            *out = buffer;
        return command.status.load();
    }

    std::vector<std::string> CachedPaths()
    {
        std::vector<std::string> paths;
        for (int slot = 0; slot < AsyncReadManager::kCachedFileCount; ++slot)
            paths.push_back(manager.IsCachedFileOpen(slot) ? manager.GetCachedPath(slot) : "-");
        return paths;
    }

    AsyncReadManager manager;
};

TEST_F(AsyncReadManagerTest, ReadsTheAskedRangeAndFailsAShortOne)
{
    std::string path = MakeFile("data.bin", "0123456789");
    std::string bytes;
    EXPECT_EQ(ReadNow(path, 3, 4, &bytes), kAsyncReadDone);
    EXPECT_EQ(bytes, "3456");
    EXPECT_EQ(ReadNow(path, 0, 10, &bytes), kAsyncReadDone);
    EXPECT_EQ(bytes, "0123456789");
    // More than the file holds after the offset.
    EXPECT_EQ(ReadNow(path, 8, 3), kAsyncReadFailed);
    EXPECT_EQ(ReadNow(path, 20, 1), kAsyncReadFailed);
}

TEST_F(AsyncReadManagerTest, AFileThatCannotBeOpenedFailsOnlyItsCommand)
{
    std::string good = MakeFile("good.bin", "good");
    std::string missing = m_Folder / "missing.bin";
    LogCapture capture;
    EXPECT_EQ(ReadNow(missing, 0, 1), kAsyncReadFailed);
    std::vector<CapturedLogEntry> entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "Could not open file " + missing + " for read");
    EXPECT_EQ(entries[0].mode, 1u);
    EXPECT_EQ(entries[0].file, "");
    EXPECT_EQ(entries[0].line, 54);
    EXPECT_EQ(ReadNow(good, 0, 4), kAsyncReadDone);
    // The failed open left its slot free and first in line.
    EXPECT_EQ(CachedPaths(), (std::vector<std::string>{good, "-", "-", "-", "-"}));
}

TEST_F(AsyncReadManagerTest, ASixthFileEvictsTheLeastRecentlyUsedOfFive)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 6; ++i)
        paths.push_back(MakeFile("file" + std::to_string(i), "contents " + std::to_string(i)));

    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(ReadNow(paths[i], 0, 10), kAsyncReadDone);
    EXPECT_EQ(CachedPaths(), (std::vector<std::string>{paths[0], paths[1], paths[2], paths[3], paths[4]}));

    // File 0 is used again, so file 1 is now the least recently used.
    ASSERT_EQ(ReadNow(paths[0], 0, 1), kAsyncReadDone);
    ASSERT_EQ(ReadNow(paths[5], 0, 10), kAsyncReadDone);
    EXPECT_EQ(CachedPaths(), (std::vector<std::string>{paths[0], paths[5], paths[2], paths[3], paths[4]}));
}

TEST_F(AsyncReadManagerTest, ASecondReadReusesTheOpenFile)
{
    std::string path = MakeFile("reused.bin", "still open");
    ASSERT_EQ(ReadNow(path, 0, 5), kAsyncReadDone);
    // Once removed from the disk the file can be read only through the descriptor kept open.
    ASSERT_EQ(unlink(path.c_str()), 0);
    std::string bytes;
    EXPECT_EQ(ReadNow(path, 6, 4, &bytes), kAsyncReadDone);
    EXPECT_EQ(bytes, "open");

    // After closing it the path is opened anew, and now it is gone.
    manager.CloseFileSync(path.c_str());
    EXPECT_EQ(CachedPaths(), (std::vector<std::string>{"-", "-", "-", "-", "-"}));
    LogCapture capture;
    EXPECT_EQ(ReadNow(path, 0, 1), kAsyncReadFailed);
}

TEST_F(AsyncReadManagerTest, ClosingCommandsEmptyTheCache)
{
    std::string a = MakeFile("a", "aaaa");
    std::string b = MakeFile("b", "bbbb");
    ReadNow(a, 0, 1);
    ReadNow(b, 0, 1);

    AsyncReadCommand notCached;
    notCached.kind = kAsyncReadKindCloseFile;
    notCached.path = (m_Folder / "never-read").c_str();
    manager.Request(notCached);
    manager.WaitDone(notCached);
    EXPECT_EQ(notCached.status.load(), kAsyncReadDone);
    EXPECT_EQ(CachedPaths(), (std::vector<std::string>{a, b, "-", "-", "-"}));

    manager.CloseFileSync(a.c_str());
    EXPECT_EQ(CachedPaths(), (std::vector<std::string>{"-", b, "-", "-", "-"}));
    manager.CloseAllFilesSync();
    EXPECT_EQ(CachedPaths(), (std::vector<std::string>{"-", "-", "-", "-", "-"}));

    AsyncReadCommand unknown;
    unknown.kind = 7;
    manager.Request(unknown);
    manager.WaitDone(unknown);
    EXPECT_EQ(unknown.status.load(), kAsyncReadFailed);
}

TEST_F(AsyncReadManagerTest, WaitingOnACommandThatIsNotQueuedReturnsAtOnce)
{
    // Were the semaphore waited on, these calls would never return: nobody posts it.
    const uint32_t statuses[] = {kAsyncReadNotQueued, kAsyncReadDone, kAsyncReadFailed};
    for (uint32_t status : statuses)
    {
        AsyncReadCommand command;
        command.status = status;
        manager.WaitDone(command);
        EXPECT_EQ(command.status.load(), status);
        EXPECT_EQ(command.waiting, 0);
    }
}

TEST_F(AsyncReadManagerTest, AWaiterAsleepIsWokenWhenItsCommandEnds)
{
    // Opening a pipe for reading blocks the manager's thread until a writer comes, which comes once
    // the waiter, this thread, is asleep on its semaphore.
    std::string pipePath = m_Folder / "pipe";
    ASSERT_EQ(mkfifo(pipePath.c_str(), 0600), 0);
    const pid_t waiterThread = testwait::KernelThreadID();
    std::thread writer([&]() {
        testwait::UntilBlocked(waiterThread);
        FILE* pipe = fopen(pipePath.c_str(), "wb");
        if (pipe != nullptr)
        {
            fwrite("fifo", 1, 4, pipe);
            fclose(pipe);
        }
    });
    // A pipe cannot be read at an offset, so the read fails; what matters is that the sleeping
    // waiter returns at all (without the wake-up it would sleep for ever).
    EXPECT_EQ(ReadNow(pipePath, 0, 4), kAsyncReadFailed);
    writer.join();
}

TEST_F(AsyncReadManagerTest, CommandsFromManyThreadsAreAllServed)
{
    std::string path = MakeFile("shared.bin", filetest::PatternBytes(4096));
    const std::string expected = filetest::PatternBytes(4096);
    const int kThreads = 4;
    const int kReadsPerThread = 50;
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t]() {
            for (int i = 0; i < kReadsPerThread; ++i)
            {
                uint32_t offset = static_cast<uint32_t>((t * 397 + i * 61) % 4000);
                char buffer[64];
                AsyncReadCommand command;
                command.path = path.c_str();
                command.offset = offset;
                command.size = sizeof(buffer);
                command.buffer = buffer;
                manager.Request(command);
                manager.WaitDone(command);
                if (command.status.load() != kAsyncReadDone || expected.compare(offset, sizeof(buffer), buffer, sizeof(buffer)) != 0)
                    ++wrong[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
}

TEST_F(AsyncReadManagerTest, CommandsQueuedWhenTheThreadIsGoneFailInsteadOfHanging)
{
    std::string path = MakeFile("late.bin", "late");
    manager.Stop();
    AsyncReadCommand command;
    command.path = path.c_str();
    command.size = 4;
    char buffer[4];
    command.buffer = buffer;
    manager.Request(command);
    manager.WaitDone(command);
    EXPECT_EQ(command.status.load(), kAsyncReadFailed);
}

TEST_F(AsyncReadManagerTest, StoppingWithReadsInFlightLeavesNoneQueued)
{
    std::string path = MakeFile("many.bin", filetest::PatternBytes(256));
    std::vector<AsyncReadCommand> commands(64);
    std::vector<char> buffers(64 * 16);
    for (size_t i = 0; i < commands.size(); ++i)
    {
        commands[i].path = path.c_str();
        commands[i].offset = static_cast<uint32_t>(i);
        commands[i].size = 16;
        commands[i].buffer = &buffers[i * 16];
        manager.Request(commands[i]);
    }
    manager.Stop();
    for (AsyncReadCommand& command : commands)
    {
        manager.WaitDone(command);
        uint32_t status = command.status.load();
        EXPECT_TRUE(status == kAsyncReadDone || status == kAsyncReadFailed) << status;
    }
    EXPECT_EQ(CachedPaths(), (std::vector<std::string>{"-", "-", "-", "-", "-"}));
}

class AsyncReadManagerGlobalTest : public filetest::FileSystemTest
{
};

TEST_F(AsyncReadManagerGlobalTest, TheManagerLivesFromCreateToDestroy)
{
    EXPECT_EQ(GetAsyncReadManager(), nullptr);
    CreateAsyncReadManager();
    AsyncReadManager* manager = GetAsyncReadManager();
    ASSERT_NE(manager, nullptr);
    std::string path = m_Folder / "global.bin";
    filetest::WriteFileForTest(path, "xyz");
    char buffer[3];
    AsyncReadCommand command;
    command.path = path.c_str();
    command.size = 3;
    command.buffer = buffer;
    manager->Request(command);
    manager->WaitDone(command);
    EXPECT_EQ(command.status.load(), kAsyncReadDone);
    EXPECT_EQ(std::string(buffer, 3), "xyz");
    DestroyAsyncReadManager();
    EXPECT_EQ(GetAsyncReadManager(), nullptr);
}
