#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/Testing/BufferMemoryDevice.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Mesh/BatchVertices.h"
#include "Runtime/Mesh/DynamicGeometry.h"
#include "Tools/Testing/AnswerWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// A buffer with CPU memory that the device maps for writing.
class MappedBuffer : public BufferMemoryDevice::MemoryBuffer
{
public:
    explicit MappedBuffer(GfxBufferKind kind) : MemoryBuffer(kind, 256) {}
};

// A device whose buffers map, whose buffer writes and draws are recorded, and whose world matrix
// is kept.
class JobDevice : public BufferMemoryDevice
{
public:
    void SetWorldMatrix(const Matrix4x4f& matrix) override { world = matrix; }
    void StartStatsTimer() { m_Stats.timingActive = 1; }

    Matrix4x4f world = Matrix4x4f::kIdentity;
};

// The job of the buffer tests: fills its vertex room with its first byte value and says how much
// it wrote.
void FillBufferJob(void* data)
{
    GeometryJobOutput* output = static_cast<GeometryJobOutput*>(data);
    if (output->vertices != nullptr)
    {
        memset(output->vertices, 0x5A, 12);
        output->vertexBytesWritten = 12;
    }
    if (output->indices != nullptr)
        memset(output->indices, 0x33, output->indexSize);
}

class GeometryJobTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        if (GetParam())
            CreateMainJobWorkerPool("Geometry job test", "Geometry job worker", 2);
    }
    void TearDown() override
    {
        if (GetParam())
            DestroyMainJobWorkerPool();
    }
};

TEST_P(GeometryJobTest, BufferWritesStayOpenUntilTheJobIsEndedAndEndWithTheBytesWritten)
{
    JobDevice device;
    MappedBuffer vertexBuffer(kGfxBufferVertex);
    MappedBuffer indexBuffer(kGfxBufferIndex);
    MappedBuffer vertexOnly(kGfxBufferVertex);
    const uint32_t first = device.AllocateGeometryJobHandle();
    const uint32_t second = device.AllocateGeometryJobHandle();
    ASSERT_NE(0u, first);
    ASSERT_NE(first, second);
    GeometryJobOutput outputs[2];
    const GeometryJobBufferRequest requests[2] = {
        {first, &outputs[0], &vertexBuffer, 16, 64, &indexBuffer, 8, 10},
        {second, &outputs[1], &vertexOnly, 250, 64, nullptr, 0, 0}, // beyond the buffer: not mapped
    };
    device.ScheduleGeometryJob(&FillBufferJob, requests, 2);
    EXPECT_TRUE(device.IsGeometryJobScheduled(first));
    EXPECT_TRUE(device.IsGeometryJobScheduled(second));
    EXPECT_EQ(vertexBuffer.bytes.data() + 16, outputs[0].vertices);
    EXPECT_EQ(64u, outputs[0].vertexSize);
    EXPECT_EQ(indexBuffer.bytes.data() + 8, outputs[0].indices);
    EXPECT_EQ(nullptr, outputs[1].vertices);
    EXPECT_EQ(0u, outputs[1].vertexSize);
    EXPECT_TRUE(device.endedWrites.empty());

    device.EndGeometryJob(first);
    EXPECT_FALSE(device.IsGeometryJobScheduled(first));
    EXPECT_EQ(0x5A, vertexBuffer.bytes[16]);
    EXPECT_EQ(0x5A, vertexBuffer.bytes[27]);
    EXPECT_EQ(0x00, vertexBuffer.bytes[28]);
    EXPECT_EQ(0x33, indexBuffer.bytes[17]);
    ASSERT_EQ(2u, device.endedWrites.size());
    EXPECT_EQ(&vertexBuffer, device.endedWrites[0].buffer);
    EXPECT_EQ(12u, device.endedWrites[0].bytes); // what the job said it wrote
    EXPECT_EQ(&indexBuffer, device.endedWrites[1].buffer);
    EXPECT_EQ(10u, device.endedWrites[1].bytes); // the whole room, since the job said nothing

    // Ending it again, or a handle never scheduled, does nothing.
    device.EndGeometryJob(first);
    device.EndGeometryJob(0x7000123u);
    EXPECT_EQ(2u, device.endedWrites.size());

    // The second job mapped nothing: ending all ends no write and forgets it.
    device.EndAllGeometryJobs();
    EXPECT_EQ(2u, device.endedWrites.size());
    EXPECT_FALSE(device.IsGeometryJobScheduled(second));
}

