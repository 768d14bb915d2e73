#include "Runtime/Mesh/StaticVertexFormats.h"

#include <cstdlib>

namespace
{
StaticVertexFormatRecord g_StaticVertexFormats[kMaxStaticVertexFormats];
int g_StaticVertexFormatCount = 0;
}

void RegisterStaticVertexFormat(VertexFormat** handle, uint32_t channelMask)
{
    if (g_StaticVertexFormatCount >= kMaxStaticVertexFormats)
        exit(-1);
    g_StaticVertexFormats[g_StaticVertexFormatCount++] = {handle, channelMask};
}

int GetStaticVertexFormatCount()
{
    return g_StaticVertexFormatCount;
}

const StaticVertexFormatRecord* GetStaticVertexFormat(int index)
{
    if (index < 0 || index >= g_StaticVertexFormatCount)
        return nullptr;
    return &g_StaticVertexFormats[index];
}
