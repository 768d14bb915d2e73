#include "Runtime/Networking/Sockets/SocketStream.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Networking/Sockets/SocketMessages.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/socket.h>

using namespace SocketMessages;

namespace
{
const char kReaderThreadName[] = "ZanthSocketReader";
const char kWriterThreadName[] = "ZanthSocketWriter";
constexpr int kThreadWaitMilliseconds = 10;

uint32_t Minimum(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}

uint64_t MonotonicNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The microsecond clock, in nanoseconds.
    return (static_cast<uint64_t>(now.tv_sec) * 1000000ull + static_cast<uint64_t>(now.tv_nsec) / 1000ull) * 1000ull;
}

// The smallest power of two not below the total: 1 shifted by the highest set bit of 2 x total - 1.
uint32_t NextChunkCapacity(uint32_t totalCapacity)
{
    if (totalCapacity == 0)
        return SocketQueue::kInitialChunkCapacity;
    uint32_t value = 2u * totalCapacity - 1u;
    return 1u << (31 - __builtin_clz(value));
}

bool QueueIsEmpty(const void* queue)
{
    return static_cast<const SocketQueue*>(queue)->GetSize() == 0;
}

bool QueueIsFull(const void* queue)
{
    const SocketQueue* q = static_cast<const SocketQueue*>(queue);
    return q->GetSize() >= q->GetMaximumSize();
}
} // namespace

SocketSignal::SocketSignal() : m_ManualReset(false), m_Signalled(true) {}

void SocketSignal::Raise()
{
    if (!m_Signalled.load(std::memory_order_acquire))
        m_Semaphore.Signal();
}

void SocketSignal::Wait(bool (*stillWaiting)(const void* context), const void* context)
{
    // The count goes back to 0 before the flag is cleared and the condition read, so a wake-up
    // posted after this point is not lost: either the condition sees its bytes or the semaphore
    // holds its post.
    while (m_Semaphore.TryWaitForSignal())
    {
    }
    if (!m_ManualReset)
        m_Signalled.store(false, std::memory_order_release);
    if (stillWaiting(context) && !m_Signalled.load(std::memory_order_acquire))
        m_Semaphore.WaitForSignal();
    m_Signalled.store(true, std::memory_order_release);
    m_Semaphore.Signal();
}

void SocketSignal::Release()
{
    m_Signalled.store(true, std::memory_order_release);
    m_Semaphore.Signal();
}

SocketQueue::SocketQueue(uint32_t maximumSize)
    : m_MaximumSize(maximumSize), m_InitialChunkCapacity(kInitialChunkCapacity), m_Label(kMemNetwork),
      m_TotalCapacity(0), m_Size(0), m_Head(nullptr), m_Tail(nullptr)
{
    m_Head = m_Tail = NewChunk(m_InitialChunkCapacity);
    if (m_Head != nullptr)
        m_TotalCapacity.store(m_Head->capacity, std::memory_order_release);
}

SocketQueue::~SocketQueue()
{
    SocketQueueChunk* chunk = m_Head;
    while (chunk != nullptr)
    {
        SocketQueueChunk* next = chunk->next;
        if (chunk->ownsData)
            FreeWithLabel(chunk->data, chunk->label);
        ZANTH_DELETE(chunk, kMemNetwork);
        chunk = next;
    }
}

SocketQueueChunk* SocketQueue::NewChunk(uint32_t capacity)
{
    SocketQueueChunk* chunk = ZANTH_NEW(SocketQueueChunk, kMemNetwork);
    if (chunk == nullptr)
        return nullptr;
    chunk->data = static_cast<uint8_t*>(MallocWithLabel(capacity, 16, m_Label, 0, __FILE__, __LINE__));
    chunk->ownsData = true;
    chunk->label = m_Label;
    // A chunk whose storage could not be had holds nothing and takes nothing.
    chunk->capacity = chunk->data != nullptr ? capacity : 0;
    chunk->readPosition.store(0, std::memory_order_relaxed);
    chunk->writePosition.store(0, std::memory_order_relaxed);
    chunk->next = nullptr;
    return chunk;
}

void SocketQueue::CommitWrite(uint32_t count)
{
    m_Tail->writePosition.fetch_add(count, std::memory_order_acq_rel);
    m_Size.fetch_add(count, std::memory_order_acq_rel);
    GrowIfTailFull();
}

