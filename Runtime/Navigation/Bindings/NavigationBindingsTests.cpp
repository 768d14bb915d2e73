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
#include "Runtime/Navigation/Components/NavMeshObstacle.h"
#include "Runtime/Navigation/Components/OffMeshLink.h"
#include "Runtime/Navigation/NavMesh/NavMeshPathData.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Navigation/NavMesh/NavMeshTypes.h"
#include "Runtime/Navigation/NavigationMessages.h"
#include "Runtime/Navigation/NavigationModule.h"
#include "Runtime/Navigation/Settings/NavMeshProjectSettings.h"
#include "Tools/Testing/LogCapture.h"
#include "Runtime/Navigation/Testing/NavigationRuntimeTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

const ScriptingBindingArea& GetNavigationNativesArea();
void NavMeshAgent_Set_Custom_PropAutoBraking(NavMeshAgent& self, uint8_t value);
bool NavMeshAgent_Get_Custom_PropAutoBraking(NavMeshAgent& self);
void NavMeshObstacle_Set_Custom_PropCarving(NavMeshObstacle& self, uint8_t value);
void NavMeshObstacle_Set_Custom_PropShape(NavMeshObstacle& self, int32_t value);
void NavMeshObstacle_Set_Custom_PropCarvingMoveThreshold(NavMeshObstacle& self, float value);
void NavMeshObstacle_Set_Custom_PropCarvingTimeToStationary(NavMeshObstacle& self, float value);
void NavMeshObstacle_CUSTOM_INTERNAL_set_velocity(NavMeshObstacle& self, const Vector3f* value);
void NavMeshObstacle_Set_Custom_PropHeight(NavMeshObstacle& self, float value);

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
    // The wrapper of a navigation component or transform, made once and then found by the object.
    static ScriptingObjectPtr WrapperOf(Object* object, const char* classNamespace, const char* className)
    {
        if (ScriptingObjectPtr cached = object->GetCachedScriptingObject())
            return cached;
        return CreateScriptingWrapperForObject(ScriptingFindClass("ZanthEngine.dll", classNamespace, className), object);
    }
    // One 3 x 3 quad split along its diagonal into two triangles that share an edge.
    void LoadTwoTriangles()
    {
        NavMeshTileDescription tile = BuildNavMeshQuadGridTile(GroundTile(0, 0, 1, 1, 3.0f));
        ASSERT_EQ(1u, tile.polys.size());
        const NavMeshPoly quad = tile.polys[0];
        NavMeshPoly first = quad;
        NavMeshPoly second = quad;
        first.vertCount = second.vertCount = 3;
        first.verts[0] = quad.verts[0], first.verts[1] = quad.verts[1], first.verts[2] = quad.verts[2];
        first.neis[0] = quad.neis[0], first.neis[1] = quad.neis[1], first.neis[2] = 2;
        second.verts[0] = quad.verts[0], second.verts[1] = quad.verts[2], second.verts[2] = quad.verts[3];
        second.neis[0] = 1, second.neis[1] = quad.neis[2], second.neis[2] = quad.neis[3];
        tile.polys = {first, second};
        tile.detailMeshes = {NavMeshDetailMesh{0, 0, 0, 1}, NavMeshDetailMesh{0, 1, 0, 1}};
        tile.detailVerts.clear();
        tile.detailTris = {NavMeshDetailTriangle{{0, 1, 2}, 0x15}, NavMeshDetailTriangle{{0, 1, 2}, 0x15}};
        m_Runtime->AddNavMeshData(1, Asset({WriteNavMeshTile(tile)}));
        ASSERT_NE(nullptr, m_Runtime->GetNavMesh());
    }
    NavMeshProjectSettings* MakeProjectSettings()
    {
        auto* settings = static_cast<NavMeshProjectSettings*>(
            Object::CreateByFactory(&g_NavMeshProjectSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        settings->ResetToDefaults();
        SetGlobalManager(kNavMeshProjectSettingsSlot, settings);
        m_ProjectSettings = settings;
        return settings;
    }
    void TearDown() override
    {
        if (m_ProjectSettings != nullptr)
        {
            SetGlobalManager(kNavMeshProjectSettingsSlot, nullptr);
            DestroyObjectNow(m_ProjectSettings);
        }
        NavigationRuntimeTest::TearDown();
    }
    NavMeshProjectSettings* m_ProjectSettings = nullptr;

    void LoadIslands()
    {
        m_Runtime->AddNavMeshData(1, Asset({TileBlob(GroundTile(0, 0, 1, 1, 3.0f)), TileBlob(GroundTile(1, 0, 1, 1, 3.0f))}));
        ASSERT_NE(nullptr, m_Runtime->GetNavMesh());
    }
};

TEST(NavigationBindingArea, HoldsAllFiveTablesInOrder)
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
        "ZanthEngine.AI.NavMesh::INTERNAL_CALL_Raycast",
        "ZanthEngine.AI.NavMesh::INTERNAL_CALL_CalculatePathInternal",
        "ZanthEngine.AI.NavMesh::INTERNAL_CALL_FindClosestEdge",
        "ZanthEngine.AI.NavMesh::INTERNAL_CALL_SamplePosition",
        "ZanthEngine.AI.NavMesh::SetLayerCost",
        "ZanthEngine.AI.NavMesh::GetLayerCost",
        "ZanthEngine.AI.NavMesh::GetNavMeshLayerFromName",
        "ZanthEngine.AI.NavMesh::SetAreaCost",
        "ZanthEngine.AI.NavMesh::GetAreaCost",
        "ZanthEngine.AI.NavMesh::GetAreaFromName",
        "ZanthEngine.AI.NavMesh::TriangulateInternal",
        "ZanthEngine.AI.NavMesh::Triangulate",
        "ZanthEngine.AI.NavMesh::AddOffMeshLinks",
        "ZanthEngine.AI.NavMesh::RestoreNavMesh",
        "ZanthEngine.AI.NavMesh::SetAvoidancePredictionTime",
        "ZanthEngine.AI.NavMesh::GetAvoidancePredictionTime",
        "ZanthEngine.AI.NavMesh::SetPathfindingIterationsPerFrame",
        "ZanthEngine.AI.NavMesh::GetPathfindingIterationsPerFrame",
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
        "ZanthEngine.AI.NavMeshAgent::get_autoBraking",
        "ZanthEngine.AI.NavMeshAgent::set_autoBraking",
        "ZanthEngine.AI.NavMeshAgent::get_autoRepath",
        "ZanthEngine.AI.NavMeshAgent::set_autoRepath",
        "ZanthEngine.AI.NavMeshAgent::get_hasPath",
        "ZanthEngine.AI.NavMeshAgent::get_pathPending",
        "ZanthEngine.AI.NavMeshAgent::get_isPathStale",
        "ZanthEngine.AI.NavMeshAgent::get_pathStatus",
        "ZanthEngine.AI.NavMeshAgent::INTERNAL_get_pathEndPosition",
        "ZanthEngine.AI.NavMeshAgent::INTERNAL_CALL_Warp",
        "ZanthEngine.AI.NavMeshAgent::INTERNAL_CALL_Move",
        "ZanthEngine.AI.NavMeshAgent::StopInternal",
        "ZanthEngine.AI.NavMeshAgent::Resume",
        "ZanthEngine.AI.NavMeshAgent::ResetPath",
        "ZanthEngine.AI.NavMeshAgent::SetPath",
        "ZanthEngine.AI.NavMeshAgent::CopyPathTo",
        "ZanthEngine.AI.NavMeshAgent::FindClosestEdge",
        "ZanthEngine.AI.NavMeshAgent::INTERNAL_CALL_Raycast",
        "ZanthEngine.AI.NavMeshAgent::INTERNAL_CALL_CalculatePathInternal",
        "ZanthEngine.AI.NavMeshAgent::SamplePathPosition",
        "ZanthEngine.AI.NavMeshAgent::SetLayerCost",
        "ZanthEngine.AI.NavMeshAgent::GetLayerCost",
        "ZanthEngine.AI.NavMeshAgent::SetAreaCost",
        "ZanthEngine.AI.NavMeshAgent::GetAreaCost",
        "ZanthEngine.AI.NavMeshAgent::get_walkableMask",
        "ZanthEngine.AI.NavMeshAgent::set_walkableMask",
        "ZanthEngine.AI.NavMeshAgent::get_areaMask",
        "ZanthEngine.AI.NavMeshAgent::set_areaMask",
        "ZanthEngine.AI.NavMeshAgent::get_speed",
        "ZanthEngine.AI.NavMeshAgent::set_speed",
        "ZanthEngine.AI.NavMeshAgent::get_angularSpeed",
        "ZanthEngine.AI.NavMeshAgent::set_angularSpeed",
        "ZanthEngine.AI.NavMeshAgent::get_acceleration",
        "ZanthEngine.AI.NavMeshAgent::set_acceleration",
        "ZanthEngine.AI.NavMeshAgent::get_updatePosition",
        "ZanthEngine.AI.NavMeshAgent::set_updatePosition",
        "ZanthEngine.AI.NavMeshAgent::get_updateRotation",
        "ZanthEngine.AI.NavMeshAgent::set_updateRotation",
        "ZanthEngine.AI.NavMeshAgent::get_radius",
        "ZanthEngine.AI.NavMeshAgent::set_radius",
        "ZanthEngine.AI.NavMeshAgent::get_height",
        "ZanthEngine.AI.NavMeshAgent::set_height",
        "ZanthEngine.AI.NavMeshAgent::get_obstacleAvoidanceType",
        "ZanthEngine.AI.NavMeshAgent::set_obstacleAvoidanceType",
        "ZanthEngine.AI.NavMeshAgent::get_avoidancePriority",
        "ZanthEngine.AI.NavMeshAgent::set_avoidancePriority",
        "ZanthEngine.AI.NavMeshAgent::get_isOnNavMesh",
        "ZanthEngine.AI.NavMeshObstacle::get_height",
        "ZanthEngine.AI.NavMeshObstacle::set_height",
        "ZanthEngine.AI.NavMeshObstacle::get_radius",
        "ZanthEngine.AI.NavMeshObstacle::set_radius",
        "ZanthEngine.AI.NavMeshObstacle::INTERNAL_get_velocity",
        "ZanthEngine.AI.NavMeshObstacle::INTERNAL_set_velocity",
        "ZanthEngine.AI.NavMeshObstacle::get_carving",
        "ZanthEngine.AI.NavMeshObstacle::set_carving",
        "ZanthEngine.AI.NavMeshObstacle::get_carveOnlyStationary",
        "ZanthEngine.AI.NavMeshObstacle::set_carveOnlyStationary",
        "ZanthEngine.AI.NavMeshObstacle::get_carvingMoveThreshold",
        "ZanthEngine.AI.NavMeshObstacle::set_carvingMoveThreshold",
        "ZanthEngine.AI.NavMeshObstacle::get_carvingTimeToStationary",
        "ZanthEngine.AI.NavMeshObstacle::set_carvingTimeToStationary",
        "ZanthEngine.AI.NavMeshObstacle::get_shape",
        "ZanthEngine.AI.NavMeshObstacle::set_shape",
        "ZanthEngine.AI.NavMeshObstacle::INTERNAL_get_center",
        "ZanthEngine.AI.NavMeshObstacle::INTERNAL_set_center",
        "ZanthEngine.AI.NavMeshObstacle::INTERNAL_get_size",
        "ZanthEngine.AI.NavMeshObstacle::INTERNAL_set_size",
        "ZanthEngine.AI.NavMeshObstacle::FitExtents",
        "ZanthEngine.AI.OffMeshLinkData::GetOffMeshLinkInternal",
        "ZanthEngine.AI.OffMeshLink::get_activated",
        "ZanthEngine.AI.OffMeshLink::set_activated",
        "ZanthEngine.AI.OffMeshLink::get_occupied",
        "ZanthEngine.AI.OffMeshLink::get_costOverride",
        "ZanthEngine.AI.OffMeshLink::set_costOverride",
        "ZanthEngine.AI.OffMeshLink::get_biDirectional",
        "ZanthEngine.AI.OffMeshLink::set_biDirectional",
        "ZanthEngine.AI.OffMeshLink::UpdatePositions",
        "ZanthEngine.AI.OffMeshLink::get_navMeshLayer",
        "ZanthEngine.AI.OffMeshLink::set_navMeshLayer",
        "ZanthEngine.AI.OffMeshLink::get_area",
        "ZanthEngine.AI.OffMeshLink::set_area",
        "ZanthEngine.AI.OffMeshLink::get_autoUpdatePositions",
        "ZanthEngine.AI.OffMeshLink::set_autoUpdatePositions",
        "ZanthEngine.AI.OffMeshLink::get_startTransform",
        "ZanthEngine.AI.OffMeshLink::set_startTransform",
        "ZanthEngine.AI.OffMeshLink::get_endTransform",
        "ZanthEngine.AI.OffMeshLink::set_endTransform",
    };
    EXPECT_EQ(132u, names.size());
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
TEST_F(NavigationBindingsTest, MeshQueriesAnswerWithTheHitRecordAndAMaskOfNoAreaFindsNothing)
{
    const std::string none = "none (Infinity Infinity Infinity) (0 0 0) Infinity 0 miss";
    EXPECT_EQ(none + " | clear (Infinity Infinity Infinity) (0 0 0) Infinity 0 miss | " + none + " | " + none +
                  " | clear (Infinity Infinity Infinity) (0 0 0) Infinity 0 miss | " + none,
              Call("Queries", {}));
    LoadIslands();
    // The sample lies exactly at its distance; the ray stops at the island's far side.
    EXPECT_EQ("found (1 0 1) (0 0 0) 2 1 hit | blocked (3 0 1.5) (-1 0 0) 2 1 hit | edge (0 0 1.2) (1 0 0) 1 1 hit | " + none +
                  " | clear (Infinity Infinity Infinity) (0 0 0) Infinity 0 miss | " + none,
              Call("Queries", {}));
}

