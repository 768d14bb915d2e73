#pragma once
// What the renderer prepares before the geometry jobs write particle vertices: the draw order of
// the particles (by depth or by age) and, for mesh particles, the choice of mesh per particle and
// the cut into draws that fit 16-bit indices.
//
// BuildMeshBatches: main thread, after the update jobs were synchronised. SortParticles: inside a
// geometry job, reading the streams and writing only the caller's scratch array.

#include <cstdint>

struct Matrix4x4f;
class ParticleSystemRenderer;
struct MeshParticleBatches;
struct ParticleStreams;

enum ParticleSortMode : uint16_t
{
    kParticleSortNone = 0,
    kParticleSortByDepth = 1,
    kParticleSortYoungestFirst = 2,
    kParticleSortOldestFirst = 3,
};

struct ParticleSortItem
{
    uint32_t index;
    uint32_t key;
};

// The vertex ceiling of one mesh batch, so that every index of a draw fits 16 bits.
inline constexpr uint32_t kMeshParticleBatchVertexLimit = 65534;
// Eight batches of the ceiling: the most mesh-particle vertices one renderer draws.
inline constexpr int32_t kMeshParticleVertexLimit = 524280;
// The per-particle random offset of the mesh choice (the seed minus 1135456673).
inline constexpr uint32_t kMeshChoiceRandomOffset = 0u - 1135456673u;

// The count rounded up to whole groups of four: the room a sort array needs.
inline uint32_t ParticleSortCapacity(uint32_t count)
{
    return (count + 3u) & ~3u;
}

// Fills items[0 .. n) with (index, key) for the n particles of streams and orders them by key,
// largest first, then repeats the last item up to the next multiple of four; items has room for
// ParticleSortCapacity(n). Mode 1 keys the depth along the view direction (farthest first, those
// behind the camera last), 2 the remaining life (youngest first), 3 the age (oldest first); any
// other mode keeps the particles' own order. Returns the padded item count.
uint32_t SortParticles(const Matrix4x4f& particleToView, const Matrix4x4f& viewToParticle,
                       const ParticleStreams& streams, uint16_t sortMode, ParticleSortItem* items);
// The sort of SortParticles on its own: descending by key, not stable.
void SortParticleItems(ParticleSortItem* items, uint32_t count);

// The mesh particles of a system with n particles cut into at most eight batches of the renderer's
// leading usable cached meshes; references on those meshes' shared data are held for the jobs (and
// those held by the previous batches are dropped). Past eight batches a warning names the vertices
// asked for, and the particles behind the eighth batch are not drawn.
void BuildMeshBatches(ParticleSystemRenderer& renderer, MeshParticleBatches& batches, const ParticleStreams& streams);
// Drops the references the batches hold and empties them.
void ReleaseMeshBatches(MeshParticleBatches& batches);
// The mesh a particle of this seed takes among meshCount meshes; -1 when its value lies in none.
int32_t ChooseParticleMesh(uint32_t seed, uint32_t meshCount);
