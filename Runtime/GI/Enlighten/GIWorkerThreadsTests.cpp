#include "Runtime/GI/Enlighten/GIWorkerThreads.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"

#include "Runtime/Allocator/MemoryLabels.h"
#include "Tools/GIDataWriter/GIDataWriter.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <set>
#include <thread>
#include <vector>

namespace
{
// Refuses every allocation, as an exhausted kit allocator would.
class RefusingKitAllocator : public GIKit::AnsiAllocator
{
public:
    RefusingKitAllocator() : AnsiAllocator(static_cast<int>(kMemGI)) {}
    void* AllocateAligned(size_t, size_t, const char*, int, const char*) override { return nullptr; }
};

class CountingGroup : public GIKit::IThreadGroup
{
public:
    void Release() override { delete this; }
    void Start() override { ++starts; }
    void Stop() override {}
    int GetThreadCount() const override { return 0; }
    void Run(const GIKit::ThreadGroupTask*) override {}
    int starts = 0;
};


class TestUpdater : public GIKit::IGpuTextureUpdater
{
public:
    void Release() override {}
    void* GetTexelData(int) override { return texels; }
    int GetRowPitch() const override { return 32; }
    int GetSlicePitch() const override { return 0; }
    int GetDepth() const override { return 1; }
    void OnOutputWritten() override {}
    void OnBeginWrite() override {}
    void OnEndWrite() override {}
    void OnDeviceLost() override {}
    bool IsFormat(int code) const override { return code == 3; }
    int GetWidth() const override { return 8; }
    int GetHeight() const override { return 8; }
    uint8_t texels[256] = {};
};

class TestTexture : public GIKit::IGpuTexture
{
public:
    explicit TestTexture(TestUpdater* u) : m_Updater(u) {}
    void Release() override {}
    GIKit::IGpuTextureUpdater* GetUpdater() override { return m_Updater; }
    TestUpdater* m_Updater;
};

// A lit floor of four clusters registered with a manager; its texels land in `updater`.
struct SmallSystem
{
    GIKit::InputWorkspace* iws = nullptr;
    GIKit::RadSystemCore* rsc = nullptr;
    void* vis = nullptr;
    GIKit::SystemSolutionSpace* space = nullptr;
    GIKit::CpuSystem* system = nullptr;
    TestUpdater updater;
    TestTexture texture{&updater};

    // A unit floor of 2 x 2 clusters (or `clusters` a side, one point each) over 8 x 8 texels.
    static bool BakeFloor(uint8_t guidByte, GIDataWriter::Files& files, int clusters = 2)
    {
        GIDataWriter::Scene scene;
        GIDataWriter::Quad q{};
        q.edgeU[0] = q.edgeV[1] = 1.0f;
        q.pointsU = q.pointsV = clusters == 2 ? 4 : clusters;
        q.clustersU = q.clustersV = clusters;
        q.texelWidth = q.texelHeight = 8;
        scene.quads.push_back(q);
        scene.outputWidth = scene.outputHeight = 8;
        scene.systemGuid[0] = guidByte;
        return GIDataWriter::Bake(scene, files);
    }

    bool Add(GIKit::IUpdateManager& manager, uint8_t guidByte)
    {
        GIDataWriter::Files files;
        if (!BakeFloor(guidByte, files))
            return false;
        iws = GIDataWriter::ParseInputWorkspace(files.iws);
        rsc = GIDataWriter::ParseRadSystemCore(files.rsc);
        vis = GIDataWriter::ParseVisibility(files.vis);
        GIKit::IGpuTexture* textures[2] = {&texture, nullptr};
        space = manager.AllocateSystemSolutionSpace(rsc, textures, 6);
        system = manager.AllocateSystem(iws, vis, 1);
        if (space == nullptr || system == nullptr)
            return false;
        system->SetRadSystemCore(rsc);
        system->SetSolutionSpace(space);
        GIKit::LightRecord light{};
        light.m_Guid = GIKit::GeoGuid{1, 1};
        light.m_Direction[0] = 0.3f;
        light.m_Direction[2] = -0.95f;
        light.m_Colour[0] = light.m_Colour[1] = light.m_Colour[2] = 1.0f;
        return manager.AddSystem(system) && manager.AddLight(light);
    }

