#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Mesh/DynamicGeometry.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <thread>
#include <vector>

namespace
{
// A job that finishes only after the test's helper thread lets it go, so that a caller that
// returns before the job is done sees it unfinished.
struct GatedJob
{
    std::atomic<bool> go{false};
    std::atomic<bool> done{false};
};

void RunGatedJob(void* data)
{
    GatedJob* job = static_cast<GatedJob*>(data);
    while (!job->go.load(std::memory_order_acquire))
        std::this_thread::yield();
    job->done.store(true, std::memory_order_release);
}

// A null device whose frame-end choice, render jobs and frame calls the test controls and sees.
class FrameEndDevice : public NullGfxDevice
{
public:
    bool RunsFrameEndOnMainThread() const override { return runsFrameEndOnMainThread; }
    void AfterRenderJobsSync() override { ++afterSyncCalls; }
    void EndDynamicGeometryFrame(int frameIndex) override { endedFrames.push_back(frameIndex); }
    void AddRenderJob(const JobToken& token) { m_RenderJobTokens.push_back(token); }
    size_t PendingRenderJobs() const { return m_RenderJobTokens.size(); }

    bool runsFrameEndOnMainThread = true;
    int afterSyncCalls = 0;
    std::vector<int> endedFrames;
};

bool g_GraphicsJobsSetting = false;
bool StubGraphicsJobs()
{
    return g_GraphicsJobsSetting;
}
const GfxDeviceSettingsQueries kJobsSettings = {nullptr, &StubGraphicsJobs, nullptr, nullptr};

class RenderJobTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateMainJobWorkerPool("Render job test", "Render job worker", 2);
        SetGfxDeviceSettingsQueries(&kJobsSettings);
        g_GraphicsJobsSetting = false;
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        SetGfxDeviceSettingsQueries(nullptr);
        DestroyMainJobWorkerPool();
    }

    // Schedules a gated job as one of the device's render jobs and lets it go from another thread
    // once the calling thread waits (for it, or in the join of that thread): a caller that
    // waits sees it done, one that does not sees it running.
    std::thread AddGatedRenderJob(FrameEndDevice& device, GatedJob& job)
    {
        JobToken token;
        EnqueueJob(token, &RunGatedJob, &job);
        device.AddRenderJob(token);
        const pid_t caller = testwait::KernelThreadID();
        return std::thread([&job, caller] {
            testwait::UntilWaiting(caller);
            job.go.store(true, std::memory_order_release);
        });
    }

    FrameEndDevice device;
};

TEST_F(RenderJobTest, SyncWaitsForEveryRenderJobAndRunsTheAfterSyncStepOnlyWithGraphicsJobs)
{
    GatedJob first;
    GatedJob second;
    std::thread releaseFirst = AddGatedRenderJob(device, first);
    std::thread releaseSecond = AddGatedRenderJob(device, second);
    device.AddRenderJob(JobToken{}); // an empty token is skipped
    device.SyncRenderJobs();
    EXPECT_TRUE(first.done.load());
    EXPECT_TRUE(second.done.load());
    EXPECT_EQ(0u, device.PendingRenderJobs());
    EXPECT_EQ(0, device.afterSyncCalls);
    releaseFirst.join();
    releaseSecond.join();

    g_GraphicsJobsSetting = true;
    device.SyncRenderJobs();
    EXPECT_EQ(1, device.afterSyncCalls);
}

TEST_F(RenderJobTest, DestroyingASurfaceFirstSyncsTheCallingThreadsDevice)
{
    device.SetCurrentGfxDevice();
    NullGfxDevice owner;
    RenderSurfaceHandle surface = owner.CreateRenderColorSurface(20, 8, 8, 1, 1, kTexDim2D, 0, 0);
    GatedJob job;
    std::thread release = AddGatedRenderJob(device, job);
    owner.DestroyRenderSurface(surface);
    EXPECT_TRUE(job.done.load());
    EXPECT_EQ(0u, device.PendingRenderJobs());
    EXPECT_EQ(nullptr, surface);
    release.join();
}

