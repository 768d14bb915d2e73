#include "Runtime/Camera/RenderLoops/DeferredShadingLoop.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/ImmediateDrawing.h"
#include "Runtime/Camera/Culling/CameraCullData.h"
#include "Runtime/Camera/Rendering/CameraState.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/BuiltinShaderMaterial.h"
#include "Runtime/Camera/Lighting/LightProbeContext.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderLoops/DeferredDepthTextures.h"
#include "Runtime/Camera/RenderLoops/DeferredLightPass.h"
#include "Runtime/Camera/RenderLoops/DeferredReflections.h"
#include "Runtime/Camera/RenderLoops/GBufferPass.h"
#include "Runtime/Camera/RenderLoops/LightVolumes.h"
#include "Runtime/Camera/Rendering/CameraShadowCulling.h"
#include "Runtime/Camera/Culling/ShadowParameters.h"
#include "Runtime/GfxDevice/DrawingRoutines.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/ActiveColorSpace.h"

#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/Lighting/ProbeVolumeBinding.h"
#include "Runtime/Camera/Lighting/ReflectionProbeRegistry.h"
#include "Runtime/Camera/Lighting/RenderNodeLighting.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/SceneCulling/RendererBase.h"
#include "Runtime/Camera/RenderQueue/BatchRenderer.h"
#include "Runtime/Camera/RenderQueue/PerObjectShaderState.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Image/PixelColorConversion.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <algorithm>
#include <limits>
#include <new>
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
    fallback = reflectionsPass ? GBufferBlackReflectionBinding() : probes.m_DefaultBinding;
    ReflectionProbeBinding lastReflections;
    ReflectionBindingState reflections;
    reflections.Init(lastReflections, batch, nullptr);
    // After the state's start, which empties the device's probe slots: the black cube must stay in
    // them for the whole range.
    if (reflectionsPass)
        batch.SetReflectionProbes(fallback);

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

        const uint16_t subShaderInfo = static_cast<uint16_t>((subShader & 0x7FFF) | (mirrored ? 0x8000 : 0));
        const int8_t lodCode = static_cast<int8_t>(LodFadeCode(node.lodFade));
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
            const DrawStateKey key =
                DrawStateKey::Make(material, object.shader, pass, subShaderInfo, lodCode, node.block.lightmapIndex,
                                   node.block.realtimeLightmapIndex);
            const bool skip = key == last && stencilRef == lastStencilRef &&
                              node.customPropertiesHash == batch.GetLastPropertySheetHash();
            if (!skip)
            {
                batch.Flush();
                last = key;
                lastStencilRef = stencilRef;
                SetLodFadeKeywords(state, key.GetLodCode());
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

namespace
{
constexpr int kDeferredShadingMinimumPasses = 2;
constexpr int kDeferredReflectionsMinimumPasses = 1;
constexpr int kDeferredFinalPass = 1;
constexpr int kLightTypeDirectional = 1;
constexpr int kLightTypeArea = 3;
constexpr int kBuiltinVectorAmbient = 43; // "zanth_Ambient"
constexpr float kDeferredReceiverBoundsMargin = 0.01f;

// The path's own materials, made from the graphics settings' shaders on first use, with their
// instance ids: a material destroyed elsewhere (a clean-up of every object) is not used again.
struct DeferredMaterialSlot
{
    Material* material;
    int32_t instanceID;
};
DeferredMaterialSlot g_DeferredShadingMaterial = {nullptr, 0};
DeferredMaterialSlot g_DeferredReflectionsMaterial = {nullptr, 0};

void ForgetDestroyedMaterial(DeferredMaterialSlot& slot)
{
    if (slot.material != nullptr && Object::FindByInstanceID(slot.instanceID) != slot.material)
        slot.material = nullptr;
}

Material* UpdateDeferredMaterial(DeferredMaterialSlot& slot, uint32_t setting, int32_t minimumPasses)
{
    ForgetDestroyedMaterial(slot);
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return slot.material;
    UpdateBuiltinShaderMaterial(settings->GetBuiltinShaderSetting(setting).m_Shader, slot.material, minimumPasses);
    slot.instanceID = slot.material != nullptr ? slot.material->GetInstanceID() : 0;
    return slot.material;
}

void DestroyDeferredMaterial(DeferredMaterialSlot& slot)
{
    ForgetDestroyedMaterial(slot);
    if (slot.material != nullptr)
        DestroyObjectNow(slot.material);
    slot = {nullptr, 0};
}

struct ClassifyJobData
{
    const GBufferJobData* jobTemplate;
    DeferredShadingLoop* loop;
    float shadowDistance;
};

void ClassifyGBufferObjectsJob(void* userData)
{
    const ClassifyJobData& data = *static_cast<const ClassifyJobData*>(userData);
    ClassifyGBufferObjects(*data.jobTemplate, *data.loop, data.shadowDistance);
}

bool MainLightNeedsLeftoverDepth(const ActiveLights& lights)
{
    if (!lights.hasMainLight || lights.lights.empty() || lights.lights[0].lightData == nullptr)
        return false;
    const SharedLightData& light = *lights.lights[0].lightData;
    return light.m_Type == kLightTypeDirectional && light.m_Shadows.m_Type != 0;
}
} // namespace

Material* UpdateDeferredShadingMaterial()
{
    return UpdateDeferredMaterial(g_DeferredShadingMaterial, kBuiltinShaderDeferred, kDeferredShadingMinimumPasses);
}

void GrowDeferredReceiverBounds(MinMaxAABB& bounds)
{
    if (bounds.IsUnset())
        return;
    const Vector3f margin(kDeferredReceiverBoundsMargin, kDeferredReceiverBoundsMargin, kDeferredReceiverBoundsMargin);
    bounds.min -= margin;
    bounds.max += margin;
}

Material* UpdateDeferredReflectionsMaterial()
{
    return UpdateDeferredMaterial(g_DeferredReflectionsMaterial, kBuiltinShaderDeferredReflections,
                                  kDeferredReflectionsMinimumPasses);
}

Material* GetDeferredReflectionsMaterial()
{
    ForgetDestroyedMaterial(g_DeferredReflectionsMaterial);
    return g_DeferredReflectionsMaterial.material;
}

void CleanupDeferredShadingMaterials()
{
    DestroyDeferredMaterial(g_DeferredShadingMaterial);
    DestroyDeferredMaterial(g_DeferredReflectionsMaterial);
}

void RenderDeferredFinalPass(DeferredShadingLoop& loop, RenderTexture* cameraTarget, RenderTexture* lightTarget,
                             Material& material)
{
    GfxDevice* device = GetGfxDevice();
    ShaderPassContext* state = GetDefaultShaderPassContext();
    Camera* camera = loop.context->camera;
    if (device == nullptr || state == nullptr || camera == nullptr)
        return;
    device->SetBackfaceMode(false);
    RenderTexture::ActivateTarget(cameraTarget, 0, -1, 0, 0);
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(false);
    state->globalProperties.SetFloat(PropertyNameToIndex("_StencilNonBackground"), 128.0f);
    // Colour only: the G-buffer pass's depth and stencil are what the final pass tests against.
    camera->Clear(true);
    if (lightTarget != nullptr)
        state->globalProperties.SetTexture(PropertyNameToIndex("_LightBuffer"), lightTarget);
    else
        state->globalProperties.SetTexture(PropertyNameToIndex("_LightBuffer"), GetWhiteTexture());
    camera->RunCommandBufferEvent(8);
    Shader* shader = material.GetShader();
    DeviceViewProjectionState saved;
    SaveDeviceViewProjection(saved, *device);
    SetupOrthoViewport(0.0f, camera->GetProjectionFar(), *device);
    device->SetWorldMatrix(Matrix4x4f::kIdentity);
    const uint32_t* channels =
        material.SetPassWithShader(kDeferredFinalPass, *state, shader != nullptr ? shader->GetActiveSubShaderIndex() : 0,
                                   false);
    if (channels != nullptr)
        DrawNearPlaneQuad(*device, *camera, channels, Rectf(0.0f, 0.0f, 1.0f, 1.0f), camera->GetProjectionNear());
    RestoreDeviceViewProjection(saved);
    camera->RunCommandBufferEvent(9);
    device->SetWireframe(wireframe);
}

void RenderDeferredShading(RenderLoopContext& context, const dynamic_array<RenderObject>& objects,
                           dynamic_array<RenderObject>& leftovers, CameraCullData& cullData,
                           RenderTexture*& outDepthTarget, RenderTexture*& outDepthNormalsTarget,
                           bool& outDepthCopied)
{
    outDepthTarget = nullptr;
    outDepthNormalsTarget = nullptr;
    outDepthCopied = false;
    GfxDevice* devicePointer = GetGfxDevice();
    ShaderPassContext* state = GetDefaultShaderPassContext();
    if (devicePointer == nullptr || state == nullptr || context.camera == nullptr || context.mainQueue == nullptr)
        return;
    GfxDevice& device = *devicePointer;
    Camera& camera = *context.camera;
    const ShaderKeywordSet savedKeywords = state->globalKeywords;

    Material* material = UpdateDeferredShadingMaterial();
    if (material == nullptr)
        return;

    void* loopMemory = MallocWithLabel(sizeof(DeferredShadingLoop), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
    DeferredShadingLoop* loop = new (loopMemory) DeferredShadingLoop(context);
    const BuildSettings* build = GetBuildSettingsPtr();
    if (build != nullptr && build->enableDynamicBatching && state->graphicsJobs == 0)
        loop->options |= kDeferredOptionDynamicBatching;
    loop->objects.assign(objects.begin(), objects.end());
    loop->order.resize_uninitialized(objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
        loop->order[i] = static_cast<int32_t>(i);

    const GraphicsCaps* caps = GetGraphicsCaps();
    GBufferSortJobData* sortData = ZANTH_NEW(GBufferSortJobData, kMemTempJobAlloc)();
    *sortData = GBufferSortJobData{loop->objects.data(), loop->objects.data() + loop->objects.size(),
                                   loop->objects.size(),
                                   GBufferSortsFrontToBack(camera.GetState().m_OpaqueSortMode,
                                                           caps != nullptr && caps->hasHiddenSurfaceRemovalGPU),
                                   context.mainQueue};
    const bool jobs = HasJobWorkerPool();
    JobToken sortToken;
    if (jobs)
        EnqueueJobAfter(sortToken, &SortGBufferObjectsJob, sortData, JobToken{});
    else
        SortGBufferObjectsJob(sortData);

    FillRenderNodeLighting(loop->lightProbeContext, GetLightmapSettingsPtr(), GetRenderSettings());

    const ActiveLights& lights = cullData.activeLights;
    void* templateMemory = MallocWithLabel(sizeof(GBufferJobData), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
    GBufferJobData* jobTemplate = new (templateMemory) GBufferJobData(*state, context);
    if (lights.hasMainLight && !lights.lights.empty() && lights.lights[0].lightData != nullptr)
    {
        const SharedLightData& main = *lights.lights[0].lightData;
        jobTemplate->mainLightMixed = main.m_Type != kLightTypeArea && main.m_Lightmapping == kLightmappingMixed;
    }
    loop->leftovers = &leftovers;

    Vector4f fadeCenter(0, 0, 0, 0);
    float shadowDistance = 0.0f;
    float fadeRadius = 0.0f;
    GetShadowFadeCenterAndType(camera, fadeCenter, shadowDistance, fadeRadius);
    const Vector4f fade = ComputeShadowFadeData(camera.GetFar(), 1.0f, shadowDistance, fadeRadius);
    device.GetBuiltinVector(kBuiltinVectorShadowFadeCenterAndType) = fadeCenter;

    ClassifyJobData classifyData = {jobTemplate, loop, shadowDistance};
    JobToken classifyToken;
    if (jobs)
        EnqueueJobAfter(classifyToken, &ClassifyGBufferObjectsJob, &classifyData, sortToken);
    else
        ClassifyGBufferObjectsJob(&classifyData);

    ColorRGBA ambient = GetRenderSettings() != nullptr ? GetRenderSettings()->GetAmbientSkyColor() : ColorRGBA(0, 0, 0, 0);
    if (GetActiveColorSpace() == 1)
        GammaToLinearColor(ambient, ambient);
    device.GetBuiltinVector(kBuiltinVectorAmbient) = Vector4f(ambient.r, ambient.g, ambient.b, ambient.a);

    RenderTexture* cameraTarget = camera.GetCurrentTargetTexture();
    if (cameraTarget != nullptr)
        cameraTarget->EnsureCreated();

    FillLayerStencilTable(LayersExcludedByLights(lights), loop->layerStencilTable);

    GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    Material* reflections = UpdateDeferredReflectionsMaterial();
    if (graphics != nullptr && graphics->GetBuiltinShaderSetting(kBuiltinShaderDeferredReflections).m_Mode != 0 && reflections != nullptr)
        loop->options |= kDeferredOptionReflections;

    state->stencilStateEnabled = 0;
    const bool hdr = camera.GetUsingHDR();
    device.GetBuiltinVector(kBuiltinVectorLightmapFade) = Vector4f(fade.x, fade.y, 1.0f, 1.0f);

    RenderTexture* targets[kGBufferTargetCount] = {};
    // The G-buffer's draw jobs take the token; the main thread waits on its own copy.
    JobToken drawDependency = classifyToken;
    const int targetCount = RenderGBuffer(*loop, cameraTarget, targets, hdr, drawDependency, *jobTemplate);
    WaitJobToken(classifyToken);

    if (targetCount == 0)
    {
        // Nothing went into a G-buffer: the forward loop draws every object.
        leftovers.assign(objects.begin(), objects.end());
    }
    else
    {
        outDepthTarget = targets[0];
        GrowDeferredReceiverBounds(loop->receiverBounds);

        PrePassLightList lightList;
        BuildPrePassLightList(lightList, lights, cullData, context.shadowCache, loop->receiverBounds);

        const bool depthAsTexture = caps != nullptr && caps->hasDeferredDepthAsTexture;
        const bool wantsDepthTexture = (camera.GetDepthTextureMode() & 1) != 0;
        if (depthAsTexture && (wantsDepthTexture || MainLightNeedsLeftoverDepth(lights)))
        {
            RenderSurfaceBase* depthSurface =
                cameraTarget != nullptr ? cameraTarget->GetDepthSurfaceHandle() : device.GetBackBufferDepthSurface();
            DrawLeftoverObjectsDepth(context, cameraTarget, &leftovers, targets[0]->GetColorSurfaceHandle(),
                                     depthSurface, wantsDepthTexture);
            if (hdr)
                RenderTexture::ActivateTarget(cameraTarget, 0, -1, 0, 0);
        }

        TextureID depthTextureID = cameraTarget != nullptr ? cameraTarget->GetDepthTextureID() : TextureID();
        if (context.loop != nullptr)
            ResolveDeferredDepthTexture(device, *context.loop, cameraTarget != nullptr ? cameraTarget->GetDepthFormat() : 0,
                                        outDepthTarget, depthTextureID, outDepthCopied);
        if (depthAsTexture)
        {
            const int width = cameraTarget != nullptr ? cameraTarget->GetDataWidth() : camera.GetRoundedPixelViewport().width;
            const int height =
                cameraTarget != nullptr ? cameraTarget->GetDataHeight() : camera.GetRoundedPixelViewport().height;
            const float texelWidth = width > 0 ? 1.0f / static_cast<float>(width) : 0.0f;
            const float texelHeight = height > 0 ? 1.0f / static_cast<float>(height) : 0.0f;
            for (const char* name : {"_CameraDepthTexture", "_LastCameraDepthTexture"})
                state->globalProperties.SetTexture2DById(PropertyNameToIndex(name), depthTextureID, width, height,
                                                         texelWidth, texelHeight);
        }
        static const char* const kGBufferNames[kGBufferTargetCount] = {
            "_CameraGBufferTexture0", "_CameraGBufferTexture1", "_CameraGBufferTexture2", "_CameraGBufferTexture3"};
        for (int i = 0; i < kGBufferTargetCount; ++i)
            state->globalProperties.SetTexture(PropertyNameToIndex(kGBufferNames[i]), targets[i]);

        if ((loop->options & kDeferredOptionReflections) != 0)
        {
            RenderTexture* reflectionsTarget = nullptr;
            RenderDeferredReflections(*loop, cameraTarget, reflectionsTarget);
            CompositeDeferredReflections(*loop, reflectionsTarget, targets[3]);
        }

        device.GetBuiltinVector(kBuiltinVectorLightmapFade) = fade;
        RenderDeferredLights(*loop, lightList, cameraTarget, targets, targetCount, fade, loop->layerStencilTable,
                             loop->receiversFound, *material, hdr);

        state->stencilStateEnabled = 1;
        if (hdr)
        {
            camera.RunCommandBufferEvent(8);
            camera.RunCommandBufferEvent(9);
        }
        else
        {
            RenderDeferredFinalPass(*loop, cameraTarget, targets[3], *material);
        }

        if ((camera.GetDepthTextureMode() & 2) != 0)
            outDepthNormalsTarget = RenderCombinedDepthNormals(context);

        RenderTexture::ActivateTarget(cameraTarget, 0, -1, 0, 0);
        if (camera.GetState().m_ClearStencilAfterLightingPass)
        {
            const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            device.Clear(kClearStencil, black, 1.0f, 0);
        }
        ReleasePrePassLightList(lightList);
    }

    state->stencilStateEnabled = 1;
    device.SetViewMatrix(context.worldToCamera);
    device.SetBackfaceMode(false);
    SetWorldTransformSign(device, false);
    device.ReleaseSharedObject(jobTemplate);
    device.ReleaseSharedObject(loop);
    state->globalKeywords = savedKeywords;
}
