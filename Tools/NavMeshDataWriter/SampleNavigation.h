#pragma once
// The sample scene's navigation, shared by the sample data folder's writer and the tests that load
// its first scene. "SampleNavMesh": four 8 x 8 one-quad tiles (columns and rows -1 and 0) covering x
// and z from -8 to 8 at height -0.5, baked for agents of radius 0.25 (height 2, climb 0.4, cells of
// 1/6, tiles of 8), named by the scene's NavMeshSettings. "Agent": "SampleCube" with
// "SampleMaterial" at kSampleAgentStart scaled kSampleAgentScale, whose NavMeshAgent stands
// kSampleAgentBaseOffset local units above its base point, so that the base point lies on the
// ground. Sent to kSampleAgentDestination, it arrives with its transform at kSampleAgentArrival,
// facing +x.
#include "Runtime/Navigation/NavMesh/NavMeshTypes.h"
#include "Tools/NavMeshDataWriter/NavMeshDataWriter.h"

#include <cstdint>
#include <vector>

inline constexpr const char* kSampleNavMeshName = "SampleNavMesh";
inline constexpr const char* kSampleAgentName = "Agent";
inline constexpr float kSampleNavMeshGroundY = -0.5f;
inline constexpr float kSampleAgentStart[3] = {-2.0f, 0.0f, -2.0f};
inline constexpr float kSampleAgentScale = 0.5f;
inline constexpr float kSampleAgentBaseOffset = 1.0f;
inline constexpr float kSampleAgentDestination[3] = {0.0f, -0.5f, -2.0f};
inline constexpr float kSampleAgentArrival[3] = {0.0f, 0.0f, -2.0f};
// "Carve Box": a carving NavMeshObstacle box without a renderer standing on the ground at
// kSampleCarveBoxPosition with half sizes kSampleCarveBoxExtents, away from the agent's way. Once it
// has carved (the frame after the scene's first), a path from kSampleCarvePathStart to
// kSampleCarvePathEnd bends around it instead of running straight.
inline constexpr const char* kSampleCarveBoxName = "Carve Box";
inline constexpr float kSampleCarveBoxPosition[3] = {3.0f, 0.0f, 3.0f};
inline constexpr float kSampleCarveBoxExtents[3] = {0.5f, 0.5f, 1.5f};
inline constexpr float kSampleCarvePathStart[3] = {1.5f, -0.5f, 3.0f};
inline constexpr float kSampleCarvePathEnd[3] = {4.5f, -0.5f, 3.0f};

// The bake parameters "SampleNavMesh" was made with.
inline NavMeshParams SampleNavMeshParams()
{
    NavMeshParams params;
    params.tileSize = 8.0f;
    params.walkableHeight = 2.0f;
    params.walkableRadius = 0.25f;
    params.walkableClimb = 0.4f;
    params.cellSize = 1.0f / 6.0f;
    return params;
}

// The four tile blobs of "SampleNavMesh", row by row.
inline std::vector<std::vector<uint8_t>> SampleNavMeshTileBlobs()
{
    const float tileSize = SampleNavMeshParams().tileSize;
    std::vector<std::vector<uint8_t>> blobs;
    for (int32_t row = -1; row <= 0; ++row)
    {
        for (int32_t column = -1; column <= 0; ++column)
        {
            NavMeshQuadGridOptions quad;
            quad.tileX = column;
            quad.tileY = row;
            quad.quadSize = tileSize;
            quad.origin = Vector3f(float(column) * tileSize, kSampleNavMeshGroundY, float(row) * tileSize);
            blobs.push_back(WriteNavMeshTile(BuildNavMeshQuadGridTile(quad)));
        }
    }
    return blobs;
}
