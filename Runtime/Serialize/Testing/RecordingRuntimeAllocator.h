#pragma once
// Test double of a runtime data record's allocator: serves blocks from the system allocator and
// records every request, so that tests see what a routine allocated, at which alignment, and that
// everything was given back. It may be told to refuse requests from a given one on.

#include "Runtime/Serialize/RuntimeAllocator.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

class RecordingRuntimeAllocator final : public RuntimeAllocator
{
public:
    RecordingRuntimeAllocator() = default;
    RecordingRuntimeAllocator(const RecordingRuntimeAllocator&) = delete;
    RecordingRuntimeAllocator& operator=(const RecordingRuntimeAllocator&) = delete;
    ~RecordingRuntimeAllocator()
    {
        for (auto& block : m_Live)
            free(block.first);
    }

    void* Allocate(size_t size, size_t alignment) override
    {
        m_Requests.push_back(std::make_pair(size, alignment));
        if (m_Refusing || (m_RefuseFrom != 0 && m_Requests.size() >= m_RefuseFrom))
            return nullptr;
        void* block = nullptr;
        if (posix_memalign(&block, alignment < sizeof(void*) ? sizeof(void*) : alignment, size == 0 ? 1 : size) != 0)
            return nullptr;
        // Garbage, so that a routine that leaves a byte unset shows it.
        memset(block, 0xA5, size);
        m_Live[block] = size;
        return block;
    }
    void Deallocate(void* block) override
    {
        ++m_Deallocations;
        if (block == nullptr)
            return;
        auto found = m_Live.find(block);
        if (found == m_Live.end())
        {
            ++m_ForeignFrees;
            return;
        }
        m_Live.erase(found);
        free(block);
    }

    // Every request from the n-th on (counting from 1) answers null; 0 refuses none.
    void RefuseFrom(size_t n) { m_RefuseFrom = n; }
    void RefuseAll(bool refuse) { m_Refusing = refuse; }

    size_t LiveBlocks() const { return m_Live.size(); }
    size_t LiveBytes() const
    {
        size_t bytes = 0;
        for (auto& block : m_Live)
            bytes += block.second;
        return bytes;
    }
    bool Owns(const void* block) const { return m_Live.count(const_cast<void*>(block)) != 0; }
    const std::vector<std::pair<size_t, size_t>>& Requests() const { return m_Requests; }
    size_t Deallocations() const { return m_Deallocations; }
    // Deallocations of blocks this allocator never gave out (or gave back already).
    size_t ForeignFrees() const { return m_ForeignFrees; }
    // The largest size asked for so far.
    size_t LargestRequest() const
    {
        size_t largest = 0;
        for (auto& request : m_Requests)
            largest = request.first > largest ? request.first : largest;
        return largest;
    }

private:
    std::map<void*, size_t> m_Live;
    std::vector<std::pair<size_t, size_t>> m_Requests;
    size_t m_Deallocations = 0;
    size_t m_ForeignFrees = 0;
    size_t m_RefuseFrom = 0;
    bool m_Refusing = false;
};
