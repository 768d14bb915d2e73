// One update pass of a 128 x 128-texel, 1,024-cluster system on four threads, beside a plain loop
// doing the same light, sparse product and texel gather on the same four threads (goal: within 1.3
// times the loop).

// goal BM_GIKit_UpdatePass <= 1.3 x BM_PlainLoop_UpdatePass

#include "Platform/GIKit/GIKit.h"
#include "Platform/GIKit/GIKitFormat.h"
#include "Tools/GIDataWriter/GIDataWriter.h"

#include "Runtime/Allocator/MemoryLabels.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace GIKit;

namespace
{
// Four persistent threads that run one function per round; both sides of the benchmark use it.
class Pool
{
public:
    explicit Pool(int threads)
    {
        for (int i = 0; i < threads; ++i)
            m_Threads.emplace_back([this, i] { Loop(i); });
    }
    ~Pool()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Quit = true;
            ++m_Round;
        }
        m_Wake.notify_all();
        for (std::thread& t : m_Threads)
            t.join();
    }
    int Size() const { return static_cast<int>(m_Threads.size()); }
    void Run(const std::function<void(int)>& work)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Work = &work;
        m_Pending = Size();
        ++m_Round;
        m_Wake.notify_all();
        m_Done.wait(lock, [this] { return m_Pending == 0; });
    }

private:
    void Loop(int index)
    {
        uint64_t seen = 0;
        for (;;)
        {
            const std::function<void(int)>* work;
            {
                std::unique_lock<std::mutex> lock(m_Mutex);
                m_Wake.wait(lock, [&] { return m_Round != seen; });
                seen = m_Round;
                if (m_Quit)
                    return;
                work = m_Work;
            }
            (*work)(index);
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (--m_Pending == 0)
                m_Done.notify_one();
        }
    }
    std::vector<std::thread> m_Threads;
    std::mutex m_Mutex;
    std::condition_variable m_Wake, m_Done;
    const std::function<void(int)>* m_Work = nullptr;
    int m_Pending = 0;
    uint64_t m_Round = 0;
    bool m_Quit = false;
};

class PoolGroup : public IThreadGroup
{
public:
    explicit PoolGroup(Pool& pool) : m_Pool(pool) {}
    void Release() override { delete this; }
    void Start() override {}
    void Stop() override {}
    int GetThreadCount() const override { return m_Pool.Size(); }
    void Run(const ThreadGroupTask* tasks) override
    {
        const std::function<void(int)> work = [tasks](int i) {
            while (ExecuteTask(tasks[i].m_WorkItem, tasks[i].m_Argument))
            {
            }
        };
        m_Pool.Run(work);
    }
    Pool& m_Pool;
};

class Updater : public IGpuTextureUpdater
{
public:
    Updater() : texels(128 * 128 * 4) {}
    void Release() override {}
    void* GetTexelData(int) override { return texels.data(); }
    int GetRowPitch() const override { return 128 * 4; }
    int GetSlicePitch() const override { return 0; }
    int GetDepth() const override { return 1; }
    void OnOutputWritten() override {}
    void OnBeginWrite() override {}
    void OnEndWrite() override {}
    void OnDeviceLost() override {}
    bool IsFormat(int code) const override { return code == kOutputFormatRGBA8; }
    int GetWidth() const override { return 128; }
    int GetHeight() const override { return 128; }
    std::vector<uint8_t> texels;
};

class Texture : public IGpuTexture
{
public:
    explicit Texture(Updater* u) : m_Updater(u) {}
    void Release() override {}
    IGpuTextureUpdater* GetUpdater() override { return m_Updater; }
    Updater* m_Updater;
};

