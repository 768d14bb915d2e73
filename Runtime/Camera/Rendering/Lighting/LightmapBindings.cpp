#include "Runtime/Camera/Rendering/Lighting/LightmapBindings.h"

#include "Runtime/Camera/Rendering/Lighting/RenderNodeLighting.h"
#include "Runtime/Camera/Rendering/RendererBase.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
const int32_t kTextureDimension2D = 2;
const uint16_t kNoStaticLightmap = 0xFFFE;
const uint16_t kNoLightmap = 0xFFFF;

void AssignBuiltinTexture(GfxDevice& device, int32_t slot, uint32_t textureID, int32_t dimension)
{
    BuiltinTextureValue& value = device.GetBuiltinTexture(slot);
    value.textureID = textureID;
    value.dimension = dimension;
    value.word3 = 0;
}

bool IsValidStaticIndex(uint16_t index)
{
    return index != kNoStaticLightmap && index != kNoLightmap;
}

Vector4f WithW(const Vector3f& v, float w)
{
    return Vector4f(v.x, v.y, v.z, w);
}
} // namespace

void BindLightmaps(const LightmapRenderData& data, uint16_t staticIndex, uint16_t dynamicIndex,
                   ShaderPassContext& context, GfxDevice& device)
{
    ShaderKeywordSet& keywords = context.globalKeywords;
    const bool staticValid = IsValidStaticIndex(staticIndex);
    const bool dynamicValid = dynamicIndex != kNoLightmap;
    if (!staticValid && !dynamicValid)
    {
        keywords.Disable(kKeywordDirLightmapCombined);
        keywords.Disable(kKeywordDirLightmapSeparate);
        keywords.Disable(kKeywordLightmapOn);
        keywords.Disable(kKeywordDynamicLightmapOn);
        return;
    }
    keywords.Disable(kKeywordDirLightmapCombined);
    keywords.Disable(kKeywordDirLightmapSeparate);
    if (data.legacyMode != 2)
    {
        if (data.lightmapsMode == 1)
            keywords.Enable(kKeywordDirLightmapCombined);
        else if (data.lightmapsMode == 2)
            keywords.Enable(kKeywordDirLightmapSeparate);
    }

    if (staticValid)
    {
        keywords.Enable(kKeywordLightmapOn);
        LightmapRenderData::StaticEntry entry = {0, 0};
        if (staticIndex < data.staticCount && data.staticEntries != nullptr)
            entry = data.staticEntries[staticIndex];
        AssignBuiltinTexture(device, kBuiltinTextureLightmap, entry.lightmap, kTextureDimension2D);
        AssignBuiltinTexture(device, kBuiltinTextureLightmapInd, entry.indirect, kTextureDimension2D);
    }
    else
        keywords.Disable(kKeywordLightmapOn);

    if (dynamicValid)
    {
        keywords.Enable(kKeywordDynamicLightmapOn);
        LightmapRenderData::DynamicEntry entry = {0, 0, 0};
        if (dynamicIndex < data.dynamicCount && data.dynamicEntries != nullptr)
            entry = data.dynamicEntries[dynamicIndex];
        AssignBuiltinTexture(device, kBuiltinTextureDynamicLightmap, entry.lightmap, kTextureDimension2D);
        if (data.lightmapsMode != 0)
            AssignBuiltinTexture(device, kBuiltinTextureDynamicDirectionality, entry.directionality, kTextureDimension2D);
        if (data.lightmapsMode == 2)
            AssignBuiltinTexture(device, kBuiltinTextureDynamicNormal, entry.normal, kTextureDimension2D);
    }
    else
        keywords.Disable(kKeywordDynamicLightmapOn);
}

void SetLightmapHDRDecode(const Vector4f& staticDecode, const Vector4f& dynamicDecode, ShaderPassContext& context)
{
    FastPropertyName staticName;
    staticName.Init("zanth_Lightmap_HDR");
    FastPropertyName dynamicName;
    dynamicName.Init("zanth_DynamicLightmap_HDR");
    const float staticValue[4] = {staticDecode.x, staticDecode.y, staticDecode.z, staticDecode.w};
    const float dynamicValue[4] = {dynamicDecode.x, dynamicDecode.y, dynamicDecode.z, dynamicDecode.w};
    context.globalProperties.SetVector(staticName.index, staticValue);
    context.globalProperties.SetVector(dynamicName.index, dynamicValue);
}

void WriteReflectionProbeBuiltins(GfxDevice& device, const ReflectionProbeBinding& b)
{
    const Vector3f& c0 = b.probe0BoxCenter;
    const Vector3f& e0 = b.probe0BoxExtent;
    const Vector3f& c1 = b.probe1BoxCenter;
    const Vector3f& e1 = b.probe1BoxExtent;
    device.GetBuiltinVector(kBuiltinVectorSpecCube0HDR) = b.probe0HDRDecode;
    device.GetBuiltinVector(kBuiltinVectorSpecCube0HDR + 1) = WithW(c0 + e0, 1.0f);
    device.GetBuiltinVector(kBuiltinVectorSpecCube0HDR + 2) = WithW(c0 - e0, b.probe0Weight);
    device.GetBuiltinVector(kBuiltinVectorSpecCube0HDR + 3) = b.probe0Position;
    device.GetBuiltinVector(kBuiltinVectorSpecCube1HDR) = b.probe1HDRDecode;
    device.GetBuiltinVector(kBuiltinVectorSpecCube1HDR + 1) = WithW(c1 + e1, 1.0f);
    device.GetBuiltinVector(kBuiltinVectorSpecCube1HDR + 2) = WithW(c1 - e1, 1.0f);
    device.GetBuiltinVector(kBuiltinVectorSpecCube1HDR + 3) = b.probe1Position;
}

void SetLightmapMatrix(const RenderNode& node, GfxDevice& device)
{
    Matrix4x4f& out = device.GetBuiltinMatrix(kBuiltinMatrixLightmapMatrix);
    out = Matrix4x4f::kIdentity;
    const bool hasLightmap = node.block.lightmapIndex < kNoStaticLightmap || node.block.realtimeLightmapIndex < kNoStaticLightmap;
    if (!hasLightmap || node.block.staticBatchSubMeshCount != 0)
        return;
    // Only the static scale-offset, also for a node with only a real-time lightmap.
    const Vector4f& st = node.block.lightmapST;
    out.Get(0, 0) = st.x;
    out.Get(1, 1) = st.y;
    out.Get(0, 3) = st.z;
    out.Get(1, 3) = st.w;
}
