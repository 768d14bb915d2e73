// Culling groups under the real scripting runtime: spheres in managed arrays, states computed by the
// cull with and without workers, events delivered through the engine assembly's
// CullingGroup.SendEvents to the tests' script (Testing/CullingGroupProbe.cs), groups disposed and
// disabled from inside the handler, queries and the argument checks of the group's setters.
#include "Runtime/Camera/Culling/CullingGroup.h"

#include "Runtime/Camera/Culling/RendererCullingJobs.h"
#include "Runtime/Camera/SceneCulling/SceneCulling.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Math/PlaneSetVisibility.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/Testing/ScriptingRuntimeTestEnvironment.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
const int32_t kCamera = 42;
const int32_t kOtherCamera = 43;

void DisposeNative(void* group)
{
    CullingGroup::Destroy(static_cast<CullingGroup*>(group));
}

void DisableNative(void* group)
{
    static_cast<CullingGroup*>(group)->SetEnabled(false);
}

struct ScriptWorld
{
    bool loaded = false;
    ScriptingClassPtr cullingGroupClass = nullptr;
    ScriptingClassPtr vector4Class = nullptr;
    ScriptingClassPtr probeClass = nullptr;
};

ScriptWorld& World()
{
    static ScriptWorld world;
    return world;
}

ScriptingObjectPtr CallProbe(const char* name, int count, const std::function<void(ManagedArgumentList&)>& add)
{
    ScriptingMethod method = ScriptingFindMethod(World().probeClass, name, count);
    EXPECT_FALSE(method.IsNull()) << name;
    if (method.IsNull())
        return nullptr;
    ManagedMethodCall call;
    call.Init(method);
    add(call.arguments);
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = call.Invoke(exception);
    EXPECT_EQ(nullptr, exception) << name;
    return result;
}

class CullingGroupTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ScriptWorld& world = World();
        if (world.loaded)
            return;
        if (!HasFileSystem())
            CreateFileSystem();
        QuietConsole quiet;
        ASSERT_TRUE(ScriptingTestData::LoadRuntime(ScriptingTestData::ManagedFolder(), ScriptingTestData::RuntimeFolder(),
                                                   ScriptingTestData::ConfigurationFolder()));
        MonoImage* engine = ScriptingTestData::OpenAssembly("ZanthEngine.dll");
        ASSERT_NE(nullptr, engine);
        ASSERT_TRUE(BindScriptingEngineAssembly(engine));
        RegisterInternalCall("ZanthTests.CullingGroupProbe::DisposeNative", reinterpret_cast<const void*>(&DisposeNative));
        RegisterInternalCall("ZanthTests.CullingGroupProbe::DisableNative", reinterpret_cast<const void*>(&DisableNative));
        MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
        const std::string path = ScriptingTestData::DataFolder() + "/CullingGroups/CullingGroupTests.dll";
        MonoAssembly* tests = runtime.mono_domain_assembly_open(runtime.mono_domain_get(), path.c_str());
        ASSERT_NE(nullptr, tests);
        MonoImage* testImage = runtime.mono_assembly_get_image(tests);
        world.cullingGroupClass = runtime.mono_class_from_name(engine, "ZanthEngine", "CullingGroup");
        world.vector4Class = runtime.mono_class_from_name(engine, "ZanthEngine", "Vector4");
        world.probeClass = runtime.mono_class_from_name(testImage, "ZanthTests", "CullingGroupProbe");
        ASSERT_NE(nullptr, world.cullingGroupClass);
        ASSERT_NE(nullptr, world.vector4Class);
        ASSERT_NE(nullptr, world.probeClass);
        world.loaded = true;
    }

    void SetUp() override
    {
        ASSERT_TRUE(World().loaded);
        ASSERT_NE(nullptr, GetCullingGroupList());
        ASSERT_TRUE(GetCullingGroupList()->empty());
        // One plane keeping x >= 0.
        const Plane plane(1, 0, 0, 0);
        parameters.packedPlanes = planes;
        parameters.packedPlaneCount = PackPlanesForSimd(&plane, 1, planes);
        TakeEvents();
    }

    void TearDown() override
    {
        for (CullingGroup* group : m_Groups)
            CullingGroup::Destroy(group);
        m_Groups.clear();
        CallProbe("Forget", 0, [](ManagedArgumentList&) {});
        EXPECT_TRUE(GetCullingGroupList()->empty());
    }

    // A group with a managed object whose events the probe logs under `name` (mode: "record",
    // "dispose" with a victim, "disable" with a victim), targeting the camera, with these spheres.
    CullingGroup* NewGroup(const char* name, const std::vector<Sphere>& spheres, int32_t camera = kCamera,
                           const char* mode = "record", CullingGroup* victim = nullptr)
    {
        CullingGroup* group = CullingGroup::Construct();
        m_Groups.push_back(group);
        ScriptingObjectPtr managed = ScriptingObjectNew(World().cullingGroupClass);
        group->BindManagedObject(managed);
        group->SetTargetCamera(camera);
        const std::string text = name;
        const std::string kind = mode;
        if (kind == "record")
            CallProbe("Record", 2, [&](ManagedArgumentList& a) {
                a.AddObject(managed);
                a.AddString(text.c_str());
            });
        else
            CallProbe(kind == "dispose" ? "DisposeOnEvent" : "DisableOnEvent", 3, [&](ManagedArgumentList& a) {
                a.AddObject(managed);
                a.AddString(text.c_str());
                a.AddPointerSized(reinterpret_cast<uintptr_t>(victim != nullptr ? victim : group));
            });
        SetSpheres(*group, spheres);
        return group;
    }

    static void SetSpheres(CullingGroup& group, const std::vector<Sphere>& spheres)
    {
        ScriptingArrayPtr array = CreateScriptingArray(World().vector4Class, 16, spheres.size());
        if (!spheres.empty())
            std::memcpy(GetScriptingArrayFirstElementPtr(array), spheres.data(), spheres.size() * sizeof(Sphere));
        group.SetBoundingSpheres(array);
    }

    // The group is freed elsewhere (by a script, in these tests).
    void Forget(CullingGroup* group) { m_Groups.erase(std::find(m_Groups.begin(), m_Groups.end(), group)); }

    void Cull(int32_t camera = kCamera)
    {
        CameraCullData cullData = {};
        CullCullingGroups(*GetCullingGroupList(), parameters, camera, cullData);
    }

    static std::string TakeEvents()
    {
        ScriptingObjectPtr text = CallProbe("TakeEvents", 0, [](ManagedArgumentList&) {});
        return text != nullptr ? ScriptingStringToUtf8(static_cast<ScriptingStringPtr>(text)) : std::string("<null>");
    }

    PlaneBlock planes[1];
    SceneCullingParameters parameters = {};
    std::vector<CullingGroup*> m_Groups;
};

TEST_F(CullingGroupTest, AGroupWithoutSpheresStillGetsTwoEmptyCallsPerCullOfItsCamera)
{
    CullingGroup* empty = NewGroup("empty", {});
    CullingGroup* elsewhere = NewGroup("elsewhere", {}, kOtherCamera);
    Cull();
    EXPECT_EQ(2u, empty->GetEventCallCount());
    EXPECT_EQ(0u, elsewhere->GetEventCallCount());
    Cull();
    EXPECT_EQ(4u, empty->GetEventCallCount());
    EXPECT_EQ("", TakeEvents());
}

