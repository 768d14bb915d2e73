#include "Runtime/Camera/SceneCulling/OcclusionInterface.h"

namespace
{
const OcclusionPortalSource* g_PortalSource = nullptr;
const OcclusionStaticSceneSource* g_StaticSceneSource = nullptr;
}

void SetOcclusionStaticSceneSource(const OcclusionStaticSceneSource* source)
{
    g_StaticSceneSource = source;
}

const OcclusionStaticSceneSource* GetOcclusionStaticSceneSource()
{
    return g_StaticSceneSource;
}

void SetOcclusionPortalSource(const OcclusionPortalSource* source)
{
    g_PortalSource = source;
}

const OcclusionPortalSource* GetOcclusionPortalSource()
{
    return g_PortalSource;
}