struct ChunkJobData
{
    GeometryJobRecord* records;
    std::atomic<int> cleanups{0};
};

// Record i writes vertex bytes i + 1 and indices 100 * (i + 1) + k.
void FillChunkJob(void* data, unsigned index)
{
    ChunkJobData* job = static_cast<ChunkJobData*>(data);
    GeometryJobRecord& record = job->records[index];
    if (record.vertices != nullptr)
        memset(record.vertices, static_cast<int>(index + 1), record.vertexCount * record.vertexStride);
    if (record.indices != nullptr)
    {
        uint16_t* indices = static_cast<uint16_t*>(record.indices);
        for (uint32_t k = 0; k < record.indexCount; ++k)
            indices[k] = static_cast<uint16_t>(100 * (index + 1) + k);
    }
}

void CountCleanup(void* data)
{
    static_cast<ChunkJobData*>(data)->cleanups.fetch_add(1);
}

TEST_P(GeometryJobTest, RecordsShareOneChunkAlignedToTheirStridesAndTheCallerDrawsIt)
{
    JobDevice device;
    // Strides 12 and 16 share a chunk of stride 48; the second record's vertices start at 48, a
    // multiple of 16, and a record without vertices gets no vertex destination.
    GeometryJobRecord records[3] = {
        {nullptr, nullptr, 3, 3, 12},
        {nullptr, nullptr, 2, 4, 16},
        {nullptr, nullptr, 0, 2, 16},
    };
    ChunkJobData data;
    data.records = records;
    const uint32_t handle = device.AllocateGeometryJobHandle();
    DynamicGeometryChunk chunk;
    device.ScheduleGeometryJobs(handle, &FillChunkJob, &CountCleanup, &data, records, 3, kPrimitiveTriangles, chunk);
    ASSERT_NE(nullptr, chunk.vertices);
    ASSERT_NE(nullptr, chunk.indices);
    uint8_t* vertices = static_cast<uint8_t*>(chunk.vertices);
    uint16_t* indices = static_cast<uint16_t*>(chunk.indices);
    EXPECT_EQ(vertices, records[0].vertices);
    EXPECT_EQ(vertices + 48, records[1].vertices);
    EXPECT_EQ(nullptr, records[2].vertices);
    EXPECT_EQ(indices, records[0].indices);
    EXPECT_EQ(indices + 3, records[1].indices);
    EXPECT_EQ(indices + 7, records[2].indices);

    device.EndGeometryJob(handle);
    EXPECT_EQ(1, data.cleanups.load());
    device.GetDynamicGeometry()->DrawChunk(chunk, nullptr, 0, nullptr, nullptr, 0);
    ASSERT_EQ(1u, device.draws.size());
    const JobDevice::Draw& draw = device.draws[0];
    // 36 bytes, then 32 from 48: 80 bytes are 2 vertices of 48.
    EXPECT_EQ(48u, draw.stride);
    EXPECT_EQ(2u, draw.vertexCount);
    EXPECT_EQ(1, draw.vertices[35]);
    EXPECT_EQ(2, draw.vertices[48]);
    EXPECT_EQ(2, draw.vertices[79]);
    EXPECT_EQ((std::vector<uint16_t>{100, 101, 102, 200, 201, 202, 203, 300, 301}), draw.indices);

    // A second end neither waits nor releases again.
    device.EndGeometryJob(handle);
    EXPECT_EQ(1, data.cleanups.load());
}

