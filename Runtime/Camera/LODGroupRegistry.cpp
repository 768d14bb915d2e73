#include "Runtime/Camera/LODGroupRegistry.h"

#include "Runtime/Allocator/MemoryManager.h"

namespace
{
constinit LODGroupRegistry* g_LODGroupRegistry = nullptr;
}

LODGroupRegistry* GetLODGroupRegistry()
{
    return g_LODGroupRegistry;
}

void CreateLODGroupRegistry()
{
    if (g_LODGroupRegistry == nullptr)
        g_LODGroupRegistry = ZANTH_NEW(LODGroupRegistry, kMemRenderer)();
}

void DestroyLODGroupRegistry()
{
    ZANTH_DELETE(g_LODGroupRegistry, kMemRenderer);
    g_LODGroupRegistry = nullptr;
}
