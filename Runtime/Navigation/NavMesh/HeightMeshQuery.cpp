#include "Runtime/Navigation/NavMesh/HeightMeshQuery.h"

#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Navigation/NavMesh/NavMeshMessages.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace
{
// Written by the runtime once, before any lookup runs; read from job threads afterwards.
HeightMeshTerrainSampler g_HeightMeshTerrainSampler = nullptr;

constexpr float kMinimumSamplingRadius = 0.001f;

// The sampling square widened by nothing in y below and by the limit above; a box whose top lies
// below the best height so far cannot improve it.
struct HeightSampleBox
{
    float minX, maxX, minZ, maxZ, limit;
};

bool HeightSampleBoxOverlaps(const HeightSampleBox& box, const Vector3f& min, const Vector3f& max, float best)
{
    return min.x <= box.maxX && max.x >= box.minX && min.z <= box.maxZ && max.z >= box.minZ && min.y <= box.limit &&
           max.y >= best;
}

void AcceptHeight(float candidate, float limit, float* best)
{
    if (candidate > *best && candidate < limit)
        *best = candidate;
}

bool HasHeightResult(float best)
{
    return !(best < -FLT_MAX);
}

void TestHeightMeshTriangle(const HeightMeshData& mesh, size_t firstIndex, float x, float z, float r, float limit,
                            float* best)
{
    const int32_t* indices = mesh.m_Indices.data() + firstIndex;
    const Vector3f* vertices = mesh.m_Vertices.data();
    float height;
    if (ClipTriangleMaxHeightInSquare(x, z, r, vertices[indices[0]], vertices[indices[1]], vertices[indices[2]], &height))
        AcceptHeight(height, limit, best);
}

void SampleHeightMesh(const HeightMeshData& mesh, const HeightSampleBox& box, float x, float z, float r, float* best)
{
    if (!HeightSampleBoxOverlaps(box, mesh.m_Bounds.GetMin(), mesh.m_Bounds.GetMax(), *best))
        return;
    const size_t nodeCount = mesh.m_Nodes.size();
    if (nodeCount == 0)
    {
        for (size_t start = 0; start + 2 < mesh.m_Indices.size(); start += 3)
            TestHeightMeshTriangle(mesh, start, x, z, r, box.limit, best);
        return;
    }
    size_t cursor = 0;
    while (cursor < nodeCount)
    {
        const HeightMeshBVNode& node = mesh.m_Nodes[cursor];
        const bool overlaps = HeightSampleBoxOverlaps(box, node.min, node.max, *best);
        if (node.i < 0 && !overlaps)
        {
            // Lands on the subtree's last node, which is then tested like any other.
            cursor += static_cast<size_t>(-static_cast<int64_t>(node.i));
            continue;
        }
        if (node.i >= 0 && overlaps)
        {
            for (int32_t t = 0; t < node.n; ++t)
                TestHeightMeshTriangle(mesh, (static_cast<size_t>(node.i) + t) * 3, x, z, r, box.limit, best);
        }
        ++cursor;
    }
}

bool IsHeightMeshNodeArrayConsistent(const HeightMeshData& mesh, int64_t triangleCount)
{
    const int64_t nodeCount = static_cast<int64_t>(mesh.m_Nodes.size());
    for (int64_t k = 0; k < nodeCount; ++k)
    {
        const HeightMeshBVNode& node = mesh.m_Nodes[static_cast<size_t>(k)];
        if (node.i >= 0)
        {
            if (node.n < 0 || int64_t(node.i) + node.n > triangleCount)
                return false;
        }
        else if (k - int64_t(node.i) > nodeCount)
        {
            return false;
        }
    }
    return true;
}

struct HeightMeshBVItem
{
    Vector3f min;
    Vector3f max;
    int32_t triangle;
};

struct HeightMeshBVBuild
{
    const dynamic_array<Vector3f>& vertices;
    const dynamic_array<int32_t>& sourceIndices;
    dynamic_array<int32_t>& indices;
    dynamic_array<HeightMeshBVNode>& nodes;
    HeightMeshBVItem* items;
    int leafSize;
};

float HeightMeshBVItemCentre(const HeightMeshBVItem& item, int axis)
{
    const float* min = &item.min.x;
    const float* max = &item.max.x;
    return (min[axis] + max[axis]) * 0.5f;
}

void SortHeightMeshBVItems(HeightMeshBVItem* first, HeightMeshBVItem* last, int axis)
{
    // Insertion into halves by a heap-free merge would need scratch; a shell sort keeps the build
    // allocation-free beyond its two temporaries and is fast enough for baked meshes.
    const ptrdiff_t count = last - first;
    for (ptrdiff_t gap = count / 2; gap > 0; gap /= 2)
    {
        for (ptrdiff_t i = gap; i < count; ++i)
        {
            HeightMeshBVItem moving = first[i];
            const float key = HeightMeshBVItemCentre(moving, axis);
            ptrdiff_t j = i;
            for (; j >= gap && HeightMeshBVItemCentre(first[j - gap], axis) > key; j -= gap)
                first[j] = first[j - gap];
            first[j] = moving;
        }
    }
}

void SubdivideHeightMeshBVNode(HeightMeshBVBuild& build, int a, int b)
{
    const size_t k = build.nodes.size();
    build.nodes.push_back(HeightMeshBVNode{});
    Vector3f min = build.items[a].min;
    Vector3f max = build.items[a].max;
    for (int item = a + 1; item < b; ++item)
    {
        min = Vector3f(std::fmin(min.x, build.items[item].min.x), std::fmin(min.y, build.items[item].min.y),
                       std::fmin(min.z, build.items[item].min.z));
        max = Vector3f(std::fmax(max.x, build.items[item].max.x), std::fmax(max.y, build.items[item].max.y),
                       std::fmax(max.z, build.items[item].max.z));
    }
    build.nodes[k].min = min;
    build.nodes[k].max = max;

    if (b - a <= build.leafSize)
    {
        build.nodes[k].i = static_cast<int32_t>(build.indices.size() / 3);
        build.nodes[k].n = b - a;
        for (int item = a; item < b; ++item)
        {
            const size_t source = static_cast<size_t>(build.items[item].triangle) * 3;
            for (int corner = 0; corner < 3; ++corner)
                build.indices.push_back(build.sourceIndices[source + corner]);
        }
        return;
    }

    const Vector3f extent = max - min;
    int axis = 0;
    if (extent.z > (extent.y > extent.x ? extent.y : extent.x))
        axis = 2;
    else if (extent.y > extent.x)
        axis = 1;
    SortHeightMeshBVItems(build.items + a, build.items + b, axis);
    const int m = a + (b - a) / 2;
    SubdivideHeightMeshBVNode(build, a, m);
    SubdivideHeightMeshBVNode(build, m, b);
    build.nodes[k].i = static_cast<int32_t>(int64_t(k) + 1 - int64_t(build.nodes.size()));
    build.nodes[k].n = 0;
}
} // namespace

