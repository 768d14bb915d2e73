// The path and agent script members under the real scripting runtime: the area's names in table
// order, a new path's status and corners, corners into an array of the caller's that is never
// overrun, clearing that keeps the status, a record destroyed twice that frees once and then
// raises, and the agent's members on the mesh, on a link and after its native object is gone.

#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/Testing/ScriptTextCalls.h"
#include "Runtime/Mono/Testing/ScriptingRuntimeTestEnvironment.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"
#include "Runtime/Navigation/Components/NavMeshAgent.h"
#include "Runtime/Navigation/Components/OffMeshLink.h"
#include "Runtime/Navigation/NavMesh/NavMeshPathData.h"
#include "Runtime/Navigation/NavigationModule.h"
#include "Runtime/Navigation/Testing/NavigationRuntimeTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

const ScriptingBindingArea& GetNavigationNativesArea();

namespace navigation_binding_tests
{
using namespace NavigationTesting;

// The runtime with the engine assembly bound, area 71 installed through the module's binding
// callback and the tests' scripts opened; loaded by the first test that asks.
MonoImage* NavigationScriptsImage()
{
    static MonoImage* const image = ScriptingTestData::LoadRuntimeWithScripts("NavigationBindingScripts.dll", &RegisterNavigationBindings);
    return image;
}

class NavigationBindingsTest : public NavigationRuntimeTest
{
protected:
    void SetUp() override
    {
        NavigationRuntimeTest::SetUp();
        ASSERT_NE(nullptr, NavigationScriptsImage());
    }

