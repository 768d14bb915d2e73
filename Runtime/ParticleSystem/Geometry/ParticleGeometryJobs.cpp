#include "Runtime/ParticleSystem/Geometry/ParticleGeometryJobs.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mesh/Asset/SharedMeshData.h"
#include "Runtime/ParticleSystem/Geometry/ParticleMeshVertices.h"
#include "Runtime/ParticleSystem/Geometry/ParticleQuadVertices.h"
#include "Runtime/ParticleSystem/Geometry/ParticleTrailGeometry.h"
#include "Runtime/ParticleSystem/Modules/TrailModule.h"
#include "Runtime/ParticleSystem/Modules/UVModule.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"

#include <cstring>
#include <new>

namespace ParticleGeometryJobsDetail
{
// Lists up to this many bytes (plus 3) live on the stack.
constexpr size_t kStackListBytes = 1996;
constexpr size_t kBatchAlignment = 16;

size_t RoundUp(size_t value, size_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

uint64_t RoundUp64(uint64_t value, uint64_t multiple)
{
    return multiple == 0 ? value : (value + multiple - 1) / multiple * multiple;
}

bool SameWords(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return memcmp(a.GetPtr(), b.GetPtr(), sizeof(float) * 16) == 0;
}

// A temporary array of pointers: on the stack when small, else from "TempAlloc".
template<class T>
class TempList
{
public:
    explicit TempList(size_t count) : m_Items(reinterpret_cast<T*>(m_Stack))
    {
        if (count * sizeof(T) > kStackListBytes)
            m_Items = static_cast<T*>(ZANTH_MALLOC_ALIGNED(kMemTempAlloc, count * sizeof(T), alignof(T)));
        if (m_Items != nullptr && count > 0)
            memset(static_cast<void*>(m_Items), 0, count * sizeof(T));
    }
    ~TempList()
    {
        if (m_Items != reinterpret_cast<T*>(m_Stack))
            ZANTH_FREE(kMemTempAlloc, m_Items);
    }
    TempList(const TempList&) = delete;
    TempList& operator=(const TempList&) = delete;
    bool IsValid() const { return m_Items != nullptr; }
    T& operator[](size_t i) { return m_Items[i]; }

private:
    alignas(16) unsigned char m_Stack[kStackListBytes];
    T* m_Items;
};

// One batch block: header, device records, job-data records; the renderers of each record are kept
// apart, in the caller's list.
template<class Job>
ParticleGeometryBatch* NewBatch(size_t capacity, uint32_t handle)
{
    const size_t recordsAt = RoundUp(sizeof(ParticleGeometryBatch), alignof(GeometryJobRecord));
    const size_t jobsAt = RoundUp(recordsAt + sizeof(GeometryJobRecord) * capacity, alignof(Job));
    const size_t bytes = jobsAt + sizeof(Job) * capacity;
    unsigned char* block = static_cast<unsigned char*>(ZANTH_MALLOC_ALIGNED(kMemTempJobAlloc, bytes, kBatchAlignment));
    if (block == nullptr)
        return nullptr;
    ParticleGeometryBatch* batch = reinterpret_cast<ParticleGeometryBatch*>(block);
    batch->records = reinterpret_cast<GeometryJobRecord*>(block + recordsAt);
    batch->jobs = block + jobsAt;
    batch->handle = handle;
    return batch;
}

ParticleGeometryJobRecord& JobAt(ParticleGeometryBatch& batch, unsigned i)
{
    return static_cast<ParticleGeometryJobRecord*>(batch.jobs)[i];
}

ParticleTrailJobRecord& TrailJobAt(ParticleGeometryBatch& batch, unsigned i)
{
    return static_cast<ParticleTrailJobRecord*>(batch.jobs)[i];
}

// Schedules the batch's first count records and ends it before anything else is scheduled: the
// device keeps one open reservation. A batch without records is freed here.
void ScheduleAndEnd(GfxDevice& device, ParticleGeometryBatch* batch, JobForEachFunction job, int count, int topology,
                    DynamicGeometryChunk** targets, bool& scheduled)
{
    if (batch == nullptr)
        return;
    if (count == 0)
    {
        ReleaseGeometryJobBatch(batch);
        return;
    }
    const uint32_t handle = batch->handle;
    DynamicGeometryChunk chunk;
    // The block is the device's from here: its clean-up may have run when the call returns.
    device.ScheduleGeometryJobs(handle, job, &ReleaseGeometryJobBatch, batch, batch->records, count, topology, chunk);
    for (int i = 0; i < count; ++i)
        if (targets[i] != nullptr)
            *targets[i] = chunk;
    device.EndGeometryJob(handle);
    scheduled = true;
}

// The job's share of the references: one on the storage (taken by the scheduler) and one on each
// mesh's shared data; the last holder of the storage tears the modules down with it.
void ReleaseJobReferences(ParticleGeometryJobRecord& job)
{
    if (job.streams == nullptr)
        return;
    for (uint32_t m = 0; m < job.meshTable.meshCount && m < uint32_t(MeshParticleBatches::kMaxMeshes); ++m)
    {
        if (job.meshTable.meshes[m].vertexData != nullptr)
            job.meshTable.meshes[m].vertexData->Release();
        job.meshTable.meshes[m].vertexData = nullptr;
    }
    job.streams->Release();
    job.streams = nullptr;
}

bool Negative(float v)
{
    return 0.0f > v;
}

// A range the writers cannot fill is filled with zeros: degenerate triangles at the origin draw
// nothing, where the reservation's old bytes would draw garbage or index past it.
void ClearRange(const GeometryJobRecord& record)
{
    if (record.vertices != nullptr)
        memset(record.vertices, 0, size_t(record.vertexCount) * record.vertexStride);
    if (record.indices != nullptr)
        memset(record.indices, 0, sizeof(uint16_t) * record.indexCount);
}
} // namespace ParticleGeometryJobsDetail

ParticleRendererSettings CopyParticleRendererSettings(const ParticleSystemRenderer& renderer, const ParticleSystem* system)
{
    ParticleRendererSettings s;
    s.m_RenderMode = renderer.m_RenderMode;
    s.m_SortMode = renderer.m_SortMode;
    s.m_MinParticleSize = renderer.m_MinParticleSize;
    s.m_MaxParticleSize = renderer.m_MaxParticleSize;
    s.m_CameraVelocityScale = renderer.m_CameraVelocityScale;
    s.m_VelocityScale = renderer.m_VelocityScale;
    s.m_LengthScale = renderer.m_LengthScale;
    s.m_SortingFudge = renderer.m_SortingFudge;
    s.m_NormalDirection = renderer.m_NormalDirection;
    s.m_RenderAlignment = renderer.m_RenderAlignment;
    s.m_Pivot = renderer.m_Pivot;
    s.m_UseCustomVertexStreams = renderer.m_UseCustomVertexStreams;
    s.m_LayoutCustomStreams = renderer.cachedUseCustomStreams;
    s.m_VertexStreamMask = renderer.m_VertexStreamMask;
    s.m_LayoutStreamMask = renderer.layoutStreamMask;
    s.m_VertexStride = renderer.vertexStride;
    s.m_TexCoordSetCount = renderer.texCoordChannelCount;
    for (int m = 0; m < ParticleSystemRenderer::kMaxMeshes; ++m)
        s.m_Meshes[m] = renderer.cachedMeshes[m];
    if (system != nullptr && system->shapeModule.enabled && system->shapeModule.alignToDirection)
        s.m_RenderAlignment = 2;
    return s;
}

uint32_t ParticleVertexBytes(uint32_t mask)
{
    static constexpr uint8_t kBytes[14] = {12, 12, 16, 4, 8, 16, 16, 12, 12, 12, 8, 16, 16, 16};
    uint32_t bytes = 0;
    for (int bit = 0; bit < 14; ++bit)
        if ((mask >> bit) & 1u)
            bytes += kBytes[bit];
    return bytes;
}

bool AllocateParticleGeometryScratch(ParticleGeometryScratch& scratch, uint32_t count, bool sheetFrames, bool sizes3D,
                                     bool sorted)
{
    scratch = ParticleGeometryScratch{};
    if (count == 0)
        return true;
    const size_t groups = (size_t(count) + 3) / 4;
    const size_t arrayBytes = 16 * groups;
    const size_t floatArrays = 1 + (sizes3D ? 3 : 1) + (sheetFrames ? 1 : 0);
    const size_t bytes = floatArrays * arrayBytes + (sorted ? 32 * groups : 0);
    unsigned char* block = static_cast<unsigned char*>(ZANTH_MALLOC_ALIGNED(kMemTempJobAlloc, bytes, 16));
    if (block == nullptr)
        return false;
    scratch.block = block;
    unsigned char* at = block;
    scratch.colors = reinterpret_cast<uint32_t*>(at);
    at += arrayBytes;
    scratch.sizeX = reinterpret_cast<float*>(at);
    at += arrayBytes;
    scratch.sizeY = scratch.sizeX;
    scratch.sizeZ = scratch.sizeX;
    if (sizes3D)
    {
        scratch.sizeY = reinterpret_cast<float*>(at);
        at += arrayBytes;
        scratch.sizeZ = reinterpret_cast<float*>(at);
        at += arrayBytes;
    }
    if (sheetFrames)
    {
        scratch.sheetFrames = reinterpret_cast<float*>(at);
        at += arrayBytes;
    }
    if (sorted)
        scratch.sortOrder = reinterpret_cast<ParticleSortItem*>(at);
    return true;
}

void FreeParticleGeometryScratch(ParticleGeometryScratch& scratch)
{
    if (scratch.block != nullptr)
        ZANTH_FREE(kMemTempJobAlloc, scratch.block);
    scratch = ParticleGeometryScratch{};
}

void PrepareParticleGeometryScratch(ParticleGeometryJobRecord& job, ParticleGeometryScratch& scratch)
{
    const ParticleStreams& streams = *job.streams;
    const uint32_t n = streams.GetParticleCount();
    if (n > 0 && scratch.colors != nullptr)
    {
        const bool sizes3D = scratch.sizeY != scratch.sizeX;
        // The sheet array exists only for an enabled texture-sheet module, which fills it.
        ParticleSystem::PrepareRenderData(job.modules, streams,
                                          ParticleRenderArrays{scratch.colors, scratch.sizeX,
                                                               sizes3D ? scratch.sizeY : nullptr,
                                                               sizes3D ? scratch.sizeZ : nullptr, scratch.sheetFrames});
        const uint32_t padded = ParticleSortCapacity(n);
        for (uint32_t i = n; i < padded; ++i)
        {
            scratch.colors[i] = scratch.colors[n - 1];
            scratch.sizeX[i] = scratch.sizeX[n - 1];
            if (sizes3D)
            {
                scratch.sizeY[i] = scratch.sizeY[n - 1];
                scratch.sizeZ[i] = scratch.sizeZ[n - 1];
            }
            if (scratch.sheetFrames != nullptr)
                scratch.sheetFrames[i] = scratch.sheetFrames[n - 1];
        }
    }
    PrepareGeometryInJob(job.modules, scratch.sortOrder, streams, scratch.sheetFrames != nullptr, job.data);
}

void WriteSharedQuadIndices(uint16_t* indices, uint32_t indexCount)
{
    const uint32_t quads = indexCount / 6;
    for (uint32_t j = 0; j < quads; ++j)
    {
        const uint16_t base = uint16_t(4 * j);
        uint16_t* q = indices + 6 * j;
        q[0] = base;
        q[1] = uint16_t(base + 1);
        q[2] = uint16_t(base + 2);
        q[3] = base;
        q[4] = uint16_t(base + 2);
        q[5] = uint16_t(base + 3);
    }
}

void ParticleGeometryJob(void* batchData, unsigned index)
{
    using namespace ParticleGeometryJobsDetail;
    ParticleGeometryBatch& batch = *static_cast<ParticleGeometryBatch*>(batchData);
    const GeometryJobRecord& record = batch.records[index];
    ParticleGeometryJobRecord& job = JobAt(batch, index);
    if (record.vertices == nullptr && record.indices != nullptr)
        WriteSharedQuadIndices(static_cast<uint16_t*>(record.indices), record.indexCount);
    else if (record.vertices != nullptr && job.streams != nullptr)
    {
        const ParticleStreams& streams = *job.streams;
        const UVModule* uv = job.modules.uv;
        const bool sheetFrames = uv != nullptr && uv->enabled && (uv->tilesX > 1 || uv->tilesY > 1);
        ParticleGeometryScratch scratch;
        if (AllocateParticleGeometryScratch(scratch, streams.GetParticleCount(), sheetFrames, streams.has3DSize,
                                            job.settings.m_SortMode != kParticleSortNone))
        {
            PrepareParticleGeometryScratch(job, scratch);
            if (job.meshTable.meshCount > 0)
                WriteParticleMeshes(job, record, scratch);
            else if (!WriteParticleQuadVertices(SelectParticleQuadMember(job, streams), record.vertices, job.data,
                                                job.settings, *uv, streams, scratch))
                ClearRange(record);
            FreeParticleGeometryScratch(scratch);
        }
        else
            ClearRange(record);
    }
    ReleaseJobReferences(job);
}

void ParticleTrailGeometryJob(void* batchData, unsigned index)
{
    using namespace ParticleGeometryJobsDetail;
    ParticleGeometryBatch& batch = *static_cast<ParticleGeometryBatch*>(batchData);
    const GeometryJobRecord& record = batch.records[index];
    ParticleTrailJobRecord& job = TrailJobAt(batch, index);
    WriteParticleTrails(job, record);
    if (job.streams != nullptr)
        job.streams->Release();
    job.streams = nullptr;
}

void ReleaseGeometryJobBatch(void* batch)
{
    ZANTH_FREE(kMemTempJobAlloc, batch);
}

void ScheduleParticleGeometryJobs(RendererBase** renderers, int count, Camera& camera, const Matrix4x4f& viewMatrix)
{
    using namespace ParticleGeometryJobsDetail;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || count < 0)
        return;
    const size_t n = size_t(count);
    TempList<DynamicGeometryChunk*> quadTargets(n + 1);
    TempList<DynamicGeometryChunk*> meshTargets(n);
    TempList<DynamicGeometryChunk*> trailTargets(n);
    if (!quadTargets.IsValid() || !meshTargets.IsValid() || !trailTargets.IsValid())
        return;
    ParticleGeometryBatch* quads = NewBatch<ParticleGeometryJobRecord>(n + 1, device->AllocateGeometryJobHandle());
    ParticleGeometryBatch* meshes = NewBatch<ParticleGeometryJobRecord>(n, device->AllocateGeometryJobHandle());
    ParticleGeometryBatch* trails = NewBatch<ParticleTrailJobRecord>(n, device->AllocateGeometryJobHandle());
    DynamicGeometry* geometry = device->GetDynamicGeometry();
    const Matrix4x4f worldToClip = camera.GetWorldToClipMatrix();
    const uint32_t cullingMask = camera.GetCullingMask();
    const float viewWidth = camera.GetFarPlaneWorldWidth();
    const GraphicsCaps* caps = GetGraphicsCaps();
    const bool nativeQuads = caps != nullptr && caps->hasNativeQuads;

