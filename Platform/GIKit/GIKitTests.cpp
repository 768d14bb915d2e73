#include "Platform/GIKit/GIKit.h"
#include "Platform/GIKit/GIKitFormat.h"
#include "Platform/GIKit/GIKitInternal.h"
#include "Tools/GIDataWriter/GIDataWriter.h"

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Threads/Semaphore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace GIKit;

namespace
{
// ---- Host doubles ----

class TestUpdater : public IGpuTextureUpdater
{
public:
    TestUpdater(int width, int height, int format) : m_Width(width), m_Height(height), m_Format(format), m_Texels(size_t(width) * size_t(height) * 4, 0xCD) {}
    void Release() override { delete this; }
    void* GetTexelData(int) override { return m_Texels.data(); }
    int GetRowPitch() const override { return m_Width * 4; }
    int GetSlicePitch() const override { return 0; }
    int GetDepth() const override { return 1; }
    void OnOutputWritten() override { ++m_Writes; }
    void OnBeginWrite() override {}
    void OnEndWrite() override {}
    void OnDeviceLost() override {}
    bool IsFormat(int code) const override { return code == m_Format; }
    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }
    int GetColorSpace() const override { return m_ColorSpace; }

    int m_Width, m_Height, m_Format;
    int m_ColorSpace = kColorSpaceLinear;
    std::vector<uint8_t> m_Texels;
    int m_Writes = 0;
};

class TestTexture : public IGpuTexture
{
public:
    explicit TestTexture(TestUpdater* updater) : m_Updater(updater) {}
    void Release() override
    {
        m_Updater->Release();
        delete this;
    }
    IGpuTextureUpdater* GetUpdater() override { return m_Updater; }
    TestUpdater* m_Updater;
};

// Runs task i on its own std::thread per Run, as a host's pool would.
class TestThreadGroup : public IThreadGroup
{
public:
    explicit TestThreadGroup(int threads) : m_Threads(threads) {}
    void Release() override { delete this; }
    void Start() override { ++m_Starts; }
    void Stop() override { ++m_Stops; }
    int GetThreadCount() const override { return m_Threads; }
    void Run(const ThreadGroupTask* tasks) override
    {
        std::vector<std::thread> threads;
        for (int i = 0; i < m_Threads; ++i)
            threads.emplace_back([task = tasks[i]] {
                while ((task.m_Cancellation == nullptr || !task.m_Cancellation->IsCancelled()) &&
                       ExecuteTask(task.m_WorkItem, task.m_Argument))
                {
                }
            });
        for (std::thread& t : threads)
            t.join();
        ++m_Runs;
    }
    int m_Threads;
    int m_Starts = 0, m_Stops = 0, m_Runs = 0;
};

std::vector<std::string> gKitMessages;
void RecordKitMessage(int level, const char* message)
{
    if (level == kLogError)
        gKitMessages.push_back(message);
}

GIDataWriter::Quad MakeQuad(const float origin[3], const float u[3], const float v[3], int points, int clusters, int texelX,
                            int texelW, uint64_t instance)
{
    GIDataWriter::Quad q{};
    std::memcpy(q.origin, origin, sizeof(q.origin));
    std::memcpy(q.edgeU, u, sizeof(q.edgeU));
    std::memcpy(q.edgeV, v, sizeof(q.edgeV));
    q.pointsU = q.pointsV = points;
    q.clustersU = q.clustersV = clusters;
    q.texelX = texelX;
    q.texelY = 0;
    q.texelWidth = texelW;
    q.texelHeight = 8;
    q.chartId = static_cast<int32_t>(instance);
    q.instanceHash = instance;
    return q;
}

// A unit quad at z = 0 facing +z over an 8 x 8 output.
GIDataWriter::Scene FloorScene(int clusters)
{
    GIDataWriter::Scene scene;
    const float o[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    scene.quads.push_back(MakeQuad(o, u, v, 8, clusters, 0, 8, 7));
    scene.outputWidth = 8;
    scene.outputHeight = 8;
    scene.systemGuid[0] = 0x11;
    scene.probeSetGuid[0] = 0x22;
    return scene;
}

// Two unit quads facing each other one apart, each over an 8 x 8 half of a 16 x 8 output.
GIDataWriter::Scene FacingQuadsScene(int points, int clusters)
{
    GIDataWriter::Scene scene;
    const float o1[3] = {0, 0, 0}, u1[3] = {1, 0, 0}, v1[3] = {0, 1, 0};
    const float o2[3] = {0, 0, 1}, u2[3] = {0, 1, 0}, v2[3] = {1, 0, 0};
    scene.quads.push_back(MakeQuad(o1, u1, v1, points, clusters, 0, 8, 1));
    scene.quads.push_back(MakeQuad(o2, u2, v2, points, clusters, 8, 8, 2));
    scene.outputWidth = 16;
    scene.outputHeight = 8;
    return scene;
}

// Everything one system needs, loaded from baked files and wired to a manager.
struct LoadedSystem
{
    InputWorkspace* iws = nullptr;
    RadSystemCore* rsc = nullptr;
    RadProbeSetCore* rpc = nullptr;
    void* vis = nullptr;
    ClusterBuffer* albedo = nullptr;
    ClusterBuffer* emission = nullptr;
    CpuSystem* system = nullptr;
    SystemSolutionSpace* space = nullptr;
    RadProbeSet* probes = nullptr;
    TestUpdater* irradiance = nullptr;
    TestUpdater* direction = nullptr;
    std::vector<float> probeOutput;

    bool Load(IUpdateManager& manager, const GIDataWriter::Files& files, uint8_t albedoByte, float emissive)
    {
        iws = GIDataWriter::ParseInputWorkspace(files.iws);
        rsc = GIDataWriter::ParseRadSystemCore(files.rsc);
        vis = GIDataWriter::ParseVisibility(files.vis);
        if (iws == nullptr || rsc == nullptr || vis == nullptr)
            return false;
        RadSystemCoreHeader header;
        std::memcpy(&header, rsc->m_Fixed, sizeof(header));
        irradiance = new TestUpdater(header.outputWidth, header.outputHeight, kOutputFormatRGBA8);
        direction = new TestUpdater(header.outputWidth, header.outputHeight, kOutputFormatRGBA8);
        IGpuTexture* textures[2] = {new TestTexture(irradiance), new TestTexture(direction)};
        space = manager.AllocateSystemSolutionSpace(rsc, textures, 6);
        system = manager.AllocateSystem(iws, vis, 1);
        if (space == nullptr || system == nullptr)
            return false;
        int32_t w = 0, h = 0;
        GetTextureSize(iws, &w, &h);
        std::vector<uint8_t> albedoImage(size_t(w) * size_t(h) * 4, albedoByte);
        std::vector<float> emissionImage(size_t(w) * size_t(h) * 4, emissive);
        albedo = ClusterBuffer::Create(iws);
        emission = ClusterBuffer::Create(iws);
        if (!InitialiseAlbedoBufferFromTexture(iws, albedoImage.data(), w, h, albedo) ||
            !InitialiseEmissiveBufferFromTexture(iws, emissionImage.data(), w, h, emission))
            return false;
        system->SetRadSystemCore(rsc);
        system->SetSolutionSpace(space);
        system->SetAlbedoBuffer(albedo);
        system->SetEmissiveBuffer(emission);
        if (!manager.AddSystem(system))
            return false;
        rpc = GIDataWriter::ParseRadProbeSetCore(files.rpc);
        RadProbeSetCoreHeader probeHeader;
        std::memcpy(&probeHeader, rpc->m_Fixed, sizeof(probeHeader));
        if (probeHeader.probeCount > 0)
        {
            probeOutput.assign(size_t(probeHeader.probeCount) * 27, -1.0f);
            probes = manager.AllocateProbeSet(rpc, 0, probeHeader.probeCount, 9, probeOutput.data());
            if (probes == nullptr || !manager.AddProbeSet(probes))
                return false;
        }
        return true;
    }

    void Unload(IUpdateManager& manager)
    {
        if (system != nullptr)
            manager.RemoveSystem(system->GetGuid());
        if (probes != nullptr)
            manager.RemoveProbeSet(probes->GetGuid());
        manager.FlushCommands();
        if (probes != nullptr)
            probes->Release();
        if (system != nullptr)
            system->Release();
        if (space != nullptr)
            manager.ReleaseSystemSolutionSpaces(&space, 1);
        if (albedo != nullptr)
            albedo->Release();
        if (emission != nullptr)
            emission->Release();
        ReleaseInputWorkspace(iws);
        ReleaseRadSystemCore(rsc);
        ReleaseRadProbeSetCore(rpc);
        ReleaseVisibilityData(vis);
    }
};

float DecodeRGBM(const uint8_t* texel, int channel)
{
    return static_cast<float>(texel[channel]) / 255.0f * kRGBMRange * static_cast<float>(texel[3]) / 255.0f;
}

LightRecord Directional(float x, float y, float z, float r, float g, float b)
{
    LightRecord light{};
    light.m_Guid = GeoGuid{1, 0};
    light.m_Type = kLightDirectional;
    const float len = std::sqrt(x * x + y * y + z * z);
    light.m_Direction[0] = x / len;
    light.m_Direction[1] = y / len;
    light.m_Direction[2] = z / len;
    light.m_Colour[0] = r;
    light.m_Colour[1] = g;
    light.m_Colour[2] = b;
    return light;
}

class GIKitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetAllocator(&m_Allocator);
        SetLogHandler(&RecordKitMessage);
        gKitMessages.clear();
    }
    void TearDown() override
    {
        // Every kit object went back through the kit's allocator.
        EXPECT_EQ(0, m_Allocator.GetLiveAllocationCount());
        SetLogHandler(nullptr);
        SetAllocator(nullptr);
    }

    MultithreadCpuUpdateManager* MakeManager(bool threaded, IThreadGroup* group, uint32_t ring = 64 * 1024)
    {
        UpdateManagerProperties properties;
        properties.m_ThreadedWorker = threaded;
        properties.m_ThreadGroup = group;
        properties.m_CommandRingSize = ring;
        return MultithreadCpuUpdateManager::Create(properties);
    }

    // Records the largest block the kit asked for, so that a test sees what a stored count sized.
    // The kit's worker thread allocates too, beside the test's own reads.
    class RecordingAllocator : public AnsiAllocator
    {
    public:
        RecordingAllocator() : AnsiAllocator(static_cast<int>(kMemGI)) {}
        void* AllocateAligned(size_t size, size_t alignment, const char* file, int line, const char* description) override
        {
            size_t largest = m_Largest.load();
            while (size > largest && !m_Largest.compare_exchange_weak(largest, size))
            {
            }
            return AnsiAllocator::AllocateAligned(size, alignment, file, line, description);
        }
        std::atomic<size_t> m_Largest{0};
    };
    RecordingAllocator m_Allocator;
};

