#include "Runtime/Camera/RenderQueue/LightmapBindings.h"

#include "Runtime/Camera/Lighting/LightProbeContext.h"
#include "Runtime/Camera/Lighting/ProbeVolumeBinding.h"
#include "Runtime/Camera/Lighting/RenderNodeLighting.h"
#include "Runtime/Camera/RenderQueue/BatchRenderer.h"
#include "Runtime/Camera/RenderQueue/PerObjectShaderState.h"
#include "Runtime/Camera/SceneCulling/RendererBase.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cstring>

namespace
{
const int32_t kLightmapTextureDimension = 2;
const int32_t kProbeVolumeSHDimension = 3;
const int32_t kReflectionCubemapDimension = 4;
const Vector4f kIdentityScaleOffset(1.0f, 1.0f, 0.0f, 0.0f);
const uint16_t kNoStaticLightmap = 0xFFFE;
const uint16_t kNoLightmap = 0xFFFF;

bool IsValidStaticIndex(uint16_t index)
{
    return index != kNoStaticLightmap && index != kNoLightmap;
}

Vector4f WithW(const Vector3f& v, float w)
{
    return Vector4f(v.x, v.y, v.z, w);
}

// 0xFFFE and 0xFFFF both: no lightmap of either kind.
void WriteAndRecordVector(BatchRenderer& batch, int slot, const Vector4f& value)
{
    batch.GetDevice()->GetBuiltinVector(slot) = value;
    AppendBuiltinVectorOverride(batch.GetOverrides(), BuiltinVectorPropertyId(slot), value);
}

void WriteReflectionProbeTextures(GfxDevice& device, uint32_t cubemap0, uint32_t cubemap1)
{
    AssignBuiltinTexture(device, kBuiltinTextureSpecCube0, cubemap0, kReflectionCubemapDimension);
    AssignBuiltinTexture(device, kBuiltinTextureSpecCube1, cubemap1, kReflectionCubemapDimension);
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
        AssignBuiltinTexture(device, kBuiltinTextureLightmap, entry.lightmap, kLightmapTextureDimension);
        AssignBuiltinTexture(device, kBuiltinTextureLightmapInd, entry.indirect, kLightmapTextureDimension);
    }
    else
        keywords.Disable(kKeywordLightmapOn);

