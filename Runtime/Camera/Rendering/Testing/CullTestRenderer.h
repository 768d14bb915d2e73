#pragma once
// A renderer kind outside the object table for culling tests and benchmarks: type and layer as
// given, and a render node that is the block copy alone.

#include "Runtime/Camera/Rendering/RenderLoops/RenderNodeQueue.h"
#include "Runtime/Camera/SceneCulling/RendererBase.h"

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
