#pragma once
// Benchmark support: an unregistered mesh of 65,536 vertices (position, normal, uv0: 32 bytes each)
// whose bytes hold a pattern, destroyed with the holder.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Mesh/Asset/Mesh.h"

inline constexpr uint32_t kBenchmarkMeshVertices = 65536;
inline constexpr uint32_t kBenchmarkMeshChannels =
    (1u << kVertexChannelVertex) | (1u << kVertexChannelNormal) | (1u << kVertexChannelTexCoord0);

class BenchmarkMesh
{
public:
    BenchmarkMesh() : m_Mesh(ZANTH_NEW(Mesh, kMemBaseObject)(kMemBaseObject, kCreateUnregistered))
    {
        m_Mesh->ResizeVertices(kBenchmarkMeshVertices, kBenchmarkMeshChannels);
        uint8_t* bytes = const_cast<uint8_t*>(m_Mesh->GetVertexData().GetData());
        for (uint32_t i = 0; i < m_Mesh->GetVertexData().GetDataSize(); ++i)
            bytes[i] = static_cast<uint8_t>(i * 31u);
    }
    ~BenchmarkMesh()
    {
        m_Mesh->PrepareForDestruction();
        ZANTH_DELETE(m_Mesh, kMemBaseObject);
    }
    Mesh& operator*() const { return *m_Mesh; }
    Mesh* operator->() const { return m_Mesh; }

private:
    Mesh* m_Mesh;
};
