#include "Runtime/Camera/Rendering/RenderLoops/RenderNodeQueue.h"

#include "Runtime/Camera/Rendering/RendererRegistry.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstring>

namespace
{
RenderNodeFillCallbacks g_FillCallbacks[kRenderNodeFillTypeCount];
}

RenderNodeQueue::RenderNodeQueue(MemoryLabel label) : m_Nodes(label)
{
    m_PageAllocator.Init("RenderNodeQueue", label);
    m_Scratch.Clear();
    m_Scratch.m_PageAllocator = &m_PageAllocator;
}

int RenderNodeQueue::AddNode()
{
    RenderNode& node = m_Nodes.emplace_back();
    memset(static_cast<void*>(&node), 0, sizeof(node));
    return static_cast<int>(m_Nodes.size()) - 1;
}

void RenderNodeQueue::ReleaseNodes()
{
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        RenderNode& node = m_Nodes[i];
        if (uintptr_t cleanup = node.kindWords[kRenderNodeCleanupKindWord])
            reinterpret_cast<RenderNodeCleanupFunction>(cleanup)(*this, static_cast<int>(i));
        if (node.block.customProperties != nullptr)
            node.block.customProperties->Release();
        for (int m = 0; m < node.materialCount && node.materials != nullptr; ++m)
        {
            if (node.materials[m].sharedMaterialData != nullptr)
                node.materials[m].sharedMaterialData->Release();
        }
    }
    m_Nodes.free_memory();
}

void RenderNodeQueue::Cleanup()
{
    ReleaseNodes();
    m_PageAllocator.ReleaseAll();
    m_Scratch.Clear();
    m_Scratch.m_PageAllocator = &m_PageAllocator;
}

void RegisterRenderNodeFillCallbacks(int rendererType, RenderNodeMainThreadFill mainThreadFill, RenderNodeJobFill jobFill,
                                     RenderNodeFillBegin begin, RenderNodeFillEnd end)
{
    if (rendererType < 0 || rendererType >= kRenderNodeFillTypeCount)
        return;
    g_FillCallbacks[rendererType] = RenderNodeFillCallbacks{begin, end, mainThreadFill, jobFill};
}

RenderNodeFillCallbacks GetRenderNodeFillCallbacks(int rendererType)
{
    if (rendererType < 0 || rendererType >= kRenderNodeFillTypeCount)
        return RenderNodeFillCallbacks{};
    return g_FillCallbacks[rendererType];
}

void DeferRenderNodeFill(RenderNodeFillJobData& job)
{
    if (job.currentItemIndex >= job.endItemIndex)
        return;
    const auto typeOf = [&job](int item) {
        const RendererBase* renderer = job.sceneNodes[job.visibleIndices[item]].renderer;
        return renderer != nullptr ? renderer->GetRendererType() : static_cast<uint8_t>(kRendererTypeNone);
    };
    const uint8_t type = typeOf(job.currentItemIndex);
    while (job.currentItemIndex < job.endItemIndex && typeOf(job.currentItemIndex) == type)
    {
        const SceneNode& entry = job.sceneNodes[job.visibleIndices[job.currentItemIndex]];
        if ((entry.flags & kSceneNodeRemovalPending) == 0)
            job.deferred.push_back(RenderNodeDeferredItem{job.currentListIndex, job.currentItemIndex});
        ++job.currentItemIndex;
    }
}
