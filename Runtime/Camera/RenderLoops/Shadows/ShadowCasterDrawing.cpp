#include "Runtime/Camera/RenderLoops/Shadows/ShadowCasterDrawing.h"
#include "Runtime/Camera/Rendering/BillboardCamera.h"

#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/BatchRenderer.h"
#include "Runtime/Camera/RenderQueue/PerObjectShaderState.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/SceneCulling/RendererBase.h"
#include "Runtime/Camera/Culling/ShadowCasterCulling.h"
#include "Runtime/Camera/Culling/ShadowMapJobData.h"
#include "Runtime/Camera/Culling/ShadowParameters.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kDepthSteps = 16383.0f;
constexpr uint32_t kMaterialKeyMask = 0x7FFFFFu;
constexpr uint32_t kTwoSidedBit = 1u << 31;
constexpr int kCastShadowsTwoSided = 2;
constexpr int kCullOff = 0;
constexpr int kCullFromPass = -1;

// Particle, trail, line and particle-system renderers bend their geometry towards the camera: a
// normal bias would pull them apart.
bool TakesNoNormalBias(int rendererType)
{
    return rendererType >= 4 && rendererType <= 7;
}

const RenderNode& NodeOf(const ShadowCasterEntry& caster, const RenderNodeQueue& queue)
{
    return caster.node != nullptr ? *caster.node : queue.GetNode(static_cast<int>(caster.nodeIndex));
}

uint32_t MaterialKey(const SharedMaterialData* material)
{
    return material != nullptr ? static_cast<uint32_t>(material->builderInstanceID) & kMaterialKeyMask : 0u;
}
} // namespace

uint32_t ComputeShadowCasterDepth(const Matrix4x4f& m, const Vector3f& c)
{
    const float z = m.Get(2, 0) * c.x + m.Get(2, 1) * c.y + m.Get(2, 2) * c.z + m.Get(2, 3);
    const float w = m.Get(3, 0) * c.x + m.Get(3, 1) * c.y + m.Get(3, 2) * c.z + m.Get(3, 3);
    const float depth = z / w;
    // A centre on the eye plane, or made of NaNs, must not reach the truncation.
    if (w == 0.0f || !(depth == depth))
        return 0;
    return static_cast<uint32_t>(std::clamp(depth, 0.0f, 1.0f) * kDepthSteps);
}

void BuildShadowCasterDrawKeys(int split, const Matrix4x4f& cullingWorldToClip, const ShadowCasterEntry* casters,
                               size_t casterCount, const ShadowCasterSubEntry* subEntries, const RenderNodeQueue& queue,
                               dynamic_array<ShadowCasterDrawKey>& keys)
{
    const uint32_t bit = 1u << split;
    for (size_t i = 0; i < casterCount; ++i)
    {
        const ShadowCasterEntry& caster = casters[i];
        if ((caster.splitMask & bit) == 0)
            continue;
        const RenderNode& node = NodeOf(caster, queue);
        const uint32_t meshKey = node.kindData;
        const bool staticBatched = node.block.staticBatchSubMeshCount != 0;
        const uint32_t depth = staticBatched ? 0u : ComputeShadowCasterDepth(cullingWorldToClip, caster.bounds->m_Center);
        const bool twoSided = node.block.castShadows == kCastShadowsTwoSided;
        for (uint32_t s = caster.firstSubEntry; s < caster.endSubEntry; ++s)
        {
            const ShadowCasterSubEntry& sub = subEntries[s];
            ShadowCasterDrawKey key;
            key.low = (meshKey & 0xFFu) << 24;
            if (staticBatched)
                key.low |= node.block.staticBatchFirstSubMesh;
            else
                key.low |= ((static_cast<uint32_t>(sub.subMeshIndex) & 0xFFu) << 16) | (depth & 0x3FFFu);
            key.high = (twoSided ? kTwoSidedBit : 0u) | (MaterialKey(sub.material) << 8) | ((meshKey >> 8) & 0xFFu);
            key.casterIndex = static_cast<uint32_t>(i);
            key.subEntryIndex = s;
            keys.push_back(key);
        }
    }
}

