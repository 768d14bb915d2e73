// The CullingGroup bindings under the managed runtime, driven by
// Testing/CullingGroupBindingScripts.cs: groups made and disposed by scripts, the index checks, the
// logged refusals, the finalizer's hand-over to the main thread, and the events a culled camera
// sends to the script's handler.
#include "Runtime/Camera/Culling/CameraCullData.h"
#include "Runtime/Camera/Culling/CullingGroup.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/Camera/SceneCulling/SceneCulling.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/PlaneSetVisibility.h"
#include "Runtime/Camera/Bindings/Testing/CameraBindingsTestSupport.h"
#include "Runtime/Graphics/Bindings/Testing/TextureBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/TransformBindingTestSupport.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/SceneManager/BackgroundWorker/BackgroundWorker.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace ObjectBindingTestSupport;
using namespace TransformBindingTestSupport;

// Defined by the bindings; the collector's thread calls it through the managed finalizer.
void CullingGroup_CUSTOM_FinalizerFailure(ScriptingObject* self);

namespace
{
const char* const kNotDisposed =
    "Culling group was not disposed. You have to call Dispose explicitly from the main thread. This will likely result in a crash.";
const int32_t kCamera = 4242;

class CullingGroupBindingsTest : public ObjectBindingTest
{
protected:
    void SetUp() override
    {
        ObjectBindingTest::SetUp();
        ASSERT_NE(nullptr, GetCullingGroupList());
        ASSERT_TRUE(GetCullingGroupList()->empty());
        // One plane keeping x >= 0 stands for the camera's frustum.
        const Plane plane(1, 0, 0, 0);
        m_Parameters.packedPlanes = m_Planes;
        m_Parameters.packedPlaneCount = PackPlanesForSimd(&plane, 1, m_Planes);
        Call("TakeEvents");
    }
    void TearDown() override
    {
        CallScript("CullingGroupCalls", "Forget");
        EXPECT_TRUE(GetCullingGroupList()->empty());
        ObjectBindingTest::TearDown();
    }

    template<class... Arguments>
    static std::string Call(const char* method, Arguments... values)
    {
        return StringOf(CallScript("CullingGroupCalls", method, values...));
    }
    static CullingGroup* Native(ScriptingObjectPtr wrapper) { return static_cast<CullingGroup*>(GetScriptingRecordPointer(wrapper)); }
    void Cull()
    {
        CameraCullData cullData = {};
        CullCullingGroups(*GetCullingGroupList(), m_Parameters, kCamera, cullData);
    }