void SetHeightMeshTerrainSampler(HeightMeshTerrainSampler sampler)
{
    g_HeightMeshTerrainSampler = sampler;
}

HeightMeshTerrainSampler GetHeightMeshTerrainSampler()
{
    return g_HeightMeshTerrainSampler;
}

HeightMeshData::HeightMeshData()
    : m_Vertices(kMemAI), m_Indices(kMemAI), m_Nodes(kMemAI), m_Bounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f))
{
}

void ResizeHeightMeshNodeArray(dynamic_array<HeightMeshBVNode>& nodes, size_t size, MemoryLabel label)
{
    if (nodes.capacity() == 0)
        nodes.set_memory_label(label);
    const size_t kept = nodes.size();
    nodes.resize_uninitialized(size);
    if (nodes.size() == size && size > kept)
        memset(static_cast<void*>(nodes.data() + kept), 0, (size - kept) * sizeof(HeightMeshBVNode));
}

bool BuildHeightMeshBVTree(const dynamic_array<Vector3f>& vertices, dynamic_array<int32_t>& indices,
                           dynamic_array<HeightMeshBVNode>& nodes, int leafSize)
{
    const size_t triangleCount = indices.size() / 3;
    nodes.free_memory();
    if (triangleCount == 0 || leafSize < 1)
        return true;

    dynamic_array<HeightMeshBVItem> items(kMemDynamicArray);
    items.resize_uninitialized(triangleCount);
    dynamic_array<int32_t> sourceIndices(indices, kMemDynamicArray);
    if (items.size() != triangleCount || sourceIndices.size() != indices.size())
        return true;
    for (size_t t = 0; t < triangleCount; ++t)
    {
        const Vector3f& a = vertices[indices[t * 3]];
        const Vector3f& b = vertices[indices[t * 3 + 1]];
        const Vector3f& c = vertices[indices[t * 3 + 2]];
        items[t].min = Vector3f(std::fmin(a.x, std::fmin(b.x, c.x)), std::fmin(a.y, std::fmin(b.y, c.y)),
                                std::fmin(a.z, std::fmin(b.z, c.z)));
        items[t].max = Vector3f(std::fmax(a.x, std::fmax(b.x, c.x)), std::fmax(a.y, std::fmax(b.y, c.y)),
                                std::fmax(a.z, std::fmax(b.z, c.z)));
        items[t].triangle = static_cast<int32_t>(t);
    }
    indices.resize_uninitialized(0);
    HeightMeshBVBuild build{vertices, sourceIndices, indices, nodes, items.data(), leafSize};
    SubdivideHeightMeshBVNode(build, 0, static_cast<int>(triangleCount));
    return true;
}

