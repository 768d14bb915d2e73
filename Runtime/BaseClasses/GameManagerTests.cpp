#include "Runtime/BaseClasses/GameManager.h"

#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"

#include <gtest/gtest.h>

TEST(GameManagerTest, ManagersAreNamedAfterTheirClassAndThePlayingFlagIsSet)
{
    Object* tags = Object::CreateByFactory(&g_TagManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    ASSERT_NE(nullptr, tags);
    EXPECT_STREQ("TagManager", tags->GetName());
    EXPECT_TRUE(static_cast<GameManager*>(tags)->IsUsed());
    DestroyObjectNow(tags);
    EXPECT_TRUE(GetPlayingFlag());
    // The three bases are abstract: their records make nothing.
    EXPECT_EQ(nullptr, Object::CreateByFactory(&g_GameManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    EXPECT_EQ(nullptr, Object::CreateByFactory(&g_GlobalGameManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    EXPECT_EQ(nullptr, Object::CreateByFactory(&g_LevelGameManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
}
