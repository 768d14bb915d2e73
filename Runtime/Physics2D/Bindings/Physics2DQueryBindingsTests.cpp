// The 2D query bindings under the real scripting runtime (the readers in Testing/, with the record
// tests' assembly): the area's names registered once in the manifest's order, what each result form
// hands scripts over a scene of a falling cube above the ground, and the empty exception of a cast
// on a destroyed collider.
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Physics2D/Physics2DModuleRegistration.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Testing/Physics2DScriptCalls.h"
#include "Runtime/Physics2D/Testing/Physics2DWorldTest.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace Physics2DQueryBindingsTesting
{
std::vector<std::string> g_RegisteredNames;
void (*g_RealAddInternalCall)(const char*, const void*) = nullptr;

void RecordInternalCall(const char* name, const void* function)
{
    g_RegisteredNames.push_back(name);
    g_RealAddInternalCall(name, function);
}

std::string CallQueries(const char* method, std::initializer_list<ScriptingObjectPtr> objects,
                        std::initializer_list<float> numbers = {})
{
    return CallPhysics2DScript("Physics2DQueryCalls", method, objects, numbers);
}
} // namespace Physics2DQueryBindingsTesting

using namespace Physics2DQueryBindingsTesting;

class Physics2DQueryBindingTest : public Physics2DWorldTest
{
protected:
    // The module's binding registration, as the scripting runtime runs it, with every name it hands
    // the runtime recorded.
    static void SetUpTestSuite()
    {
        Physics2DWorldTest::SetUpTestSuite();
        if (!g_RegisteredNames.empty())
            return;
        MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
        g_RealAddInternalCall = runtime.mono_add_internal_call;
        runtime.mono_add_internal_call = &RecordInternalCall;
        RegisterPhysics2DBindings();
        runtime.mono_add_internal_call = g_RealAddInternalCall;
    }

    void SetUp() override
    {
        Physics2DWorldTest::SetUp();
        m_Ground = MakeAt("Ground", Vector3f(0, -1, 0), "BoxCollider2D");
        ComponentOf<BoxCollider2D>(*m_Ground, g_BoxCollider2DClassRecord)->SetSize(Vector2f(10, 1));
        m_Cube = MakeAt("Falling Cube", Vector3f(0, 2, 0), "Rigidbody2D", "BoxCollider2D");
    }

    static ScriptingObjectPtr WrapperOfCollider(GameObject& gameObject)
    {
        return GetManagedWrapper(gameObject.FindComponentOfType(g_Collider2DClassRecord));
    }

    GameObject* m_Ground = nullptr;
    GameObject* m_Cube = nullptr;
};

