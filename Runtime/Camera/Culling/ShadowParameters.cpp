#include "Runtime/Camera/Culling/ShadowParameters.h"

#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/Culling/ShadowCasterCulling.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr float kCascadeScaleEpsilon = 1e-6f;
constexpr float kFadeStartFraction = 0.2f;

void SetKeyword(ShaderKeywordSet& keywords, int keyword, bool on)
{
    if (on)
        keywords.Enable(keyword);
    else
        keywords.Disable(keyword);
}

bool IsES2LevelDevice()
{
    const GfxDevice* device = GetGfxDevice();
    return device != nullptr && device->GetRenderer() == kGfxRendererOpenGLES20;
}

float FirstColumnLength(const Matrix4x4f& m)
{
    return std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
}
} // namespace

void SetShadowKeywords(ShaderKeywordSet& keywords, int32_t lightType, int32_t shadowType, int32_t projection,
                       bool screenSpace, bool softAllowed)
{
    SetKeyword(keywords, kKeywordShadowsSoft, shadowType == kShadowsSoft && softAllowed);
    SetKeyword(keywords, kKeywordShadowsSplitSpheres,
               shadowType != kShadowsNone && lightType == kLightDirectional && projection == kShadowProjectionStableFit);
    const bool cube = !screenSpace && lightType == kLightPoint;
    SetKeyword(keywords, kKeywordShadowsScreen, screenSpace);
    SetKeyword(keywords, kKeywordShadowsCube, cube);
    SetKeyword(keywords, kKeywordShadowsDepth, !screenSpace && !cube);
}

void SetShadowCollectKeywords(ShaderKeywordSet& keywords, int32_t shadowType, int32_t projection, bool screenSpace,
                              bool softAllowed)
{
    SetShadowKeywords(keywords, kLightDirectional, shadowType, projection, screenSpace, softAllowed);
}

void ClearShadowKeywords(ShaderKeywordSet& keywords)
{
    for (int keyword = kKeywordShadowsDepth; keyword <= kKeywordShadowsSingleCascade; ++keyword)
        keywords.Disable(keyword);
}

void SetCascadeShaderParams(GfxDevice& device, ShaderKeywordSet& keywords, const Matrix4x4f worldToShadow[4],
                            int splitCount, const float splitDistances[5], const Vector4f splitSpheres[4])
{
    for (int i = 1; i < 4; ++i)
        device.GetBuiltinMatrix(kBuiltinMatrixWorldToShadowFirst + i) = worldToShadow[i];
    device.GetBuiltinVector(kBuiltinVectorLightSplitsNear) =
        Vector4f(splitDistances[0], splitDistances[1], splitDistances[2], splitDistances[3]);
    device.GetBuiltinVector(kBuiltinVectorLightSplitsFar) =
        Vector4f(splitDistances[1], splitDistances[2], splitDistances[3], splitDistances[4]);
    for (int i = 0; i < 4; ++i)
        device.GetBuiltinVector(kBuiltinVectorShadowSplitSpheresFirst + i) = splitSpheres[i];
    device.GetBuiltinVector(kBuiltinVectorShadowSplitSqRadii) =
        Vector4f(splitSpheres[0].w, splitSpheres[1].w, splitSpheres[2].w, splitSpheres[3].w);
    float scales[4];
    for (int i = 0; i < 4; ++i)
        scales[i] = FirstColumnLength(worldToShadow[i]) + kCascadeScaleEpsilon;
    device.GetBuiltinVector(kBuiltinVectorShadowCascadeScales) =
        Vector4f(1.0f, scales[0] / scales[1], scales[0] / scales[2], scales[0] / scales[3]);
    SetKeyword(keywords, kKeywordShadowsSingleCascade, splitCount < 2);
}

float QualityShadowDistance(float fallback)
{
    const QualitySettings* quality = GetQualitySettingsOrNull();
    return quality != nullptr ? quality->GetCurrent().shadowDistance : fallback;
}

bool SoftCascadedShadowsAllowed(int32_t qualityShadows, float qualityShadowDistance)
{
    return !IsES2LevelDevice() && qualityShadows > 1 && qualityShadowDistance > 0.0f;
}

bool DeviceSupportsShadows()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr && caps->hasShadows && caps->hasRenderToCubemap && caps->npotRenderTextureSupport != 0;
}

bool ShadowsEnabled(bool requireDistance)
{
    if (!DeviceSupportsShadows())
        return false;
    const QualitySettings* quality = GetQualitySettingsOrNull();
    if (quality == nullptr || quality->GetCurrent().shadows == 0)
        return false;
    return !requireDistance || quality->GetCurrent().shadowDistance > 0.0f;
}

Vector4f ComputeShadowFadeData(float cameraFar, float strength, float shadowDistance, float fadeRadius)
{
    const float x = 1.0f - strength;
    if (fadeRadius <= 0.0f)
        return Vector4f(x, std::numeric_limits<float>::infinity(), 0.0f, 1.0f);
    const float start = fadeRadius - kFadeStartFraction * shadowDistance;
    const float z = 1.0f / (fadeRadius - start);
    return Vector4f(x, cameraFar / shadowDistance, z, -start * z);
}

void CopyMatrixNegateZRow(bool negate, const Matrix4x4f& source, Matrix4x4f& destination)
{
    destination = source;
    if (!negate)
        return;
    for (int column = 0; column < 4; ++column)
        destination.Get(2, column) = -destination.Get(2, column);
}