TEST_F(NavigationBindingsTest, PathQueryFillsThePathAndRefusesMissingPathsBeforeTheRuntime)
{
    LoadIslands();
    ScriptingObjectPtr path = NewPath();
    EXPECT_EQ("found 0 2 2 (0.5 0 0.5) (2.5 0 2.5)", Call("PathTo", {path}, {2.5f, 0.0f, 2.5f}));
    // A target that is not finite leaves the path as it was.
    EXPECT_EQ("none 0 2 2 (0.5 0 0.5) (2.5 0 2.5)", Call("PathTo", {path}, {INFINITY, 0.0f, 2.5f}));
    EXPECT_EQ("NullReferenceException:(null) NullReferenceException:empty", Call("PathRaises", {NewPath()}));
}

TEST_F(NavigationBindingsTest, AreaCostsAndNamesComeFromTheProjectTable)
{
    NavMeshProjectSettings* settings = MakeProjectSettings();
    LogCapture log;
    EXPECT_EQ("4.5 4.5 0.5 0 0 2 1 0 -1 -1", Call("Areas", {}));
    EXPECT_EQ(4, log.Count(kIndexOutOfBoundsMessage));
    EXPECT_EQ(1, log.Count(kObsoleteDefaultAreaNameMessage));
    EXPECT_EQ(4.5f, settings->GetAreaCost(3));
}