// ---- Lighting ----

TEST_F(GIKitTest, OneQuadGetsTheClosedFormIrradianceInEveryTexel)
{
    GIDataWriter::Files files;
    ASSERT_TRUE(GIDataWriter::Bake(FloorScene(1), files));
    const float kDx = 0.3f, kDy = -0.2f, kDz = -1.0f;
    const float ndl = -kDz / std::sqrt(kDx * kDx + kDy * kDy + kDz * kDz);

    struct Case
    {
        const char* name;
        LightRecord light;
        float falloff;
        float sky;
        float expected[3];
    };
    LightRecord point{};
    point.m_Guid = GeoGuid{2, 0};
    point.m_Type = kLightPoint;
    point.m_Position[0] = 0.5f;
    point.m_Position[1] = 0.5f;
    point.m_Position[2] = 0.5f;
    point.m_Range = 1000.0f;
    point.m_Colour[0] = point.m_Colour[1] = point.m_Colour[2] = 2.0f;
    LightRecord spotOutside = point;
    spotOutside.m_Type = kLightSpot;
    spotOutside.m_Direction[0] = 1.0f; // pointing sideways: the quad lies outside the cone
    spotOutside.m_SpotCosOuter = 0.9f;
    spotOutside.m_SpotCosInner = 0.95f;
    const Case cases[] = {
        {"directional", Directional(kDx, kDy, kDz, 2.0f, 1.6f, 1.0f), 1.0f, 0.0f, {2.0f * ndl, 1.6f * ndl, 1.0f * ndl}},
        // A far point light: the table's constant 0.5 scales every point's n.l (close to 1 for
        // a light 0.5 above a unit quad averaged over the quad: computed below).
        {"point through falloff table", point, 0.5f, 0.0f, {0, 0, 0}},
        {"spot outside its cone", spotOutside, 1.0f, 0.0f, {0, 0, 0}},
        {"uniform sky", LightRecord{}, 1.0f, 0.25f, {3.1415927f * 0.25f, 3.1415927f * 0.25f, 3.1415927f * 0.25f}},
        // Past the RGBM range of 5 the texels hold 5: the multiplier's clamp at 1 and the levels' at 255.
        {"a light past the RGBM range", Directional(kDx, kDy, kDz, 8.0f, 6.0f, 5.0f / ndl), 1.0f, 0.0f, {5.0f, 5.0f, 5.0f}},
        // A script can give a light a NaN colour: its texels store black, not a NaN cast to bytes.
        {"a light of a NaN colour", Directional(kDx, kDy, kDz, std::nanf(""), std::nanf(""), std::nanf("")), 1.0f, 0.0f, {0, 0, 0}},
    };
    // The point light's expected irradiance: the area average of n.l over the quad's 8 x 8 points.
    float pointNdl = 0.0f;
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i)
        {
            const float dx = 0.5f - (i + 0.5f) / 8.0f, dy = 0.5f - (j + 0.5f) / 8.0f, dz = 0.5f;
            pointNdl += dz / std::sqrt(dx * dx + dy * dy + dz * dz) / 64.0f;
        }

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MultithreadCpuUpdateManager* manager = MakeManager(false, nullptr);
        for (int i = 0; i < kFalloffTableSize; ++i)
            manager->GetLightFalloffTable()[i] = c.falloff;
        LoadedSystem loaded;
        ASSERT_TRUE(loaded.Load(*manager, files, 128, 0.0f));
        float expected[3] = {c.expected[0], c.expected[1], c.expected[2]};
        if (c.sky > 0.0f)
        {
            std::vector<float> cube(6 * 4 * 4 * 4, c.sky);
            ASSERT_TRUE(manager->SetEnvironmentCubeMap(GeoGuid{9, 9}, 4, cube.data()));
        }
        else
        {
            ASSERT_TRUE(manager->AddLight(c.light));
            if (c.light.m_Type == kLightPoint)
                for (float& e : expected)
                    e = 2.0f * 0.5f * pointNdl;
        }
        manager->Update();
        for (int t = 0; t < 64; ++t)
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(expected[k], DecodeRGBM(&loaded.irradiance->m_Texels[size_t(t) * 4], k), 0.01f + 0.01f * expected[k])
                    << "texel " << t << " channel " << k;
        EXPECT_EQ(1, loaded.irradiance->m_Writes);
        loaded.Unload(*manager);
        manager->Release();
    }
}

// A spot light half a unit above the middle of the unit quad, pointing down: each of the 8 x 8
// points takes n.l times the falloff table's constant times the cone factor, 1 inside the inner
// cone, 0 outside the outer one and linear in the cosine between; the quad's one cluster is their
// average, worked out here point by point. Both edges of the cone, and a cone of no width.
TEST_F(GIKitTest, ASpotLightsTheQuadByItsConeBetweenTheInnerAndOuterEdges)
{
    GIDataWriter::Files files;
    ASSERT_TRUE(GIDataWriter::Bake(FloorScene(1), files));
    const struct
    {
        const char* name;
        float cosOuter, cosInner;
    } cases[] = {
        {"every point inside the inner cone", 0.5f, 0.6f},
        {"points between the edges", 0.75f, 0.95f},
        {"every point outside the outer cone", 0.99f, 0.999f},
        {"an edge of no width: a step at the cone", 0.9f, 0.9f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        float expected = 0.0f;
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i)
            {
                const float dx = 0.5f - (i + 0.5f) / 8.0f, dy = 0.5f - (j + 0.5f) / 8.0f, dz = 0.5f;
                const float cosine = dz / std::sqrt(dx * dx + dy * dy + dz * dz);
                float cone = c.cosInner > c.cosOuter ? (cosine - c.cosOuter) / (c.cosInner - c.cosOuter)
                                                     : (cosine >= c.cosOuter ? 1.0f : 0.0f);
                cone = std::min(std::max(cone, 0.0f), 1.0f);
                // n.l is the same cosine: the quad faces +z and the light is above it.
                expected += 2.0f * cosine * 0.5f * cone / 64.0f;
            }
        LightRecord spot{};
        spot.m_Guid = GeoGuid{3, 0};
        spot.m_Type = kLightSpot;
        spot.m_Position[0] = spot.m_Position[1] = spot.m_Position[2] = 0.5f;
        spot.m_Direction[2] = -1.0f;
        spot.m_Range = 1000.0f;
        spot.m_Colour[0] = spot.m_Colour[1] = spot.m_Colour[2] = 2.0f;
        spot.m_SpotCosOuter = c.cosOuter;
        spot.m_SpotCosInner = c.cosInner;
        MultithreadCpuUpdateManager* manager = MakeManager(false, nullptr);
        for (int i = 0; i < kFalloffTableSize; ++i)
            manager->GetLightFalloffTable()[i] = 0.5f;
        LoadedSystem loaded;
        ASSERT_TRUE(loaded.Load(*manager, files, 128, 0.0f));
        ASSERT_TRUE(manager->AddLight(spot));
        manager->Update();
        for (int t = 0; t < 64; ++t)
            ASSERT_NEAR(expected, DecodeRGBM(&loaded.irradiance->m_Texels[size_t(t) * 4], 0), 0.01f + 0.01f * expected)
                << "texel " << t;
        loaded.Unload(*manager);
        manager->Release();
    }
}

