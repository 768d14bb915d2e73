// The wheel collider's script members under the real scripting runtime (readers in
// Bindings/Testing/WheelScripts.cs): the 30 names in the table's order, settings read back as
// stored (the mass floor, the target position unclamped), drive inputs and pose on a grounded
// wheel, and the empty NullReferenceException of every member once the wheel is gone.

#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptClasses/Testing/ScriptClassTestSupport.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/Testing/ScriptTextCalls.h"
#include "Runtime/Physics/PhysicsSimulation.h"
#include "Runtime/Vehicles/Testing/VehicleWorldTest.h"
#include "Tools/Testing/TestEnvironments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

namespace WheelBindingsTesting
{
class WheelScriptEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (ScriptingTestData::IsChildProcess())
            return;
        MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
        const std::string path = ScriptingTestData::DataFolder() + "/Vehicles/WheelScripts.dll";
        ASSERT_NE(nullptr, runtime.mono_domain_assembly_open(runtime.mono_domain_get(), path.c_str()));
        ScriptClassRegistry* registry = ScriptClassTestSupport::NewTestScriptClassRegistry();
        ASSERT_NE(nullptr, registry);
        SetupCommonScriptingClasses(registry->m_CommonClasses);
        RebuildScriptClassTables(*registry);
        RegisterWheelColliderBindings();
    }
};

ZANTH_TEST_ENVIRONMENT(WheelScriptEnvironment);

class WheelScriptTest : public VehicleWorldTest
{
protected:
    static std::string Call(const char* method, std::initializer_list<ScriptingObjectPtr> objects,
                            std::initializer_list<float> numbers = {})
    {
        return CallTestScriptForText("WheelScripts.dll", "WheelCalls", method, objects, numbers);
    }
};

TEST_F(WheelScriptTest, SettingsReadBackAsStored)
{
    GameObject& lone = MakeObject("Lone", Vector3f(0, 0, 0), "WheelCollider");
    WheelCollider& wheel = *static_cast<WheelCollider*>(lone.FindComponentOfType(g_WheelColliderClassRecord));
    // Detached: the mass floor applies, the target position is not clamped, inputs read 0.
    EXPECT_EQ("1E-05 1.5 0.5 0.75 0 0 False", Call("Settings", {GetManagedWrapper(&wheel)}, {-5.0f, 1.5f}));
}

TEST_F(WheelScriptTest, AGroundedWheelTakesItsInputsAndReportsItsGround)
{
    MakeObject("Ground", Vector3f(0, 0, 0), "BoxCollider");
    // The wheel's rest bottom (0.2 + 0.15 + 0.5 below the body) on the ground's top.
    GameObject& car = MakeObject("Car", Vector3f(0, 1.35f, 0), "BoxCollider", "Rigidbody");
    BodyOf(car).SetMass(200.0f);
    WheelCollider& wheel = AddWheel(car, Vector3f(0, -0.2f, 0));
    for (int i = 0; i < 20; ++i)
        PhysicsFixedStep(0.02f);
    // The pose shows the last update's steer (none yet): the rotation's w stays 1 without spin.
    const std::string text = Call("Driven", {GetManagedWrapper(&wheel)});
    EXPECT_EQ(0u, text.find("120 360 True True")) << text;
}

TEST_F(WheelScriptTest, AScriptGroundHitCarriesEveryVectorOfTheNativeOne)
{
    // Away from the origin, so that no component of the contact point reads 0 by chance.
    MakeObject("Ground", Vector3f(3, 0, -2), "BoxCollider");
    GameObject& car = MakeObject("Car", Vector3f(3, 1.35f, -2), "BoxCollider", "Rigidbody");
    BodyOf(car).SetMass(200.0f);
    WheelCollider& wheel = AddWheel(car, Vector3f(0, -0.2f, 0));
    for (int i = 0; i < 20; ++i)
        PhysicsFixedStep(0.02f);
    WheelHit native{};
    ASSERT_TRUE(wheel.GetGroundHit(native));
    EXPECT_NEAR(3.0f, native.point.x, 1e-3f);
    EXPECT_NEAR(0.5f, native.point.y, 0.05f);
    EXPECT_NEAR(-2.0f, native.point.z, 1e-3f);
    EXPECT_NEAR(1.0f, native.normal.y, 1e-3f);

    std::istringstream text(Call("Ground", {GetManagedWrapper(&wheel)}));
    std::string grounded;
    text >> grounded;
    EXPECT_EQ("True", grounded);
    const Vector3f* expected[] = {&native.point, &native.normal, &native.forwardDir, &native.sidewaysDir};
    const char* const names[] = {"point", "normal", "forwardDir", "sidewaysDir"};
    for (int i = 0; i < 4; ++i)
    {
        float read[3] = {NAN, NAN, NAN};
        text >> read[0] >> read[1] >> read[2];
        ASSERT_FALSE(text.fail()) << names[i];
        EXPECT_NEAR(expected[i]->x, read[0], 1e-5f) << names[i];
        EXPECT_NEAR(expected[i]->y, read[1], 1e-5f) << names[i];
        EXPECT_NEAR(expected[i]->z, read[2], 1e-5f) << names[i];
    }
}

TEST_F(WheelScriptTest, EveryMemberRaisesOnceTheWheelIsGone)
{
    GameObject& car = MakeObject("Car", Vector3f(0, 2, 0), "BoxCollider", "Rigidbody");
    WheelCollider& wheel = AddWheel(car, Vector3f(0, 0, 0));
    ScriptingObjectPtr wrapper = GetManagedWrapper(&wheel);
    DestroyObjectWithRules(&wheel, false);
    std::string expected;
    for (int i = 0; i < 30; ++i)
        expected += "NullReferenceException:empty;";
    EXPECT_EQ(expected, Call("AfterDestroy", {wrapper}));
}

TEST_F(WheelScriptTest, TheTableRegistersThirtyNamesInOrder)
{
    const char* const names[] = {
        "INTERNAL_get_center", "INTERNAL_set_center", "get_radius", "set_radius", "get_suspensionDistance",
        "set_suspensionDistance", "INTERNAL_get_suspensionSpring", "INTERNAL_set_suspensionSpring",
        "get_forceAppPointDistance", "set_forceAppPointDistance", "get_mass", "set_mass", "get_wheelDampingRate",
        "set_wheelDampingRate", "INTERNAL_get_forwardFriction", "INTERNAL_set_forwardFriction",
        "INTERNAL_get_sidewaysFriction", "INTERNAL_set_sidewaysFriction", "get_motorTorque", "set_motorTorque",
        "get_brakeTorque", "set_brakeTorque", "get_steerAngle", "set_steerAngle", "get_isGrounded",
        "ConfigureVehicleSubsteps", "get_sprungMass", "GetGroundHit", "GetWorldPose", "get_rpm"};
    const ScriptingBindingArea* area = FindInstalledScriptingBindingArea(69);
    ASSERT_NE(nullptr, area);
    EXPECT_STREQ("WheelCollider", area->name);
    for (int i = 0; i < 30; ++i)
    {
        ASSERT_NE(nullptr, area->names[i]) << i;
        EXPECT_EQ(std::string("ZanthEngine.WheelCollider::") + names[i], area->names[i]) << i;
        EXPECT_NE(nullptr, area->functions[i]) << i;
    }
    EXPECT_EQ(nullptr, area->names[30]);
}
} // namespace WheelBindingsTesting