bool IsHeightMeshConsistent(const HeightMeshData& mesh)
{
    if (mesh.m_Indices.size() % 3 != 0)
        return false;
    const int64_t vertexCount = static_cast<int64_t>(mesh.m_Vertices.size());
    for (int32_t index : mesh.m_Indices)
    {
        if (index < 0 || index >= vertexCount)
            return false;
    }
    return IsHeightMeshNodeArrayConsistent(mesh, static_cast<int64_t>(mesh.m_Indices.size() / 3));
}

HeightMeshQuery::HeightMeshQuery() : m_Surfaces(kMemAI), m_Reach(0.0f), m_Radius(0.0f)
{
}

HeightMeshQuery::~HeightMeshQuery() = default;

void HeightMeshQuery::SetParameters(float reach, float radius)
{
    m_Reach = reach;
    m_Radius = radius > kMinimumSamplingRadius ? radius : kMinimumSamplingRadius;
}

void HeightMeshQuery::AddSurface(int32_t surfaceID, const dynamic_array<HeightMeshData>* heightMeshes,
                                 const dynamic_array<HeightmapData>* heightmaps, const char* assetName)
{
    const bool noMeshes = heightMeshes == nullptr || heightMeshes->empty();
    const bool noHeightmaps = heightmaps == nullptr || heightmaps->empty();
    if (noMeshes && noHeightmaps)
        return;

    size_t at = 0;
    while (at < m_Surfaces.size() && m_Surfaces[at].id < surfaceID)
        ++at;
    if (at == m_Surfaces.size() || m_Surfaces[at].id != surfaceID)
    {
        Surface added{surfaceID, nullptr, nullptr, dynamic_array<uint8_t>(kMemAI)};
        m_Surfaces.insert(m_Surfaces.begin() + at, std::move(added));
        if (at >= m_Surfaces.size() || m_Surfaces[at].id != surfaceID)
            return;  // out of memory, reported by the allocator
    }
    Surface& surface = m_Surfaces[at];
    surface.heightMeshes = heightMeshes;
    surface.heightmaps = heightmaps;
    const size_t meshCount = noMeshes ? 0 : heightMeshes->size();
    surface.usableMeshes.resize_uninitialized(meshCount);
    bool reported = false;
    for (size_t mesh = 0; mesh < surface.usableMeshes.size(); ++mesh)
    {
        const bool usable = IsHeightMeshConsistent((*heightMeshes)[mesh]);
        surface.usableMeshes[mesh] = usable ? 1 : 0;
        if (!usable && !reported)
        {
            char message[512];
            snprintf(message, sizeof(message), kHeightMeshInconsistentMessage, assetName != nullptr ? assetName : "");
            EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
            reported = true;
        }
    }
}

void HeightMeshQuery::RemoveSurface(int32_t surfaceID)
{
    for (size_t at = 0; at < m_Surfaces.size(); ++at)
    {
        if (m_Surfaces[at].id == surfaceID)
        {
            m_Surfaces.erase(m_Surfaces.begin() + at);
            return;
        }
    }
}

bool HeightMeshQuery::SampleMeshes(const Vector3f& position, float limit, float* best) const
{
    const float r = m_Radius;
    const HeightSampleBox box{position.x - r, position.x + r, position.z - r, position.z + r, limit};
    for (const Surface& surface : m_Surfaces)
    {
        for (size_t mesh = 0; mesh < surface.usableMeshes.size(); ++mesh)
        {
            if (surface.usableMeshes[mesh] != 0)
                SampleHeightMesh((*surface.heightMeshes)[mesh], box, position.x, position.z, r, best);
        }
    }
    return HasHeightResult(*best);
}