TEST_F(GIKitTest, GammaColourSpaceIrradianceDecodesToGammaValues)
{
    GIDataWriter::Files files;
    ASSERT_TRUE(GIDataWriter::Bake(FloorScene(1), files));
    // A dim, a middle and a bright channel, all inside the linear range of 5.
    const float colour[3] = {0.05f, 0.8f, 4.5f};
    const float kDx = 0.3f, kDy = -0.2f, kDz = -1.0f;
    const float ndl = -kDz / std::sqrt(kDx * kDx + kDy * kDy + kDz * kDz);
    for (int space : {kColorSpaceLinear, kColorSpaceGamma})
    {
        SCOPED_TRACE(space);
        MultithreadCpuUpdateManager* manager = MakeManager(false, nullptr);
        LoadedSystem loaded;
        ASSERT_TRUE(loaded.Load(*manager, files, 128, 0.0f));
        loaded.irradiance->m_ColorSpace = space;
        ASSERT_TRUE(manager->AddLight(Directional(kDx, kDy, kDz, colour[0], colour[1], colour[2])));
        manager->Update();
        const uint8_t* texel = &loaded.irradiance->m_Texels[0];
        // The engine's real-time decode: x * a^y * rgb with (5, 1) linear and (5, 1/2.2) gamma.
        const float y = space == kColorSpaceGamma ? 1.0f / 2.2f : 1.0f;
        const float scale = kRGBMRange * std::pow(texel[3] / 255.0f, y);
        for (int k = 0; k < 3; ++k)
        {
            const float linear = colour[k] * ndl;
            const float expected = space == kColorSpaceGamma ? std::pow(linear, 1.0f / 2.2f) : linear;
            EXPECT_NEAR(expected, scale * texel[k] / 255.0f, 0.01f + 0.01f * expected) << "channel " << k;
        }
        loaded.Unload(*manager);
        manager->Release();
    }
}

TEST_F(GIKitTest, TwoFacingQuadsConvergeToTheTwoPatchRadiosity)
{
    GIDataWriter::Files files;
    ASSERT_TRUE(GIDataWriter::Bake(FacingQuadsScene(8, 1), files));

    MultithreadCpuUpdateManager* manager = MakeManager(false, nullptr);
    LoadedSystem loaded;
    // Both quads emit 1 and reflect 204/255.
    ASSERT_TRUE(loaded.Load(*manager, files, 204, 1.0f));
    const RadSystemCore& core = *loaded.rsc;
    const int32_t* offsets = static_cast<const int32_t*>(core.m_Blocks[0].m_Data);
    const FormFactorRecord* ff = reinterpret_cast<const FormFactorRecord*>(offsets + 3);
    ASSERT_EQ(1, offsets[1]);
    ASSERT_EQ(2, offsets[2]);
    const float f12 = ff[0].factor, f21 = ff[1].factor;
    // Directly opposed unit squares one apart see 0.1998 of each other.
    EXPECT_NEAR(0.1998f, f12, 0.1998f * 0.03f);
    EXPECT_NEAR(f12, f21, 1e-5f);

    for (int pass = 0; pass < 20; ++pass)
        manager->Update();
    const float rho = 204.0f / 255.0f, e = 1.0f;
    // B1 = E + rho F12 B2 and B2 = E + rho F21 B1, solved.
    const float b1 = (e + rho * f12 * e) / (1.0f - rho * rho * f12 * f21);
    const float b2 = e + rho * f21 * b1;
    const float* exitance = loaded.system->GetClusterExitance();
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_NEAR(b1, exitance[k], b1 * 0.01f);
        EXPECT_NEAR(b2, exitance[3 + k], b2 * 0.01f);
    }
    // The texels show the incoming light: F times the other quad's exitance.
    EXPECT_NEAR(f12 * b2, DecodeRGBM(&loaded.irradiance->m_Texels[0], 0), f12 * b2 * 0.02f);
    EXPECT_NEAR(f21 * b1, DecodeRGBM(&loaded.irradiance->m_Texels[8 * 4], 0), f21 * b1 * 0.02f);
    loaded.Unload(*manager);
    manager->Release();
}

TEST_F(GIKitTest, ProbeAboveALitWhiteQuadGetsTheHarmonicsOfItsRadiance)
{
    GIDataWriter::Scene scene = FloorScene(1);
    scene.probes = {0.5f, 0.5f, 1.0f};
    GIDataWriter::Files files;
    ASSERT_TRUE(GIDataWriter::Bake(scene, files));
    MultithreadCpuUpdateManager* manager = MakeManager(false, nullptr);
    LoadedSystem loaded;
    ASSERT_TRUE(loaded.Load(*manager, files, 255, 0.0f));
    ASSERT_TRUE(manager->AddLight(Directional(0, 0, -1, 1.0f, 0.5f, 0.25f)));
    manager->Update();

    // The quad (area 1) seen from 1 above its centre: weight A cos / (pi r^2), straight down. Its
    // projection on the basis, then the engine's form: band l convolved with the cosine lobe (pi,
    // 2 pi / 3, pi / 4), over pi, times the basis constant.
    const float weight = 1.0f / 3.1415927f;
    const float y[9] = {0.282095f, 0.0f, 0.488603f * -1.0f, 0.0f, 0.0f, 0.0f, 0.315392f * 2.0f, 0.0f, 0.0f};
    const float engineForm[9] = {0.282095f, 0.488603f * 2.0f / 3.0f, 0.488603f * 2.0f / 3.0f, 0.488603f * 2.0f / 3.0f,
                                 1.092548f / 4.0f, 1.092548f / 4.0f, 0.315392f / 4.0f, 1.092548f / 4.0f, 0.546274f / 4.0f};
    const float colour[3] = {1.0f, 0.5f, 0.25f};
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 9; ++k)
            EXPECT_NEAR(weight * colour[c] * y[k] * engineForm[k], loaded.probeOutput[size_t(c) * 9 + size_t(k)], 1e-5f)
                << c << " " << k;
    // The engine's evaluation (constant, linear and quadratic terms of the normal) facing the quad
    // (-z) is lit, and brighter than facing away.
    const float* red = loaded.probeOutput.data();
    const float facing = red[0] + 2.0f * red[6] - red[2];
    const float away = red[0] + 2.0f * red[6] + red[2];
    EXPECT_GT(facing, 0.0f);
    EXPECT_GT(facing, away);
    EXPECT_TRUE(loaded.probes->HasOutputChanged());
    EXPECT_FALSE(loaded.probes->HasOutputChanged());
    manager->Update();
    EXPECT_FALSE(loaded.probes->HasOutputChanged());
    loaded.Unload(*manager);
    manager->Release();
}

