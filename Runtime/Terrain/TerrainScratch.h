#pragma once
// A temporary array of plain values: on the stack while it takes at most 1996 bytes, else in the
// temporary allocator (data() is null when that fails). For the pixel buffers of the terrain
// stores.

#include "Runtime/Allocator/MemoryManager.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

template<class T>
class TerrainScratch
{
public:
    static_assert(std::is_trivially_copyable<T>::value, "scratch values are plain");
    enum { kStackBytes = 1996 };

    explicit TerrainScratch(size_t count) : m_Heap(nullptr), m_Data(reinterpret_cast<T*>(m_Stack))
    {
        if (count * sizeof(T) > kStackBytes)
        {
            m_Heap = static_cast<T*>(ZANTH_MALLOC(kMemTempAlloc, count * sizeof(T)));
            m_Data = m_Heap;
        }
    }
    ~TerrainScratch()
    {
        if (m_Heap != nullptr)
            ZANTH_FREE(kMemTempAlloc, m_Heap);
    }
    TerrainScratch(const TerrainScratch&) = delete;
    TerrainScratch& operator=(const TerrainScratch&) = delete;

    T* data() { return m_Data; }
    T& operator[](size_t index) { return m_Data[index]; }
    bool IsOnStack() const { return m_Heap == nullptr; }

private:
    alignas(16) uint8_t m_Stack[kStackBytes];
    T* m_Heap;
    T* m_Data;
};
