#include "Runtime/BaseClasses/StoredEnumerations.h"

#include "Runtime/BaseClasses/Testing/GameObjectTestFixtures.h"
#include "Runtime/Logging/Log.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

using namespace GameObjectTestFixtures;
using namespace ObjectTestFixtures;

namespace
{
// Every member, wherever it stands in the list, is kept without a word; a value outside it, on
// either side, is reported once against the object and reads as the reset value.
TEST(StoredEnumerations, MembersAreKeptAndAnyOtherValueTakesTheResetValueWithOneWarning)
{
    MessageTableScope messages;
    TestGameObject* owner = NewGameObject("Lamp");
    const int32_t kModes[] = {0, 2, 5};
    const struct
    {
        int32_t stored;
        bool member;
    } cases[] = {{0, true}, {2, true}, {5, true}, {1, false}, {6, false}, {-1, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        int32_t value = c.stored;
        LogCapture log;
        EXPECT_EQ(c.member, KeepStoredValueInEnumeration(*owner, "m_Mode", value, kModes, 2));
        EXPECT_EQ(c.member ? c.stored : 2, value);
        const std::vector<CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(c.member ? 0u : 1u, entries.size());
        if (!c.member)
        {
            EXPECT_EQ(kLogModeWarning, entries[0].mode);
            EXPECT_EQ(owner->GetInstanceID(), entries[0].instanceID);
        }
    }
    DestroyObjectNow(owner);
}
}
