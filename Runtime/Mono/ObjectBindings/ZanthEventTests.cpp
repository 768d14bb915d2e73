// The events games declare (ZanthEngine.Events) under the real scripting runtime: their listeners run
// through the listener loop of WeakListenerBindings, in the order added, with the rules of adding,
// removing and changing the listeners during a call that their managed code states (the scripts in
// Testing/ZanthEventScripts.cs answer the calls made).

#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"
#include "Runtime/Mono/Testing/DeliveredLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace ObjectBindingTestSupport;

namespace
{
const char kListenerErrorPrefix[] = "Error Invoking ZanthEvent";

std::string Calls(const char* method)
{
    return CallTestString("ZanthEventChecks", method, 0, [](ManagedArgumentList&) {});
}

int CountWithPrefix(const char* prefix)
{
    int count = 0;
    for (const DeliveredLogEntry& entry : DeliveredLogCapture::Entries())
        count += entry.messageAndStackTrace.compare(0, strlen(prefix), prefix) == 0 ? 1 : 0;
    return count;
}

class ZanthEventTest : public ObjectBindingTest
{
};

// Each of the two calls runs all three listeners in order and logs the one that threw, once a call,
// with the loop's prefix and the exception's message; nothing else is logged.
TEST_F(ZanthEventTest, AListenerThatThrowsIsLoggedWithThePrefixAndTheOthersStillRun)
{
    DeliveredLogCapture log;
    EXPECT_EQ("a throws b | a throws b", Calls("ThrowingListenerLeavesTheOthersRunning"));
    EXPECT_EQ(2, CountWithPrefix(kListenerErrorPrefix));
    ASSERT_EQ(2u, DeliveredLogCapture::Entries().size());
    for (const DeliveredLogEntry& entry : DeliveredLogCapture::Entries())
        EXPECT_NE(std::string::npos, entry.messageAndStackTrace.find("listener failed on purpose")) << entry.messageAndStackTrace;
}

// The rules of the listener list, each case in its comment in the script; none of them logs.
TEST_F(ZanthEventTest, AddsRemovesAndChangesDuringACallFollowTheStatedRules)
{
    DeliveredLogCapture log;
    const struct
    {
        const char* script;
        const char* calls;
    } cases[] = {
        {"AddsAndRemovesPairUp", "a b a | a b | a b | b |"},
        {"ChangesDuringAnInvokeTakeEffectFromTheNextOne", "first second b last | d"},
        {"AnInvokeInsideAListenerIsACallOfItsOwn", "outer outer b a back b"},
        {"EveryArityPassesItsArgumentsAndDropsItsListeners",
         "0:1 0:2 0:2 | 1:1(7) 1:2(7) 1:2(7) | 2:1(q,2) 2:2(q,2) 2:2(q,2) | 3:1(3,r,True) 3:2(3,r,True) 3:2(3,r,True) | "
         "4:1(4,8,s,z) 4:2(4,8,s,z) 4:2(4,8,s,z) |"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.calls, Calls(c.script)) << c.script;
    EXPECT_TRUE(DeliveredLogCapture::Entries().empty());
}
} // namespace
