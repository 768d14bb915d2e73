#include "Runtime/Camera/RenderLoops/LegacyDeferredLoop.h"

#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Culling/CameraCullData.h"
#include "Runtime/Camera/Rendering/CameraState.h"
#include "Runtime/Camera/RenderQueue/LightmapBindings.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/Lighting/ProbeVolumeBinding.h"
#include "Runtime/Camera/Lighting/RenderNodeLighting.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/SceneCulling/RendererBase.h"
#include "Runtime/Camera/RenderQueue/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/DeferredDepthTextures.h"
#include "Runtime/Camera/RenderLoops/GBufferPass.h"
#include "Runtime/Camera/RenderLoops/LightBufferPass.h"
#include "Runtime/Camera/RenderLoops/NormalsSpecularPass.h"
#include "Runtime/Camera/RenderQueue/PerObjectShaderState.h"
#include "Runtime/Camera/RenderLoops/PrePassLighting.h"
#include "Runtime/Camera/RenderQueue/RenderItemSort.h"
#include "Runtime/Camera/Rendering/RenderLoop.h"
#include "Runtime/Camera/Rendering/CameraShadowCulling.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/Culling/ShadowParameters.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/ActiveColorSpace.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
// The sign and the high seven exponent bits of the distance.
uint32_t LegacyDistanceBucket(float distance)
{
    uint32_t bits;
    std::memcpy(&bits, &distance, sizeof(bits));
    return bits >> 24;
}

// Both lightmap indices in one word, the realtime one in the high half.
uint32_t LegacyLightmapPair(const RenderNode& node)
{
    return (static_cast<uint32_t>(node.block.realtimeLightmapIndex) << 16) | node.block.lightmapIndex;
}
// "zanth_Ambient" of the device's built-in vectors.
constexpr int kPrePassAmbientVector = 43;
constexpr int kEventBeforeFinalPass = 8;
constexpr int kEventAfterFinalPass = 9;
constexpr uint32_t kClearStencilOnly = 4;
constexpr int kDepthTextureModeDepth = 1;
constexpr int kDepthTextureModeDepthNormals = 2;

// The sort flag: opaque sort mode 1 always buckets, other non-zero modes never, mode 0 unless the
// GPU removes hidden surfaces itself.
bool LegacyDeferredFrontToBack(const Camera& camera)
{
    return GBufferSortsFrontToBack(camera.GetState().m_OpaqueSortMode, GetGraphicsCaps()->hasHiddenSurfaceRemovalGPU);
}

void SetLegacyDeferredBuiltins(Camera& camera, GfxDevice& device, Vector4f& fade)
{
    Vector4f centerAndType;
    float distance = 0.0f;
    float radius = 0.0f;
    GetShadowFadeCenterAndType(camera, centerAndType, distance, radius);
    fade = ComputeShadowFadeData(camera.GetFar(), 1.0f, distance, radius);
    device.GetBuiltinVector(kBuiltinVectorLightmapFade) = fade;
    device.GetBuiltinVector(kBuiltinVectorShadowFadeCenterAndType) = centerAndType;
    ColorRGBA ambient(0, 0, 0, 0);
    if (RenderSettings* settings = GetRenderSettings())
        ambient = settings->GetAmbientSkyColor();
    if (GetActiveColorSpace() == 1)
        GammaToLinearColor(ambient, ambient);
    device.GetBuiltinVector(kPrePassAmbientVector) = Vector4f(ambient.r, ambient.g, ambient.b, ambient.a);
}

void SetLightBufferGlobal(ShaderPassContext& state, RenderTexture* lightBuffer, bool hdr)
{
    const float scale[2] = {1.0f, 1.0f};
    const float offset[2] = {0.0f, 0.0f};
    const Texture* texture = lightBuffer;
    if (texture == nullptr)
        texture = hdr ? static_cast<const Texture*>(GetBlackTexture()) : static_cast<const Texture*>(GetWhiteTexture());
    state.globalProperties.SetTextureWithScaleOffset(PropertyNameToIndex("_LightBuffer"), texture, scale, offset);
}
} // namespace

