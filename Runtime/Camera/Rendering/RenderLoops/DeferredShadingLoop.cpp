#include "Runtime/Camera/Rendering/RenderLoops/DeferredShadingLoop.h"

#include "Runtime/Camera/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Camera/Rendering/Lighting/ProbeVolumeBinding.h"
#include "Runtime/Camera/Rendering/Lighting/ReflectionProbeRegistry.h"
#include "Runtime/Camera/Rendering/Lighting/RenderNodeLighting.h"
#include "Runtime/Camera/Rendering/MeshDrawing.h"
#include "Runtime/Camera/Rendering/RendererBase.h"
#include "Runtime/Camera/Rendering/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/Rendering/RenderLoops/PerObjectShaderState.h"
#include "Runtime/Camera/Rendering/RenderLoops/RenderNodeQueue.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Image/PixelColorConversion.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <algorithm>
#include <cstring>

namespace
{
bool HasStaticLightmap(const RenderNode& node)
{
    return node.block.lightmapIndex != 0xFFFE && node.block.lightmapIndex != 0xFFFF;
}

bool GBufferUsesLightProbes(const RenderNode& node, const LightProbeContext& context)
{
    return RenderNodeUsesLightProbes(node, (context.flags & 2) != 0, (context.flags & 1) != 0);
}

// Both probes the black cube: the reflections pass lights the objects afterwards, so their own
// surfaces must reflect nothing.
ReflectionProbeBinding GBufferBlackReflectionBinding()
{
    ReflectionProbeBinding binding;
    binding.Clear();
    float decode[4];
    GetTextureHDRDecodeValues(0, false, decode);
    const uint32_t black = static_cast<uint32_t>(GetBlackCubeTextureId());
    binding.probe0Cubemap = black;
    binding.probe1Cubemap = black;
    binding.probe0HDRDecode = Vector4f(decode[0], decode[1], decode[2], decode[3]);
    binding.probe1HDRDecode = binding.probe0HDRDecode;
    return binding;
}
} // namespace

DeferredShadingLoop::DeferredShadingLoop(RenderLoopContext& loopContext)
    : RenderJobObject(kMemTempJobAlloc), context(&loopContext), lightmapData(nullptr), objects(kMemTempJobAlloc),
      objectFlags(kMemTempJobAlloc), receiverBounds(), receiversFound(false), leftovers(nullptr), order(kMemTempJobAlloc),
      layerStencilTable{}, lightProbeContext{}, probeVolumes(nullptr), options(0)
{
    FillLayerStencilTable(0, layerStencilTable);
    lightmapDecode[0] = Vector4f(0, 0, 0, 0);
    lightmapDecode[1] = Vector4f(0, 0, 0, 0);
}

DeferredShadingLoop::~DeferredShadingLoop()
{
    if (lightmapData != nullptr)
        lightmapData->Release();
}

void DeferredShadingLoop::SetLightmapData(SharedLightmapData* data)
{
    if (data != nullptr)
        data->AddRef();
    if (lightmapData != nullptr)
        lightmapData->Release();
    lightmapData = data;
    lightmapRenderData = LightmapRenderData();
    if (data != nullptr)
        data->GetRenderData(lightmapRenderData);
}

GBufferJobData::GBufferJobData(const ShaderPassContext& globalState, RenderLoopContext& loopContext)
    : shaderState(globalState.graphicsJobs != 0, kMemTempJobAlloc), context(&loopContext), stencilState(nullptr),
      mainLightMixed(false), first(0), end(0)
{
    shaderState.CopyFrom(globalState);
    loopContext.AddRef();
}

GBufferJobData::~GBufferJobData()
{
    context->Release();
}

GfxStencilState MakeGBufferStencilState()
{
    GfxStencilState state;
    state.stencilEnable = 1;
    state.readMask = 255;
    state.writeMask = 0xEF;
    // Always (8), replace (2) on pass, keep (0) otherwise.
    GfxStencilFaceState face;
    face.func = 8;
    face.pass = 2;
    face.fail = 0;
    face.depthFail = 0;
    state.front = face;
    state.back = face;
    return state;
}

uint32_t GetGBufferStencilRef(const RenderNode& node, bool inShadowRange, const LayerStencilTable& table,
                              const LightProbeContext& lightProbeContext)
{
    uint32_t reference = kDeferredStencilDrawn;
    if (!HasStaticLightmap(node) && !GBufferUsesLightProbes(node, lightProbeContext))
        reference |= kDeferredStencilNoBakedLighting;
    if (!inShadowRange)
        reference |= kDeferredStencilBeyondShadowDistance;
    const int32_t bit = GetLayerStencilBit(table, static_cast<uint32_t>(node.layer));
    if (bit != -1)
        reference |= 1u << bit;
    return reference;
}

