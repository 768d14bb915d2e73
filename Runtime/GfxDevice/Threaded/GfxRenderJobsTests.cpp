#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/Testing/ThreadedClientTestSupport.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Mesh/DynamicGeometry.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

#include <gtest/gtest.h>

#include <atomic>
#include <unistd.h>
#include <string>
#include <thread>
#include <vector>

using namespace ThreadedClientTestSupport;

namespace
{
bool g_GraphicsJobsForJobTests = true;
bool AnswerGraphicsJobs()
{
    return g_GraphicsJobsForJobTests;
}
const GfxDeviceSettingsQueries kJobTestSettings = {nullptr, &AnswerGraphicsJobs, nullptr, nullptr};

std::atomic<int> g_JobsCompleted{0};
std::atomic<bool> g_LastJobDone{false};

class ViewportJobData : public RenderJobData
{
public:
    explicit ViewportJobData(int index) : m_Index(index) {}
    void Complete() override { g_JobsCompleted.fetch_add(1); }
    int m_Index;
    GfxDevice* m_SeenCurrentDevice = nullptr;
    GfxDevice* m_SeenJobDevice = nullptr;
};

// Job 0 waits until the last job has run: the jobs finish out of submission order.
void ViewportJob(RenderJobData* data, RenderJobObject*)
{
    ViewportJobData* job = static_cast<ViewportJobData*>(data);
    job->m_SeenCurrentDevice = GetGfxDevice();
    job->m_SeenJobDevice = job->m_Device.load();
    if (job->m_Index == 0)
    {
        while (!g_LastJobDone.load())
            std::this_thread::yield();
    }
    GetGfxDevice()->SetViewport(GfxRectInt{job->m_Index, 0, 1, 1});
    if (job->m_Index == 3)
        g_LastJobDone.store(true);
}

void SilentJob(RenderJobData*, RenderJobObject*) {}

// A job whose draw needs a program the render thread has not made yet.
class ProgramJobData : public RenderJobData
{
public:
    void Complete() override { g_JobsCompleted.fetch_add(1); }
    GpuProgram* m_Program = nullptr;
};

void ProgramJob(RenderJobData* data, RenderJobObject*)
{
    const uint8_t source[] = {0x10, 0x20, 0x30, 0x40, 0x50};
    GpuProgramCreateOutput output;
    static_cast<ProgramJobData*>(data)->m_Program = GetGfxDevice()->CreateGpuProgram(4, source, sizeof(source), output);
}

// A job that draws a chunk the main client wrote, then writes and draws one of its own, as the
// particle renderers' draws do in a render job. The first job waits for the last: the two run on
// different threads, so at least one of them on a worker.
class GeometryJobData : public RenderJobData
{
public:
    GeometryJobData(int index, bool last) : m_Index(index), m_Last(last) {}
    void Complete() override { g_JobsCompleted.fetch_add(1); }
    int m_Index;
    bool m_Last;
    DynamicGeometryChunk m_MainChunk;
    bool m_OwnChunkBegun = false;
};

void FillPattern(void* destination, size_t size, int step, int start)
{
    uint8_t* bytes = static_cast<uint8_t*>(destination);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(start + step * static_cast<int>(i));
}

void DrawMainAndOwnChunks(DynamicGeometry& geometry, GeometryJobData& job)
{
    geometry.DrawChunk(job.m_MainChunk, nullptr, 0, nullptr, nullptr, 0);
    DynamicGeometryChunk own;
    job.m_OwnChunkBegun = geometry.BeginWrite(8, 4, 0, 1, own);
    if (!job.m_OwnChunkBegun)
        return;
    FillPattern(own.vertices, 32, -1, 200);
    geometry.EndWrite(own, 4, 0);
    geometry.DrawChunk(own, nullptr, 0, nullptr, nullptr, 0);
}

void GeometryJob(RenderJobData* data, RenderJobObject*)
{
    GeometryJobData* job = static_cast<GeometryJobData*>(data);
    if (job->m_Index == 0)
    {
        while (!g_LastJobDone.load())
            std::this_thread::yield();
    }
    DynamicGeometry* geometry = GetGfxDevice()->GetDynamicGeometry();
    if (geometry != nullptr)
        DrawMainAndOwnChunks(*geometry, *job);
    if (job->m_Last)
        g_LastJobDone.store(true);
}

class GfxRenderJobsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", 4);
        InstallRecordingDevice();
        SetGfxDeviceSettingsQueries(&kJobTestSettings);
        g_GraphicsJobsForJobTests = true;
        g_JobsCompleted.store(0);
        g_LastJobDone.store(false);
        client = CreateClient(true);
        ASSERT_NE(nullptr, client);
        device = LastRecordingDevice();
        client->SetCurrentGfxDevice();
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        DestroyClient(client);
        SetGfxDeviceSettingsQueries(nullptr);
        RemoveRecordingDevice();
        DestroyMainJobWorkerPool();
    }
    std::vector<std::string> LinesWith(const std::string& prefix)
    {
        std::vector<std::string> found;
        for (const std::string& line : device->Lines())
        {
            if (line.compare(0, prefix.size(), prefix) == 0)
                found.push_back(line);
        }
        return found;
    }
    std::vector<ViewportJobData*> MakeJobs(int count)
    {
        std::vector<ViewportJobData*> jobs;
        for (int i = 0; i < count; ++i)
            jobs.push_back(ZANTH_NEW(ViewportJobData, kMemTempJobAlloc)(i));
        return jobs;
    }
    void Run(std::vector<ViewportJobData*>& jobs, RenderJobFunction function)
    {
        std::vector<RenderJobData*> data(jobs.begin(), jobs.end());
        client->ExecuteRenderJobs(static_cast<int>(data.size()), function, data.data(), nullptr, JobToken{});
        client->SyncRenderJobs();
        client->FinishRendering();
    }

    GfxDeviceClient* client = nullptr;
    RecordingGfxDevice* device = nullptr;
};

