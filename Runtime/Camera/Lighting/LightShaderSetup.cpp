#include "Runtime/Camera/Lighting/LightShaderSetup.h"

#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/ForwardLights.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/RectInt.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/ActiveColorSpace.h"

#include <cmath>

namespace
{
const char* const kLightTextureName = "_LightTexture0";

Vector4f ToVector(const ColorRGBA& c, float scale)
{
    return Vector4f(c.r * scale, c.g * scale, c.b * scale, c.a * scale);
}

Vector4f NegatedForward(const SharedLightData& light)
{
    const Vector3f forward = light.m_LightToWorld.GetAxisZ();
    return Vector4f(-forward.x, -forward.y, -forward.z, 0.0f);
}

int32_t RoundToInt(float value)
{
    return static_cast<int32_t>(floorf(value + 0.5f));
}

const float kDegreesToRadians = 3.14159265358979f / 180.0f;

// The base pass's four vertex lights, one per vector lane; the weight of each comes from the
// block's fades so that lights crossing the per-pixel limit or the fourth slot do not pop.
void SetupForwardVertexLights(const ForwardLightsBlock& block, GfxDevice& device)
{
    float x[4] = {0, 0, 0, 0}, y[4] = {0, 0, 0, 0}, z[4] = {0, 0, 0, 0}, attenuation[4] = {1, 1, 1, 1};
    const int32_t count = block.vertexLightCount < kMaxForwardVertexLightCount ? block.vertexLightCount
                                                                                 : kMaxForwardVertexLightCount;
    for (int32_t i = 0; i < kMaxForwardVertexLightCount; ++i)
    {
        Vector4f& color = device.GetBuiltinVector(kBuiltinVectorLightColorFirst + i);
        if (i >= count)
        {
            color = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
            continue;
        }
        const SharedLightData& light = *block.GetLight(block.additionalLightCount + i)->lightData;
        float weight = 1.0f;
        if (i == 0 && block.lastAdditionalLightFade != 1.0f)
            weight = 1.0f - block.lastAdditionalLightFade;
        else if (i == count - 1)
            weight = block.lastVertexLightFade;
        const Vector3f position = light.GetPosition();
        x[i] = position.x;
        y[i] = position.y;
        z[i] = position.z;
        attenuation[i] = LightAttenuationFactor(light.GetRange());
        color = ToVector(light.m_GpuLight.color, weight);
    }
    device.GetBuiltinVector(kBuiltinVector4LightPosX0) = Vector4f(x[0], x[1], x[2], x[3]);
    device.GetBuiltinVector(kBuiltinVector4LightPosY0) = Vector4f(y[0], y[1], y[2], y[3]);
    device.GetBuiltinVector(kBuiltinVector4LightPosZ0) = Vector4f(z[0], z[1], z[2], z[3]);
    device.GetBuiltinVector(kBuiltinVector4LightAtten0) =
        Vector4f(attenuation[0], attenuation[1], attenuation[2], attenuation[3]);
}
} // namespace

float LightAttenuationFactor(float range)
{
    return 25.0f / (range * range);
}

Vector4f LightAttenuationFactor4(const Vector4f& values)
{
    return Vector4f(25.0f / values.x, 25.0f / values.y, 25.0f / values.z, 25.0f / values.w);
}

Vector4f LightAttenuation4(const Vector4f& distancesSquared, const Vector4f& rangesSquared)
{
    const Vector4f factor = LightAttenuationFactor4(rangesSquared);
    return Vector4f(1.0f / (factor.x * distancesSquared.x + 1.0f), 1.0f / (factor.y * distancesSquared.y + 1.0f),
                    1.0f / (factor.z * distancesSquared.z + 1.0f), 1.0f / (factor.w * distancesSquared.w + 1.0f));
}