TEST_F(NavigationBindingsTest, CrowdSettingsAreStoredNeverBelowZero)
{
    EXPECT_EQ("2 100 0 0 3 0 50", Call("CrowdSettings", {}));
    EXPECT_EQ(3.0f, m_Runtime->GetAvoidancePredictionTime());
    EXPECT_EQ(50, m_Runtime->GetPathfindingIterationsPerFrame());
}

TEST_F(NavigationBindingsTest, TriangulationRepeatsSharedCornersAndFollowsTheClassAcrossReloads)
{
    const std::string kClass = "ZanthEngine.AI.NavMeshTriangulation";
    EXPECT_EQ(kClass + " 0   same", Call("Triangles", {}));
    LoadTwoTriangles();
    const std::string twoTriangles = kClass + " 6 0,1,2,3,4,5 0,0 (0 0 0) (0 0 3) (3 0 3) (0 0 0) (3 0 3) (3 0 0) same";
    EXPECT_EQ(twoTriangles, Call("Triangles", {}));
    // The domain's teardown and the next domain's class set-up run the cache's callbacks.
    CommonScriptingClasses classes{};
    ClearCommonScriptingClasses(classes);
    SetupCommonScriptingClasses(classes);
    EXPECT_EQ(twoTriangles, Call("Triangles", {}));
}
TEST_F(NavigationBindingsTest, AgentParametersReadBackClampedAndMasksAreOneField)
{
    LoadIslands();
    NavMeshAgent* agent = AgentOf(*MakeAt("Agent", Vector3f(1, 0, 1.5f)));
    ASSERT_TRUE(agent->IsOnNavMesh());
    EXPECT_EQ("0 0 0 99 1E-05 1E-05 7 0 21 42 False False False False 5 True True", Call("Steering", {AgentWrapper(agent)}));
    // Any non-zero byte is true.
    NavMeshAgent_Set_Custom_PropAutoBraking(*agent, 2);
    EXPECT_TRUE(agent->GetAutoBraking());
    EXPECT_TRUE(NavMeshAgent_Get_Custom_PropAutoBraking(*agent));
}

