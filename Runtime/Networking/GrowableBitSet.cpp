#include "Runtime/Networking/GrowableBitSet.h"

GrowableBitSet::GrowableBitSet() : m_Words(kMemNetwork), m_Size(0)
{
}

void GrowableBitSet::Set(uint32_t index, bool value)
{
    if (index >= m_Size)
        return;
    const uint32_t mask = 1u << (index % 32);
    if (value)
        m_Words[index / 32] |= mask;
    else
        m_Words[index / 32] &= ~mask;
}

void GrowableBitSet::Resize(uint32_t count, bool value)
{
    const uint32_t oldSize = m_Size;
    m_Words.resize((count + 31) / 32, 0u);
    // Storage that could not be had (already reported) leaves the set as large as its words.
    if (m_Words.size() * 32 < count)
        count = static_cast<uint32_t>(m_Words.size() * 32);
    m_Size = count;
    // Bits past the old size, also those of a word kept from a shrink, take the new value.
    for (uint32_t index = oldSize; index < count; ++index)
        Set(index, value);
    if (count < oldSize && count % 32 != 0)
        m_Words[count / 32] &= (1u << (count % 32)) - 1u;
}

void GrowableBitSet::ClearAndFree()
{
    m_Words.free_memory();
    m_Size = 0;
}

int32_t GrowableBitSet::FindFirstClear() const
{
    for (uint32_t word = 0; word < m_Words.size(); ++word)
    {
        if (m_Words[word] == 0xFFFFFFFFu)
            continue;
        for (uint32_t bit = 0; bit < 32; ++bit)
        {
            const uint32_t index = word * 32 + bit;
            if (index >= m_Size)
                return -1;
            if (((m_Words[word] >> bit) & 1u) == 0)
                return static_cast<int32_t>(index);
        }
    }
    return -1;
}