void SetLightTypeKeywords(const SharedLightData& light, bool hasCookie, ShaderKeywordSet& keywords)
{
    keywords.Disable(kKeywordSpot);
    keywords.Disable(kKeywordDirectional);
    keywords.Disable(kKeywordDirectionalCookie);
    keywords.Disable(kKeywordPoint);
    keywords.Disable(kKeywordPointCookie);
    switch (light.m_Type)
    {
        case kLightSpot: keywords.Enable(kKeywordSpot); break;
        case kLightDirectional: keywords.Enable(hasCookie ? kKeywordDirectionalCookie : kKeywordDirectional); break;
        case kLightPoint: keywords.Enable(hasCookie ? kKeywordPointCookie : kKeywordPoint); break;
        default: break;
    }
}

void ComputeLightMatrix(const SharedLightData& light, bool hasCookie, GfxDevice& device)
{
    Matrix4x4f& out = device.GetBuiltinMatrix(kBuiltinMatrixWorldToLight);
    const Matrix4x4f& worldToLight = light.m_WorldToLight;
    switch (light.m_Type)
    {
        case kLightSpot:
        {
            const float inverseRange = 1.0f / light.GetRange();
            Matrix4x4f scale;
            scale.MakeScale(Vector3f(inverseRange, inverseRange, inverseRange));
            Matrix4x4f projection = Matrix4x4f::kIdentity;
            // w becomes 2 tan(half angle) z, so the cookie covers the cone.
            projection.Get(3, 0) = 0.0f;
            projection.Get(3, 1) = 0.0f;
            projection.Get(3, 2) = 2.0f / light.m_SpotCotangent;
            projection.Get(3, 3) = 0.0f;
            Matrix4x4f scaled;
            MultiplyMatrices4x4(scale, worldToLight, scaled);
            MultiplyMatrices4x4(projection, scaled, out);
            break;
        }
        case kLightDirectional:
        {
            if (!hasCookie)
                return;
            const float inverseSize = 1.0f / light.m_CookieSize;
            Matrix4x4f scale;
            scale.MakeScale(Vector3f(inverseSize, inverseSize, 0.0f));
            Matrix4x4f translation;
            translation.MakeTranslation(Vector3f(0.5f, 0.5f, 0.0f));
            Matrix4x4f scaled;
            MultiplyMatrices4x4(scale, worldToLight, scaled);
            MultiplyMatrices4x4(translation, scaled, out);
            break;
        }
        case kLightPoint:
        {
            const float inverseRange = 1.0f / light.GetRange();
            Matrix4x4f scale;
            scale.MakeScale(Vector3f(inverseRange, inverseRange, inverseRange));
            MultiplyMatrices4x4(scale, worldToLight, out);
            break;
        }
        default:
            break;
    }
}

void SetupLightColorAndTexture(const ActiveLight& light, float fade, ShaderPassContext& context,
                               const ShaderTextureBinding* defaultSpotCookie,
                               const ShaderTextureBinding* attenuationTexture, GfxDevice& device)
{
    const SharedLightData& data = *light.lightData;
    device.GetBuiltinVector(kBuiltinVectorLightColor0) = ToVector(data.m_GpuLight.color, fade);
    const ShaderTextureBinding* cookie = light.cookie.textureID != 0 ? &light.cookie : nullptr;
    const ShaderTextureBinding* texture = nullptr;
    switch (data.m_Type)
    {
        case kLightSpot: texture = cookie != nullptr ? cookie : defaultSpotCookie; break;
        case kLightPoint: texture = cookie != nullptr ? cookie : attenuationTexture; break;
        case kLightDirectional: texture = cookie; break;
        default: break;
    }
    if (texture == nullptr || texture->textureID == 0)
        return;
    FastPropertyName name;
    name.Init(kLightTextureName);
    context.globalProperties.SetTextureBinding(name.index, texture);
}

