#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Sprites/SpriteAnimationBinding.h"
#include "Runtime/Sprites/SpriteBatching.h"
#include "Runtime/Sprites/SpriteRenderNodes.h"
#include "Runtime/Sprites/SpriteMessages.h"
#include "Runtime/Sprites/SpriteRenderer.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Utilities/CountedReferenceRun.h"

#include <cstdio>

namespace
{
SpriteRenderer& SpriteRendererOfItem(const RenderNodeFillJobData& job, int item)
{
    return *static_cast<SpriteRenderer*>(job.sceneNodes[job.visibleIndices[item]].renderer);
}

// A node that will not be written after all gives back the references its material fill took
// (to the run that took them, when there is one).
void ReleaseUnwrittenSpriteNode(RenderNode& node, CountedReferenceTakeRun<SharedMaterialData>* materialRun = nullptr)
{
    if (node.block.customProperties != nullptr)
        node.block.customProperties->Release();
    node.block.customProperties = nullptr;
    for (int m = 0; m < node.materialCount && node.materials != nullptr; ++m)
    {
        SharedMaterialData* data = node.materials[m].sharedMaterialData;
        if (data != nullptr && (materialRun == nullptr || !materialRun->Return(data)))
            data->Release();
    }
    node.materialCount = 0;
    node.materials = nullptr;
}

// The payload in page memory and the sprite callbacks; false when no page could be had. With a
// run the mesh reference is the run's to add.
bool FillSpritePayload(SpriteRenderer& renderer, PageBlockWriter& scratch, RenderNode& node, bool batchable,
                       CountedReferenceTakeRun<SharedSpriteMeshData>* meshRun = nullptr)
{
    for (uintptr_t& word : node.kindWords)
        word = 0;
    SpriteNodeData* payload = static_cast<SpriteNodeData*>(AllocateFromPageBlock(scratch, sizeof(SpriteNodeData)));
    if (payload == nullptr)
        return false;
    payload->mesh = renderer.AcquireSpriteMesh(meshRun);
    payload->flipX = renderer.GetFlipX();
    payload->flipY = renderer.GetFlipY();
    payload->color = renderer.GetColor();
    node.kindWords[kRenderNodeDataKindWord] = reinterpret_cast<uintptr_t>(payload);
    node.kindWords[kRenderNodeDrawKindWord] = reinterpret_cast<uintptr_t>(&DrawSpriteNode);
    node.kindWords[kRenderNodeBatchDrawKindWord] = reinterpret_cast<uintptr_t>(&DrawSpriteNodeBatch);
    node.kindWords[kRenderNodeCleanupKindWord] = reinterpret_cast<uintptr_t>(&ReleaseSpriteNodeData);
    node.kindWords[kRenderNodeBatchFlagsKindWord] = batchable ? 1u : 0u;
    return true;
}

void DeferSpriteItem(RenderNodeFillJobData& job, int item)
{
    job.deferred.push_back(RenderNodeDeferredItem{job.currentListIndex, item});
}

// How many entries ahead the worker fill asks for what it reads: the renderer block it copies
// first, the renderer's own fields next, and what they point at (its game object, material slots
// and property sheet) last, once those pointers have arrived.
const int kSpritePrefetchBlockDistance = 8;
const int kSpritePrefetchObjectDistance = 4;
const int kSpritePrefetchPointeeDistance = 2;

__attribute__((always_inline)) inline void PrefetchSpriteLines(const void* bytes, size_t size)
{
    const uintptr_t start = reinterpret_cast<uintptr_t>(bytes);
    for (uintptr_t line = start & ~uintptr_t(63); line < start + size; line += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(line));
}

// The sprite renderer of the entry ahead; null past the run's end or for another type.
__attribute__((always_inline)) inline const SpriteRenderer* SpriteRendererAhead(const RenderNodeFillJobData& job,
                                                                                  int item)
{
    if (item >= job.endItemIndex)
        return nullptr;
    const RendererBase* renderer = job.sceneNodes[job.visibleIndices[item]].renderer;
    return renderer != nullptr && renderer->GetRendererType() == kRendererTypeSprite
               ? static_cast<const SpriteRenderer*>(renderer)
               : nullptr;
}

__attribute__((always_inline)) inline void PrefetchSpriteBlock(const RenderNodeFillJobData& job, int item)
{
    if (item < job.endItemIndex)
        if (const RendererBase* renderer = job.sceneNodes[job.visibleIndices[item]].renderer)
            PrefetchSpriteLines(&renderer->GetRendererData(), kRendererBlockCopySize);
}

__attribute__((always_inline)) inline void PrefetchSpriteRendererObject(const RenderNodeFillJobData& job, int item)
{
    if (const SpriteRenderer* renderer = SpriteRendererAhead(job, item))
        PrefetchSpriteLines(renderer, sizeof(SpriteRenderer));
}

__attribute__((always_inline)) inline void PrefetchSpriteRendererPointees(const RenderNodeFillJobData& job, int item)
{
    const SpriteRenderer* renderer = SpriteRendererAhead(job, item);
    if (renderer == nullptr)
        return;
    if (const GameObject* gameObject = renderer->GetGameObject())
        __builtin_prefetch(gameObject);
    if (renderer->GetMaterialCount() > 0)
        __builtin_prefetch(renderer->GetMaterialSlots());
    if (const ShaderPropertySheet* sheet = renderer->GetRendererData().customProperties)
        __builtin_prefetch(sheet);
}
} // namespace