TEST_F(RenderJobTest, FrameEndHookEndsTheGeometryFrameOnlyWhenThePresentDoesNot)
{
    SetGfxDevice(&device);
    const uint32_t frameBefore = GetMainGeometryFrame();
    DeviceFrameEndHook();
    EXPECT_TRUE(device.endedFrames.empty());
    EXPECT_EQ(frameBefore, GetMainGeometryFrame());

    device.runsFrameEndOnMainThread = false;
    g_GraphicsJobsSetting = true;
    GatedJob job;
    std::thread release = AddGatedRenderJob(device, job);
    DeviceFrameEndHook();
    EXPECT_TRUE(job.done.load());
    EXPECT_EQ(1, device.afterSyncCalls);
    ASSERT_EQ(1u, device.endedFrames.size());
    EXPECT_EQ(static_cast<int>(frameBefore), device.endedFrames[0]);
    EXPECT_EQ(frameBefore + 1u, GetMainGeometryFrame());
    release.join();

    SetGfxDevice(nullptr);
    DeviceFrameEndHook(); // no device: nothing
    EXPECT_EQ(frameBefore + 1u, GetMainGeometryFrame());
}

// Counts its destructions; allocated under the label its release frees it with.
int g_SharedDestroyed = 0;
class CountedSharedObject : public GfxSharedObject
{
public:
    ~CountedSharedObject() override { ++g_SharedDestroyed; }
    char payload[24] = {};
};

TEST(GfxDeviceSharedObjects, TheLastReleaseOfEachKindDestroysTheObjectOnce)
{
    NullGfxDevice device;
    struct Kind
    {
        MemoryLabel label;
        void (GfxDevice::*release)(GfxSharedObject*);
    };
    const Kind kinds[] = {{kMemVertexData, &GfxDevice::ReleaseSharedVertexData},
                          {kMemTexture, &GfxDevice::ReleaseSharedTextureData},
                          {kMemTempJobAlloc, &GfxDevice::ReleaseSharedObject}};
    for (const Kind& kind : kinds)
    {
        g_SharedDestroyed = 0;
        void* storage = AllocateOrEndProcess(sizeof(CountedSharedObject), 16, kind.label, __FILE__, __LINE__);
        CountedSharedObject* object = new (storage) CountedSharedObject();
        object->AddRef();
        object->AddRef();
        EXPECT_EQ(3, object->GetRefCount());
        (device.*kind.release)(object);
        (device.*kind.release)(object);
        EXPECT_EQ(0, g_SharedDestroyed);
        EXPECT_EQ(1, object->GetRefCount());
        (device.*kind.release)(object);
        EXPECT_EQ(1, g_SharedDestroyed);
        (device.*kind.release)(nullptr);
        EXPECT_EQ(1, g_SharedDestroyed);
    }
}

TEST(GfxDeviceSharedObjects, ReleasesFromManyThreadsDestroyExactlyOnce)
{
    NullGfxDevice device;
    for (int round = 0; round < 20; ++round)
    {
        g_SharedDestroyed = 0;
        void* storage = AllocateOrEndProcess(sizeof(CountedSharedObject), 16, kMemVertexData, __FILE__, __LINE__);
        CountedSharedObject* object = new (storage) CountedSharedObject();
        const int kThreads = 4;
        const int kPerThread = 250;
        for (int i = 1; i < kThreads * kPerThread; ++i)
            object->AddRef();
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < kPerThread; ++i)
                    device.ReleaseSharedVertexData(object);
            });
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(1, g_SharedDestroyed);
    }
}

class NativeTextureMapTest : public ::testing::Test
{
protected:
    void TearDown() override { DestroyNativeTextureMap(); }
    NullGfxDevice device;
};

