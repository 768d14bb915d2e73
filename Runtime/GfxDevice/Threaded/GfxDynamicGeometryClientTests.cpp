#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/Testing/ThreadedClientTestSupport.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Tools/Testing/AnswerWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace ThreadedClientTestSupport;

namespace
{
class ClientDynamicGeometryTest : public ::testing::Test
{
protected:
    void SetUp() override { InstallRecordingDevice(); }
    void TearDown() override { RemoveRecordingDevice(); }
};

std::vector<std::string> DrawLines(const RecordingGfxDevice& device)
{
    std::vector<std::string> draws;
    for (const std::string& line : device.Lines())
    {
        if (line.compare(0, 19, "DrawDynamicGeometry") == 0)
            draws.push_back(line);
    }
    return draws;
}

void FillBytes(void* destination, size_t size, int step, int start)
{
    uint8_t* bytes = static_cast<uint8_t*>(destination);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(start + step * static_cast<int>(i));
}

// Two chunks, one with indices drawn twice, one of vertices alone; then a draw of the first chunk
// again, after the second was written.
void RunGeometryScript(GfxDevice& d)
{
    uint8_t layout[32];
    FillBytes(layout, sizeof(layout), 5, 1);
    VertexDeclaration* declaration = d.GetVertexDeclaration(layout);
    DynamicGeometry* geometry = d.GetDynamicGeometry();
    ASSERT_NE(nullptr, geometry);
    DynamicGeometryChunk first;
    ASSERT_TRUE(geometry->BeginWrite(12, 3, 6, 4, first));
    ASSERT_NE(nullptr, first.vertices);
    ASSERT_NE(nullptr, first.indices);
    FillBytes(first.vertices, 36, 7, 1);
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 0};
    memcpy(first.indices, indices, sizeof(indices));
    geometry->EndWrite(first, 3, 6);
    const uint32_t channels = 0x13;
    geometry->DrawChunk(first, &channels, 0, declaration, nullptr, 0);
    geometry->DrawChunk(first, nullptr, 0, declaration, nullptr, 0);

    DynamicGeometryChunk second;
    ASSERT_TRUE(geometry->BeginWrite(8, 4, 0, 1, second));
    ASSERT_NE(nullptr, second.vertices);
    EXPECT_EQ(nullptr, second.indices);
    FillBytes(second.vertices, 32, -1, 200);
    geometry->EndWrite(second, 4, 0);
    geometry->DrawChunk(second, &channels, 0, declaration, nullptr, 0);
    geometry->DrawChunk(first, &channels, 0, declaration, nullptr, 0);
    d.FinishRendering();
}

TEST_F(ClientDynamicGeometryTest, ChunksWrittenThroughTheClientAreDrawnFromTheRealGeometryOnEveryPath)
{
    // Checksums of the bytes the script writes, worked out apart from the code.
    const std::vector<std::string> expected = {
        "DrawDynamicGeometry 12 3 cb5a177d 6 9bf7b18d 4 object1 1 19",
        "DrawDynamicGeometry 12 3 cb5a177d 6 9bf7b18d 4 object1 0 0",
        "DrawDynamicGeometry 8 4 3535abc5 0 00000000 1 object1 1 19",
        // A chunk stays drawable until the frame ends, not only while it is the last one written.
        "DrawDynamicGeometry 12 3 cb5a177d 6 9bf7b18d 4 object1 1 19",
    };
    {
        RecordingGfxDevice device;
        RunGeometryScript(device);
        EXPECT_EQ(expected, DrawLines(device)) << "directly";
    }
    for (const bool threaded : {false, true})
    {
        GfxDeviceClient* client = CreateClient(threaded);
        ASSERT_NE(nullptr, client);
        RunGeometryScript(*client);
        EXPECT_EQ(expected, DrawLines(*LastRecordingDevice())) << (threaded ? "threaded" : "without thread");
        DestroyClient(client);
    }
}