TEST_P(GeometryJobTest, HandlesTheDeviceDidNotGiveAreRefused)
{
    JobDevice device;
    MappedBuffer vertexBuffer(kGfxBufferVertex);
    GeometryJobOutput output = {};
    output.vertexSize = 99;
    const uint32_t bogus = 0x01000300u; // never allocated
    const GeometryJobBufferRequest request = {bogus, &output, &vertexBuffer, 0, 64, nullptr, 0, 0};
    device.ScheduleGeometryJob(&FillBufferJob, &request, 1);
    EXPECT_FALSE(device.IsGeometryJobScheduled(bogus));
    EXPECT_EQ(99u, output.vertexSize); // untouched
    EXPECT_EQ(0, vertexBuffer.bytes[0]);

    GeometryJobRecord records[1] = {{nullptr, nullptr, 3, 3, 12}};
    ChunkJobData data;
    data.records = records;
    DynamicGeometryChunk chunk;
    device.ScheduleGeometryJobs(bogus, &FillChunkJob, &CountCleanup, &data, records, 1, kPrimitiveTriangles, chunk);
    EXPECT_FALSE(device.IsGeometryJobScheduled(bogus));
    EXPECT_EQ(1, data.cleanups.load()); // the job data is still given back
    EXPECT_EQ(nullptr, chunk.vertices);
    EXPECT_EQ(nullptr, records[0].vertices);

    // A handle that was ended is no longer the device's.
    const uint32_t handle = device.AllocateGeometryJobHandle();
    device.ScheduleGeometryJobs(handle, &FillChunkJob, &CountCleanup, &data, records, 1, kPrimitiveTriangles, chunk);
    device.EndGeometryJob(handle);
    EXPECT_EQ(2, data.cleanups.load());
    device.ScheduleGeometryJobs(handle, &FillChunkJob, &CountCleanup, &data, records, 1, kPrimitiveTriangles, chunk);
    EXPECT_FALSE(device.IsGeometryJobScheduled(handle));
    EXPECT_EQ(3, data.cleanups.load());
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutJobSystem, GeometryJobTest, ::testing::Bool());

// A chunk job that writes only after the test lets it go.
struct GatedChunkJob
{
    GeometryJobRecord* records;
    std::atomic<bool> go{false};
    std::atomic<bool> done{false};
};

void RunGatedChunkJob(void* data, unsigned index)
{
    GatedChunkJob* job = static_cast<GatedChunkJob*>(data);
    while (!job->go.load(std::memory_order_acquire))
        std::this_thread::yield();
    GeometryJobRecord& record = job->records[index];
    if (record.vertices != nullptr)
        memset(record.vertices, 0x77, record.vertexCount * record.vertexStride);
    job->done.store(true, std::memory_order_release);
}

TEST(GeometryJobLifetime, ADeviceWaitsForItsGeometryJobsBeforeItFreesTheirChunk)
{
    CreateMainJobWorkerPool("Geometry job lifetime", "Geometry job worker", 2);
    GeometryJobRecord records[1] = {{nullptr, nullptr, 64, 0, 16}};
    GatedChunkJob job;
    job.records = records;
    std::thread release;
    {
        JobDevice device;
        const uint32_t handle = device.AllocateGeometryJobHandle();
        DynamicGeometryChunk chunk;
        device.ScheduleGeometryJobs(handle, &RunGatedChunkJob, nullptr, &job, records, 1, kPrimitiveTriangles, chunk);
        ASSERT_NE(nullptr, records[0].vertices);
        // The job is let go once this thread waits for it in the device's end.
        const pid_t endingThread = testwait::KernelThreadID();
        release = std::thread([&job, endingThread] {
            testwait::UntilWaiting(endingThread);
            job.go.store(true, std::memory_order_release);
        });
        // The device goes away with the job still waiting to write into its chunk.
    }
    EXPECT_TRUE(job.done.load());
    release.join();
    DestroyMainJobWorkerPool();
}