TEST_F(NavigationBindingsTest, AnUnplacedAgentNamesEachOperationThatNeedsThePlacedAgent)
{
    NavMeshAgent* agent = AgentOf(*MakeAt("Agent", Vector3f(1, 0, 1.5f)));
    ASSERT_FALSE(agent->IsOnNavMesh());
    LogCapture log;
    EXPECT_EQ("False False False False False 0 0 2 False False False (1 0 1.5) | 2 0 0", Call("Unplaced", {AgentWrapper(agent), NewPath()}));
    const struct
    {
        const char* operation;
        int count;
    } expected[] = {{"Move", 1}, {"Stop", 1}, {"Resume", 1}, {"ResetPath", 1}, {"SetPath", 1}, {"DistanceToEdge", 1},
                    {"Raycast", 1}, {"CalculatePolygonPath", 1}, {"SamplePathPosition", 1}, {"SetAreaCost", 2},
                    {"GetAreaCost", 2}};
    for (const auto& e : expected)
    {
        char message[160];
        snprintf(message, sizeof(message), kAgentNotOnNavMeshFormat, e.operation);
        EXPECT_EQ(e.count, log.Count(message)) << e.operation;
    }
}

TEST_F(NavigationBindingsTest, PlacedAgentCostsAreItsOwnAndIndicesPastTheAreasLog)
{
    LoadIslands();
    NavMeshAgent* agent = AgentOf(*MakeAt("Agent", Vector3f(1, 0, 1.5f)));
    ASSERT_TRUE(agent->IsOnNavMesh());
    LogCapture log;
    EXPECT_EQ("2.5 0.5 0 0", Call("PlacedCosts", {AgentWrapper(agent)}));
    EXPECT_EQ(2, log.Count(kAgentAreaIndexOutOfBoundsMessage));
    EXPECT_EQ(2.5f, agent->GetCrowdAgentFilter().GetAreaCost(3));
}

