// The scheduling of one camera's particle geometry on a recording device: which batches reach the
// device with which records, where each renderer's range lies, what the jobs write into the chunk,
// and that every reference the records took comes back.
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/Camera/RenderQueue/Testing/DrawRecordingDevice.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mesh/DynamicGeometry.h"
#include "Runtime/ParticleSystem/Geometry/ParticleGeometryJobs.h"
#include "Runtime/ParticleSystem/Modules/TrailModule.h"
#include "Runtime/ParticleSystem/Modules/UVModule.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/Testing/ParticleSystemTestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace geometryjobs
{
const bool g_CameraClassForParticleGeometry = AddCoreClassHookInstallerForTests(&Camera::InstallClassHooks);

// The recording device with memory behind its transient geometry. It keeps each scheduled batch's
// records as the scheduler filled them and the order of schedules and ends; with `deferJobs` set it
// holds the jobs back until RunDeferredJobs, as a device whose jobs are still running would.
class GeometryJobDevice : public DrawRecordingDevice
{
public:
    struct Batch
    {
        int topology;
        std::vector<GeometryJobRecord> records;
    };
    void UpdateBuffer(GfxBuffer* buffer, int, int, int size, const void*, uint32_t) override
    {
        buffer->m_Size = static_cast<uint32_t>(size);
    }
    // Each buffer its own memory, kept for the device's life as a mapped buffer would be.
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
    {
        std::vector<uint8_t>& memory = m_Memory[buffer];
        if (memory.size() < offset + size)
            memory.resize(offset + size);
        return memory.data() + offset;
    }
    void ScheduleGeometryJobs(uint32_t jobHandle, JobForEachFunction function, JobFunction cleanup, void* jobData,
                              GeometryJobRecord* records, int count, int topology, DynamicGeometryChunk& outChunk) override
    {
        batches.push_back(Batch{topology, std::vector<GeometryJobRecord>(records, records + count)});
        events += "S";
        if (!deferJobs)
        {
            DrawRecordingDevice::ScheduleGeometryJobs(jobHandle, function, cleanup, jobData, records, count, topology,
                                                      outChunk);
            return;
        }
        // No memory: the jobs meet records without pointers, as after a failed reservation.
        for (int i = 0; i < count; ++i)
            records[i].vertices = records[i].indices = nullptr;
        outChunk = DynamicGeometryChunk{};
        m_Deferred.push_back(Deferred{function, cleanup, jobData, count});
    }
    void EndGeometryJob(uint32_t jobHandle) override
    {
        events += "E";
        DrawRecordingDevice::EndGeometryJob(jobHandle);
    }
    void RunDeferredJobs()
    {
        for (const Deferred& d : m_Deferred)
        {
            for (int i = 0; i < d.count; ++i)
                d.function(d.data, unsigned(i));
            d.cleanup(d.data);
        }
        m_Deferred.clear();
    }

    std::vector<Batch> batches;
    std::string events;
    bool deferJobs = false;

private:
    struct Deferred
    {
        JobForEachFunction function;
        JobFunction cleanup;
        void* data;
        int count;
    };
    std::vector<Deferred> m_Deferred;
    std::map<GfxBuffer*, std::vector<uint8_t>> m_Memory;
};

// Counts the teardowns of one storage and runs the system's own.
ParticleStreamsReleaseHook g_OriginalHook = nullptr;
int g_Teardowns = 0;
void CountingTeardown(ParticleStreams* streams, void* owner)
{
    ++g_Teardowns;
    g_OriginalHook(streams, owner);
}

class ParticleGeometryJobsTest : public ParticleSystemTest
{
protected:
    void SetUp() override
    {
        ParticleSystemTest::SetUp();
        m_OwnsManager = GetCameraManager() == nullptr;
        if (m_OwnsManager)
            CreateRenderManager();
        m_PreviousDevice = GetGfxDevice();
        SetGfxDevice(&device);
        m_NativeQuads = GetGraphicsCaps()->hasNativeQuads;
        GetGraphicsCaps()->hasNativeQuads = false;
        SetGpuFence(0);
        // Ten units in front of the particles, looking at them along +z.
        camera = NewCamera(Vector3f(0, 0, -10));
        // A 64-pixel target, so that the camera has a view width for the size limits.
        m_Target.width = 64;
        m_Target.height = 64;
        RenderSurfaceBase* colors[1] = {&m_Target};
        camera->SetTarget(nullptr, 1, colors, nullptr, nullptr);
    }
    void TearDown() override
    {
        device.RunDeferredJobs();
        device.EndAllGeometryJobs();
        GetGraphicsCaps()->hasNativeQuads = m_NativeQuads;
        SetGfxDevice(m_PreviousDevice);
        ParticleSystemTest::TearDown();
        if (m_OwnsManager)
            DestroyRenderManager();
    }
    Camera* NewCamera(const Vector3f& position)
    {
        Transform* transform = TransformTestFixtures::NewTransform(position, Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
        GameObject* gameObject = TransformTestFixtures::Attach(*transform, "Camera");
        transform->AfterLoad(kAfterLoadFromSerializedFile);
        m_GameObjects.push_back(gameObject);
        std::string error;
        Camera* made = static_cast<Camera*>(AddComponent(*gameObject, g_CameraClassRecord.classID, nullptr, &error));
        EXPECT_NE(nullptr, made) << error;
        return made;
    }
    // A system with n still particles in a row along x, and its renderer.
    ParticleSystemRenderer* NewRenderer(uint32_t n)
    {
        ParticleSystem* system = NewSystem(true);
        system->UpdateTransformInfo();
        ParticleStreams& streams = system->GetStreams();
        streams.Reserve(32);
        streams.Resize(n);
        for (uint32_t i = 0; i < ((n + 3) & ~3u); ++i)
        {
            streams.position.x[i] = float(i);
            streams.position.y[i] = streams.position.z[i] = 0.0f;
            streams.velocity.x[i] = streams.velocity.y[i] = streams.velocity.z[i] = 0.0f;
            streams.animatedVelocity.x[i] = streams.animatedVelocity.y[i] = streams.animatedVelocity.z[i] = 0.0f;
            streams.rotation.z[i] = 0.0f;
            streams.size.x[i] = 1.0f;
            streams.color[i] = 0xFFFFFFFFu;
            streams.randomSeed[i] = i;
            streams.agePercent[i] = 1.0f;
            streams.invStartLifetime[i] = 1.0f;
        }
        return system->GetRenderer();
    }
    void Schedule(std::vector<ParticleSystemRenderer*> renderers)
    {
        std::vector<RendererBase*> list(renderers.begin(), renderers.end());
        ScheduleParticleGeometryJobs(list.data(), int(list.size()), *camera, camera->GetWorldToCameraMatrix());
    }
    static ParticleStreams& StreamsOf(ParticleSystemRenderer& renderer)
    {
        return static_cast<ParticleSystem*>(renderer.GetGameObject()->FindComponentOfType(g_ParticleSystemClassRecord))
            ->GetStreams();
    }

    GeometryJobDevice device;
    Camera* camera = nullptr;

private:
    RenderSurfaceBase m_Target = {};
    GfxDevice* m_PreviousDevice = nullptr;
    bool m_OwnsManager = false;
    bool m_NativeQuads = false;
};

TEST_F(ParticleGeometryJobsTest, QuadsShareOneIndexListAndTheirRangesFollowTheStrides)
{
    ParticleSystemRenderer* five = NewRenderer(5);
    ParticleSystemRenderer* wide = NewRenderer(2);
    // Position, normal, colour and quad size: 40 bytes.
    wide->m_UseCustomVertexStreams = true;
    wide->m_VertexStreamMask = 0x1 | 0x2 | 0x8 | 0x80;
    Schedule({five, wide});

    ASSERT_EQ("SE", device.events) << "no mesh or trail records: the quad batch alone";
    ASSERT_EQ(1u, device.batches.size());
    const GeometryJobDevice::Batch& quads = device.batches[0];
    ASSERT_EQ(3u, quads.records.size());
    EXPECT_EQ(kPrimitiveTriangles, quads.topology);
    EXPECT_EQ(32u, quads.records[0].vertexCount) << "5 particles take two whole groups";
    EXPECT_EQ(36u, quads.records[0].vertexStride);
    EXPECT_EQ(16u, quads.records[1].vertexCount);
    EXPECT_EQ(40u, quads.records[1].vertexStride);
    EXPECT_EQ(48u, quads.records[2].indexCount) << "q = 8 quads of 6 indices";
    EXPECT_EQ(0u, quads.records[2].vertexCount);
    EXPECT_EQ(0u, five->renderData.vertexByteOffset);
    // 32 x 36 = 1152 bytes, rounded up to a multiple of 40.
    EXPECT_EQ(1160u, wide->renderData.vertexByteOffset);
    EXPECT_EQ(5, five->renderData.particleCount);
    EXPECT_EQ(40u, wide->renderData.vertexStrideCopy);

    const DynamicGeometryChunk& chunk = five->renderData.geometryHandle;
    ASSERT_NE(nullptr, chunk.indices);
    EXPECT_EQ(0, memcmp(&chunk, &wide->renderData.geometryHandle, sizeof(chunk))) << "one reservation for both";
    const uint16_t* indices = static_cast<const uint16_t*>(chunk.indices);
    for (uint16_t quad = 0; quad < 8; ++quad)
    {
        const uint16_t expected[6] = {uint16_t(4 * quad), uint16_t(4 * quad + 1), uint16_t(4 * quad + 2),
                                      uint16_t(4 * quad), uint16_t(4 * quad + 2), uint16_t(4 * quad + 3)};
        EXPECT_EQ(0, memcmp(expected, indices + 6 * quad, sizeof(expected))) << "quad " << quad;
    }
    // The second system's first vertex: particle 0 at the origin, corner 0 up and left.
    const float* vertex = reinterpret_cast<const float*>(static_cast<const uint8_t*>(chunk.vertices) + 1160);
    EXPECT_FLOAT_EQ(-0.5f, vertex[0]);
    EXPECT_FLOAT_EQ(0.5f, vertex[1]);
    EXPECT_EQ(1, StreamsOf(*five).refCount.load()) << "every job gave its reference back";
    EXPECT_EQ(1, StreamsOf(*wide).refCount.load());

    // The same camera again in the same frame: nothing new.
    device.events.clear();
    const DynamicGeometryChunk before = five->renderData.geometryHandle;
    Schedule({five, wide});
    EXPECT_EQ("", device.events);
    EXPECT_EQ(0, memcmp(&before, &five->renderData.geometryHandle, sizeof(before)));
}

TEST_F(ParticleGeometryJobsTest, AnEnabledSheetOfSeveralTilesMapsEachQuadOntoOneTile)
{
    // A 2 x 2 sheet at frame 0: the quad's texture coordinates span the first tile, half the
    // texture each way; a sheet of one row or one column cuts only the other way; a sheet that is
    // off, or of one tile, spans the whole texture.
    struct Row
    {
        bool enabled;
        int32_t tilesX, tilesY;
        float spanU, spanV;
    };
    for (const Row row : {Row{true, 2, 2, 0.5f, 0.5f}, Row{false, 2, 2, 1.0f, 1.0f}, Row{true, 1, 1, 1.0f, 1.0f},
                          Row{true, 1, 2, 1.0f, 0.5f}, Row{true, 2, 1, 0.5f, 1.0f}})
    {
        ParticleSystemRenderer* renderer = NewRenderer(1);
        ParticleSystem* system =
            static_cast<ParticleSystem*>(renderer->GetGameObject()->FindComponentOfType(g_ParticleSystemClassRecord));
        UVModule& uv = *system->uvModule;
        uv.enabled = row.enabled;
        uv.tilesX = row.tilesX;
        uv.tilesY = row.tilesY;
        uv.frameOverTime.SetScalar(0.0f);
        Schedule({renderer});
        const DynamicGeometryChunk& chunk = renderer->renderData.geometryHandle;
        ASSERT_NE(nullptr, chunk.vertices);
        float lowU = 2.0f, highU = -2.0f, lowV = 2.0f, highV = -2.0f;
        for (int corner = 0; corner < 4; ++corner)
        {
            const float* uvAt = reinterpret_cast<const float*>(static_cast<const uint8_t*>(chunk.vertices) +
                                                               renderer->renderData.vertexByteOffset + 36 * corner + 28);
            lowU = std::min(lowU, uvAt[0]);
            highU = std::max(highU, uvAt[0]);
            lowV = std::min(lowV, uvAt[1]);
            highV = std::max(highV, uvAt[1]);
        }
        EXPECT_FLOAT_EQ(row.spanU, highU - lowU) << row.tilesX << "x" << row.tilesY << " enabled " << row.enabled;
        EXPECT_FLOAT_EQ(row.spanV, highV - lowV) << row.tilesX << "x" << row.tilesY << " enabled " << row.enabled;
    }
}

TEST_F(ParticleGeometryJobsTest, RecordsFollowTheRenderModeTrailsAndDeviceCaps)
{
    struct Row
    {
        const char* what;
        uint16_t renderMode;
        bool trails;
        uint32_t trailVertices;
        bool nativeQuads;
        const char* events;
        std::vector<int> quadRecords;  // vertex counts, -1 for the shared index record
        int trailRecords;
        int topology;
    };
    const Row rows[] = {
        {"billboards", kParticleRenderModeBillboard, false, 0, false, "SE", {16, -1}, 0, kPrimitiveTriangles},
        {"native quads: no index list", kParticleRenderModeBillboard, false, 0, true, "SE", {16}, 0, kPrimitiveQuads},
        {"trails only", kParticleRenderModeNone, true, 12, false, "SE", {}, 1, kPrimitiveTriangleStrip},
        {"trails without vertices", kParticleRenderModeBillboard, true, 0, false, "SE", {16, -1}, 0, kPrimitiveTriangles},
        {"billboards and trails", kParticleRenderModeBillboard, true, 12, false, "SESE", {16, -1}, 1, kPrimitiveTriangles},
    };
    for (const Row& row : rows)
    {
        device.batches.clear();
        device.events.clear();
        GetGraphicsCaps()->hasNativeQuads = row.nativeQuads;
        ParticleSystemRenderer* renderer = NewRenderer(3);
        renderer->m_RenderMode = row.renderMode;
        ParticleSystem* system =
            static_cast<ParticleSystem*>(renderer->GetGameObject()->FindComponentOfType(g_ParticleSystemClassRecord));
        system->trailModule->enabled = row.trails;
        system->trailModule->vertexTotal = row.trailVertices;
        Schedule({renderer});
        EXPECT_EQ(row.events, device.events) << row.what;
        ASSERT_FALSE(device.batches.empty()) << row.what;
        EXPECT_EQ(row.topology, device.batches[0].topology) << row.what;
        size_t next = 0;
        if (!row.quadRecords.empty())
        {
            const std::vector<GeometryJobRecord>& records = device.batches[next++].records;
            ASSERT_EQ(row.quadRecords.size(), records.size()) << row.what;
            for (size_t i = 0; i < records.size(); ++i)
                EXPECT_EQ(row.quadRecords[i] < 0 ? 0u : uint32_t(row.quadRecords[i]), records[i].vertexCount) << row.what;
        }
        if (row.trailRecords > 0)
        {
            ASSERT_LT(next, device.batches.size()) << row.what;
            const std::vector<GeometryJobRecord>& records = device.batches[next].records;
            ASSERT_EQ(size_t(row.trailRecords), records.size()) << row.what;
            EXPECT_EQ(row.trailVertices, records[0].vertexCount) << row.what;
            EXPECT_EQ(kParticleTrailVertexBytes, records[0].vertexStride) << row.what;
            EXPECT_EQ(int32_t(row.trailVertices), renderer->renderData.trailVertexCount) << row.what;
        }
        EXPECT_EQ(1, StreamsOf(*renderer).refCount.load()) << row.what << ": every reference came back";
    }
}

TEST_F(ParticleGeometryJobsTest, EmptyListsMirroringAndMissingMeshes)
{
    // No renderers: nothing reaches the device and no fence is left.
    Schedule({});
    EXPECT_EQ("", device.events);
    EXPECT_EQ(0u, GetGpuFence());

    struct Row
    {
        Vector3f scale;
        uint8_t mirrored;
    };
    const Row rows[] = {{{1, 1, 1}, 0}, {{-1, 1, 1}, 1}, {{-1, -1, 1}, 0}, {{-1, -1, -1}, 1}};
    for (const Row& row : rows)
    {
        ParticleSystemRenderer* renderer = NewRenderer(1);
        static_cast<ParticleSystem*>(renderer->GetGameObject()->FindComponentOfType(g_ParticleSystemClassRecord))
            ->GetState()
            .particleScale = row.scale;
        Schedule({renderer});
        EXPECT_EQ(row.mirrored, renderer->renderData.flipWinding) << row.scale.x << row.scale.y << row.scale.z;
    }

    // Mesh mode without a mesh: no job, no trails.
    device.events.clear();
    ParticleSystemRenderer* meshes = NewRenderer(4);
    meshes->m_RenderMode = kParticleRenderModeMesh;
    meshes->renderData.trailVertexCount = 7;
    Schedule({meshes});
    EXPECT_EQ("", device.events);
    EXPECT_EQ(0, meshes->renderData.trailVertexCount);
    EXPECT_EQ(4, meshes->renderData.particleCount);
}

TEST_F(ParticleGeometryJobsTest, ASystemDestroyedWhileItsJobIsPendingIsTornDownByTheJobOnce)
{
    ParticleSystemRenderer* renderer = NewRenderer(6);
    ParticleSystem* system =
        static_cast<ParticleSystem*>(renderer->GetGameObject()->FindComponentOfType(g_ParticleSystemClassRecord));
    system->trailModule->enabled = true;
    system->trailModule->vertexTotal = 8;
    ParticleStreams& streams = system->GetStreams();
    g_OriginalHook = streams.releaseHook;
    g_Teardowns = 0;
    streams.SetReleaseHook(&CountingTeardown, streams.releaseOwner);
    device.deferJobs = true;
    Schedule({renderer});
    // The quad job, the shared index job and the trail job; two of them hold the storage.
    EXPECT_EQ(3, streams.refCount.load());

    GameObject* gameObject = renderer->GetGameObject();
    DestroyObjectWithRules(gameObject, false);
    m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), gameObject));
    EXPECT_EQ(0, g_Teardowns) << "the jobs still hold the storage";
    // Without memory the jobs write nothing, read the modules and drop the last reference.
    device.RunDeferredJobs();
    EXPECT_EQ(1, g_Teardowns);
}

TEST(ParticleSharedQuadIndices, APartialQuadIsNotWritten)
{
    std::vector<uint16_t> indices(12, 0xBEEF);
    WriteSharedQuadIndices(indices.data(), 11);
    const std::vector<uint16_t> expected = {0, 1, 2, 0, 2, 3, 0xBEEF, 0xBEEF, 0xBEEF, 0xBEEF, 0xBEEF, 0xBEEF};
    EXPECT_EQ(expected, indices);
}
} // namespace geometryjobs