// A scene with occlusion, several clusters, all light kinds and the sky.
void RunBusyScene(MultithreadCpuUpdateManager& manager, std::vector<uint8_t>& irradiance, std::vector<uint8_t>& direction,
                  std::vector<float>& probes)
{
    GIDataWriter::Scene scene;
    const float o1[3] = {0, 0, 0}, u1[3] = {2, 0, 0}, v1[3] = {0, 2, 0};
    const float o2[3] = {0, 0, 0}, u2[3] = {0, 2, 0}, v2[3] = {0, 0, 2};
    scene.quads.push_back(MakeQuad(o1, u1, v1, 12, 4, 0, 16, 1));
    scene.quads.push_back(MakeQuad(o2, u2, v2, 12, 3, 16, 16, 2));
    scene.quads[0].texelHeight = scene.quads[1].texelHeight = 16;
    scene.boxes.push_back(GIDataWriter::Box{{0.8f, 0.8f, 0.0f}, {1.2f, 1.2f, 0.6f}});
    scene.probes = {1.0f, 1.0f, 1.0f, 1.5f, 0.5f, 0.5f};
    scene.outputWidth = 32;
    scene.outputHeight = 16;
    GIDataWriter::Files files;
    ASSERT_TRUE(GIDataWriter::Bake(scene, files));
    LoadedSystem loaded;
    ASSERT_TRUE(loaded.Load(manager, files, 180, 0.05f));
    manager.AddLight(Directional(-0.5f, 0.3f, -1.0f, 1.0f, 0.9f, 0.8f));
    LightRecord spot{};
    spot.m_Guid = GeoGuid{5, 5};
    spot.m_Type = kLightSpot;
    spot.m_Position[0] = 1.5f;
    spot.m_Position[1] = 1.0f;
    spot.m_Position[2] = 1.5f;
    spot.m_Direction[2] = -1.0f;
    spot.m_Range = 3.0f;
    spot.m_SpotCosOuter = 0.7f;
    spot.m_SpotCosInner = 0.9f;
    spot.m_Colour[0] = 3.0f;
    manager.AddLight(spot);
    std::vector<float> cube(6 * 2 * 2 * 4);
    for (size_t i = 0; i < cube.size(); ++i)
        cube[i] = 0.1f + 0.01f * static_cast<float>(i % 7);
    manager.SetEnvironmentCubeMap(GeoGuid{3, 3}, 2, cube.data());
    for (int pass = 0; pass < 6; ++pass)
        manager.Update();
    manager.FlushCommands();
    EXPECT_FALSE(manager.IsBusy());
    EXPECT_EQ(6u, manager.GetPassCount());
    irradiance = loaded.irradiance->m_Texels;
    direction = loaded.direction->m_Texels;
    probes = loaded.probeOutput;
    loaded.Unload(manager);
}

TEST_F(GIKitTest, ThreadedAndInlineWorkersGiveEqualBytes)
{
    std::vector<uint8_t> inlineIrradiance, inlineDirection, threadedIrradiance, threadedDirection;
    std::vector<float> inlineProbes, threadedProbes;
    MultithreadCpuUpdateManager* inlineManager = MakeManager(false, nullptr);
    RunBusyScene(*inlineManager, inlineIrradiance, inlineDirection, inlineProbes);
    inlineManager->Release();

    TestThreadGroup* group = new TestThreadGroup(3);
    MultithreadCpuUpdateManager* threaded = MakeManager(true, group);
    ASSERT_TRUE(threaded->GetWorker()->IsThreaded());
    EXPECT_EQ(1, group->m_Starts);
    RunBusyScene(*threaded, threadedIrradiance, threadedDirection, threadedProbes);
    EXPECT_GT(group->m_Runs, 0);
    threaded->ShutdownWorker();
    EXPECT_FALSE(threaded->GetWorker()->IsThreaded());
    threaded->Release();

    // The busy scene is lit unevenly: the box's shadow and the spot's cone show.
    float brightest = 0.0f, darkest = 1e9f;
    for (size_t t = 0; t < inlineIrradiance.size(); t += 4)
    {
        brightest = std::max(brightest, DecodeRGBM(&inlineIrradiance[t], 0));
        darkest = std::min(darkest, DecodeRGBM(&inlineIrradiance[t], 0));
    }
    EXPECT_GT(darkest, 0.0f);
    EXPECT_LT(darkest * 1.5f, brightest);
    EXPECT_EQ(inlineIrradiance, threadedIrradiance);
    EXPECT_EQ(inlineDirection, threadedDirection);
    ASSERT_EQ(inlineProbes.size(), threadedProbes.size());
    EXPECT_EQ(0, std::memcmp(inlineProbes.data(), threadedProbes.data(), inlineProbes.size() * sizeof(float)));
}

// ---- Worker and command ring ----

class SequenceCommand : public CopyableCommand<SequenceCommand>
{
public:
    SequenceCommand(std::vector<int>* log, int value) : m_Log(log), m_Value(value) {}
    void Execute(UpdateManagerWorker*) override { m_Log->push_back(m_Value); }

    // Pads the command so that the small ring wraps many times.
    char m_Padding[40] = {};

private:
    std::vector<int>* m_Log;
    int m_Value;
};

TEST_F(GIKitTest, CommandsRunInPostingOrderThroughAWrappingRingAndFlushWaitsForThem)
{
    MultithreadCpuUpdateManager* manager = MakeManager(true, nullptr, 4096);
    UpdateManagerWorker* worker = manager->GetWorker();
    ASSERT_TRUE(worker->IsThreaded());
    std::vector<int> log;
    for (int i = 0; i < 1000; ++i)
        worker->PostCommand(SequenceCommand(&log, i));
    manager->FlushCommands();
    ASSERT_EQ(1000u, log.size());
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(i, log[size_t(i)]);
    manager->Release();

    // Inline, a posted command runs at once on the caller.
    MultithreadCpuUpdateManager* inlineManager = MakeManager(false, nullptr);
    std::vector<int> inlineLog;
    inlineManager->GetWorker()->PostCommand(SequenceCommand(&inlineLog, 7));
    EXPECT_EQ(std::vector<int>{7}, inlineLog);
    inlineManager->Release();
}

TEST_F(GIKitTest, QueuedPassesTakeEffectBeforeTheNextAndBusyClearsAfterFlush)
{
    GIDataWriter::Files files;
    ASSERT_TRUE(GIDataWriter::Bake(FloorScene(2), files));
    MultithreadCpuUpdateManager* manager = MakeManager(true, nullptr);
    LoadedSystem loaded;
    ASSERT_TRUE(loaded.Load(*manager, files, 128, 0.0f));
    EXPECT_TRUE(manager->IsSystemRegistered(loaded.system->GetGuid()));
    EXPECT_FALSE(manager->AddSystem(loaded.system)) << "a GUID registers once";
    manager->AddLight(Directional(0, 0, -1, 1, 1, 1));
    for (int i = 0; i < 10; ++i)
        manager->Update();
    manager->FlushCommands();
    EXPECT_FALSE(manager->IsBusy());
    EXPECT_EQ(10u, manager->GetPassCount());
    EXPECT_NEAR(1.0f, DecodeRGBM(&loaded.irradiance->m_Texels[0], 1), 0.02f);
    // The removal is queued and reaches the worker before the next pass.
    manager->RemoveLight(GeoGuid{1, 0});
    manager->Update();
    manager->FlushCommands();
    EXPECT_EQ(0, loaded.irradiance->m_Texels[3]);
    loaded.Unload(*manager);
    EXPECT_FALSE(manager->IsSystemRegistered(GeoGuid{0x11, 0}));
    manager->Release();
}

// ---- Materials ----