void SocketQueue::CommitRead(uint32_t count)
{
    m_Head->readPosition.fetch_add(count, std::memory_order_acq_rel);
    m_Size.fetch_sub(count, std::memory_order_acq_rel);
    RetireHeadIfEmpty();
}

void SocketQueue::GrowIfTailFull()
{
    if (m_Tail == nullptr || m_Tail->Queued() != m_Tail->capacity || GetSize() >= m_MaximumSize)
        return;
    SocketQueueChunk* chunk = NewChunk(NextChunkCapacity(GetTotalCapacity()));
    if (chunk == nullptr)
        return;
    m_TotalCapacity.fetch_add(chunk->capacity, std::memory_order_acq_rel);
    // The consumer may read `next` at once: the chunk is complete before it is linked.
    __atomic_store_n(&m_Tail->next, chunk, __ATOMIC_RELEASE);
    m_Tail = chunk;
}

void SocketQueue::RetireHeadIfEmpty()
{
    SocketQueueChunk* next = m_Head != nullptr ? __atomic_load_n(&m_Head->next, __ATOMIC_ACQUIRE) : nullptr;
    if (next == nullptr || m_Head->Queued() != 0)
        return;
    SocketQueueChunk* retired = m_Head;
    m_TotalCapacity.fetch_sub(retired->capacity, std::memory_order_acq_rel);
    m_Head = next;
    if (retired->ownsData)
        FreeWithLabel(retired->data, retired->label);
    ZANTH_DELETE(retired, kMemNetwork);
}

SocketStream::SocketStream(int descriptor, bool blocking) : Socket(descriptor), m_Blocking(blocking), m_Connected(true)
{
    if (!Socket::SetBlocking(blocking))
    {
        EmitLogMessage(kStreamModeFailure, 0, "", 0, kLogModeError, 0, 0, 0);
        ShutdownDescriptor();
    }
}

SocketStream::~SocketStream() {}

bool SocketStream::ShutdownDescriptor()
{
    if (!m_Connected.load(std::memory_order_acquire))
        return true;
    bool failed = CheckSocketError(shutdown(m_Descriptor, SHUT_RDWR), kFailedToShutdownStream, ENOTCONN, 0);
    m_Connected.store(false, std::memory_order_release);
    return !failed;
}

int SocketStream::Send(const void* data, uint32_t length)
{
    if (length == 0)
        return 0;
    int result = Socket::Send(data, length);
    if (result < 0 && !Socket::WouldBlock())
        OnError();
    return result;
}

int SocketStream::Receive(void* buffer, uint32_t length)
{
    if (length == 0)
        return 0;
    int result = Socket::Receive(buffer, length);
    if (result == 0 || (result < 0 && !Socket::WouldBlock()))
        OnError();
    return result;
}

bool SocketStream::IsBlocking() const
{
    return m_Blocking;
}

bool SocketStream::IsConnected() const
{
    return m_Connected.load(std::memory_order_acquire);
}

bool SocketStream::IsClosing() const
{
    return false;
}

bool SocketStream::WouldBlock() const
{
    return Socket::WouldBlock();
}

bool SocketStream::WasInterrupted() const
{
    return Socket::WasInterrupted();
}

bool SocketStream::Shutdown()
{
    return ShutdownDescriptor();
}

bool SocketStream::CanSend(uint32_t) const
{
    return true;
}

bool SocketStream::Poll(uint64_t)
{
    return m_Connected.load(std::memory_order_acquire);
}

void SocketStream::OnError()
{
    SocketStream::Shutdown();
}

BufferedSocketStream::BufferedSocketStream(int descriptor, uint32_t sendMaximum, uint32_t receiveMaximum, bool blocking)
    : SocketStream(descriptor, blocking), m_ClosingWithData(false), m_SendQueue(sendMaximum),
      m_ReceiveQueue(receiveMaximum)
{
}

BufferedSocketStream::~BufferedSocketStream() {}