void SortShadowCasterDrawKeys(ShadowCasterDrawKey* keys, size_t count)
{
    std::sort(keys, keys + count, [](const ShadowCasterDrawKey& a, const ShadowCasterDrawKey& b) {
        return a.high != b.high ? a.high < b.high : a.low < b.low;
    });
}

void DrawShadowCasters(GfxDevice& device, int split, const CameraCullingParameters& camera, ShaderPassContext& state,
                       const ShadowCasterEntry* casters, size_t casterCount, const ShadowCasterSubEntry* subEntries,
                       RenderNodeQueue& queue, bool dynamicBatching)
{
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    dynamic_array<ShadowCasterDrawKey> keys(kMemTempAlloc);
    BuildShadowCasterDrawKeys(split, camera.cullingWorldToClip, casters, casterCount, subEntries, queue, keys);
    if (keys.empty())
        return;
    SortShadowCasterDrawKeys(keys.data(), keys.size());

    // Billboards turn towards the shadow view while their casters draw, then back to the camera.
    BillboardCameraStateScope billboards;
    billboards.Begin(state.globalKeywords, device);
    billboards.SetCamera(false, savedView, Vector3f(0.0f, 0.0f, 0.0f));
    device.SetGlobalDepthBias(1.0f, 1.0f);
    const GraphicsCaps* caps = GetGraphicsCaps();
    BatchRenderer batch;
    batch.Init(queue, dynamicBatching, caps != nullptr && caps->hasInstancing);
    batch.BindDevice(&device);
    LodFadeState lodFade;
    lodFade.Init(batch);

    const Vector4f withNormalBias = device.GetBuiltinVector(kBuiltinVectorLightShadowBias);
    Vector4f withoutNormalBias = withNormalBias;
    withoutNormalBias.z = 0.0f;
    int lastBiasChoice = 0;
    int cullOverride = kCullFromPass;
    bool first = true;
    int lastFadeMode = 0;
    uint32_t lastHigh = 0;
    for (const ShadowCasterDrawKey& key : keys)
    {
        const ShadowCasterEntry& caster = casters[key.casterIndex];
        const ShadowCasterSubEntry& sub = subEntries[key.subEntryIndex];
        const int nodeIndex = static_cast<int>(caster.nodeIndex);
        const RenderNode& node = queue.GetNode(nodeIndex);

        const int biasChoice = TakesNoNormalBias(node.block.rendererType) ? 2 : 1;
        if (biasChoice != lastBiasChoice)
        {
            batch.FlushIfPending();
            device.GetBuiltinVector(kBuiltinVectorLightShadowBias) = biasChoice == 2 ? withoutNormalBias : withNormalBias;
            lastBiasChoice = biasChoice;
        }
        lodFade.Apply(node.lodFade);
        const int fadeMode = LodFadeCode(node.lodFade);

        const bool reapply = first || fadeMode != lastFadeMode || (key.high & ~0xFFu) != (lastHigh & ~0xFFu) ||
                             node.customPropertiesHash != batch.GetLastPropertySheetHash() || !batch.HasCurrentPass();
        if (reapply)
        {
            batch.FlushIfPending();
            SetLodFadeKeywords(state, fadeMode);
            const int wantedCull = (key.high & kTwoSidedBit) != 0 ? kCullOff : kCullFromPass;
            if (wantedCull != cullOverride)
            {
                device.SetForceCullMode(wantedCull);
                cullOverride = wantedCull;
            }
            Pass* pass = nullptr;
            int passIndex = sub.passIndex;
            if (sub.shader != nullptr && sub.shader->GetParsedShader() != nullptr)
                pass = sub.shader->GetShadowCasterPass(sub.shader->GetActiveSubShaderIndex(), &passIndex);
            if (pass != nullptr && sub.material != nullptr)
                batch.ApplyPass(state, sub.material, sub.shader, pass, passIndex,
                                static_cast<uint32_t>(node.kindWords[kRenderNodeBatchFlagsKindWord]), false, nullptr);
            lastFadeMode = fadeMode;
            first = false;
        }
        lastHigh = key.high;
        batch.Add(BatchItem{nodeIndex, sub.subMeshIndex});
    }
    batch.Flush();
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
    billboards.End();
    device.SetGlobalDepthBias(0.0f, 0.0f);
    device.SetForceCullMode(kCullFromPass);
    state.globalKeywords.Disable(kKeywordInstancingOn);
}
