#pragma once
// What the render loops set around shadows: the shadow keywords, the cascade constants and the
// shadow fade values that receivers read, the support tests that decide whether shadows are drawn
// at all, and the matrix copy shadow matrices are built with.
//
// The writers fill the built-in block of the device they are given (each render job its own) and
// the keyword set they are given; the tests read the graphics caps and the current quality level.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

class GfxDevice;
struct ShaderKeywordSet;

// The built-in slots shadows write, by the names the shaders see.
enum ShadowBuiltinSlot : int32_t
{
    kBuiltinVectorLightPositionRange = 42,      // "_LightPositionRange"
    kBuiltinVectorLightmapFade = 44,            // "zanth_LightmapFade"
    kBuiltinVectorShadowOffsetsFirst = 45,      // "_ShadowOffsets0".."_ShadowOffsets3"
    kBuiltinVectorLightShadowData = 49,         // "_LightShadowData"
    kBuiltinVectorLightShadowBias = 50,         // "zanth_LightShadowBias"
    kBuiltinVectorLightSplitsNear = 51,         // "_LightSplitsNear"
    kBuiltinVectorLightSplitsFar = 52,          // "_LightSplitsFar"
    kBuiltinVectorShadowSplitSpheresFirst = 53, // "zanth_ShadowSplitSpheres0"..
    kBuiltinVectorShadowSplitSqRadii = 57,      // "zanth_ShadowSplitSqRadii"
    kBuiltinVectorShadowCascadeScales = 58,     // "zanth_ShadowCascadeScales"
    kBuiltinVectorShadowFadeCenterAndType = 59, // "zanth_ShadowFadeCenterAndType"
    kBuiltinMatrixWorldToShadowFirst = 6,       // "zanth_WorldToShadow0".."zanth_WorldToShadow3"
};

// SharedLightData's shadow types.
enum ShadowType : int32_t
{
    kShadowsNone = 0,
    kShadowsHard = 1,
    kShadowsSoft = 2,
};

// The quality level's shadowProjection.
enum ShadowProjection : int32_t
{
    kShadowProjectionCloseFit = 0,
    kShadowProjectionStableFit = 1,
};

// SHADOWS_SOFT for soft shadows when allowed; SHADOWS_SPLIT_SPHERES for a shadowed directional
// light in stable fit; then SHADOWS_SCREEN when collected in screen space, else SHADOWS_CUBE for a
// point light, else SHADOWS_DEPTH, the other two of these three cleared.
void SetShadowKeywords(ShaderKeywordSet& keywords, int32_t lightType, int32_t shadowType, int32_t projection,
                       bool screenSpace, bool softAllowed);
// The directional form: never SHADOWS_CUBE.
void SetShadowCollectKeywords(ShaderKeywordSet& keywords, int32_t shadowType, int32_t projection, bool screenSpace,
                              bool softAllowed);
// SHADOWS_DEPTH through SHADOWS_SINGLE_CASCADE off.
void ClearShadowKeywords(ShaderKeywordSet& keywords);

// Matrices 1-3, the split distances as near and far vectors, the spheres and their squared radii,
// the cascade scales, and SHADOWS_SINGLE_CASCADE below two splits.
void SetCascadeShaderParams(GfxDevice& device, ShaderKeywordSet& keywords, const Matrix4x4f worldToShadow[4],
                            int splitCount, const float splitDistances[5], const Vector4f splitSpheres[4]);

// Not an OpenGL ES 2.0-level device, quality shadows above 1 and a positive shadow distance.
bool SoftCascadedShadowsAllowed(int32_t qualityShadows, float qualityShadowDistance);
// The caps' shadow maps, cube render textures and non-power-of-two render textures.
bool DeviceSupportsShadows();
// DeviceSupportsShadows and quality shadows on; with requireDistance also a positive distance.
bool ShadowsEnabled(bool requireDistance);
// The current quality level's shadow distance; the fallback without quality settings.
float QualityShadowDistance(float fallback);

// (1 - strength, cameraFar / distance, 1 / (radius - start), -start / (radius - start)) with
// start = radius - 0.2 distance; a radius at or below 0 gives (1 - strength, +inf, 0, 1).
Vector4f ComputeShadowFadeData(float cameraFar, float strength, float shadowDistance, float fadeRadius);

// Copies the matrix, with its third row negated when negate is set. source and destination may be
// the same.
void CopyMatrixNegateZRow(bool negate, const Matrix4x4f& source, Matrix4x4f& destination);