TEST_F(CullingGroupTest, VisibilityAndDistanceBandsReachTheScriptAsChanges)
{
    struct Case
    {
        const char* name;
        std::vector<float> distances;
        Sphere sphere;
        const char* events;
    };
    // |c|^2 - r^2 = 500 for every sphere; distances 10 and 20 put it in band 2, past the last one.
    const float z = std::sqrt(500.0f + 4.0f);
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"band2", {10.0f, 20.0f}, Sphere(Vector3f(0, 0, z), 2.0f), "band2:0:i0>i2"},
        {"infinite", {10.0f, inf}, Sphere(Vector3f(0, 0, z), 2.0f), "infinite:0:i0>v1"},
        {"near", {10.0f, 30.0f}, Sphere(Vector3f(0, 0, z), 2.0f), "near:0:i0>v1"},
        {"behind", {10.0f, inf}, Sphere(Vector3f(-5, 0, z), 2.0f), "behind:0:i0>i1"},
        // Without distances nothing is clamped: a sphere in front is visible in band 0.
        {"plain", {}, Sphere(Vector3f(3, 0, 0), 1.0f), "plain:0:i0>v0"},
        {"touching", {}, Sphere(Vector3f(-1, 0, 0), 1.0f), "touching:0:i0>v0"},
    };
    for (const Case& c : cases)
    {
        CullingGroup* group = NewGroup(c.name, {c.sphere});
        if (!c.distances.empty())
            group->SetBoundingDistances(c.distances.data(), static_cast<int32_t>(c.distances.size()));
        Cull();
        EXPECT_EQ(c.events, TakeEvents()) << c.name;
        // Unchanged states report nothing.
        Cull();
        EXPECT_EQ("", TakeEvents()) << c.name;
        CullingGroup::Destroy(group);
        Forget(group);
    }
}

TEST_F(CullingGroupTest, VisibleChangesComeFirstAndOtherCamerasOnlyUpdateDistances)
{
    CullingGroup* group = NewGroup("g", {Sphere(Vector3f(-5, 0, 0), 1.0f), Sphere(Vector3f(5, 0, 0), 1.0f),
                                         Sphere(Vector3f(5, 0, 100), 1.0f)});
    const float distances[] = {50.0f, 200.0f};
    group->SetBoundingDistances(distances, 2);
    Cull();
    // Sphere 0 stays invisible in band 0, as it started: no event for it.
    EXPECT_EQ("g:1:i0>v0,g:2:i0>v1", TakeEvents());
    EXPECT_TRUE(group->IsVisible(1));
    EXPECT_EQ(1, group->GetDistance(2));

    // Another camera's cull recomputes the states without visibility and reports nothing; the
    // visibility a script reads stays the one it was told.
    Cull(kOtherCamera);
    EXPECT_EQ("", TakeEvents());
    EXPECT_FALSE((group->GetStates()[1] & kCullingGroupVisibleBit) != 0);
    EXPECT_TRUE(group->IsVisible(1));
    Cull();
    EXPECT_EQ("", TakeEvents());
}

TEST_F(CullingGroupTest, AGroupDisposedInsideItsHandlerGetsNoFurtherCallAndIsFreedAfterThePass)
{
    // The first group's first event disposes itself; a visible and an invisible change would
    // otherwise give it two calls.
    CullingGroup* self = NewGroup("self", {Sphere(Vector3f(1, 0, 0), 1.0f), Sphere(Vector3f(-9, 0, 0), 1.0f)}, kCamera,
                                  "dispose");
    const float distances[] = {1.0f};
    self->SetBoundingDistances(distances, 1);
    CullingGroup* after = NewGroup("after", {Sphere(Vector3f(1, 0, 0), 1.0f)});
    Forget(self);
    Cull();
    EXPECT_EQ("self:0:i0>v0,after:0:i0>v0", TakeEvents());
    ASSERT_EQ(1u, GetCullingGroupList()->size());
    EXPECT_EQ(after, (*GetCullingGroupList())[0]);
    EXPECT_EQ(0, after->GetListIndex());
    Cull();
    EXPECT_EQ("", TakeEvents());
}

TEST_F(CullingGroupTest, AGroupDisposedOrDisabledByAnotherHandlerIsSkipped)
{
    CullingGroup* later = NewGroup("later", {Sphere(Vector3f(1, 0, 0), 1.0f)});
    CullingGroup* disabled = NewGroup("disabled", {Sphere(Vector3f(1, 0, 0), 1.0f)});
    NewGroup("killer", {Sphere(Vector3f(1, 0, 0), 1.0f)}, kCamera, "dispose", later);
    NewGroup("switcher", {Sphere(Vector3f(1, 0, 0), 1.0f)}, kCamera, "disable", disabled);
    // The handlers run in list order; move the victims behind them.
    CullingGroupList& list = *GetCullingGroupList();
    later->SetEnabled(false);
    disabled->SetEnabled(false);
    later->SetEnabled(true);
    disabled->SetEnabled(true);
    ASSERT_EQ(later, list[2]);
    ASSERT_EQ(disabled, list[3]);
    Forget(later);
    Cull();
    EXPECT_EQ("switcher:0:i0>v0,killer:0:i0>v0", TakeEvents());
    EXPECT_FALSE(disabled->IsEnabled());
    EXPECT_EQ(2u, list.size());
    EXPECT_EQ(0u, disabled->GetEventCallCount());
}

