#include "Runtime/Camera/Rendering/Shadows/ShadowCache.h"

#include "Runtime/Graphics/RenderSurfaceOwnerMap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/Testing/TargetRecordingDevice.h"

#include <gtest/gtest.h>

namespace
{
class ShadowCacheTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&device);
        InitRenderSurfaceOwnerMap();
        CreateTempRenderTexturePool();
        pool = GetTempRenderTexturePool();
    }
    void TearDown() override
    {
        DestroyShadowCache(cache);
        pool->DestroyAll();
        DestroyTempRenderTexturePool();
        CleanupRenderSurfaceOwnerMap();
        SetGfxDevice(nullptr);
    }
    RenderTexture* Borrow() { return pool->Get(256, 256, 16, 3, 0, 0, 0, 1); }

    TargetRecordingDevice device;
    TempRenderTexturePool* pool = nullptr;
    ShadowCache* cache = CreateShadowCache();
};

TEST_F(ShadowCacheTest, MapsAreFoundByTheirKeyWhateverTheOrderTheyCameIn)
{
    RenderTexture* maps[3] = {Borrow(), Borrow(), Borrow()};
    ASSERT_NE(nullptr, maps[0]);
    cache->Insert(30, maps[0]);
    cache->Insert(10, maps[1]);
    cache->Insert(20, maps[2]);
    EXPECT_EQ(3u, cache->GetCount());
    EXPECT_EQ(maps[1], cache->Find(10));
    EXPECT_EQ(maps[2], cache->Find(20));
    EXPECT_EQ(maps[0], cache->Find(30));
    EXPECT_EQ(nullptr, cache->Find(15));
    EXPECT_EQ(nullptr, cache->Find(40));
}

TEST_F(ShadowCacheTest, AMapReplacedUnderItsKeyAndEveryMapAtClearGoBackToThePool)
{
    RenderTexture* first = Borrow();
    RenderTexture* second = Borrow();
    RenderTexture* other = Borrow();
    ASSERT_EQ(3, pool->GetInUseCount());
    cache->Insert(7, first);
    cache->Insert(9, other);
    cache->Insert(7, second);
    EXPECT_EQ(2, pool->GetInUseCount());
    EXPECT_EQ(second, cache->Find(7));
    EXPECT_EQ(2u, cache->GetCount());

    cache->Clear();
    EXPECT_EQ(0, pool->GetInUseCount());
    EXPECT_EQ(0u, cache->GetCount());
    EXPECT_EQ(nullptr, cache->Find(9));
}
} // namespace
