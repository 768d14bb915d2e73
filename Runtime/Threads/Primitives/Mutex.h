#pragma once
// A recursive mutex: a thread that holds it may lock it again and must unlock it as often.
// Every engine lock goes through this type; callers lock with the scoped `Mutex::AutoLock`.

#include <cstdint>
#include <pthread.h>

class Mutex
{
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock();
    void Unlock();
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

private:
    pthread_mutex_t m_Mutex;
};