TEST_F(CullingGroupTest, QueriesScanOnlyTheirCapacityFromTheFirstIndex)
{
    std::vector<Sphere> spheres;
    for (int i = 0; i < 6; ++i)
        spheres.push_back(Sphere(Vector3f(i % 2 == 0 ? 1.0f : -1.5f, 0, 0), 0.25f));
    CullingGroup* group = NewGroup("q", spheres);
    Cull();
    TakeEvents();
    int32_t result[8] = {};
    struct Case
    {
        bool visible;
        int32_t options;
        int32_t first;
        int32_t capacity;
        bool withResult;
        std::vector<int32_t> expected;
        int32_t count;
    };
    const int32_t big = std::numeric_limits<int32_t>::max();
    const Case cases[] = {
        {true, kCullingQueryNormal, 0, 8, true, {0, 2, 4}, 3},
        {false, kCullingQueryNormal, 0, 8, true, {1, 3, 5}, 3},
        {true, kCullingQueryNormal, 1, 2, true, {2}, 1},
        {true, kCullingQueryIgnoreVisibility | kCullingQueryIgnoreDistance, 2, 3, true, {2, 3, 4}, 3},
        {true, kCullingQueryNormal, 5, 8, true, {}, 0},
        {true, kCullingQueryNormal, 6, 8, true, {}, 0},
        {true, kCullingQueryNormal, 0, 1, false, {}, 3},
        // first + capacity past int32: still every remaining sphere.
        {true, kCullingQueryNormal, 1, big, true, {2, 4}, 2},
        {false, kCullingQueryIgnoreDistance, 3, big, true, {3, 5}, 2},
    };
    for (const Case& c : cases)
    {
        std::fill(std::begin(result), std::end(result), -1);
        const int32_t count = group->QueryIndices(c.visible, 0, c.options, c.withResult ? result : nullptr, c.first, c.capacity);
        EXPECT_EQ(c.count, count) << c.first << " " << c.capacity;
        if (c.withResult)
        {
            EXPECT_EQ(c.expected, std::vector<int32_t>(result, result + std::max(count, 0))) << c.first << " " << c.capacity;
        }
    }
    // Distance bands are matched too.
    EXPECT_EQ(0, group->QueryIndices(true, 1, kCullingQueryNormal, result, 0, 8));
}

