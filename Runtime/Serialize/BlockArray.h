#pragma once
// A growable array in fixed blocks of kBlockSize elements: growing never moves an element, so
// references into it stay valid while it grows. The block storage and the table of blocks carry the
// array's memory label. One owner at a time; nothing here locks.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <new>
#include <utility>

template<class T, size_t kBlockSize>
class block_array
{
public:
    explicit block_array(MemoryLabel label) : m_Blocks(label), m_Size(0), m_Label(label) {}
    ~block_array() { clear(); }
    block_array(const block_array&) = delete;
    block_array& operator=(const block_array&) = delete;

    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    T& operator[](size_t index) { return m_Blocks[index / kBlockSize][index % kBlockSize]; }
    const T& operator[](size_t index) const { return m_Blocks[index / kBlockSize][index % kBlockSize]; }
    T& back() { return (*this)[m_Size - 1]; }
    const T& back() const { return (*this)[m_Size - 1]; }

    // False, and nothing appended, when a new block cannot be had (the memory manager reported it).
    bool push_back(const T& value)
    {
        T* slot = NextSlot();
        if (slot == nullptr)
            return false;
        ::new (static_cast<void*>(slot)) T(value);
        ++m_Size;
        return true;
    }

    // Destroys every element and frees every block.
    void clear()
    {
        for (size_t i = 0; i < m_Size; ++i)
            (*this)[i].~T();
        for (T* block : m_Blocks)
            ZANTH_FREE(m_Label, block);
        m_Blocks.free_memory();
        m_Size = 0;
    }

private:
    T* NextSlot()
    {
        if (m_Size == m_Blocks.size() * kBlockSize)
        {
            void* storage = MallocWithLabel(sizeof(T) * kBlockSize, alignof(T) > 16 ? alignof(T) : 16, m_Label,
                                            kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
            if (storage == nullptr)
                return nullptr;
            size_t blockCount = m_Blocks.size();
            m_Blocks.push_back(static_cast<T*>(storage));
            if (m_Blocks.size() == blockCount)
            {
                ZANTH_FREE(m_Label, storage);
                return nullptr;
            }
        }
        return &m_Blocks[m_Size / kBlockSize][m_Size % kBlockSize];
    }

    dynamic_array<T*> m_Blocks;
    size_t m_Size;
    MemoryLabel m_Label;
};
