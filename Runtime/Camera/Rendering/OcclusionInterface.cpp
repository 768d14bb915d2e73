#include "Runtime/Camera/Rendering/OcclusionInterface.h"

namespace
{
const OcclusionPortalSource* g_PortalSource = nullptr;
}

void SetOcclusionPortalSource(const OcclusionPortalSource* source)
{
    g_PortalSource = source;
}

const OcclusionPortalSource* GetOcclusionPortalSource()
{
    return g_PortalSource;
}