    if (dynamicValid)
    {
        keywords.Enable(kKeywordDynamicLightmapOn);
        LightmapRenderData::DynamicEntry entry = {0, 0, 0};
        if (dynamicIndex < data.dynamicCount && data.dynamicEntries != nullptr)
            entry = data.dynamicEntries[dynamicIndex];
        AssignBuiltinTexture(device, kBuiltinTextureDynamicLightmap, entry.lightmap, kLightmapTextureDimension);
        if (data.lightmapsMode != 0)
            AssignBuiltinTexture(device, kBuiltinTextureDynamicDirectionality, entry.directionality, kLightmapTextureDimension);
        if (data.lightmapsMode == 2)
            AssignBuiltinTexture(device, kBuiltinTextureDynamicNormal, entry.normal, kLightmapTextureDimension);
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
    const Vector3f& c0 = b.probe0Box.m_Center;
    const Vector3f& e0 = b.probe0Box.m_Extent;
    const Vector3f& c1 = b.probe1Box.m_Center;
    const Vector3f& e1 = b.probe1Box.m_Extent;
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

void SetLightmapMatrix(const RenderNode& node, BatchRenderer& batch)
{
    GfxDevice* device = batch.GetDevice();
    if (device == nullptr)
        return;
    SetLightmapMatrix(node, *device);
    const int32_t name = static_cast<int32_t>(BuiltinMatrixPropertyId(kBuiltinMatrixLightmapMatrix));
    if (uint8_t* bytes = batch.GetOverrides().AddPendingProperty(name, kShaderPropertyMatrix))
        std::memcpy(bytes, device->GetBuiltinMatrix(kBuiltinMatrixLightmapMatrix).GetPtr(), sizeof(float) * 16);
}

void WriteProbeVolumeBuiltins(GfxDevice& device, const ProbeVolumeBinding& b, bool useVolume)
{
    const Vector3f& c = b.boundsCenter;
    const Vector3f& e = b.boundsExtent;
    device.GetBuiltinVector(kBuiltinVectorProbeVolumeMin) = Vector4f(c.x - e.x, c.y - e.y, c.z - e.z, 0.0f);
    const float extentSquared = e.x * e.x + e.y * e.y + e.z * e.z;
    // An empty box would divide by zero.
    device.GetBuiltinVector(kBuiltinVectorProbeVolumeSizeInv) =
        useVolume && extentSquared > 1e-5f * 1e-5f ? Vector4f(0.5f / e.x, 0.5f / e.y, 0.5f / e.z, 0.0f)
                                                   : Vector4f(1.0f, 1.0f, 1.0f, 0.0f);
    device.GetBuiltinMatrix(kBuiltinMatrixProbeVolumeWorldToObject) = b.worldToObject;
    device.GetBuiltinVector(kBuiltinVectorProbeVolumeParams) =
        Vector4f(useVolume ? 1.0f : 0.0f, b.localSpace != 0 ? 1.0f : 0.0f, b.paramsZ, 0.0f);
    AssignBuiltinTexture(device, kBuiltinTextureProbeVolumeSH, b.shTexture, kProbeVolumeSHDimension);
}

void BatchRenderer::SetProbeVolume(const ProbeVolumeBinding& binding, bool useVolume)
{
    FlushIfPending();
    if (m_Device == nullptr)
        return;
    WriteProbeVolumeBuiltins(*m_Device, binding, useVolume);
    for (int slot : {kBuiltinVectorProbeVolumeMin, kBuiltinVectorProbeVolumeSizeInv, kBuiltinVectorProbeVolumeParams})
        AppendBuiltinVectorOverride(m_Overrides, BuiltinVectorPropertyId(slot), m_Device->GetBuiltinVector(slot));
    const int32_t matrixName = static_cast<int32_t>(BuiltinMatrixPropertyId(kBuiltinMatrixProbeVolumeWorldToObject));
    if (uint8_t* bytes = m_Overrides.AddPendingProperty(matrixName, kShaderPropertyMatrix))
        std::memcpy(bytes, binding.worldToObject.GetPtr(), sizeof(float) * 16);
    m_Overrides.SetTextureWithDimension(static_cast<int32_t>(BuiltinTexturePropertyId(kBuiltinTextureProbeVolumeSH)),
                                        binding.shTexture, kProbeVolumeSHDimension, 0);
}

void BatchRenderer::AppendReflectionProbeVectors(const ReflectionProbeBinding& binding)
{
    if (m_Device == nullptr)
        return;
    WriteReflectionProbeBuiltins(*m_Device, binding);
    // HDR, BoxMin, BoxMax, ProbePosition of each probe, in that order.
    for (int first : {kBuiltinVectorSpecCube0HDR, kBuiltinVectorSpecCube1HDR})
        for (int offset : {0, 2, 1, 3})
            AppendBuiltinVectorOverride(m_Overrides, BuiltinVectorPropertyId(first + offset),
                                        m_Device->GetBuiltinVector(first + offset));
}

void BatchRenderer::SetReflectionProbes(const ReflectionProbeBinding& binding)
{
    FlushIfPending();
    if (m_Device == nullptr)
        return;
    AppendReflectionProbeVectors(binding);
    const uint32_t cubemaps[2] = {binding.probe0Cubemap, binding.probe1Cubemap};
    const int slots[2] = {kBuiltinTextureSpecCube0, kBuiltinTextureSpecCube1};
    for (int i = 0; i < 2; ++i)
    {
        AssignBuiltinTexture(*m_Device, slots[i], cubemaps[i], kReflectionCubemapDimension);
        m_Overrides.SetTextureWithDimension(static_cast<int32_t>(BuiltinTexturePropertyId(slots[i])), cubemaps[i],
                                            kReflectionCubemapDimension, 0);
    }
}

void ProbeVolumeBindingState::Init(BatchRenderer& batchRenderer, void* auxiliary)
{
    lastIndex = -1;
    batch = &batchRenderer;
    aux = auxiliary;
    ProbeVolumeBinding binding;
    binding.InitDefault();
    if (GfxDevice* device = batchRenderer.GetDevice())
        WriteProbeVolumeBuiltins(*device, binding, false);
}

void ReflectionBindingState::Init(ReflectionProbeBinding& storage, BatchRenderer& batchRenderer, void* auxiliary)
{
    std::memset(static_cast<void*>(&storage), 0, sizeof(storage));
    last = &storage;
    aux = auxiliary;
    batch = &batchRenderer;
    if (GfxDevice* device = batchRenderer.GetDevice())
    {
        WriteReflectionProbeBuiltins(*device, storage);
        WriteReflectionProbeTextures(*device, 0, 0);
    }
}

void LightmapSTState::Init(BatchRenderer& batchRenderer, void* auxiliary)
{
    batch = &batchRenderer;
    aux = auxiliary;
    identityApplied = true;
    if (GfxDevice* device = batchRenderer.GetDevice())
    {
        device->GetBuiltinVector(kBuiltinVectorLightmapST) = kIdentityScaleOffset;
        device->GetBuiltinVector(kBuiltinVectorDynamicLightmapST) = kIdentityScaleOffset;
    }
}

void LightmapSTState::ApplyChanged(const RenderNode& node, bool identity)
{
    if (batch->GetDevice() == nullptr)
        return;
    if (identity)
    {
        if (identityApplied)
            return;
        identityApplied = true;
        batch->FlushIfPending();
        WriteAndRecordVector(*batch, kBuiltinVectorLightmapST, kIdentityScaleOffset);
        WriteAndRecordVector(*batch, kBuiltinVectorDynamicLightmapST, kIdentityScaleOffset);
        return;
    }
    identityApplied = false;
    batch->FlushIfPending();
    WriteAndRecordVector(*batch, kBuiltinVectorLightmapST, node.block.lightmapST);
    WriteAndRecordVector(*batch, kBuiltinVectorDynamicLightmapST, node.block.realtimeLightmapST);
}

void ApplyObjectSH(ObjectSHState& state, const LightProbeContext& context, const RenderNode& node, bool useProbes)
{
    if (useProbes)
    {
        if (node.block.presetLightProbe)
            context.GetProbeSH(node.lightProbeSample.cellIndex, state.scratch);
        else
            context.InterpolateSH(node.lightProbeSample, state.scratch);
    }
    else
        state.scratch = context.ambient;
    state.ApplyIfChanged(state.scratch);
}
