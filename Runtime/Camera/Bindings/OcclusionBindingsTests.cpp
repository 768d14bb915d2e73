#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/SceneCulling/OcclusionPortal.h"
#include "Runtime/Camera/Bindings/Testing/CameraBindingsTestSupport.h"
#include "Runtime/Graphics/Bindings/Testing/TextureBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/TransformBindingTestSupport.h"
#include "Runtime/Mono/ScriptingBindings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ObjectBindingTestSupport;
using namespace TransformBindingTestSupport;

namespace
{
const bool g_OcclusionClassesForBindingTests = (AddCoreClassHookInstallerForTests(&OcclusionPortal::InstallClassHooks),
                                                AddCoreClassHookInstallerForTests(&OcclusionArea::InstallClassHooks), true);

class OcclusionBindingsTest : public TransformBindingTest
{
protected:
    template<class T>
    T* MakeComponent(const ClassRecord& record, const char* name, bool active = true)
    {
        Transform* transform = MakeTransform(name, nullptr, active);
        if (transform == nullptr)
            return nullptr;
        std::string error;
        T* component = static_cast<T*>(AddComponent(*transform->GetGameObject(), record.classID, nullptr, &error));
        EXPECT_NE(nullptr, component) << error;
        return component;
    }
    template<class... Arguments>
    static std::string Call(const char* method, Arguments... values)
    {
        return StringOf(CallScript("OcclusionCalls", method, values...));
    }
};

TEST_F(OcclusionBindingsTest, TheAreaBeginsWithTheAreaAndPortalNamesAndEveryExternIsBound)
{
    const char* const expected[] = {
        "ZanthEngine.OcclusionArea::INTERNAL_get_center", "ZanthEngine.OcclusionArea::INTERNAL_set_center",
        "ZanthEngine.OcclusionArea::INTERNAL_get_size",   "ZanthEngine.OcclusionArea::INTERNAL_set_size",
        "ZanthEngine.OcclusionPortal::get_open",          "ZanthEngine.OcclusionPortal::set_open",
    };
    const ScriptingBindingArea* area = FindInstalledScriptingBindingArea(11);
    ASSERT_NE(nullptr, area);
    for (int i = 0; i < 6; ++i)
    {
        ASSERT_NE(nullptr, area->names[i]) << i;
        EXPECT_STREQ(expected[i], area->names[i]);
        EXPECT_NE(nullptr, area->functions[i]) << expected[i];
    }

    // A missing registration would answer MissingMethodException or SecurityException by name.
    OcclusionArea* box = MakeComponent<OcclusionArea>(g_OcclusionAreaClassRecord, "Area");
    OcclusionPortal* door = MakeComponent<OcclusionPortal>(g_OcclusionPortalClassRecord, "Door");
    ASSERT_NE(nullptr, box);
    ASSERT_NE(nullptr, door);
    EXPECT_EQ("", Call("EveryInternalCall", static_cast<Object*>(box), "OcclusionArea"));
    EXPECT_EQ("", Call("EveryInternalCall", static_cast<Object*>(door), "OcclusionPortal"));

    // A destroyed self raises the empty NullReferenceException in every binding.
    ScriptingObjectPtr areaWrapper = GetManagedWrapper(box);
    ScriptingObjectPtr portalWrapper = GetManagedWrapper(door);
    DestroyObjectWithRules(box, false);
    DestroyObjectWithRules(door, false);
    EXPECT_EQ("INTERNAL_get_center=NullReferenceException: INTERNAL_get_size=NullReferenceException: "
              "INTERNAL_set_center=NullReferenceException: INTERNAL_set_size=NullReferenceException:",
              Call("EveryInternalCall", areaWrapper, "OcclusionArea"));
    EXPECT_EQ("get_open=NullReferenceException: set_open=NullReferenceException:",
              Call("EveryInternalCall", portalWrapper, "OcclusionPortal"));
}

TEST_F(OcclusionBindingsTest, TheAreasBoxIsStoredAsGivenInLocalSpace)
{
    OcclusionArea* area = MakeComponent<OcclusionArea>(g_OcclusionAreaClassRecord, "Area");
    ASSERT_NE(nullptr, area);
    EXPECT_EQ("0,0,0|1,1,1", Call("Box", static_cast<Object*>(area)));
    // Negative and zero sizes are kept; the transform does not enter.
    static_cast<Transform*>(area->GetGameObject()->GetTransformComponent())->SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    EXPECT_EQ("1.5,-2,3|-4,0,0.25", Call("SetBox", static_cast<Object*>(area), 1.5f, -2.0f, 3.0f, -4.0f, 0.0f, 0.25f));
    EXPECT_EQ(Vector3f(1.5f, -2.0f, 3.0f), area->GetCenter());
    EXPECT_EQ(Vector3f(-4.0f, 0.0f, 0.25f), area->GetSize());
    EXPECT_TRUE(area->GetIsViewVolume());
}

TEST_F(OcclusionBindingsTest, TheOpenSetterTakesAnyNonZeroByteAndAnInactivePortalStaysOpenForCulling)
{
    OcclusionPortal* door = MakeComponent<OcclusionPortal>(g_OcclusionPortalClassRecord, "Door");
    ASSERT_NE(nullptr, door);
    struct Case
    {
        int raw;
        const char* readBack;
    };
    const Case cases[] = {{0, "0"}, {2, "1"}, {256, "0"}, {1, "1"}};
    for (const Case& c : cases)
        EXPECT_EQ(c.readBack, Call("SetOpenByte", static_cast<Object*>(door), c.raw)) << c.raw;
    EXPECT_TRUE(door->GetOpen());

    // Closed from a script while its game object is inactive: the stored value reads false, and
    // culling still sees the gate open.
    door->SetPortalIndex(0);
    door->GetGameObject()->SetActive(false);
    EXPECT_EQ("0", Call("SetOpenByte", static_cast<Object*>(door), 0));
    EXPECT_FALSE(door->GetOpen());
    EXPECT_TRUE(door->GetCullingOpenState());
    door->GetGameObject()->SetActive(true);
    EXPECT_FALSE(door->GetCullingOpenState());
}
} // namespace