TEST_F(NavigationBindingsTest, NullPathsRaiseBeforeTheAgentIsTested)
{
    GameObject* gameObject = MakeAt("Agent", Vector3f(1, 0, 1.5f));
    ScriptingObjectPtr wrapper = AgentWrapper(AgentOf(*gameObject));
    DestroyObjectWithRules(AgentOf(*gameObject), false);
    EXPECT_EQ("NullReferenceException:(null) NullReferenceException:(null) NullReferenceException:empty", Call("NullPaths", {wrapper}));
}

TEST_F(NavigationBindingsTest, WarpPlacesTheAgentAgainOrWarnsAndLeavesTheTransformThere)
{
    LoadIslands();
    GameObject* gameObject = MakeAt("Agent", Vector3f(1, 0, 1.5f));
    ScriptingObjectPtr wrapper = AgentWrapper(AgentOf(*gameObject));
    EXPECT_EQ("True True", Call("WarpTo", {wrapper}, {9.0f, 0.0f, 1.5f}));
    EXPECT_EQ(Vector3f(9, 0, 1.5f), TransformOf(*gameObject)->GetPosition());
    LogCapture log;
    EXPECT_EQ("False False", Call("WarpTo", {wrapper}, {5.5f, 0.0f, 40.0f}));
    EXPECT_EQ(1, log.Count(kAgentNotCloseEnoughMessage));
    EXPECT_EQ(Vector3f(5.5f, 0, 40), TransformOf(*gameObject)->GetPosition());
}
TEST_F(NavigationBindingsTest, ObstacleSizesCrossAsFullLengthsAndReadBackClamped)
{
    GameObject* owner = MakeAt("Obstacle", Vector3f(0, 0, 0), false);
    auto* obstacle = static_cast<NavMeshObstacle*>(AddComponentByName(*owner, "NavMeshObstacle", nullptr));
    ASSERT_NE(nullptr, obstacle);
    LogCapture log;
    EXPECT_EQ("2 1E-05 1E-05 1 (0 0 0) (1 1 1) (0.6 1 0.6) (2 4 6) 1 4 (-2 4 6) (0.5 0 -0.5) True False 0.25 -1 7 (-2 4 6) (-2 4 6)",
              Call("Obstacle", {WrapperOf(obstacle, "ZanthEngine.AI", "NavMeshObstacle")}));
    EXPECT_EQ(2, log.Count(kUnknownObstacleShapeMessage));
    EXPECT_EQ(Vector3f(-1, 2, 3), obstacle->GetExtents());
}

