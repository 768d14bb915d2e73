#include "Runtime/Camera/Rendering/Lighting/LightShaderSetup.h"

#include "Runtime/Camera/Rendering/Lighting/ActiveLights.h"
#include "Runtime/Camera/Rendering/Lighting/ForwardLights.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/RectInt.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"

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
} // namespace

float LightAttenuationFactor(float range)
{
    return 25.0f / (range * range);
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
    // Vertex lights belong to the vertex-lit path, which does not draw yet: the base pass has none.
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
