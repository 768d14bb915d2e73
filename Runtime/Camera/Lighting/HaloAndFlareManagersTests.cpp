// The halo and flare managers: handles and their reuse, the per-camera visibility values with their
// fading, the viewport and occlusion tests, the batches of occlusion jobs (without a job system and
// with four workers), and the halos' near fade.
#include "Runtime/Camera/Lighting/HaloAndFlareManagers.h"

#include "Runtime/Jobs/JobWorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace
{
// The camera keys of the map are never dereferenced.
const Camera* const kCameraA = reinterpret_cast<const Camera*>(uintptr_t(0x1000));
const Camera* const kCameraB = reinterpret_cast<const Camera*>(uintptr_t(0x2000));

// World points map to viewport points unchanged, so a test places a source on screen directly.
Vector3f IdentityViewport(const void*, const Vector3f& point)
{
    return point;
}

std::atomic<int> g_RayCount{0};
std::atomic<uint32_t> g_LastRayMask{0};
// While set, a collider on layer 3 stands between the camera and every source.
std::atomic<bool> g_Blocker{false};
bool LayerThreeBlocks(const Vector3f&, const Vector3f&, float, uint32_t layerMask)
{
    g_RayCount.fetch_add(1);
    g_LastRayMask.store(layerMask);
    return g_Blocker.load() && (layerMask & (1u << 3)) != 0;
}

HaloAndFlareCamera TestCamera(const Camera* camera)
{
    HaloAndFlareCamera view{};
    view.camera = camera;
    view.position = Vector3f(0.0f, 0.0f, 0.0f);
    view.nearClip = 0.3f;
    view.farClip = 100.0f;
    view.cullingMask = ~0u;
    view.worldToViewport = &IdentityViewport;
    return view;
}

class FlareManagerTest : public testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        if (GetParam() > 0)
            CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", GetParam());
        g_RayCount = 0;
        g_Blocker = false;
        SetFlareRaycast(&LayerThreeBlocks);
    }
    void TearDown() override
    {
        SetFlareRaycast(nullptr);
        DestroyHaloAndFlareManagers();
        if (GetParam() > 0)
            DestroyMainJobWorkerPool();
    }

    // A used entry at the viewport point, fading at the speed, hidden by what its ignore mask lets
    // through. Outside the editor's play mode a step is the fade speed times 1.
    int32_t AddSource(const Vector3f& point, float fadeSpeed = 0.3f, uint32_t ignoredLayers = 0)
    {
        FlareManager& flares = GetFlareManager();
        const int32_t handle = flares.AddFlare();
        flares.UpdateFlare(handle, 7, point, false, 1.0f, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f), fadeSpeed, 1u,
                           ignoredLayers);
        return handle;
    }
};

TEST_P(FlareManagerTest, DeletedHandlesAreReusedAndRestartAtZeroOnEveryCamera)
{
    FlareManager& flares = GetFlareManager();
    flares.AddCamera(kCameraA);
    const int32_t first = AddSource(Vector3f(0.5f, 0.5f, 1.0f));
    const int32_t second = AddSource(Vector3f(0.5f, 0.5f, 1.0f));
    EXPECT_EQ(0, first);
    EXPECT_EQ(1, second);
    const FlareEntry& fresh = flares.GetFlares()[second];
    EXPECT_TRUE(fresh.used);

    flares.UpdateVisibility(TestCamera(kCameraA));
    EXPECT_FLOAT_EQ(0.3f, flares.GetVisibility(kCameraA)[0]);
    flares.DeleteFlare(first);
    EXPECT_FALSE(flares.GetFlares()[first].used);
    EXPECT_FLOAT_EQ(0.3f, flares.GetVisibility(kCameraA)[0]) << "the values stay until the slot is reused";
    EXPECT_EQ(first, flares.AddFlare());
    EXPECT_EQ(0.0f, flares.GetVisibility(kCameraA)[0]);
    EXPECT_FLOAT_EQ(0.3f, flares.GetVisibility(kCameraA)[1]);
    EXPECT_EQ(2, flares.AddFlare()) << "no free slot: appended";
    EXPECT_EQ(0xFFFFFFFFu, flares.GetFlares()[2].ignoredLayers);
    EXPECT_EQ(3.0f, flares.GetFlares()[2].fadeSpeed);

    flares.DeleteFlare(-1);
    flares.DeleteFlare(99);
    EXPECT_EQ(3u, flares.GetFlares().size());
}

