#pragma once
// The background thread "AsyncReadManager" performs file reads for other threads. A caller fills
// an `AsyncReadCommand` (path, offset, size, destination), queues it with `Request` and later waits
// for its status with `WaitDone`. Commands are served strictly in the order they were queued. The
// thread keeps up to five files open, reused by path and evicted least recently used first, so
// that repeated reads of the same large resource files do not reopen them.
//
// Any thread may queue and wait. Only the manager's thread touches the file cache. One mutex
// guards the pending list and every command's status and waiting flag; a waiter announces itself
// under it before it sleeps, so a status change is never missed.

#include "Runtime/Files/File.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstdint>
#include <string>

enum AsyncReadStatus : uint32_t
{
    kAsyncReadDone = 0,
    // Queued or being served.
    kAsyncReadQueued = 1,
    kAsyncReadFailed = 2,
    kAsyncReadNotQueued = 3,
};

enum AsyncReadKind : uint32_t
{
    kAsyncReadKindRead = 0,
    // Close the cached file of the command's path.
    kAsyncReadKindCloseFile = 1,
    kAsyncReadKindCloseAllFiles = 2,
};

// One request. Must stay alive, and must not be reused, while its status is kAsyncReadQueued.
struct AsyncReadCommand
{
    AsyncReadCommand() : buffer(nullptr), size(0), offset(0), status(kAsyncReadNotQueued), kind(kAsyncReadKindRead),
                         reserved(0), waiting(0) {}

    InlineString path;
    void* buffer;
    uint32_t size;
    uint32_t offset;
    // Written by the manager under its mutex; read by the owner at any time.
    std::atomic<uint32_t> status;
    uint32_t kind;
    uint32_t reserved;
    // A thread sleeps on the semaphore for this command.
    uint8_t waiting;
    Semaphore semaphore;
};

class AsyncReadManager
{
public:
    enum { kCachedFileCount = 5, kReservedPendingCommands = 16 };

    // Queues the command (its status becomes queued) and wakes the thread.
    void Request(AsyncReadCommand& command);
    // Blocks until the command is no longer queued; returns at once when it is not.
    void WaitDone(AsyncReadCommand& command);
    void SetStatus(AsyncReadCommand& command, uint32_t status);
    // Queue a close command on the caller's stack and wait for it.
    void CloseFileSync(const char* path);
    void CloseAllFilesSync();

    // Created and destroyed by CreateAsyncReadManager and DestroyAsyncReadManager only.
    AsyncReadManager();
    ~AsyncReadManager();
    bool Start();
    void Stop();

    // What the file cache holds: for tests and diagnostics, read only while the manager is idle.
    const char* GetCachedPath(int slot) const { return m_Cache[slot].path.c_str(); }
    bool IsCachedFileOpen(int slot) const;

private:
    struct CachedFile
    {
        File file;
        InlineString path;
        uint32_t lastUse;
    };

    static void* ThreadEntry(void* self);
    void Run();
    uint32_t Serve(AsyncReadCommand& command);
    // The cached open file of the path, opened into the least recently used slot when needed; null
    // when it cannot be opened.
    File* GetCachedFile(const InlineString& path);
    void CloseCachedFile(CachedFile& slot);

    // Commands queued and not yet taken by the thread; guarded by m_Mutex.
    dynamic_array<AsyncReadCommand*> m_Pending;
    Mutex m_Mutex;
    Thread m_Thread;
    // Posted once per queued command and once to stop.
    Semaphore m_Semaphore;

    // Touched only by the manager's thread (and by the owner once the thread has stopped).
    CachedFile m_Cache[kCachedFileCount];
    uint32_t m_UseCounter;
};

// Once, during engine initialisation without graphics; the thread starts at once.
void CreateAsyncReadManager();
// Once, during engine cleanup: stops the thread and closes every cached file.
void DestroyAsyncReadManager();
// Null outside the lifetime above.
AsyncReadManager* GetAsyncReadManager();

// The data folder joined with "StreamingAssets".
std::string GetStreamingAssetsPath();
