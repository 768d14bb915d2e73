#pragma once
// A bit set that grows on demand: the network manager's scope slots in use and, per view, the
// slots in scope and the slots already served an initial state. Bits beyond the size read as
// clear. Main thread only, like its owners.

#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class GrowableBitSet
{
public:
    GrowableBitSet();

    uint32_t Size() const { return m_Size; }
    bool Empty() const { return m_Size == 0; }
    // False beyond the size.
    bool Get(uint32_t index) const
    {
        return index < m_Size && ((m_Words[index / 32] >> (index % 32)) & 1u) != 0;
    }
    // Bits 0-63 in one word, bit i at 1 << i; those beyond the size are clear.
    uint64_t FirstBits64() const
    {
        const uint64_t low = m_Words.size() > 0 ? m_Words[0] : 0u;
        const uint64_t high = m_Words.size() > 1 ? m_Words[1] : 0u;
        return low | (high << 32);
    }
    // Inside the size only; an index beyond it changes nothing.
    void Set(uint32_t index, bool value);
    // New bits take the value; a smaller count drops the bits beyond it.
    void Resize(uint32_t count, bool value);
    void PushBack(bool value) { Resize(m_Size + 1, value); }
    // Size 0; ClearAndFree gives the storage back too.
    void Clear() { Resize(0, false); }
    void ClearAndFree();
    // The lowest clear bit inside the size, or -1 when every bit is set (or the set is empty).
    int32_t FindFirstClear() const;

private:
    dynamic_array<uint32_t> m_Words;
    uint32_t m_Size;
};
