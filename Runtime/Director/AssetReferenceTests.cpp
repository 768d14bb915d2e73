#include "Runtime/Director/AssetReference.h"

#include "Runtime/SceneManager/Testing/UnusedAssetsTestSupport.h"
#include "Runtime/SceneManager/UnusedAssets.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <gtest/gtest.h>

using namespace UnusedAssetsTestSupport;

namespace
{
TEST(AssetReferenceStorageTest, CountsEachIdAndLeavesATombstoneAtZero)
{
    AssetReferenceStorage storage;
    storage.AddRef(-8);
    storage.AddRef(-8);
    storage.AddRef(42);
    EXPECT_EQ(storage.GetCount(-8), 2);
    EXPECT_EQ(storage.GetCount(42), 1);
    EXPECT_EQ(storage.GetLiveCount(), 2u);
    storage.Release(-8);
    EXPECT_EQ(storage.GetCount(-8), 1);
    storage.Release(-8);
    storage.Release(-8);
    storage.Release(77);
    EXPECT_EQ(storage.GetCount(-8), 0);
    EXPECT_EQ(storage.GetLiveCount(), 1u);
    EXPECT_EQ(storage.GetBucketCount(), 32u);
    storage.AddRef(-8);
    EXPECT_EQ(storage.GetCount(-8), 1);
}

TEST(AssetReferenceStorageTest, GrowsPastHalfAndShrinksBelowAFifthButNotUnder32)
{
    struct Case
    {
        int added;
        int released;
        size_t bucketsAfterAdding;
        size_t bucketsAfterNextAdd;
    };
    const Case cases[] = {
        {16, 0, 32, 64},
        {17, 0, 64, 64},
        {100, 90, 256, 32},
        {100, 40, 256, 256},
        {100, 60, 256, 128},
        {30, 29, 64, 32},
    };
    for (const Case& test : cases)
    {
        AssetReferenceStorage storage;
        for (int id = 1; id <= test.added; ++id)
            storage.AddRef(id * 2);
        EXPECT_EQ(storage.GetBucketCount(), test.bucketsAfterAdding) << test.added;
        for (int id = 1; id <= test.released; ++id)
            storage.Release(id * 2);
        storage.AddRef(1001);
        EXPECT_EQ(storage.GetBucketCount(), test.bucketsAfterNextAdd) << test.added << " " << test.released;
        EXPECT_EQ(storage.GetLiveCount(), size_t(test.added - test.released + 1));
        for (int id = test.released + 1; id <= test.added; ++id)
            EXPECT_EQ(storage.GetCount(id * 2), 1) << id;
    }
}

class AssetReferenceTest : public testing::Test
{
protected:
    KeepExistingObjects m_Keep;
};

TEST_F(AssetReferenceTest, CopiesAndAssignmentsCountOnceEach)
{
    AssetReferenceStorage& storage = *GetAssetReferenceStorage();
    LinkedAsset* first = NewLinkedAsset();
    LinkedAsset* second = NewLinkedAsset();
    const int32_t firstID = first->GetInstanceID(), secondID = second->GetInstanceID();
    {
        AssetReference a(first);
        AssetReference b(a);
        EXPECT_EQ(storage.GetCount(firstID), 2);
        AssetReference& alias = a;
        a.Assign(alias);
        b = a;
        EXPECT_EQ(storage.GetCount(firstID), 2);
        AssetReference c(second);
        b = c;
        EXPECT_EQ(storage.GetCount(firstID), 1);
        EXPECT_EQ(storage.GetCount(secondID), 2);
        // A reference released twice, and then destroyed, lets go of its asset once.
        AssetReference released(second);
        EXPECT_EQ(storage.GetCount(secondID), 3);
        released.Release();
        released.Release();
        EXPECT_EQ(released.GetInstanceID(), 0);
        EXPECT_EQ(storage.GetCount(secondID), 2);
        AssetReference empty;
        empty.Release();
        c = empty;
        EXPECT_EQ(c.GetInstanceID(), 0);
        EXPECT_EQ(storage.GetCount(secondID), 1);
        EXPECT_EQ(AssetReference(nullptr).GetInstanceID(), 0);
    }
    EXPECT_EQ(storage.GetCount(firstID), 0);
    EXPECT_EQ(storage.GetCount(secondID), 0);
    DestroyRemaining({firstID, secondID});
}

TEST_F(AssetReferenceTest, AReferencedAssetSurvivesTheUnusedAssetPassUntilReleased)
{
    LinkedAsset* leaf = NewLinkedAsset();
    LinkedAsset* held = NewLinkedAsset({leaf->GetInstanceID()});
    LinkedAsset* loose = NewLinkedAsset();
    const int32_t leafID = leaf->GetInstanceID(), heldID = held->GetInstanceID(), looseID = loose->GetInstanceID();
    AssetReference reference(held);
    {
        ::QuietConsole quiet;
        UnloadUnusedAssets(false);
    }
    EXPECT_TRUE(IsRegistered(heldID));
    EXPECT_TRUE(IsRegistered(leafID));
    EXPECT_FALSE(IsRegistered(looseID));

    reference.Release();
    {
        ::QuietConsole quiet;
        UnloadUnusedAssets(false);
    }
    EXPECT_FALSE(IsRegistered(heldID));
    EXPECT_FALSE(IsRegistered(leafID));
    DestroyRemaining({leafID, heldID, looseID});
}

TEST_F(AssetReferenceTest, ADestroyedStorageIsGoneUntilCreatedAgainAndReferencesMeanwhileCountNowhere)
{
    LinkedAsset* asset = NewLinkedAsset();
    const int32_t assetID = asset->GetInstanceID();
    DestroyAssetReferenceStorage();
    // Last in the file: a storage still named after its destruction leaves no later test a sound one.
    ASSERT_EQ(GetAssetReferenceStorage(), nullptr);
    EXPECT_FALSE(GetEngineCallbackLists().unusedAssetRootCallbacks.IsRegistered(&AssetReferenceStorage::ReportRoots));
    {
        AssetReference unheld(asset);
        EXPECT_EQ(unheld.GetInstanceID(), assetID);
    }

    CreateAssetReferenceStorage();
    ASSERT_NE(GetAssetReferenceStorage(), nullptr);
    EXPECT_TRUE(GetEngineCallbackLists().unusedAssetRootCallbacks.IsRegistered(&AssetReferenceStorage::ReportRoots));
    EXPECT_EQ(GetAssetReferenceStorage()->GetCount(assetID), 0);
    AssetReference held(asset);
    EXPECT_EQ(GetAssetReferenceStorage()->GetCount(assetID), 1);
    held.Release();
    DestroyRemaining({assetID});
}
} // namespace
