#pragma once
// Heightmap: the height store of one TerrainData. A square grid of signed 16-bit samples (v / 32766
// is the normalised height), the world scale, and two per-patch tables for level of detail: the
// geometric error of every patch of every level and its minimum and maximum height. It answers the
// height, normal and bounds queries, applies height edits (with the level-of-detail refresh at once
// or delayed) and owns the physics height field that terrain colliders use, made through the
// physics module's interface (no field without a module).
//
// Sample (x, z) is element x x height + z. A patch spans 16 x 16 sample steps at its level's
// spacing 2^level; the tables hold the patches level by level, finest first.
//
// Main thread, except that the size is read by the base-map generation on the loading thread.

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class Object;
class PhysicsMeshShape;
class TerrainData;
struct Vector2f;

// A terrain collider's link in the heightmap's collider list; colliders link and unlink their own
// nodes, the heightmap only walks the list and, when it goes, unlinks them all.
struct TerrainColliderNode
{
    TerrainColliderNode* previous = nullptr;
    TerrainColliderNode* next = nullptr;
    Object* owner = nullptr;
};

// The terrain collider's shape rebuild (argument 0: no rigid body), installed by the terrain
// physics module; null: colliders are not told.
typedef void (*TerrainColliderShapeRebuild)(Object& collider);
void SetTerrainColliderShapeRebuild(TerrainColliderShapeRebuild rebuild);

// What the neighbour lookups read of a terrain renderer: its four neighbours (-x, +x, -z, +z) and
// the instance id of its terrain data.
struct TerrainNeighborLinks
{
    const TerrainNeighborLinks* m_LeftNeighbor = nullptr;
    const TerrainNeighborLinks* m_RightNeighbor = nullptr;
    const TerrainNeighborLinks* m_BottomNeighbor = nullptr;
    const TerrainNeighborLinks* m_TopNeighbor = nullptr;
    int32_t m_TerrainDataID = 0;
};

class Heightmap
{
public:
    explicit Heightmap(TerrainData* owner);
    // Unlinks the colliders, releases the physics height field, frees the arrays.
    ~Heightmap();
    Heightmap(const Heightmap&) = delete;
    Heightmap& operator=(const Heightmap&) = delete;

    // Version 2: "m_Heights" (aligned), "m_PrecomputedError", "m_MinMaxPatchHeights", "m_Width",
    // "m_Height", "m_Thickness", "m_Levels", "m_Scale". Data of stored version 1 gets fresh tables.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeName() { return "Heightmap"; }

    TerrainData* m_Owner;
    dynamic_array<int16_t> m_Heights;
    dynamic_array<float> m_PrecomputedError;
    dynamic_array<float> m_MinMaxPatchHeights;
    // The head of the collider list: a node without an owner.
    TerrainColliderNode m_Colliders;
    int32_t m_Width;
    int32_t m_Height;
    int32_t m_Levels;
    float m_Thickness;
    Vector3f m_Scale;
    PhysicsMeshShape* m_PhysicsHeightfield;
};

// The largest value a write stores: 1.0 in normalised height.
enum { kHeightmapMaxSample = 32766 };

// Queries.
Vector3f HeightmapGetSize(const Heightmap& heightmap);
// The clamped sample in world units.
float HeightmapGetHeight(const Heightmap& heightmap, int x, int z);
// Normalised heights of the block, z-major: output[j x countX + i] = sample (xBase + i, zBase + j).
void HeightmapGetHeights(const Heightmap& heightmap, int xBase, int zBase, int countX, int countZ, float* output);
// Diagonal-split bilinear height in world units at normalised (x, z); inline, since detail
// meshes, trees and height queries call it per point.
[[gnu::always_inline]] inline float HeightmapGetInterpolatedHeight(const Heightmap& heightmap, float x, float z);
Vector3f HeightmapComputeSampleNormal(const Heightmap& heightmap, int x, int z);
Vector3f HeightmapGetInterpolatedNormal(const Heightmap& heightmap, float x, float z);
// Degrees; 0 for flat ground.
float HeightmapGetSteepness(const Heightmap& heightmap, float x, float z);
// The resolution HeightmapSetResolution would choose for the request.
int HeightmapGetAdjustedSize(int requested);
int HeightmapGetPatchIndex(const Heightmap& heightmap, int px, int pz, int level);
// The patch's error in world units.
float HeightmapGetPatchError(const Heightmap& heightmap, int px, int pz, int level);
AABB HeightmapGetPatchBounds(const Heightmap& heightmap, int px, int pz, int level);
// The normalised error of a patch above level 0 against its coarse bilinear cells.
float HeightmapComputeMaximumHeightError(const Heightmap& heightmap, int px, int pz, int level);
// The sample height in world units, continued into the renderer's neighbours when (x, z) lies off
// this heightmap.
float HeightmapGetHeightAcrossNeighbors(const Heightmap& heightmap, int x, int z, const TerrainNeighborLinks* renderer);
Vector3f HeightmapComputeNormalAcrossNeighbors(const Heightmap& heightmap, int x, int z,
                                               const TerrainNeighborLinks* renderer);
