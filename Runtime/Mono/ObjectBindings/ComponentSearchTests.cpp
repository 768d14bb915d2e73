// Component search by managed type, driven by the test scripts (Testing/ComponentSearch.cs) through
// the GameObject bindings: each case answers what the script saw, compared with the text written
// out here. The direction and typed-array rows that no script API reaches call the search directly.

#include "Runtime/Mono/ObjectBindings/ComponentSearch.h"
#include "Runtime/Mono/ObjectBindings/Testing/GameObjectTestNatives.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct SearchCase
{
    const char* method;
    const char* expected;
};

const SearchCase kSearchCases[] = {
    // Inactive subtrees go with their inactive root even when a grandchild is active; the searched
    // object itself always counts.
    {"ChildrenWalkSkipsInactiveSubtrees", "Root,B|Root,A,A1,B|Root|A"},
    // An inactive object is skipped but the walk goes on to its active parent.
    {"ParentsWalkSkipsInactiveButClimbs", "Root|Leaf,Mid,Root|Root"},
    // Derived script classes match; interfaces find behaviours and the engine component whose
    // managed class implements them; the script rule ignores interfaces.
    {"ScriptClassesAndInterfaces", "Derived|Root,Derived|Root,Derived,Engine|Unrelated|engine"},
    // 8 slots, 3 matches: the array stays, slots 3 to 7 cleared, size 3, version one higher.
    {"ListWithRoomKeepsItsArray", "3|First,Second,Third,-,-,-,-,-|same|1|First,Second,Third"},
    // 2 slots, 3 matches: a new array of exactly 3 of the list's own element type; no match
    // empties the list and keeps its array.
    {"ShortListGetsExactArray", "First,Second,Third|3|IProbe[]|0|4"},
    // A component's searches are its game object's, itself first; none found is null.
    {"ComponentsSearchAsTheirGameObject", "Mid|Mid,Mid2,Leaf|Mid|Mid,Mid2,Root|Mid,Mid2|Mid,Mid2|-"},
    // A list of an engine type filled from scratch sorts afterwards.
    {"EngineTypeListSorts", "A,B,C|MonoBehaviour[]|C,B,A"},
    {"ArrayResults", "SearchProbe[]:Only|Component[]:Only|DerivedSearchProbe[]:0|Component[]:0"},
    {"SingleComponentForms", "Transform|same|Self|Self|none|none"},
    {"NullTypeRaises", "ArgumentException:Type cannot be null.|ArgumentException:Type cannot be null.|"
                       "ArgumentException:Type cannot be null."},
    {"UnfillableListsAreRefused", "ArgumentException:The result list must be a List<T> of a reference type.|1,2,3,4|"
                                  "ArgumentException:The result list's element type cannot hold the components found.|1|Kept"},
    // The slot held a non-zero word before the call; the raise leaves null in it.
    {"FastPathOnDestroyedObject", "NullReferenceException:|null"},
    // A null type on a live game object: refused with the slot cleared, as the Component fast path does.
    {"FastPathWithNullType", "ArgumentException:Type cannot be null.|null"},
};

class ComponentSearchTest : public testing::TestWithParam<SearchCase>
{
protected:
    void TearDown() override { GameObjectTestNatives::RunCase("ComponentSearchCases", "Clear"); }
};

TEST_P(ComponentSearchTest, ScriptSeesTheExpectedComponents)
{
    const SearchCase& row = GetParam();
    EXPECT_EQ(row.expected, GameObjectTestNatives::RunCase("ComponentSearchCases", row.method)) << row.method;
}

INSTANTIATE_TEST_SUITE_P(Cases, ComponentSearchTest, testing::ValuesIn(kSearchCases),
                         [](const testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.method); });

// Scripts cannot ask for a direction other than children or parents; the search finds nothing for
// any other value, in single and in collect mode, and still answers an empty array.
TEST(ComponentSearchDirect, UnknownDirectionFindsNothing)
{
    ScriptingClassPtr probe = ScriptingFindClass("ObjectBindingTests.dll", "ZanthTests", "SearchProbe");
    ASSERT_NE(nullptr, probe);
    ScriptingObjectPtr holder = GameObjectTestNatives::RunObjectCase("ComponentSearchCases", "MakeProbeHolder");
    GameObject* gameObject = static_cast<GameObject*>(GameObjectTestNatives::NativeOf(holder));
    ASSERT_NE(nullptr, gameObject);

    for (int32_t direction : {0, 1, 2, -1})
    {
        ComponentSearchQuery query = {gameObject, ScriptingClassGetTypeObject(probe), nullptr, true, false, true, direction, true};
        ScriptingArrayPtr found = FindComponentsByManagedType(query);
        ASSERT_NE(nullptr, found) << direction;
        EXPECT_EQ(direction == 0 || direction == 1 ? 1u : 0u, GetScriptingArraySize(found)) << direction;
        EXPECT_EQ(ScriptingArrayClassGet(probe, 1), ScriptingObjectGetClass(found)) << direction;
        query.single = true;
        EXPECT_EQ(direction == 0 || direction == 1, FindComponentsByManagedType(query) != nullptr) << direction;
        query.single = false;
        query.typedArray = false;
        EXPECT_EQ(ScriptingArrayClassGet(GetCoreManagedClasses().component, 1), ScriptingObjectGetClass(FindComponentsByManagedType(query)))
            << direction;
    }
    GameObjectTestNatives::RunCase("ComponentSearchCases", "Clear");
}
} // namespace
