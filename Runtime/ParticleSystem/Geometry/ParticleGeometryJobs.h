#pragma once
// The particle geometry of one camera: the visible particle renderers become up to three batches of
// geometry jobs on the graphics device (mesh particles, quads with the shared quad index list, and
// trails), each one reservation of the device's transient geometry filled by the jobs on the worker
// threads. Each renderer keeps the chunk and the offsets of its range, from which its render nodes
// draw. The records below travel from the main thread to the jobs; every scheduled record holds one
// reference on its system's particle storage (and on the meshes it draws), which the job drops, so
// that a system destroyed while its geometry is being written is torn down by the last job.
//
// ScheduleParticleGeometryJobs: main thread, after the particle update jobs were synchronised. The
// job functions: worker threads, one call per record, without locks.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/ParticleRenderPreparation.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"

#include <cstdint>

class Camera;
class Mesh;
class RendererBase;

// The renderer's settings from m_RenderMode to its fourth mesh, as the jobs read them.
struct ParticleRendererSettings
{
    uint16_t m_RenderMode;
    uint16_t m_SortMode;
    float m_MinParticleSize;
    float m_MaxParticleSize;
    float m_CameraVelocityScale;
    float m_VelocityScale;
    float m_LengthScale;
    float m_SortingFudge;
    float m_NormalDirection;
    // 1 world, 2 local, 3 facing, any other value the view.
    int32_t m_RenderAlignment;
    Vector3f m_Pivot;
    bool m_UseCustomVertexStreams;
    // The custom-stream switch the layout was built with.
    bool m_LayoutCustomStreams;
    int32_t m_VertexStreamMask;
    // The stream set of the vertex layout: what the writers write.
    int32_t m_LayoutStreamMask;
    uint16_t m_VertexStride;
    uint16_t m_TexCoordSetCount;
    Mesh* m_Meshes[ParticleSystemRenderer::kMaxMeshes];
};

// A copy of the renderer's settings, with local alignment forced for a system whose shape module
// aligns particles to their direction.
ParticleRendererSettings CopyParticleRendererSettings(const ParticleSystemRenderer& renderer, const ParticleSystem* system);

// The job-data record of a mesh or quad job: the camera part and what the job derives from it, the
// meshes (mesh mode only; one reference held on each mesh's shared data), the settings, and the
// storage and the nine modules (null storage for the shared quad index record).
struct ParticleGeometryJobRecord
{
    ParticleRenderJobData data;
    MeshParticleBatches meshTable;
    ParticleRendererSettings settings;
    ParticleStreams* streams;
    ParticleGeometryModules modules;
};

// The job-data record of a trail job.
struct alignas(16) ParticleTrailJobRecord
{
    ParticleStreams* streams;
    ParticleGeometryModules modules;
    // The view matrix for world-space trails of a local system, else the job's particle-to-camera.
    Matrix4x4f particleToCamera;
    Matrix4x4f cameraToWorld;
    Matrix4x4f particleSpaceToWorld;
    Vector3f systemScale;
    uint8_t sizeAffectsWidth;
    uint8_t inheritParticleColor;
    uint8_t meshMode;
    uint8_t worldSpaceTrails;
};

// One batch: a single block whose header names its device records and its job-data records
// (ParticleGeometryJobRecord or ParticleTrailJobRecord), and the device's batch handle. The device
// owns it from scheduling until ReleaseGeometryJobBatch.
struct ParticleGeometryBatch
{
    GeometryJobRecord* records;
    void* jobs;
    uint32_t handle;
};

// The vertex stream flags of a particle vertex, in the packed layout's order (position first, the
// tangent last), and their bytes.
enum ParticleVertexStream : uint32_t
{
    kParticleStreamPosition = 0x1,
    kParticleStreamNormal = 0x2,
    kParticleStreamTangent = 0x4,
    kParticleStreamColor = 0x8,
    kParticleStreamSheetUV = 0x10,
    kParticleStreamSheetNextFrame = 0x20,
    kParticleStreamCenterAndCorner = 0x40,
    kParticleStreamQuadSize = 0x80,
    kParticleStreamRotationAngles = 0x100,
    kParticleStreamWorldVelocity = 0x200,
    kParticleStreamAgeAndLifetime = 0x400,
    kParticleStreamCustomData1 = 0x800,
    kParticleStreamCustomData2 = 0x1000,
    kParticleStreamRandomValues = 0x2000,
    kParticleStreamAll = 0x3FFF,
};
// Position, normal, colour and one texture coordinate: the 36-byte standard vertex.
inline constexpr int32_t kParticleStandardStreams = 27;
inline constexpr uint32_t kParticleStandardVertexBytes = 36;
// The bytes one vertex of the stream set takes; bits past the known streams count nothing.
uint32_t ParticleVertexBytes(uint32_t streamMask);

// The most quads the shared index list serves; every index of it stays below 65536.
inline constexpr uint32_t kParticleSharedQuadLimit = 16384;
inline constexpr uint32_t kParticleTrailVertexBytes = 24;

// The per-job scratch arrays, one 16-byte aligned block with room for the count rounded up to four:
// colours, sizes (y and z alias x without 3D sizes), texture-sheet frames and the draw order (null
// when not wanted, all null for no particles).
struct ParticleGeometryScratch
{
    uint32_t* colors;
    float* sizeX;
    float* sizeY;
    float* sizeZ;
    float* sheetFrames;
    ParticleSortItem* sortOrder;
    void* block;
};
// False (and every array null) when the block cannot be had.
bool AllocateParticleGeometryScratch(ParticleGeometryScratch& scratch, uint32_t count, bool sheetFrames, bool sizes3D,
                                     bool sorted);
void FreeParticleGeometryScratch(ParticleGeometryScratch& scratch);
// Fills the scratch arrays and the job-derived part of the record (the core's preparation), then
// repeats the last particle's values into the padding, so that the last group of four reads defined
// values.
void PrepareParticleGeometryScratch(ParticleGeometryJobRecord& job, ParticleGeometryScratch& scratch);

// The visible particle renderers of one camera into geometry jobs: renderers already prepared this
// frame for equal camera inputs are skipped; the others are laid out and scheduled in one mesh, one
// quad and one trail batch, each ended before the next, and the device's fence is left with the
// particle updater.
void ScheduleParticleGeometryJobs(RendererBase** renderers, int count, Camera& camera, const Matrix4x4f& viewMatrix);

// The job of the mesh and quad batches: record i of the batch.
void ParticleGeometryJob(void* batch, unsigned index);
// The job of the trail batch.
void ParticleTrailGeometryJob(void* batch, unsigned index);
// The device's clean-up after the last job of a batch: frees the block.
void ReleaseGeometryJobBatch(void* batch);
// Writes quads 0 .. indexCount / 6 - 1 of the shared quad index list (0, 1, 2, 0, 2, 3 from 4j).
void WriteSharedQuadIndices(uint16_t* indices, uint32_t indexCount);