// 17 x 17 vertices of the patch (row along x outer); each stream advances by its own stride. Null
// streams are skipped.
void HeightmapFillPatchVertices(const Heightmap& heightmap, Vector3f* positions, size_t positionStride, Vector3f* normals,
                                size_t normalStride, Vector2f* uvs, size_t uvStride, int px, int pz, int level,
                                const TerrainNeighborLinks* renderer);
void HeightmapFillPatchPositions(const Heightmap& heightmap, Vector3f* positions, size_t positionStride, int px, int pz,
                                 int level);
// Created on first use; null without a physics module or memory for the samples.
PhysicsMeshShape* HeightmapGetPhysicsHeightfield(Heightmap& heightmap);

// Edits.
// source[j x countX + i] is the new normalised height of (xBase + i, zBase + j); samples off the
// grid are not stored. Notifies the owner with 4 when delayed, else 1.
void HeightmapSetHeights(Heightmap& heightmap, int xBase, int zBase, int countX, int countZ, const float* source,
                         bool delayLOD);
// All heights and tables become zeros of the adjusted size; notifies with 1.
void HeightmapSetResolution(Heightmap& heightmap, int requested);
void HeightmapSetSize(Heightmap& heightmap, const Vector3f& size);
void HeightmapSetThickness(Heightmap& heightmap, float thickness);
// Recomputes the patches whose error a delayed edit left pending; output gets their indices.
void HeightmapApplyDelayedLOD(Heightmap& heightmap, dynamic_array<int>& output);
void HeightmapRecomputePatches(Heightmap& heightmap, int xBase, int zBase, int countX, int countZ, bool delay);
void HeightmapUpdatePatchMinMax(Heightmap& heightmap, int px, int pz, int level);
// Levels outside 1..11 reset the heightmap to 33 x 33 zeros (logged); then sizes follow the levels
// and damaged sample or table counts are rebuilt.
void HeightmapCheckConsistency(Heightmap& heightmap);
// Creates (or re-creates) the physics height field, then tells the colliders.
void HeightmapInitPhysics(Heightmap& heightmap);
void HeightmapNotifyColliders(Heightmap& heightmap);

[[gnu::always_inline]] inline float HeightmapGetInterpolatedHeight(const Heightmap& heightmap, float x, float z)
{
    // Every field is read before the empty test, so that a caller's loop over many points can keep
    // them, and the grid steps as floats, out of the loop instead of reloading them per point.
    const int16_t* heights = heightmap.m_Heights.data();
    const bool empty = heightmap.m_Heights.empty();
    const int width = heightmap.m_Width;
    const int height = heightmap.m_Height;
    const float scaleY = heightmap.m_Scale.y;
    const float stepsX = static_cast<float>(width - 1);
    const float stepsZ = static_cast<float>(height - 1);
    if (empty)
        return 0.0f;
    const float fx = x * stepsX;
    const float fz = z * stepsZ;
    const int ix = static_cast<int>(fx);
    const int iz = static_cast<int>(fz);
    const float tx = fx - static_cast<float>(ix);
    const float tz = fz - static_cast<float>(iz);
    auto clamp = [](int value, int high) { return value < 0 ? 0 : (value > high ? high : value); };
    // The largest grid, 32769 x 32769 samples, keeps every index inside 32 bits.
    const int x0 = clamp(ix, width - 1) * height;
    const int x1 = clamp(ix + 1, width - 1) * height;
    const int z0 = clamp(iz, height - 1);
    const int z1 = clamp(iz + 1, height - 1);
    // The cell splits along its diagonal; each triangle uses the two diagonal corners and one of
    // the other two. The corner and the order of the two edges are picked by arithmetic, not by a
    // branch: a random point's side is a coin flip the processor would mispredict half the time.
    // The sums are the same ones in the same order, so the result keeps its bits.
    const int upper = tx > tz ? 1 : 0;
    const int cornerIndex = x0 + z1 + upper * ((x1 + z0) - (x0 + z1));
    const float h00 = static_cast<float>(heights[x0 + z0]) * scaleY / 32766.0f;
    const float h11 = static_cast<float>(heights[x1 + z1]) * scaleY / 32766.0f;
    const float corner = static_cast<float>(heights[cornerIndex]) * scaleY / 32766.0f;
    // Upper: h00 + (h10 - h00) tx + (h11 - h10) tz; lower: h00 + (h11 - h01) tx + (h01 - h00) tz.
    const float edges[2] = {h11 - corner, corner - h00};
    const float alongX = edges[upper];
    const float alongZ = edges[1 - upper];
    return h00 + alongX * tx + alongZ * tz;
}
