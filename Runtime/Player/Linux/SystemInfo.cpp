#include "Runtime/Player/Linux/SystemInfo.h"

#include <cstdint>
#include <unistd.h>

int GetProcessorCount()
{
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    if (count <= 0)
        return 1;
    return static_cast<int>(count);
}

int GetPhysicalMemoryMB()
{
    return PhysicalMemoryMBFromPages(sysconf(_SC_PHYS_PAGES), sysconf(_SC_PAGESIZE));
}

int PhysicalMemoryMBFromPages(long pages, long pageSize)
{
    // Both counts are -1 when the system cannot tell; the product is computed in 64 bits.
    const int64_t bytes = static_cast<int64_t>(pages) * static_cast<int64_t>(pageSize);
    const int64_t megabytes = bytes / (int64_t(1) << 20);
    if (megabytes < 64)
        return 64;
    return static_cast<int>(megabytes);
}
