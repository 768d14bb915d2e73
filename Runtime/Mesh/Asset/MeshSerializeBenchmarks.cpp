// Reading a stored 65,535-vertex mesh (a 257 x 255 grid: position, normal, uv0, 32 bytes a vertex,
// 390,144 indices): the plain form beside memcpy of its bytes, and the level-2 compressed form
// (decoding included) beside LZ4 decompressing the plain bytes.
// goal BM_MeshSerializeRead <= 1.5 x BM_Memcpy_StoredMeshBytes
// goal BM_MeshDecodeCompressedLevel2 <= 1.5 x BM_LZ4Decompress_PlainMeshBytes

#include "Runtime/Mesh/Asset/Mesh.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"

#include <benchmark/benchmark.h>
#include <lz4.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// As many vertices as 16-bit indices allow: one more and the compressed read refuses the mesh,
// so its row would time the refusal instead of the decoding.
constexpr int kGridColumns = 257;
constexpr int kGridRows = 255;
constexpr uint32_t kGridVertices = kGridColumns * kGridRows;
static_assert(kGridVertices == 65535, "the grid must fill the 16-bit index range and no more");

class GridMesh
{
public:
    explicit GridMesh(uint8_t compression)
        : m_Mesh(ZANTH_NEW(Mesh, kMemBaseObject)(kMemBaseObject, kCreateUnregistered))
    {
        std::vector<Vector3f> positions;
        std::vector<Vector3f> normals;
        std::vector<float> uvs;
        for (int y = 0; y < kGridRows; ++y)
        {
            for (int x = 0; x < kGridColumns; ++x)
            {
                const float height = 0.5f * std::sin(0.05f * float(x)) * std::cos(0.07f * float(y));
                positions.push_back(Vector3f(float(x), height, float(y)));
                const Vector3f n(-0.1f * std::cos(0.05f * float(x)), 1.0f, 0.1f * std::sin(0.07f * float(y)));
                normals.push_back(n * (1.0f / std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z)));
                uvs.push_back(float(x) / (kGridColumns - 1));
                uvs.push_back(float(y) / (kGridRows - 1));
            }
        }
        std::vector<uint32_t> indices;
        for (uint32_t y = 0; y + 1 < kGridRows; ++y)
        {
            for (uint32_t x = 0; x + 1 < kGridColumns; ++x)
            {
                const uint32_t i = y * kGridColumns + x;
                for (uint32_t k : {i, i + kGridColumns, i + kGridColumns + 1, i, i + kGridColumns + 1, i + 1})
                    indices.push_back(k);
            }
        }
        const uint32_t count = static_cast<uint32_t>(positions.size());
        m_Mesh->ResizeVertices(count, (1u << kVertexChannelVertex) | (1u << kVertexChannelNormal) |
                                          (1u << kVertexChannelTexCoord0));
        const VertexData& data = m_Mesh->GetVertexData();
        for (uint32_t v = 0; v < count; ++v)
        {
            memcpy(const_cast<uint8_t*>(data.GetChannelPointer(kVertexChannelVertex, v)), &positions[v], 12);
            memcpy(const_cast<uint8_t*>(data.GetChannelPointer(kVertexChannelNormal, v)), &normals[v], 12);
            memcpy(const_cast<uint8_t*>(data.GetChannelPointer(kVertexChannelTexCoord0, v)), &uvs[2 * v], 8);
        }
        m_Mesh->SetIndices(indices.data(), static_cast<uint32_t>(indices.size()), 0, kTopologyTriangles, 0);
        m_Mesh->SetMeshCompression(compression);
        MemoryCacheWriter cache(m_Bytes);
        StreamedBinaryWriter writer(0);
        writer.GetCachedWriter().InitWrite(cache);
        m_Mesh->SerializeWrite(writer);
        writer.GetCachedWriter().CompleteWriting();
    }
    ~GridMesh()
    {
        m_Mesh->PrepareForDestruction();
        ZANTH_DELETE(m_Mesh, kMemBaseObject);
    }
    const dynamic_array<uint8_t>& Bytes() const { return m_Bytes; }
    Mesh& GetMesh() { return *m_Mesh; }

private:
    Mesh* m_Mesh;
    dynamic_array<uint8_t> m_Bytes{kMemTempAlloc};
};

void ReadStored(Mesh& mesh, const dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader cache(bytes);
    StreamedBinaryReader reader(0, kMemTempAlloc);
    reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
    mesh.SerializeRead(reader);
    reader.GetCachedReader().End();
}

// The vertices a new mesh holds once it has read the bytes: fewer than the grid's when the read
// refused them, which each iteration would then time instead of the read.
uint32_t VerticesAfterRead(const dynamic_array<uint8_t>& bytes)
{
    Mesh* mesh = ZANTH_NEW(Mesh, kMemBaseObject)(kMemBaseObject, kCreateUnregistered);
    ReadStored(*mesh, bytes);
    const uint32_t count = mesh->GetVertexCount();
    mesh->PrepareForDestruction();
    ZANTH_DELETE(mesh, kMemBaseObject);
    return count;
}

void BM_MeshSerializeRead(benchmark::State& state)
{
    GridMesh stored(0);
    GridMesh target(0);
    if (VerticesAfterRead(stored.Bytes()) != kGridVertices)
    {
        state.SkipWithError("the stored grid does not read back");
        return;
    }
    for (auto _ : state)
    {
        ReadStored(target.GetMesh(), stored.Bytes());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stored.Bytes().size()));
}
BENCHMARK(BM_MeshSerializeRead);

void BM_Memcpy_StoredMeshBytes(benchmark::State& state)
{
    GridMesh stored(0);
    std::vector<uint8_t> destination(stored.Bytes().size());
    for (auto _ : state)
    {
        memcpy(destination.data(), stored.Bytes().data(), destination.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(destination.size()));
}
BENCHMARK(BM_Memcpy_StoredMeshBytes);

void BM_MeshDecodeCompressedLevel2(benchmark::State& state)
{
    GridMesh stored(2);
    GridMesh target(0);
    if (VerticesAfterRead(stored.Bytes()) != kGridVertices)
    {
        state.SkipWithError("the compressed grid does not decode: the row would time its refusal");
        return;
    }
    for (auto _ : state)
    {
        ReadStored(target.GetMesh(), stored.Bytes());
        benchmark::ClobberMemory();
    }
    state.counters["stored bytes"] = static_cast<double>(stored.Bytes().size());
}
BENCHMARK(BM_MeshDecodeCompressedLevel2);

void BM_LZ4Decompress_PlainMeshBytes(benchmark::State& state)
{
    GridMesh stored(0);
    const int size = static_cast<int>(stored.Bytes().size());
    std::vector<char> packed(static_cast<size_t>(LZ4_compressBound(size)));
    const int packedSize =
        LZ4_compress_default(reinterpret_cast<const char*>(stored.Bytes().data()), packed.data(), size, int(packed.size()));
    std::vector<char> unpacked(static_cast<size_t>(size));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(LZ4_decompress_safe(packed.data(), unpacked.data(), packedSize, size));
        benchmark::ClobberMemory();
    }
    state.counters["stored bytes"] = static_cast<double>(packedSize);
}
BENCHMARK(BM_LZ4Decompress_PlainMeshBytes);
} // namespace