void GBufferDrawJob(RenderJobData* data, RenderJobObject* userData)
{
    GBufferJobData& job = *static_cast<GBufferJobData*>(data);
    const DeferredShadingLoop& loop = *static_cast<const DeferredShadingLoop*>(userData);
    GfxDevice* device = job.m_Device.load(std::memory_order_acquire);
    if (device == nullptr)
        device = GetGfxDevice();
    RenderNodeQueue& queue = *loop.context->mainQueue;
    ShaderPassContext& state = job.shaderState;
    const bool reflectionsPass = (loop.options & kDeferredOptionReflections) != 0;

    SetLightmapHDRDecode(loop.lightmapDecode[0], loop.lightmapDecode[1], state);
    BatchRenderer batch;
    batch.Init(queue, (loop.options & kDeferredOptionDynamicBatching) != 0, true);
    batch.BindDevice(device);
    ObjectSHState sh;
    sh.Init(batch, nullptr);
    LightmapSTState lightmapST;
    lightmapST.Init(batch, nullptr);
    ProbeVolumeBindingState probeVolumeState;
    probeVolumeState.Init(batch, nullptr);
    ProbeVolumeBinding probeVolume;
    probeVolume.InitDefault();
    LodFadeState lodFade;
    lodFade.Init(batch);
    const ReflectionProbeContext& probes = queue.GetReflectionProbeContext();
    ReflectionProbeBinding fallback;
    fallback.Clear();
    if (reflectionsPass)
    {
        fallback = GBufferBlackReflectionBinding();
        batch.SetReflectionProbes(fallback);
    }
    else
        fallback = probes.m_DefaultBinding;
    ReflectionProbeBinding lastReflections;
    ReflectionBindingState reflections;
    reflections.Init(lastReflections, batch, nullptr);

    DrawStateKey last = DrawStateKey::Initial();
    // No reference is 0x100 or more, so the first object always gets its set-up.
    uint32_t lastStencilRef = 0x100;
    const int32_t end = std::min(job.end, static_cast<int32_t>(loop.order.size()));
    for (int32_t i = std::max(job.first, 0); i < end; ++i)
    {
        const int32_t index = loop.order[static_cast<size_t>(i)];
        const RenderObject& object = loop.objects[static_cast<size_t>(index)];
        const uint8_t flags = loop.objectFlags.size() > static_cast<size_t>(index) ? loop.objectFlags[static_cast<size_t>(index)] : 0;
        const ParsedShader* parsed = object.shader != nullptr ? object.shader->GetParsedShader() : nullptr;
        if (parsed == nullptr)
            continue;
        const int subShader = object.subShaderIndex != -1 ? object.subShaderIndex : parsed->activeSubShader;
        if (subShader < 0 || subShader >= parsed->GetSubShaderCount() || (flags & kDeferredObjectDrawnForward) != 0)
            continue;
        const int nodeIndex = static_cast<int>(object.nodeIndex);
        const RenderNode& node = queue.GetNode(nodeIndex);
        SharedMaterialData* material = node.materials[object.materialIndex].sharedMaterialData;
        const bool mirrored = (node.block.transformType & 4u) != 0;

        DrawStateKey key;
        key.material = material;
        key.shader = object.shader;
        key.pass = nullptr;
        key.subShaderInfo = static_cast<uint16_t>((subShader & 0x7FFF) | (mirrored ? 0x8000 : 0));
        key.lodCode = static_cast<int8_t>(LodFadeCode(node.lodFade));
        key.lightmapIndices[0] = node.block.lightmapIndex;
        key.lightmapIndices[1] = node.block.realtimeLightmapIndex;
        const bool lightmapped = HasStaticLightmap(node);
        const bool useProbes = GBufferUsesLightProbes(node, loop.lightProbeContext);
        const bool inShadowRange = (flags & kDeferredObjectInShadowRange) != 0;

        lightmapST.Apply(node);
        lodFade.Apply(node.lodFade);
        ApplyObjectSH(sh, loop.lightProbeContext, node, useProbes);
        if (loop.probeVolumes != nullptr)
            CopyProbeVolumeBinding(*loop.probeVolumes, node.lightProbeProxyVolumeIndex, probeVolume);
        if (node.lightProbeProxyVolumeIndex != probeVolumeState.lastIndex)
        {
            probeVolumeState.lastIndex = node.lightProbeProxyVolumeIndex;
            batch.SetProbeVolume(probeVolume, node.lightProbeProxyVolumeIndex != -1);
        }
        if (!reflectionsPass)
        {
            ReflectionProbeBinding binding;
            binding.Clear();
            RenderNodeReflectionBinding(&probes, node, fallback, binding);
            if (std::memcmp(&binding, reflections.last, sizeof(binding)) != 0)
            {
                *reflections.last = binding;
                batch.SetReflectionProbes(binding);
            }
        }

        const BatchItem item{nodeIndex, object.subMeshIndex};
        uint32_t compatibility = static_cast<uint32_t>(node.kindWords[kRenderNodeBatchFlagsKindWord]);
        if (lightmapped || useProbes)
            compatibility &= ~2u;
        const SubShader& sub = parsed->GetSubShader(subShader);
        for (int p = 0; p < sub.passCount; ++p)
        {
            Pass* pass = sub.GetPass(p);
            if (pass->state.passType != kPassDeferred)
                continue;
            const uint32_t stencilRef = GetGBufferStencilRef(node, inShadowRange, loop.layerStencilTable, loop.lightProbeContext);
            key.pass = pass;
            const bool skip = key == last && stencilRef == lastStencilRef &&
                              node.customPropertiesHash == batch.GetLastPropertySheetHash();
            if (!skip)
            {
                batch.Flush();
                last = key;
                lastStencilRef = stencilRef;
                SetLodFadeKeywords(state, key.lodCode);
                SetWorldTransformSign(*device, mirrored);
                BindLightmaps(loop.lightmapRenderData, node.block.lightmapIndex, node.block.realtimeLightmapIndex, state,
                              *device);
                batch.ApplyPass(state, material, object.shader, pass, p, compatibility, false, nullptr);
                // The pass's own reference (handed over while the loop owns the stencil state) joins
                // the object's bits.
                device->SetStencilState(job.stencilState,
                                        static_cast<int>(stencilRef | static_cast<uint32_t>(device->GetStencilRefWhenDisabled())));
            }
            batch.Add(item);
        }
    }
    batch.Flush();
    state.globalKeywords.Disable(kKeywordInstancingOn);
}