TEST_F(GfxRenderJobsTest, JobsFinishingOutOfOrderReplayInSubmissionOrderFromTheirOwnClients)
{
    std::vector<ViewportJobData*> jobs = MakeJobs(4);
    Run(jobs, &ViewportJob);
    const std::vector<std::string> expected = {"SetViewport 0 0 1 1", "SetViewport 1 0 1 1", "SetViewport 2 0 1 1",
                                               "SetViewport 3 0 1 1"};
    EXPECT_EQ(expected, LinesWith("SetViewport"));
    EXPECT_EQ(4, g_JobsCompleted.load());
    for (ViewportJobData* job : jobs)
    {
        // Each job ran against its own job client, made current on its thread, then let go of it.
        EXPECT_NE(static_cast<GfxDevice*>(client), job->m_SeenJobDevice);
        EXPECT_EQ(job->m_SeenJobDevice, job->m_SeenCurrentDevice);
        EXPECT_EQ(nullptr, job->m_Device.load());
        EXPECT_EQ(1, job->GetReferenceCount());
        job->Release();
    }
    // Every job client went back to the pool once the render thread had replayed its end.
    EXPECT_EQ(0u, client->GetJobDeviceCount(true));
    EXPECT_EQ(4u, client->GetJobDeviceCount(false));

    // A second round reuses the pooled clients.
    g_LastJobDone.store(false);
    std::vector<ViewportJobData*> again = MakeJobs(4);
    Run(again, &ViewportJob);
    EXPECT_EQ(4u, client->GetJobDeviceCount(false));
    EXPECT_EQ(8u, LinesWith("SetViewport").size());
    for (ViewportJobData* job : again)
        job->Release();
}

TEST_F(GfxRenderJobsTest, WithoutGraphicsJobsTheJobsRunHereAgainstTheClientItself)
{
    g_GraphicsJobsForJobTests = false;
    g_LastJobDone.store(true);
    std::vector<ViewportJobData*> jobs = MakeJobs(2);
    Run(jobs, &ViewportJob);
    EXPECT_EQ(2u, LinesWith("SetViewport").size());
    for (ViewportJobData* job : jobs)
    {
        EXPECT_EQ(static_cast<GfxDevice*>(client), job->m_SeenJobDevice);
        job->Release();
    }
    EXPECT_EQ(0u, client->GetJobDeviceCount(false));
}

TEST_F(GfxRenderJobsTest, EveryJobStreamAndTheRingAfterThemCarryTheFiveStates)
{
    client->SetUserBackfaceMode(true);
    client->SetForceCullMode(1);
    client->SetGlobalDepthBias(2.0f, 3.0f);
    client->SetSRGBWrite(true);
    client->FinishRendering();
    const size_t before = device->LineCount();
    const std::vector<std::string> states = {"SetInvertProjectionMatrix 0", "SetUserBackfaceMode 1",
                                             "SetForceCullMode 1", "SetGlobalDepthBias 2 3", "SetSRGBWrite 1"};
    // No jobs: only the ring's five.
    std::vector<ViewportJobData*> none;
    Run(none, &SilentJob);
    std::vector<std::string> lines = device->Lines();
    std::vector<std::string> expected = states;
    expected.push_back("FinishRendering");
    EXPECT_EQ(expected, std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end()));

    // One job that draws nothing: its stream's five, then the ring's five.
    const size_t second = device->LineCount();
    std::vector<ViewportJobData*> one = MakeJobs(1);
    Run(one, &SilentJob);
    lines = device->Lines();
    expected = states;
    expected.insert(expected.end(), states.begin(), states.end());
    expected.push_back("FinishRendering");
    EXPECT_EQ(expected, std::vector<std::string>(lines.begin() + static_cast<long>(second), lines.end()));
    one[0]->Release();
}

