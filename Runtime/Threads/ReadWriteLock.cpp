#include "Runtime/Threads/ReadWriteLock.h"

namespace
{
uint32_t ActiveReadersOf(uint32_t state)
{
    return (state >> ReadWriteLock::kActiveReaderShift) & ReadWriteLock::kReaderFieldMask;
}

uint32_t WaitingReadersOf(uint32_t state)
{
    return (state >> ReadWriteLock::kWaitingReaderShift) & ReadWriteLock::kReaderFieldMask;
}

uint32_t WritersOf(uint32_t state)
{
    return (state >> ReadWriteLock::kWriterShift) & ReadWriteLock::kWriterFieldMask;
}

const uint32_t kOneActiveReader = 1u << ReadWriteLock::kActiveReaderShift;
const uint32_t kOneWaitingReader = 1u << ReadWriteLock::kWaitingReaderShift;
const uint32_t kOneWriter = 1u << ReadWriteLock::kWriterShift;

// The fields are changed with unsigned arithmetic so that an overflowing count carries into the
// next field instead of being undefined.
int32_t AsState(uint32_t bits)
{
    return static_cast<int32_t>(bits);
}
}

ReadWriteLock::ReadWriteLock() : m_State(0)
{
}

void ReadWriteLock::ReadLock()
{
    int32_t old = m_State.load(std::memory_order_relaxed);
    uint32_t replaced;
    for (;;)
    {
        replaced = static_cast<uint32_t>(old);
        uint32_t next = WritersOf(replaced) > 0 ? replaced + kOneWaitingReader : replaced + kOneActiveReader;
        if (m_State.compare_exchange_weak(old, AsState(next), std::memory_order_acq_rel, std::memory_order_relaxed))
            break;
    }
    if (WritersOf(replaced) > 0)
        m_ReaderSemaphore.WaitForSignal();
}

void ReadWriteLock::ReadUnlock()
{
    int32_t old = m_State.load(std::memory_order_relaxed);
    uint32_t replaced;
    for (;;)
    {
        replaced = static_cast<uint32_t>(old);
        if (m_State.compare_exchange_weak(old, AsState(replaced - kOneActiveReader), std::memory_order_acq_rel,
                                          std::memory_order_relaxed))
            break;
    }
    if (ActiveReadersOf(replaced) == 1 && WritersOf(replaced) > 0)
        m_WriterSemaphore.Signal();
}

void ReadWriteLock::WriteLock()
{
    int32_t old = m_State.load(std::memory_order_relaxed);
    uint32_t replaced;
    for (;;)
    {
        replaced = static_cast<uint32_t>(old);
        if (m_State.compare_exchange_weak(old, AsState(replaced + kOneWriter), std::memory_order_acq_rel,
                                          std::memory_order_relaxed))
            break;
    }
    if (ActiveReadersOf(replaced) > 0 || WritersOf(replaced) > 0)
        m_WriterSemaphore.WaitForSignal();
}

void ReadWriteLock::WriteUnlock()
{
    int32_t old = m_State.load(std::memory_order_relaxed);
    uint32_t next;
    for (;;)
    {
        uint32_t replaced = static_cast<uint32_t>(old);
        uint32_t waiting = WaitingReadersOf(replaced);
        if (waiting > 0)
        {
            // The waiting readers become active in the same step, so that no writer gets in between.
            uint32_t writers = WritersOf(replaced) - 1;
            next = (writers << kWriterShift) | (waiting << kActiveReaderShift);
        }
        else
        {
            next = replaced - kOneWriter;
        }
        if (m_State.compare_exchange_weak(old, AsState(next), std::memory_order_acq_rel, std::memory_order_relaxed))
            break;
    }
    uint32_t activeReaders = ActiveReadersOf(next);
    if (activeReaders > 0)
    {
        for (uint32_t i = 0; i < activeReaders; ++i)
            m_ReaderSemaphore.Signal();
    }
    else if (WritersOf(next) > 0)
    {
        m_WriterSemaphore.Signal();
    }
}
