#include "Runtime/Utilities/MemoryUtilities.h"

#include <cstring>

void FillPattern32(void* destination, uint32_t pattern, uint64_t byteCount)
{
    unsigned char* out = static_cast<unsigned char*>(destination);
    // The destination need not be 4-byte aligned, hence the copies.
    while (byteCount >= 4)
    {
        memcpy(out, &pattern, 4);
        out += 4;
        byteCount -= 4;
    }
    if (byteCount != 0)
        memcpy(out, &pattern, static_cast<size_t>(byteCount));
}