    void Remove(GIKit::IUpdateManager& manager)
    {
        manager.RemoveSystem(system->GetGuid());
        manager.FlushCommands();
        system->Release();
        // The test's textures ignore their release: they are members.
        manager.ReleaseSystemSolutionSpaces(&space, 1);
        GIKit::ReleaseInputWorkspace(iws);
        GIKit::ReleaseRadSystemCore(rsc);
        GIKit::ReleaseVisibilityData(vis);
    }
};

class GIWorkerTest : public ::testing::Test
{
protected:
    void SetUp() override { GIKit::SetAllocator(&m_Allocator); }
    void TearDown() override
    {
        EXPECT_EQ(0, m_Allocator.GetLiveAllocationCount());
        GIKit::SetAllocator(nullptr);
    }
    GIKit::AnsiAllocator m_Allocator{static_cast<int>(kMemGI)};
};

TEST_F(GIWorkerTest, HLRTManagerMakesAtlasedSystemsAndAFailedAllocationConstructsNothing)
{
    RefusingKitAllocator refusing;
    GIKit::SetAllocator(&refusing);
    CountingGroup* group = new CountingGroup();
    GIKit::UpdateManagerProperties properties;
    properties.m_ThreadGroup = group;
    EXPECT_EQ(nullptr, HLRTManager::Create(properties));
    EXPECT_EQ(0, group->starts);
    GIKit::SetAllocator(&m_Allocator);

    HLRTManager* manager = HLRTManager::Create(properties);
    ASSERT_NE(nullptr, manager);
    EXPECT_EQ(1, group->starts);
    GIDataWriter::Files files;
    ASSERT_TRUE(SmallSystem::BakeFloor(1, files));
    GIKit::InputWorkspace* iws = GIDataWriter::ParseInputWorkspace(files.iws);
    void* vis = GIDataWriter::ParseVisibility(files.vis);
    GIKit::CpuSystem* system = manager->AllocateSystem(iws, vis, 1);
    ASSERT_NE(nullptr, system);
    EXPECT_NE(nullptr, dynamic_cast<AtlasedSystem*>(system));
    system->Release();
    manager->ResetQueuedAndRecordedWork();
    manager->Release();
    GIKit::ReleaseInputWorkspace(iws);
    GIKit::ReleaseVisibilityData(vis);
}

// A work item whose task function answers "more" until every unit is taken.
struct CountingWork
{
    std::atomic<int> next{0};
    int units = 0;
    std::set<std::thread::id>* threads = nullptr;
};

TEST_F(GIWorkerTest, ThreadGroupRunsEveryTaskAndSurvivesASignalWhileWaiting)
{
    ConsoleCapture console;
    GIThreadGroup* group = GIThreadGroup::Create(1);
    ASSERT_NE(nullptr, group);
    group->Start();
    group->Start();
    const std::string out = console.Output();
    size_t count = 0;
    for (size_t at = out.find("Setting up 1 worker threads for Enlighten.\n"); at != std::string::npos;
         at = out.find("Setting up 1 worker threads for Enlighten.\n", at + 1))
        ++count;
    EXPECT_EQ(2u, count);

    // The kit's own work: a pass over the group gives the bytes the inline pass gives.
    GIKit::UpdateManagerProperties inlineProperties;
    GIKit::MultithreadCpuUpdateManager* inlineManager = GIKit::MultithreadCpuUpdateManager::Create(inlineProperties);
    GIKit::UpdateManagerProperties groupProperties;
    groupProperties.m_ThreadGroup = group;
    GIKit::MultithreadCpuUpdateManager* groupManager = GIKit::MultithreadCpuUpdateManager::Create(groupProperties);
    EXPECT_NE(std::string::npos, console.Output().find("  Thread -> id: "));
    SmallSystem inlineSystem, groupSystem;
    ASSERT_TRUE(inlineSystem.Add(*inlineManager, 1));
    ASSERT_TRUE(groupSystem.Add(*groupManager, 1));

    // A signal to the waiting thread while the worker runs does not end the wait.
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = [](int) {};
    struct sigaction previous;
    sigaction(SIGUSR1, &action, &previous);
    const pthread_t waiter = pthread_self();
    const pid_t waiterThread = testwait::KernelThreadID();
    std::atomic<bool> stop{false};
    // Each time the waiting thread sleeps (again), a signal cuts that sleep.
    std::thread signaller([&] {
        while (testwait::Until([&] { return stop.load() || testwait::ThreadIsBlocked(waiterThread); }) && !stop.load())
            pthread_kill(waiter, SIGUSR1);
    });
    for (int pass = 0; pass < 50; ++pass)
    {
        inlineManager->Update();
        groupManager->Update();
        ASSERT_EQ(0, std::memcmp(inlineSystem.updater.texels, groupSystem.updater.texels, sizeof(groupSystem.updater.texels)));
    }
    stop.store(true);
    signaller.join();
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_NE(0, inlineSystem.updater.texels[3]) << "the floor is lit";
    inlineSystem.Remove(*inlineManager);
    groupSystem.Remove(*groupManager);
    inlineManager->Release();
    // The manager stops and releases its group.
    groupManager->Release();
}

TEST_F(GIWorkerTest, FourWordCallsReachTheSystemOfTheirGuidThroughTheRing)
{
    GIKit::UpdateManagerProperties properties;
    properties.m_ThreadedWorker = true;
    HLRTManager* manager = HLRTManager::Create(properties);
    ASSERT_TRUE(manager->GetWorker()->IsThreaded());
    SmallSystem small;
    ASSERT_TRUE(small.Add(*manager, 0x42));
    PostGICommand(*manager->GetWorker(),
                  SystemFourWordCallCommand(small.system->GetGuid(), &GIKit::CpuSystem::SetEnvironmentGuidWords, 1, 2, 3, 4));
    PostGICommand(*manager->GetWorker(),
                  SystemFourWordCallCommand(GIKit::GeoGuid{7, 7}, &GIKit::CpuSystem::SetEnvironmentGuidWords, 9, 9, 9, 9));
    manager->FlushCommands();
    EXPECT_EQ((GIKit::GeoGuid{1ull | 2ull << 32, 3ull | 4ull << 32}), small.system->GetEnvironmentGuid());
    small.Remove(*manager);
    manager->Release();
}

TEST_F(GIWorkerTest, SixWordCallsHandASystemNewBuffersAndMarkItForResolving)
{
    GIKit::UpdateManagerProperties properties;
    properties.m_ThreadedWorker = true;
    HLRTManager* manager = HLRTManager::Create(properties);
    SmallSystem small;
    ASSERT_TRUE(small.Add(*manager, 0x42));
    GIKit::ClusterBuffer* albedo = GIKit::ClusterBuffer::Create(small.iws);
    GIKit::ClusterBuffer* emission = GIKit::ClusterBuffer::Create(small.iws);
    ASSERT_EQ(4, albedo->GetClusterCount());
    for (int i = 0; i < 4 * 3; ++i)
    {
        albedo->GetValues()[i] = 0.5f;
        emission->GetValues()[i] = 2.0f;
    }
    const auto post = [&](GIKit::GeoGuid guid, const GIKit::ClusterBuffer* a, const GIKit::ClusterBuffer* e, bool resolve) {
        PostGICommand(*manager->GetWorker(), SystemSixWordCallCommand(guid, &GIKit::CpuSystem::SetInputBuffers, nullptr,
                                                                      nullptr, a, e, nullptr, resolve));
        manager->FlushCommands();
    };
    // The worker runs the pass: wait for it.
    const auto pass = [&] {
        manager->Update();
        manager->FlushCommands();
    };
    // Without buffers the floor reflects nothing; once lit, a pass that changes nothing writes no texel.
    for (int i = 0; i < 3; ++i)
        pass();
    EXPECT_EQ(0.0f, small.system->GetClusterExitance()[0]);
    std::memset(small.updater.texels, 0xAB, sizeof(small.updater.texels));
    pass();
    EXPECT_EQ(0xAB, small.updater.texels[0]) << "nothing changed, nothing written";

    post(GIKit::GeoGuid{7, 7}, albedo, emission, true);
    pass();
    EXPECT_EQ(0.0f, small.system->GetClusterExitance()[0]) << "another GUID's call reaches no system";
    EXPECT_EQ(0xAB, small.updater.texels[0]);

    post(small.system->GetGuid(), nullptr, nullptr, true);
    pass();
    EXPECT_NE(0xAB, small.updater.texels[0]) << "resolving rewrites the output though the lighting is the same";

    post(small.system->GetGuid(), albedo, emission, false);
    pass();
    const float incoming = small.system->GetClusterIrradiance()[0];
    ASSERT_GT(incoming, 0.0f);
    EXPECT_FLOAT_EQ(0.5f * incoming + 2.0f, small.system->GetClusterExitance()[0]);

    // Buffers or data of other clusters refuse the whole call.
    GIDataWriter::Files nine;
    ASSERT_TRUE(SmallSystem::BakeFloor(0x42, nine, 3));
    GIKit::InputWorkspace* nineWorkspace = GIDataWriter::ParseInputWorkspace(nine.iws);
    GIKit::ClusterBuffer* nineAlbedo = GIKit::ClusterBuffer::Create(nineWorkspace);
    ASSERT_EQ(9, nineAlbedo->GetClusterCount());
    post(small.system->GetGuid(), nineAlbedo, nullptr, false);
    pass();
    EXPECT_FLOAT_EQ(0.5f * incoming + 2.0f, small.system->GetClusterExitance()[0]) << "the old buffers stay";
    EXPECT_FALSE(small.system->SetInputBuffers(nineWorkspace, nullptr, nullptr, nullptr, nullptr, true));
    EXPECT_EQ(4, small.system->GetClusterCount());
    // The same floor baked again is data of the same clusters: the system re-binds to it.
    GIDataWriter::Files again;
    ASSERT_TRUE(SmallSystem::BakeFloor(0x42, again));
    GIKit::InputWorkspace* sameWorkspace = GIDataWriter::ParseInputWorkspace(again.iws);
    EXPECT_TRUE(small.system->SetInputBuffers(sameWorkspace, nullptr, nullptr, nullptr, nullptr, false));
    EXPECT_EQ(sameWorkspace, small.system->GetInputWorkspace());

    small.Remove(*manager);
    manager->Release();
    GIKit::ReleaseInputWorkspace(sameWorkspace);
    nineAlbedo->Release();
    GIKit::ReleaseInputWorkspace(nineWorkspace);
    albedo->Release();
    emission->Release();
}
} // namespace
