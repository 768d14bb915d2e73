#include "Runtime/Threads/Mutex.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <new>

Mutex::Mutex()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_Mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

Mutex::~Mutex()
{
    pthread_mutex_destroy(&m_Mutex);
}

void Mutex::Lock()
{
    pthread_mutex_lock(&m_Mutex);
}

void Mutex::Unlock()
{
    pthread_mutex_unlock(&m_Mutex);
}

bool Mutex::TryLock()
{
    return pthread_mutex_trylock(&m_Mutex) == 0;
}

bool Mutex::IsLocked()
{
    if (!TryLock())
        return true;
    Unlock();
    return false;
}

void Mutex::WaitUntilUnlocked()
{
    Lock();
    Unlock();
}

HeapMutex* CreateHeapMutex()
{
    void* block = MallocWithLabel(sizeof(HeapMutex), 16, kMemThread, kAllocateOptionNone, __FILE__, __LINE__);
    if (block == nullptr)
        return nullptr;
    // Value-initialisation zeroes the leading word before the mutex is constructed.
    return new (block) HeapMutex();
}

void DestroyHeapMutex(HeapMutex* heapMutex)
{
    if (heapMutex == nullptr)
        return;
    heapMutex->~HeapMutex();
    FreeWithLabel(heapMutex, kMemThread);
}