TEST_F(GIKitTest, EmissiveOverrideReachesOnlyItsInstancesClusters)
{
    GIDataWriter::Scene scene;
    const float o1[3] = {0, 0, 0}, o2[3] = {5, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    scene.quads.push_back(MakeQuad(o1, u, v, 4, 1, 0, 8, 100));
    scene.quads.push_back(MakeQuad(o2, u, v, 4, 1, 8, 8, 200));
    scene.outputWidth = 16;
    scene.outputHeight = 8;
    GIDataWriter::Files files;
    ASSERT_TRUE(GIDataWriter::Bake(scene, files));
    InputWorkspace* iws = GIDataWriter::ParseInputWorkspace(files.iws);
    ClusterAlbedoWorkspaceMaterialData* caw = GIDataWriter::ParseMaterialData(files.caw);
    ASSERT_NE(nullptr, caw);
    const size_t size = CalcMaterialGuidsLookupWorkspaceSize(caw);
    ASSERT_GT(size, 0u);
    std::vector<uint8_t> memory(size);
    EXPECT_EQ(nullptr, InitialiseMaterialEmissiveAsDynamic(caw, iws, memory.data(), size - 1));
    DynamicMaterialWorkspace* dynamic = InitialiseMaterialEmissiveAsDynamic(caw, iws, memory.data(), size);
    ASSERT_NE(nullptr, dynamic);
    EXPECT_EQ(2, dynamic->GetInstanceCount());
    const float colour[3] = {0.5f, 1.0f, 2.0f};
    EXPECT_TRUE(SetMaterialEmissiveColour(dynamic, 200, colour));
    EXPECT_FALSE(SetMaterialEmissiveColour(dynamic, 300, colour));
    ClusterBuffer* emission = ClusterBuffer::Create(iws);
    ASSERT_TRUE(AddMaterialEmissionToBuffer(dynamic, emission));
    const float expected[6] = {0, 0, 0, 0.5f, 1.0f, 2.0f};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(expected[i], emission->GetValues()[i]);
    emission->Release();
    dynamic->Release();
    ReleaseMaterialData(caw);
    ReleaseInputWorkspace(iws);
}

// ---- Refusals ----

template<class T>
T* BlockData(DataBlock& block)
{
    return static_cast<T*>(block.m_Data);
}

TEST_F(GIKitTest, AllocationsRefuseDataThatDoesNotCheck)
{
    GIDataWriter::Files files;
    ASSERT_TRUE(GIDataWriter::Bake(FloorScene(2), files));
    MultithreadCpuUpdateManager* manager = MakeManager(false, nullptr);

    struct SystemCase
    {
        const char* name;
        void (*corrupt)(InputWorkspace&, uint8_t* vis);
    };
    const SystemCase systemCases[] = {
        {"point cluster out of range", [](InputWorkspace& w, uint8_t*) { BlockData<int32_t>(w.m_Blocks[2])[3] = 4; }},
        {"negative point cluster", [](InputWorkspace& w, uint8_t*) { BlockData<int32_t>(w.m_Blocks[2])[0] = -1; }},
        {"albedo texel out of range", [](InputWorkspace& w, uint8_t*) { BlockData<InputPointTexelRecord>(w.m_Blocks[3])[5].y = 4; }},
        {"point count beyond its block", [](InputWorkspace& w, uint8_t*) { BlockData<InputHeaderRecord>(w.m_Blocks[0])->pointCount = 65; }},
        {"block of the wrong type", [](InputWorkspace& w, uint8_t*) { w.m_Blocks[1].m_Type = kBlockInputPointTexels; }},
        {"visibility of another point count", [](InputWorkspace&, uint8_t* vis) { reinterpret_cast<uint32_t*>(vis)[0] = 63; }},
        // Each would light its point, and every texel and probe of its cluster, with NaN.
        {"NaN point normal", [](InputWorkspace& w, uint8_t*) { BlockData<InputPointRecord>(w.m_Blocks[1])[1].normal[1] = std::nanf(""); }},
        {"infinite point position", [](InputWorkspace& w, uint8_t*) { BlockData<InputPointRecord>(w.m_Blocks[1])[63].position[2] = INFINITY; }},
        {"NaN sky visibility of the last point", [](InputWorkspace&, uint8_t* vis) {
             reinterpret_cast<VisibilityPointRecord*>(vis + sizeof(VisibilityHeaderRecord))[63].skyVisibility = std::nanf("");
         }},
    };
    for (const SystemCase& c : systemCases)
    {
        SCOPED_TRACE(c.name);
        InputWorkspace* iws = GIDataWriter::ParseInputWorkspace(files.iws);
        void* vis = GIDataWriter::ParseVisibility(files.vis);
        CpuSystem* good = manager->AllocateSystem(iws, vis, 1);
        ASSERT_NE(nullptr, good);
        good->Release();
        c.corrupt(*iws, static_cast<uint8_t*>(vis));
        EXPECT_EQ(nullptr, manager->AllocateSystem(iws, vis, 1));
        ReleaseInputWorkspace(iws);
        ReleaseVisibilityData(vis);
    }

    // A visibility file whose length disagrees with its header is marked by the conversion.
    {
        InputWorkspace* iws = GIDataWriter::ParseInputWorkspace(files.iws);
        std::vector<uint8_t> shortVis = files.vis;
        const uint32_t shorter = static_cast<uint32_t>(shortVis.size() - 4 - 12);
        std::memcpy(shortVis.data(), &shorter, 4);
        shortVis.resize(shortVis.size() - 12);
        void* vis = GIDataWriter::ParseVisibility(shortVis);
        EXPECT_EQ(nullptr, manager->AllocateSystem(iws, vis, 1));
        ReleaseInputWorkspace(iws);
        ReleaseVisibilityData(vis);
    }

    // The cluster count sizes the cluster buffers and the solver's arrays, and only the points hold
    // clusters: up to the point count it is taken, one past it is refused before anything is sized.
    {
        const struct
        {
            int32_t clusters;
            bool taken;
        } clusterCases[] = {{64, true}, {65, false}, {1 << 22, false}};
        for (const auto& c : clusterCases)
        {
            SCOPED_TRACE(c.clusters);
            InputWorkspace* iws = GIDataWriter::ParseInputWorkspace(files.iws);
            void* vis = GIDataWriter::ParseVisibility(files.vis);
            ASSERT_EQ(64, GetNumberOfPointsInInputWorkspace(iws));
            BlockData<InputHeaderRecord>(iws->m_Blocks[0])->clusterCount = c.clusters;
            m_Allocator.m_Largest = 0;
            CpuSystem* system = manager->AllocateSystem(iws, vis, 1);
            ClusterBuffer* buffer = ClusterBuffer::Create(iws);
            EXPECT_EQ(c.taken, system != nullptr);
            EXPECT_EQ(c.taken, buffer != nullptr);
            // Nothing larger than the 64 points' own block (64 x 28 bytes) was asked for.
            EXPECT_LE(m_Allocator.m_Largest.load(), 64u * sizeof(InputPointRecord));
            if (system != nullptr)
                system->Release();
            if (buffer != nullptr)
                buffer->Release();
            ReleaseInputWorkspace(iws);
            ReleaseVisibilityData(vis);
        }
    }

    // A visibility block too short for its 8-byte header cannot be marked: it is refused whole,
    // while a bare header is converted (and marked, since it holds none of the 64 points).
    for (uint32_t length : {0u, 7u, 8u})
    {
        SCOPED_TRACE(length);
        std::vector<uint8_t> bytes(4 + length, 0);
        std::memcpy(bytes.data(), &length, 4);
        const uint32_t header[2] = {64, 64};
        std::memcpy(bytes.data() + 4, header, std::min<size_t>(length, sizeof(header)));
        void* vis = GIDataWriter::ParseVisibility(bytes);
        EXPECT_EQ(length == 8, vis != nullptr);
        if (vis != nullptr)
        {
            EXPECT_EQ(0u, static_cast<const uint32_t*>(vis)[1]);
            InputWorkspace* iws = GIDataWriter::ParseInputWorkspace(files.iws);
            EXPECT_EQ(nullptr, manager->AllocateSystem(iws, vis, 1));
            ReleaseInputWorkspace(iws);
        }
        ReleaseVisibilityData(vis);
    }

    // Two facing quads of four clusters each, so that the core holds form factors.
    GIDataWriter::Files facingFiles;
    ASSERT_TRUE(GIDataWriter::Bake(FacingQuadsScene(4, 2), facingFiles));
    struct CoreCase
    {
        const char* name;
        void (*corrupt)(RadSystemCore&);
        int width, height, format;
        bool nullIrradiance;
        const char* message;
    };
    const CoreCase coreCases[] = {
        {"intact", [](RadSystemCore&) {}, 16, 8, 3, false, nullptr},
        {"texel cluster out of range", [](RadSystemCore& c) { BlockData<TexelClusterRecord>(c.m_Blocks[1])[9].cluster[2] = 8; }, 16, 8, 3, false, nullptr},
        {"form factor source out of range", [](RadSystemCore& c) { BlockData<int32_t>(c.m_Blocks[0])[9] = -2; }, 16, 8, 3, false, nullptr},
        {"form factor source past the clusters", [](RadSystemCore& c) { BlockData<int32_t>(c.m_Blocks[0])[11] = 8; }, 16, 8, 3, false, nullptr},
        {"form factor offsets past the entries", [](RadSystemCore& c) { BlockData<int32_t>(c.m_Blocks[0])[8] = 1000; }, 16, 8, 3, false, nullptr},
        {"rectangle larger than the texture", [](RadSystemCore&) {}, 16, 7, 3, false, nullptr},
        {"texture of another format", [](RadSystemCore&) {}, 16, 8, 12, false, "SetGpuTexture: incompatible texture format"},
        {"null irradiance texture", [](RadSystemCore&) {}, 16, 8, 3, true,
         "BaseUpdateManager::AllocateSystemSolutionSpace cannot allocate a solution space with a null pointer for the irradiance texture."},
    };
    for (const CoreCase& c : coreCases)
    {
        SCOPED_TRACE(c.name);
        gKitMessages.clear();
        RadSystemCore* core = GIDataWriter::ParseRadSystemCore(facingFiles.rsc);
        c.corrupt(*core);
        TestTexture* texture = new TestTexture(new TestUpdater(c.width, c.height, c.format));
        IGpuTexture* textures[2] = {c.nullIrradiance ? nullptr : texture, c.nullIrradiance ? texture : nullptr};
        SystemSolutionSpace* space = manager->AllocateSystemSolutionSpace(core, textures, 6);
        const bool intact = std::string(c.name) == "intact";
        EXPECT_EQ(intact, space != nullptr);
        if (space != nullptr)
        {
            // The space owns its textures from here on.
            manager->ReleaseSystemSolutionSpaces(&space, 1);
            ReleaseRadSystemCore(core);
            continue;
        }
        if (c.message != nullptr)
        {
            EXPECT_EQ(std::vector<std::string>{c.message}, gKitMessages);
        }
        texture->Release();
        ReleaseRadSystemCore(core);
    }

    // Probe sets: a count that disagrees, offsets that run backwards.
    {
        GIDataWriter::Scene scene = FloorScene(2);
        scene.probes = {0.5f, 0.5f, 1.0f, 0.2f, 0.2f, 2.0f};
        GIDataWriter::Files probeFiles;
        ASSERT_TRUE(GIDataWriter::Bake(scene, probeFiles));
        RadProbeSetCore* rpc = GIDataWriter::ParseRadProbeSetCore(probeFiles.rpc);
        std::vector<float> output(54);
        RadProbeSet* set = manager->AllocateProbeSet(rpc, 0, 2, 9, output.data());
        ASSERT_NE(nullptr, set);
        set->Release();
        EXPECT_EQ(nullptr, manager->AllocateProbeSet(rpc, 0, 3, 9, output.data()));
        EXPECT_EQ(nullptr, manager->AllocateProbeSet(rpc, 0, 2, 4, output.data()));
        BlockData<int32_t>(rpc->m_Blocks[0])[1] = BlockData<int32_t>(rpc->m_Blocks[0])[2] + 1;
        EXPECT_EQ(nullptr, manager->AllocateProbeSet(rpc, 0, 2, 9, output.data()));
        ReleaseRadProbeSetCore(rpc);
        // A NaN weight, direction or sky visibility would reach the renderer's coefficients.
        const struct
        {
            const char* name;
            void (*corrupt)(RadProbeSetCore&);
        } nanCases[] = {
            {"NaN weight of the last entry", [](RadProbeSetCore& c) { BlockData<float>(c.m_Blocks[3])[c.m_Blocks[3].m_Length / 4 - 1] = std::nanf(""); }},
            {"infinite direction", [](RadProbeSetCore& c) { BlockData<float>(c.m_Blocks[2])[1] = -INFINITY; }},
            {"NaN sky visibility of the second probe", [](RadProbeSetCore& c) { BlockData<float>(c.m_Blocks[4])[1] = std::nanf(""); }},
        };
        for (const auto& c : nanCases)
        {
            SCOPED_TRACE(c.name);
            rpc = GIDataWriter::ParseRadProbeSetCore(probeFiles.rpc);
            RadProbeSet* intact = manager->AllocateProbeSet(rpc, 0, 2, 9, output.data());
            ASSERT_NE(nullptr, intact);
            intact->Release();
            c.corrupt(*rpc);
            EXPECT_EQ(nullptr, manager->AllocateProbeSet(rpc, 0, 2, 9, output.data()));
            ReleaseRadProbeSetCore(rpc);
        }
    }
    manager->Release();
}

// The blocks' bytes of a structure, to compare before and after a conversion.
template<class T>
std::vector<std::vector<uint8_t>> BlockBytes(const T& s, int count)
{
    std::vector<std::vector<uint8_t>> blocks;
    for (int i = 0; i < count; ++i)
    {
        const uint8_t* data = static_cast<const uint8_t*>(s.m_Blocks[i].m_Data);
        blocks.emplace_back(data, data + (data != nullptr && s.m_Blocks[i].m_Length > 0 ? s.m_Blocks[i].m_Length : 0));
    }
    return blocks;
}

// The native order leaves a structure's blocks as they are; the swapped order changes them, and
// swapping again restores them.
template<class T>
void ExpectNativeKeepsAndSwappingTwiceRestores(T* s, int blocks, const char* what)
{
    SCOPED_TRACE(what);
    ASSERT_NE(nullptr, s);
    const std::vector<std::vector<uint8_t>> before = BlockBytes(*s, blocks);
    ConvertEndian(kByteOrderNative, *s);
    EXPECT_EQ(before, BlockBytes(*s, blocks));
    ConvertEndian(kByteOrderSwapped, *s);
    EXPECT_NE(before, BlockBytes(*s, blocks));
    ConvertEndian(kByteOrderSwapped, *s);
    EXPECT_EQ(before, BlockBytes(*s, blocks));
}

TEST_F(GIKitTest, NativeByteOrderLeavesStructuresUnchangedAndSwappingTwiceRestoresThem)
{
    GIDataWriter::Files files;
    ASSERT_TRUE(GIDataWriter::Bake(FloorScene(2), files));
    RadSystemCore* core = GIDataWriter::ParseRadSystemCore(files.rsc);
    const std::vector<uint8_t> fixed(core->m_Fixed, core->m_Fixed + sizeof(core->m_Fixed));
    const uint8_t* texels = static_cast<const uint8_t*>(core->m_Blocks[1].m_Data);
    const std::vector<uint8_t> block(texels, texels + core->m_Blocks[1].m_Length);
    ConvertEndianFixedPart(kByteOrderNative, *core);
    ConvertEndian(kByteOrderNative, *core);
    EXPECT_EQ(fixed, std::vector<uint8_t>(core->m_Fixed, core->m_Fixed + sizeof(core->m_Fixed)));
    EXPECT_EQ(block, std::vector<uint8_t>(texels, texels + core->m_Blocks[1].m_Length));
    ConvertEndian(kByteOrderSwapped, *core);
    EXPECT_NE(block, std::vector<uint8_t>(texels, texels + core->m_Blocks[1].m_Length));
    ConvertEndian(kByteOrderSwapped, *core);
    EXPECT_EQ(block, std::vector<uint8_t>(texels, texels + core->m_Blocks[1].m_Length));
    ReleaseRadSystemCore(core);

    InputWorkspace* workspace = GIDataWriter::ParseInputWorkspace(files.iws);
    ExpectNativeKeepsAndSwappingTwiceRestores(workspace, 4, "input workspace");
    ReleaseInputWorkspace(workspace);
    ClusterAlbedoWorkspaceMaterialData* material = GIDataWriter::ParseMaterialData(files.caw);
    ExpectNativeKeepsAndSwappingTwiceRestores(material, 2, "material data");
    ReleaseMaterialData(material);
    // A probe set core of one probe, above the quad.
    GIDataWriter::Scene withProbe = FloorScene(2);
    withProbe.probes = {0.5f, 0.5f, 1.0f};
    GIDataWriter::Files probeFiles;
    ASSERT_TRUE(GIDataWriter::Bake(withProbe, probeFiles));
    RadProbeSetCore* probes = GIDataWriter::ParseRadProbeSetCore(probeFiles.rpc);
    ExpectNativeKeepsAndSwappingTwiceRestores(probes, 5, "probe set core");
    ReleaseRadProbeSetCore(probes);
}

// Every point of a quad under a directional light holds n.l times the light's colour, each read at
// its own place; there is no point before the first or past the last.
TEST_F(GIKitTest, EveryPointOfADirectionallyLitQuadReadsItsOwnLight)
{
    GIDataWriter::Files files;
    ASSERT_TRUE(GIDataWriter::Bake(FloorScene(1), files));
    const float kDx = 0.3f, kDy = -0.2f, kDz = -1.0f;
    const float ndl = -kDz / std::sqrt(kDx * kDx + kDy * kDy + kDz * kDz);
    MultithreadCpuUpdateManager* manager = MakeManager(false, nullptr);
    LoadedSystem loaded;
    ASSERT_TRUE(loaded.Load(*manager, files, 128, 0.0f));
    ASSERT_TRUE(manager->AddLight(Directional(kDx, kDy, kDz, 2.0f, 1.6f, 1.0f)));
    manager->Update();
    const int32_t points = GetNumberOfPointsInInputWorkspace(loaded.iws);
    ASSERT_GT(points, 1);
    const float expected[3] = {2.0f * ndl, 1.6f * ndl, 1.0f * ndl};
    for (int32_t i = 0; i < points; ++i)
    {
        float colour[3] = {-1.0f, -1.0f, -1.0f};
        ASSERT_TRUE(loaded.system->GetLitPoint(i, colour)) << i;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(expected[k], colour[k], 1e-5f) << "point " << i << " channel " << k;
    }
    float untouched[3] = {-1.0f, -1.0f, -1.0f};
    EXPECT_FALSE(loaded.system->GetLitPoint(points, untouched));
    EXPECT_FALSE(loaded.system->GetLitPoint(-1, untouched));
    EXPECT_EQ(-1.0f, untouched[0]);
    loaded.Unload(*manager);
    manager->Release();
}

// Where no light arrives, a direction texel takes the system's direction texture when that has the
// output's size, with no strength; otherwise straight out of the surface.
TEST_F(GIKitTest, UnlitDirectionTexelsTakeTheSystemsDirectionTextureOnlyAtTheOutputsSize)
{
    GIDataWriter::Files files;
    ASSERT_TRUE(GIDataWriter::Bake(FloorScene(2), files));
    for (const int widen : {0, 1})
    {
        SCOPED_TRACE(widen);
        MultithreadCpuUpdateManager* manager = MakeManager(false, nullptr);
        LoadedSystem loaded;
        ASSERT_TRUE(loaded.Load(*manager, files, 128, 0.0f));
        const int32_t width = loaded.direction->GetRowPitch() / 4;
        const int32_t height = static_cast<int32_t>(loaded.direction->m_Texels.size() / 4) / width;
        GeoRGBXTexture* texture = GeoRGBXTexture::Create();
        ASSERT_TRUE(texture->Resize(width + widen, height));
        for (int32_t t = 0; t < (width + widen) * height; ++t)
        {
            const uint8_t texel[4] = {10, 20, 30, 99};
            std::memcpy(texture->GetTexels() + size_t(t) * 4, texel, 4);
        }
        loaded.system->SetDirectionTexture(texture);
        manager->Update();
        ASSERT_EQ(1, loaded.direction->m_Writes);
        const std::vector<uint8_t> expected = widen == 0 ? std::vector<uint8_t>{10, 20, 30, 0} : std::vector<uint8_t>{128, 128, 255, 0};
        for (int32_t t = 0; t < width * height; ++t)
            EXPECT_EQ(expected, std::vector<uint8_t>(loaded.direction->m_Texels.begin() + t * 4,
                                                     loaded.direction->m_Texels.begin() + t * 4 + 4))
                << "texel " << t;
        loaded.Unload(*manager);
        manager->Release();
        texture->Release();
    }
}

// Each of the 64 occlusion directions is a unit vector in its own bin.
TEST(GIKitOcclusionDirections, EachDirectionIsAUnitVectorInItsOwnBin)
{
    for (int k = 0; k < kOcclusionDirectionCount; ++k)
    {
        float d[3];
        OcclusionDirection(k, d);
        EXPECT_NEAR(1.0f, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 1e-6f) << k;
        EXPECT_EQ(k, OcclusionDirectionIndex(d[0], d[1], d[2]));
    }
}

// Refuses the kit's allocations of one description, as a host out of memory would.
class RefusingAllocator : public AnsiAllocator
{
public:
    explicit RefusingAllocator(const char* refused) : AnsiAllocator(static_cast<int>(kMemGI)), m_Refused(refused) {}
    void* AllocateAligned(size_t size, size_t alignment, const char* file, int line, const char* description) override
    {
        if (description != nullptr && std::strcmp(description, m_Refused) == 0)
            return nullptr;
        return AnsiAllocator::AllocateAligned(size, alignment, file, line, description);
    }

private:
    const char* m_Refused;
};

// A cluster buffer whose record or values cannot be had is not made, and keeps nothing.
TEST_F(GIKitTest, AClusterBufferWithoutItsRecordOrItsValuesIsNotMade)
{
    GIDataWriter::Files files;
    ASSERT_TRUE(GIDataWriter::Bake(FloorScene(1), files));
    InputWorkspace* workspace = GIDataWriter::ParseInputWorkspace(files.iws);
    ASSERT_NE(nullptr, workspace);
    for (const char* refused : {"ClusterBuffer", "ClusterBuffer values", "nothing"})
    {
        SCOPED_TRACE(refused);
        RefusingAllocator allocator(refused);
        SetAllocator(&allocator);
        ClusterBuffer* buffer = ClusterBuffer::Create(workspace);
        EXPECT_EQ(std::strcmp(refused, "nothing") == 0, buffer != nullptr);
        if (buffer != nullptr)
            buffer->Release();
        EXPECT_EQ(0, allocator.GetLiveAllocationCount());
        SetAllocator(&m_Allocator);
    }
    ReleaseInputWorkspace(workspace);
}

// Guids are equal only when both halves are.
TEST(GIKitGuid, EqualOnlyWhenBothHalvesAre)
{
    const struct
    {
        GeoGuid other;
        bool equal;
    } cases[] = {{GeoGuid{1, 2}, true}, {GeoGuid{1, 3}, false}, {GeoGuid{4, 2}, false}, {GeoGuid{2, 1}, false}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.equal, (GeoGuid{1, 2} == c.other)) << c.other.a << "," << c.other.b;
        EXPECT_EQ(!c.equal, (GeoGuid{1, 2} != c.other)) << c.other.a << "," << c.other.b;
    }
}

