#include "Runtime/Player/Linux/PlayerPrefs.h"

#include "Runtime/Player/Linux/PrefsStore.h"

#include <gtest/gtest.h>

namespace
{
class PlayerPrefsTest : public testing::Test
{
protected:
    void SetUp() override { DestroyPlayerPrefsStore(nullptr); }
    void TearDown() override { DestroyPlayerPrefsStore(nullptr); }
};

TEST_F(PlayerPrefsTest, IntsLiveInTheOneProcessWideStore)
{
    EXPECT_EQ(7, PlayerPrefs::GetInt("ZanthGraphicsQuality", 7));
    PlayerPrefs::SetInt("ZanthGraphicsQuality", 3);
    EXPECT_EQ(3, PlayerPrefs::GetInt("ZanthGraphicsQuality", 7));
    // The shell loads and saves the same store the accessors read.
    EXPECT_EQ(3, GetPlayerPrefsStore().GetInt("ZanthGraphicsQuality", -1));
    GetPlayerPrefsStore().SetInt("Other", -12);
    EXPECT_EQ(-12, PlayerPrefs::GetInt("Other"));
    EXPECT_TRUE(PlayerPrefs::HasKey("Other"));
    PlayerPrefs::DeleteKey("Other");
    EXPECT_FALSE(PlayerPrefs::HasKey("Other"));
}

TEST_F(PlayerPrefsTest, AKeyOfAnotherTypeGivesTheDefault)
{
    GetPlayerPrefsStore().SetString("ZanthGraphicsQuality", "5");
    EXPECT_EQ(2, PlayerPrefs::GetInt("ZanthGraphicsQuality", 2));
}

TEST_F(PlayerPrefsTest, TheCleanupFreesTheStoreAndTheNextUseStartsEmpty)
{
    PlayerPrefs::SetInt("Kept", 1);
    DestroyPlayerPrefsStore(nullptr);
    EXPECT_FALSE(PlayerPrefs::HasKey("Kept"));
}
}
