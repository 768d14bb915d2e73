#include "Runtime/Allocator/TLSAllocator.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Threads/Primitives/Mutex.h"

#include <atomic>
#include <new>
#include <pthread.h>

namespace
{
const char* const kTLSAllocatorSecondInstanceMessage =
    "Only one instance of the TLS allocator is allowed because of TLS implementation";
const char* const kTLSAllocatorKeyFailedMessage = "Could not create the thread-local slot of the TLS allocator";

// The slot and the registry lock are made on first use rather than by a static initialiser: the
// first allocation of the process may come before any given file's initialisers have run. They
// live until the process ends, like the manager that uses them.
pthread_once_t g_TLSAllocatorOnce = PTHREAD_ONCE_INIT;
pthread_key_t g_TLSAllocatorKey;
bool g_TLSAllocatorKeyCreated = false;
alignas(Mutex) unsigned char g_TLSRegistryMutexStorage[sizeof(Mutex)];
Mutex* g_TLSRegistryMutex = nullptr;

std::atomic<int> g_TLSAllocatorInstanceCount{0};

void CreateTLSAllocatorSlotAndLock()
{
    g_TLSAllocatorKeyCreated = pthread_key_create(&g_TLSAllocatorKey, nullptr) == 0;
    g_TLSRegistryMutex = new (g_TLSRegistryMutexStorage) Mutex();
}

// The slot's value for this thread, kept beside it: every temporary allocation reads it, and the
// slot's lookup costs more than the stack allocator's own work.
constinit thread_local StackAllocator* t_ThreadStackAllocator = nullptr;

inline StackAllocator* CurrentThreadStackAllocator()
{
    return t_ThreadStackAllocator;
}

void SetCurrentThreadStackAllocator(StackAllocator* stack)
{
    pthread_setspecific(g_TLSAllocatorKey, stack);
    t_ThreadStackAllocator = stack;
}
}

TLSAllocator::TLSAllocator(const char* name)
    : BaseAllocator(name)
{
    pthread_once(&g_TLSAllocatorOnce, CreateTLSAllocatorSlotAndLock);
    if (!g_TLSAllocatorKeyCreated)
        EmitLogMessage(kTLSAllocatorKeyFailedMessage, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
    for (int i = 0; i < kMaxThreadAllocators; ++i)
        m_ThreadAllocators[i] = nullptr;
    if (g_TLSAllocatorInstanceCount.fetch_add(1) != 0)
        EmitLogMessage(kTLSAllocatorSecondInstanceMessage, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
}

TLSAllocator::~TLSAllocator()
{
    g_TLSAllocatorInstanceCount.fetch_sub(1);
}

StackAllocator* TLSAllocator::GetThreadAllocator() const
{
    return CurrentThreadStackAllocator();
}

void* TLSAllocator::Allocate(size_t size, size_t alignment)
{
    StackAllocator* stack = CurrentThreadStackAllocator();
    return stack != nullptr ? stack->Allocate(size, alignment) : nullptr;
}

void* TLSAllocator::Reallocate(void* p, size_t size, size_t alignment)
{
    StackAllocator* stack = CurrentThreadStackAllocator();
    return stack != nullptr ? stack->Reallocate(p, size, alignment) : nullptr;
}

void TLSAllocator::Deallocate(void* p)
{
    if (StackAllocator* stack = CurrentThreadStackAllocator())
        stack->TryDeallocate(p);
}

bool TLSAllocator::TryDeallocate(void* p)
{
    StackAllocator* stack = CurrentThreadStackAllocator();
    return stack != nullptr && stack->TryDeallocate(p);
}

bool TLSAllocator::Contains(const void* p) const
{
    StackAllocator* stack = CurrentThreadStackAllocator();
    if (stack == nullptr)
        return false;
    if (stack->Contains(p))
        return true;
    BaseAllocator* overflow = GetMemoryManager().GetAllocatorForLabel(stack->GetOverflowLabel());
    return overflow != nullptr && overflow->Contains(p);
}

size_t TLSAllocator::GetPtrSize(const void* p) const
{
    StackAllocator* stack = CurrentThreadStackAllocator();
    return stack != nullptr ? stack->GetPtrSize(p) : 0;
}

bool TLSAllocator::IsActiveForThread() const
{
    return CurrentThreadStackAllocator() != nullptr;
}

size_t TLSAllocator::GetAllocatedMemorySize() const
{
    Mutex::AutoLock lock(*g_TLSRegistryMutex);
    size_t total = 0;
    for (StackAllocator* stack : m_ThreadAllocators)
        total += stack != nullptr ? stack->GetAllocatedMemorySize() : 0;
    return total;
}

size_t TLSAllocator::GetReservedMemorySize() const
{
    Mutex::AutoLock lock(*g_TLSRegistryMutex);
    size_t total = 0;
    for (StackAllocator* stack : m_ThreadAllocators)
        total += stack != nullptr ? stack->GetReservedMemorySize() : 0;
    return total;
}

size_t TLSAllocator::GetBookKeepingMemorySize() const
{
    Mutex::AutoLock lock(*g_TLSRegistryMutex);
    size_t total = 0;
    for (StackAllocator* stack : m_ThreadAllocators)
        total += stack != nullptr ? stack->GetBookKeepingMemorySize() : 0;
    return total;
}

void TLSAllocator::RegisterThreadAllocator(BaseAllocator* threadAllocator)
{
    if (threadAllocator == nullptr)
        return;
    StackAllocator* stack = static_cast<StackAllocator*>(threadAllocator);
    if (!g_TLSAllocatorKeyCreated)
    {
        // The stack is handed over for good; with no slot to keep it in, the thread runs without.
        stack->~StackAllocator();
        FreeWithLabel(stack, kMemManager);
        return;
    }
    SetCurrentThreadStackAllocator(stack);

    Mutex::AutoLock lock(*g_TLSRegistryMutex);
    for (StackAllocator*& entry : m_ThreadAllocators)
    {
        if (entry == nullptr)
        {
            entry = stack;
            return;
        }
    }
}

void TLSAllocator::ThreadCleanup()
{
    StackAllocator* stack = CurrentThreadStackAllocator();
    if (stack == nullptr)
        return;
    SetCurrentThreadStackAllocator(nullptr);

    Mutex::AutoLock lock(*g_TLSRegistryMutex);
    for (StackAllocator*& entry : m_ThreadAllocators)
    {
        if (entry == stack)
        {
            entry = nullptr;
            break;
        }
    }
    stack->~StackAllocator();
    FreeWithLabel(stack, kMemManager);
}

void TLSAllocator::FrameMaintenance(bool cleanup)
{
    if (StackAllocator* stack = CurrentThreadStackAllocator())
        stack->FrameMaintenance(cleanup);
}