// Only shape and carving changes ask the carving pass to rebuild the obstacle's shape.
TEST_F(NavigationBindingsTest, ObstacleSettersMarkOnlyShapeChanges)
{
    GameObject* owner = MakeAt("Obstacle", Vector3f(0, 0, 0), false);
    auto* obstacle = static_cast<NavMeshObstacle*>(AddComponentByName(*owner, "NavMeshObstacle", nullptr));
    ASSERT_NE(nullptr, obstacle);
    const struct
    {
        const char* what;
        void (*change)(NavMeshObstacle&);
        bool marks;
    } cases[] = {
        {"same carving", [](NavMeshObstacle& o) { NavMeshObstacle_Set_Custom_PropCarving(o, o.GetCarving() ? 1 : 0); }, false},
        {"other carving", [](NavMeshObstacle& o) { NavMeshObstacle_Set_Custom_PropCarving(o, o.GetCarving() ? 0 : 2); }, true},
        {"same shape", [](NavMeshObstacle& o) { NavMeshObstacle_Set_Custom_PropShape(o, o.GetShape()); }, false},
        {"move threshold", [](NavMeshObstacle& o) { NavMeshObstacle_Set_Custom_PropCarvingMoveThreshold(o, 3.0f); }, false},
        {"time to stationary", [](NavMeshObstacle& o) { NavMeshObstacle_Set_Custom_PropCarvingTimeToStationary(o, 3.0f); }, false},
        {"velocity", [](NavMeshObstacle& o) { const Vector3f v(1, 0, 0); NavMeshObstacle_CUSTOM_INTERNAL_set_velocity(o, &v); }, false},
        {"height", [](NavMeshObstacle& o) { NavMeshObstacle_Set_Custom_PropHeight(o, 3.0f); }, true},
    };
    for (const auto& c : cases)
    {
        // The carving pass's step takes the pending shape change.
        obstacle->UpdateCarveState();
        const uint32_t before = obstacle->GetChangeFlags() & NavMeshObstacle::kObstacleShapeChanged;
        ASSERT_EQ(0u, before) << c.what;
        c.change(*obstacle);
        EXPECT_EQ(c.marks, (obstacle->GetChangeFlags() & NavMeshObstacle::kObstacleShapeChanged) != 0) << c.what;
    }
}