TEST_F(Physics2DQueryBindingTest, TheAreaRegistersItsNamesOnceInManifestOrder)
{
    std::vector<std::string> expected;
    for (const char* name :
         {"Internal_Linecast", "LinecastAll", "LinecastNonAlloc", "Internal_Raycast", "RaycastAll", "RaycastNonAlloc",
          "Internal_CircleCast", "CircleCastAll", "CircleCastNonAlloc", "Internal_BoxCast", "BoxCastAll",
          "BoxCastNonAlloc", "Internal_CapsuleCast", "CapsuleCastAll", "CapsuleCastNonAlloc",
          "Internal_GetRayIntersection", "GetRayIntersectionAll", "GetRayIntersectionNonAlloc", "OverlapPoint",
          "OverlapPointAll", "OverlapPointNonAlloc", "OverlapCircle", "OverlapCircleAll", "OverlapCircleNonAlloc",
          "OverlapBox", "OverlapBoxAll", "OverlapBoxNonAlloc", "OverlapArea", "OverlapAreaAll", "OverlapAreaNonAlloc",
          "OverlapCapsule", "OverlapCapsuleAll", "OverlapCapsuleNonAlloc"})
        expected.push_back(std::string("ZanthEngine.Physics2D::INTERNAL_CALL_") + name);
    // The component classes follow in the table's order, each with its members in order.
    const std::pair<const char*, std::vector<const char*>> classes[] = {
        {"Rigidbody2D",
         {"INTERNAL_get_position", "INTERNAL_set_position", "get_rotation", "set_rotation", "INTERNAL_CALL_MovePosition",
          "INTERNAL_CALL_MoveRotation", "INTERNAL_get_velocity", "INTERNAL_set_velocity", "get_angularVelocity",
          "set_angularVelocity", "get_useAutoMass", "set_useAutoMass", "get_mass", "set_mass", "get_sharedMaterial",
          "set_sharedMaterial", "INTERNAL_get_centerOfMass", "INTERNAL_set_centerOfMass",
          "INTERNAL_get_worldCenterOfMass", "get_inertia", "set_inertia", "get_drag", "set_drag", "get_angularDrag",
          "set_angularDrag", "get_gravityScale", "set_gravityScale", "get_bodyType", "set_bodyType",
          "SetDragBehaviour", "get_useFullKinematicContacts", "set_useFullKinematicContacts", "get_fixedAngle",
          "set_fixedAngle", "get_freezeRotation", "set_freezeRotation", "get_constraints", "set_constraints",
          "IsSleeping", "IsAwake", "Sleep", "WakeUp", "get_simulated", "set_simulated", "get_interpolation",
          "set_interpolation", "get_sleepMode", "set_sleepMode", "get_collisionDetectionMode",
          "set_collisionDetectionMode", "IsTouching", "IsTouchingLayers", "INTERNAL_CALL_OverlapPoint",
          "INTERNAL_CALL_Cast", "INTERNAL_CALL_AddForce", "INTERNAL_CALL_AddRelativeForce",
          "INTERNAL_CALL_AddForceAtPosition", "AddTorque", "INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPoint",
          "INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePoint", "INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetVector",
          "INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativeVector",
          "INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPointVelocity",
          "INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePointVelocity"}},
        {"Collider2D",
         {"get_density", "set_density", "get_isTrigger", "set_isTrigger", "get_usedByEffector", "set_usedByEffector",
          "INTERNAL_get_offset", "INTERNAL_set_offset", "get_attachedRigidbody", "get_shapeCount", "INTERNAL_get_bounds",
          "get_errorState", "get_sharedMaterial", "set_sharedMaterial", "get_friction", "get_bounciness", "IsTouching",
          "IsTouchingLayers", "INTERNAL_CALL_OverlapPoint", "INTERNAL_CALL_Raycast", "INTERNAL_CALL_Cast"}},
        {"CircleCollider2D", {"get_radius", "set_radius"}},
        {"BoxCollider2D", {"INTERNAL_get_size", "INTERNAL_set_size"}},
        {"EdgeCollider2D", {"Reset", "get_edgeCount", "get_pointCount", "get_points", "set_points"}},
        {"CapsuleCollider2D", {"INTERNAL_get_size", "INTERNAL_set_size", "get_direction", "set_direction"}},
        {"PolygonCollider2D",
         {"get_points", "set_points", "GetPath", "SetPath", "get_pathCount", "set_pathCount", "GetTotalPointCount",
          "INTERNAL_CALL_CreatePrimitive"}},
        {"HingeJoint2D", {"get_jointAngle"}},
        {"PhysicsMaterial2D", {"Internal_Create", "get_bounciness", "set_bounciness", "get_friction", "set_friction"}},
        {"ConstantForce2D",
         {"INTERNAL_get_force", "INTERNAL_set_force", "INTERNAL_get_relativeForce", "INTERNAL_set_relativeForce",
          "get_torque", "set_torque"}},
        {"Effector2D",
         {"get_useColliderMask", "set_useColliderMask", "get_colliderMask", "set_colliderMask", "get_requiresCollider",
          "get_designedForTrigger", "get_designedForNonTrigger"}},
        {"AreaEffector2D", {"set_forceTarget"}},
        {"BuoyancyEffector2D", {"set_flowVariation"}},
        {"PointEffector2D", {"set_forceMode"}},
        {"PlatformEffector2D", {"set_rotationalOffset"}},
        {"SurfaceEffector2D",
         {"get_speed", "set_speed", "get_speedVariation", "set_speedVariation", "get_forceScale", "set_forceScale",
          "get_useContactForce", "set_useContactForce", "get_useFriction", "set_useFriction", "get_useBounce",
          "set_useBounce"}},
    };
    for (const auto& [className, methods] : classes)
        for (const char* method : methods)
            expected.push_back(std::string("ZanthEngine.") + className + "::" + method);
    EXPECT_EQ(expected, g_RegisteredNames);
}