// The kit's array keeps its values in order through growth from one value, inserts and erases
// away from the front.
TEST_F(GIKitTest, TheKitsArrayKeepsItsValuesThroughGrowthInsertsAndErases)
{
    KitArray<int32_t> values;
    ASSERT_TRUE(values.Resize(1));
    values[0] = 7;
    ASSERT_TRUE(values.Resize(20));
    EXPECT_EQ(7, values[0]);
    ASSERT_TRUE(values.Resize(0));
    for (int32_t i = 0; i < 10; ++i)
        ASSERT_TRUE(values.PushBack(i));
    ASSERT_TRUE(values.Insert(3, 100));
    values.Erase(6);
    std::vector<int32_t> seen(values.Data(), values.Data() + values.Size());
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 100, 3, 4, 6, 7, 8, 9}), seen);
    values.Erase(values.Size() - 1);
    values.Erase(0);
    seen.assign(values.Data(), values.Data() + values.Size());
    EXPECT_EQ((std::vector<int32_t>{1, 2, 100, 3, 4, 6, 7, 8}), seen);
}

TEST_F(GIKitTest, RGBXTextureRoundTripsAndRefusesAShortStream)
{
    class MemoryStream : public IGeoStream
    {
    public:
        std::vector<uint8_t> bytes;
        size_t at = 0;
        size_t Write(const void* s, size_t size, size_t count) override
        {
            bytes.insert(bytes.end(), static_cast<const uint8_t*>(s), static_cast<const uint8_t*>(s) + size * count);
            return count;
        }
        size_t Read(void* d, size_t size, size_t count) override
        {
            const size_t n = std::min(count, (bytes.size() - at) / size);
            std::memcpy(d, bytes.data() + at, n * size);
            at += n * size;
            return n;
        }
        uint64_t GetPosition() const override { return at; }
        bool SetPosition(uint64_t p) override { return (at = size_t(p)), true; }
        bool IsEof() const override { return at == bytes.size(); }
        bool IsOk() const override { return true; }
        uint64_t GetRemainingBytes() const override { return bytes.size() - at; }
    };
    GIDataWriter::Files files;
    ASSERT_TRUE(GIDataWriter::Bake(FloorScene(1), files));
    MemoryStream stream;
    stream.bytes = files.rgb;
    GeoRGBXTexture* texture = GeoRGBXTexture::Create();
    ASSERT_TRUE(texture->Load(stream, -1));
    EXPECT_EQ(8, texture->GetWidth());
    // The floor faces +z: every texel's direction is (0, 0, 1) mapped to bytes.
    EXPECT_EQ(128, texture->GetTexels()[0]);
    EXPECT_EQ(255, texture->GetTexels()[2]);
    MemoryStream saved;
    ASSERT_TRUE(texture->Save(saved));
    EXPECT_EQ(files.rgb, saved.bytes);
    MemoryStream truncated;
    truncated.bytes.assign(files.rgb.begin(), files.rgb.end() - 1);
    EXPECT_FALSE(texture->Load(truncated, -1));
    EXPECT_EQ(0, texture->GetWidth());
    // The stream's whole read: true when every byte came, false when the stream ran short.
    MemoryStream whole;
    whole.bytes = {1, 2, 3, 4, 5};
    uint8_t four[4] = {};
    EXPECT_TRUE(whole.ReadAll(four, 4));
    EXPECT_EQ(4, four[3]);
    EXPECT_FALSE(whole.ReadAll(four, 4));
    // A stored size of 16384 x 16384 over 256 texels is refused before the 1 GiB is asked for.
    MemoryStream huge;
    huge.bytes = files.rgb;
    const int32_t side = 16384;
    std::memcpy(huge.bytes.data(), &side, 4);
    std::memcpy(huge.bytes.data() + 4, &side, 4);
    m_Allocator.m_Largest = 0;
    EXPECT_FALSE(texture->Load(huge, -1));
    EXPECT_LT(m_Allocator.m_Largest.load(), files.rgb.size());
    // An empty side loads as an empty texture; a negative one is refused.
    struct SizeCase
    {
        int32_t width, height;
        bool loads;
    };
    for (const SizeCase& c : {SizeCase{0, 8, true}, SizeCase{8, 0, true}, SizeCase{-1, 8, false}, SizeCase{8, -1, false}})
    {
        // From a full texture each time, so that a refusal shows as the emptied one.
        MemoryStream full;
        full.bytes = files.rgb;
        ASSERT_TRUE(texture->Load(full, -1));
        MemoryStream sized;
        sized.bytes.resize(8);
        std::memcpy(sized.bytes.data(), &c.width, 4);
        std::memcpy(sized.bytes.data() + 4, &c.height, 4);
        EXPECT_EQ(c.loads, texture->Load(sized, -1)) << c.width << "x" << c.height;
        EXPECT_EQ(c.loads ? c.width : 0, texture->GetWidth()) << c.width << "x" << c.height;
        EXPECT_EQ(c.loads ? c.height : 0, texture->GetHeight()) << c.width << "x" << c.height;
    }
    texture->Release();
}

