#pragma once
// The batched-run fixtures the mesh-run benchmarks and the heap checks share: 1,000 mesh-renderer
// nodes of a small cube in a row, on a no-op device whose buffers map into memory of its own, so
// that the batch's jobs write as they would into a mapped buffer.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/RenderQueue/Testing/DrawRecordingDevice.h"
#include "Runtime/GfxDevice/DefaultChannelStreams.h"
#include "Runtime/GfxDevice/InstancingLayout.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/MeshRenderData.h"
#include "Runtime/Mesh/VertexLayout.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

#include <map>
#include <vector>

namespace BatchedRunFixtures
{
constexpr int kNodes = 1000;
constexpr uint32_t kCubeChannels = 1u | 2u | 8u; // position, normal, texture coordinate 0
constexpr uint32_t kCubeVertices = 24;
constexpr uint32_t kCubeIndices = 36;
constexpr uint32_t kCubeStride = 32;

inline void StartBatchingRuntimeOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    ExecuteRuntimeInitializations();
}

// The no-op device with one declaration for every layout and buffers mapped into its own memory.
class MappingDevice : public DrawRecordingDevice
{
public:
    MappingDevice()
    {
        recording = false;
        InstallVertexLayoutDeviceHooks();
    }
    ~MappingDevice() override
    {
        ClearDeclarationCaches(GetVertexLayoutRegistry());
        SetVertexLayoutDeviceHooks(nullptr);
    }
    VertexDeclaration* GetVertexDeclaration(const void*) override
    {
        return reinterpret_cast<VertexDeclaration*>(&m_Declaration);
    }
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
    {
        std::vector<uint8_t>& memory = m_Memory[buffer];
        if (memory.size() < offset + size)
            memory.resize(offset + size);
        return memory.data() + offset;
    }

private:
    int m_Declaration = 0;
    std::map<GfxBuffer*, std::vector<uint8_t>> m_Memory;
};

// An unregistered cube-sized mesh: 24 vertices, 12 triangles, normals and texture coordinates.
class CubeMesh
{
public:
    CubeMesh() : m_Mesh(ZANTH_NEW(Mesh, kMemBaseObject)(kMemBaseObject, kCreateUnregistered))
    {
        std::vector<Vector3f> positions(kCubeVertices), normals(kCubeVertices, Vector3f(0, 0, 1));
        std::vector<float> uvs(2 * kCubeVertices, 0.5f);
        for (uint32_t i = 0; i < kCubeVertices; ++i)
            positions[i] = Vector3f(float(i % 2), float((i / 2) % 2), float(i / 4));
        m_Mesh->SetVertices(positions.data(), kCubeVertices);
        m_Mesh->SetNormals(normals.data(), kCubeVertices);
        m_Mesh->SetUVs(0, uvs.data(), 2, kCubeVertices);
        std::vector<uint32_t> indices(kCubeIndices);
        for (uint32_t i = 0; i < kCubeIndices; ++i)
            indices[i] = (i / 6) * 4 + (i % 3) + (i % 6 >= 3 ? 1 : 0);
        m_Mesh->SetIndices(indices.data(), kCubeIndices, 0, kTopologyTriangles, 0);
        m_Mesh->RecalculateBounds();
        m_Mesh->UpdateGPUBuffers();
    }
    ~CubeMesh()
    {
        m_Mesh->PrepareForDestruction();
        ZANTH_DELETE(m_Mesh, kMemBaseObject);
    }
    Mesh& operator*() const { return *m_Mesh; }

private:
    Mesh* m_Mesh;
};

// 1,000 mesh-renderer nodes of the cube in a row.
struct CubeRun
{
    explicit CubeRun(Mesh& mesh)
    {
        renderData.resize(kNodes);
        for (int i = 0; i < kNodes; ++i)
        {
            const int index = queue.AddNode();
            RenderNode& node = queue.GetNode(index);
            MeshRenderData::Init(renderData[i], mesh, nullptr, 0, nullptr, nullptr);
            node.kindWords[kRenderNodeDataKindWord] = reinterpret_cast<uintptr_t>(&renderData[i]);
            node.kindWords[kRenderNodeDrawKindWord] = reinterpret_cast<uintptr_t>(&DrawMeshRenderNode);
            node.kindWords[kRenderNodeCleanupKindWord] = reinterpret_cast<uintptr_t>(&ReleaseMeshRenderNode);
            node.kindData = mesh.GetMeshId();
            node.block.rendererType = 1;
            node.block.worldMatrix = TranslationMatrix(float(i % 40), float(i / 40), 0);
            entries.push_back({index, 0});
        }
    }
    ~CubeRun() { queue.Cleanup(); }

    RenderNodeQueue queue{kMemTempAlloc};
    std::vector<MeshRenderData> renderData;
    std::vector<RenderNodeBatchEntry> entries;
};

// A layout that reads only the object-to-world array, room for the whole run.
inline InstancingLayout MatrixOnlyLayout()
{
    InstancingLayout layout;
    layout.maxInstanceCount = kNodes;
    layout.usesObjectToWorldArray = true;
    layout.perInstancePropertyCount = 1;
    layout.bytesPerInstance = 64;
    return layout;
}
} // namespace BatchedRunFixtures
