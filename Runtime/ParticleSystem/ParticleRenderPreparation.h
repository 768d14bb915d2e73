#pragma once
// What the renderer prepares before the geometry jobs write particle vertices: the draw order of
// the particles (by depth or by age) and, for mesh particles, the choice of mesh per particle and
// the cut into draws that fit 16-bit indices.
//
// BuildMeshBatches: main thread, after the update jobs were synchronised. SortParticles: inside a
// geometry job, reading the streams and writing only the caller's scratch array.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class Camera;
class ParticleSystem;
class ParticleSystemRenderer;
struct MeshParticleBatches;
struct ParticleGeometryModules;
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

// The renderer's scratch arrays of drawing values, each with room for the particle count rounded
// up to a multiple of 4: colours, sizes x, and sizes y and z, which are filled only when the
// storage keeps 3D sizes (null otherwise), and the texture-sheet positions (16-byte aligned; null
// when the job keeps none).
struct ParticleRenderArrays
{
    uint32_t* colors;
    float* sizeX;
    float* sizeY;
    float* sizeZ;
    float* sheetPositions = nullptr;
};

// The vertex ceiling of one mesh batch, so that every index of a draw fits 16 bits.
inline constexpr uint32_t kMeshParticleBatchVertexLimit = 65534;
// Eight batches of the ceiling: the most mesh-particle vertices one renderer draws.
inline constexpr int32_t kMeshParticleVertexLimit = 524280;
// The per-particle random offset of the mesh choice (the seed minus 1135456673).
inline constexpr uint32_t kMeshChoiceRandomOffset = 0u - 1135456673u;

// Bits of the render flags (the top byte of ParticleRenderJobData::tileWord).
enum ParticleRenderFlags : uint32_t
{
    kParticleRenderUVChannelMask = 0x0Fu,
    kParticleRenderFrameArray = 0x10u,
    kParticleRenderFlipUV = 0x20u,
    kParticleRenderUniformRotation = 0x40u,
    // Set by the geometry set-up for mesh particles of a system not simulated in world space.
    kParticleRenderLocalMeshes = 0x80u,
};

// The camera-dependent part of one renderer's geometry job for one camera, and what the job derives
// from it before writing vertices. The geometry set-up allocates the record and copies the
// renderer's settings into it; PrepareJobData fills the camera part on the main thread and
// PrepareGeometryInJob the rest inside the job.
struct ParticleRenderJobData
{
    Matrix4x4f viewMatrix;
    Matrix4x4f cameraToWorld;
    // The identity for world-space systems, else the system's simulation matrix.
    Matrix4x4f particleToWorld;
    Matrix4x4f particleToView;
    // The transform's world rotation alone.
    Matrix4x4f systemRotation;
    // The camera's velocity in world space, turned into view space by the job.
    Vector3f cameraVelocity;
    // Bits 0-11 texture-sheet tiles in x, 12-23 in y, 24-31 the render flags.
    uint32_t tileWord;
    // View depth = a x + b y + c z + d of a particle at (x, y, z).
    float depthPlane[4];
    // Perspective size limits per unit of (negative) view depth; 0 for orthographic cameras.
    float minSizeFactor;
    float maxSizeFactor;
    // Orthographic size limits in world units; 0 for perspective cameras.
    float minSizeOrtho;
    float maxSizeOrtho;
    float tileCount;
    float tileScaleX;
    float tileScaleY;
    Vector3f basisA;
    Vector3f basisB;
    float cornerNormalWeight;
    Vector3f facingNormal;
    Vector3f systemScale;
    // The renderer settings the job reads, as copied by the geometry set-up.
    uint16_t renderMode;
    uint16_t sortMode;
    float normalDirection;
};

inline uint32_t ParticleRenderFlagsOf(uint32_t tileWord)
{
    return tileWord >> 24;
}

// The camera part of the job record: matrices, depth plane, size limits (a minimum that is not
// finite becomes 0, a maximum -1), the camera's velocity, the system's scale and the texture-sheet
// tiles; the render flags stay. farPlaneWidth is the world width of the camera's pixel viewport at
// its far plane. Mesh particles get their axis stream.
void PrepareJobData(ParticleSystemRenderer& renderer, ParticleSystem& system, Camera& camera,
                    const Matrix4x4f& viewMatrix, float farPlaneWidth, ParticleStreams& streams,
                    ParticleRenderJobData& job);
// Inside the geometry job, before vertices are written: the camera velocity into view space, the
// sort (into sortItems, room for ParticleSortCapacity of the count) when a sort mode is set, the
// tile scales, the quad basis, the normal bending and render flags 0-6. withFrameArray says that
// the job keeps a texture-sheet frame per particle.
void PrepareGeometryInJob(const ParticleGeometryModules& modules, ParticleSortItem* sortItems,
                          const ParticleStreams& streams, bool withFrameArray, ParticleRenderJobData& job);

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
// The mesh of a particle whose random value (0 to 1) is r, among meshCount meshes: the first k with
// k/m <= r <= (k + 1)/m, mesh 0 when none fits or there is at most one. The batches and the geometry
// job both choose through it, so that the job fills exactly the room the batches counted.
uint32_t ParticleMeshForRandom(float r, uint32_t meshCount);
// The mesh a particle of this seed takes among meshCount meshes.
uint32_t ChooseParticleMesh(uint32_t seed, uint32_t meshCount);
