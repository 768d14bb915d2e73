#include "Runtime/Threads/SignalStack.h"

#include <csignal>
#include <cstring>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
constexpr size_t kGuardPageBytes = 4096;

struct ThreadStackRecord
{
    // The mapping: the guard page, then the signal stack.
    void* block;
    uintptr_t stackLowest;
};

// Initial-exec storage of the program itself: a signal handler reads it without a call into the
// loader.
thread_local ThreadStackRecord t_Stack = {nullptr, 0};

uintptr_t StackLowestOfThisThread()
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return 0;
    void* lowest = nullptr;
    size_t size = 0;
    const bool known = pthread_attr_getstack(&attributes, &lowest, &size) == 0;
    pthread_attr_destroy(&attributes);
    return known ? reinterpret_cast<uintptr_t>(lowest) : 0;
}

stack_t SignalStackOf(void* block)
{
    stack_t stack;
    memset(&stack, 0, sizeof(stack));
    stack.ss_sp = static_cast<char*>(block) + kGuardPageBytes;
    stack.ss_size = kThreadSignalStackBytes;
    stack.ss_flags = 0;
    return stack;
}

bool SignalStackInPlace(void* block)
{
    stack_t current;
    return block != nullptr && sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0 &&
           current.ss_sp == static_cast<char*>(block) + kGuardPageBytes;
}
} // namespace

bool InstallThreadSignalStack()
{
    if (t_Stack.stackLowest == 0)
        t_Stack.stackLowest = StackLowestOfThisThread();
    if (t_Stack.block != nullptr)
        return true;
    // Pages of their own, mapped as the system maps a thread's stack, rather than a heap block: a
    // guard page inside a heap block faults whatever reads the heap's blocks whole (a leak check's
    // scan at exit).
    void* block = mmap(nullptr, kGuardPageBytes + kThreadSignalStackBytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (block == MAP_FAILED)
        return false;
    // An overflow of the signal stack itself then ends the process on the guard instead of writing
    // over the mapping below.
    if (mprotect(block, kGuardPageBytes, PROT_NONE) != 0)
    {
        munmap(block, kGuardPageBytes + kThreadSignalStackBytes);
        return false;
    }
    const stack_t stack = SignalStackOf(block);
    if (sigaltstack(&stack, nullptr) != 0)
    {
        munmap(block, kGuardPageBytes + kThreadSignalStackBytes);
        return false;
    }
    t_Stack.block = block;
    return true;
}

void RestoreThreadSignalStack()
{
    if (t_Stack.block == nullptr || SignalStackInPlace(t_Stack.block))
        return;
    const stack_t stack = SignalStackOf(t_Stack.block);
    sigaltstack(&stack, nullptr);
}

void ReleaseThreadSignalStack()
{
    void* block = t_Stack.block;
    if (block == nullptr)
        return;
    if (SignalStackInPlace(block))
    {
        stack_t off;
        memset(&off, 0, sizeof(off));
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    }
    t_Stack.block = nullptr;
    munmap(block, kGuardPageBytes + kThreadSignalStackBytes);
}

bool HasThreadSignalStack()
{
    return t_Stack.block != nullptr;
}

bool ThreadSignalStackIsInPlace()
{
    return SignalStackInPlace(t_Stack.block);
}

bool IsThreadStackOverflowAddress(uintptr_t address)
{
    const uintptr_t lowest = t_Stack.stackLowest;
    if (lowest == 0)
        return false;
    const uintptr_t reachStart = lowest > kThreadStackOverflowReach ? lowest - kThreadStackOverflowReach : 0;
    return address >= reachStart && address < lowest + kGuardPageBytes;
}

uintptr_t ThreadStackLowestAddress()
{
    return t_Stack.stackLowest;
}

