#pragma once
// What the navigation core's tests and benchmarks share: allocation hooks over the memory manager
// (the labels and alignment the navigation runtime uses) that count live blocks and can be told to
// fail, and meshes built from the fixture writer's quad grids.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Navigation/NavMesh/NavMesh.h"
#include "Runtime/Navigation/NavMesh/NavMeshAllocation.h"
#include "Tools/NavMeshDataWriter/NavMeshDataWriter.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace NavMeshTesting
{
struct HookCounters
{
    int64_t allocations = 0;
    int64_t frees = 0;
    int64_t temporaryAllocations = 0;
    // Allocations (regular and reallocations) still allowed before each answers null; -1: no limit.
    int64_t allowed = -1;
};

inline HookCounters& Counters()
{
    static HookCounters counters;
    return counters;
}

inline bool TakeAllowance()
{
    HookCounters& c = Counters();
    if (c.allowed == 0)
        return false;
    if (c.allowed > 0)
        --c.allowed;
    return true;
}

inline void* TestAlloc(size_t size)
{
    if (!TakeAllowance())
        return nullptr;
    void* block = MallocWithLabel(size, 16, kMemAI, 0, __FILE__, __LINE__);
    if (block != nullptr)
        ++Counters().allocations;
    return block;
}
inline void TestFree(void* block)
{
    ++Counters().frees;
    FreeWithLabel(block, kMemAI);
}
inline void* TestTempAlloc(size_t size)
{
    ++Counters().temporaryAllocations;
    return MallocWithLabel(size, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
}
inline void TestTempFree(void* block)
{
    FreeWithLabel(block, kMemTempAlloc);
}
inline void* TestRealloc(void* block, size_t size)
{
    if (!TakeAllowance())
        return nullptr;
    void* grown = ReallocWithLabel(block, size, 16, kMemAI, 0, __FILE__, __LINE__);
    if (grown != nullptr && block == nullptr)
        ++Counters().allocations;
    return grown;
}

inline int64_t LiveBlocks()
{
    return Counters().allocations - Counters().frees;
}

// Installs the counting hooks for the scope; they are cleared again at its end.
class ScopedNavAllocationHooks
{
public:
    ScopedNavAllocationHooks()
    {
        Counters() = HookCounters();
        SetNavAllocationHooks(TestAlloc, TestFree, TestTempAlloc, TestTempFree, TestRealloc);
    }
    ~ScopedNavAllocationHooks() { SetNavAllocationHooks(nullptr, nullptr, nullptr, nullptr, nullptr); }
    ScopedNavAllocationHooks(const ScopedNavAllocationHooks&) = delete;
    ScopedNavAllocationHooks& operator=(const ScopedNavAllocationHooks&) = delete;
};

inline NavMeshParams MakeParams(float tileSize = 32.0f, float cellSize = 0.1f, float radius = 0.5f, float climb = 0.5f)
{
    NavMeshParams params;
    params.tileSize = tileSize;
    params.walkableHeight = 2.0f;
    params.walkableRadius = radius;
    params.walkableClimb = climb;
    params.cellSize = cellSize;
    return params;
}

// A mesh with the blobs it borrows: the blobs live as long as the fixture.
class MeshFixture
{
public:
    explicit MeshFixture(const NavMeshParams& params = MakeParams())
    {
        m_Mesh = AllocNavMesh();
        if (m_Mesh != nullptr)
            m_Mesh->Init(params);
    }
    ~MeshFixture() { DestroyNavMesh(m_Mesh); }
    MeshFixture(const MeshFixture&) = delete;
    MeshFixture& operator=(const MeshFixture&) = delete;

    NavMesh& Mesh() { return *m_Mesh; }

    NavMeshStatus Add(const std::vector<uint8_t>& blob, int32_t surfaceId = 1, NavMeshPolyRef* tileRef = nullptr)
    {
        m_Blobs.push_back(std::make_unique<std::vector<uint8_t>>(blob));
        std::vector<uint8_t>& kept = *m_Blobs.back();
        return m_Mesh->AddTile(kept.data(), int32_t(kept.size()), 0, surfaceId, tileRef);
    }
    NavMeshStatus AddGrid(const NavMeshQuadGridOptions& options, int32_t surfaceId = 1, NavMeshPolyRef* tileRef = nullptr)
    {
        return Add(WriteNavMeshTile(BuildNavMeshQuadGridTile(options)), surfaceId, tileRef);
    }

private:
    NavMesh* m_Mesh;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> m_Blobs;
};

// quadsX x quadsZ quads of quadSize at tile (tileX, tileY) of a mesh whose tiles are tileSize wide.
inline NavMeshQuadGridOptions QuadGrid(int quadsX, int quadsZ, float quadSize = 1.0f, int32_t tileX = 0, int32_t tileY = 0,
                                       float tileSize = 32.0f)
{
    NavMeshQuadGridOptions options;
    options.tileX = tileX;
    options.tileY = tileY;
    options.quadsX = quadsX;
    options.quadsZ = quadsZ;
    options.quadSize = quadSize;
    options.origin = Vector3f(float(tileX) * tileSize, 0.0f, float(tileY) * tileSize);
    return options;
}
} // namespace NavMeshTesting