// Holds the only worker until the test lets it go.
struct WorkerGate
{
    std::atomic<bool> holding{false};
    std::atomic<bool> go{false};
};

void HoldWorker(void* data)
{
    WorkerGate* gate = static_cast<WorkerGate*>(data);
    gate->holding.store(true, std::memory_order_release);
    while (!gate->go.load(std::memory_order_acquire))
        std::this_thread::yield();
}

TEST(GeometryJobWaits, EndingOneJobOfACallRunsTheCallsOtherJobsThatNoWorkerTook)
{
    CreateMainJobWorkerPool("Geometry job waits", "Geometry job worker", 1);
    WorkerGate gate;
    JobToken held;
    EnqueueJob(held, &HoldWorker, &gate);
    while (!gate.holding.load(std::memory_order_acquire))
        std::this_thread::yield();
    {
        JobDevice device;
        MappedBuffer buffers[3] = {MappedBuffer(kGfxBufferVertex), MappedBuffer(kGfxBufferVertex),
                                   MappedBuffer(kGfxBufferVertex)};
        GeometryJobOutput outputs[3];
        GeometryJobBufferRequest requests[3];
        for (int i = 0; i < 3; ++i)
            requests[i] = {device.AllocateGeometryJobHandle(), &outputs[i], &buffers[i], 0, 64, nullptr, 0, 0};
        device.ScheduleGeometryJob(&FillBufferJob, requests, 3);

        // The worker is held: the thread that ends the first job writes all three, and does not sleep
        // at the others while a worker is busy elsewhere.
        device.EndGeometryJob(requests[0].jobHandle);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(0x5A, buffers[i].bytes[11]) << "job " << i;
        EXPECT_EQ(1u, device.endedWrites.size());
        device.EndAllGeometryJobs();
        EXPECT_EQ(3u, device.endedWrites.size());
    }
    gate.go.store(true, std::memory_order_release);
    WaitJobToken(held);
    DestroyMainJobWorkerPool();
}

// Position (3 floats) and a colour word: 16 bytes.
struct BatchSourceVertex
{
    float position[3];
    uint32_t color;
};

DynamicBatchMeshSource MeshSource(const BatchSourceVertex* vertices, uint32_t firstVertex, uint32_t count,
                                  const uint16_t* indices, uint32_t indexCount)
{
    DynamicBatchMeshSource source = {};
    source.vertices = vertices + firstVertex;
    source.vertexStride = sizeof(BatchSourceVertex);
    source.normalOffset = -1;
    source.tangentOffset = -1;
    source.extraSource = &vertices[firstVertex].color;
    source.extraBytes = 4;
    source.firstVertex = firstVertex;
    source.vertexCount = count;
    source.indices = indices;
    source.indexCount = indexCount;
    return source;
}

