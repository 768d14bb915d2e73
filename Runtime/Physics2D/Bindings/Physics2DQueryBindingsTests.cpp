// The 2D query bindings under the real scripting runtime (the readers in Testing/, with the record
// tests' assembly): the area's whole table registered once in order and bound by the engine
// assembly's externs, what each result form
// hands scripts over a scene of a falling cube above the ground, and the empty exception of a cast
// on a destroyed collider.
#include "Runtime/BaseClasses/DestructionRules.h"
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

int g_NullFunctions = 0;

void RecordInternalCall(const char* name, const void* function)
{
    g_RegisteredNames.push_back(name);
    if (function == nullptr)
        ++g_NullFunctions;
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

// The whole binding table of the area, class by class in its order, each name once with a function.
TEST_F(Physics2DQueryBindingTest, TheAreaRegistersItsWholeTableOnceInOrder)
{
    const std::pair<const char*, std::vector<const char*>> classes[] = {
        {"Physics2D",
         {"get_velocityIterations", "set_velocityIterations", "get_positionIterations", "set_positionIterations",
          "INTERNAL_get_gravity", "INTERNAL_set_gravity", "get_queriesHitTriggers", "set_queriesHitTriggers",
          "get_queriesStartInColliders", "set_queriesStartInColliders", "get_changeStopsCallbacks",
          "set_changeStopsCallbacks", "get_velocityThreshold", "set_velocityThreshold", "get_maxLinearCorrection",
          "set_maxLinearCorrection", "get_maxAngularCorrection", "set_maxAngularCorrection", "get_maxTranslationSpeed",
          "set_maxTranslationSpeed", "get_maxRotationSpeed", "set_maxRotationSpeed", "get_minPenetrationForPenalty",
          "set_minPenetrationForPenalty", "get_baumgarteScale", "set_baumgarteScale", "get_baumgarteTOIScale",
          "set_baumgarteTOIScale", "get_timeToSleep", "set_timeToSleep", "get_linearSleepTolerance",
          "set_linearSleepTolerance", "get_angularSleepTolerance", "set_angularSleepTolerance",
          "get_alwaysShowColliders", "set_alwaysShowColliders", "get_showColliderSleep", "set_showColliderSleep",
          "get_showColliderContacts", "set_showColliderContacts", "get_showColliderAABB", "set_showColliderAABB",
          "get_contactArrowScale", "set_contactArrowScale", "INTERNAL_get_colliderAwakeColor",
          "INTERNAL_set_colliderAwakeColor", "INTERNAL_get_colliderAsleepColor", "INTERNAL_set_colliderAsleepColor",
          "INTERNAL_get_colliderContactColor", "INTERNAL_set_colliderContactColor", "INTERNAL_get_colliderAABBColor",
          "INTERNAL_set_colliderAABBColor", "IgnoreCollision", "GetIgnoreCollision", "IgnoreLayerCollision",
          "GetIgnoreLayerCollision", "SetLayerCollisionMask", "GetLayerCollisionMask", "IsTouching",
          "IsTouchingLayers", "INTERNAL_CALL_Internal_Linecast", "INTERNAL_CALL_LinecastAll",
          "INTERNAL_CALL_LinecastNonAlloc", "INTERNAL_CALL_Internal_Raycast", "INTERNAL_CALL_RaycastAll",
          "INTERNAL_CALL_RaycastNonAlloc", "INTERNAL_CALL_Internal_CircleCast", "INTERNAL_CALL_CircleCastAll",
          "INTERNAL_CALL_CircleCastNonAlloc", "INTERNAL_CALL_Internal_BoxCast", "INTERNAL_CALL_BoxCastAll",
          "INTERNAL_CALL_BoxCastNonAlloc", "INTERNAL_CALL_Internal_CapsuleCast", "INTERNAL_CALL_CapsuleCastAll",
          "INTERNAL_CALL_CapsuleCastNonAlloc", "INTERNAL_CALL_Internal_GetRayIntersection",
          "INTERNAL_CALL_GetRayIntersectionAll", "INTERNAL_CALL_GetRayIntersectionNonAlloc",
          "INTERNAL_CALL_OverlapPoint", "INTERNAL_CALL_OverlapPointAll", "INTERNAL_CALL_OverlapPointNonAlloc",
          "INTERNAL_CALL_OverlapCircle", "INTERNAL_CALL_OverlapCircleAll", "INTERNAL_CALL_OverlapCircleNonAlloc",
          "INTERNAL_CALL_OverlapBox", "INTERNAL_CALL_OverlapBoxAll", "INTERNAL_CALL_OverlapBoxNonAlloc",
          "INTERNAL_CALL_OverlapArea", "INTERNAL_CALL_OverlapAreaAll", "INTERNAL_CALL_OverlapAreaNonAlloc",
          "INTERNAL_CALL_OverlapCapsule", "INTERNAL_CALL_OverlapCapsuleAll", "INTERNAL_CALL_OverlapCapsuleNonAlloc"}},
        {"Rigidbody2D",
         {"INTERNAL_get_position", "INTERNAL_set_position", "get_rotation", "set_rotation",
          "INTERNAL_CALL_MovePosition", "INTERNAL_CALL_MoveRotation", "INTERNAL_get_velocity", "INTERNAL_set_velocity",
          "get_angularVelocity", "set_angularVelocity", "get_useAutoMass", "set_useAutoMass", "get_mass", "set_mass",
          "get_sharedMaterial", "set_sharedMaterial", "INTERNAL_get_centerOfMass", "INTERNAL_set_centerOfMass",
          "INTERNAL_get_worldCenterOfMass", "get_inertia", "set_inertia", "get_drag", "set_drag", "get_angularDrag",
          "set_angularDrag", "get_gravityScale", "set_gravityScale", "get_bodyType", "set_bodyType",
          "SetDragBehaviour", "get_useFullKinematicContacts", "set_useFullKinematicContacts", "get_fixedAngle",
          "set_fixedAngle", "get_freezeRotation", "set_freezeRotation", "get_constraints", "set_constraints",
          "IsSleeping", "IsAwake", "Sleep", "WakeUp", "get_simulated", "set_simulated", "get_interpolation",
          "set_interpolation", "get_sleepMode", "set_sleepMode", "get_collisionDetectionMode",
          "set_collisionDetectionMode", "IsTouching", "IsTouchingLayers", "INTERNAL_CALL_OverlapPoint",
          "INTERNAL_CALL_Cast", "INTERNAL_CALL_AddForce", "INTERNAL_CALL_AddRelativeForce",
          "INTERNAL_CALL_AddForceAtPosition", "AddTorque", "INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPoint",
          "INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePoint",
          "INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetVector",
          "INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativeVector",
          "INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPointVelocity",
          "INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePointVelocity"}},
        {"Collider2D",
         {"get_density", "set_density", "get_isTrigger", "set_isTrigger", "get_usedByEffector", "set_usedByEffector",
          "INTERNAL_get_offset", "INTERNAL_set_offset", "get_attachedRigidbody", "get_shapeCount",
          "INTERNAL_get_bounds", "get_errorState", "get_sharedMaterial", "set_sharedMaterial", "get_friction",
          "get_bounciness", "IsTouching", "IsTouchingLayers", "INTERNAL_CALL_OverlapPoint", "INTERNAL_CALL_Raycast",
          "INTERNAL_CALL_Cast"}},
        {"CircleCollider2D",
         {"get_radius", "set_radius"}},
        {"BoxCollider2D",
         {"INTERNAL_get_size", "INTERNAL_set_size"}},
        {"EdgeCollider2D",
         {"Reset", "get_edgeCount", "get_pointCount", "get_points", "set_points"}},
        {"CapsuleCollider2D",
         {"INTERNAL_get_size", "INTERNAL_set_size", "get_direction", "set_direction"}},
        {"PolygonCollider2D",
         {"get_points", "set_points", "GetPath", "SetPath", "get_pathCount", "set_pathCount", "GetTotalPointCount",
          "INTERNAL_CALL_CreatePrimitive"}},
        {"Joint2D",
         {"get_connectedBody", "set_connectedBody", "get_enableCollision", "set_enableCollision", "get_breakForce",
          "set_breakForce", "get_breakTorque", "set_breakTorque", "Joint2D_CUSTOM_INTERNAL_GetReactionForce",
          "INTERNAL_CALL_GetReactionTorque"}},
        {"AnchoredJoint2D",
         {"INTERNAL_get_anchor", "INTERNAL_set_anchor", "INTERNAL_get_connectedAnchor", "INTERNAL_set_connectedAnchor",
          "get_autoConfigureConnectedAnchor", "set_autoConfigureConnectedAnchor"}},
        {"SpringJoint2D",
         {"get_autoConfigureDistance", "set_autoConfigureDistance", "get_distance", "set_distance", "get_dampingRatio",
          "set_dampingRatio", "get_frequency", "set_frequency"}},
        {"DistanceJoint2D",
         {"get_autoConfigureDistance", "set_autoConfigureDistance", "get_distance", "set_distance",
          "get_maxDistanceOnly", "set_maxDistanceOnly"}},
        {"FrictionJoint2D",
         {"get_maxForce", "set_maxForce", "get_maxTorque", "set_maxTorque"}},
        {"HingeJoint2D",
         {"get_useMotor", "set_useMotor", "get_useLimits", "set_useLimits", "INTERNAL_get_motor", "INTERNAL_set_motor",
          "INTERNAL_get_limits", "INTERNAL_set_limits", "get_limitState", "get_referenceAngle", "get_jointAngle",
          "get_jointSpeed", "INTERNAL_CALL_GetMotorTorque"}},
        {"RelativeJoint2D",
         {"get_maxForce", "set_maxForce", "get_maxTorque", "set_maxTorque", "get_correctionScale",
          "set_correctionScale", "get_autoConfigureOffset", "set_autoConfigureOffset", "INTERNAL_get_linearOffset",
          "INTERNAL_set_linearOffset", "get_angularOffset", "set_angularOffset", "INTERNAL_get_target"}},
        {"SliderJoint2D",
         {"get_autoConfigureAngle", "set_autoConfigureAngle", "get_angle", "set_angle", "get_useMotor", "set_useMotor",
          "get_useLimits", "set_useLimits", "INTERNAL_get_motor", "INTERNAL_set_motor", "INTERNAL_get_limits",
          "INTERNAL_set_limits", "get_limitState", "get_referenceAngle", "get_jointTranslation", "get_jointSpeed",
          "INTERNAL_CALL_GetMotorForce"}},
        {"TargetJoint2D",
         {"INTERNAL_get_anchor", "INTERNAL_set_anchor", "INTERNAL_get_target", "INTERNAL_set_target",
          "get_autoConfigureTarget", "set_autoConfigureTarget", "get_maxForce", "set_maxForce", "get_dampingRatio",
          "set_dampingRatio", "get_frequency", "set_frequency"}},
        {"FixedJoint2D",
         {"get_dampingRatio", "set_dampingRatio", "get_frequency", "set_frequency", "get_referenceAngle"}},
        {"WheelJoint2D",
         {"INTERNAL_get_suspension", "INTERNAL_set_suspension", "get_useMotor", "set_useMotor", "INTERNAL_get_motor",
          "INTERNAL_set_motor", "get_jointTranslation", "get_jointSpeed", "INTERNAL_CALL_GetMotorTorque"}},
        {"PhysicsMaterial2D",
         {"Internal_Create", "get_bounciness", "set_bounciness", "get_friction", "set_friction"}},
        {"ConstantForce2D",
         {"INTERNAL_get_force", "INTERNAL_set_force", "INTERNAL_get_relativeForce", "INTERNAL_set_relativeForce",
          "get_torque", "set_torque"}},
        {"Effector2D",
         {"get_useColliderMask", "set_useColliderMask", "get_colliderMask", "set_colliderMask", "get_requiresCollider",
          "get_designedForTrigger", "get_designedForNonTrigger"}},
        {"AreaEffector2D",
         {"get_forceAngle", "set_forceAngle", "get_useGlobalAngle", "set_useGlobalAngle", "get_forceMagnitude",
          "set_forceMagnitude", "get_forceVariation", "set_forceVariation", "get_drag", "set_drag", "get_angularDrag",
          "set_angularDrag", "get_forceTarget", "set_forceTarget"}},
        {"BuoyancyEffector2D",
         {"get_surfaceLevel", "set_surfaceLevel", "get_density", "set_density", "get_linearDrag", "set_linearDrag",
          "get_angularDrag", "set_angularDrag", "get_flowAngle", "set_flowAngle", "get_flowMagnitude",
          "set_flowMagnitude", "get_flowVariation", "set_flowVariation"}},
        {"PointEffector2D",
         {"get_forceMagnitude", "set_forceMagnitude", "get_forceVariation", "set_forceVariation", "get_distanceScale",
          "set_distanceScale", "get_drag", "set_drag", "get_angularDrag", "set_angularDrag", "get_forceSource",
          "set_forceSource", "get_forceTarget", "set_forceTarget", "get_forceMode", "set_forceMode"}},
        {"PlatformEffector2D",
         {"get_useOneWay", "set_useOneWay", "get_useOneWayGrouping", "set_useOneWayGrouping", "get_useSideFriction",
          "set_useSideFriction", "get_useSideBounce", "set_useSideBounce", "get_surfaceArc", "set_surfaceArc",
          "get_sideArc", "set_sideArc", "get_rotationalOffset", "set_rotationalOffset"}},
        {"SurfaceEffector2D",
         {"get_speed", "set_speed", "get_speedVariation", "set_speedVariation", "get_forceScale", "set_forceScale",
          "get_useContactForce", "set_useContactForce", "get_useFriction", "set_useFriction", "get_useBounce",
          "set_useBounce"}},
    };
    std::vector<std::string> expected;
    for (const auto& [className, methods] : classes)
        for (const char* method : methods)
            expected.push_back(std::string("ZanthEngine.") + className + "::" + method);
    EXPECT_EQ(390u, expected.size());
    EXPECT_EQ(expected, g_RegisteredNames);
    EXPECT_EQ(0, g_NullFunctions);
}

// Each registered name is an extern of ZanthEngine.dll, and calling it reaches a registered function.
TEST_F(Physics2DQueryBindingTest, EveryRegisteredNameBindsItsExternInTheEngineAssembly)
{
    std::string names;
    for (const std::string& name : g_RegisteredNames)
        names += (names.empty() ? "" : "\n") + name;
    EXPECT_EQ("390", CallPhysics2DScript("Physics2DExternCalls", "BindEach", {static_cast<ScriptingObjectPtr>(ScriptingStringNew(names.c_str()))}));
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

// A hit reads true and a miss false, and `!` the other way; a hit whose collider is destroyed since
// reads false.
TEST_F(Physics2DQueryBindingTest, AHitReadsTrueWhileItHasACollider)
{
    EXPECT_EQ("True False False True", CallQueries("HitsAsBools", {}, {0, 5}));
    EXPECT_EQ("kept", CallQueries("KeptHit", {}));
    DestroyObjectWithRules(m_Cube->FindComponentOfType(g_Collider2DClassRecord), true);
    EXPECT_EQ("gone", CallQueries("KeptHit", {}));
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
