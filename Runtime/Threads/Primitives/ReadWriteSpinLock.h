#pragma once
// A reader/writer lock in one 32-bit word that never sleeps: 0 free, n > 0 held by n readers, -15
// held by one writer. It guards registries that are read on every draw and written only when a new
// name or variant first appears (property names, keywords, tags, variant caches), where a blocking
// lock's system calls would cost more than the short waits. There is no queue and no fairness: a
// steady stream of readers keeps a writer waiting. Not recursive.

#include "Runtime/Threads/Primitives/AtomicOps.h"

#include <atomic>
#include <cstdint>

class ReadWriteSpinLock
{
public:
    enum : int32_t
    {
        kFree = 0,
        kWriterHeld = -15,
    };

    ReadWriteSpinLock() : m_Word(kFree) {}
    ReadWriteSpinLock(const ReadWriteSpinLock&) = delete;
    ReadWriteSpinLock& operator=(const ReadWriteSpinLock&) = delete;

    // Adds one reader to whatever count is seen; a held writer sends the reader back to expecting a
    // free word after a pause.
    void ReadLock()
    {
        int32_t seen = m_Word.load(std::memory_order_relaxed);
        for (;;)
        {
            if (seen == kWriterHeld)
            {
                CpuPause();
                seen = kFree;
            }
            if (m_Word.compare_exchange_weak(seen, seen + 1, std::memory_order_acquire, std::memory_order_relaxed))
                return;
        }
    }

    void ReadUnlock() { m_Word.fetch_sub(1, std::memory_order_release); }

    void WriteLock()
    {
        for (;;)
        {
            int32_t expected = kFree;
            if (m_Word.compare_exchange_weak(expected, kWriterHeld, std::memory_order_acquire, std::memory_order_relaxed))
                return;
            CpuPause();
        }
    }

    void WriteUnlock() { m_Word.store(kFree, std::memory_order_release); }

    // The raw word, for tests and assertions.
    int32_t GetWord() const { return m_Word.load(std::memory_order_acquire); }

    class AutoReadLock
    {
    public:
        explicit AutoReadLock(ReadWriteSpinLock& lock) : m_Lock(lock) { m_Lock.ReadLock(); }
        ~AutoReadLock() { m_Lock.ReadUnlock(); }
        AutoReadLock(const AutoReadLock&) = delete;
        AutoReadLock& operator=(const AutoReadLock&) = delete;

    private:
        ReadWriteSpinLock& m_Lock;
    };

    class AutoWriteLock
    {
    public:
        explicit AutoWriteLock(ReadWriteSpinLock& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
        ~AutoWriteLock() { m_Lock.WriteUnlock(); }
        AutoWriteLock(const AutoWriteLock&) = delete;
        AutoWriteLock& operator=(const AutoWriteLock&) = delete;

    private:
        ReadWriteSpinLock& m_Lock;
    };

private:
    std::atomic<int32_t> m_Word;
};

static_assert(sizeof(ReadWriteSpinLock) == sizeof(int32_t), "the lock is exactly one 32-bit word");