    // A static method of ZanthTests.NavigationChecks with object arguments, then float ones; its
    // text. An exception fails the test.
    static std::string Call(const char* method, std::initializer_list<ScriptingObjectPtr> objects, std::initializer_list<float> numbers = {})
    {
        return CallTestScriptForText("NavigationBindingScripts.dll", "NavigationChecks", method, objects, numbers);
    }
    static ScriptingObjectPtr NewPath()
    {
        ScriptingClassPtr klass = GetMonoRuntimeFunctions().mono_class_from_name(NavigationScriptsImage(), "ZanthTests", "NavigationChecks");
        ManagedMethodCall call;
        call.Init(ScriptingFindMethod(klass, "NewPath", 0));
        ScriptingObjectPtr exception = nullptr;
        ScriptingObjectPtr path = call.Invoke(exception);
        EXPECT_EQ(nullptr, exception);
        return path;
    }
    // The record behind a managed path: its first field.
    static NavMeshPathData* RecordOf(ScriptingObjectPtr path)
    {
        NavMeshPathData* record = nullptr;
        std::memcpy(&record, reinterpret_cast<char*>(path) + GetScriptingObjectLayout().headerSize, sizeof(record));
        return record;
    }
    static ScriptingObjectPtr AgentWrapper(NavMeshAgent* agent)
    {
        return CreateScriptingWrapperForObject(ScriptingFindClass("ZanthEngine.dll", "ZanthEngine.AI", "NavMeshAgent"), agent);
    }
    void LoadIslands()
    {
        m_Runtime->AddNavMeshData(1, Asset({TileBlob(GroundTile(0, 0, 1, 1, 3.0f)), TileBlob(GroundTile(1, 0, 1, 1, 3.0f))}));
        ASSERT_NE(nullptr, m_Runtime->GetNavMesh());
    }
};

TEST(NavigationBindingArea, HoldsThePathsSixBindingsThenTheAgentsInTableOrder)
{
    const ScriptingBindingArea& area = GetNavigationNativesArea();
    EXPECT_EQ(71, area.number);
    EXPECT_STREQ("Navigation", area.name);
    std::vector<std::string> names;
    for (int i = 0; area.names[i] != nullptr; ++i)
    {
        names.push_back(area.names[i]);
        EXPECT_NE(nullptr, area.functions[i]) << area.names[i];
    }
    const std::vector<std::string> expected = {
        "ZanthEngine.AI.NavMeshPath::.ctor",
        "ZanthEngine.AI.NavMeshPath::DestroyNavMeshPath",
        "ZanthEngine.AI.NavMeshPath::GetCornersNonAlloc",
        "ZanthEngine.AI.NavMeshPath::CalculateCornersInternal",
        "ZanthEngine.AI.NavMeshPath::ClearCornersInternal",
        "ZanthEngine.AI.NavMeshPath::get_status",
        "ZanthEngine.AI.NavMeshAgent::INTERNAL_CALL_SetDestination",
        "ZanthEngine.AI.NavMeshAgent::INTERNAL_get_destination",
        "ZanthEngine.AI.NavMeshAgent::INTERNAL_set_destination",
        "ZanthEngine.AI.NavMeshAgent::get_stoppingDistance",
        "ZanthEngine.AI.NavMeshAgent::set_stoppingDistance",
        "ZanthEngine.AI.NavMeshAgent::INTERNAL_get_velocity",
        "ZanthEngine.AI.NavMeshAgent::INTERNAL_set_velocity",
        "ZanthEngine.AI.NavMeshAgent::INTERNAL_get_nextPosition",
        "ZanthEngine.AI.NavMeshAgent::INTERNAL_set_nextPosition",
        "ZanthEngine.AI.NavMeshAgent::INTERNAL_get_steeringTarget",
        "ZanthEngine.AI.NavMeshAgent::INTERNAL_get_desiredVelocity",
        "ZanthEngine.AI.NavMeshAgent::get_remainingDistance",
        "ZanthEngine.AI.NavMeshAgent::get_baseOffset",
        "ZanthEngine.AI.NavMeshAgent::set_baseOffset",
        "ZanthEngine.AI.NavMeshAgent::get_isOnOffMeshLink",
        "ZanthEngine.AI.NavMeshAgent::ActivateCurrentOffMeshLink",
        "ZanthEngine.AI.NavMeshAgent::GetCurrentOffMeshLinkDataInternal",
        "ZanthEngine.AI.NavMeshAgent::GetNextOffMeshLinkDataInternal",
        "ZanthEngine.AI.NavMeshAgent::CompleteOffMeshLink",
        "ZanthEngine.AI.NavMeshAgent::get_autoTraverseOffMeshLink",
        "ZanthEngine.AI.NavMeshAgent::set_autoTraverseOffMeshLink",
        "ZanthEngine.AI.NavMeshAgent::get_isOnNavMesh",
    };
    EXPECT_EQ(expected, names);
}

TEST_F(NavigationBindingsTest, ANewPathIsInvalidWithoutCornersAndClearingKeepsTheStatus)
{
    ScriptingObjectPtr path = NewPath();
    ASSERT_NE(nullptr, path);
    NavMeshPathData* record = RecordOf(path);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(nullptr, *reinterpret_cast<void**>(reinterpret_cast<char*>(path) + GetScriptingObjectLayout().headerSize + sizeof(void*)));
    EXPECT_EQ("2 0 0", Call("Describe", {path}));

    LoadIslands();
    ASSERT_NE(0, m_Runtime->CalculatePolygonPath(*record, Vector3f(0.5f, 0, 0.5f), Vector3f(2.5f, 0, 2.5f), NavMeshQueryFilter()));
    EXPECT_EQ("0 2 2 (0.5 0 0.5) (2.5 0 2.5)", Call("Describe", {path}));
}

TEST_F(NavigationBindingsTest, CornersGoIntoTheCallersArrayNeverPastItsEnd)
{
    LoadIslands();
    ScriptingObjectPtr path = NewPath();
    ASSERT_NE(0, m_Runtime->CalculatePolygonPath(*RecordOf(path), Vector3f(0.5f, 0, 0.5f), Vector3f(2.5f, 0, 2.5f), NavMeshQueryFilter()));
    const std::string marker = "(-7 -7 -7)";
    struct Case
    {
        float length;
        std::string expected;
    };
    const Case cases[] = {
        {0.0f, "0"},
        {1.0f, "0 " + marker},
        {2.0f, "2 (0.5 0 0.5) (2.5 0 2.5)"},
        {4.0f, "2 (0.5 0 0.5) (2.5 0 2.5) " + marker + " " + marker},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Call("NonAlloc", {path}, {c.length})) << c.length;
    EXPECT_EQ("0", Call("NullArray", {path}));
    // Clearing drops the polygons, not the status.
    EXPECT_EQ("0 0 0", Call("Clear", {path}));
    EXPECT_EQ(NavMeshPathData::kPathComplete, RecordOf(path)->m_Status);
}

TEST_F(NavigationBindingsTest, ADestroyedRecordIsFreedOnceAndItsMembersRaise)
{
    ScriptingObjectPtr path = NewPath();
    EXPECT_EQ("NullReferenceException:empty NullReferenceException:empty NullReferenceException:empty "
              "NullReferenceException:empty",
              Call("DestroyTwice", {path}));
    EXPECT_EQ(nullptr, RecordOf(path));
}

TEST_F(NavigationBindingsTest, AgentMembersReachTheAgentOnAndOffTheMesh)
{
    GameObject* offMesh = MakeAt("Agent", Vector3f(1, 0, 1.5f));
    EXPECT_EQ("off auto manual 0.25 0.5 refused (Infinity Infinity Infinity) (1 0 1.5) ground none",
              Call("Agent", {AgentWrapper(AgentOf(*offMesh))}));
    LoadIslands();
    // The target lies in the gap between the islands: the nearest point of the far one is taken.
    GameObject* walker = MakeAt("Walker", Vector3f(1, 0, 1.5f));
    NavMeshAgent* agent = AgentOf(*walker);
    ASSERT_TRUE(agent->IsOnNavMesh());
    EXPECT_EQ("on auto manual 0.25 0.5 queued (8 0 1.5) (1 0.5 1.5) ground none", Call("Agent", {AgentWrapper(agent)}));
    EXPECT_EQ(0.25f, agent->GetStoppingDistance());
    EXPECT_EQ(0.5f, agent->GetBaseOffset());
}

TEST_F(NavigationBindingsTest, AnAgentWaitingOnALinkReportsItAndCompletesIt)
{
    LoadIslands();
    GameObject* owner = MakeAt("Link", Vector3f(0, 0, 0), false);
    Transform* start = TransformOf(*MakeAt("Start", Vector3f(2.5f, 0, 1.5f), false));
    Transform* end = TransformOf(*MakeAt("End", Vector3f(8.5f, 0, 1.5f), false));
    OffMeshLink* link = static_cast<OffMeshLink*>(AddComponentByName(*owner, "OffMeshLink", nullptr));
    ASSERT_NE(nullptr, link);
    link->SetStartInstanceID(start->GetInstanceID());
    link->SetEndInstanceID(end->GetInstanceID());
    link->UpdatePositions();
    NavMeshAgent* agent = AgentOf(*MakeAt("Agent", Vector3f(1, 0, 1.5f)));
    agent->SetAutoTraverseOffMeshLink(false);
    ASSERT_TRUE(agent->SetDestination(Vector3f(10, 0, 1.5f)));
    Frame();
    ScriptingObjectPtr wrapper = AgentWrapper(agent);
    EXPECT_EQ("valid " + std::to_string(link->GetInstanceID()) + " 0", Call("Next", {wrapper}));
    for (int frame = 0; frame < 600 && !agent->IsOnOffMeshLink(); ++frame)
        Frame();
    ASSERT_TRUE(agent->IsOnOffMeshLink());
    OffMeshLinkData data;
    ASSERT_TRUE(agent->GetCurrentOffMeshLinkData(data));
    char endText[64];
    snprintf(endText, sizeof(endText), "(%.9g %.9g %.9g)", data.m_EndPos.x, data.m_EndPos.y, data.m_EndPos.z);
    EXPECT_EQ("link valid on " + std::to_string(link->GetInstanceID()) + " " + endText + " off on ground",
              Call("Link", {wrapper}));
}

TEST_F(NavigationBindingsTest, EveryAgentMemberRaisesOnceTheNativeAgentIsGone)
{
    GameObject* gameObject = MakeAt("Agent", Vector3f(1, 0, 1.5f));
    ScriptingObjectPtr wrapper = AgentWrapper(AgentOf(*gameObject));
    ASSERT_NE(nullptr, wrapper);
    DestroyObjectWithRules(AgentOf(*gameObject), false);
    std::string expected;
    for (int i = 0; i < 22; ++i)
        expected += std::string(i > 0 ? " " : "") + "NullReferenceException:empty";
    EXPECT_EQ(expected, Call("AfterDestroy", {wrapper}));
}
} // namespace navigation_binding_tests
