#pragma once
// One of a wind's 15 shader vectors as a vector, for tests that read what the wind hands the tree
// shaders.

#include "Runtime/Math/Vector4.h"
#include "Runtime/Terrain/Wind/SpeedTreeWind.h"

inline Vector4f WindShaderVector(const SpeedTreeWind& wind, SpeedTreeWind::ShaderVector vector)
{
    const float* values = wind.GetShaderValues() + vector * 4;
    return Vector4f(values[0], values[1], values[2], values[3]);
}