    PlaneBlock m_Planes[1];
    SceneCullingParameters m_Parameters = {};
};

TEST_F(CullingGroupBindingsTest, ANewGroupIsEnabledWithoutCameraAndDisposedGroupsRaiseAfterTheIndexChecks)
{
    ScriptingObjectPtr group = CallScript("CullingGroupCalls", "New");
    ASSERT_NE(nullptr, Native(group));
    EXPECT_EQ(1u, GetCullingGroupList()->size());
    EXPECT_EQ("True True null", Call("Fresh", group));
    // The negative index is refused first, even once the group is gone.
    EXPECT_EQ("IndexOutOfRangeException:firstIndex must not be negative. | NullReferenceException:GetRef | "
              "IndexOutOfRangeException:Sphere index is out of range. | NullReferenceException:GetRef | "
              "NullReferenceException:GetRef",
              Call("Disposed", group));
    EXPECT_EQ(nullptr, Native(group));
    EXPECT_TRUE(GetCullingGroupList()->empty());
}

TEST_F(CullingGroupBindingsTest, QueriesExamineAtMostTheArraysLengthFromTheFirstIndex)
{
    ScriptingObjectPtr group = CallScript("CullingGroupCalls", "New");
    CallScript("CullingGroupCalls", "Spheres", group, 5);
    struct Case
    {
        int length;
        int first;
        const char* answer;
    };
    // Every sphere is in band 0 before any culling; the query asks for band 0 at any visibility.
    const Case cases[] = {
        {-1, 0, "5:"},   {-1, 3, "2:"},     {2, 1, "2:1,2"}, {10, 3, "2:3,4"},
        {3, 5, "0:"},    {0, 0, "0:"},      {-1, 7, "0:"},
        {3, -1, "IndexOutOfRangeException:firstIndex must not be negative."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.answer, Call("Indices", group, c.length, c.first)) << c.length << " from " << c.first;
    EXPECT_EQ("ok ok", Call("SphereIndex", group, 4));
    EXPECT_EQ("IndexOutOfRangeException:Sphere index is out of range. IndexOutOfRangeException:Sphere index is out of range.",
              Call("SphereIndex", group, 5));
}

TEST_F(CullingGroupBindingsTest, UnsortedDistancesAreLoggedAndTheOldOnesKept)
{
    ScriptingObjectPtr group = CallScript("CullingGroupCalls", "New");
    CallScript("CullingGroupCalls", "Distances", group, 5.0f, 8.0f);
    ASSERT_EQ(2, Native(group)->GetDistanceCount());
    LogCapture log;
    CallScript("CullingGroupCalls", "Distances", group, 10.0f, 5.0f);
    EXPECT_EQ(1, log.Count("CullingGroup bounding distances must be sorted in ascending order."));
    EXPECT_EQ(2, Native(group)->GetDistanceCount());
    EXPECT_EQ(64.0f, Native(group)->GetDistances()[1].squared[0]);
    // Equal neighbours are sorted.
    CallScript("CullingGroupCalls", "Distances", group, 5.0f, 5.0f);
    EXPECT_EQ(25.0f, Native(group)->GetDistances()[1].squared[0]);
}

// From another thread the group may be in the culling jobs' hands: it goes at the next main-thread
// drain, not on the finalizer's thread.
TEST_F(CullingGroupBindingsTest, AFinalizerFailureOffTheMainThreadLogsAndLeavesTheGroupToTheMainThread)
{
    BackgroundWorker& worker = GetBackgroundWorker();
    ScriptingObjectPtr group = CallScript("CullingGroupCalls", "New");
    ASSERT_NE(nullptr, Native(group));
    LogCapture log;
    std::thread finalizer([group]() { CullingGroup_CUSTOM_FinalizerFailure(group); });
    finalizer.join();
    EXPECT_EQ(1, log.Count(kNotDisposed));
    EXPECT_EQ(nullptr, Native(group));
    EXPECT_EQ(1u, GetCullingGroupList()->size());
    worker.RunMainThreadCallbacks();
    EXPECT_TRUE(GetCullingGroupList()->empty());

    // On the main thread it goes at once.
    ScriptingObjectPtr second = CallScript("CullingGroupCalls", "New");
    CullingGroup_CUSTOM_FinalizerFailure(second);
    EXPECT_EQ(2, log.Count(kNotDisposed));
    EXPECT_TRUE(GetCullingGroupList()->empty());
}

// A sphere coming into view arrives in the first call of a cull, one leaving it in the second, and
// an unchanged cull still makes both calls, empty. Distances are measured from the origin until a
// reference point is set.
TEST_F(CullingGroupBindingsTest, ACulledCameraSendsTheChangesToTheScriptsHandler)
{
    ScriptingObjectPtr group = CallScript("CullingGroupCalls", "New");
    ScriptingObjectPtr spheres = CallScript("CullingGroupCalls", "Spheres", group, 2);
    CallScript("CullingGroupCalls", "Distances", group, 10.0f, 20.0f);
    CullingGroup* native = Native(group);
    ASSERT_NE(nullptr, native);
    CallScript("CullingGroupCalls", "Move", spheres, 1, -30.0f, 0.0f, 0.0f);
    CallScript("CullingGroupCalls", "Listen", group);
    // The camera stands for one the scripts cannot make here.
    native->SetTargetCamera(kCamera);

    Cull();
    EXPECT_EQ(2u, native->GetEventCallCount());
    EXPECT_EQ("0v0,1i2", Call("TakeEvents"));
    EXPECT_TRUE(native->IsVisible(0));
    EXPECT_FALSE(native->IsVisible(1));
    EXPECT_EQ(2, native->GetDistance(1));

    // Sphere 0 at 15 on the negative side: out of view, in band 1.
    CallScript("CullingGroupCalls", "Move", spheres, 0, -15.0f, 0.0f, 0.0f);
    Cull();
    EXPECT_EQ(4u, native->GetEventCallCount());
    EXPECT_EQ("0i1", Call("TakeEvents"));

    Cull();
    EXPECT_EQ(6u, native->GetEventCallCount());
    EXPECT_EQ("", Call("TakeEvents"));
}
} // namespace
