// libFuzzer target of the navigation mesh: tile blobs come from asset files and from the carving
// rebuild, and a damaged one must be refused by AddTile or, once accepted, answer every query
// without touching memory outside its sections, dividing by zero into an index or hanging. Each
// input is one blob: converted between byte orders (on a copy), added to a mesh, queried (nearest
// polygon, ray, slide, neighbourhood, walls, wall distance, a path search with its corners, an
// off-mesh connection over it) and removed again.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Navigation/NavMesh/NavMesh.h"
#include "Runtime/Navigation/NavMesh/NavMeshAllocation.h"
#include "Runtime/Navigation/NavMesh/NavMeshQuery.h"
#include "Tools/Fuzz/NavFuzzAllocation.h"

#include <cstring>
#include <vector>

namespace
{
void NavFuzzQueryTile(NavMesh& mesh, NavMeshPolyRef tileRef)
{
    const NavMeshTile* tile = mesh.GetTileFromRef(tileRef);
    if (tile == nullptr || tile->header->polyCount == 0)
        return;
    const NavMeshTileHeader& header = *tile->header;
    const Vector3f lo(header.bmin[0], header.bmin[1], header.bmin[2]);
    const Vector3f hi(header.bmax[0], header.bmax[1], header.bmax[2]);
    const Vector3f centre = (lo + hi) * 0.5f;
    const Vector3f extents = (hi - lo) * 0.5f + Vector3f(1.0f, 1.0f, 1.0f);

    NavMeshQuery* query = NavMeshQuery::Create(&mesh, 256);
    if (query == nullptr)
        return;
    NavMeshQueryFilter filter;
    NavMeshPolyRef start = 0;
    Vector3f startPos;
    query->FindNearestPolygon(centre, extents, filter, &start, &startPos);
    if (start != 0)
    {
        NavMeshPolyRef visited[32];
        int count = 0;
        NavMeshRaycastHit hit;
        query->Raycast(start, startPos, hi, filter, &hit, visited, &count, 32);
        Vector3f moved;
        query->MoveAlongSurface(start, startPos, lo, filter, &moved, visited, &count, 32);
        NavMeshPolyRef parents[32];
        query->FindLocalNeighbourhood(start, startPos, (hi.x - lo.x) * 0.25f, filter, visited, parents, &count, 32);
        float segments[32 * 6];
        query->GetPolygonWallSegments(start, filter, segments, visited, &count, 32);
        float distance;
        Vector3f hitPos, hitNormal;
        query->FindDistanceToWall(start, startPos, filter, &distance, &hitPos, &hitNormal, nullptr);

        const NavMeshPolyRef end = tileRef | NavMeshPolyRef(header.polyCount - 1);
        Vector3f endPos;
        query->ClosestPointOnPolygonBoundary(end, hi, &endPos);
        if (NavMeshStatusInProgress(query->InitPathSearch(start, end, startPos, endPos, &filter)))
            query->UpdatePathSearch(1000, nullptr);
        int pathCount = 0;
        NavMeshPolyRef path[256];
        if (!NavMeshStatusFailed(query->FinalizePathSearch(&pathCount)) && !NavMeshStatusFailed(query->CopyPath(path, &pathCount, 256)) &&
            pathCount > 0)
        {
            Vector3f corners[16];
            uint8_t flags[16];
            NavMeshPolyRef refs[16];
            int cornerCount = 0;
            query->FindCorners(startPos, endPos, path, pathCount, corners, flags, refs, &cornerCount, 16);
        }
    }
    NavMeshQuery::Destroy(query);

    NavMeshOffMeshConnectionParams params = {};
    params.startPos = lo;
    params.endPos = hi;
    params.costOverride = -1.0f;
    params.direction = 1;
    params.flags = 1;
    const NavMeshPolyRef connection = mesh.AddOffMeshConnection(params);
    if (connection != 0)
        mesh.RemoveOffMeshConnection(connection);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    (void)argc;
    (void)argv;
    InitializeMainThreadAllocators();
    NavFuzz::InstallAllocationHooks();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (16u << 20))
        return 0;
    // Copies: the mesh reads a blob in place, 4-aligned, and the conversions write theirs.
    std::vector<uint8_t> swapped(data, data + size);
    if (dtNavMeshHeaderSwapEndian(swapped.data(), swapped.size()))
        dtNavMeshDataSwapEndian(swapped.data(), swapped.size());
    dtNavMeshDataSwapEndian(swapped.data(), swapped.size());

    std::vector<uint8_t> blob(data, data + size);
    NavMesh mesh;
    NavMeshParams params = {32.0f, 2.0f, 0.5f, 0.5f, 0.1f};
    if (NavMeshStatusFailed(mesh.Init(params)))
        return 0;
    NavMeshPolyRef tileRef = 0;
    if (NavMeshStatusFailed(mesh.AddTile(blob.data(), int32_t(blob.size() > 0x7FFFFFFF ? 0x7FFFFFFF : blob.size()), 0, 1, &tileRef)))
        return 0;
    NavFuzzQueryTile(mesh, tileRef);
    mesh.RemoveTile(tileRef, nullptr, nullptr);
    return 0;
}
