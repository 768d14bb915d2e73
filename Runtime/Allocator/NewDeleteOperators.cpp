// Every form of the global new and delete goes through the memory manager with label NewDelete, so
// that no allocation of the engine or of a library linked into it bypasses the manager. None of
// them throws. The nothrow forms return null after the out-of-memory report; the others may not
// return null at all (containers and new-expressions construct into the block unchecked), and
// nothing in the engine would catch what they throw, so their failure ends the process with the
// report.

#include "Runtime/Allocator/MemoryManager.h"

#include <new>

namespace
{
const char kNewFileText[] = "Overloaded New";
const char kNewArrayFileText[] = "Overloaded New[]";

// A zero-size request still yields a distinct block.
inline size_t NonZeroNewSize(size_t size)
{
    return size == 0 ? 4 : size;
}

inline size_t OperatorAlignment(std::align_val_t alignment)
{
    size_t value = static_cast<size_t>(alignment);
    return value > 16 ? value : 16;
}
}

void* operator new(size_t size)
{
    return AllocateOrEndProcess(NonZeroNewSize(size), 16, kMemNewDelete, kNewFileText, 0);
}

void* operator new[](size_t size)
{
    return AllocateOrEndProcess(NonZeroNewSize(size), 16, kMemNewDelete, kNewArrayFileText, 0);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return MallocWithLabel(size, 16, kMemNewDelete, 0, kNewFileText, 0);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return MallocWithLabel(size, 16, kMemNewDelete, 0, kNewArrayFileText, 0);
}

void* operator new(size_t size, std::align_val_t alignment)
{
    return AllocateOrEndProcess(NonZeroNewSize(size), OperatorAlignment(alignment), kMemNewDelete, kNewFileText, 0);
}

void* operator new[](size_t size, std::align_val_t alignment)
{
    return AllocateOrEndProcess(NonZeroNewSize(size), OperatorAlignment(alignment), kMemNewDelete, kNewArrayFileText, 0);
}

void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return MallocWithLabel(size, OperatorAlignment(alignment), kMemNewDelete, 0, kNewFileText, 0);
}

void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return MallocWithLabel(size, OperatorAlignment(alignment), kMemNewDelete, 0, kNewArrayFileText, 0);
}

void operator delete(void* p) noexcept { FreeWithLabel(p, kMemNewDelete); }
void operator delete[](void* p) noexcept { FreeWithLabel(p, kMemNewDelete); }
void operator delete(void* p, const std::nothrow_t&) noexcept { FreeWithLabel(p, kMemNewDelete); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { FreeWithLabel(p, kMemNewDelete); }
void operator delete(void* p, size_t) noexcept { FreeWithLabel(p, kMemNewDelete); }
void operator delete[](void* p, size_t) noexcept { FreeWithLabel(p, kMemNewDelete); }
void operator delete(void* p, std::align_val_t) noexcept { FreeWithLabel(p, kMemNewDelete); }
void operator delete[](void* p, std::align_val_t) noexcept { FreeWithLabel(p, kMemNewDelete); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { FreeWithLabel(p, kMemNewDelete); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { FreeWithLabel(p, kMemNewDelete); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { FreeWithLabel(p, kMemNewDelete); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { FreeWithLabel(p, kMemNewDelete); }
