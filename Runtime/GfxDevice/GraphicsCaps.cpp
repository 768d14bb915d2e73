#include "Runtime/GfxDevice/GraphicsCaps.h"

#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Startup/StaticObjectHolder.h"

namespace
{
constinit StaticObjectHolder g_GraphicsCapsHolder = {nullptr, kMemGfxDevice, 16, "", "GraphicsCaps"};
RuntimeInitCleanupRegistrar g_GraphicsCapsRegistrar(&StaticObjectHolderInit<GraphicsCaps>, &StaticObjectHolderCleanup<GraphicsCaps>, 0,
                                                    &g_GraphicsCapsHolder);
}

GraphicsCaps* GetGraphicsCaps()
{
    return StaticObjectHolderGetOrCreate<GraphicsCaps>(g_GraphicsCapsHolder);
}
