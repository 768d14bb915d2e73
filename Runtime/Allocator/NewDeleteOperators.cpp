// Every form of the global new and delete goes through the memory manager with label NewDelete, so
// that no allocation of the engine or of a library linked into it bypasses the manager. None of
// them throws: a failed allocation returns null after the out-of-memory report.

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
    return MallocWithLabel(NonZeroNewSize(size), 16, kMemNewDelete, 0, kNewFileText, 0);
}

void* operator new[](size_t size)
{
    return MallocWithLabel(NonZeroNewSize(size), 16, kMemNewDelete, 0, kNewArrayFileText, 0);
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
    return MallocWithLabel(NonZeroNewSize(size), OperatorAlignment(alignment), kMemNewDelete, 0, kNewFileText, 0);
}

void* operator new[](size_t size, std::align_val_t alignment)
{
    return MallocWithLabel(NonZeroNewSize(size), OperatorAlignment(alignment), kMemNewDelete, 0, kNewArrayFileText, 0);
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
