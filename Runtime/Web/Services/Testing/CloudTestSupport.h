#pragma once
// Test support for the cloud back end: the program's environment (the file system, the main job
// pool and the web requests' download transport, so that every request goes through CreateWWW to
// a LocalHttpServer on 127.0.0.1 that the test starts), a fresh service folder per test that the
// handlers' folder functions answer with, a clock the tests move, frame stepping in place of the
// player loop, a barrier for a handler's worker, and immutable files standing in for locked ones
// (root deletes read-only files, but not immutable ones). A program asks for the environment ("Cloud"
// in Tools/Testing/TestEnvironments.cmake).

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/Testing/FileTestSupport.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Web/Requests/WWWScripting.h"
#include "Runtime/Web/Requests/WebRequestModule.h"
#include "Runtime/Web/Services/Cloud/CloudJobScheduler.h"
#include "Runtime/Web/Services/Cloud/CloudServiceHandler.h"
#include "Runtime/Web/Services/Cloud/EventDataBlock.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace cloudtest
{
class CloudEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (!HasFileSystem())
            CreateFileSystem();
        if (!HasJobWorkerPool())
            CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", 4);
        InitializeWebRequestModule();
        CreateWebRequestJobPool();
        InstallWWWFunctions();
    }
    void TearDown() override
    {
        UninstallWWWFunctions();
        ShutdownWebRequestModule();
    }
};
inline void AddCloudEnvironment()
{
    testing::AddGlobalTestEnvironment(new CloudEnvironment());
}

// The base folder the handlers' folder functions answer with.
inline std::string& ServiceBase()
{
    static std::string* base = new std::string();
    return *base;
}
inline std::string ServiceBaseForTests()
{
    return ServiceBase();
}
inline std::string NoFolder()
{
    return std::string();
}

// The clock the tests move: 0 means the system clock.
inline std::atomic<uint32_t> g_TestClock{0};
inline uint32_t TestClock()
{
    return g_TestClock.load();
}

// A fresh service base per test, answered as the persistent data path; the system clock again at
// the end.
class CloudTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_Folder.Path().empty());
        ServiceBase() = m_Folder.Path();
        SetCloudServiceFolderFunctions(CloudServiceFolderFunctions{&ServiceBaseForTests, &NoFolder});
    }
    void TearDown() override
    {
        SetCloudClock(nullptr);
        g_TestClock = 0;
    }
    // Fixes the clock at the seconds given.
    void SetClock(uint32_t seconds)
    {
        g_TestClock = seconds;
        SetCloudClock(&TestClock);
    }
    void AdvanceClock(uint32_t seconds) { g_TestClock += seconds; }

    filetest::TemporaryFolder m_Folder;
};

// Runs every job posted to the scheduler before this call, then returns.
inline void WaitForWorker(CloudJobScheduler& scheduler)
{
    std::atomic<bool> reached{false};
    scheduler.PostJob([](void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); }, &reached);
    testwait::Until([&] { return reached.load(); });
}

// Frames of the handler (its downloads, queue time-out and dispatcher poll) and the main-thread
// jobs until the condition holds, up to the tree's answer time (false then). A case that shows that
// nothing comes moves the handlers' clock and counts frames instead.
inline bool StepUntil(CloudServiceHandler& handler, const std::function<bool()>& condition)
{
    return testwait::Until([&] {
        while (RunOneMainThreadJobGroup())
        {
        }
        handler.Update();
        return condition();
    });
}

// Sets or clears the immutable attribute; false where the file system has no such attribute.
// The error of the last SetImmutable that failed, for the reason a case that needs the attribute
// skips with.
inline std::atomic<int> g_ImmutableError{0};

inline bool SetImmutable(const std::string& path, bool immutable)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
    {
        g_ImmutableError = errno;
        return false;
    }
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok)
    {
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (!ok)
        g_ImmutableError = errno;
    close(fd);
    return ok;
}

// Why the last SetImmutable failed: a file system without the attribute, or a process without the
// right to set it (root's CAP_LINUX_IMMUTABLE), which are different causes.
inline std::string NoImmutableFileReason()
{
    const int error = g_ImmutableError.load();
    if (error == EPERM || error == EACCES)
        return std::string("a file cannot be made immutable without the right to (") + strerror(error) + ")";
    return std::string("the file system has no immutable files (") + strerror(error) + ")";
}

// Clears the attribute again at the end of the scope, so the temporary folder can go.
class ImmutableFile
{
public:
    explicit ImmutableFile(const std::string& path) : m_Path(path), m_Set(SetImmutable(path, true)) {}
    ~ImmutableFile()
    {
        if (m_Set)
            SetImmutable(m_Path, false);
    }
    bool IsSet() const { return m_Set; }

private:
    std::string m_Path;
    bool m_Set;
};
} // namespace cloudtest

namespace cloudtest
{
// One handler of the type for one test, released at the end of the scope.
class ScopedHandler
{
public:
    explicit ScopedHandler(int32_t type = kCloudServiceAnalytics)
        : m_Handler(ZANTH_NEW(CloudServiceHandler, kMemCloudService)())
    {
        m_Handler->SetType(type);
    }
    ~ScopedHandler() { m_Handler->Release(); }
    ScopedHandler(const ScopedHandler&) = delete;
    ScopedHandler& operator=(const ScopedHandler&) = delete;
    CloudServiceHandler* operator->() const { return m_Handler; }
    CloudServiceHandler& operator*() const { return *m_Handler; }

private:
    CloudServiceHandler* m_Handler;
};

// The sub-folders of a folder, sorted.
inline std::vector<std::string> ListFolders(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* folder = opendir(path.c_str()))
    {
        while (const dirent* entry = readdir(folder))
        {
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        }
        closedir(folder);
    }
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace cloudtest
