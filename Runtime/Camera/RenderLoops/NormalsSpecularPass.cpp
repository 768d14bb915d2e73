#include "Runtime/Camera/RenderLoops/NormalsSpecularPass.h"

#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/CameraState.h"
#include "Runtime/Camera/RenderQueue/LightmapBindings.h"
#include "Runtime/Camera/Lighting/RenderNodeLighting.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/SceneCulling/RendererBase.h"
#include "Runtime/Camera/RenderQueue/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/DeferredShadingLoop.h"
#include "Runtime/Camera/RenderLoops/LegacyDeferredLoop.h"
#include "Runtime/Camera/RenderLoops/LightBufferPass.h"
#include "Runtime/Camera/RenderQueue/PerObjectShaderState.h"
#include "Runtime/Camera/Rendering/RenderLoop.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTargets.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <cmath>
#include <cstring>

namespace
{
const char* const kNormalsSpecularTargetName = "Deferred NormalsSpec";
constexpr int kNormalsSpecularFormatARGB32 = 0;
constexpr uint32_t kNormalsSpecularClearColor = 1;
constexpr uint32_t kNormalsSpecularClearAll = 7;
// The camera events around the base pass.
constexpr int kEventBeforeBasePass = 4;
constexpr int kEventAfterBasePass = 5;

RenderTexture* TakeNormalsSpecularTarget(TempRenderTexturePool& pool, const RenderTexture* cameraTarget)
{
    const int antiAliasing = cameraTarget != nullptr ? cameraTarget->GetAntiAliasing() : 1;
    RenderTexture* target = pool.Get(-1, -1, 0, kNormalsSpecularFormatARGB32, 0, 1, 0, antiAliasing);
    if (target == nullptr)
        return nullptr;
    target->SetName(kNormalsSpecularTargetName);
    target->SetFilterMode(0);
    if (!target->EnsureCreated())
    {
        pool.Release(target);
        return nullptr;
    }
    return target;
}

void GrowBounds(MinMaxAABB& bounds, const RenderNode& node)
{
    bounds.Encapsulate(MinMaxAABB(node.block.worldAABB));
}

// Inside when the object's depth, or the nearest point of its bounds along the view axis, lies
// within the shadow distance.
bool InsideShadowDistance(const RenderObject& object, const RenderNode& node, const Matrix4x4f& view, float distance)
{
    const Vector3f& extent = node.block.worldAABB.m_Extent;
    const float reach = std::fabs(view.Get(2, 0)) * extent.x + std::fabs(view.Get(2, 1)) * extent.y +
                        std::fabs(view.Get(2, 2)) * extent.z;
    return object.negatedViewDepth <= distance || object.negatedViewDepth - reach <= distance;
}

void AppendAllAsLeftovers(const LegacyDeferredLoopState& loop, dynamic_array<RenderObject>& leftovers)
{
    const dynamic_array<RenderObject>& objects = *loop.objects;
    for (int32_t index : loop.order)
        if (index >= 0 && static_cast<size_t>(index) < objects.size())
            leftovers.push_back(objects[static_cast<size_t>(index)]);
}
} // namespace

int LegacyDeferredSubShader(const RenderObject& object)
{
    if (object.subShaderIndex != -1)
        return object.subShaderIndex;
    const ParsedShader* parsed = object.shader != nullptr ? object.shader->GetParsedShader() : nullptr;
    if (parsed == nullptr)
        return -1;
    const int group = GetPassTypeRenderPathGroup(kPassLightPrePassBase);
    return group >= 0 && group < kRenderPathGroupCount ? parsed->pathSubShaders[group] : -1;
}

