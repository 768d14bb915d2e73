#include "Runtime/Camera/Rendering/HaloAndFlareManagers.h"

namespace
{
constinit HaloManager g_HaloManager;
constinit FlareManager g_FlareManager;
} // namespace

HaloManager& GetHaloManager()
{
    return g_HaloManager;
}

FlareManager& GetFlareManager()
{
    return g_FlareManager;
}

void HaloManager::RenderHalos(CameraCullData&, ShaderPassContext&, const Matrix4x4f&)
{
}

void FlareManager::RenderFlares(const Matrix4x4f&)
{
}