bool LegacyDeferredObjectLess(bool frontToBack, const RenderNodeQueue& queue, const RenderObject& a,
                              const RenderObject& b)
{
    const RenderNode& na = queue.GetNode(static_cast<int>(a.nodeIndex));
    const RenderNode& nb = queue.GetNode(static_cast<int>(b.nodeIndex));
    if (na.block.sortingKey != nb.block.sortingKey)
        return na.block.sortingKey < nb.block.sortingKey;
    if (a.renderQueue != b.renderQueue)
        return a.renderQueue < b.renderQueue;
    const bool batchedA = na.block.staticBatchSubMeshCount != 0;
    const bool batchedB = nb.block.staticBatchSubMeshCount != 0;
    if (batchedA != batchedB)
        return batchedA;
    if (batchedA)
    {
        if (a.materialSortKey != b.materialSortKey)
            return a.materialSortKey < b.materialSortKey;
        const int32_t batchA = static_cast<int32_t>(na.kindData);
        const int32_t batchB = static_cast<int32_t>(nb.kindData);
        if (batchA != batchB)
            return batchA < batchB;
        return na.block.staticBatchFirstSubMesh < nb.block.staticBatchFirstSubMesh;
    }
    if (frontToBack)
    {
        const uint32_t bucketA = LegacyDistanceBucket(a.sortingDistance);
        const uint32_t bucketB = LegacyDistanceBucket(b.sortingDistance);
        if (bucketA != bucketB)
            return bucketA < bucketB;
    }
    if (LegacyLightmapPair(na) != LegacyLightmapPair(nb))
        return LegacyLightmapPair(na) < LegacyLightmapPair(nb);
    if (a.materialSortKey != b.materialSortKey)
        return static_cast<int32_t>(a.materialSortKey) < static_cast<int32_t>(b.materialSortKey);
    if (a.batchingKey != b.batchingKey)
        return a.batchingKey > b.batchingKey;
    // The secondary value only splits objects at one distance, so it never outweighs nearness.
    if (a.sortingDistance == b.sortingDistance)
        return na.sortValue > nb.sortValue;
    return a.sortingDistance > b.sortingDistance;
}

void SortLegacyDeferredObjects(dynamic_array<RenderObject>& objects, bool frontToBack, const RenderNodeQueue& queue)
{
    RenderObject* first = objects.data();
    RenderObject* end = first + objects.size();
    SortRenderItems(first, end, end - first, [frontToBack, &queue](const RenderObject& a, const RenderObject& b) {
        return LegacyDeferredObjectLess(frontToBack, queue, a, b);
    });
}