// The render thread reads a job's stream while the job writes it: a program the job asks for is
// made from that stream, so the job gets it and the frame ends. Asked for through the queue the
// render thread serves only from the ring, the job and the render thread would wait for each
// other; the alarm ends the program then instead of letting it hang.
TEST_F(GfxRenderJobsTest, AProgramAJobAsksForIsMadeFromTheJobsOwnStream)
{
    std::vector<ProgramJobData*> jobs;
    for (int i = 0; i < 2; ++i)
        jobs.push_back(ZANTH_NEW(ProgramJobData, kMemTempJobAlloc)());
    std::vector<RenderJobData*> data(jobs.begin(), jobs.end());
    alarm(480);
    client->ExecuteRenderJobs(static_cast<int>(data.size()), &ProgramJob, data.data(), nullptr, JobToken{});
    client->SyncRenderJobs();
    client->FinishRendering();
    alarm(0);
    EXPECT_EQ(2, g_JobsCompleted.load());
    EXPECT_EQ(2, device->CountLines("CreateGpuProgram 4 5 662d419f"));
    for (ProgramJobData* job : jobs)
    {
        ASSERT_NE(nullptr, job->m_Program);
        EXPECT_EQ(1714241951, job->m_Program->m_DeviceWord);
        GpuProgram::Destroy(job->m_Program);
        job->Release();
    }
}
// The render thread lags a frame behind the main thread whenever the machine is busy: its frame
// counters still name the frame before. The job clients' geometry, made on the jobs' workers,
// must still take the main client's chunk of this frame as current, and give the jobs' own chunks
// ids apart from it, so that every draw reaches the real device with its own bytes.
TEST_F(GfxRenderJobsTest, JobsDrawTheMainClientsChunkAndTheirOwnWhileTheRenderThreadLagsAFrame)
{
    const ThreadID mainThread = MainThreadID();
    SetMainThreadID();
    const uint32_t renderFrame = GetRenderGeometryFrame();
    // The render thread's frame becomes the one before the main thread's.
    AdvanceRenderThreadGeometryFrame(GetMainGeometryFrame() - 2);
    DynamicGeometry* geometry = client->GetDynamicGeometry();
    ASSERT_NE(nullptr, geometry);
    DynamicGeometryChunk mainChunk;
    ASSERT_TRUE(geometry->BeginWrite(12, 3, 0, 4, mainChunk));
    FillPattern(mainChunk.vertices, 36, 7, 1);
    geometry->EndWrite(mainChunk, 3, 0);
    geometry->DrawChunk(mainChunk, nullptr, 0, nullptr, nullptr, 0);

    std::vector<GeometryJobData*> jobs;
    for (int i = 0; i < 2; ++i)
    {
        jobs.push_back(ZANTH_NEW(GeometryJobData, kMemTempJobAlloc)(i, i == 1));
        jobs.back()->m_MainChunk = mainChunk;
    }
    std::vector<RenderJobData*> data(jobs.begin(), jobs.end());
    client->ExecuteRenderJobs(static_cast<int>(data.size()), &GeometryJob, data.data(), nullptr, JobToken{});
    client->SyncRenderJobs();
    client->FinishRendering();
    AdvanceRenderThreadGeometryFrame(renderFrame - 1);
    SetMainThreadID(mainThread);

    // Checksums of the bytes written, as the client's geometry tests work them out.
    const std::string mainDraw = "DrawDynamicGeometry 12 3 cb5a177d 0 00000000 4 null 0 0";
    const std::string ownDraw = "DrawDynamicGeometry 8 4 3535abc5 0 00000000 1 null 0 0";
    const std::vector<std::string> expected = {mainDraw, mainDraw, ownDraw, mainDraw, ownDraw};
    EXPECT_EQ(expected, LinesWith("DrawDynamicGeometry"));
    EXPECT_EQ(2, g_JobsCompleted.load());
    for (GeometryJobData* job : jobs)
    {
        EXPECT_TRUE(job->m_OwnChunkBegun);
        job->Release();
    }
}
} // namespace
