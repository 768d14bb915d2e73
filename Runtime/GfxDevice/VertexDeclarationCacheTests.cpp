#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
// Hands out distinct opaque declarations (never dereferenced) and records what it is told.
class RecordingDeclarationCache : public VertexDeclarationCache
{
public:
    ~RecordingDeclarationCache() override { ReleaseAll(); }

    std::vector<uint8_t> createdFor;                 // first key byte of each creation
    std::vector<VertexDeclaration*> created;
    std::vector<VertexDeclaration*> released;

protected:
    VertexDeclaration* CreateDeclaration(const Key& key) override
    {
        createdFor.push_back(key.bytes[0]);
        created.push_back(reinterpret_cast<VertexDeclaration*>(static_cast<uintptr_t>(0x1000 + 0x10 * created.size())));
        return created.back();
    }
    void ReleaseDeclaration(VertexDeclaration* declaration) override { released.push_back(declaration); }
};

VertexDeclarationCache::Key KeyOf(uint8_t first)
{
    VertexDeclarationCache::Key key = {};
    key.bytes[0] = first;
    key.bytes[31] = 9;
    return key;
}

TEST(VertexDeclarationCacheTest, OneDeclarationPerLayoutFromEitherListReleasedInKeyOrder)
{
    RecordingDeclarationCache cache;
    VertexDeclaration* b = cache.GetOrCreate(KeyOf(2));
    VertexDeclaration* a = cache.GetOrCreate(KeyOf(1));
    EXPECT_EQ(b, cache.GetOrCreate(KeyOf(2)));
    EXPECT_EQ(2u, cache.GetPendingCount());
    cache.CommitPending();
    EXPECT_EQ(0u, cache.GetPendingCount());
    EXPECT_EQ(2u, cache.GetCommittedCount());
    VertexDeclaration* c = cache.GetOrCreate(KeyOf(3));
    EXPECT_EQ(a, cache.GetOrCreate(KeyOf(1)));
    EXPECT_EQ(b, cache.GetOrCreate(KeyOf(2)));
    EXPECT_EQ(c, cache.GetOrCreate(KeyOf(3)));
    EXPECT_EQ((std::vector<uint8_t>{2, 1, 3}), cache.createdFor);

    cache.ReleaseAll();
    EXPECT_EQ((std::vector<VertexDeclaration*>{a, b, c}), cache.released);
    EXPECT_EQ(0u, cache.GetPendingCount());
    EXPECT_EQ(0u, cache.GetCommittedCount());
}

// The lists keep their storage after ReleaseAll: a lookup must never find a released entry there,
// past the end of the pending list or of a committed list that has grown again.
TEST(VertexDeclarationCacheTest, AfterReleaseAllEveryLayoutIsCreatedAnew)
{
    RecordingDeclarationCache cache;
    cache.GetOrCreate(KeyOf(1));
    cache.GetOrCreate(KeyOf(2));
    cache.CommitPending();
    cache.GetOrCreate(KeyOf(3));
    cache.ReleaseAll();
    const std::vector<VertexDeclaration*> before = cache.released;
    ASSERT_EQ(3u, before.size());

    VertexDeclaration* a = cache.GetOrCreate(KeyOf(1));
    cache.CommitPending();
    VertexDeclaration* b = cache.GetOrCreate(KeyOf(2));
    VertexDeclaration* c = cache.GetOrCreate(KeyOf(3));
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 1, 2, 3}), cache.createdFor);
    for (VertexDeclaration* fresh : {a, b, c})
    {
        for (VertexDeclaration* old : before)
            EXPECT_NE(old, fresh);
    }
    EXPECT_EQ(1u, cache.GetCommittedCount());
    EXPECT_EQ(2u, cache.GetPendingCount());
}
} // namespace
