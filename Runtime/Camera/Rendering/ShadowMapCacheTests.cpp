#include "Runtime/Camera/Rendering/ShadowMapCache.h"

#include "Runtime/Graphics/RenderSurfaceOwnerMap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/Testing/TargetRecordingDevice.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
class ShadowMapCacheTest : public testing::Test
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
        ShadowMapCache::Destroy(cache);
        pool->DestroyAll();
        DestroyTempRenderTexturePool();
        CleanupRenderSurfaceOwnerMap();
        SetGfxDevice(nullptr);
    }
    RenderTexture* Borrow() { return pool->Get(256, 256, 16, 3, 0, 0, 0, 1); }
    static CachedShadowMap Record(RenderTexture* map, int cascades)
    {
        CachedShadowMap record;
        memset(&record, 0, sizeof(record));
        record.shadowMap = map;
        record.cascadeCount = cascades;
        record.splitDistances[1] = static_cast<float>(cascades) * 10.0f;
        return record;
    }

    TargetRecordingDevice device;
    TempRenderTexturePool* pool = nullptr;
    ShadowMapCache* cache = ShadowMapCache::Create();
};

TEST_F(ShadowMapCacheTest, RecordsAreFoundByLightIdWhateverTheOrderTheyCameInNegativeIdsIncluded)
{
    const int32_t ids[] = {30, -5, 10, -200, 20};
    for (int32_t id : ids)
        cache->Insert(Record(nullptr, id), id);
    EXPECT_EQ(5u, cache->GetCount());
    for (int32_t id : ids)
    {
        const CachedShadowMap* found = cache->Find(id);
        ASSERT_NE(nullptr, found) << id;
        EXPECT_EQ(id, found->cascadeCount);
    }
    for (int32_t absent : {15, -6, 40, -201, 0})
        EXPECT_EQ(nullptr, cache->Find(absent)) << absent;
}

TEST_F(ShadowMapCacheTest, TheFirstRecordOfALightStaysAndTheSecondTextureRemainsTheCallers)
{
    RenderTexture* first = Borrow();
    RenderTexture* second = Borrow();
    ASSERT_NE(nullptr, second);
    CachedShadowMap& stored = cache->Insert(Record(first, 2), 7);
    CachedShadowMap& again = cache->Insert(Record(second, 4), 7);
    EXPECT_EQ(&stored, &again);
    EXPECT_EQ(first, cache->Find(7)->shadowMap);
    EXPECT_EQ(2, cache->Find(7)->cascadeCount);
    EXPECT_FLOAT_EQ(20.0f, cache->Find(7)->splitDistances[1]);
    EXPECT_EQ(1u, cache->GetCount());
    // Nothing went back to the pool on the refused insert.
    EXPECT_EQ(2, pool->GetInUseCount());
}

TEST_F(ShadowMapCacheTest, ClearReturnsEveryNonNullMapAndEmptiesTheCache)
{
    RenderTexture* a = Borrow();
    RenderTexture* b = Borrow();
    RenderTexture* kept = Borrow();
    ASSERT_EQ(3, pool->GetInUseCount());
    cache->Insert(Record(a, 1), 9);
    cache->Insert(Record(nullptr, 1), 3);
    cache->Insert(Record(b, 1), -1);
    cache->Clear();
    EXPECT_EQ(1, pool->GetInUseCount());
    EXPECT_EQ(0u, cache->GetCount());
    EXPECT_EQ(nullptr, cache->Find(9));
    EXPECT_EQ(nullptr, cache->Find(3));
    pool->Release(kept);
}

TEST_F(ShadowMapCacheTest, DestroyDoesNotHandTheTexturesBack)
{
    RenderTexture* map = Borrow();
    cache->Insert(Record(map, 1), 1);
    ShadowMapCache::Destroy(cache);
    cache = nullptr;
    EXPECT_EQ(1, pool->GetInUseCount());
    pool->Release(map);
}
} // namespace
