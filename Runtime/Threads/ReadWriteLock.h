#pragma once
// Many readers or one writer, with no system call while uncontended: the whole state is one 32-bit
// word changed by compare-and-swap, and the two semaphores are touched only to sleep and to wake.
// Writers have priority: once one has announced itself, new readers queue behind it. Not
// recursive: a thread that takes either side again while holding the lock may block for ever.
// Up to 2047 active and 2047 waiting readers and 511 writers; more overflow into the next field.

#include "Runtime/Threads/Semaphore.h"

#include <atomic>
#include <cstdint>

class ReadWriteLock
{
public:
    ReadWriteLock();
    ~ReadWriteLock() {}
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    void ReadLock();
    void ReadUnlock();
    void WriteLock();
    void WriteUnlock();

    class AutoReadLock
    {
    public:
        explicit AutoReadLock(ReadWriteLock& lock) : m_Lock(lock) { m_Lock.ReadLock(); }
        ~AutoReadLock() { m_Lock.ReadUnlock(); }
        AutoReadLock(const AutoReadLock&) = delete;
        AutoReadLock& operator=(const AutoReadLock&) = delete;

    private:
        ReadWriteLock& m_Lock;
    };

    class AutoWriteLock
    {
    public:
        explicit AutoWriteLock(ReadWriteLock& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
        ~AutoWriteLock() { m_Lock.WriteUnlock(); }
        AutoWriteLock(const AutoWriteLock&) = delete;
        AutoWriteLock& operator=(const AutoWriteLock&) = delete;

    private:
        ReadWriteLock& m_Lock;
    };

    // The state word's fields: active readers in bits 0-10, waiting readers in 11-21, writers (the
    // active one and the waiting ones) in 22-31.
    enum : uint32_t
    {
        kActiveReaderShift = 0,
        kWaitingReaderShift = 11,
        kWriterShift = 22,
        kReaderFieldMask = 0x7FF,
        kWriterFieldMask = 0x3FF,
    };
    int32_t GetStateForTesting() const { return m_State.load(std::memory_order_acquire); }

private:
    std::atomic<int32_t> m_State;
    // Destroyed in reverse order: the writer semaphore first.
    Semaphore m_ReaderSemaphore;
    Semaphore m_WriterSemaphore;
};
