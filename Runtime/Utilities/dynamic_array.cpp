#include "Runtime/Utilities/dynamic_array.h"

bool DynamicArrayReserve(void*& data, size_t size, size_t& capacityWord, size_t newCapacity, size_t elementSize,
                         size_t alignment, MemoryLabel label)
{
    const size_t externalBit = dynamic_array<char>::kExternalBufferBit;
    // The same bound as newCapacity > (externalBit - 1) / elementSize, without a division by a
    // size known only here: a 64-bit divide costs more than the rest of a small array's growth.
    size_t bytes;
    if (__builtin_mul_overflow(newCapacity, elementSize, &bytes) || bytes > externalBit - 1)
        return false;

    void* grown;
    if ((capacityWord & externalBit) == 0)
    {
        grown = ReallocWithLabel(data, bytes, alignment, label, 0, __FILE__, __LINE__);
        if (grown == nullptr && bytes != 0)
            return false;
    }
    else
    {
        // The wrapped buffer stays with its owner; the elements move into a block of our own.
        grown = MallocWithLabel(bytes, alignment, label, 0, __FILE__, __LINE__);
        if (grown == nullptr)
            return false;
        if (size != 0)
            memcpy(grown, data, size * elementSize);
    }
    data = grown;
    capacityWord = newCapacity;
    return true;
}
