#include "Runtime/Threads/Primitives/Mutex.h"

#include <climits>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
// A brief spin first: most holds last a few hundred cycles, far less than a sleep and wake.
constexpr int kSpinsBeforeSleeping = 100;

void FutexWait(std::atomic<uint32_t>& word, uint32_t expected)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void FutexWakeOne(std::atomic<uint32_t>& word)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

#if ZANTH_THREAD_SANITIZER
constexpr unsigned kSanitizerTryLock = __tsan_mutex_try_lock;
constexpr unsigned kSanitizerTryLockFailed = __tsan_mutex_try_lock_failed;
#else
constexpr unsigned kSanitizerTryLock = 0;
constexpr unsigned kSanitizerTryLockFailed = 0;
#endif

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
} // namespace

uint32_t Mutex::TakeThreadNumber()
{
    static std::atomic<uint32_t> next{0};
    uint32_t number;
    do
        number = next.fetch_add(1, std::memory_order_relaxed) + 1;
    while (number == 0);
    return number;
}

void Mutex::LockContended()
{
    for (int spin = 0; spin < kSpinsBeforeSleeping; ++spin)
    {
        uint32_t expected = kFree;
        if (m_State.load(std::memory_order_relaxed) == kFree &&
            m_State.compare_exchange_weak(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed))
            return;
        CpuRelax();
    }
    // From here on the state says there may be waiters, so the holder's unlock wakes one; a thread
    // that takes the lock this way keeps that mark, which costs at most one needless wake.
    while (m_State.exchange(kHeldWithWaiters, std::memory_order_acquire) != kFree)
        FutexWait(m_State, kHeldWithWaiters);
}

void Mutex::WakeOneWaiter()
{
    FutexWakeOne(m_State);
}

bool Mutex::TryLock()
{
    AnnotateBeforeLock(kSanitizerTryLock);
    const uint32_t self = CurrentThreadNumber();
    if (m_Owner.load(std::memory_order_relaxed) == self)
    {
        ++m_Depth;
        AnnotateAfterLock(kSanitizerTryLock);
        return true;
    }
    uint32_t expected = kFree;
    if (!m_State.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed))
    {
        AnnotateAfterLock(kSanitizerTryLock | kSanitizerTryLockFailed);
        return false;
    }
    m_Owner.store(self, std::memory_order_relaxed);
    m_Depth = 1;
    AnnotateAfterLock(kSanitizerTryLock);
    return true;
}

bool Mutex::IsLocked()
{
    if (m_Owner.load(std::memory_order_relaxed) == CurrentThreadNumber())
        return false;
    return m_State.load(std::memory_order_acquire) != kFree;
}

void Mutex::WaitUntilUnlocked()
{
    Lock();
    Unlock();
}
