#pragma once
// A recursive mutex: a thread that holds it may lock it again and must unlock it as often.
// Every engine lock goes through this type; callers lock with the scoped `Mutex::AutoLock`.
//
// Most locks are taken without contention, so the free case is one compare-and-swap in line; only
// a waiter goes to the kernel (a futex on the state word). The state is constant-initialised, so a
// static mutex works before any constructor has run.

#include <atomic>
#include <cstdint>

class Mutex
{
public:
    Mutex() = default;
    ~Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock()
    {
        const uint32_t self = CurrentThreadNumber();
        if (m_Owner.load(std::memory_order_relaxed) == self)
        {
            ++m_Depth;
            return;
        }
        uint32_t expected = kFree;
        if (!m_State.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed))
            LockContended();
        m_Owner.store(self, std::memory_order_relaxed);
        m_Depth = 1;
    }

    void Unlock()
    {
        if (--m_Depth > 0)
            return;
        m_Owner.store(0, std::memory_order_relaxed);
        if (m_State.exchange(kFree, std::memory_order_release) == kHeldWithWaiters)
            WakeOneWaiter();
    }

    // True when the mutex was acquired.
    bool TryLock();
    // True only when another thread holds it: the calling thread's own hold does not count.
    bool IsLocked();
    // Blocks until no other thread holds the mutex.
    void WaitUntilUnlocked();

    class AutoLock
    {
    public:
        explicit AutoLock(Mutex& mutex) : m_Mutex(mutex) { m_Mutex.Lock(); }
        ~AutoLock() { m_Mutex.Unlock(); }
        AutoLock(const AutoLock&) = delete;
        AutoLock& operator=(const AutoLock&) = delete;

    private:
        Mutex& m_Mutex;
    };

    // A small number for the calling thread, never 0, unique among the threads alive: cheaper to
    // read than the platform's thread identifier and fits the owner word.
    static uint32_t CurrentThreadNumber()
    {
        static thread_local uint32_t number = 0;
        if (number == 0)
            number = TakeThreadNumber();
        return number;
    }

private:
    enum : uint32_t
    {
        kFree = 0,
        kHeld = 1,
        kHeldWithWaiters = 2,
    };

    static uint32_t TakeThreadNumber();
    void LockContended();
    void WakeOneWaiter();

    std::atomic<uint32_t> m_State{kFree};
    // Written only by the holder: a thread reads its own number here only while it holds the lock.
    std::atomic<uint32_t> m_Owner{0};
    uint32_t m_Depth = 0;
};