TEST_F(ClientDynamicGeometryTest, AThreadedClientSendsOnlyChunksWithTheVerticesAndIndicesItAskedFor)
{
    const struct
    {
        const char* what;
        uint32_t stride, vertexCount, indexCount;
        uint32_t verticesWritten, indicesWritten;
        bool drawBeforeRelease;
        const char* expected; // empty: nothing drawn
    } cases[] = {
        {"indices asked for, none written", 4, 2, 3, 2, 0, false, ""},
        {"no vertices written", 4, 2, 0, 0, 0, false, ""},
        {"more vertices than asked for are clamped", 4, 2, 0, 9, 0, false,
         "DrawDynamicGeometry 4 2 e5e327ad 0 00000000 0 null 0 0"},
        {"a draw before the release", 4, 2, 0, 2, 0, true, ""},
        {"more indices than asked for are clamped", 4, 2, 3, 2, 9, false,
         "DrawDynamicGeometry 4 2 e5e327ad 3 7f77879d 0 null 0 0"},
        {"more index bytes than vertex bytes", 4, 2, 8, 2, 8, false,
         "DrawDynamicGeometry 4 2 e5e327ad 8 69691905 0 null 0 0"},
        {"one vertex and one index", 4, 1, 1, 1, 1, false, "DrawDynamicGeometry 4 1 8bfb9e59 1 117697cd 0 null 0 0"},
        {"indices without vertices", 4, 0, 3, 0, 3, false, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        GfxDeviceClient* client = CreateClient(true);
        ASSERT_NE(nullptr, client);
        DynamicGeometry* geometry = client->GetDynamicGeometry();
        ASSERT_NE(nullptr, geometry);
        DynamicGeometryChunk chunk;
        ASSERT_TRUE(geometry->BeginWrite(c.stride, c.vertexCount, c.indexCount, 0, chunk));
        FillBytes(chunk.vertices, c.stride * c.vertexCount, 5, 0);
        if (chunk.indices != nullptr)
            memset(chunk.indices, 0, c.indexCount * sizeof(uint16_t));
        EXPECT_TRUE(geometry->IsChunkCurrent(chunk));
        if (c.drawBeforeRelease)
            geometry->DrawChunk(chunk, nullptr, 0, nullptr, nullptr, 0);
        else
        {
            geometry->EndWrite(chunk, c.verticesWritten, c.indicesWritten);
            geometry->DrawChunk(chunk, nullptr, 0, nullptr, nullptr, 0);
        }
        client->FinishRendering();
        const std::vector<std::string> draws = DrawLines(*LastRecordingDevice());
        if (c.expected[0] == '\0')
            EXPECT_TRUE(draws.empty()) << (draws.empty() ? "" : draws[0]);
        else
            EXPECT_EQ(std::vector<std::string>{c.expected}, draws);
        DestroyClient(client);
    }
}
// The render thread takes a chunk as one block whose size must fit 31 bits: one asked for past that
// is refused and hands out no memory to write, and the geometry stays usable.
TEST_F(ClientDynamicGeometryTest, AThreadedClientRefusesAChunkPastTwoGigabytesWithoutPointers)
{
    GfxDeviceClient* client = CreateClient(true);
    ASSERT_NE(nullptr, client);
    DynamicGeometry* geometry = client->GetDynamicGeometry();
    ASSERT_NE(nullptr, geometry);
    DynamicGeometryChunk chunk;
    EXPECT_FALSE(geometry->BeginWrite(0x10000, 0x8000, 0, 0, chunk)); // 0x80000000 bytes
    EXPECT_EQ(nullptr, chunk.vertices);
    EXPECT_EQ(nullptr, chunk.indices);
    geometry->EndWrite(chunk, 0x8000, 0);

    DynamicGeometryChunk next;
    ASSERT_TRUE(geometry->BeginWrite(4, 2, 0, 0, next));
    ASSERT_NE(nullptr, next.vertices);
    FillBytes(next.vertices, 8, 5, 0);
    geometry->EndWrite(next, 2, 0);
    geometry->DrawChunk(next, nullptr, 0, nullptr, nullptr, 0);
    client->FinishRendering();
    EXPECT_EQ(std::vector<std::string>{"DrawDynamicGeometry 4 2 e5e327ad 0 00000000 0 null 0 0"},
              DrawLines(*LastRecordingDevice()));

    // A handle used before keeps no pointer of its last write when the next is refused.
    DynamicGeometryChunk reused;
    ASSERT_TRUE(geometry->BeginWrite(4, 2, 3, 0, reused));
    ASSERT_NE(nullptr, reused.vertices);
    ASSERT_NE(nullptr, reused.indices);
    geometry->EndWrite(reused, 0, 0);
    EXPECT_FALSE(geometry->BeginWrite(0x10000, 0x8000, 3, 0, reused));
    EXPECT_EQ(nullptr, reused.vertices);
    EXPECT_EQ(nullptr, reused.indices);
    geometry->EndWrite(reused, 0x8000, 3);
    DestroyClient(client);
}

// What the device received from a batch and the jobs: the draws of transient geometry, the
// world matrix and the ended buffer writes, in order. (The render thread maps only the bytes a
// staged write brought, so the mapping itself differs between the paths.)
std::vector<std::string> GeometryLines(const RecordingGfxDevice& device)
{
    std::vector<std::string> lines;
    for (const std::string& line : device.Lines())
    {
        if (line.compare(0, 19, "DrawDynamicGeometry") == 0 || line.compare(0, 14, "EndBufferWrite") == 0 ||
            line.compare(0, 14, "SetWorldMatrix") == 0)
            lines.push_back(line);
    }
    return lines;
}

struct JobScriptResult
{
    int batchedMeshes = -1;
    int cleanups = 0;
};

void FillRecord(void* data, unsigned index)
{
    GeometryJobRecord& record = static_cast<GeometryJobRecord*>(data)[index];
    if (record.vertices != nullptr)
        FillBytes(record.vertices, record.vertexCount * record.vertexStride, 3, static_cast<int>(index) * 50 + 1);
    uint16_t* indices = static_cast<uint16_t*>(record.indices);
    for (uint32_t i = 0; indices != nullptr && i < record.indexCount; ++i)
        indices[i] = static_cast<uint16_t>(record.indexCount - 1 - i);
}

void FillMappedBuffer(void* data)
{
    GeometryJobOutput& output = *static_cast<GeometryJobOutput*>(data);
    if (output.vertices != nullptr)
        FillBytes(output.vertices, 24, 9, 4);
    output.vertexBytesWritten = 24;
}

// A batch of two quads' worth of triangles, a batch of records written by jobs into one chunk and
// drawn, and a job writing into a mapped vertex buffer.
void RunJobScript(GfxDevice& d, JobScriptResult& result)
{
    uint8_t layout[32];
    FillBytes(layout, sizeof(layout), 5, 1);
    VertexDeclaration* declaration = d.GetVertexDeclaration(layout);
    const uint32_t channels = 0x21;
    const DynamicBatchDescription batch = {1, 12, 8, 12, kPrimitiveTriangles, declaration, &channels};
    const float positions[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    const DynamicBatchMeshSource mesh = {positions, 12, -1, -1, nullptr, 0, 0, 0, 4, indices, 6};
    if (d.BeginDynamicBatching(batch))
    {
        Matrix4x4f moved = Matrix4x4f::kIdentity;
        d.DynamicBatchMesh(moved, mesh);
        moved.m_Data[12] = 2.0f;
        d.DynamicBatchMesh(moved, mesh);
        result.batchedMeshes = d.EndDynamicBatching(0);
    }

    GeometryJobRecord records[2] = {};
    records[0].vertexCount = 3;
    records[0].indexCount = 3;
    records[0].vertexStride = 8;
    records[1].vertexCount = 2;
    records[1].indexCount = 4;
    records[1].vertexStride = 8;
    static int cleanups;
    cleanups = 0;
    DynamicGeometryChunk chunk;
    const uint32_t handle = d.AllocateGeometryJobHandle();
    d.ScheduleGeometryJobs(handle, &FillRecord, [](void*) { ++cleanups; }, records, records, 2, kPrimitiveTriangles,
                           chunk);
    EXPECT_TRUE(d.IsGeometryJobScheduled(handle));
    d.EndGeometryJob(handle);
    d.GetDynamicGeometry()->DrawChunk(chunk, &channels, 0, declaration, nullptr, 0);

    GfxBuffer* buffer = d.CreateVertexBuffer();
    d.UpdateBuffer(buffer, 0, 1, 64, nullptr, 0);
    GeometryJobOutput output = {};
    const GeometryJobBufferRequest request = {d.AllocateGeometryJobHandle(), &output, buffer, 8, 32, nullptr, 0, 0};
    d.ScheduleGeometryJob(&FillMappedBuffer, &request, 1);
    d.EndGeometryJob(request.jobHandle);
    d.DeleteBuffer(buffer);
    d.FinishRendering();
    result.cleanups = cleanups;
}

TEST_F(ClientDynamicGeometryTest, BatchesAndGeometryJobsReachTheRealDeviceAlikeOnEveryPath)
{
    const bool ownPool = !HasJobWorkerPool();
    if (ownPool)
        CreateMainJobWorkerPool("Client geometry job test", "Client geometry job worker", 2);
    std::vector<std::string> direct;
    {
        RecordingGfxDevice device;
        JobScriptResult result;
        RunJobScript(device, result);
        EXPECT_EQ(2, result.batchedMeshes);
        EXPECT_EQ(1, result.cleanups);
        direct = GeometryLines(device);
        EXPECT_EQ(1, device.CountLines("BeginBufferWrite buffer5 8 32"));
    }
    // The batch, the jobs' chunk and the mapped write all arrived; the first four buffers are the
    // transient geometry's chunks.
    EXPECT_EQ(2, std::count_if(direct.begin(), direct.end(),
                               [](const std::string& line) { return line.rfind("DrawDynamicGeometry", 0) == 0; }));
    EXPECT_EQ(1, std::count_if(direct.begin(), direct.end(),
                               [](const std::string& line) { return line.rfind("EndBufferWrite buffer5 24 ", 0) == 0; }));
    for (const bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "without thread");
        GfxDeviceClient* client = CreateClient(threaded);
        ASSERT_NE(nullptr, client);
        JobScriptResult result;
        RunJobScript(*client, result);
        EXPECT_EQ(2, result.batchedMeshes);
        EXPECT_EQ(1, result.cleanups);
        EXPECT_EQ(direct, GeometryLines(*LastRecordingDevice()));
        DestroyClient(client);
    }
    if (ownPool)
        DestroyMainJobWorkerPool();
}

// Set by the test once EndGeometryJob has returned; the job below waits for it.
std::atomic<bool> g_CallerWentOn{false};
std::atomic<bool> g_JobSawCallerGoOn{false};

// Waits until the caller has gone on past the end of its jobs, or for the answer time when it waits
// for the job instead (the end of the jobs then returns only afterwards).
void FillRecordAfterTheCallerWentOn(void* data, unsigned index)
{
    testwait::Until([] { return g_CallerWentOn.load(); });
    g_JobSawCallerGoOn.store(g_CallerWentOn.load());
    FillRecord(data, index);
}

// A threaded client hands its geometry jobs to the render thread, which schedules them on the real
// device into its own geometry and waits for them before the draws after them: the caller neither
// runs nor waits for them, nor copies what they write, and the chunk draws what they wrote.
TEST_F(ClientDynamicGeometryTest, AThreadedClientsGeometryJobsRunBehindTheCallerIntoTheRealGeometry)
{
    const bool ownPool = !HasJobWorkerPool();
    if (ownPool)
        CreateMainJobWorkerPool("Client geometry job test", "Client geometry job worker", 2);
    const uint32_t channels = 0x21;
    GeometryJobRecord records[1] = {};
    records[0].vertexCount = 3;
    records[0].indexCount = 3;
    records[0].vertexStride = 8;
    const auto run = [&](GfxDevice& d, bool waitForTheCaller) {
        g_CallerWentOn.store(false);
        g_JobSawCallerGoOn.store(false);
        records[0].vertices = nullptr;
        records[0].indices = nullptr;
        DynamicGeometryChunk chunk;
        const uint32_t handle = d.AllocateGeometryJobHandle();
        d.ScheduleGeometryJobs(handle, waitForTheCaller ? &FillRecordAfterTheCallerWentOn : &FillRecord, nullptr,
                               records, records, 1, kPrimitiveTriangles, chunk);
        d.EndGeometryJob(handle);
        g_CallerWentOn.store(true);
        EXPECT_FALSE(d.IsGeometryJobScheduled(handle));
        d.GetDynamicGeometry()->DrawChunk(chunk, &channels, 0, nullptr, nullptr, 0);
        d.FinishRendering();
    };
    std::vector<std::string> direct;
    {
        RecordingGfxDevice device;
        run(device, false);
        direct = DrawLines(device);
    }
    ASSERT_EQ(1u, direct.size());
    GfxDeviceClient* client = CreateClient(true);
    ASSERT_NE(nullptr, client);
    RecordingGfxDevice& real = *LastRecordingDevice();
    run(*client, true);
    EXPECT_TRUE(g_JobSawCallerGoOn.load()) << "the caller waited for the job";
    EXPECT_EQ(direct, DrawLines(real)) << "the chunk holds what the job wrote";
    DestroyClient(client);
    if (ownPool)
        DestroyMainJobWorkerPool();
}

int g_RenderTextureReleases = 0;

// A lost device: the client ends the geometry jobs still writing into what it gave out, has the
// render textures released, closes the open frame, lets the real device recover, and opens the
// frame again only when it did.
TEST_F(ClientDynamicGeometryTest, ALostDeviceEndsTheJobsReleasesTheRenderTexturesAndReopensAFrameOnlyOnRecovery)
{
    GfxDeviceTextureHooks hooks = {};
    hooks.releaseAllRenderTextures = [] { ++g_RenderTextureReleases; };
    const GfxDeviceTextureHooks* previous = GetGfxDeviceTextureHooks();
    SetGfxDeviceTextureHooks(&hooks);
    const struct
    {
        bool threaded;
        bool recovers;
    } cases[] = {{false, true}, {false, false}, {true, true}, {true, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "threaded " << c.threaded << " recovers " << c.recovers);
        g_RenderTextureReleases = 0;
        GfxDeviceClient* client = CreateClient(c.threaded);
        ASSERT_NE(nullptr, client);
        RecordingGfxDevice* device = LastRecordingDevice();
        device->recovers = c.recovers;
        client->BeginFrame();
        GeometryJobRecord records[1] = {};
        records[0].vertexCount = 2;
        records[0].vertexStride = 4;
        DynamicGeometryChunk chunk;
        const uint32_t handle = client->AllocateGeometryJobHandle();
        client->ScheduleGeometryJobs(handle, &FillRecord, nullptr, records, records, 1, kPrimitiveTriangles, chunk);
        ASSERT_TRUE(client->IsGeometryJobScheduled(handle));
        client->FinishRendering();
        const size_t before = device->LineCount();

        device->valid.store(false);
        EXPECT_EQ(c.recovers, client->HandleInvalidState());
        client->FinishRendering();
        EXPECT_FALSE(client->IsGeometryJobScheduled(handle));
        EXPECT_EQ(1, g_RenderTextureReleases);
        const std::vector<std::string> lines = device->Lines();
        std::vector<std::string> frameLines;
        for (size_t i = before; i < lines.size(); ++i)
        {
            if (lines[i] == "EndFrame" || lines[i] == "BeginFrame" || lines[i] == "HandleInvalidState")
                frameLines.push_back(lines[i]);
        }
        const std::vector<std::string> expected =
            c.recovers ? std::vector<std::string>{"EndFrame", "HandleInvalidState", "BeginFrame"}
                       : std::vector<std::string>{"EndFrame", "HandleInvalidState"};
        EXPECT_EQ(expected, frameLines);
        EXPECT_EQ(c.recovers, client->IsInsideFrame());
        // A valid device asks nothing of the real one.
        device->valid.store(true);
        const int releases = g_RenderTextureReleases;
        EXPECT_TRUE(client->HandleInvalidState());
        EXPECT_EQ(releases, g_RenderTextureReleases);
        DestroyClient(client);
    }
    SetGfxDeviceTextureHooks(previous);
}

// A draw of part of a chunk names its ranges; no ranges (a null list or a count of none) draws the
// whole chunk once, and every range of a list draws with the first range's stride.
TEST_F(ClientDynamicGeometryTest, ADrawWithoutRangesDrawsTheWholeChunkAndEachRangeDrawsOnEveryPath)
{
    const DynamicGeometryRange ranges[2] = {{12, 0, 3, 0, 3}, {24, 1, 3, 6, 3}};
    const struct
    {
        const char* what;
        const DynamicGeometryRange* ranges;
        int count;
        size_t draws;
        uint32_t firstVertexCount;
    } cases[] = {
        {"no list", nullptr, 0, 1, 4},
        {"a list of no ranges", ranges, 0, 1, 4},
        {"a negative count", ranges, -1, 1, 4},
        {"a count without a list", nullptr, 2, 1, 4},
        {"one range", ranges, 1, 1, 3},
        {"two ranges", ranges, 2, 2, 3},
    };
    auto script = [&](GfxDevice& d) {
        DynamicGeometry* geometry = d.GetDynamicGeometry();
        ASSERT_NE(nullptr, geometry);
        DynamicGeometryChunk chunk;
        ASSERT_TRUE(geometry->BeginWrite(12, 4, 6, 4, chunk));
        FillBytes(chunk.vertices, 48, 3, 7);
        const uint16_t indices[6] = {0, 1, 2, 1, 2, 3};
        memcpy(chunk.indices, indices, sizeof(indices));
        geometry->EndWrite(chunk, 4, 6);
        for (const auto& c : cases)
            geometry->DrawChunk(chunk, nullptr, 0, nullptr, c.ranges, c.count);
        d.FinishRendering();
    };
    std::vector<std::string> direct;
    {
        RecordingGfxDevice device;
        script(device);
        direct = DrawLines(device);
    }
    // The cases' lines in order, each range at the first range's stride.
    std::vector<std::string> expected;
    size_t line = 0;
    for (const auto& c : cases)
    {
        for (size_t i = 0; i < c.draws; ++i)
        {
            ASSERT_LT(line, direct.size()) << c.what;
            const uint32_t vertices = i == 0 ? c.firstVertexCount : 3u;
            const std::string prefix = "DrawDynamicGeometry 12 " + std::to_string(vertices) + " ";
            EXPECT_EQ(0u, direct[line].find(prefix)) << c.what << ": " << direct[line];
            ++line;
        }
    }
    EXPECT_EQ(line, direct.size());
    ASSERT_EQ(7u, direct.size());
    EXPECT_NE(direct[5], direct[6]) << "the two ranges draw different vertices";
    for (const bool threaded : {false, true})
    {
        GfxDeviceClient* client = CreateClient(threaded);
        ASSERT_NE(nullptr, client);
        script(*client);
        EXPECT_EQ(direct, DrawLines(*LastRecordingDevice())) << (threaded ? "threaded" : "without thread");
        DestroyClient(client);
    }
}

// Jobs of three chunks and of a mapped buffer, ended out of order: the second chunk's first, then
// the first's, then the rest at once, which the buffer's, scheduled before them all, is among. No
// end forgets another job's handle, and every chunk draws what its own job wrote.
void RunJobsEndedOutOfOrder(GfxDevice& d)
{
    const uint32_t channels = 0x21;
    GeometryJobRecord records[3][1] = {};
    const uint32_t vertexCounts[3] = {3, 2, 4};
    GfxBuffer* buffer = d.CreateVertexBuffer();
    d.UpdateBuffer(buffer, 0, 1, 64, nullptr, 0);
    GeometryJobOutput output = {};
    const GeometryJobBufferRequest request = {d.AllocateGeometryJobHandle(), &output, buffer, 8, 32, nullptr, 0, 0};
    d.ScheduleGeometryJob(&FillMappedBuffer, &request, 1);
    DynamicGeometryChunk chunks[3];
    uint32_t handles[3];
    for (int job = 0; job < 3; ++job)
    {
        records[job][0].vertexCount = vertexCounts[job];
        records[job][0].indexCount = 3;
        records[job][0].vertexStride = 8;
        handles[job] = d.AllocateGeometryJobHandle();
        d.ScheduleGeometryJobs(handles[job], &FillRecord, nullptr, records[job], records[job], 1, kPrimitiveTriangles,
                               chunks[job]);
    }
    d.EndGeometryJob(handles[1]);
    EXPECT_FALSE(d.IsGeometryJobScheduled(handles[1]));
    EXPECT_TRUE(d.IsGeometryJobScheduled(handles[0]));
    EXPECT_TRUE(d.IsGeometryJobScheduled(handles[2]));
    d.EndGeometryJob(handles[0]);
    EXPECT_FALSE(d.IsGeometryJobScheduled(handles[0]));
    EXPECT_TRUE(d.IsGeometryJobScheduled(handles[2]));
    EXPECT_TRUE(d.IsGeometryJobScheduled(request.jobHandle));
    d.EndAllGeometryJobs();
    EXPECT_FALSE(d.IsGeometryJobScheduled(handles[2]));
    EXPECT_FALSE(d.IsGeometryJobScheduled(request.jobHandle));
    for (const DynamicGeometryChunk& chunk : chunks)
        d.GetDynamicGeometry()->DrawChunk(chunk, &channels, 0, nullptr, nullptr, 0);
    d.DeleteBuffer(buffer);
    d.FinishRendering();
}

// What the out-of-order script shows on a device: the mapped buffer's write, and each draw without
// the checksums (jobs that overlap leave the unwritten rest of the chunks' memory as it was).
std::vector<std::string> EndedJobsShape(const RecordingGfxDevice& device)
{
    std::vector<std::string> shape;
    for (const std::string& line : device.Lines())
    {
        if (line.rfind("EndBufferWrite buffer1 ", 0) == 0)
            shape.push_back(line.substr(0, line.rfind(' ')));
        else if (line.rfind("DrawDynamicGeometry", 0) == 0)
        {
            std::string kept;
            size_t begin = 0;
            for (int field = 0; begin <= line.size(); ++field)
            {
                const size_t space = std::min(line.find(' ', begin), line.size());
                if (field != 3 && field != 5)
                    kept += (kept.empty() ? "" : " ") + line.substr(begin, space - begin);
                begin = space + 1;
            }
            shape.push_back(kept);
        }
    }
    return shape;
}

TEST_F(ClientDynamicGeometryTest, GeometryJobsEndedOutOfOrderEachEndOnceAndDrawTheirOwnChunkOnEveryPath)
{
    const bool ownPool = !HasJobWorkerPool();
    if (ownPool)
        CreateMainJobWorkerPool("Client geometry job test", "Client geometry job worker", 2);
    const std::vector<std::string> expected = {
        "EndBufferWrite buffer1 24",
        "DrawDynamicGeometry 8 3 3 0 null 1 33",
        "DrawDynamicGeometry 8 2 3 0 null 1 33",
        "DrawDynamicGeometry 8 4 3 0 null 1 33",
    };
    {
        RecordingGfxDevice device;
        RunJobsEndedOutOfOrder(device);
        EXPECT_EQ(expected, EndedJobsShape(device)) << "directly";
    }
    for (const bool threaded : {false, true})
    {
        GfxDeviceClient* client = CreateClient(threaded);
        ASSERT_NE(nullptr, client);
        RunJobsEndedOutOfOrder(*client);
        EXPECT_EQ(expected, EndedJobsShape(*LastRecordingDevice())) << (threaded ? "threaded" : "without thread");
        DestroyClient(client);
    }
    if (ownPool)
        DestroyMainJobWorkerPool();
}

// A threaded client's geometry answers for quads as the device's capabilities say, either way.
TEST_F(ClientDynamicGeometryTest, AThreadedClientsGeometryDrawsQuadsNativelyOnlyWhenTheDeviceCan)
{
    GraphicsCaps* caps = GetGraphicsCaps();
    ASSERT_NE(nullptr, caps);
    const bool before = caps->hasNativeQuads;
    for (const bool native : {false, true})
    {
        caps->hasNativeQuads = native;
        GfxDeviceClient* client = CreateClient(true);
        ASSERT_NE(nullptr, client);
        ASSERT_NE(nullptr, client->GetDynamicGeometry());
        EXPECT_EQ(native, client->GetDynamicGeometry()->HasNativeQuads());
        DestroyClient(client);
    }
    caps->hasNativeQuads = before;
}

// As the player ends each frame: ends the frame, then writes the next one's first chunk (number 0
// of its frame, two vertices) and draws it.
void DrawTheFirstChunkOfANewFrame(GfxDevice& d, DynamicGeometryChunk& first)
{
    d.EndDynamicGeometryFrame(static_cast<int>(AdvanceMainThreadGeometryFrame()));
    DynamicGeometry* geometry = d.GetDynamicGeometry();
    ASSERT_NE(nullptr, geometry);
    ASSERT_TRUE(geometry->BeginWrite(4, 2, 0, 0, first));
    EXPECT_EQ(0, first.id);
    FillBytes(first.vertices, 8, 5, 0);
    geometry->EndWrite(first, 2, 0);
    geometry->DrawChunk(first, nullptr, 0, nullptr, nullptr, 0);
}

// The frame's first chunk is written and drawn like every other, on every path.
TEST_F(ClientDynamicGeometryTest, TheFirstChunkOfEveryFrameIsDrawnOnEveryPath)
{
    auto frame = [](GfxDevice& d) {
        for (int round = 0; round < 2; ++round)
        {
            DynamicGeometryChunk first;
            DrawTheFirstChunkOfANewFrame(d, first);
        }
        d.FinishRendering();
    };
    const std::vector<std::string> expected(2, "DrawDynamicGeometry 4 2 e5e327ad 0 00000000 0 null 0 0");
    {
        RecordingGfxDevice device;
        frame(device);
        EXPECT_EQ(expected, DrawLines(device)) << "directly";
    }
    for (const bool threaded : {false, true})
    {
        GfxDeviceClient* client = CreateClient(threaded);
        ASSERT_NE(nullptr, client);
        frame(*client);
        EXPECT_EQ(expected, DrawLines(*LastRecordingDevice())) << (threaded ? "threaded" : "without thread");
        DestroyClient(client);
    }
}

// Runs the script directly and through both clients; each path's draws, in that order.
std::vector<std::vector<std::string>> DrawsOnEveryPath(const std::function<void(GfxDevice&)>& script)
{
    std::vector<std::vector<std::string>> draws;
    {
        RecordingGfxDevice device;
        script(device);
        draws.push_back(DrawLines(device));
    }
    for (const bool threaded : {false, true})
    {
        GfxDeviceClient* client = CreateClient(threaded);
        if (client == nullptr)
            return {};
        script(*client);
        draws.push_back(DrawLines(*LastRecordingDevice()));
        DestroyClient(client);
    }
    return draws;
}

// The frame's first chunk (number 0) filled by geometry jobs is drawn once its jobs end, in every
// frame, like the second chunk of the frame beside it.
TEST_F(ClientDynamicGeometryTest, TheFirstChunkOfAFrameFilledByGeometryJobsIsDrawnOnEveryPath)
{
    const bool ownPool = !HasJobWorkerPool();
    if (ownPool)
        CreateMainJobWorkerPool("Client geometry job test", "Client geometry job worker", 2);
    auto frames = [](GfxDevice& d) {
        // A threaded client's jobs run behind the caller: their records live until the rendering ends.
        GeometryJobRecord records[2][2][1] = {};
        for (int round = 0; round < 2; ++round)
        {
            d.EndDynamicGeometryFrame(static_cast<int>(AdvanceMainThreadGeometryFrame()));
            DynamicGeometryChunk chunks[2];
            for (int job = 0; job < 2; ++job)
            {
                GeometryJobRecord* record = records[round][job];
                record->vertexCount = 3 + static_cast<uint32_t>(job);
                record->indexCount = 3;
                record->vertexStride = 8;
                const uint32_t handle = d.AllocateGeometryJobHandle();
                d.ScheduleGeometryJobs(handle, &FillRecord, nullptr, record, record, 1, kPrimitiveTriangles, chunks[job]);
                EXPECT_EQ(job, chunks[job].id);
                d.EndGeometryJob(handle);
            }
            for (const DynamicGeometryChunk& chunk : chunks)
                d.GetDynamicGeometry()->DrawChunk(chunk, nullptr, 0, nullptr, nullptr, 0);
        }
        d.FinishRendering();
    };
    const std::vector<std::vector<std::string>> draws = DrawsOnEveryPath(frames);
    ASSERT_EQ(3u, draws.size());
    ASSERT_EQ(4u, draws[0].size());
    for (int round = 0; round < 2; ++round)
    {
        EXPECT_EQ(0u, draws[0][2 * round].rfind("DrawDynamicGeometry 8 3 ", 0)) << draws[0][2 * round];
        EXPECT_EQ(0u, draws[0][2 * round + 1].rfind("DrawDynamicGeometry 8 4 ", 0)) << draws[0][2 * round + 1];
    }
    EXPECT_EQ(draws[0], draws[1]) << "without thread";
    EXPECT_EQ(draws[0], draws[2]) << "threaded";
    if (ownPool)
        DestroyMainJobWorkerPool();
}

// A chunk draws only what was written into it in its own frame: the frame's chunk 0 written again
// with nothing draws nothing, neither its write of the frame before nor its write before in the
// same frame, while one written again in full draws the new bytes.
TEST_F(ClientDynamicGeometryTest, AChunkWrittenAgainWithNothingDrawsNothingOfAnEarlierWriteOnEveryPath)
{
    // Checksums of the bytes each write brings, worked out apart from the code.
    const std::string firstWrite = "DrawDynamicGeometry 4 2 e5e327ad 0 00000000 0 null 0 0";
    const std::string secondWrite = "DrawDynamicGeometry 4 2 a33a7265 0 00000000 0 null 0 0";
    const struct
    {
        const char* what;
        bool sameFrame;
        uint32_t verticesWrittenAgain;
        std::vector<std::string> expected;
    } cases[] = {
        {"in the next frame, with nothing", false, 0, {firstWrite}},
        {"in the next frame, in full", false, 2, {firstWrite, secondWrite}},
        {"in the same frame, with nothing", true, 0, {firstWrite}},
        {"in the same frame, in full", true, 2, {firstWrite, secondWrite}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto script = [&c](GfxDevice& d) {
            DynamicGeometryChunk first;
            DrawTheFirstChunkOfANewFrame(d, first);
            DynamicGeometry* geometry = d.GetDynamicGeometry();
            ASSERT_NE(nullptr, geometry);
            if (!c.sameFrame)
                d.EndDynamicGeometryFrame(static_cast<int>(AdvanceMainThreadGeometryFrame()));
            DynamicGeometryChunk again = c.sameFrame ? first : DynamicGeometryChunk();
            ASSERT_TRUE(geometry->BeginWrite(4, 2, 0, 0, again));
            EXPECT_EQ(0, again.id);
            FillBytes(again.vertices, 8, 3, 7);
            geometry->EndWrite(again, c.verticesWrittenAgain, 0);
            geometry->DrawChunk(again, nullptr, 0, nullptr, nullptr, 0);
            d.FinishRendering();
        };
        const std::vector<std::vector<std::string>> draws = DrawsOnEveryPath(script);
        ASSERT_EQ(3u, draws.size());
        EXPECT_EQ(c.expected, draws[0]) << "directly";
        EXPECT_EQ(c.expected, draws[1]) << "without thread";
        EXPECT_EQ(c.expected, draws[2]) << "threaded";
    }
}
} // namespace