TEST_F(NativeTextureMapTest, RegisteredObjectsAreReplacedAndErasedAndNothingIsKeptWithoutTheMap)
{
    DestroyNativeTextureMap();
    device.RegisterNativeTexture(40, 0x1234, 2);
    EXPECT_FALSE(FindNativeTexture(40, nullptr, nullptr));

    CreateTextureIdMap();
    ASSERT_TRUE(IsNativeTextureMapCreated());
    EXPECT_FALSE(FindNativeTexture(40, nullptr, nullptr)); // the earlier call stored nothing
    device.RegisterNativeTexture(40, 0x1234, 2);
    device.RegisterNativeTexture(41, 0x5678, 4);
    device.RegisterNativeTexture(0, 0x9999, 2); // id 0 names no texture
    intptr_t native = 0;
    int dimension = 0;
    ASSERT_TRUE(FindNativeTexture(40, &native, &dimension));
    EXPECT_EQ(0x1234, native);
    EXPECT_EQ(2, dimension);
    EXPECT_FALSE(FindNativeTexture(0, &native, &dimension));

    device.RegisterNativeTexture(40, 0xABCD, 3); // replaces
    ASSERT_TRUE(FindNativeTexture(40, &native, &dimension));
    EXPECT_EQ(0xABCD, native);
    EXPECT_EQ(3, dimension);

    device.UnregisterNativeTexture(40);
    EXPECT_FALSE(FindNativeTexture(40, &native, &dimension));
    ASSERT_TRUE(FindNativeTexture(41, &native, &dimension));
    EXPECT_EQ(0x5678, native);

    // Many ids survive the map's growth.
    for (TextureID id = 100; id < 400; ++id)
        device.RegisterNativeTexture(id, static_cast<intptr_t>(id) * 3, 2);
    for (TextureID id = 100; id < 400; ++id)
    {
        ASSERT_TRUE(FindNativeTexture(id, &native, nullptr)) << id;
        EXPECT_EQ(static_cast<intptr_t>(id) * 3, native);
    }

    DestroyNativeTextureMap();
    EXPECT_FALSE(IsNativeTextureMapCreated());
    EXPECT_FALSE(FindNativeTexture(41, &native, &dimension));
    device.UnregisterNativeTexture(41); // no map: nothing
}

struct ReleasedNativeTexture
{
    TextureID texture;
    intptr_t nativeTexture;
    int dimension;
    bool operator<(const ReleasedNativeTexture& other) const { return texture < other.texture; }
    bool operator==(const ReleasedNativeTexture& other) const
    {
        return texture == other.texture && nativeTexture == other.nativeTexture && dimension == other.dimension;
    }
};

void RecordReleasedNativeTexture(TextureID texture, intptr_t nativeTexture, int dimension, void* user)
{
    static_cast<std::vector<ReleasedNativeTexture>*>(user)->push_back({texture, nativeTexture, dimension});
}

TEST_F(NativeTextureMapTest, ReleaseHandsOverEveryLiveEntryOnceAndLeavesTheMapEmpty)
{
    std::vector<ReleasedNativeTexture> released;
    DestroyNativeTextureMap();
    ReleaseNativeTextures(&RecordReleasedNativeTexture, &released); // no map: nothing
    EXPECT_TRUE(released.empty());

    CreateTextureIdMap();
    device.RegisterNativeTexture(50, 0x50, 2);
    device.RegisterNativeTexture(51, 0x51, 4);
    device.RegisterNativeTexture(52, 0x52, 3);
    device.RegisterNativeTexture(51, 0x61, 5); // replaced: handed over once, as it is now
    device.UnregisterNativeTexture(52);        // erased: not handed over
    ReleaseNativeTextures(&RecordReleasedNativeTexture, &released);
    std::sort(released.begin(), released.end());
    const std::vector<ReleasedNativeTexture> expected = {{50, 0x50, 2}, {51, 0x61, 5}};
    EXPECT_EQ(expected, released);
    EXPECT_TRUE(IsNativeTextureMapCreated());
    EXPECT_FALSE(FindNativeTexture(50, nullptr, nullptr));
    EXPECT_FALSE(FindNativeTexture(51, nullptr, nullptr));

    // The map takes new entries afterwards; without a function it is only emptied.
    device.RegisterNativeTexture(53, 0x53, 2);
    EXPECT_TRUE(FindNativeTexture(53, nullptr, nullptr));
    ReleaseNativeTextures(nullptr, nullptr);
    EXPECT_FALSE(FindNativeTexture(53, nullptr, nullptr));
    released.clear();
    ReleaseNativeTextures(&RecordReleasedNativeTexture, &released);
    EXPECT_TRUE(released.empty());
}

std::vector<std::pair<int, int>> g_VREvents;
void RecordVREvent(int event, int data)
{
    g_VREvents.emplace_back(event, data);
}