TEST_F(GIKitTest, TheCoresOutputSizeIsTheTexelBlocksOnly)
{
    GIDataWriter::Files files;
    ASSERT_TRUE(GIDataWriter::Bake(FloorScene(2), files));
    const struct
    {
        const char* name;
        int32_t width, height;
        uint16_t texelType;
        bool sized;
    } cases[] = {
        {"as baked", 8, 8, kBlockTexelClusters, true},
        {"one row more than the texels", 8, 9, kBlockTexelClusters, false},
        {"one row fewer", 8, 7, kBlockTexelClusters, false},
        {"a side of 16384", 16384, 16384, kBlockTexelClusters, false},
        {"texels of another type", 8, 8, kBlockFormFactors, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        gKitMessages.clear();
        RadSystemCore* core = GIDataWriter::ParseRadSystemCore(files.rsc);
        RadSystemCoreHeader header;
        std::memcpy(&header, core->m_Fixed, sizeof(header));
        header.outputWidth = c.width;
        header.outputHeight = c.height;
        std::memcpy(core->m_Fixed, &header, sizeof(header));
        core->m_Blocks[1].m_Type = c.texelType;
        int32_t w = 0, h = 0;
        EXPECT_EQ(c.sized, GetTextureSize(core, 1, &w, &h));
        EXPECT_EQ(c.sized ? 4 : -1, w);
        EXPECT_EQ(c.sized ? 4 : -1, h);
        EXPECT_EQ(c.sized ? 0u : 1u, gKitMessages.size());
        ReleaseRadSystemCore(core);
    }
}
} // namespace

