#pragma once
// Test support for the depth and replacement passes: hand-made render nodes over shaders built in
// memory, drawn on a recording device that notes the node each draw names and the keywords and view
// of each bound vertex variant.

#include "Runtime/Camera/Culling/CameraCulling.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/Rendering/CameraDepthRenderJobs.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Testing/ParsedShaderTestSupport.h"
#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace CameraDepthRenderJobsTesting
{
using namespace ParsedShaderTesting;

inline std::vector<int> g_DepthDraws;

inline void RecordDepthDraw(RenderNodeQueue&, int nodeIndex, const uint32_t*, int)
{
    g_DepthDraws.push_back(nodeIndex);
}

// The keywords of each bound vertex variant.
class DepthRecordingDevice : public RecordingPassDevice
{
public:
    void SetShadersMainThread(const GfxPassPrograms& programs, const ShaderPropertySheet* a,
                              const ShaderPropertySheet* b) override
    {
        RecordingPassDevice::SetShadersMainThread(programs, a, b);
        const ShaderSubProgram* vertex = programs.subPrograms[1];
        shadowsDepth.push_back(vertex != nullptr && vertex->GetKeywords().IsEnabled(kKeywordShadowsDepth));
        views.push_back(GetViewMatrix());
    }
    std::vector<bool> shadowsDepth;
    std::vector<Matrix4x4f> views;
};

class CameraDepthRenderJobsTest : public ParsedShaderFixture
{
protected:
    void SetUp() override
    {
        ParsedShaderFixture::SetUp();
        SetGfxDevice(&recording);
        SetRealGfxDevice(&recording);
        InitBuiltinShaderParamRegistry();
        g_DepthDraws.clear();
        if (GetDefaultShaderPassContext() == nullptr)
        {
            CreateShaderPassContext(false);
            m_OwnsPassContext = true;
        }
        void* memory = MallocWithLabel(sizeof(SharedRenderData), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
        shared = new (memory) SharedRenderData();
    }
    void TearDown() override
    {
        shared->Release();
        for (Material* material : m_Materials)
            DestroyObjectNow(material);
        if (m_OwnsPassContext)
            DestroyShaderPassContext();
        ParsedShaderFixture::TearDown();
    }

    // A shader with a shadow-caster pass (or without), tagged with a render type.
    Shader* CasterShader(const char* renderType, bool withCaster = true, const char* queue = nullptr)
    {
        SerializedSubShader subShader = withCaster ? StoredSubShader({StoredPass("base", "FORWARDBASE"),
                                                                      StoredPass("caster", "SHADOWCASTER")})
                                                   : StoredSubShader({StoredPass("base", "FORWARDBASE")});
        if (renderType != nullptr)
            subShader.m_Tags.tags[ShaderTagNameToID("RenderType")] = ShaderTagNameToID(renderType);
        if (queue != nullptr)
            subShader.m_Tags.tags[kTagQueue] = ShaderTagNameToID(queue);
        return LoadShader(renderType != nullptr ? renderType : "untagged", {subShader});
    }
    // A replacement with one sub-shader for the "Opaque" render type.
    Shader* OpaqueReplacement()
    {
        SerializedSubShader subShader = StoredSubShader({StoredPass("normals", nullptr)});
        subShader.m_Tags.tags[ShaderTagNameToID("RenderType")] = ShaderTagNameToID("Opaque");
        return LoadShader("Replacement", {subShader});
    }

    // A node with one material slot per custom queue given (-1: the shader's).
    int AddNode(Shader* shader, std::vector<int32_t> slotQueues = {-1}, Vector3f centre = Vector3f(0, 0, 5))
    {
        std::vector<RenderNodeMaterial> slots;
        for (int32_t queue : slotQueues)
        {
            Material* material = Material::CreateMaterial(shader, 0);
            m_Materials.push_back(material);
            material->GetProperties();
            SharedMaterialData* data = material->GetSharedMaterialData();
            data->AddRef();
            slots.push_back(RenderNodeMaterial{data, queue});
        }
        m_NodeMaterials.push_back(slots);
        RenderNodeQueue& queue = shared->queues[0];
        const int index = queue.AddNode();
        RenderNode& node = queue.GetNode(index);
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.block.worldMatrix = Matrix4x4f::kIdentity;
        node.block.worldAABB = AABB(centre, Vector3f(0.5f, 0.5f, 0.5f));
        node.block.lightmapIndex = 0xFFFF;
        node.block.realtimeLightmapIndex = 0xFFFF;
        node.materialCount = static_cast<int32_t>(slotQueues.size());
        node.kindWords[kRenderNodeDrawKindWord] = reinterpret_cast<uintptr_t>(&RecordDepthDraw);
        return index;
    }
    void LinkMaterials()
    {
        RenderNodeQueue& queue = shared->queues[0];
        for (int i = 0; i < queue.GetRendererNodeCount(); ++i)
            queue.GetNode(i).materials = m_NodeMaterials[static_cast<size_t>(i)].data();
    }
    RenderObject ObjectOf(int node, int slot, float viewDepth)
    {
        RenderObject object;
        std::memset(static_cast<void*>(&object), 0, sizeof(object));
        object.nodeIndex = static_cast<uint32_t>(node);
        object.materialIndex = static_cast<int16_t>(slot);
        object.negatedViewDepth = -viewDepth;
        return object;
    }
    DepthRenderSet* NewDepthSet()
    {
        void* memory = MallocWithLabel(sizeof(DepthRenderSet), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
        return new (memory) DepthRenderSet(*shared);
    }
    ReplacementRenderSet* NewReplacementSet()
    {
        void* memory = MallocWithLabel(sizeof(ReplacementRenderSet), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
        return new (memory) ReplacementRenderSet(*shared);
    }

    DepthRecordingDevice recording;
    SharedRenderData* shared = nullptr;
    std::vector<Material*> m_Materials;
    std::vector<std::vector<RenderNodeMaterial>> m_NodeMaterials;
    bool m_OwnsPassContext = false;
};
} // namespace CameraDepthRenderJobsTesting