void SpriteRenderer::PrepareRenderNodesJob(RenderNodeFillJobData& job)
{
    // Renderers of one material and one sprite take their shared references in one step each run,
    // where every node's own atomic add would pass the lines between the workers.
    CountedReferenceTakeRun<SharedMaterialData> materialRun;
    CountedReferenceTakeRun<SharedSpriteMeshData> meshRun;
    int item = job.currentItemIndex;
    for (int ahead = item; ahead < item + kSpritePrefetchBlockDistance; ++ahead)
        PrefetchSpriteBlock(job, ahead);
    for (int ahead = item; ahead < item + kSpritePrefetchObjectDistance; ++ahead)
        PrefetchSpriteRendererObject(job, ahead);
    for (int ahead = item; ahead < item + kSpritePrefetchPointeeDistance; ++ahead)
        PrefetchSpriteRendererPointees(job, ahead);
    for (; item < job.endItemIndex; ++item)
    {
        PrefetchSpriteBlock(job, item + kSpritePrefetchBlockDistance);
        PrefetchSpriteRendererObject(job, item + kSpritePrefetchObjectDistance);
        PrefetchSpriteRendererPointees(job, item + kSpritePrefetchPointeeDistance);
        const SceneNode& entry = job.sceneNodes[job.visibleIndices[item]];
        if (entry.renderer == nullptr || entry.renderer->GetRendererType() != kRendererTypeSprite)
            break;
        if ((entry.flags & kSceneNodeRemovalPending) != 0)
            continue;
        SpriteRenderer& renderer = SpriteRendererOfItem(job, item);
        Sprite* sprite = renderer.GetCachedSprite();
        if (sprite == nullptr)
            continue;
        // Texture coordinates, the transform and material loading belong to the main thread.
        if (sprite->GetRenderData().GetUVsDirty() || renderer.HasDirtyTransformInfo())
        {
            DeferSpriteItem(job, item);
            continue;
        }
        RenderNode& node = job.nodes[job.nodeWriteIndex];
        CopyRendererToRenderNode(renderer, GetRenderNodeFillLODFade(job, item), node);
        DisableRenderNodeProbes(node);
        if (!FillRenderNodeMaterialsNoRebuild(renderer, job.scratch, node, &materialRun))
        {
            ReleaseUnwrittenSpriteNode(node, &materialRun);
            DeferSpriteItem(job, item);
            continue;
        }
        if (!FillSpritePayload(renderer, job.scratch, node, true, &meshRun))
        {
            ReleaseUnwrittenSpriteNode(node, &materialRun);
            DeferSpriteItem(job, item);
            continue;
        }
        ++job.nodeWriteIndex;
    }
    job.currentItemIndex = item;
}

void SpriteRenderer::PrepareRenderNodes(RenderNodeQueue&, RenderNodeFillJobData& job)
{
    int item = job.currentItemIndex;
    for (; item < job.endItemIndex; ++item)
    {
        const SceneNode& entry = job.sceneNodes[job.visibleIndices[item]];
        if (entry.renderer == nullptr || entry.renderer->GetRendererType() != kRendererTypeSprite)
            break;
        if ((entry.flags & kSceneNodeRemovalPending) != 0)
            continue;
        SpriteRenderer& renderer = SpriteRendererOfItem(job, item);
        if (renderer.GetCachedSprite() == nullptr)
            continue;
        renderer.RefreshTransformInfoIfDirty();
        RenderNode& node = job.nodes[job.nodeWriteIndex];
        CopyRendererToRenderNode(renderer, GetRenderNodeFillLODFade(job, item), node);
        DisableRenderNodeProbes(node);
        FillRenderNodeMaterials(renderer, job.scratch, node);
        const bool materialsLost = renderer.GetMaterialCount() > 0 && node.materials == nullptr;
        if (materialsLost || !FillSpritePayload(renderer, job.scratch, node, true))
        {
            ReleaseUnwrittenSpriteNode(node);
            continue;
        }
        ++job.nodeWriteIndex;
    }
    job.currentItemIndex = item;
}

int SpriteRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request)
{
    if (GetMaterialCount() > 1)
    {
        char message[1024];
        snprintf(message, sizeof(message), SpriteMessages::kSpriteRendererMaterials, GetName());
        EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeWarning, 0, 0, 0);
        return -1;
    }
    if (GetCachedSprite() == nullptr)
        return -1;
    const int index = FillRenderNodeFromRenderer(queue, request);
    RenderNode& node = queue.GetNode(index);
    if (!FillSpritePayload(*this, *request.scratch, node, false))
    {
        ReleaseUnwrittenSpriteNode(node);
        return -1;
    }
    return index;
}

void SpriteRenderer::InitializeClass()
{
    RegisterSpriteBinding();
    RegisterRenderNodeFillCallbacks(kRendererTypeSprite, &SpriteRenderer::PrepareRenderNodes,
                                    &SpriteRenderer::PrepareRenderNodesJob, nullptr, nullptr);
}

void SpriteRenderer::CleanupClass()
{
    UnregisterSpriteBinding();
}
