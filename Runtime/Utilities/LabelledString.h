#pragma once
// Standard containers and strings whose memory comes from the memory manager under a fixed label.
//
// `StlAllocator<T, label>` is the allocator: blocks of n * sizeof(T) bytes, alignment 16 (or the
// element's own when larger), freed with the same label. Like every engine allocation it cannot
// throw; a failed allocation has been reported by the memory manager and yields null.
//
// `LabelledString` is the standard string on label 66 (`String`), `TempLabelledString` the same on
// label 1 (`TempAlloc`, the calling thread's stack: free in reverse order on the same thread).
// The standard library of this platform keeps short texts inside the string object and is not
// copy-on-write: a string holds a text pointer, its length and either up to 15 characters in
// place or the capacity of a heap block of capacity + 1 bytes (the terminator). Copies therefore
// own their text, and empty strings allocate nothing.

#include "Runtime/Allocator/MemoryManager.h"

#include <string>

template<class T, MemoryLabel Label>
class StlAllocator
{
public:
    typedef T value_type;
    typedef size_t size_type;
    typedef ptrdiff_t difference_type;
    typedef std::true_type is_always_equal;

    static constexpr MemoryLabel kLabel = Label;
    static constexpr size_t kAlignment = alignof(T) > 16 ? alignof(T) : 16;

    template<class U>
    struct rebind
    {
        typedef StlAllocator<U, Label> other;
    };

    StlAllocator() noexcept {}
    template<class U>
    StlAllocator(const StlAllocator<U, Label>&) noexcept {}

    T* allocate(size_t count)
    {
        if (count > size_t(-1) / sizeof(T))
            return nullptr;
        return static_cast<T*>(MallocWithLabel(count * sizeof(T), kAlignment, Label, 0, __FILE__, __LINE__));
    }
    void deallocate(T* p, size_t) { FreeWithLabel(p, Label); }

    template<class U>
    bool operator==(const StlAllocator<U, Label>&) const noexcept { return true; }
    template<class U>
    bool operator!=(const StlAllocator<U, Label>&) const noexcept { return false; }
};

typedef std::basic_string<char, std::char_traits<char>, StlAllocator<char, kMemString>> LabelledString;
typedef std::basic_string<char, std::char_traits<char>, StlAllocator<char, kMemTempAlloc>> TempLabelledString;
