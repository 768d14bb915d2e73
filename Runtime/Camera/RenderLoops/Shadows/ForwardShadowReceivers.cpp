#include "Runtime/Camera/RenderLoops/Shadows/ForwardShadowReceivers.h"

#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/Culling/ShadowParameters.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
const char* const kShadowMapTextureName = "_ShadowMapTexture";
} // namespace

ForwardShadowedLight* AddShadowedLightJob(const Vector3f& center, const Vector3f& extent, const ActiveLight& light,
                                          const Matrix4x4f& worldToCamera, float shadowDistance,
                                          dynamic_array<ForwardShadowedLight>& records)
{
    const SharedLightData& data = *light.lightData;
    if (data.m_Type != kLightDirectional)
    {
        const Vector3f p = data.GetPosition();
        const float viewDepth = -(worldToCamera.Get(2, 0) * p.x + worldToCamera.Get(2, 1) * p.y +
                                  worldToCamera.Get(2, 2) * p.z + worldToCamera.Get(2, 3));
        if (viewDepth - data.GetRange() > shadowDistance)
            return nullptr;
    }
    if (records.size() == records.capacity())
        records.reserve(records.empty() ? 1 : records.size() * 2);
    ForwardShadowedLight record = {};
    record.light = &light;
    record.worldToShadow = Matrix4x4f::kIdentity;
    record.receiverBounds = MinMaxAABB(center - extent, center + extent);
    records.push_back(record);
    return &records.back();
}

void SetForwardShadowReceiverParams(GfxDevice& device, const ForwardShadowFade& fade, const SharedLightData& light,
                                    const ShaderTextureBinding& texture, const Matrix4x4f& worldToShadow,
                                    ShaderPassContext& state)
{
    device.GetBuiltinMatrix(kBuiltinMatrixWorldToShadowFirst) = worldToShadow;
    FastPropertyName name;
    name.Init(kShadowMapTextureName);
    state.globalProperties.SetTextureBinding(name.index, &texture);
    if (light.m_Type == kLightPoint)
    {
        const Vector3f p = light.GetPosition();
        device.GetBuiltinVector(kBuiltinVectorLightPositionRange) = Vector4f(p.x, p.y, p.z, 1.0f / light.m_Range);
    }
    const Vector4f f = ComputeShadowFadeData(fade.cameraFar, light.m_Shadows.m_Strength, fade.shadowDistance,
                                             fade.fadeRadius);
    device.GetBuiltinVector(kBuiltinVectorLightmapFade) = f;
    device.GetBuiltinVector(kBuiltinVectorLightShadowData) = f;
    // texelSize holds (1 / width, 1 / height, width, height).
    const float hx = 0.5f / texture.texelSize[2];
    const float hy = 0.5f / texture.texelSize[3];
    device.GetBuiltinVector(kBuiltinVectorShadowOffsetsFirst + 0) = Vector4f(-hx, -hy, 0.0f, 0.0f);
    device.GetBuiltinVector(kBuiltinVectorShadowOffsetsFirst + 1) = Vector4f(hx, -hy, 0.0f, 0.0f);
    device.GetBuiltinVector(kBuiltinVectorShadowOffsetsFirst + 2) = Vector4f(-hx, hy, 0.0f, 0.0f);
    device.GetBuiltinVector(kBuiltinVectorShadowOffsetsFirst + 3) = Vector4f(hx, hy, 0.0f, 0.0f);
}