    int k = 0, m = 0, t = 0;
    uint64_t quadBytes = 0, meshBytes = 0, meshIndexBytes = 0, trailBytes = 0;
    uint32_t q = 0;
    for (size_t r = 0; r < n; ++r)
    {
        if (renderers[r] == nullptr)
            continue;
        ParticleSystemRenderer& renderer = *static_cast<ParticleSystemRenderer*>(renderers[r]);
        ParticleSystemRenderData& out = renderer.renderData;
        if (geometry != nullptr && geometry->IsChunkCurrent(out.geometryHandle) && uint32_t(out.cachedCameraStamp) == cullingMask &&
            SameWords(out.cachedViewMatrix, viewMatrix) && SameWords(out.cachedWorldToClipMatrix, worldToClip))
            continue;

        GameObject* gameObject = renderer.GetGameObject();
        ParticleSystem* system =
            gameObject != nullptr ? static_cast<ParticleSystem*>(gameObject->FindComponentOfType(g_ParticleSystemClassRecord))
                                  : nullptr;
        ParticleStreams* streams = system != nullptr ? system->streams : nullptr;
        const uint32_t particles = streams != nullptr ? streams->GetParticleCount() : 0;
        out.particleCount = int32_t(particles);
        out.cachedViewMatrix = viewMatrix;
        out.cachedWorldToClipMatrix = worldToClip;
        out.cachedCameraStamp = int32_t(cullingMask);
        renderer.UpdateVertexLayout();
        out.vertexStrideCopy = renderer.vertexStride;
        out.flipWinding = 0;
        if (system != nullptr)
        {
            const Vector3f& scale = system->GetState().particleScale;
            const int negatives = int(Negative(scale.x)) + int(Negative(scale.y)) + int(Negative(scale.z));
            out.flipWinding = uint8_t(negatives == 1 || negatives == 3);
        }
        const bool meshMode = renderer.m_RenderMode == kParticleRenderModeMesh;
        if (meshMode && (renderer.cachedMeshes[0] == nullptr || renderer.cachedMeshes[0]->GetVertexCount() == 0))
        {
            ReleaseMeshBatches(out.meshBatches);
            out.trailVertexCount = 0;
            continue;
        }
        if (particles == 0 || system == nullptr || quads == nullptr || meshes == nullptr || trails == nullptr)
            continue;

        ParticleGeometryBatch& batch = meshMode ? *meshes : *quads;
        const int slot = meshMode ? m : k;
        ParticleGeometryJobRecord& job = JobAt(batch, unsigned(slot));
        memset(static_cast<void*>(&job), 0, sizeof(job));
        job.streams = streams;
        ParticleGeometryModules modules = {system->initialModule,        system->sizeModule,        system->rotationModule,
                                           system->colorModule,          system->uvModule,          system->sizeBySpeedModule,
                                           system->rotationBySpeedModule, system->colorBySpeedModule, system->trailModule};
        job.modules = modules;
        job.settings = CopyParticleRendererSettings(renderer, system);
        job.data.renderMode = job.settings.m_RenderMode;
        job.data.sortMode = job.settings.m_SortMode;
        job.data.normalDirection = job.settings.m_NormalDirection;
        PrepareJobData(renderer, *system, camera, viewMatrix, viewWidth, *streams, job.data);

        TrailModule* trail = system->trailModule;
        if (trail != nullptr && trail->enabled)
        {
            ParticleTrailJobRecord& trailJob = TrailJobAt(*trails, unsigned(t));
            memset(static_cast<void*>(&trailJob), 0, sizeof(trailJob));
            trailJob.streams = streams;
            trailJob.modules = modules;
            trailJob.sizeAffectsWidth = uint8_t(trail->sizeAffectsWidth);
            trailJob.inheritParticleColor = uint8_t(trail->inheritParticleColor);
            trailJob.meshMode = uint8_t(meshMode);
            const bool worldTrails = trail->worldSpace && system->GetMainState().moveWithTransform != kSimulationSpaceWorld;
            trailJob.worldSpaceTrails = uint8_t(worldTrails);
            trailJob.particleToCamera = worldTrails ? job.data.viewMatrix : job.data.particleToView;
            trailJob.cameraToWorld = job.data.cameraToWorld;
            trailJob.particleSpaceToWorld = system->GetState().localToWorld;
            trailJob.systemScale = job.data.systemScale;
            const uint32_t vertices = trail->vertexTotal;
            out.trailVertexCount = int32_t(vertices);
            if (vertices > 0)
            {
                trails->records[t] = GeometryJobRecord{nullptr, nullptr, vertices, 0, kParticleTrailVertexBytes};
                trailTargets[size_t(t)] = &out.trailGeometryHandle;
                out.trailFirstVertexByte = uint32_t(trailBytes);
                trailBytes += uint64_t(kParticleTrailVertexBytes) * vertices;
                streams->AddRef();
                ++t;
            }
        }
        else
            out.trailVertexCount = 0;

        if (renderer.m_RenderMode == kParticleRenderModeNone)
            continue;
        const uint32_t stride = renderer.vertexStride;
        if (meshMode)
        {
            // The renderer keeps its own references for its draws; the job holds one more of each.
            BuildMeshBatches(renderer, out.meshBatches, *streams);
            job.meshTable = out.meshBatches;
            for (uint32_t e = 0; e < job.meshTable.meshCount; ++e)
                if (job.meshTable.meshes[e].vertexData != nullptr)
                    job.meshTable.meshes[e].vertexData->AddRef();
            const uint32_t chunks = job.meshTable.batchCount;
            const uint32_t vertices = chunks > 0 ? job.meshTable.batchEndVertex[chunks - 1] : 0;
            const uint32_t indices = chunks > 0 ? job.meshTable.batchEndIndex[chunks - 1] : 0;
            meshBytes = RoundUp64(meshBytes, stride);
            meshes->records[m] = GeometryJobRecord{nullptr, nullptr, vertices, indices, stride};
            out.vertexByteOffset = uint32_t(meshBytes);
            out.indexByteOffset = uint32_t(meshIndexBytes);
            out.meshMatrix = job.data.particleToWorld;
            const uint32_t flags = system->GetMainState().moveWithTransform != kSimulationSpaceWorld ? kParticleRenderLocalMeshes : 0u;
            job.data.tileWord = (job.data.tileWord & ~(kParticleRenderLocalMeshes << 24)) | (flags << 24);
            meshTargets[size_t(m)] = &out.geometryHandle;
            meshBytes += uint64_t(stride) * vertices;
            meshIndexBytes += 2ull * indices;
            streams->AddRef();
            ++m;
        }
        else
        {
            quadBytes = RoundUp64(quadBytes, stride);
            const uint32_t groups = (particles + 3) / 4;
            quads->records[k] = GeometryJobRecord{nullptr, nullptr, 16 * groups, 0, stride};
            if (4 * groups > q)
                q = 4 * groups;
            out.vertexByteOffset = uint32_t(quadBytes);
            out.indexByteOffset = 0;
            quadTargets[size_t(k)] = &out.geometryHandle;
            quadBytes += uint64_t(stride) * 4 * (4 * groups);
            streams->AddRef();
            ++k;
        }
    }

    if (q > 0 && !nativeQuads && quads != nullptr)
    {
        const uint32_t shared = q < kParticleSharedQuadLimit ? q : kParticleSharedQuadLimit;
        quads->records[k] = GeometryJobRecord{nullptr, nullptr, 0, 6 * shared, 1};
        ParticleGeometryJobRecord& job = JobAt(*quads, unsigned(k));
        memset(static_cast<void*>(&job), 0, sizeof(job));
        quadTargets[size_t(k)] = nullptr;
        ++k;
    }

    bool scheduled = false;
    ScheduleAndEnd(*device, meshes, &ParticleGeometryJob, m, kPrimitiveTriangles, &meshTargets[0], scheduled);
    ScheduleAndEnd(*device, quads, &ParticleGeometryJob, k, nativeQuads ? kPrimitiveQuads : kPrimitiveTriangles,
                   &quadTargets[0], scheduled);
    ScheduleAndEnd(*device, trails, &ParticleTrailGeometryJob, t, kPrimitiveTriangleStrip, &trailTargets[0], scheduled);
    if (scheduled)
        SetGpuFence(device->InsertCPUFence());
}