int BufferedSocketStream::Send(const void* data, uint32_t length)
{
    if (!m_Connected.load(std::memory_order_acquire))
        return -1;
    SocketQueueChunk* tail = m_SendQueue.GetTail();
    if (tail == nullptr)
        return 0;
    const uint32_t write = tail->writePosition.load(std::memory_order_acquire);
    uint32_t n = m_SendQueue.GetMaximumSize() - Minimum(m_SendQueue.GetSize(), m_SendQueue.GetMaximumSize());
    n = Minimum(n, tail->capacity - tail->Queued());
    n = Minimum(n, tail->capacity - (write & (tail->capacity - 1)));
    n = Minimum(n, length);
    if (n > 0)
        memcpy(tail->data + (write & (tail->capacity - 1)), data, n);
    m_SendQueue.CommitWrite(n);
    m_SendQueue.DataSignal().Raise();
    return static_cast<int>(n);
}

int BufferedSocketStream::Receive(void* buffer, uint32_t length)
{
    if (!m_Connected.load(std::memory_order_acquire) && !m_ClosingWithData.load(std::memory_order_acquire))
        return 0;
    SocketQueueChunk* head = m_ReceiveQueue.GetHead();
    uint32_t n = 0;
    if (head != nullptr)
    {
        const uint32_t read = head->readPosition.load(std::memory_order_acquire);
        n = Minimum(head->capacity - (read & (head->capacity - 1)), head->Queued());
        n = Minimum(n, length);
        if (n > 0)
            memcpy(buffer, head->data + (read & (head->capacity - 1)), n);
        m_ReceiveQueue.CommitRead(n);
    }
    m_ReceiveQueue.SpaceSignal().Raise();
    if (n > 0)
        return static_cast<int>(n);
    if (m_ClosingWithData.load(std::memory_order_acquire))
    {
        Shutdown();
        return 0;
    }
    return -1;
}

bool BufferedSocketStream::IsBlocking() const
{
    return false;
}

bool BufferedSocketStream::IsConnected() const
{
    if (m_ClosingWithData.load(std::memory_order_acquire) && m_ReceiveQueue.GetSize() != 0)
        return true;
    return m_Connected.load(std::memory_order_acquire);
}

bool BufferedSocketStream::IsClosing() const
{
    return m_ClosingWithData.load(std::memory_order_acquire);
}

bool BufferedSocketStream::WouldBlock() const
{
    return IsConnected();
}

bool BufferedSocketStream::Shutdown()
{
    bool ok = ShutdownDescriptor();
    m_ClosingWithData.store(false, std::memory_order_release);
    m_SendQueue.SpaceSignal().Release();
    m_SendQueue.DataSignal().Release();
    m_ReceiveQueue.SpaceSignal().Release();
    m_ReceiveQueue.DataSignal().Release();
    return ok;
}

bool BufferedSocketStream::CanSend(uint32_t length) const
{
    uint32_t size = m_SendQueue.GetSize();
    uint32_t room = m_SendQueue.GetMaximumSize() > size ? m_SendQueue.GetMaximumSize() - size : 0;
    return length <= room;
}

bool BufferedSocketStream::Poll(uint64_t milliseconds)
{
    if (!m_Connected.load(std::memory_order_acquire))
        return false;
    Mutex::AutoLock lock(m_PollLock);
    const uint64_t start = MonotonicNanoseconds();
    const uint64_t limit = milliseconds * 1000000ull;
    for (;;)
    {
        if (MonotonicNanoseconds() - start >= limit)
            break;
        bool moved = Flush();
        moved = Fill() || moved;
        if (!m_Connected.load(std::memory_order_acquire) || !moved)
            break;
    }
    return m_Connected.load(std::memory_order_acquire);
}

void BufferedSocketStream::OnError()
{
    m_ClosingWithData.store(m_ReceiveQueue.GetSize() != 0, std::memory_order_release);
    ShutdownDescriptor();
}

bool BufferedSocketStream::Flush()
{
    const uint32_t size = m_SendQueue.GetSize();
    if (size == 0)
    {
        if (!m_Blocking)
            return false;
        m_SendQueue.DataSignal().Wait(QueueIsEmpty, &m_SendQueue);
        return true;
    }
    SocketQueueChunk* head = m_SendQueue.GetHead();
    const uint32_t read = head->readPosition.load(std::memory_order_acquire);
    uint32_t n = Minimum(size, head->Queued());
    n = Minimum(n, head->capacity - (read & (head->capacity - 1)));
    uint32_t sent = 0;
    if (n > 0)
    {
        int result = Socket::Send(head->data + (read & (head->capacity - 1)), n);
        if (result < 0)
        {
            if (!Socket::WouldBlock())
                OnError();
            return false;
        }
        sent = static_cast<uint32_t>(result);
    }
    m_SendQueue.CommitRead(sent);
    m_SendQueue.SpaceSignal().Raise();
    return true;
}

