#include "Runtime/Mono/ScriptClasses/MethodCache.h"

#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Mono/ScriptClasses/Testing/ScriptClassTestSupport.h"
#include "Runtime/Startup/EngineCallbackLists.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>

namespace
{
ScriptingClassPtr CacheTestClass(const char* name)
{
    return ScriptingFindClass("ScriptClassTests.dll", "ZanthTests", name);
}

class MethodCacheTest : public testing::Test
{
protected:
    void SetUp() override { ClearMethodCache(); }
};

TEST_F(MethodCacheTest, ALookupIsSearchedOnceAndAnsweredFromTheCacheAfterwards)
{
    ScriptingClassPtr derived = CacheTestClass("DerivedWithUpdate");
    const ScriptingMethod first = GetCachedMethodByName(derived, "FixedUpdate");
    ASSERT_FALSE(first.IsNull());
    // Found in the base class, as the hierarchy search finds it.
    EXPECT_EQ(FindManagedMethodInHierarchy(derived, "FixedUpdate", kScriptingMethodInstanceOnly).method, first.method);
    EXPECT_EQ(CacheTestClass("BaseWithUpdate"), ScriptingMethodGetClass(first));
    EXPECT_EQ(1u, GetMethodCacheEntryCount());
    EXPECT_EQ(first.method, GetCachedMethodByName(derived, "FixedUpdate").method);
    EXPECT_EQ(1u, GetMethodCacheEntryCount());

    // A miss is kept as the null handle.
    EXPECT_TRUE(GetCachedMethodByName(derived, "NoSuchMessage").IsNull());
    EXPECT_EQ(2u, GetMethodCacheEntryCount());
    EXPECT_TRUE(GetCachedMethodByName(derived, "NoSuchMessage").IsNull());
    EXPECT_EQ(2u, GetMethodCacheEntryCount());

    // The same name in another class is an entry of its own.
    const ScriptingMethod base = GetCachedMethodByName(CacheTestClass("BaseWithUpdate"), "Update");
    const ScriptingMethod own = GetCachedMethodByName(derived, "Update");
    EXPECT_NE(base.method, own.method);
    EXPECT_EQ(derived, ScriptingMethodGetClass(own));
    EXPECT_EQ(4u, GetMethodCacheEntryCount());
    // Static methods are not messages.
    EXPECT_TRUE(GetCachedMethodByName(CacheTestClass("StaticUpdate"), "Update").IsNull());
}

TEST_F(MethodCacheTest, AReloadEmptiesTheCacheBackToThirtyTwoBuckets)
{
    EXPECT_EQ(32u, GetMethodCacheBucketCount());
    ScriptingClassPtr klass = CacheTestClass("DerivedWithUpdate");
    // More than half of 32 buckets used: the table has grown.
    for (int i = 0; i < 20; ++i)
        GetCachedMethodByName(klass, ("Missing" + std::to_string(i)).c_str());
    EXPECT_EQ(20u, GetMethodCacheEntryCount());
    EXPECT_EQ(64u, GetMethodCacheBucketCount());
    GetEngineCallbackLists().scriptAssembliesLoaded.Invoke();
    EXPECT_EQ(0u, GetMethodCacheEntryCount());
    EXPECT_EQ(32u, GetMethodCacheBucketCount());
    EXPECT_FALSE(GetCachedMethodByName(klass, "Update").IsNull());
    EXPECT_EQ(1u, GetMethodCacheEntryCount());
}

TEST_F(MethodCacheTest, TwoNamesOfOneHashKeepEntriesOfTheirOwn)
{
    // Two different names whose name hashes are equal, found by a birthday search.
    std::unordered_map<uint32_t, std::string> seen;
    std::string first;
    std::string second;
    for (int i = 0; i < 2000000 && first.empty(); ++i)
    {
        const std::string name = "Message" + std::to_string(i);
        const uint32_t hash = MethodCacheNameHash(name.c_str());
        auto inserted = seen.emplace(hash, name);
        if (!inserted.second)
        {
            first = inserted.first->second;
            second = name;
        }
    }
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(MethodCacheNameHash(first.c_str()), MethodCacheNameHash(second.c_str()));
    ScriptingClassPtr klass = CacheTestClass("DerivedWithUpdate");
    EXPECT_TRUE(GetCachedMethodByName(klass, first.c_str()).IsNull());
    EXPECT_TRUE(GetCachedMethodByName(klass, second.c_str()).IsNull());
    EXPECT_EQ(2u, GetMethodCacheEntryCount());
}

} // namespace
