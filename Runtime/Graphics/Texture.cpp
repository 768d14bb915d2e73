#include "Runtime/Graphics/Texture.h"

namespace
{
constexpr int32_t kDefaultForcedMinimumAniso = 9;
constexpr int32_t kDefaultMaximumAniso = 16;

constinit int32_t g_AnisotropicFilteringMode = 1;
constinit int32_t g_ForcedMinimumAniso = kDefaultForcedMinimumAniso;
constinit int32_t g_MaximumAniso = kDefaultMaximumAniso;
constinit int32_t g_MasterTextureLimit = 0;
}

int32_t Texture::GetAnisotropicFiltering()
{
    return g_AnisotropicFilteringMode;
}

void Texture::SetAnisotropicFiltering(int32_t mode)
{
    ApplyAnisotropicFiltering(mode, false);
}

void Texture::ApplyAnisotropicFiltering(int32_t mode, bool force)
{
    if (mode == g_AnisotropicFilteringMode && !force)
        return;
    g_AnisotropicFilteringMode = mode;
    if (mode == 0)
        SetGlobalAnisoLimits(1, 1);
    else if (mode == 2)
        SetGlobalAnisoLimits(g_ForcedMinimumAniso, g_MaximumAniso);
    else
        SetGlobalAnisoLimits(1, g_MaximumAniso);
}

void Texture::SetGlobalAnisotropicFilteringLimits(int32_t forcedMinimum, int32_t maximum)
{
    if (forcedMinimum == -1)
        forcedMinimum = kDefaultForcedMinimumAniso;
    if (maximum == -1)
        maximum = kDefaultMaximumAniso;
    if (forcedMinimum == g_ForcedMinimumAniso && maximum == g_MaximumAniso)
        return;
    g_ForcedMinimumAniso = forcedMinimum;
    g_MaximumAniso = maximum;
    ApplyAnisotropicFiltering(g_AnisotropicFilteringMode, true);
}

int32_t Texture::GetMasterTextureLimit()
{
    return g_MasterTextureLimit;
}

void Texture::SetMasterTextureLimit(int32_t limit, bool reloadTextures)
{
    (void)reloadTextures;
    if (limit == g_MasterTextureLimit)
        return;
    g_MasterTextureLimit = limit;
}