// Two facing 2 x 4 walls of 16 x 32 clusters each, one point per cluster, over 128 x 128 texels.
const GIDataWriter::Files& BenchmarkFiles()
{
    static GIDataWriter::Files* files = nullptr;
    if (files == nullptr)
    {
        GIDataWriter::Scene scene;
        GIDataWriter::Quad a{}, b{};
        a.edgeU[0] = 2.0f;
        a.edgeV[1] = 4.0f;
        b.origin[2] = 1.0f;
        b.edgeU[1] = 4.0f;
        b.edgeV[0] = 2.0f;
        for (GIDataWriter::Quad* q : {&a, &b})
        {
            q->pointsU = q->clustersU = 16;
            q->pointsV = q->clustersV = 32;
            q->texelWidth = 64;
            q->texelHeight = 128;
        }
        // b's edges run (v, u): its chart is 64 wide along edgeU's 32 clusters... keep both 16 x 32.
        b.pointsU = b.clustersU = 32;
        b.pointsV = b.clustersV = 16;
        b.texelX = 64;
        scene.quads = {a, b};
        scene.outputWidth = scene.outputHeight = 128;
        files = new GIDataWriter::Files();
        GIDataWriter::Bake(scene, *files);
    }
    return *files;
}

void BM_GIKit_UpdatePass(benchmark::State& state)
{
    AnsiAllocator allocator(static_cast<int>(kMemGI));
    SetAllocator(&allocator);
    Pool pool(4);
    UpdateManagerProperties properties;
    properties.m_ThreadGroup = new PoolGroup(pool);
    MultithreadCpuUpdateManager* manager = MultithreadCpuUpdateManager::Create(properties);
    const GIDataWriter::Files& files = BenchmarkFiles();
    InputWorkspace* iws = GIDataWriter::ParseInputWorkspace(files.iws);
    RadSystemCore* rsc = GIDataWriter::ParseRadSystemCore(files.rsc);
    void* vis = GIDataWriter::ParseVisibility(files.vis);
    Updater updater;
    Texture texture(&updater);
    IGpuTexture* textures[2] = {&texture, nullptr};
    SystemSolutionSpace* space = manager->AllocateSystemSolutionSpace(rsc, textures, 6);
    CpuSystem* system = manager->AllocateSystem(iws, vis, 1);
    ClusterBuffer* albedo = ClusterBuffer::Create(iws);
    for (int i = 0; i < albedo->GetClusterCount() * 3; ++i)
        albedo->GetValues()[i] = 0.7f;
    system->SetRadSystemCore(rsc);
    system->SetSolutionSpace(space);
    system->SetAlbedoBuffer(albedo);
    manager->AddSystem(system);
    LightRecord light{};
    light.m_Guid = GeoGuid{1, 1};
    light.m_Direction[0] = 0.3f;
    light.m_Direction[2] = -0.95f;
    light.m_Colour[0] = light.m_Colour[1] = light.m_Colour[2] = 1.0f;
    manager->AddLight(light);
    for (auto _ : state)
    {
        // A changed light each pass keeps every texel rewritten, as the loop rewrites them.
        light.m_Colour[0] = light.m_Colour[0] == 1.0f ? 0.9f : 1.0f;
        manager->AddLight(light);
        manager->Update();
        benchmark::DoNotOptimize(updater.texels.data());
    }
    manager->RemoveSystem(system->GetGuid());
    system->Release();
    manager->ReleaseSystemSolutionSpaces(&space, 1);
    albedo->Release();
    manager->Release();
    ReleaseInputWorkspace(iws);
    ReleaseRadSystemCore(rsc);
    ReleaseVisibilityData(vis);
    SetAllocator(nullptr);
}
BENCHMARK(BM_GIKit_UpdatePass)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The anchor: the same points lit by the same light, the same sparse product and the same texel
// gather with RGBM encoding, split by hand over the same four threads.
void BM_PlainLoop_UpdatePass(benchmark::State& state)
{
    AnsiAllocator allocator(static_cast<int>(kMemGI));
    SetAllocator(&allocator);
    const GIDataWriter::Files& files = BenchmarkFiles();
    InputWorkspace* iws = GIDataWriter::ParseInputWorkspace(files.iws);
    RadSystemCore* rsc = GIDataWriter::ParseRadSystemCore(files.rsc);
    RadSystemCoreHeader header;
    std::memcpy(&header, rsc->m_Fixed, sizeof(header));
    const int clusters = header.clusterCount;
    const InputPointRecord* points = static_cast<const InputPointRecord*>(iws->m_Blocks[1].m_Data);
    const int32_t* pointClusters = static_cast<const int32_t*>(iws->m_Blocks[2].m_Data);
    const int pointCount = GetNumberOfPointsInInputWorkspace(iws);
    const int32_t* offsets = static_cast<const int32_t*>(rsc->m_Blocks[0].m_Data);
    const FormFactorRecord* entries = reinterpret_cast<const FormFactorRecord*>(offsets + clusters + 1);
    const TexelClusterRecord* texels = static_cast<const TexelClusterRecord*>(rsc->m_Blocks[1].m_Data);
    std::vector<float> irradiance(size_t(clusters) * 3), exitance(size_t(clusters) * 3), next(size_t(clusters) * 3),
        bounced(size_t(clusters) * 3);
    std::vector<uint8_t> out(128 * 128 * 4);
    const float dir[3] = {-0.3f / std::sqrt(0.9925f), 0.0f, 0.95f / std::sqrt(0.9925f)};
    Pool pool(4);
    float colour = 1.0f;
    const std::function<void(int)> light = [&](int t) {
        for (int p = pointCount * t / 4; p < pointCount * (t + 1) / 4; ++p)
        {
            const float ndl = points[p].normal[0] * dir[0] + points[p].normal[1] * dir[1] + points[p].normal[2] * dir[2];
            const int c = pointClusters[p];
            for (int k = 0; k < 3; ++k)
                irradiance[size_t(c) * 3 + k] = ndl > 0.0f ? ndl * (k == 0 ? colour : 1.0f) : 0.0f;
        }
    };
    const std::function<void(int)> bounce = [&](int t) {
        for (int c = clusters * t / 4; c < clusters * (t + 1) / 4; ++c)
            for (int k = 0; k < 3; ++k)
            {
                float g = 0.0f;
                for (int e = offsets[c]; e < offsets[c + 1]; ++e)
                    g += entries[e].factor * exitance[size_t(entries[e].source) * 3 + k];
                bounced[size_t(c) * 3 + k] = irradiance[size_t(c) * 3 + k] + g;
                next[size_t(c) * 3 + k] = 0.7f * bounced[size_t(c) * 3 + k];
            }
    };
    const std::function<void(int)> gather = [&](int t) {
        for (int y = t * 32; y < t * 32 + 32; ++y)
            for (int x = 0; x < 128; ++x)
            {
                const TexelClusterRecord& r = texels[y * 128 + x];
                float rgb[3] = {0, 0, 0};
                for (int k = 0; k < 4 && r.cluster[k] >= 0; ++k)
                    for (int j = 0; j < 3; ++j)
                        rgb[j] += r.weight[k] * bounced[size_t(r.cluster[k]) * 3 + j];
                const float m = std::fmax(rgb[0], std::fmax(rgb[1], rgb[2])) / kRGBMRange;
                const int a = static_cast<int>(std::ceil(std::fmin(m, 1.0f) * 255.0f));
                uint8_t* o = &out[size_t(y * 128 + x) * 4];
                const float scale = a > 0 ? 255.0f / (static_cast<float>(a) / 255.0f * kRGBMRange) : 0.0f;
                for (int j = 0; j < 3; ++j)
                    o[j] = static_cast<uint8_t>(std::fmin(rgb[j] * scale + 0.5f, 255.0f));
                o[3] = static_cast<uint8_t>(a);
            }
    };
    for (auto _ : state)
    {
        colour = colour == 1.0f ? 0.9f : 1.0f;
        pool.Run(light);
        pool.Run(bounce);
        exitance.swap(next);
        pool.Run(gather);
        benchmark::DoNotOptimize(out.data());
    }
    ReleaseInputWorkspace(iws);
    ReleaseRadSystemCore(rsc);
    SetAllocator(nullptr);
}
BENCHMARK(BM_PlainLoop_UpdatePass)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