RenderTexture* RenderNormalsSpecularPass(LegacyDeferredLoopState& loop, RenderTexture* cameraTarget,
                                         const LayerStencilTable& layerTable, dynamic_array<RenderObject>& leftovers,
                                         bool& receiversFound, MinMaxAABB& receiverBounds)
{
    receiversFound = false;
    GfxDevice* devicePointer = GetGfxDevice();
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    RenderLoopContext& context = *loop.context;
    if (devicePointer == nullptr || context.camera == nullptr || loop.objects == nullptr)
        return nullptr;
    GfxDevice& device = *devicePointer;
    Camera& camera = *context.camera;
    device.SetBackfaceMode(false);
    const DeviceStencilState* stencil = device.CreateStencilState(MakeGBufferStencilState());

    // A target the pool cannot give would be named and bound as null: the forward loop draws
    // everything instead.
    RenderTexture* target = pool != nullptr ? TakeNormalsSpecularTarget(*pool, cameraTarget) : nullptr;
    if (target == nullptr)
    {
        AppendAllAsLeftovers(loop, leftovers);
        return nullptr;
    }
    const bool keepsDepth = camera.GetClearFlags() == kCameraClearNothing;
    RenderSurfaceBase* color = target->GetColorSurfaceHandle();
    RenderSurfaceBase* depth = cameraTarget != nullptr ? cameraTarget->GetDepthSurfaceHandle() : device.GetBackBufferDepthSurface();
    SetRenderTargets(1, &color, depth, target, 0, -1, 0,
                     keepsDepth ? kRenderTargetColorDontCare : (kRenderTargetColorDontCare | kRenderTargetDepthDontCare));
    if (RenderLoop* renderLoop = context.loop)
        renderLoop->SetRenderTexture(kNormalsSpecularTextureSlot, target);
    const float black[4] = {0, 0, 0, 0};
    device.Clear(keepsDepth ? kNormalsSpecularClearColor : kNormalsSpecularClearAll, black, 1.0f, 0);

    device.SetViewMatrix(context.worldToCamera);
    if (VRDeviceInterface* vr = GetVRInterface())
    {
        const CameraState& state = camera.GetState();
        vr->NotifyOpaquePass(state.m_TargetEye, state.m_StereoSeparation, state.m_StereoConvergence, state.m_StereoMirrorMode);
    }
    camera.RunCommandBufferEvent(kEventBeforeBasePass);

    RenderNodeQueue& queue = *context.mainQueue;
    const dynamic_array<RenderObject>& objects = *loop.objects;
    ShaderPassContext& state = *GetDefaultShaderPassContext();
    const ReflectionProbeContext& probes = queue.GetReflectionProbeContext();
    const ReflectionProbeBinding fallback = probes.m_DefaultBinding;
    leftovers.reserve(leftovers.size() + objects.size() / 16);
    BatchRenderer batch;
    batch.Init(queue, false, true);
    LodFadeState lodFade;
    lodFade.Init(batch);
    ReflectionProbeBinding lastReflections;
    ReflectionBindingState reflections;
    reflections.Init(lastReflections, batch, nullptr);

    DrawStateKey last = DrawStateKey::Initial();
    uint32_t lastStencilRef = 0;
    const bool probesAllowed = (loop.lightProbeContext.flags & 2) != 0;
    const bool fixedProbeAllowed = (loop.lightProbeContext.flags & 1) != 0;
    for (int32_t index : loop.order)
    {
        if (index < 0 || static_cast<size_t>(index) >= objects.size())
            continue;
        const RenderObject& object = objects[static_cast<size_t>(index)];
        const int nodeIndex = static_cast<int>(object.nodeIndex);
        const RenderNode& node = queue.GetNode(nodeIndex);
        const bool inside = InsideShadowDistance(object, node, context.worldToCamera, loop.shadowDistance);
        const bool receiver = inside && node.block.receiveShadows != 0;
        const int subShader = LegacyDeferredSubShader(object);
        const ParsedShader* parsed = object.shader != nullptr ? object.shader->GetParsedShader() : nullptr;
        if (subShader == -1 || parsed == nullptr || subShader >= parsed->GetSubShaderCount())
        {
            if (receiver)
            {
                GrowBounds(receiverBounds, node);
                receiversFound = true;
            }
            leftovers.push_back(object);
            continue;
        }
        SharedMaterialData* material = node.materials[object.materialIndex].sharedMaterialData;
        const bool mirrored = (node.block.transformType & 4u) != 0;
        const uint16_t subShaderInfo = static_cast<uint16_t>((subShader & 0x7FFF) | (mirrored ? 0x8000 : 0));
        const int8_t lodCode = static_cast<int8_t>(LodFadeCode(node.lodFade));

        lodFade.Apply(node.lodFade);
        ReflectionProbeBinding binding;
        binding.Clear();
        RenderNodeReflectionBinding(&probes, node, fallback, binding);
        if (std::memcmp(&binding, reflections.last, sizeof(binding)) != 0)
        {
            *reflections.last = binding;
            batch.SetReflectionProbes(binding);
        }

        const bool lightmapped = (node.block.lightmapIndex & 0xFFFE) != 0xFFFE;
        const bool probeLit = RenderNodeUsesLightProbes(node, probesAllowed, fixedProbeAllowed);
        uint32_t compatibility = static_cast<uint32_t>(node.kindWords[kRenderNodeBatchFlagsKindWord]);
        if (lightmapped || probeLit)
            compatibility &= ~2u;
        const uint32_t stencilRef = GetGBufferStencilRef(node, inside, layerTable, loop.lightProbeContext);
        const BatchItem item{nodeIndex, object.subMeshIndex};
        const SubShader& sub = parsed->GetSubShader(subShader);
        for (int p = 0; p < sub.passCount; ++p)
        {
            Pass* pass = sub.GetPass(p);
            if (pass->state.passType != kPassLightPrePassBase)
                continue;
            const DrawStateKey key =
                DrawStateKey::Make(material, object.shader, pass, subShaderInfo, lodCode, node.block.lightmapIndex,
                                   node.block.realtimeLightmapIndex);
            const bool same = key == last && stencilRef == lastStencilRef &&
                              node.customPropertiesHash == batch.GetLastPropertySheetHash();
            if (!same)
            {
                batch.Flush();
                last = key;
                lastStencilRef = stencilRef;
                SetLodFadeKeywords(state, key.GetLodCode());
                SetWorldTransformSign(device, mirrored);
                batch.ApplyPass(state, material, object.shader, pass, p, compatibility, false, nullptr);
                // While the loop owns the stencil state the pass only hands over its reference,
                // which joins the object's bits.
                device.SetStencilState(stencil,
                                       static_cast<int>(stencilRef | static_cast<uint32_t>(device.GetStencilRefWhenDisabled())));
            }
            if (receiver)
                GrowBounds(receiverBounds, node);
            batch.Add(item);
        }
    }
    batch.Flush();
    state.globalKeywords.Disable(kKeywordInstancingOn);
    camera.RunCommandBufferEvent(kEventAfterBasePass);
    return target;
}
