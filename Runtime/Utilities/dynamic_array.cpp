#include "Runtime/Utilities/dynamic_array.h"

bool DynamicArrayReserve(void*& data, size_t size, size_t& capacityWord, size_t newCapacity, size_t elementSize,
                         size_t alignment, MemoryLabel label)
{
    const size_t externalBit = dynamic_array<char>::kExternalBufferBit;
    if (elementSize != 0 && newCapacity > (externalBit - 1) / elementSize)
        return false;
    size_t bytes = newCapacity * elementSize;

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