TEST_P(FlareManagerTest, VisibilityFadesInAtSpeedAndOutAtHalfSpeedPerRender)
{
    FlareManager& flares = GetFlareManager();
    flares.AddCamera(kCameraA);
    flares.AddCamera(kCameraB);
    AddSource(Vector3f(0.5f, 0.5f, 1.0f));
    const float expectedIn[] = {0.3f, 0.6f, 0.9f, 1.0f, 1.0f};
    for (float expected : expectedIn)
    {
        flares.UpdateVisibility(TestCamera(kCameraA));
        EXPECT_NEAR(expected, flares.GetVisibility(kCameraA)[0], 1e-6f);
    }
    EXPECT_EQ(0.0f, flares.GetVisibility(kCameraB)[0]) << "only the rendering camera advances";

    // Hidden behind layer 3, with every other layer ignored.
    g_Blocker = true;
    flares.UpdateFlare(0, 7, Vector3f(0.5f, 0.5f, 1.0f), false, 1.0f, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f), 0.3f, 1u,
                       ~(1u << 3));
    const float expectedOut[] = {0.85f, 0.7f, 0.55f};
    for (float expected : expectedOut)
    {
        flares.UpdateVisibility(TestCamera(kCameraA));
        EXPECT_NEAR(expected, flares.GetVisibility(kCameraA)[0], 1e-6f);
    }
    EXPECT_EQ(1u << 3, g_LastRayMask.load()) << "the ray tests every layer not ignored";

    flares.AddCamera(kCameraA);
    EXPECT_EQ(0.0f, flares.GetVisibility(kCameraA)[0]) << "a re-added camera starts again at 0";
    flares.RemoveCamera(kCameraA);
    flares.RemoveCamera(kCameraA);
    EXPECT_EQ(nullptr, flares.GetVisibility(kCameraA));
    flares.UpdateVisibility(TestCamera(kCameraA));
    EXPECT_EQ(nullptr, flares.GetVisibility(kCameraA));
}

TEST_P(FlareManagerTest, OnlyStrictlyInsideTheViewportAndBeforeTheFarPlaneIsVisible)
{
    struct Case
    {
        Vector3f point;
        bool directional;
        float expected;
        const char* what;
    };
    const Case cases[] = {
        {Vector3f(0.5f, 0.5f, 50.0f), false, 1.0f, "inside"},
        {Vector3f(0.0f, 0.5f, 50.0f), false, 0.0f, "on the left edge"},
        {Vector3f(1.0f, 0.5f, 50.0f), false, 0.0f, "on the right edge"},
        {Vector3f(0.5f, 1.0f, 50.0f), false, 0.0f, "on the top edge"},
        {Vector3f(0.5f, 0.5f, 100.0f), false, 0.0f, "on the far plane"},
        {Vector3f(0.5f, 0.5f, 500.0f), true, 1.0f, "directional: no far plane"},
    };
    for (const Case& c : cases)
    {
        FlareManager& flares = GetFlareManager();
        flares.AddCamera(kCameraA);
        const int32_t handle = flares.AddFlare();
        // Fade speed 2: one render reaches the target.
        flares.UpdateFlare(handle, 7, c.point, c.directional, 1.0f, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f), 2.0f, 1u, 0u);
        flares.UpdateVisibility(TestCamera(kCameraA));
        EXPECT_EQ(c.expected, flares.GetVisibility(kCameraA)[handle]) << c.what;
        DestroyHaloAndFlareManagers();
    }
}