void RenderLegacyDeferredFinalPass(LegacyDeferredLoopState& loop, RenderTexture* cameraTarget, RenderTexture* lightBuffer,
                                   bool hdr)
{
    GfxDevice* devicePointer = GetGfxDevice();
    ShaderPassContext* statePointer = GetDefaultShaderPassContext();
    RenderLoopContext& context = *loop.context;
    if (devicePointer == nullptr || statePointer == nullptr || context.camera == nullptr || loop.objects == nullptr)
        return;
    GfxDevice& device = *devicePointer;
    ShaderPassContext& state = *statePointer;
    Camera& camera = *context.camera;
    device.SetBackfaceMode(false);
    RenderTexture::ActivateTarget(cameraTarget, 0, -1, 0, 0);
    camera.Clear(true);
    SetLightBufferGlobal(state, lightBuffer, hdr);
    camera.RunCommandBufferEvent(kEventBeforeFinalPass);

    LightmapSettings* lightmaps = GetLightmapSettingsPtr();
    SetLightmapHDRDecode(lightmaps != nullptr ? lightmaps->GetLightmapDecodeValues() : Vector4f(1, 1, 0, 0),
                         GetRealtimeLightmapDecodeValues(), state);
    SharedLightmapData* lightmapData = lightmaps != nullptr ? lightmaps->AcquireSharedLightmapData() : nullptr;
    LightmapRenderData lightmapRenderData;
    if (lightmapData != nullptr)
        lightmapData->GetRenderData(lightmapRenderData);

    RenderNodeQueue& queue = *context.mainQueue;
    BatchRenderer batch;
    batch.Init(queue, false, true);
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

    const dynamic_array<RenderObject>& objects = *loop.objects;
    DrawStateKey last = DrawStateKey::Initial();
    for (int32_t index : loop.order)
    {
        if (index < 0 || static_cast<size_t>(index) >= objects.size())
            continue;
        const RenderObject& object = objects[static_cast<size_t>(index)];
        const int subShader = LegacyDeferredSubShader(object);
        const ParsedShader* parsed = object.shader != nullptr ? object.shader->GetParsedShader() : nullptr;
        if (subShader == -1 || parsed == nullptr || subShader >= parsed->GetSubShaderCount())
            continue;
        const int nodeIndex = static_cast<int>(object.nodeIndex);
        const RenderNode& node = queue.GetNode(nodeIndex);
        SharedMaterialData* material = node.materials[object.materialIndex].sharedMaterialData;
        const bool mirrored = (node.block.transformType & 4u) != 0;
        const uint16_t subShaderInfo = static_cast<uint16_t>((subShader & 0x7FFF) | (mirrored ? 0x8000 : 0));
        const int8_t lodCode = static_cast<int8_t>(LodFadeCode(node.lodFade));

        lightmapST.Apply(node);
        lodFade.Apply(node.lodFade);
        const bool useProbes = RenderNodeUsesLightProbes(node, (loop.lightProbeContext.flags & 2) != 0,
                                                         (loop.lightProbeContext.flags & 1) != 0);
        ApplyObjectSH(sh, loop.lightProbeContext, node, useProbes);
        if (node.lightProbeProxyVolumeIndex != probeVolumeState.lastIndex)
        {
            probeVolumeState.lastIndex = node.lightProbeProxyVolumeIndex;
            batch.SetProbeVolume(probeVolume, node.lightProbeProxyVolumeIndex != -1);
        }
        const BatchItem item{nodeIndex, object.subMeshIndex};
        uint32_t compatibility = static_cast<uint32_t>(node.kindWords[kRenderNodeBatchFlagsKindWord]);
        if (useProbes)
            compatibility &= ~2u;
        const SubShader& sub = parsed->GetSubShader(subShader);
        for (int p = 0; p < sub.passCount; ++p)
        {
            Pass* pass = sub.GetPass(p);
            if (pass->state.passType != kPassLightPrePassFinal)
                continue;
            const DrawStateKey key =
                DrawStateKey::Make(material, object.shader, pass, subShaderInfo, lodCode, node.block.lightmapIndex,
                                   node.block.realtimeLightmapIndex);
            if (!(key == last && node.customPropertiesHash == batch.GetLastPropertySheetHash()))
            {
                batch.Flush();
                last = key;
                SetLodFadeKeywords(state, key.GetLodCode());
                SetWorldTransformSign(device, mirrored);
                BindLightmaps(lightmapRenderData, node.block.lightmapIndex, node.block.realtimeLightmapIndex, state, device);
                batch.ApplyPass(state, material, object.shader, pass, p, compatibility, false, nullptr);
            }
            batch.Add(item);
        }
    }
    batch.Flush();
    state.globalKeywords.Disable(kKeywordInstancingOn);
    camera.RunCommandBufferEvent(kEventAfterFinalPass);
    if (lightmapData != nullptr)
        lightmapData->Release();
}

