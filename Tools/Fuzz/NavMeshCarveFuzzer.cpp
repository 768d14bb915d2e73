// libFuzzer target of the tile rebuild: the baked blob comes from an asset file and the shapes from
// obstacle values scripts set unclamped, so any bytes must give a status without touching memory
// outside the blob, and any blob it writes must be one the mesh accepts. Input: one byte of shape
// count (0 to 4), that many raw NavMeshCarveShape records, then the tile blob.

#include "Runtime/Navigation/NavMesh/Carving/NavMeshCarveTile.h"
#include "Runtime/Navigation/NavMesh/NavMesh.h"
#include "Runtime/Navigation/NavMesh/NavMeshAllocation.h"
#include "Tools/Fuzz/NavFuzzAllocation.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool hooked = false;
    if (!hooked)
    {
        NavFuzz::InstallAllocationHooks();
        hooked = true;
    }
    if (size < 1)
        return 0;
    const size_t shapeCount = data[0] % 5;
    const size_t shapeBytes = shapeCount * sizeof(NavMeshCarveShape);
    if (size < 1 + shapeBytes)
        return 0;
    std::vector<NavMeshCarveShape> shapes(shapeCount);
    if (shapeBytes > 0)
        std::memcpy(shapes.data(), data + 1, shapeBytes);
    // The blob in a 4-aligned copy, as the asset reader keeps it.
    const size_t blobSize = size - 1 - shapeBytes;
    std::vector<uint32_t> words((blobSize + 3) / 4 + 1);
    std::memcpy(words.data(), data + 1 + shapeBytes, blobSize);
    const uint8_t* blob = reinterpret_cast<const uint8_t*>(words.data());

    uint8_t* output = nullptr;
    int32_t outSize = 0;
    const int32_t status = RebuildCarvedTile(&output, &outSize, blob, int32_t(blobSize), int32_t(shapeCount), shapes.data(), 2.0f, 0.5f, 16.0f);
    if (status < 0 || status > 2)
        std::abort();
    if (output != nullptr)
    {
        // A written blob must be sound, and is read back through the mesh once.
        if (status != kNavMeshCarveRebuilt || !NavMesh::IsTileDataValid(output, outSize))
            std::abort();
        NavMeshParams params;
        params.tileSize = 16.0f;
        params.walkableHeight = 2.0f;
        params.walkableRadius = 0.5f;
        params.walkableClimb = 0.5f;
        params.cellSize = 0.1f;
        NavMesh* mesh = AllocNavMesh();
        if (mesh != nullptr && NavMeshStatusSucceeded(mesh->Init(params)))
        {
            NavMeshPolyRef ref = 0;
            if (NavMeshStatusFailed(mesh->AddTile(output, outSize, kNavMeshTileFreeData, 1, &ref)))
                NavFree(output);
            output = nullptr;
        }
        DestroyNavMesh(mesh);
        NavFree(output);
    }
    return 0;
}
