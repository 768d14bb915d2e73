#pragma once
// A temporary array of plain elements for the duration of one operation: an array of b bytes lives
// on the stack when b + 3 is at most 1999, otherwise in a "TempAlloc" block freed when the array
// goes out of scope. Declare it as a local; it is neither copied nor moved. The elements are not
// initialised.
//
// When the heap block cannot be had (or count * sizeof(T) overflows) the array is empty: data() is
// null and size() is 0, and the memory manager has reported the failure.

#include "Runtime/Allocator/MemoryManager.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

template<class T>
class ScratchArray
{
    static_assert(std::is_trivially_copyable<T>::value && std::is_trivially_destructible<T>::value,
                  "scratch arrays hold plain elements");

public:
    enum : size_t
    {
        // b + 3 <= 1999.
        kStackBytes = 1996,
    };

    explicit ScratchArray(size_t count) : m_Data(nullptr), m_Count(0), m_OnHeap(false)
    {
        if (count == 0)
            return;
        if (count > SIZE_MAX / sizeof(T))
            return;
        const size_t bytes = count * sizeof(T);
        if (bytes <= kStackBytes && alignof(T) <= 16)
        {
            m_Data = reinterpret_cast<T*>(m_Stack);
        }
        else
        {
            const size_t alignment = alignof(T) > 16 ? alignof(T) : 16;
            m_Data = static_cast<T*>(MallocWithLabel(bytes, alignment, kMemTempAlloc, 0, __FILE__, __LINE__));
            if (m_Data == nullptr)
                return;
            m_OnHeap = true;
        }
        m_Count = count;
    }
    ~ScratchArray()
    {
        if (m_OnHeap)
            FreeWithLabel(m_Data, kMemTempAlloc);
    }
    ScratchArray(const ScratchArray&) = delete;
    ScratchArray& operator=(const ScratchArray&) = delete;

    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    size_t size() const { return m_Count; }
    T& operator[](size_t index) { return m_Data[index]; }
    const T& operator[](size_t index) const { return m_Data[index]; }
    T* begin() { return m_Data; }
    T* end() { return m_Data + m_Count; }
    // True when the elements live in a heap block.
    bool IsOnHeap() const { return m_OnHeap; }

private:
    alignas(16) unsigned char m_Stack[kStackBytes];
    T* m_Data;
    size_t m_Count;
    bool m_OnHeap;
};