void SetupAdditionalLight(const ActiveLight& light, float fade, ShaderPassContext& context,
                          const ShaderTextureBinding* defaultSpotCookie,
                          const ShaderTextureBinding* attenuationTexture, GfxDevice& device)
{
    const SharedLightData& data = *light.lightData;
    if (data.m_Type == kLightDirectional)
        device.GetBuiltinVector(kBuiltinVectorWorldSpaceLightPos0) = NegatedForward(data);
    else
    {
        const Vector3f position = data.GetPosition();
        device.GetBuiltinVector(kBuiltinVectorWorldSpaceLightPos0) = Vector4f(position.x, position.y, position.z, 1.0f);
    }
    ComputeLightMatrix(data, light.hasCookie, device);
    SetLightTypeKeywords(data, light.hasCookie, context.globalKeywords);
    SetupLightColorAndTexture(light, fade, context, defaultSpotCookie, attenuationTexture, device);
}

void SetupBaseLights(const ForwardLightsBlock& block, ShaderPassContext& context,
                     const ShaderTextureBinding* defaultSpotCookie, const ShaderTextureBinding* attenuationTexture,
                     GfxDevice& device)
{
    if (block.vertexLightCount > 0)
    {
        SetupForwardVertexLights(block, device);
        context.globalKeywords.Enable(kKeywordVertexLightOn);
    }
    else
        context.globalKeywords.Disable(kKeywordVertexLightOn);
    if (const ActiveLight* main = block.mainLight)
    {
        const SharedLightData& data = *main->lightData;
        device.GetBuiltinVector(kBuiltinVectorWorldSpaceLightPos0) = NegatedForward(data);
        ComputeLightMatrix(data, main->hasCookie, device);
        SetLightTypeKeywords(data, main->hasCookie, context.globalKeywords);
        SetupLightColorAndTexture(*main, block.probeOcclusion, context, defaultSpotCookie, attenuationTexture, device);
        return;
    }
    device.GetBuiltinVector(kBuiltinVectorLightColor0) = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    device.GetBuiltinVector(kBuiltinVectorWorldSpaceLightPos0) = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
}

void SetupVertexLitLights(int32_t count, const GpuLightData* lights, ShaderKeywordSet& keywords, GfxDevice& device)
{
    const int32_t n = count < 0 ? 0 : (count > kMaxVertexLitLightCount ? kMaxVertexLitLightCount : count);
    const Matrix4x4f view = device.GetBuiltinMatrix(kBuiltinMatrixView);
    bool anySpot = false;
    bool anyLocal = false;
    for (int32_t i = 0; i < n; ++i)
    {
        const GpuLightData& light = lights[i];
        device.GetBuiltinVector(kBuiltinVectorLightColorFirst + i) = ToVector(light.color, 1.0f);
        const Vector3f position(light.position.x, light.position.y, light.position.z);
        Vector4f& viewPosition = device.GetBuiltinVector(kBuiltinVectorLightPositionFirst + i);
        if (light.type == kLightDirectional)
        {
            const Vector3f direction = view.MultiplyVector3(position);
            viewPosition = Vector4f(-direction.x, -direction.y, -direction.z, 0.0f);
        }
        else
        {
            const Vector3f p = view.MultiplyPoint3(position);
            viewPosition = Vector4f(p.x, p.y, p.z, 1.0f);
            anyLocal = true;
        }
        const float rangeSquared = light.range * light.range;
        Vector4f& spotDirection = device.GetBuiltinVector(kBuiltinVectorSpotDirectionFirst + i);
        Vector4f& attenuation = device.GetBuiltinVector(kBuiltinVectorLightAttenFirst + i);
        if (light.spotAngle > 0.0f)
        {
            const Vector3f axis = view.MultiplyVector3(
                Vector3f(light.spotDirection.x, light.spotDirection.y, light.spotDirection.z));
            spotDirection = Vector4f(-axis.x, -axis.y, -axis.z, 0.0f);
            const float theta = light.spotAngle * kDegreesToRadians;
            const float cosOuter = cosf(theta / 2.0f);
            const float cosInner = cosf(theta / 4.0f);
            const float difference = cosInner - cosOuter;
            attenuation = Vector4f(cosOuter, difference != 0.0f ? 1.0f / difference : 1.0f, light.attenuation,
                                   rangeSquared);
            anySpot = true;
        }
        else
        {
            spotDirection = Vector4f(0.0f, 0.0f, 1.0f, 0.0f);
            attenuation = Vector4f(-1.0f, 1.0f, light.attenuation, rangeSquared);
        }
    }
    // Empty slots light nothing; their spot values are never read.
    for (int32_t i = n; i < kMaxVertexLitLightCount; ++i)
    {
        device.GetBuiltinVector(kBuiltinVectorLightPositionFirst + i) = Vector4f(0.0f, 0.0f, 1.0f, 0.0f);
        device.GetBuiltinVector(kBuiltinVectorLightColorFirst + i) = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    }
    device.GetBuiltinVector(kBuiltinVectorVertexLightParams) = Vector4f(static_cast<float>(n), 0.0f, 1.0f, 0.0f);
    keywords.Disable(kKeywordSpot);
    keywords.Disable(kKeywordDirectional);
    keywords.Disable(kKeywordDirectionalCookie);
    keywords.Disable(kKeywordPoint);
    keywords.Disable(kKeywordPointCookie);
    if (anySpot)
        keywords.Enable(kKeywordSpot);
    else if (anyLocal)
        keywords.Enable(kKeywordPoint);
}