TEST_F(CullingGroupTest, SetterArgumentsOutsideTheGroupAreRefused)
{
    CullingGroup* group = NewGroup("s", {Sphere(Vector3f(1, 0, 0), 1.0f), Sphere(Vector3f(2, 0, 0), 1.0f),
                                         Sphere(Vector3f(3, 0, 0), 1.0f)});
    struct Case
    {
        int32_t index;
        bool logs;
        int32_t countAfter;
    };
    const Case erases[] = {{-1, true, 3}, {3, true, 3}, {std::numeric_limits<int32_t>::min(), true, 3}, {2, false, 2}, {0, false, 1}};
    for (const Case& c : erases)
    {
        LogCapture log;
        group->EraseSwapBack(c.index);
        EXPECT_EQ(c.logs ? 1 : 0, log.Count("CullingGroup index is out of bounds")) << c.index;
        EXPECT_EQ(c.countAfter, group->GetSphereCount()) << c.index;
    }
    // Erasing 0 moved the last sphere (index 1 then) into slot 0 of the script's array.
    EXPECT_EQ(2.0f, group->GetSpheres()[0]);

    const int32_t counts[] = {-1, 4, std::numeric_limits<int32_t>::min()};
    for (int32_t count : counts)
    {
        LogCapture log;
        group->SetBoundingSphereCount(count);
        EXPECT_EQ(1, log.Count("Bounding sphere count must be less or equal to the bounding sphere array.")) << count;
        EXPECT_EQ(1, group->GetSphereCount());
    }
    group->SetBoundingSphereCount(3);
    EXPECT_EQ(3, group->GetSphereCount());

    std::vector<float> many(128, 1.0f);
    LogCapture log;
    group->SetBoundingDistances(many.data(), 128);
    EXPECT_EQ(1, log.Count("CullingGroup only supports a maximum of 127 bounding distances."));
    const float unsorted[] = {2.0f, 1.0f};
    group->SetBoundingDistances(unsorted, 2);
    EXPECT_EQ(1, log.Count("CullingGroup bounding distances must be sorted in ascending order."));
    EXPECT_EQ(0, group->GetDistanceCount());
    const float equal[] = {2.0f, 2.0f};
    group->SetBoundingDistances(equal, 2);
    EXPECT_EQ(2, group->GetDistanceCount());
    EXPECT_EQ(4.0f, group->GetDistances()[1].squared[3]);
    // The most distances a group takes, one fewer than the refused 128.
    group->SetBoundingDistances(many.data(), 127);
    EXPECT_EQ(1, log.Count("CullingGroup only supports a maximum of 127 bounding distances."));
    EXPECT_EQ(127, group->GetDistanceCount());
}

// A last distance of infinity keeps spheres past every band visible; clearing the distances clears
// that too, and finite distances set afterwards clamp again.
TEST_F(CullingGroupTest, ClearingTheDistancesForgetsAnInfiniteLastOne)
{
    CullingGroup* group = NewGroup("far", {Sphere(Vector3f(0, 0, 30), 0.0f)});
    const float infinite[] = {10.0f, std::numeric_limits<float>::infinity()};
    group->SetBoundingDistances(infinite, 2);
    EXPECT_TRUE(group->IsLastDistanceInfinite());
    group->SetBoundingDistances(nullptr, 0);
    EXPECT_FALSE(group->IsLastDistanceInfinite());
    EXPECT_EQ(0, group->GetDistanceCount());
    const float finite[] = {10.0f, 20.0f};
    group->SetBoundingDistances(finite, 2);
    EXPECT_FALSE(group->IsLastDistanceInfinite());
    Cull();
    EXPECT_EQ(2, group->GetDistance(0));
    EXPECT_FALSE(group->IsVisible(0));
    TakeEvents();
}

// A band's distance belongs to it: a sphere whose |c|^2 - r^2 equals the square of a bounding
// distance stays in that band, and half a unit beyond it is in the next.
TEST_F(CullingGroupTest, ASphereAtExactlyABandsDistanceStaysInThatBand)
{
    // |c|^2 - r^2: 100, 110.25, 676 - 576 = 100, 400, 420.25, against 10^2 and 20^2.
    CullingGroup* group = NewGroup("edges", {Sphere(Vector3f(0, 0, 10), 0.0f), Sphere(Vector3f(0, 0, 10.5f), 0.0f),
                                             Sphere(Vector3f(0, 0, 26), 24.0f), Sphere(Vector3f(0, 0, 20), 0.0f),
                                             Sphere(Vector3f(0, 0, 20.5f), 0.0f)});
    const float distances[] = {10.0f, 20.0f};
    group->SetBoundingDistances(distances, 2);
    Cull();
    const int32_t expected[] = {0, 1, 0, 1, 2};
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], group->GetDistance(i)) << i;
    // Past the last distance the sphere counts as invisible.
    EXPECT_TRUE(group->IsVisible(3));
    EXPECT_FALSE(group->IsVisible(4));
    TakeEvents();
}

