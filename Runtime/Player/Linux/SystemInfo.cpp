#include "Runtime/Player/Linux/SystemInfo.h"

#include <unistd.h>

int GetProcessorCount()
{
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    if (count <= 0)
        return 1;
    return static_cast<int>(count);
}
