// The surface owner map: lookups, its growth and shrinking, and lookups racing registration.
#include "Runtime/Graphics/RenderSurfaceOwnerMap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{
// Addresses stand in for surfaces and textures: the map never looks behind them.
const RenderSurfaceBase* Surface(int index)
{
    static char storage[4096];
    return reinterpret_cast<const RenderSurfaceBase*>(&storage[index]);
}
RenderTexture* Owner(int index)
{
    static char storage[4096];
    return reinterpret_cast<RenderTexture*>(&storage[index]);
}

class RenderSurfaceOwnerMapTest : public testing::Test
{
protected:
    void SetUp() override { InitRenderSurfaceOwnerMap(); }
    void TearDown() override { CleanupRenderSurfaceOwnerMap(); }
};

TEST_F(RenderSurfaceOwnerMapTest, SurfacesFindTheirLatestOwnerUntilUnregistered)
{
    EXPECT_EQ(nullptr, FindRenderTextureBySurface(Surface(1)));
    RegisterRenderSurfaceOwner(Surface(1), Owner(1));
    RegisterRenderSurfaceOwner(nullptr, Owner(2));
    EXPECT_EQ(Owner(1), FindRenderTextureBySurface(Surface(1)));
    EXPECT_EQ(nullptr, FindRenderTextureBySurface(nullptr));
    RegisterRenderSurfaceOwner(Surface(1), Owner(3));
    EXPECT_EQ(Owner(3), FindRenderTextureBySurface(Surface(1)));
    EXPECT_EQ(1u, GetRenderSurfaceOwnerCount());
    UnregisterRenderSurfaceOwner(Surface(1));
    EXPECT_EQ(nullptr, FindRenderTextureBySurface(Surface(1)));
    // Without a map nothing is kept and nothing is found.
    CleanupRenderSurfaceOwnerMap();
    RegisterRenderSurfaceOwner(Surface(2), Owner(2));
    EXPECT_EQ(nullptr, FindRenderTextureBySurface(Surface(2)));
    EXPECT_EQ(0u, GetRenderSurfaceOwnerBucketCount());
    InitRenderSurfaceOwnerMap();
}

TEST_F(RenderSurfaceOwnerMapTest, TheTableDoublesPastHalfFullAndHalvesUnderAFifthOnTheNextInsertion)
{
    for (int i = 0; i < 16; ++i)
        RegisterRenderSurfaceOwner(Surface(i), Owner(i));
    EXPECT_EQ(32u, GetRenderSurfaceOwnerBucketCount());
    RegisterRenderSurfaceOwner(Surface(16), Owner(16));
    EXPECT_EQ(64u, GetRenderSurfaceOwnerBucketCount());
    // 11 live entries and the new one are under a fifth of 64: erasing alone keeps the size, the
    // next insertion halves it (13 of 64 would not).
    for (int i = 11; i <= 16; ++i)
        UnregisterRenderSurfaceOwner(Surface(i));
    EXPECT_EQ(64u, GetRenderSurfaceOwnerBucketCount());
    RegisterRenderSurfaceOwner(Surface(100), Owner(100));
    EXPECT_EQ(32u, GetRenderSurfaceOwnerBucketCount());
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(Owner(i), FindRenderTextureBySurface(Surface(i))) << i;
    // Never below 32.
    for (int i = 0; i < 11; ++i)
        UnregisterRenderSurfaceOwner(Surface(i));
    RegisterRenderSurfaceOwner(Surface(101), Owner(101));
    EXPECT_EQ(32u, GetRenderSurfaceOwnerBucketCount());
    EXPECT_EQ(2u, GetRenderSurfaceOwnerCount());
}

TEST_F(RenderSurfaceOwnerMapTest, ReadersNeverSeeATornTableWhileAWriterRegisters)
{
    const int kStable = 64;
    for (int i = 0; i < kStable; ++i)
        RegisterRenderSurfaceOwner(Surface(i), Owner(i));
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r)
        readers.emplace_back([&] {
            while (!stop.load(std::memory_order_relaxed))
                for (int i = 0; i < kStable; ++i)
                    if (FindRenderTextureBySurface(Surface(i)) != Owner(i))
                        wrong.fetch_add(1, std::memory_order_relaxed);
        });
    // Growing to hundreds of entries and back rebuilds the table many times under the readers.
    for (int round = 0; round < 200; ++round)
    {
        for (int i = 1000; i < 1600; ++i)
            RegisterRenderSurfaceOwner(Surface(i), Owner(i));
        for (int i = 1000; i < 1600; ++i)
            UnregisterRenderSurfaceOwner(Surface(i));
    }
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(0, wrong.load());
    EXPECT_EQ(static_cast<size_t>(kStable), GetRenderSurfaceOwnerCount());
}
} // namespace
