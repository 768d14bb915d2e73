#pragma once
// A byte stream from one producer thread to one consumer thread: the graphics device client on the
// main thread writes device commands and the render thread replays them. Three modes:
// - 0, threaded ring: each side spins before it blocks on its own semaphore, and wakes the other
//   side only when that side has announced that it sleeps;
// - 1, read-only view of a recorded buffer it does not own;
// - 2, growable recording buffer used by one thread.
// Space is reserved inline (GetWriteDataPointer / GetReadDataPointer); both sides wrap at the same
// places because they reserve the same sizes in the same order. What the bytes mean belongs to the
// graphics device layer. A reservation that cannot be served (larger than the ring, past the end of
// a view, a failed growth) answers null and is logged.

#include <atomic>
#include <cstdint>

class Semaphore;

class GfxCommandStream
{
public:
    enum Mode : uint32_t
    {
        kModeThreaded = 0,
        kModeView = 1,
        kModeGrowable = 2,
    };

    enum : uint32_t
    {
        kDefaultGrowthStep = 8192,
        kDefaultSpinCount = 10000,
        kStreamingSentinel = 1234,
        // Left in the ring's tail by a command group that did not fit before the end.
        kCommandWrapMarker = 0xFFFFFFFFu,
    };

    // Optional hooks (the player installs none): a side's notify is called with 1 before and 0
    // after each blocking wait; the reader's predicate, while it answers true, keeps it spinning.
    typedef void (*WaitNotifyFunction)(int blocking);
    typedef bool (*KeepSpinningFunction)();
    // Called by the reader each time it has announced a sleep and is about to block: work that
    // other threads hand to the reader (and wake it for through WakeReader) is taken there, so a
    // hand-off made while the reader spins is seen before it sleeps.
    typedef void (*BeforeSleepFunction)(void* userData);
    // Fills at most `capacity` bytes, reports their count, answers whether another chunk follows.
    typedef bool (*StreamingProducer)(void* destination, uint32_t capacity, uint32_t& written, void* userData);
    typedef void (*StreamingConsumer)(const void* data, uint32_t size, void* userData);

    GfxCommandStream();
    ~GfxCommandStream() { Destroy(); }
    GfxCommandStream(const GfxCommandStream&) = delete;
    GfxCommandStream& operator=(const GfxCommandStream&) = delete;

    // With a size, allocates the buffer (label `Utility`, aligned to 64); mode 0 also creates its two
    // semaphores. False when the buffer cannot be had. A stream that already has a buffer is
    // destroyed first.
    bool Create(Mode mode, uint32_t size);
    // Mode 1 over an external buffer: everything readable, nothing writable.
    void CreateFromBuffer(const void* data, uint32_t size);
    void ResetPositions();
    // Frees an owned buffer and the semaphores and returns to the constructed state.
    void Destroy();

    uint8_t* GetBuffer() const { return m_Buffer; }
    // Mode 2: the bytes recorded; otherwise the buffer size.
    uint32_t GetSize() const { return m_Mode == kModeGrowable ? m_WriteOffset : m_Size; }
    uint32_t GetMaxChunkSize() const { return m_Size / 2; }
    // The bytes the buffer has room for (a recording: its grown size).
    uint32_t GetBufferCapacity() const { return m_Size; }
    Mode GetMode() const { return static_cast<Mode>(m_Mode); }
    bool HasDataToRead() const;
    int32_t ClampToSize(int32_t value) const;

    // Writer side. Null when the space cannot be had.
    void* GetWriteDataPointer(uint32_t size)
    {
        uint32_t offset = m_WriteOffset;
        uint32_t end = offset + size;
        if (end > m_WriteLimit || end < offset)
        {
            if (!HandleWriteOverflow(offset, end))
                return nullptr;
        }
        m_WriteOffset = end;
        return m_Buffer + offset;
    }
    template<class T>
    bool WriteValueType(const T& value)
    {
        void* destination = GetWriteDataPointer(sizeof(T));
        if (destination == nullptr)
            return false;
        __builtin_memcpy(destination, &value, sizeof(T));
        return true;
    }
    // A command's first group (its id word and the fixed-size items after it) in one reservation.
    // In a ring, a group that does not fit before the end leaves kCommandWrapMarker in the tail
    // (when the tail has room for a word) and starts the next lap, as every group does; the reader
    // takes the group's first word with ReadCommandWord, which follows the marker, and the rest
    // with one reservation that cannot wrap.
    void* GetWriteCommandPointer(uint32_t size)
    {
        uint32_t offset = m_WriteOffset;
        uint32_t end = offset + size;
        if (end > m_WriteLimit || end < offset)
        {
            if (!HandleCommandOverflow(offset, end))
                return nullptr;
        }
        m_WriteOffset = end;
        return m_Buffer + offset;
    }
    // Makes everything written so far visible to the reader and wakes it when it sleeps.
    void FlushWrite();
    void WakeReader();