TEST(DynamicBatching, MeshesAreTransformedRebasedAndDrawnAsOneChunkWithTheIdentityWorld)
{
    JobDevice device;
    EXPECT_EQ(0, device.EndDynamicBatching(0)); // nothing open: nothing drawn
    EXPECT_TRUE(device.draws.empty());

    const BatchSourceVertex vertices[6] = {{{0, 0, 0}, 1}, {{1, 0, 0}, 2}, {{0, 1, 0}, 3},
                                           {{5, 5, 5}, 4}, {{0, 0, 1}, 5}, {{1, 1, 1}, 6}};
    const uint16_t firstIndices[3] = {0, 1, 2};
    const uint16_t secondIndices[3] = {4, 5, 3}; // the second mesh is vertices 3 to 5
    const uint32_t stride = BatchVertexStride(false, false, 4, 0);
    ASSERT_EQ(16u, stride);
    const DynamicBatchDescription batch = {1 | 4, stride, 6, 6, kPrimitiveTriangles, nullptr, nullptr};
    const float moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
    device.SetWorldMatrix(Matrix4x4f(moved)); // the draw replaces it by the identity
    ASSERT_TRUE(device.BeginDynamicBatching(batch));
    device.DynamicBatchMesh(Matrix4x4f(moved), MeshSource(vertices, 0, 3, firstIndices, 3));
    device.DynamicBatchMesh(Matrix4x4f::kIdentity, MeshSource(vertices, 3, 3, secondIndices, 3));
    // A mesh beyond the room left is skipped.
    device.DynamicBatchMesh(Matrix4x4f::kIdentity, MeshSource(vertices, 0, 3, firstIndices, 3));
    EXPECT_EQ(2, device.EndDynamicBatching(0));

    ASSERT_EQ(1u, device.draws.size());
    const JobDevice::Draw& draw = device.draws[0];
    EXPECT_EQ(0, memcmp(&Matrix4x4f::kIdentity, &device.world, sizeof(Matrix4x4f)));
    EXPECT_EQ(6u, draw.vertexCount);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 4, 5, 3}), draw.indices);
    float position[3];
    memcpy(position, draw.vertices.data() + 1 * stride, 12);
    EXPECT_EQ(11.0f, position[0]); // moved by the first mesh's matrix
    memcpy(position, draw.vertices.data() + 3 * stride, 12);
    EXPECT_EQ(5.0f, position[0]);
    uint32_t color;
    memcpy(&color, draw.vertices.data() + 5 * stride + 12, 4);
    EXPECT_EQ(6u, color);
    EXPECT_EQ(0, device.EndDynamicBatching(0)); // closed
}

TEST(DynamicBatching, QuadsBecomeTwoTrianglesAndTimedBatchesAreCounted)
{
    JobDevice device;
    device.BeginFrameStats();
    device.StartStatsTimer();
    const BatchSourceVertex vertices[8] = {};
    const uint16_t quads[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    const DynamicBatchDescription batch = {1 | 4, 16, 8, 8, kPrimitiveQuads, nullptr, nullptr};
    ASSERT_TRUE(device.BeginDynamicBatching(batch));
    device.DynamicBatchMesh(Matrix4x4f::kIdentity, MeshSource(vertices, 0, 8, quads, 8));
    EXPECT_EQ(1, device.EndDynamicBatching(0));
    ASSERT_EQ(1u, device.draws.size());
    EXPECT_EQ(kPrimitiveTriangles, device.draws[0].topology);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}), device.draws[0].indices);
    const GfxDeviceStats& stats = device.GetFrameStats();
    EXPECT_EQ(1, stats.counters[kGfxStatsDrawCalls]);
    EXPECT_EQ(1, stats.counters[kGfxStatsBatches]);
    EXPECT_EQ(1, stats.counters[kGfxStatsBatchedMeshes]);
    EXPECT_EQ(4, stats.counters[kGfxStatsPrimitives]);
    EXPECT_EQ(8, stats.counters[kGfxStatsVertices]);
    EXPECT_GE(stats.counters[kGfxStatsDynamicBatchNanoseconds], 0);

    // Strips join with two repeated indices, and an odd strip repeats its last one.
    const uint16_t stripA[3] = {0, 1, 2};
    const uint16_t stripB[4] = {0, 1, 2, 3};
    const DynamicBatchDescription strips = {1 | 4, 16, 7, 10, kPrimitiveTriangleStrip, nullptr, nullptr};
    ASSERT_TRUE(device.BeginDynamicBatching(strips));
    device.DynamicBatchMesh(Matrix4x4f::kIdentity, MeshSource(vertices, 0, 3, stripA, 3));
    device.DynamicBatchMesh(Matrix4x4f::kIdentity, MeshSource(vertices, 0, 4, stripB, 4));
    EXPECT_EQ(2, device.EndDynamicBatching(0));
    ASSERT_EQ(2u, device.draws.size());
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 2, 3, 3, 4, 5, 6}), device.draws[1].indices);
    EXPECT_EQ(2, device.GetFrameStats().counters[kGfxStatsBatches]);
    EXPECT_EQ(4 + 8, device.GetFrameStats().counters[kGfxStatsPrimitives]);
}
} // namespace
