#pragma once
// A renderer kind outside the object table for culling tests and benchmarks: type and layer as
// given, and a render node that is the block copy alone; and a scene of them to fill queues from.

#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/SceneCulling/CullingTypes.h"
#include "Runtime/Camera/SceneCulling/RendererBase.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"

#include <memory>
#include <vector>

class CullTestRenderer : public RendererBase
{
public:
    CullTestRenderer(uint8_t type, int layer, const AABB& worldBounds) : RendererBase(type), m_Layer(layer)
    {
        m_RendererData.worldMatrix.MakeTranslation(worldBounds.m_Center);
        m_RendererData.localAABB = AABB(Vector3f(0, 0, 0), worldBounds.m_Extent);
        m_RendererData.worldAABB = worldBounds;
        m_TransformDirty = m_BoundsDirty = 0;
    }
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override
    {
        RenderNode& node = queue.GetNode(request.nodeIndex);
        CopyRendererToRenderNode(*this, request.lodFade, node);
        node.layer = m_Layer;
        node.renderer = this;
        return request.nodeIndex;
    }
    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 0; }
    int32_t GetMaterial(int) const override { return 0; }
    void UpdateTransformInfo() override {}

private:
    int m_Layer;
};

// A scene of one dynamic list of test renderers, culled as all visible.
struct FillScene
{
    std::vector<std::unique_ptr<CullTestRenderer>> renderers;
    std::vector<SceneNode> nodes;
    std::vector<int32_t> indices;
    IndexList visible[kSceneListCount] = {};
    SceneList lists[kSceneListCount] = {};

    void Add(uint8_t type, int layer, uint8_t castShadows = 1)
    {
        renderers.push_back(std::make_unique<CullTestRenderer>(type, layer, AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1))));
        renderers.back()->GetRendererData().castShadows = castShadows;
        SceneNode node = {};
        node.renderer = renderers.back().get();
        node.layer = layer;
        nodes.push_back(node);
    }
    void Finish()
    {
        indices.clear();
        for (size_t i = 0; i < nodes.size(); ++i)
            indices.push_back(static_cast<int32_t>(i));
        visible[kSceneListDynamic] = IndexList{indices.data(), static_cast<int32_t>(indices.size()),
                                               static_cast<int32_t>(indices.size())};
        lists[kSceneListDynamic] = SceneList{nullptr, nodes.data(), static_cast<int32_t>(nodes.size())};
    }
};
