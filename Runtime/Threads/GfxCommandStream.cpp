#include "Runtime/Threads/GfxCommandStream.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Threads/Primitives/AtomicOps.h"
#include "Runtime/Threads/Semaphore.h"

#include <cstdio>
#include <cstring>
#include <time.h>

namespace
{
// Every text the stream prints.
const char* const kCommandStreamAllocationFailed = "Failed to allocate a command stream buffer of %u bytes";
const char* const kCommandStreamGrowthFailed = "Failed to grow a command stream buffer to %u bytes";
const char* const kCommandStreamReservationTooLarge =
    "A command stream reservation of %u bytes is larger than the ring of %u bytes";
const char* const kCommandStreamNotWritable = "A read-only command stream cannot be written";
const char* const kCommandStreamReadPastEnd = "A read of %u bytes passes the end of a command stream of %u bytes";
const char* const kCommandStreamZeroChunk = "A command stream block cannot be streamed in chunks of 0 bytes";

const uint32_t kRingAlignment = 64;
const uint32_t kGrownAlignment = 16;

void LogCommandStreamError(const char* format, uint32_t first = 0, uint32_t second = 0)
{
    char message[256];
    snprintf(message, sizeof(message), format, first, second);
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
}

uint32_t RoundUpToMultiple(uint32_t value, uint32_t unit)
{
    return (value + unit - 1) / unit * unit;
}

uint32_t StreamingPaddingUnit(uint32_t alignment)
{
    return alignment > 4 ? alignment : 4;
}

uint64_t MonotonicNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

// Blocked time in seconds, taken through single precision.
double BlockedSeconds(uint64_t start)
{
    float nanoseconds = static_cast<float>(MonotonicNanoseconds() - start);
    return static_cast<double>(nanoseconds / 1000000000.0f);
}

// Turns an announced sleep back into "awake"; true for the one caller that then owes the post.
// The flag is looked at first: the locked exchange is paid only when a side sleeps, not on every
// publish.
bool TakeBackWaitingFlag(std::atomic<int32_t>& flag)
{
    if (flag.load(std::memory_order_seq_cst) == 0)
        return false;
    int32_t expected = 1;
    return flag.compare_exchange_strong(expected, 0, std::memory_order_seq_cst);
}

void StoreWord32(uint8_t* at, uint32_t value)
{
    memcpy(at, &value, sizeof(value));
}

// Sleeps on `own` after announcing it through `ownFlag`: the re-check after the announcement closes
// the race with a publish that came just before it, and the other side is woken first because
// only it can make the space or the data this side waits for.
void BlockUntilOtherSidePublishes(std::atomic<int32_t>& ownFlag, Semaphore* own, std::atomic<int32_t>& otherFlag,
                                  Semaphore* other, const std::atomic<uint32_t>& watched, uint32_t seen,
                                  GfxCommandStream::WaitNotifyFunction notify, double& waitTime,
                                  GfxCommandStream::BeforeSleepFunction beforeSleep = nullptr,
                                  void* beforeSleepData = nullptr)
{
    ownFlag.fetch_add(1, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (watched.load(std::memory_order_seq_cst) != seen && TakeBackWaitingFlag(ownFlag))
        own->Signal();
    // After the announcement: a hand-off either is seen here or its maker sees the flag and posts.
    if (beforeSleep != nullptr)
        beforeSleep(beforeSleepData);
    if (TakeBackWaitingFlag(otherFlag))
        other->Signal();
    if (notify != nullptr)
        notify(1);
    uint64_t start = MonotonicNanoseconds();
    own->WaitForSignal();
    waitTime += BlockedSeconds(start);
    if (notify != nullptr)
        notify(0);
}
}

GfxCommandStream::GfxCommandStream()
    : m_Mode(kModeView), m_Buffer(nullptr), m_Size(0), m_GrowthStep(kDefaultGrowthStep), m_SpinCount(kDefaultSpinCount),
      m_WriterSemaphore(nullptr), m_ReaderSemaphore(nullptr), m_WriterWaiting(0), m_ReaderWaiting(0),
      m_ReaderWaitTime(0.0), m_WriterWaitTime(0.0), m_WriterNotify(nullptr), m_ReaderNotify(nullptr),
      m_ReaderKeepSpinning(nullptr), m_ReaderBeforeSleep(nullptr), m_ReaderBeforeSleepData(nullptr),
      m_PublishedReadPosition(0), m_PublishedWritePosition(0), m_ReadOffset(0),
      m_ReadLimit(0), m_ReadBase(0), m_WriteOffset(0), m_WriteLimit(0), m_WriteBase(0)
{
}

bool GfxCommandStream::Create(Mode mode, uint32_t size)
{
    Destroy();
    m_Mode = mode;
    if (size != 0)
    {
        m_Buffer = static_cast<uint8_t*>(MallocWithLabel(size, kRingAlignment, kMemUtility,
                                                         kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
        if (m_Buffer == nullptr)
        {
            LogCommandStreamError(kCommandStreamAllocationFailed, size);
            m_Mode = kModeView;
            return false;
        }
        m_Size = size;
    }
    m_PublishedReadPosition.store(0, std::memory_order_relaxed);
    m_PublishedWritePosition.store(0, std::memory_order_relaxed);
    m_ReadOffset = m_ReadLimit = m_ReadBase = 0;
    m_WriteOffset = m_WriteBase = 0;
    m_WriteLimit = m_Size;
    if (mode == kModeThreaded)
    {
        m_WriterSemaphore = ZANTH_NEW(Semaphore, kMemNewDelete)();
        m_ReaderSemaphore = ZANTH_NEW(Semaphore, kMemNewDelete)();
    }
    return true;
}

void GfxCommandStream::CreateFromBuffer(const void* data, uint32_t size)
{
    // A view made again (each replayed list) owns nothing and set nothing else to reset.
    if (m_Mode != kModeView || m_WriterSemaphore != nullptr || m_ReaderSemaphore != nullptr)
        Destroy();
    m_Mode = kModeView;
    m_Buffer = static_cast<uint8_t*>(const_cast<void*>(data));
    m_Size = size;
    m_PublishedReadPosition.store(0, std::memory_order_relaxed);
    m_PublishedWritePosition.store(size, std::memory_order_relaxed);
    m_ReadOffset = m_ReadBase = 0;
    m_ReadLimit = size;
    m_WriteOffset = m_WriteBase = m_WriteLimit = 0;
}

void GfxCommandStream::ResetPositions()
{
    m_ReadOffset = m_ReadBase = m_ReadLimit = 0;
    m_WriteOffset = m_WriteBase = 0;
    m_WriteLimit = m_Size;
}

void GfxCommandStream::Destroy()
{
    if (m_Buffer == nullptr && m_WriterSemaphore == nullptr && m_ReaderSemaphore == nullptr)
        return;
    if (m_Mode != kModeView)
        FreeWithLabel(m_Buffer, kMemUtility);
    ZANTH_DELETE(m_WriterSemaphore, kMemNewDelete);
    ZANTH_DELETE(m_ReaderSemaphore, kMemNewDelete);
    m_Mode = kModeView;
    m_Buffer = nullptr;
    m_Size = 0;
    m_GrowthStep = kDefaultGrowthStep;
    m_SpinCount = kDefaultSpinCount;
    m_WriterSemaphore = m_ReaderSemaphore = nullptr;
    m_WriterWaiting.store(0, std::memory_order_relaxed);
    m_ReaderWaiting.store(0, std::memory_order_relaxed);
    m_ReaderWaitTime = m_WriterWaitTime = 0.0;
    m_WriterNotify = m_ReaderNotify = nullptr;
    m_ReaderKeepSpinning = nullptr;
    m_ReaderBeforeSleep = nullptr;
    m_ReaderBeforeSleepData = nullptr;
    m_PublishedReadPosition.store(0, std::memory_order_relaxed);
    m_PublishedWritePosition.store(0, std::memory_order_relaxed);
    m_ReadOffset = m_ReadLimit = m_ReadBase = 0;
    m_WriteOffset = m_WriteLimit = m_WriteBase = 0;
}

bool GfxCommandStream::HasDataToRead() const
{
    uint32_t published = m_PublishedWritePosition.load(std::memory_order_acquire);
    return static_cast<int32_t>(published - m_ReadOffset - m_ReadBase) > 0;
}

int32_t GfxCommandStream::ClampToSize(int32_t value) const
{
    if (value < 0)
        return 0;
    if (static_cast<uint32_t>(value) > m_Size)
        return static_cast<int32_t>(m_Size);
    return value;
}

// One sequentially consistent store per publish: it orders the bytes written before it, and the
// sleeping side announces itself with a sequentially consistent change of its flag before it
// looks at the position again, so either that side sees the new position or this one its flag.
void GfxCommandStream::FlushWrite()
{
    m_PublishedWritePosition.store(m_WriteOffset + m_WriteBase, std::memory_order_seq_cst);
    WakeReader();
}

void GfxCommandStream::WakeReader()
{
    if (m_ReaderSemaphore != nullptr && TakeBackWaitingFlag(m_ReaderWaiting))
        m_ReaderSemaphore->Signal();
}

void GfxCommandStream::FlushRead()
{
    m_PublishedReadPosition.store(m_ReadOffset + m_ReadBase, std::memory_order_seq_cst);
    WakeWriter();
}

void GfxCommandStream::WakeWriter()
{
    if (m_WriterSemaphore != nullptr && TakeBackWaitingFlag(m_WriterWaiting))
        m_WriterSemaphore->Signal();
}

bool GfxCommandStream::HandleWriteOverflow(uint32_t& offset, uint32_t& end)
{
    uint32_t size = end - offset;
    if (m_Mode == kModeGrowable)
    {
        uint32_t growth = size > m_GrowthStep ? size : m_GrowthStep;
        uint64_t newSize = static_cast<uint64_t>(m_Size) + growth;
        void* grown = newSize > UINT32_MAX ? nullptr
                                           : ReallocWithLabel(m_Buffer, static_cast<size_t>(newSize), kGrownAlignment,
                                                              kMemUtility, kAllocateOptionReturnNullIfOutOfMemory,
                                                              __FILE__, __LINE__);
        if (grown == nullptr)
        {
            LogCommandStreamError(kCommandStreamGrowthFailed, static_cast<uint32_t>(newSize));
            return false;
        }
        m_Buffer = static_cast<uint8_t*>(grown);
        m_Size = static_cast<uint32_t>(newSize);
        m_WriteLimit = m_Size;
        return true;
    }
    if (m_Mode != kModeThreaded)
    {
        LogCommandStreamError(kCommandStreamNotWritable);
        return false;
    }
    // No amount of waiting makes room for a block larger than the ring.
    if (size > m_Size || end < offset)
    {
        LogCommandStreamError(kCommandStreamReservationTooLarge, size, m_Size);
        return false;
    }
    const uint32_t writtenPosition = m_WriteOffset + m_WriteBase;
    if (end > m_Size)
    {
        offset = 0;
        end = size;
        m_WriteBase += m_Size;
        m_WriteOffset = 0;
    }
    bool published = false;
    uint32_t attempts = 0;
    for (;;)
    {
        uint32_t readPosition = m_PublishedReadPosition.load(std::memory_order_seq_cst);
        m_WriteLimit = static_cast<uint32_t>(ClampToSize(static_cast<int32_t>(m_Size + readPosition - m_WriteBase)));
        if (end <= m_WriteLimit)
            return true;
        // The reader frees space only by reading: what was written so far must be visible to it
        // before this side waits, or a writer that has not published yet waits for ever. Space
        // the reader has already freed needs no publish.
        if (!published)
        {
            m_PublishedWritePosition.store(writtenPosition, std::memory_order_seq_cst);
            WakeReader();
            published = true;
            continue;
        }
        if (attempts < m_SpinCount)
        {
            ++attempts;
            continue;
        }
        BlockUntilOtherSidePublishes(m_WriterWaiting, m_WriterSemaphore, m_ReaderWaiting, m_ReaderSemaphore,
                                     m_PublishedReadPosition, readPosition, m_WriterNotify, m_WriterWaitTime);
        attempts = 0;
    }
}

bool GfxCommandStream::HandleCommandOverflow(uint32_t& offset, uint32_t& end)
{
    const uint32_t size = end - offset;
    if (m_Mode == kModeThreaded && end >= offset && size <= m_Size && end > m_Size &&
        m_Size - offset >= sizeof(uint32_t))
    {
        // The marker's word of the tail is free once the reader has passed it a lap ago.
        uint32_t markerOffset = offset;
        uint32_t markerEnd = offset + static_cast<uint32_t>(sizeof(uint32_t));
        if (markerEnd > m_WriteLimit && !HandleWriteOverflow(markerOffset, markerEnd))
            return false;
        StoreWord32(m_Buffer + markerOffset, kCommandWrapMarker);
        m_WriteOffset = markerEnd;
        offset = markerEnd;
        end = markerEnd + size;
    }
    return HandleWriteOverflow(offset, end);
}

bool GfxCommandStream::ReadCommandWordAfterWrap(uint32_t& word)
{
    m_ReadBase += m_Size;
    m_ReadOffset = 0;
    m_ReadLimit = 0;
    return ReadValueType(word);
}

bool GfxCommandStream::WaitForReadData(uint32_t& offset, uint32_t& end)
{
    uint32_t size = end - offset;
    if (m_Mode != kModeThreaded)
    {
        // A view or a recording has no writer to wait for: what is published is all there is.
        uint32_t published = m_PublishedWritePosition.load(std::memory_order_acquire);
        m_ReadLimit = static_cast<uint32_t>(ClampToSize(static_cast<int32_t>(published - m_ReadBase)));
        if (end >= offset && end <= m_ReadLimit)
            return true;
        LogCommandStreamError(kCommandStreamReadPastEnd, size, m_ReadLimit);
        return false;
    }
    if (size > m_Size || end < offset)
    {
        LogCommandStreamError(kCommandStreamReservationTooLarge, size, m_Size);
        return false;
    }
    if (end > m_Size)
    {
        offset = 0;
        end = size;
        m_ReadBase += m_Size;
        m_ReadOffset = 0;
    }
    uint32_t attempts = 0;
    for (;;)
    {
        uint32_t writePosition = m_PublishedWritePosition.load(std::memory_order_seq_cst);
        m_ReadLimit = static_cast<uint32_t>(ClampToSize(static_cast<int32_t>(writePosition - m_ReadBase)));
        if (end <= m_ReadLimit)
            return true;
        if (m_ReaderKeepSpinning != nullptr)
        {
            if (m_ReaderKeepSpinning())
            {
                attempts = 0;
                continue;
            }
            CpuPause();
        }
        if (attempts < m_SpinCount)
        {
            ++attempts;
            continue;
        }
        BlockUntilOtherSidePublishes(m_ReaderWaiting, m_ReaderSemaphore, m_WriterWaiting, m_WriterSemaphore,
                                     m_PublishedWritePosition, writePosition, m_ReaderNotify, m_ReaderWaitTime,
                                     m_ReaderBeforeSleep, m_ReaderBeforeSleepData);
        attempts = 0;
    }
}

void GfxCommandStream::AlignWriteOffset(uint32_t alignment)
{
    if (alignment > 4)
        m_WriteOffset = RoundUpToMultiple(m_WriteOffset, alignment);
}

void GfxCommandStream::AlignReadOffset(uint32_t alignment)
{
    if (alignment > 4)
        m_ReadOffset = RoundUpToMultiple(m_ReadOffset, alignment);
}

bool GfxCommandStream::WriteStreamingData(const void* data, uint32_t length, uint32_t alignment, uint32_t chunkSize)
{
    if (chunkSize == 0 && length != 0)
    {
        LogCommandStreamError(kCommandStreamZeroChunk);
        return false;
    }
    if (!WriteValueType<uint32_t>(length))
        return false;
    uint32_t paddingUnit = StreamingPaddingUnit(alignment);
    const uint8_t* source = static_cast<const uint8_t*>(data);
    uint32_t remaining = length;
    while (remaining > 0)
    {
        uint32_t chunk = remaining < chunkSize ? remaining : chunkSize;
        uint32_t padded = RoundUpToMultiple(chunk, paddingUnit);
        AlignWriteOffset(alignment);
        uint8_t* destination = static_cast<uint8_t*>(GetWriteDataPointer(padded));
        if (destination == nullptr)
            return false;
        memcpy(destination, source, chunk);
        memset(destination + chunk, 0, padded - chunk);
        if (!WriteValueType<uint32_t>(kStreamingSentinel))
            return false;
        FlushWrite();
        source += chunk;
        remaining -= chunk;
    }
    FlushWrite();
    return true;
}

bool GfxCommandStream::ReadStreamingData(void* destination, uint32_t length, uint32_t alignment, uint32_t chunkSize)
{
    if (chunkSize == 0 && length != 0)
    {
        LogCommandStreamError(kCommandStreamZeroChunk);
        return false;
    }
    // The writer's count word is skipped: the caller knows the length.
    if (GetReadDataPointer(sizeof(uint32_t)) == nullptr)
        return false;
    uint32_t paddingUnit = StreamingPaddingUnit(alignment);
    uint8_t* target = static_cast<uint8_t*>(destination);
    uint32_t remaining = length;
    while (remaining > 0)
    {
        uint32_t chunk = remaining < chunkSize ? remaining : chunkSize;
        AlignReadOffset(alignment);
        const void* source = GetReadDataPointer(RoundUpToMultiple(chunk, paddingUnit));
        if (source == nullptr)
            return false;
        if (target != nullptr)
        {
            memcpy(target, source, chunk);
            target += chunk;
        }
        if (GetReadDataPointer(sizeof(uint32_t)) == nullptr)
            return false;
        FlushRead();
        remaining -= chunk;
    }
    return true;
}

uint32_t GfxCommandStream::WriteStreamingDataCallback(StreamingProducer producer, void* userData, uint32_t alignment,
                                                      uint32_t chunkSize)
{
    if (chunkSize == 0)
    {
        LogCommandStreamError(kCommandStreamZeroChunk);
        return 0;
    }
    uint32_t paddingUnit = StreamingPaddingUnit(alignment);
    uint32_t total = 0;
    bool more = true;
    while (more)
    {
        // Offsets, not pointers: a growing buffer may move between the reservations.
        if (GetWriteDataPointer(sizeof(uint32_t)) == nullptr)
            return total;
        uint32_t sizeWordOffset = m_WriteOffset - static_cast<uint32_t>(sizeof(uint32_t));
        AlignWriteOffset(alignment);
        uint8_t* chunk = static_cast<uint8_t*>(GetWriteDataPointer(RoundUpToMultiple(chunkSize, paddingUnit)));
        if (chunk == nullptr)
            return total;
        uint32_t written = 0;
        more = producer(chunk, chunkSize, written, userData);
        if (written > chunkSize)
            written = chunkSize;
        StoreWord32(m_Buffer + sizeWordOffset, written);
        if (!WriteValueType<uint32_t>(kStreamingSentinel))
            return total;
        uint8_t* moreSlot = static_cast<uint8_t*>(GetWriteDataPointer(sizeof(uint32_t)));
        if (moreSlot == nullptr)
            return total;
        StoreWord32(moreSlot, 0);
        moreSlot[0] = more ? 1 : 0;
        FlushWrite();
        total += written;
    }
    return total;
}

uint32_t GfxCommandStream::ReadStreamingDataCallback(StreamingConsumer consumer, void* userData, uint32_t alignment,
                                                     uint32_t chunkSize)
{
    if (chunkSize == 0)
    {
        LogCommandStreamError(kCommandStreamZeroChunk);
        return 0;
    }
    uint32_t paddingUnit = StreamingPaddingUnit(alignment);
    uint32_t total = 0;
    bool more = true;
    while (more)
    {
        uint32_t size = 0;
        if (!ReadValueType<uint32_t>(size))
            return total;
        AlignReadOffset(alignment);
        const void* chunk = GetReadDataPointer(RoundUpToMultiple(chunkSize, paddingUnit));
        if (chunk == nullptr)
            return total;
        // A size word larger than the chunk cannot come from the writer; it is never passed on.
        if (size > chunkSize)
            size = chunkSize;
        consumer(chunk, size, userData);
        // Reserved word by word as the writer did, so that both sides wrap at the same place.
        if (GetReadDataPointer(sizeof(uint32_t)) == nullptr)
            return total;
        const uint8_t* moreSlot = static_cast<const uint8_t*>(GetReadDataPointer(sizeof(uint32_t)));
        if (moreSlot == nullptr)
            return total;
        more = moreSlot[0] != 0;
        FlushRead();
        total += size;
    }
    return total;
}
