#pragma once
// A recursive mutex: a thread that holds it may lock it again and must unlock it as often.
// Every engine lock goes through this type; callers lock with the scoped `Mutex::AutoLock`.
//
// Most locks are taken without contention, so the free case is one compare-and-swap in line; only
// a waiter goes to the kernel (a futex on the state word). The state is constant-initialised, so a
// static mutex works before any constructor has run.
//
// The thread-sanitizer flavour tells the sanitizer of every take and release, so that its lock-order
// detector and its reports' held-lock lines know the engine's locks as they know the platform's.

#include "Runtime/Threads/Primitives/ThreadSanitizer.h"

#include <atomic>
#include <cstdint>
#if ZANTH_THREAD_SANITIZER
#include <type_traits>
#endif

class Mutex
{
public:
#if ZANTH_THREAD_SANITIZER
    // A static mutex is constant-initialised and never constructed at run time: the sanitizer learns
    // of it at its first take, from the flags every take passes. Only a mutex made at run time is
    // announced here, and only such a one is forgotten when it is destroyed.
    constexpr Mutex()
    {
        if (!std::is_constant_evaluated())
            __tsan_mutex_create(this, __tsan_mutex_write_reentrant | __tsan_mutex_not_static);
    }
    ~Mutex() { __tsan_mutex_destroy(this, __tsan_mutex_not_static); }
#else
    Mutex() = default;
    ~Mutex() = default;
#endif
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock()
    {
        AnnotateBeforeLock(0);
        const uint32_t self = CurrentThreadNumber();
        if (m_Owner.load(std::memory_order_relaxed) == self)
        {
            ++m_Depth;
            AnnotateAfterLock(0);
            return;
        }
        uint32_t expected = kFree;
        if (!m_State.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed))
            LockContended();
        m_Owner.store(self, std::memory_order_relaxed);
        m_Depth = 1;
        AnnotateAfterLock(0);
    }

    void Unlock()
    {
        AnnotateBeforeUnlock();
        if (--m_Depth > 0)
        {
            AnnotateAfterUnlock();
            return;
        }
        m_Owner.store(0, std::memory_order_relaxed);
        const uint32_t previous = m_State.exchange(kFree, std::memory_order_release);
        AnnotateAfterUnlock();
        if (previous == kHeldWithWaiters)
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

#if ZANTH_THREAD_SANITIZER
    // Every take says what the mutex is, for the static one the sanitizer first meets there: taken
    // again by its holder without being released (recursive), and constant-initialised.
    static constexpr unsigned kSanitizerTakeFlags = __tsan_mutex_write_reentrant | __tsan_mutex_linker_init;
    void AnnotateBeforeLock(unsigned flags) { __tsan_mutex_pre_lock(this, kSanitizerTakeFlags | flags); }
    void AnnotateAfterLock(unsigned flags) { __tsan_mutex_post_lock(this, kSanitizerTakeFlags | flags, 0); }
    void AnnotateBeforeUnlock() { __tsan_mutex_pre_unlock(this, 0); }
    void AnnotateAfterUnlock() { __tsan_mutex_post_unlock(this, 0); }
#else
    void AnnotateBeforeLock(unsigned) {}
    void AnnotateAfterLock(unsigned) {}
    void AnnotateBeforeUnlock() {}
    void AnnotateAfterUnlock() {}
#endif

    std::atomic<uint32_t> m_State{kFree};
    // Written only by the holder: a thread reads its own number here only while it holds the lock.
    std::atomic<uint32_t> m_Owner{0};
    uint32_t m_Depth = 0;
};