void SetupVertexLitActiveLights(int32_t count, const ActiveLight* const* lights, ShaderKeywordSet& keywords,
                                GfxDevice& device)
{
    const int32_t n = count < 0 ? 0 : (count > kMaxVertexLitLightCount ? kMaxVertexLitLightCount : count);
    GpuLightData faded[kMaxVertexLitLightCount];
    for (int32_t i = 0; i < n; ++i)
    {
        faded[i] = lights[i]->lightData->m_GpuLight;
        const float fade = lights[i]->fade;
        faded[i].color = ColorRGBA(faded[i].color.r * fade, faded[i].color.g * fade, faded[i].color.b * fade, 1.0f);
    }
    SetupVertexLitLights(n, faded, keywords, device);
}

void SetupVertexLightsForScript(const Light* const* lights, int32_t count, ShaderKeywordSet& keywords,
                                GfxDevice& device)
{
    ColorRGBA sky(0.0f, 0.0f, 0.0f, 0.0f);
    if (const RenderSettings* settings = GetRenderSettings())
        sky = settings->GetAmbientSkyColor();
    if (GetActiveColorSpace() == 1)
        sky = ColorRGBA(GammaToLinearSpace(sky.r), GammaToLinearSpace(sky.g), GammaToLinearSpace(sky.b), sky.a);
    device.GetBuiltinVector(kBuiltinVectorLightModelAmbient) = ToVector(sky, 0.5f);
    GpuLightData gathered[kMaxVertexLitLightCount];
    int32_t n = 0;
    for (int32_t i = 0; i < count && n < kMaxVertexLitLightCount; ++i)
        if (lights[i] != nullptr)
            gathered[n++] = lights[i]->GetLightData().m_GpuLight;
    SetupVertexLitLights(n, gathered, keywords, device);
}

void SetLightScissorRect(const Rectf* screenRects, bool perEye, const Rectf& viewport, bool noOffset,
                         GfxDevice& device)
{
    const int eye = perEye ? device.GetStereoActiveEye() : 0;
    Rectf rect = screenRects[eye == 1 ? 1 : 0];
    rect.x *= viewport.width;
    rect.width *= viewport.width;
    rect.y *= viewport.height;
    rect.height *= viewport.height;
    if (!noOffset)
    {
        rect.x += viewport.x;
        rect.y += viewport.y;
    }
    const GfxRectInt pixels{RoundToInt(rect.x), RoundToInt(rect.y), RoundToInt(rect.width), RoundToInt(rect.height)};
    device.SetScissorRect(pixels);
}

void SetOrDisableScissor(bool enable, const Rectf& rect, GfxDevice& device)
{
    if (enable)
    {
        const GfxRectInt pixels{RoundToInt(rect.x), RoundToInt(rect.y), RoundToInt(rect.width), RoundToInt(rect.height)};
        device.SetScissorRect(pixels);
    }
    else
        device.DisableScissor();
}
