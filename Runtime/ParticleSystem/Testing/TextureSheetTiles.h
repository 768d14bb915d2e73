#pragma once
// The texture sheet's tile counts as the script access shows them, for tests of the module's
// switch.

#include "Runtime/ParticleSystem/Modules/UVModule.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

#include <cstdint>

// The texture sheet's tiles (x, y) while its module is enabled, else (1, 1).
inline void GetTextureSheetTiles(const ParticleSystem& system, int32_t& tilesX, int32_t& tilesY)
{
    const UVModule& uv = *system.uvModule;
    tilesX = uv.enabled ? uv.tilesX : 1;
    tilesY = uv.enabled ? uv.tilesY : 1;
}
