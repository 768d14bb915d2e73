#pragma once
// Puts positions on the real ground: per loaded surface, the height meshes and terrain references
// of its navigation mesh asset, and one question over them: the highest ground under a small square
// around a position that lies strictly below the position's height plus the reach.
//
// The runtime makes one query, adds and removes surfaces on the main thread outside the crowd's
// update; lookups only read and may run on any number of threads at once. The arrays stay owned by
// the asset, which must not change them while its surface is added.
//
// Terrains are sampled through a hook that the navigation runtime installs over the object table and
// the terrain module; without one (or with no terrain module) only height meshes are used.

#include "Runtime/Navigation/NavMesh/HeightMeshData.h"

#include <cstdint>

// The ground height of the terrain whose data object has this instance id at the world position
// (x, z), its corner at the record's position; false when the object is not loaded, is no terrain or
// the position lies off it. Must not load anything.
typedef bool (*HeightMeshTerrainSampler)(int32_t terrainInstanceID, const Vector3f& corner, const Vector3f& position,
                                         float* height);
void SetHeightMeshTerrainSampler(HeightMeshTerrainSampler sampler);
HeightMeshTerrainSampler GetHeightMeshTerrainSampler();

class HeightMeshQuery
{
public:
    HeightMeshQuery();
    virtual ~HeightMeshQuery();
    HeightMeshQuery(const HeightMeshQuery&) = delete;
    HeightMeshQuery& operator=(const HeightMeshQuery&) = delete;

    // reach: how far above a position ground is still taken; radius: half the side of the sampled
    // square, never below 0.001 (also for a NaN).
    void SetParameters(float reach, float radius);
    float GetReach() const { return m_Reach; }
    float GetRadius() const { return m_Radius; }

    // Registers (or replaces) a surface's arrays; both empty registers nothing. A mesh that
    // contradicts its own model is left out whole, with one error naming the asset.
    void AddSurface(int32_t surfaceID, const dynamic_array<HeightMeshData>* heightMeshes,
                    const dynamic_array<HeightmapData>* heightmaps, const char* assetName = "");
    void RemoveSurface(int32_t surfaceID);
    int GetSurfaceCount() const { return static_cast<int>(m_Surfaces.size()); }

    // The ground below position.y + reach from meshes and terrains (the higher wins); on false the
    // position is untouched.
    bool SetPositionHeight(Vector3f& position) const;
    // Meshes only, below position.y itself; height is position.y on false.
    bool GetMeshHeight(const Vector3f& position, float* height) const;
    // Terrains only, below position.y itself; height is position.y on false.
    bool GetTerrainHeight(const Vector3f& position, float* height) const;

private:
    struct Surface
    {
        int32_t id;
        const dynamic_array<HeightMeshData>* heightMeshes;
        const dynamic_array<HeightmapData>* heightmaps;
        dynamic_array<uint8_t> usableMeshes;  // one flag per height mesh
    };

    bool SampleMeshes(const Vector3f& position, float limit, float* best) const;
    bool SampleTerrains(const Vector3f& position, float limit, float* best) const;

    // Ascending surface ids.
    dynamic_array<Surface> m_Surfaces;
    float m_Reach;
    float m_Radius;
};

// The highest y of the triangle's part inside the square [x - r, x + r] x [z - r, z + r]; false when
// nothing of it lies inside (a touch of the border counts as inside).
bool ClipTriangleMaxHeightInSquare(float x, float z, float r, const Vector3f& a, const Vector3f& b, const Vector3f& c,
                                   float* height);
// Keeps the part of the polygon where dot(v, normal) + offset >= 0; returns the output's vertex
// count (at most count + 1).
int ClipPolygonByPlane(const Vector3f* input, int count, Vector3f* output, const Vector3f& normal, float offset);