// RaycastAll meets the cube, then the ground; every result form hands scripts the collider's
// wrapper, and nothing found is an empty array, never null.
TEST_F(Physics2DQueryBindingTest, ScriptsSeeEachResultFormOverTheFallingCubeScene)
{
    EXPECT_EQ("2 Falling Cube@2.5 Ground@5.5", CallQueries("RaycastAllDown", {}, {0, 5}));
    EXPECT_EQ("0", CallQueries("RaycastAllDown", {}, {20, 5}));
    EXPECT_EQ("Falling Cube 0.125 1", CallQueries("RaycastSingle", {}, {0, 5}));
    EXPECT_EQ("null 0 0", CallQueries("RaycastSingle", {}, {20, 5}));
    EXPECT_EQ("1 Falling Cube@2.5 null=0", CallQueries("RaycastNonAlloc", {}, {0, 5}));

    EXPECT_EQ("1 Ground", CallQueries("OverlapPointAll", {}, {0, -1}));
    EXPECT_EQ("0", CallQueries("OverlapPointAll", {}, {20, 20}));
    EXPECT_EQ("1 Ground then Falling Cube", CallQueries("OverlapPointNonAlloc", {WrapperOfCollider(*m_Cube)}, {0, -1}));

    EXPECT_EQ("1 Falling Cube@10 first=Falling Cube", CallQueries("PickThroughDepth", {}, {0.2f, 2.1f}));
    // The cube's own cast stops within the solver's skin of the ground, two units down.
    EXPECT_EQ("1 Ground@1.99", CallQueries("CastCollider", {WrapperOfCollider(*m_Cube)}, {}));
}

// The area's corners come in any order: (2, 3) and (0, 1) test the box of size (2, 2) around (1, 2).
TEST_F(Physics2DQueryBindingTest, AnAreaIsTheBoxBetweenItsCorners)
{
    for (const auto& probe : {std::make_pair("Inside", Vector3f(1.85f, 2.85f, 50)),
                              std::make_pair("Beyond", Vector3f(2.2f, 2, 50))})
    {
        GameObject* circle = MakeAt(probe.first, probe.second, "CircleCollider2D");
        ComponentOf<CircleCollider2D>(*circle, g_CircleCollider2DClassRecord)->SetRadius(0.1f);
    }
    EXPECT_EQ("1 Inside single=Inside", CallQueries("OverlapAreaAll", {}, {2, 3, 0, 1, 50}));
    EXPECT_EQ("1 Inside single=Inside", CallQueries("OverlapAreaAll", {}, {0, 1, 2, 3, 50}));
    EXPECT_EQ("0 single=null", CallQueries("OverlapAreaAll", {}, {0, 1, 2, 3, 49}));
}

TEST_F(Physics2DQueryBindingTest, ACastOnADestroyedColliderRaisesAnEmptyNullReferenceException)
{
    ScriptingObjectPtr wrapper = WrapperOfCollider(*m_Cube);
    ASSERT_NE(nullptr, wrapper);
    DestroyObjectWithRules(m_Cube->FindComponentOfType(g_Collider2DClassRecord), true);
    EXPECT_EQ("NullReferenceException:empty", CallQueries("CastCollider", {wrapper}, {}));
    // Destroyed colliders are out of every query.
    EXPECT_EQ("1 Ground@5.5", CallQueries("RaycastAllDown", {}, {0, 5}));
}