// Distances are measured from a reference transform's position while one is set, and from the
// reference point once it is taken away again or a new point replaces it.
TEST_F(CullingGroupTest, TheReferenceTransformStandsInForThePointUntilItIsTakenAwayOrReplaced)
{
    CullingGroup* group = NewGroup("reference", {});
    group->SetDistanceReferencePoint(Vector3f(0, 0, 7));
    Transform* transform = TransformTestFixtures::NewTransform(Vector3f(2, 3, 4));
    transform->AfterLoad(kAfterLoadFromSerializedFile);
    group->SetDistanceReferenceTransform(transform);
    EXPECT_EQ(Vector3f(2, 3, 4), group->GetReferencePoint());
    group->SetDistanceReferenceTransform(nullptr);
    EXPECT_EQ(Vector3f(0, 0, 7), group->GetReferencePoint());
    group->SetDistanceReferenceTransform(transform);
    group->SetDistanceReferencePoint(Vector3f(0, 0, 9));
    EXPECT_EQ(Vector3f(0, 0, 9), group->GetReferencePoint());
    DestroyObjectNow(transform);
}

TEST_F(CullingGroupTest, ChunksWriteOnlyTheirOwnStatesWithAndWithoutWorkers)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> coordinate(-40.0f, 40.0f);
    std::uniform_real_distribution<float> radius(0.0f, 3.0f);
    const int sizes[] = {0, 1, 3, 700, 5, 257, 1500, 2, 999};
    std::vector<CullingGroup*> groups;
    for (size_t g = 0; g < std::size(sizes); ++g)
    {
        std::vector<Sphere> spheres;
        for (int i = 0; i < sizes[g]; ++i)
            spheres.push_back(Sphere(Vector3f(coordinate(random), coordinate(random), coordinate(random)), radius(random)));
        CullingGroup* group = NewGroup(("g" + std::to_string(g)).c_str(), spheres, g % 3 == 0 ? kOtherCamera : kCamera);
        if (g % 2 == 0)
        {
            const float distances[] = {5.0f, 20.0f, 35.0f};
            group->SetBoundingDistances(distances, 3);
        }
        groups.push_back(group);
    }
    // What each sphere should become, from the definitions.
    auto expected = [&](size_t g, int i) {
        const float* s = groups[g]->GetSpheres() + 4 * i;
        uint8_t state = 0;
        const int32_t count = groups[g]->GetDistanceCount();
        if (count > 0)
        {
            const float d = s[0] * s[0] + s[1] * s[1] + s[2] * s[2] - s[3] * s[3];
            for (int32_t k = 0; k < count; ++k)
                state += groups[g]->GetDistances()[k].squared[0] < d ? 1 : 0;
        }
        const bool visible = groups[g]->GetTargetCamera() == kCamera && s[0] >= -s[3] && (count == 0 || state < count);
        return static_cast<uint8_t>(state | (visible ? kCullingGroupVisibleBit : 0));
    };

    ASSERT_FALSE(HasJobWorkerPool());
    Cull();
    std::vector<std::vector<uint8_t>> serial;
    // So that the next cull must write every state again: bands are recomputed only with distances,
    // so without them only the visible bit is turned over.
    auto scribble = [&](size_t g) {
        uint8_t* states = groups[g]->GetMutableStates();
        for (int i = 0; i < sizes[g]; ++i)
            states[i] = groups[g]->GetDistanceCount() > 0 ? uint8_t(0x55) : static_cast<uint8_t>(serial[g][i] ^ kCullingGroupVisibleBit);
    };
    for (size_t g = 0; g < groups.size(); ++g)
    {
        serial.emplace_back(groups[g]->GetStates(), groups[g]->GetStates() + groups[g]->GetSphereCount());
        for (int i = 0; i < sizes[g]; ++i)
            ASSERT_EQ(expected(g, i), serial[g][i]) << g << " " << i;
        scribble(g);
    }
    for (int workers : {1, 4})
    {
        CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", workers);
        Cull();
        DestroyMainJobWorkerPool();
        for (size_t g = 0; g < groups.size(); ++g)
        {
            EXPECT_EQ(serial[g], std::vector<uint8_t>(groups[g]->GetStates(), groups[g]->GetStates() + sizes[g]))
                << "group " << g << " with " << workers << " workers";
            scribble(g);
        }
    }
    TakeEvents();
}
} // namespace
