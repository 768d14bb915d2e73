#include "Runtime/Files/AsyncReadManager.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Platform/Linux/UserFolders.h"
#include "Runtime/Utilities/PathUtilities.h"
#include "Runtime/Utilities/StringUtilities.h"

namespace
{
const char kAsyncReadThreadName[] = "AsyncReadManager";
const char kAsyncReadOpenFailedFormat[] = "Could not open file %s for read";
const int kAsyncReadOpenFailedLine = 54;

AsyncReadManager* g_AsyncReadManager = nullptr;
} // namespace

void CreateAsyncReadManager()
{
    if (g_AsyncReadManager != nullptr)
        return;
    g_AsyncReadManager = ZANTH_NEW(AsyncReadManager, kMemFile)();
    g_AsyncReadManager->Start();
}

void DestroyAsyncReadManager()
{
    if (g_AsyncReadManager == nullptr)
        return;
    g_AsyncReadManager->Stop();
    ZANTH_DELETE(g_AsyncReadManager, kMemFile);
    g_AsyncReadManager = nullptr;
}

AsyncReadManager* GetAsyncReadManager()
{
    return g_AsyncReadManager;
}

std::string GetStreamingAssetsPath()
{
    return JoinPath(GetDataFolder(), "StreamingAssets");
}

AsyncReadManager::AsyncReadManager() : m_Pending(kMemDynamicArray), m_UseCounter(0)
{
    m_Pending.reserve(kReservedPendingCommands);
    for (CachedFile& slot : m_Cache)
        slot.lastUse = 0;
    m_Thread.SetName(kAsyncReadThreadName);
}

AsyncReadManager::~AsyncReadManager()
{
    Stop();
}

bool AsyncReadManager::Start()
{
    if (m_Thread.IsRunning())
        return true;
    return m_Thread.Start(&AsyncReadManager::ThreadEntry, this, 0, Thread::kAnyProcessor);
}

void AsyncReadManager::Stop()
{
    if (m_Thread.IsRunning())
    {
        m_Thread.RequestQuit();
        m_Semaphore.Signal();
        m_Thread.StopAndJoin(true);
    }
    for (CachedFile& slot : m_Cache)
        CloseCachedFile(slot);

    // Whatever was queued too late to be served fails, so that no waiter sleeps for ever.
    Mutex::AutoLock lock(m_Mutex);
    for (AsyncReadCommand* command : m_Pending)
        SetStatus(*command, kAsyncReadFailed);
    m_Pending.clear();
}

bool AsyncReadManager::IsCachedFileOpen(int slot) const
{
    return slot >= 0 && slot < kCachedFileCount && m_Cache[slot].file.IsOpen();
}

// ---------------------------------------------------------------------------------------------
// Queueing and waiting

void AsyncReadManager::Request(AsyncReadCommand& command)
{
    // Without the thread (it could not be started, or has stopped) nobody would ever serve it.
    if (!m_Thread.IsRunning())
    {
        SetStatus(command, kAsyncReadFailed);
        return;
    }
    {
        Mutex::AutoLock lock(m_Mutex);
        command.status.store(kAsyncReadQueued, std::memory_order_release);
        m_Pending.push_back(&command);
    }
    m_Semaphore.Signal();
}

void AsyncReadManager::WaitDone(AsyncReadCommand& command)
{
    if (command.status.load(std::memory_order_acquire) != kAsyncReadQueued)
        return;
    {
        Mutex::AutoLock lock(m_Mutex);
        if (command.status.load(std::memory_order_acquire) != kAsyncReadQueued)
            return;
        command.waiting = 1;
    }
    command.semaphore.WaitForSignal();
    Mutex::AutoLock lock(m_Mutex);
    command.waiting = 0;
}