TEST_F(NavigationBindingsTest, LinkSettingsAndEndPointsReachTheLink)
{
    GameObject* owner = MakeAt("Link", Vector3f(0, 0, 0), false);
    Transform* start = TransformOf(*MakeAt("Start", Vector3f(1, 0, 1), false));
    Transform* end = TransformOf(*MakeAt("End", Vector3f(5, 0, 1), false));
    Transform* other = TransformOf(*MakeAt("Other", Vector3f(2, 0, 1), false));
    auto* link = static_cast<OffMeshLink*>(AddComponentByName(*owner, "OffMeshLink", nullptr));
    ASSERT_NE(nullptr, link);
    link->SetStartInstanceID(start->GetInstanceID());
    link->SetEndInstanceID(end->GetInstanceID());
    ScriptingObjectPtr linkWrapper = WrapperOf(link, "ZanthEngine.AI", "OffMeshLink");
    ScriptingObjectPtr startWrapper = WrapperOf(start, "ZanthEngine", "Transform");
    EXPECT_EQ("False -5 False 3 3 4 False True True True True",
              Call("Link", {linkWrapper, startWrapper, WrapperOf(end, "ZanthEngine", "Transform")}));
    EXPECT_EQ(0, link->GetEndInstanceID());
    EXPECT_EQ(-5.0f, link->GetCostOverride());

    // The same start keeps the pending update; another one with updates off cancels it.
    link->SetAutoUpdatePositions(true);
    link->SetStartInstanceID(0);
    link->SetStartInstanceID(start->GetInstanceID());
    ASSERT_TRUE(link->GetNeedsUpdate());
    EXPECT_EQ("False", Call("SameStart", {linkWrapper, startWrapper}));
    EXPECT_TRUE(link->GetNeedsUpdate());
    EXPECT_EQ("True", Call("OtherStart", {linkWrapper, WrapperOf(other, "ZanthEngine", "Transform")}));
    EXPECT_FALSE(link->GetNeedsUpdate());
    EXPECT_EQ(other->GetInstanceID(), link->GetStartInstanceID());

    EXPECT_EQ("null null link", Call("LinksOf", {}, {float(start->GetInstanceID()), float(link->GetInstanceID())}));
}

TEST_F(NavigationBindingsTest, ObstacleAndLinkMembersRaiseOnceTheirComponentIsGone)
{
    GameObject* owner = MakeAt("Owner", Vector3f(0, 0, 0), false);
    Object* obstacle = AddComponentByName(*owner, "NavMeshObstacle", nullptr);
    Object* link = AddComponentByName(*owner, "OffMeshLink", nullptr);
    ScriptingObjectPtr obstacleWrapper = WrapperOf(obstacle, "ZanthEngine.AI", "NavMeshObstacle");
    ScriptingObjectPtr linkWrapper = WrapperOf(link, "ZanthEngine.AI", "OffMeshLink");
    DestroyObjectWithRules(obstacle, false);
    DestroyObjectWithRules(link, false);
    std::string expected;
    for (int i = 0; i < 6; ++i)
        expected += std::string(i > 0 ? " " : "") + "NullReferenceException:empty";
    EXPECT_EQ(expected, Call("GoneMembers", {obstacleWrapper, linkWrapper}));
}
} // namespace navigation_binding_tests