bool BufferedSocketStream::Fill()
{
    const uint32_t size = m_ReceiveQueue.GetSize();
    const uint32_t free = m_ReceiveQueue.GetMaximumSize() > size ? m_ReceiveQueue.GetMaximumSize() - size : 0;
    if (free == 0)
    {
        if (m_Blocking)
            m_ReceiveQueue.SpaceSignal().Wait(QueueIsFull, &m_ReceiveQueue);
        return false;
    }
    SocketQueueChunk* tail = m_ReceiveQueue.GetTail();
    if (tail == nullptr)
        return false;
    const uint32_t write = tail->writePosition.load(std::memory_order_acquire);
    uint32_t n = Minimum(free, tail->capacity - tail->Queued());
    n = Minimum(n, tail->capacity - (write & (tail->capacity - 1)));
    if (n == 0)
        return false;
    int result = Socket::Receive(tail->data + (write & (tail->capacity - 1)), n);
    if (result == 0 || (result < 0 && !Socket::WouldBlock()))
        OnError();
    if (result <= 0)
        return false;
    m_ReceiveQueue.CommitWrite(static_cast<uint32_t>(result));
    m_ReceiveQueue.DataSignal().Raise();
    return true;
}

ThreadedSocketStream::ThreadedSocketStream(int descriptor, uint32_t sendMaximum, uint32_t receiveMaximum)
    : BufferedSocketStream(descriptor, sendMaximum, receiveMaximum, false)
{
    m_Reader.SetName(kReaderThreadName);
    m_Writer.SetName(kWriterThreadName);
    m_Reader.Start(SocketReaderLoop, this);
    m_Writer.Start(SocketWriterLoop, this);
}

ThreadedSocketStream::~ThreadedSocketStream()
{
    Shutdown();
    m_Reader.StopAndJoin(true);
    m_Writer.StopAndJoin(true);
}

bool ThreadedSocketStream::Poll(uint64_t)
{
    return IsConnected();
}

void* ThreadedSocketStream::SocketReaderLoop(void* argument)
{
    ThreadedSocketStream* stream = static_cast<ThreadedSocketStream*>(argument);
    while (stream->m_Connected.load(std::memory_order_acquire))
    {
        if (stream->WaitForReadable(kThreadWaitMilliseconds))
            stream->Fill();
    }
    return nullptr;
}

void* ThreadedSocketStream::SocketWriterLoop(void* argument)
{
    ThreadedSocketStream* stream = static_cast<ThreadedSocketStream*>(argument);
    while (stream->m_Connected.load(std::memory_order_acquire))
    {
        if (stream->m_SendQueue.GetSize() == 0)
            stream->m_SendQueue.DataSignal().Wait(QueueIsEmpty, &stream->m_SendQueue);
        if (stream->WaitForWritable(kThreadWaitMilliseconds))
            stream->Flush();
    }
    return nullptr;
}

bool SocketStreamSendAll(SocketStream& stream, const void* data, uint32_t length, int timeoutMs)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    while (length > 0)
    {
        if (!stream.IsConnected() || stream.IsClosing())
            return false;
        if (timeoutMs > 0 && !stream.WaitForWritable(timeoutMs))
            return false;
        int n = stream.Send(bytes, length);
        if (n <= 0)
        {
            if (stream.WouldBlock())
            {
                if (!stream.Poll(1) || stream.IsClosing())
                    return false;
                continue;
            }
            if (n < 0)
                return false;
            continue;
        }
        bytes += n;
        length -= static_cast<uint32_t>(n);
    }
    return true;
}

bool SocketStreamReceiveAll(SocketStream& stream, void* buffer, uint32_t length, int timeoutMs)
{
    if (length == 0)
        return true;
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    while (stream.IsConnected())
    {
        if (timeoutMs > 0 && !stream.WaitForReadable(timeoutMs))
            return false;
        int n = stream.Receive(bytes, length);
        if (n == 0)
            return false;
        if (n < 0)
        {
            if (stream.WouldBlock() && stream.Poll(1))
                continue;
            return false;
        }
        bytes += n;
        length -= static_cast<uint32_t>(n);
        if (length == 0)
            return true;
    }
    return false;
}