#include "Platform/GIKit/Testing/RecordingUpdateManager.h"

namespace
{
TEST_F(GIKitTest, RecordingManagerCountsCallsAndStillDoesTheWork)
{
    UpdateManagerProperties properties;
    GIKit::RecordingUpdateManager* manager = new GIKit::RecordingUpdateManager(properties);
    manager->AddLight(Directional(0, 0, -1, 1, 1, 1));
    manager->Update();
    manager->Update();
    manager->RemoveLight(GeoGuid{1, 0});
    EXPECT_EQ(2, manager->Count("Update"));
    EXPECT_EQ((std::vector<std::string>{"AddLight", "Update", "Update", "RemoveLight"}), manager->calls);
    EXPECT_EQ(2u, manager->GetPassCount());
    manager->Release();
}

TEST(GIKitLightFalloff, TheHostsSamplesBecomeTheSolversTableLinearInTheSquaredDistance)
{
    // Sample n sits at x = sqrt((14 - n) / (14 (n + 1))): x of the 1st is sqrt(13/28), the 14th is 0.
    EXPECT_NEAR(std::sqrt(13.0f / 28.0f), LightFalloffSamplePosition(0), 1e-6f);
    EXPECT_NEAR(0.25f, LightFalloffSamplePosition(6), 1e-6f);
    EXPECT_EQ(0.0f, LightFalloffSamplePosition(13));

    LightFalloffTable table;
    InitialiseLightFalloffTable(table);
    EXPECT_EQ(0, table.m_Reserved[0]);
    EXPECT_EQ(1.0f, table.m_Samples[13]);
    EXPECT_NEAR((1.0f - 0.25f) / (1.0f + 25.0f * 0.25f), table.m_Samples[6], 1e-6f);

    // A curve of 0.5 everywhere inside the first sample: 0.5 up to it, then straight down to 0.
    for (float& sample : table.m_Samples)
        sample = 0.5f;
    float out[kFalloffTableSize];
    ExpandLightFalloffTable(table, out);
    const float first = LightFalloffSamplePosition(0);
    for (int k = 0; k < kFalloffTableSize; ++k)
    {
        const float x = static_cast<float>(k) / (kFalloffTableSize - 1);
        const float expected = x <= first ? 0.5f : 0.5f * (1.0f - x) / (1.0f - first);
        EXPECT_NEAR(expected, out[k], 1e-5f) << k;
    }
    // Between two samples the value moves linearly: a step between the 7th (x = 0.25) and the 6th.
    table.m_Samples[5] = 1.0f;
    ExpandLightFalloffTable(table, out);
    const float sixth = LightFalloffSamplePosition(5);
    const int k = 16; // x = 16/63, between 0.25 and the 6th sample's 0.2857
    const float x = 16.0f / 63.0f;
    ASSERT_TRUE(x > 0.25f && x < sixth);
    EXPECT_NEAR(0.5f + 0.5f * (x - 0.25f) / (sixth - 0.25f), out[k], 1e-5f);
}

TEST_F(GIKitTest, ASystemIsReadyOnceAPassSolvedItAndNotWhileAChangeWaits)
{
    GIDataWriter::Files files;
    ASSERT_TRUE(GIDataWriter::Bake(FloorScene(1), files));
    MultithreadCpuUpdateManager* manager = MakeManager(false, nullptr);
    LoadedSystem loaded;
    ASSERT_TRUE(loaded.Load(*manager, files, 128, 0.0f));
    EXPECT_FALSE(loaded.system->IsOutputReady());
    manager->Update();
    EXPECT_TRUE(loaded.system->IsOutputReady());
    loaded.system->m_ForcedUpdateCount = 1;
    EXPECT_FALSE(loaded.system->IsOutputReady());
    manager->Update();
    EXPECT_TRUE(loaded.system->IsOutputReady());
    loaded.Unload(*manager);
    manager->Release();
}

// A refresh rewrites every system's output in as many passes as it asks for (-1: one), although
// nothing changed; then unchanged systems are skipped again.
TEST_F(GIKitTest, ARefreshRewritesTheOutputForItsPassesOnlyAndTheSystemIsFoundByItsGuid)
{
    GIDataWriter::Files files;
    ASSERT_TRUE(GIDataWriter::Bake(FloorScene(1), files));
    MultithreadCpuUpdateManager* manager = MakeManager(false, nullptr);
    LoadedSystem loaded;
    ASSERT_TRUE(loaded.Load(*manager, files, 128, 0.0f));
    manager->Update();
    const int solved = loaded.irradiance->m_Writes;
    ASSERT_GT(solved, 0);
    manager->Update();
    EXPECT_EQ(solved, loaded.irradiance->m_Writes) << "unchanged: skipped";
    struct Case
    {
        int passes;
        int rewrites;
    };
    for (const Case& c : {Case{2, 2}, Case{1, 1}, Case{-1, 1}, Case{0, 0}})
    {
        const int before = loaded.irradiance->m_Writes;
        manager->Refresh(c.passes);
        for (int pass = 0; pass < 4; ++pass)
            manager->Update();
        EXPECT_EQ(before + c.rewrites * solved, loaded.irradiance->m_Writes) << "refresh of " << c.passes;
    }

    // The solution space answers its two textures and nothing either side of them.
    EXPECT_NE(nullptr, loaded.space->GetTexture(0));
    EXPECT_NE(nullptr, loaded.space->GetTexture(1));
    EXPECT_EQ(nullptr, loaded.space->GetTexture(2));
    EXPECT_EQ(nullptr, loaded.space->GetTexture(-1));
    // The worker's table finds the system by its own guid and nothing by another.
    const GeoGuid guid = loaded.system->GetGuid();
    EXPECT_EQ(loaded.system, manager->GetWorker()->FindSystem(guid));
    EXPECT_EQ(nullptr, manager->GetWorker()->FindSystem(GeoGuid{guid.a + 1, guid.b}));
    loaded.Unload(*manager);
    manager->Release();
}
} // namespace