TEST(GfxDeviceVR, EventsReachTheInstalledHandlerOnly)
{
    NullGfxDevice device;
    g_VREvents.clear();
    device.VRDeviceEvent(1, 2); // no handler: nothing
    SetVRDeviceEventHandler(&RecordVREvent);
    device.VRDeviceEvent(3, 4);
    device.ForwardVRDeviceEvent(5, -6);
    SetVRDeviceEventHandler(nullptr);
    device.VRDeviceEvent(7, 8);
    ASSERT_EQ(2u, g_VREvents.size());
    EXPECT_EQ(std::make_pair(3, 4), g_VREvents[0]);
    EXPECT_EQ(std::make_pair(5, -6), g_VREvents[1]);

    // Without compute support the device gives no kernel programs.
    const uint8_t code[4] = {1, 2, 3, 4};
    ComputeProgramHandle program = device.CreateComputeProgram(code, sizeof(code));
    EXPECT_FALSE(program.IsValid());
}
// A device of a chosen type that records the sheets it applies.
class ProgramDevice : public NullGfxDevice
{
public:
    explicit ProgramDevice(int renderer) { m_Renderer = renderer; }
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override { applied.push_back(&properties); }
    void SetTextures(int stage, int count, const GfxTextureBinding* textures) override
    {
        textureStages.push_back(stage);
        boundTextures.assign(textures, textures + count);
    }
    std::vector<const ShaderPropertySheet*> applied;
    std::vector<int> textureStages;
    std::vector<GfxTextureBinding> boundTextures;
};

TEST(GfxDevicePrograms, PreparedTextureSectionsBindTheirRecordsOnlyWhenThereAreAny)
{
    ProgramDevice device(kGfxRendererOpenGLCore);
    const uint32_t empty[2] = {0, 0xFEEDu};
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(empty + 1),
              ApplyPreparedTextures(reinterpret_cast<const uint8_t*>(empty), device, 2));
    EXPECT_TRUE(device.textureStages.empty());

    const uint32_t section[8] = {2, 4, 0xFFFFFFFFu, 41, 5, 1, 42, 0xFEEDu};
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(section + 7),
              ApplyPreparedTextures(reinterpret_cast<const uint8_t*>(section), device, 2));
    ASSERT_EQ(std::vector<int>{2}, device.textureStages);
    ASSERT_EQ(2u, device.boundTextures.size());
    EXPECT_EQ(4, device.boundTextures[0].unit);
    EXPECT_EQ(41u, device.boundTextures[0].textureID);
    EXPECT_EQ(5, device.boundTextures[1].unit);
    EXPECT_EQ(1, device.boundTextures[1].samplerWord);
    EXPECT_EQ(42u, device.boundTextures[1].textureID);
}

int g_MadeProgramType = -1;
GpuProgram* MakeNullProgram(int programType, const uint8_t*, size_t, GpuProgramCreateOutput&)
{
    g_MadeProgramType = programType;
    void* storage = AllocateOrEndProcess(sizeof(NullGpuProgram), alignof(NullGpuProgram), kMemGfxDevice, __FILE__,
                                         __LINE__);
    return new (storage) NullGpuProgram();
}

TEST(GfxDevicePrograms, SharedSheetsApplyAsCopiedOnesByDefault)
{
    ProgramDevice device(kGfxRendererNull);
    ShaderPropertySheet sheet(kMemShader);
    sheet.SetFloat(3, 1.0f);
    device.SetShaderPropertiesShared(sheet);
    ASSERT_EQ(1u, device.applied.size());
    EXPECT_EQ(&sheet, device.applied[0]);
}

