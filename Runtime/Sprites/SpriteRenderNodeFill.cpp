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

#include <cstdio>

namespace
{
SpriteRenderer& SpriteRendererOfItem(const RenderNodeFillJobData& job, int item)
{
    return *static_cast<SpriteRenderer*>(job.sceneNodes[job.visibleIndices[item]].renderer);
}

// A node that will not be written after all gives back the references its material fill took.
void ReleaseUnwrittenSpriteNode(RenderNode& node)
{
    if (node.block.customProperties != nullptr)
        node.block.customProperties->Release();
    node.block.customProperties = nullptr;
    for (int m = 0; m < node.materialCount && node.materials != nullptr; ++m)
        if (node.materials[m].sharedMaterialData != nullptr)
            node.materials[m].sharedMaterialData->Release();
    node.materialCount = 0;
    node.materials = nullptr;
}

// The payload in page memory and the sprite callbacks; false when no page could be had.
bool FillSpritePayload(SpriteRenderer& renderer, PageBlockWriter& scratch, RenderNode& node, bool batchable)
{
    for (uintptr_t& word : node.kindWords)
        word = 0;
    SpriteNodeData* payload = static_cast<SpriteNodeData*>(AllocateFromPageBlock(scratch, sizeof(SpriteNodeData)));
    if (payload == nullptr)
        return false;
    payload->mesh = renderer.AcquireSpriteMesh();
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
} // namespace

void SpriteRenderer::PrepareRenderNodesJob(RenderNodeFillJobData& job)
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
        if (!FillRenderNodeMaterialsNoRebuild(renderer, job.scratch, node))
        {
            ReleaseUnwrittenSpriteNode(node);
            DeferSpriteItem(job, item);
            continue;
        }
        if (!FillSpritePayload(renderer, job.scratch, node, true))
        {
            ReleaseUnwrittenSpriteNode(node);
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