TEST_P(FlareManagerTest, WithoutARayTestNothingHidesAFlareAndIgnoredLayersSeeThrough)
{
    FlareManager& flares = GetFlareManager();
    flares.AddCamera(kCameraA);
    g_Blocker = true;
    AddSource(Vector3f(0.5f, 0.5f, 1.0f), 2.0f, 0u);
    AddSource(Vector3f(0.5f, 0.5f, 1.0f), 2.0f, 1u << 3);
    flares.UpdateVisibility(TestCamera(kCameraA));
    EXPECT_EQ(0.0f, flares.GetVisibility(kCameraA)[0]) << "hidden by the collider on layer 3";
    flares.DeleteFlare(0);
    flares.UpdateVisibility(TestCamera(kCameraA));
    EXPECT_EQ(1.0f, flares.GetVisibility(kCameraA)[1]) << "layer 3 ignored: its colliders do not hide";
    SetFlareRaycast(nullptr);
    EXPECT_EQ(0, AddSource(Vector3f(0.5f, 0.5f, 1.0f), 2.0f, 0u));
    flares.UpdateVisibility(TestCamera(kCameraA));
    EXPECT_EQ(1.0f, flares.GetVisibility(kCameraA)[0]) << "no ray test: nothing hides";
}

TEST_P(FlareManagerTest, ElevenUsedEntriesAreAllTestedWithUnusedOnesBetweenSkipped)
{
    FlareManager& flares = GetFlareManager();
    flares.AddCamera(kCameraA);
    std::vector<int32_t> handles;
    for (int i = 0; i < 14; ++i)
        handles.push_back(AddSource(Vector3f(0.5f, 0.5f, 1.0f), 2.0f));
    flares.DeleteFlare(handles[2]);
    flares.DeleteFlare(handles[5]);
    flares.DeleteFlare(handles[9]);
    flares.UpdateVisibility(TestCamera(kCameraA));
    EXPECT_EQ(11, g_RayCount.load());
    for (int i = 0; i < 14; ++i)
    {
        const bool unused = i == 2 || i == 5 || i == 9;
        EXPECT_EQ(unused ? 0.0f : 1.0f, flares.GetVisibility(kCameraA)[i]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Workers, FlareManagerTest, testing::Values(0, 4));

TEST(HaloManager, HandlesAscendAndDeletionKeepsTheOrder)
{
    CreateHaloManager();
    HaloManager& halos = *GetHaloManager();
    EXPECT_EQ(1, halos.AddHalo());
    EXPECT_EQ(2, halos.AddHalo());
    EXPECT_EQ(3, halos.AddHalo());
    const HaloEntry& fresh = halos.GetHalos()[2];
    EXPECT_EQ(0xFF000000u, fresh.color);
    EXPECT_EQ(1.0f, fresh.size);
    EXPECT_EQ(1u, fresh.layerMask);
    halos.DeleteHalo(2);
    halos.DeleteHalo(42);
    ASSERT_EQ(2u, halos.GetHalos().size());
    EXPECT_EQ(1, halos.GetHalos()[0].handle);
    EXPECT_EQ(3, halos.GetHalos()[1].handle);
    halos.DeleteHalo(3);
    EXPECT_EQ(2, halos.AddHalo()) << "the last entry's handle + 1";
    DestroyHaloAndFlareManagers();
}

TEST(HaloManager, NearFadeScalesEveryByteBetweenOneAndTwoSizes)
{
    struct Case
    {
        float z;
        uint32_t color;
        uint32_t expected;
    };
    const Case cases[] = {
        {-1.5f, 0xFF64FFFFu, 0x8032 << 16 | 0x8080u}, // n = 129: 255 -> 128, 100 -> 50
        {-1.0f, 0xFFFFFFFFu, 0u},                      // n = 1: every byte, alpha too, becomes 0
        {-2.0f, 0x12345678u, 0x12345678u},             // two sizes away: unchanged
        {-3.0f, 0x12345678u, 0x12345678u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, HaloNearFadeColor(c.color, c.z, 1.0f)) << c.z;
}
} // namespace