// The one factory: types 2 to 8 reach the OpenGL maker only on an OpenGL-family device that listed
// the type in the capabilities; 1 and 9 to 25 give nothing silently; others warn.
TEST(GfxDevicePrograms, TheFactoryMakesOpenGLProgramsOfListedTypesAndWarnsOfUnknownTypes)
{
    const char* const unrecognised = "GpuProgram creation error: shader program type is unrecognised. You might have a "
                                     "precompiled shader asset from an old Zanth version.";
    GraphicsCaps& caps = *GetGraphicsCaps();
    const GraphicsCaps saved = caps;
    caps.supportedProgramTypes[0] = 4;
    caps.supportedProgramTypes[1] = 5;
    caps.supportedProgramTypeCount = 2;
    SetOpenGLGpuProgramMaker(&MakeNullProgram);
    struct Case
    {
        int type;
        int renderer;
        bool made;
        bool warns;
    };
    const Case cases[] = {
        {5, kGfxRendererOpenGLCore, true, false},   {4, kGfxRendererOpenGLES20, true, false},
        {5, kGfxRendererOpenGLES3x, true, false},   {6, kGfxRendererOpenGLCore, false, false},
        {5, kGfxRendererNull, false, false},        {5, 2, false, false},
        {12, kGfxRendererOpenGLCore, false, false}, {1, kGfxRendererOpenGLCore, false, false},
        {25, kGfxRendererOpenGLCore, false, false}, {0, kGfxRendererOpenGLCore, false, true},
        {26, kGfxRendererOpenGLCore, false, true},  {-3, kGfxRendererNull, false, true},
    };
    for (const Case& c : cases)
    {
        ProgramDevice device(c.renderer);
        SetGfxDevice(&device);
        g_MadeProgramType = -1;
        LogCapture log;
        GpuProgramCreateOutput output;
        GpuProgram* program = device.GfxDevice::CreateGpuProgram(c.type, nullptr, 0, output);
        EXPECT_EQ(c.made, program != nullptr) << c.type << " on " << c.renderer;
        EXPECT_EQ(c.made ? c.type : -1, g_MadeProgramType) << c.type << " on " << c.renderer;
        EXPECT_EQ(c.warns ? 1 : 0, log.Count(unrecognised)) << c.type << " on " << c.renderer;
        EXPECT_EQ(c.warns ? 1u : 0u, log.Entries().size()) << c.type << " on " << c.renderer;
        device.DestroyGpuProgram(program);
        SetGfxDevice(nullptr);
    }
    // A device that listed nothing, or without a maker, makes nothing.
    ProgramDevice device(kGfxRendererOpenGLCore);
    SetGfxDevice(&device);
    GpuProgramCreateOutput output;
    caps.supportedProgramTypeCount = 0;
    EXPECT_EQ(nullptr, CreateDeviceGpuProgram(5, nullptr, 0, output));
    caps.supportedProgramTypeCount = 2;
    SetOpenGLGpuProgramMaker(nullptr);
    EXPECT_EQ(nullptr, CreateDeviceGpuProgram(5, nullptr, 0, output));
    SetGfxDevice(nullptr);
    caps = saved;
}

TEST(GfxDevicePrograms, TheNullDeviceMakesAProgramForEveryTypeAndDestroysVariantsWithTheirPrograms)
{
    NullGfxDevice device;
    for (int type : {0, 5, 12, 40})
    {
        GpuProgramCreateOutput output;
        GpuProgram* program = device.CreateGpuProgram(type, nullptr, 0, output);
        ASSERT_NE(nullptr, program) << type;
        EXPECT_TRUE(program->IsSupported());
        EXPECT_EQ(kMemGfxDevice, program->GetMemoryLabel());
        device.DestroyGpuProgram(program);
    }
    device.DestroyGpuProgram(nullptr);

    const uint8_t code[3] = {1, 2, 3};
    ShaderSubProgram* variant = ShaderSubProgram::Create(5, code, sizeof(code));
    GpuProgramCreateOutput output;
    variant->SetGpuProgram(device.CreateGpuProgram(5, code, sizeof(code), output));
    device.DestroySubProgram(variant); // the sanitizer flags a leak of either
    device.DestroySubProgram(nullptr);
}

TEST(GfxDevicePrograms, AThreadableDeviceRefusesToBindProgramsOnTheMainThreadButTheNullDeviceIgnoresThem)
{
    NullGfxDevice device;
    GfxPassPrograms programs = {};
    LogCapture log;
    device.SetShadersMainThread(programs, nullptr, nullptr);
    EXPECT_TRUE(log.Entries().empty());
    device.ThreadableGfxDevice::SetShadersMainThread(programs, nullptr, nullptr);
    EXPECT_EQ(1, log.Count("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead"));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ(static_cast<uint32_t>(kLogModeError), log.Entries()[0].mode);
}
} // namespace
