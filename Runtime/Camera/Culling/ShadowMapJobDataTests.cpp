// The shadow-map job record: its life across the creator's and a worker's references, its copy of
// the shader state, its caster share and its inclusive face range, run through the device's
// render-job execution.
#include "Runtime/Camera/Culling/ShadowMapJobData.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/RenderQueue/Testing/DrawRecordingDevice.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// A record that reports where and when its destructor ran.
class WatchedShadowMapJobData : public ShadowMapJobData
{
public:
    WatchedShadowMapJobData(const ShaderPassContext& state, std::atomic<int>* destroyed)
        : ShadowMapJobData(state, nullptr), m_Destroyed(destroyed)
    {
    }
    ~WatchedShadowMapJobData() override { m_Destroyed->fetch_add(1); }

private:
    std::atomic<int>* m_Destroyed;
};

struct JobRun
{
    GfxDevice* device;
    std::vector<int> faces;
    size_t casters;
};

std::vector<JobRun>* g_Runs = nullptr;

void RecordShadowCasterJob(RenderJobData* data, RenderJobObject*)
{
    ShadowMapJobData& job = *static_cast<ShadowMapJobData*>(data);
    JobRun run{job.m_Device.load(), {}, job.shadowCasters.size()};
    for (int face = 0; face < 6; ++face)
    {
        if (job.DrawsFace(face))
            run.faces.push_back(face);
    }
    g_Runs->push_back(run);
}

TEST(ShadowMapJobDataTest, AWorkersReferenceOutlivesTheCreatorsRelease)
{
    ShaderPassContext state(true);
    std::atomic<int> destroyed{0};
    WatchedShadowMapJobData* record = ZANTH_NEW(WatchedShadowMapJobData, kMemTempJobAlloc)(state, &destroyed);
    const ShadowCasterEntry casters[3] = {};
    record->SetShadowCasters(casters, 3);
    record->AddRef(); // the device hands the record to a worker

    std::atomic<bool> creatorReleased{false};
    std::atomic<int> seenByWorker{-1};
    std::thread worker([&] {
        while (!creatorReleased.load())
            std::this_thread::yield();
        seenByWorker = static_cast<int>(record->shadowCasters.size());
        record->Release();
    });
    record->Release();
    EXPECT_EQ(0, destroyed.load()) << "the worker still holds it";
    creatorReleased = true;
    worker.join();
    EXPECT_EQ(3, seenByWorker.load()) << "the worker read the record after the creator let go";
    EXPECT_EQ(1, destroyed.load());
}

TEST(ShadowMapJobDataTest, ARecordWithoutCastersIsDestroyedByItsLastRelease)
{
    std::atomic<int> destroyed{0};
    ShaderPassContext state(false);
    WatchedShadowMapJobData* record = ZANTH_NEW(WatchedShadowMapJobData, kMemTempJobAlloc)(state, &destroyed);
    EXPECT_EQ(1, record->GetReferenceCount());
    EXPECT_EQ(nullptr, record->shadowCasters.data());
    record->Release();
    EXPECT_EQ(1, destroyed.load());
}

TEST(ShadowMapJobDataTest, TheShaderStateIsAPrivateCopyWithoutStereoInstancing)
{
    ShaderPassContext state(true);
    const int stereo = ShaderKeyword::Create("STEREO_INSTANCING_ON");
    const int shadows = ShaderKeyword::Create("SHADOWS_DEPTH");
    state.globalKeywords.Enable(stereo);
    state.globalKeywords.Enable(shadows);
    state.leadingWord = 9;
    state.globalProperties.SetFloat(77, 2.5f);

    ShadowMapJobData* record = ShadowMapJobData::Create(state, nullptr);
    state.globalProperties.SetFloat(77, 4.0f);

    EXPECT_FALSE(record->shaderState.globalKeywords.IsEnabled(stereo));
    EXPECT_TRUE(record->shaderState.globalKeywords.IsEnabled(shadows));
    EXPECT_TRUE(state.globalKeywords.IsEnabled(stereo)) << "the source keeps its keyword";
    EXPECT_EQ(9, record->shaderState.leadingWord);
    EXPECT_EQ(1, record->shaderState.graphicsJobs);
    const ShaderPropertySheet& copied = record->shaderState.globalProperties;
    EXPECT_EQ(2.5f, copied.GetFloatAt(copied.Find(kShaderPropertyFloat, 77))) << "a copy, not the source's sheet";
    EXPECT_FALSE(record->allowDynamicBatching) << "graphics jobs rule dynamic batching out";
    EXPECT_EQ(nullptr, record->m_Device.load());
    record->Release();
}

// A record batches dynamically only when the build allows it and the state draws without graphics
// jobs.
TEST(ShadowMapJobDataTest, DynamicBatchingNeedsTheBuildsPermissionAndNoGraphicsJobs)
{
    BuildSettings* build = TransformTestFixtures::NewObject<BuildSettings>();
    Object* previous = GetGlobalManagerOrNull(kBuildSettingsSlot);
    SetGlobalManager(kBuildSettingsSlot, build);
    ASSERT_EQ(build, GetBuildSettingsPtr());
    struct Case
    {
        bool buildAllows;
        bool graphicsJobs;
        bool batches;
    } cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
    for (const Case& c : cases)
    {
        build->enableDynamicBatching = c.buildAllows;
        ShaderPassContext state(c.graphicsJobs);
        ShadowMapJobData* record = ShadowMapJobData::Create(state, nullptr);
        EXPECT_EQ(c.batches, record->allowDynamicBatching) << c.buildAllows << " " << c.graphicsJobs;
        record->Release();
    }
    SetGlobalManager(kBuildSettingsSlot, previous);
    DestroyObjectNow(build);
}

TEST(ShadowMapJobDataTest, TheDeviceRunsEachRecordOverItsFacesAndTheFinishLeavesItUnchanged)
{
    DrawRecordingDevice device;
    std::vector<JobRun> runs;
    g_Runs = &runs;
    ShaderPassContext state(false);
    ShadowMapJobData* split = ShadowMapJobData::Create(state, nullptr);
    split->firstFace = 2;
    split->lastFace = 3;
    const ShadowCasterEntry casters[2] = {};
    split->SetShadowCasters(casters, 2);
    ShadowMapJobData* whole = ShadowMapJobData::Create(state, nullptr);
    RenderJobData* const jobs[2] = {split, whole};

    device.ExecuteRenderJobs(2, &RecordShadowCasterJob, jobs, nullptr, JobToken());

    ASSERT_EQ(2u, runs.size());
    EXPECT_EQ(&device, runs[0].device) << "the device is set before the job runs";
    EXPECT_EQ((std::vector<int>{2, 3}), runs[0].faces);
    EXPECT_EQ(2u, runs[0].casters);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5}), runs[1].faces);
    EXPECT_EQ(2, split->firstFace) << "finishing the job changed nothing";
    EXPECT_EQ(3, split->lastFace);
    EXPECT_EQ(2u, split->shadowCasters.size());
    EXPECT_EQ(1, split->GetReferenceCount());
    split->Release();
    whole->Release();
    g_Runs = nullptr;
}
} // namespace