    // Reader side. Null when the data cannot be had.
    const void* GetReadDataPointer(uint32_t size)
    {
        uint32_t offset = m_ReadOffset;
        uint32_t end = offset + size;
        if (end > m_ReadLimit || end < offset)
        {
            if (!WaitForReadData(offset, end))
                return nullptr;
        }
        m_ReadOffset = end;
        return m_Buffer + offset;
    }
    template<class T>
    bool ReadValueType(T& value)
    {
        const void* source = GetReadDataPointer(sizeof(T));
        if (source == nullptr)
            return false;
        __builtin_memcpy(&value, source, sizeof(T));
        return true;
    }
    // The first word of a command group (see GetWriteCommandPointer). False when it cannot be had.
    // Inline: a replayed list reads one per command.
    bool ReadCommandWord(uint32_t& word)
    {
        if (!ReadValueType(word))
            return false;
        return word != kCommandWrapMarker || m_Mode != kModeThreaded || ReadCommandWordAfterWrap(word);
    }
    // Hands the space read so far back to the writer and wakes it when it sleeps.
    void FlushRead();
    void WakeWriter();

    // Large blocks in chunks of at most chunkSize bytes, each followed by the sentinel and
    // published on its own. The reader passes the same length, alignment and chunk size as the
    // writer; a null destination skips the data. False when a reservation fails.
    bool WriteStreamingData(const void* data, uint32_t length, uint32_t alignment, uint32_t chunkSize);
    bool ReadStreamingData(void* destination, uint32_t length, uint32_t alignment, uint32_t chunkSize);
    // The callback framing; both answer the total bytes carried.
    uint32_t WriteStreamingDataCallback(StreamingProducer producer, void* userData, uint32_t alignment, uint32_t chunkSize);
    uint32_t ReadStreamingDataCallback(StreamingConsumer consumer, void* userData, uint32_t alignment, uint32_t chunkSize);

    // Called by the inline reservations when the space is not at hand; may move offset and end to
    // the start of the ring, and may block. False when the reservation cannot be served.
    bool HandleWriteOverflow(uint32_t& offset, uint32_t& end);
    bool HandleCommandOverflow(uint32_t& offset, uint32_t& end);
    bool WaitForReadData(uint32_t& offset, uint32_t& end);
    // The writer's group went to the start of the ring: so does the reader, for the word there.
    bool ReadCommandWordAfterWrap(uint32_t& word);

    double GetReaderWaitTime() const { return m_ReaderWaitTime; }
    double GetWriterWaitTime() const { return m_WriterWaitTime; }
    // A side's blocked seconds back to 0, by that side (frame statistics take them per frame).
    void ResetReaderWaitTime() { m_ReaderWaitTime = 0.0; }
    void ResetWriterWaitTime() { m_WriterWaitTime = 0.0; }
    void SetWriterNotify(WaitNotifyFunction notify) { m_WriterNotify = notify; }
    void SetReaderNotify(WaitNotifyFunction notify) { m_ReaderNotify = notify; }
    void SetReaderKeepSpinning(KeepSpinningFunction keepSpinning) { m_ReaderKeepSpinning = keepSpinning; }
    void SetReaderBeforeSleep(BeforeSleepFunction beforeSleep, void* userData)
    {
        m_ReaderBeforeSleep = beforeSleep;
        m_ReaderBeforeSleepData = userData;
    }
    void SetSpinCount(uint32_t spinCount) { m_SpinCount = spinCount; }

    // Absolute positions, for tests and statistics.
    uint32_t GetPublishedWritePosition() const { return m_PublishedWritePosition.load(std::memory_order_acquire); }
    uint32_t GetPublishedReadPosition() const { return m_PublishedReadPosition.load(std::memory_order_acquire); }
    uint32_t GetWriteOffset() const { return m_WriteOffset; }
    uint32_t GetReadOffset() const { return m_ReadOffset; }

private:
    void AlignWriteOffset(uint32_t alignment);
    void AlignReadOffset(uint32_t alignment);

    // Configuration, set before the two sides start.
    uint32_t m_Mode;
    uint8_t* m_Buffer;
    uint32_t m_Size;
    uint32_t m_GrowthStep;
    uint32_t m_SpinCount;
    Semaphore* m_WriterSemaphore;
    Semaphore* m_ReaderSemaphore;
    // 1 = that side has announced a sleep; turned back to 0 only by the one compare-and-swap that
    // then posts, so every announced sleep is matched by at most one post.
    std::atomic<int32_t> m_WriterWaiting;
    std::atomic<int32_t> m_ReaderWaiting;
    double m_ReaderWaitTime;
    double m_WriterWaitTime;
    WaitNotifyFunction m_WriterNotify;
    WaitNotifyFunction m_ReaderNotify;
    KeepSpinningFunction m_ReaderKeepSpinning;
    BeforeSleepFunction m_ReaderBeforeSleep;
    void* m_ReaderBeforeSleepData;

    // Each published position is written by one side and read by the other: a cache line each.
    alignas(64) std::atomic<uint32_t> m_PublishedReadPosition;
    alignas(64) std::atomic<uint32_t> m_PublishedWritePosition;

    // Each side's private state, on its own line so that the fast path touches nothing shared.
    alignas(64) uint32_t m_ReadOffset;
    uint32_t m_ReadLimit;
    uint32_t m_ReadBase;

    alignas(64) uint32_t m_WriteOffset;
    uint32_t m_WriteLimit;
    uint32_t m_WriteBase;
};