void AsyncReadManager::SetStatus(AsyncReadCommand& command, uint32_t status)
{
    Mutex::AutoLock lock(m_Mutex);
    // The flag is read before the status is stored: once the status is no longer queued, an owner
    // that is not waiting may free the command at any moment.
    bool wake = command.waiting != 0;
    command.status.store(status, std::memory_order_release);
    if (wake)
        command.semaphore.Signal();
}

void AsyncReadManager::CloseFileSync(const char* path)
{
    AsyncReadCommand command;
    command.path = path != nullptr ? path : "";
    command.kind = kAsyncReadKindCloseFile;
    Request(command);
    WaitDone(command);
}

void AsyncReadManager::CloseAllFilesSync()
{
    AsyncReadCommand command;
    command.kind = kAsyncReadKindCloseAllFiles;
    Request(command);
    WaitDone(command);
}

// ---------------------------------------------------------------------------------------------
// The thread

void* AsyncReadManager::ThreadEntry(void* self)
{
    static_cast<AsyncReadManager*>(self)->Run();
    return nullptr;
}

void AsyncReadManager::Run()
{
    dynamic_array<AsyncReadCommand*> batch(kMemFile);
    batch.reserve(kReservedPendingCommands);
    while (!m_Thread.IsQuitRequested())
    {
        m_Semaphore.WaitForSignal();
        {
            Mutex::AutoLock lock(m_Mutex);
            batch.assign(m_Pending.begin(), m_Pending.end());
            m_Pending.clear();
        }
        for (AsyncReadCommand* command : batch)
            SetStatus(*command, Serve(*command));
        batch.clear();
    }
}

uint32_t AsyncReadManager::Serve(AsyncReadCommand& command)
{
    switch (command.kind)
    {
        case kAsyncReadKindRead:
        {
            File* file = GetCachedFile(command.path);
            if (file == nullptr)
                return kAsyncReadFailed;
            uint64_t got = file->ReadAt(command.offset, command.buffer, command.size);
            return got == command.size ? kAsyncReadDone : kAsyncReadFailed;
        }
        case kAsyncReadKindCloseFile:
            for (CachedFile& slot : m_Cache)
            {
                if (slot.path.size() == command.path.size() && slot.path == command.path)
                {
                    CloseCachedFile(slot);
                    break;
                }
            }
            return kAsyncReadDone;
        case kAsyncReadKindCloseAllFiles:
            for (CachedFile& slot : m_Cache)
            {
                if (slot.file.IsOpen())
                    CloseCachedFile(slot);
            }
            return kAsyncReadDone;
        default:
            return kAsyncReadFailed;
    }
}

// ---------------------------------------------------------------------------------------------
// The file cache

File* AsyncReadManager::GetCachedFile(const InlineString& path)
{
    ++m_UseCounter;
    for (CachedFile& slot : m_Cache)
    {
        if (slot.file.IsOpen() && slot.path.size() == path.size() && slot.path == path)
        {
            slot.lastUse = m_UseCounter;
            return &slot.file;
        }
    }

    // The least recently used slot; the lowest index among equal ticks.
    CachedFile* victim = &m_Cache[0];
    for (CachedFile& slot : m_Cache)
    {
        if (slot.lastUse < victim->lastUse)
            victim = &slot;
    }
    if (victim->file.IsOpen())
        victim->file.Close();

    if (victim->file.Open(path.c_str(), kFileOpenRead, 0))
    {
        victim->path = path;
        victim->lastUse = m_UseCounter;
        return &victim->file;
    }
    EmitLogMessage(FormatString(kAsyncReadOpenFailedFormat, path.c_str()).c_str(), 0, "", kAsyncReadOpenFailedLine,
                   kLogModeError, 0, 0, 0);
    victim->lastUse = 0;
    victim->path = "";
    return nullptr;
}

void AsyncReadManager::CloseCachedFile(CachedFile& slot)
{
    if (slot.file.IsOpen())
        slot.file.Close();
    slot.path = "";
    slot.lastUse = 0;
}