void RenderLegacyDeferredLoop(RenderLoopContext& context, dynamic_array<RenderObject>& objects,
                              dynamic_array<RenderObject>& leftovers, CameraCullData& cullData,
                              LegacyDeferredLoopOutputs& outputs)
{
    outputs = LegacyDeferredLoopOutputs();
    GfxDevice* devicePointer = GetGfxDevice();
    ShaderPassContext* statePointer = GetDefaultShaderPassContext();
    if (devicePointer == nullptr || statePointer == nullptr || context.camera == nullptr || context.mainQueue == nullptr)
        return;
    GfxDevice& device = *devicePointer;
    ShaderPassContext& state = *statePointer;
    Camera& camera = *context.camera;
    RenderTexture* cameraTarget = camera.GetCurrentTargetTexture();

    LegacyDeferredLoopState loop;
    loop.context = &context;
    loop.objects = &objects;
    FillRenderNodeLighting(loop.lightProbeContext);
    loop.order.resize_uninitialized(objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
        loop.order[i] = static_cast<int32_t>(i);
    loop.shadowDistance = std::min(camera.GetFar(), cullData.parameters.shadowDistance);
    SortLegacyDeferredObjects(objects, LegacyDeferredFrontToBack(camera), *context.mainQueue);

    Vector4f fade;
    SetLegacyDeferredBuiltins(camera, device, fade);
    if (cameraTarget != nullptr)
        cameraTarget->EnsureCreated();

    LayerStencilTable table;
    FillLayerStencilTable(LayersExcludedByLights(cullData.activeLights), table);
    // Passes hand the device only their stencil reference from here on: the loop's stencil codes
    // stay in force through the light pass.
    state.stencilStateEnabled = 0;
    MinMaxAABB receiverBounds;
    bool receiversFound = false;
    RenderTexture* normalsTarget =
        RenderNormalsSpecularPass(loop, cameraTarget, table, leftovers, receiversFound, receiverBounds);
    outputs.depthTarget = normalsTarget;
    if (normalsTarget == nullptr)
    {
        // Every object went to the leftovers: the forward loop draws the opaque pass alone.
        state.stencilStateEnabled = 1;
        return;
    }
    if (!receiverBounds.IsUnset())
    {
        receiverBounds.min -= Vector3f(0.01f, 0.01f, 0.01f);
        receiverBounds.max += Vector3f(0.01f, 0.01f, 0.01f);
    }
    PrePassLightList lights;
    BuildPrePassLightList(lights, cullData.activeLights, cullData, context.shadowCache, receiverBounds);

    TextureID depthTextureID = cameraTarget != nullptr ? cameraTarget->GetDepthTextureID() : 0;
    RenderSurfaceHandle colorSurface = normalsTarget->GetColorSurfaceHandle();
    RenderSurfaceHandle depthSurface = cameraTarget != nullptr ? cameraTarget->GetDepthSurfaceHandle() : device.GetBackBufferDepthSurface();
    const bool openGLES2 = device.GetRenderer() == kGfxRendererOpenGLES20;
    if (openGLES2)
    {
        if (RenderTexture* baseDepth = RenderBasePassDepth(context, objects, loop.order.data(), state))
        {
            outputs.depthTarget = baseDepth;
            outputs.depthMade = true;
            depthTextureID = baseDepth->GetTextureID();
            colorSurface = baseDepth->GetColorSurfaceHandle();
            depthSurface = baseDepth->GetDepthSurfaceHandle();
        }
    }
    const int depthTextureMode = camera.GetDepthTextureMode();
    const ActiveLights& active = cullData.activeLights;
    const bool sunShadows = active.hasMainLight && !active.lights.empty() && active.lights[0].lightData != nullptr &&
                            active.lights[0].lightData->m_Type == kLightDirectional &&
                            active.lights[0].lightData->m_Shadows.m_Type != kShadowsNone;
    if (GetGraphicsCaps()->hasDeferredDepthAsTexture && (sunShadows || (depthTextureMode & kDepthTextureModeDepth) != 0))
        DrawLeftoverObjectsDepth(context, cameraTarget, &leftovers, colorSurface, depthSurface,
                                 (depthTextureMode & kDepthTextureModeDepth) != 0);
    if (!openGLES2 && context.loop != nullptr)
        ResolveDeferredDepthTexture(device, *context.loop, cameraTarget != nullptr ? cameraTarget->GetDepthFormat() : 0,
                                    outputs.depthTarget, depthTextureID, outputs.depthMade);

    const QualitySettings* quality = GetQualitySettingsOrNull();
    const int qualityShadows = quality != nullptr ? quality->GetCurrent().shadows : 0;
    const int shadowProjection = quality != nullptr ? quality->GetCurrent().shadowProjection : 0;
    RenderTexture* lightBuffer = RenderLightBuffer(context, lights, cameraTarget, normalsTarget, depthTextureID, fade, table,
                                                   receiversFound, qualityShadows, shadowProjection);

    state.stencilStateEnabled = 1;
    if (camera.GetState().m_ClearStencilAfterLightingPass)
    {
        const float black[4] = {0, 0, 0, 0};
        device.Clear(kClearStencilOnly, black, 1.0f, 0);
    }
    RenderLegacyDeferredFinalPass(loop, cameraTarget, lightBuffer, camera.GetUsingHDR());
    if ((depthTextureMode & kDepthTextureModeDepthNormals) != 0)
    {
        outputs.depthNormalsTarget = RenderCombinedDepthNormals(context);
        RenderTexture::ActivateTarget(cameraTarget, 0, -1, 0, 0);
    }
    device.SetViewMatrix(context.worldToCamera);
    device.SetBackfaceMode(false);
    ReleasePrePassLightList(lights);
}
