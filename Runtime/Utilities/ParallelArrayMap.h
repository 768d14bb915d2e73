#pragma once
// A lookup over two parallel arrays that someone else owns: keys[i] maps to values[i]. Linear,
// for the handful of entries its users keep.

#include <cstddef>
#include <cstdint>

class ParallelArrayMap
{
public:
    ParallelArrayMap(size_t count, void* const* values, const uint32_t* keys)
        : m_Count(count), m_Values(values), m_Keys(keys)
    {
    }

    // The value of the first entry, in index order, whose key matches; null when none does.
    void* Find(uint32_t key) const
    {
        for (size_t i = 0; i < m_Count; ++i)
        {
            if (m_Keys[i] == key)
                return m_Values[i];
        }
        return nullptr;
    }

    size_t GetCount() const { return m_Count; }

private:
    size_t m_Count;
    void* const* m_Values;
    const uint32_t* m_Keys;
};