bool HeightMeshQuery::SampleTerrains(const Vector3f& position, float limit, float* best) const
{
    const HeightMeshTerrainSampler sampler = g_HeightMeshTerrainSampler;
    if (sampler == nullptr)
        return false;
    for (const Surface& surface : m_Surfaces)
    {
        if (surface.heightmaps == nullptr)
            continue;
        for (const HeightmapData& heightmap : *surface.heightmaps)
        {
            float height;
            if (sampler(heightmap.terrainData, heightmap.position, position, &height))
                AcceptHeight(height, limit, best);
        }
    }
    return HasHeightResult(*best);
}

bool HeightMeshQuery::SetPositionHeight(Vector3f& position) const
{
    if (m_Surfaces.empty())
        return false;
    const float limit = position.y + m_Reach;
    float meshBest = -std::numeric_limits<float>::infinity();
    float terrainBest = -std::numeric_limits<float>::infinity();
    const bool fromMesh = SampleMeshes(position, limit, &meshBest);
    const bool fromTerrain = SampleTerrains(position, limit, &terrainBest);
    float chosen;
    if (fromMesh && fromTerrain)
        chosen = std::fabs(limit - meshBest) <= std::fabs(limit - terrainBest) ? meshBest : terrainBest;
    else if (fromMesh)
        chosen = meshBest;
    else if (fromTerrain)
        chosen = terrainBest;
    else
        return false;
    position.y = chosen;
    return true;
}

bool HeightMeshQuery::GetMeshHeight(const Vector3f& position, float* height) const
{
    float best = -std::numeric_limits<float>::infinity();
    if (SampleMeshes(position, position.y, &best))
    {
        *height = best;
        return true;
    }
    *height = position.y;
    return false;
}

bool HeightMeshQuery::GetTerrainHeight(const Vector3f& position, float* height) const
{
    *height = position.y;
    if (g_HeightMeshTerrainSampler == nullptr || m_Surfaces.empty())
        return false;
    float best = -std::numeric_limits<float>::infinity();
    if (!SampleTerrains(position, position.y, &best))
        return false;
    *height = best;
    return true;
}

int ClipPolygonByPlane(const Vector3f* input, int count, Vector3f* output, const Vector3f& normal, float offset)
{
    if (count <= 0)
        return 0;
    int emitted = 0;
    const Vector3f* previous = &input[count - 1];
    float previousSide = previous->x * normal.x + previous->y * normal.y + previous->z * normal.z + offset;
    for (int j = 0; j < count; ++j)
    {
        const Vector3f& current = input[j];
        const float side = current.x * normal.x + current.y * normal.y + current.z * normal.z + offset;
        const bool previousInside = previousSide >= 0.0f;
        const bool currentInside = side >= 0.0f;
        if (previousInside != currentInside)
        {
            const float t = previousSide / (previousSide - side);
            output[emitted++] = *previous + (current - *previous) * t;
        }
        if (currentInside)
            output[emitted++] = current;
        previous = &current;
        previousSide = side;
    }
    return emitted;
}

bool ClipTriangleMaxHeightInSquare(float x, float z, float r, const Vector3f& a, const Vector3f& b, const Vector3f& c,
                                   float* height)
{
    Vector3f first[7] = {a, b, c};
    Vector3f second[6];
    int count = 3;
    count = ClipPolygonByPlane(first, count, second, Vector3f(1.0f, 0.0f, 0.0f), -(x - r));
    if (count < 3)
        return false;
    count = ClipPolygonByPlane(second, count, first, Vector3f(-1.0f, 0.0f, 0.0f), x + r);
    if (count < 3)
        return false;
    count = ClipPolygonByPlane(first, count, second, Vector3f(0.0f, 0.0f, 1.0f), -(z - r));
    if (count < 3)
        return false;
    count = ClipPolygonByPlane(second, count, first, Vector3f(0.0f, 0.0f, -1.0f), z + r);
    if (count < 3)
        return false;
    float top = first[0].y;
    for (int v = 1; v < count; ++v)
        top = first[v].y > top ? first[v].y : top;
    *height = top;
    return true;
}
