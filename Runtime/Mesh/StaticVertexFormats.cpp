#include "Runtime/Mesh/StaticVertexFormats.h"

#include "Runtime/Mesh/VertexLayout.h"

#include <cstdlib>

namespace
{
StaticVertexFormatRecord g_StaticVertexFormats[kMaxStaticVertexFormats];
int g_StaticVertexFormatCount = 0;
}

void RegisterStaticVertexFormat(VertexLayout** handle, uint32_t channelMask)
{
    if (g_StaticVertexFormatCount >= kMaxStaticVertexFormats)
        exit(-1);
    *handle = nullptr;
    g_StaticVertexFormats[g_StaticVertexFormatCount++] = {handle, channelMask};
}

void ResolveStaticVertexFormats()
{
    MeshVertexFormatManager* registry = GetVertexLayoutRegistry();
    for (int i = 0; i < g_StaticVertexFormatCount; ++i)
    {
        const StaticVertexFormatRecord& record = g_StaticVertexFormats[i];
        *record.handle = FindOrCreateVertexLayoutForMask(registry, record.channelMask);
    }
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
