// The 2D colliders' script members, the 2D material's and the constant force's, under the real
// scripting runtime (the readers in Testing/Collider2DBindingScripts.cs) over the real 2D solver:
// what scripts read back, the point lists and paths with their errors, and the empty exception of
// every member once the object is gone.
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/Physics2D/Testing/Physics2DBindingTest.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Effectors/ConstantForce2D.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
class Collider2DBindingTest : public Physics2DBindingTest
{
protected:
    ScriptingObjectPtr ColliderAt(const char* kind, const ClassRecord& record, const Vector3f& position = Vector3f(0, 0, 0))
    {
        GameObject* gameObject = MakeAt(kind, position, kind);
        return GetManagedWrapper(gameObject->FindComponentOfType(record));
    }

    static std::string CallColliders(const char* method, std::initializer_list<ScriptingObjectPtr> objects,
                                     std::initializer_list<float> numbers = {})
    {
        return Call("Collider2DCalls", method, objects, numbers);
    }

    static std::vector<std::string> LoggedErrors(const LogCapture& log)
    {
        std::vector<std::string> messages;
        for (const CapturedLogEntry& entry : log.Entries())
            messages.push_back(entry.message);
        return messages;
    }
};

TEST_F(Collider2DBindingTest, EveryMemberOfDestroyedCollidersRaisesAnEmptyNullReferenceException)
{
    const ScriptingObjectPtr wrappers[] = {
        ColliderAt("BoxCollider2D", g_Collider2DClassRecord), ColliderAt("CircleCollider2D", g_CircleCollider2DClassRecord),
        ColliderAt("BoxCollider2D", g_BoxCollider2DClassRecord), ColliderAt("EdgeCollider2D", g_EdgeCollider2DClassRecord),
        ColliderAt("CapsuleCollider2D", g_CapsuleCollider2DClassRecord),
        ColliderAt("PolygonCollider2D", g_PolygonCollider2DClassRecord)};
    for (ScriptingObjectPtr wrapper : wrappers)
        DestroyObjectWithRules(GetScriptingObjectNativePointer(wrapper), false);
    std::string expected = "42 ";
    for (int i = 0; i < 42; ++i)
        expected += "NullReferenceException:empty;";
    EXPECT_EQ(expected, CallColliders("AfterDestroy", {wrappers[0], wrappers[1], wrappers[2], wrappers[3], wrappers[4],
                                                       wrappers[5]}));
}

TEST_F(Collider2DBindingTest, ScriptBooleansOfAnyNonZeroByteStoreOne)
{
    ScriptingObjectPtr collider = ColliderAt("BoxCollider2D", g_Collider2DClassRecord);
    for (float raw : {2.0f, 255.0f})
        EXPECT_EQ("1 1", CallColliders("Booleans", {collider}, {raw})) << raw;
    EXPECT_EQ("0 0", CallColliders("Booleans", {collider}, {0.0f}));
}

// The polygon skin of 0.01 widens the box's fixture; z comes from the Transform with no extent.
TEST_F(Collider2DBindingTest, TheBoundsOfAUnitBoxAreItsSquareAtTheTransformsDepth)
{
    ScriptingObjectPtr box = ColliderAt("BoxCollider2D", g_Collider2DClassRecord, Vector3f(2, 3, 5));
    float values[6];
    const std::string text = CallColliders("Bounds", {box});
    ASSERT_EQ(6, sscanf(text.c_str(), "%f %f %f %f %f %f", &values[0], &values[1], &values[2], &values[3], &values[4],
                        &values[5]))
        << text;
    const float expected[6] = {2, 3, 5, 0.5f, 0.5f, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(expected[i], values[i], 0.0101f) << i;
    EXPECT_EQ(5.0f, values[2]);
    EXPECT_EQ(0.0f, values[5]);
}

TEST_F(Collider2DBindingTest, OffsetAndTriggerRebuildOnlyOnARealChange)
{
    EXPECT_EQ("1 0 False (0 0) (0.5 0) True 1", CallColliders("Settings", {ColliderAt("BoxCollider2D", g_Collider2DClassRecord)}));
}

TEST_F(Collider2DBindingTest, DensityIsRefusedOutsideADynamicAutoMassBody)
{
    ScriptingObjectPtr loose = ColliderAt("BoxCollider2D", g_Collider2DClassRecord);
    LogCapture log;
    EXPECT_EQ("1", CallColliders("Density", {loose}, {5}));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Density cannot be set on the collider unless it is attached to a dynamic rigid-body that is using "
              "auto-mass.",
              log.Entries()[0].message);

    GameObject* cube = MakeAt("Cube", Vector3f(0, 0, 0), "Rigidbody2D", "BoxCollider2D");
    ComponentOf<Rigidbody2D>(*cube, g_Rigidbody2DClassRecord)->SetUseAutoMass(true);
    ScriptingObjectPtr onBody = WrapperOf<Collider2D>(*cube, g_Collider2DClassRecord);
    EXPECT_EQ("0", CallColliders("Density", {onBody}, {-5}));
    EXPECT_EQ("1000000", CallColliders("Density", {onBody}, {2e6f}));
}

TEST_F(Collider2DBindingTest, MaterialValuesFallBackToTheDefaultsAndFollowTheCollidersOwn)
{
    EXPECT_EQ("0.4 0 True 0.7 True", CallColliders("Material", {ColliderAt("BoxCollider2D", g_Collider2DClassRecord)}));
}

TEST_F(Collider2DBindingTest, TheAttachedBodyIsFoundUpTheHierarchyEvenWhileDisabled)
{
    GameObject* grandparent = MakeAt("Body", Vector3f(0, 0, 0), "Rigidbody2D");
    GameObject* parent = Make("Parent");
    GameObject* child = MakeAt("Child", Vector3f(0, 0, 0), "CircleCollider2D");
    Parent(*parent, *grandparent);
    Parent(*child, *parent);
    Collider2D* collider = ComponentOf<Collider2D>(*child, g_Collider2DClassRecord);
    ScriptingObjectPtr body = WrapperOf<Rigidbody2D>(*grandparent, g_Rigidbody2DClassRecord);
    EXPECT_EQ("True", CallColliders("Attached", {GetManagedWrapper(collider), body}));
    collider->SetEnabled(false);
    EXPECT_EQ("True", CallColliders("Attached", {GetManagedWrapper(collider), body}));
    EXPECT_EQ("null", CallColliders("Attached", {ColliderAt("BoxCollider2D", g_Collider2DClassRecord), body}));
}

TEST_F(Collider2DBindingTest, TouchingComesFromTheContactsAndNeverFromItselfOrNull)
{
    GameObject* cube = MakeAt("Cube", Vector3f(0, 0.9f, 0), "Rigidbody2D", "BoxCollider2D");
    ScriptingObjectPtr ground = ColliderAt("BoxCollider2D", g_Collider2DClassRecord);
    ScriptingObjectPtr falling = WrapperOf<Collider2D>(*cube, g_Collider2DClassRecord);
    EXPECT_EQ("False False False False False", CallColliders("Touching", {falling, ground}));
    for (int i = 0; i < 20; ++i)
        m_Manager->SimulateStep(0.02f);
    EXPECT_EQ("True False False True False", CallColliders("Touching", {falling, ground}));
}

// Boxes at y 0, -3 and -6; the ray starts inside the first, which it never reports, and finds the
// ones below it at their tops.
TEST_F(Collider2DBindingTest, ARayFromTheColliderSkipsItselfAndFillsTheArrayUpToItsLength)
{
    ScriptingObjectPtr caster = ColliderAt("BoxCollider2D", g_Collider2DClassRecord);
    ColliderAt("BoxCollider2D", g_Collider2DClassRecord, Vector3f(0, -3, 0));
    ColliderAt("BoxCollider2D", g_Collider2DClassRecord, Vector3f(0, -6, 0));
    EXPECT_EQ("1 2 2.5 5.5 0 True", CallColliders("Raycast", {caster}, {0.2f, 0.2f}));
}

TEST_F(Collider2DBindingTest, ShapeSizesAreClampedAndTheCapsuleKeepsAnyDirection)
{
    EXPECT_EQ("0.0001 1000000 (0.0001 0.0001) 7 (2 1)",
              CallColliders("Shapes", {ColliderAt("CircleCollider2D", g_CircleCollider2DClassRecord),
                                       ColliderAt("BoxCollider2D", g_BoxCollider2DClassRecord),
                                       ColliderAt("CapsuleCollider2D", g_CapsuleCollider2DClassRecord)}));
}

TEST_F(Collider2DBindingTest, EdgePointsAreCopiesAndTooFewAreRefusedWithAnError)
{
    LogCapture log;
    EXPECT_EQ("3 (0 0) (0 0) (2 0) 3 2 | 3 (0 0) (0 0) (2 0) | 3 (0 0) (0 0) (2 0) | 2 (-0.5 0) (0.5 0) True",
              CallColliders("EdgePoints", {ColliderAt("EdgeCollider2D", g_EdgeCollider2DClassRecord)}, {NAN}));
    const std::vector<std::string> expected(2, "Invalid points assigned to 2D edge collider.");
    EXPECT_EQ(expected, LoggedErrors(log));
    for (const CapturedLogEntry& entry : log.Entries())
    {
        EXPECT_EQ(kLogModeError, entry.mode);
        EXPECT_EQ(0, entry.instanceID);
    }
}

TEST_F(Collider2DBindingTest, PathsRaiseForMissingOnesAndLogForOnesOutOfBounds)
{
    LogCapture log;
    EXPECT_EQ("0 0 ArgumentException:Path 0 does not exist. | 1 3 (0 0) (1 0) (0 1) 0 | 1 ArgumentException:Path -1 "
              "does not exist; negative path index is invalid. | 3 4 3 (0 0) (1 0) (0 1) | 1 0 0",
              CallColliders("Paths", {ColliderAt("PolygonCollider2D", g_PolygonCollider2DClassRecord)}));
    EXPECT_EQ(std::vector<std::string>{"Failed setting path. Index is out of bounds."}, LoggedErrors(log));
}

// A destroyed collider is what the natives see of a missing one: no engine object behind the wrapper.
ScriptingObjectPtr Destroyed(ScriptingObjectPtr wrapper)
{
    DestroyObjectWithRules(GetScriptingObjectNativePointer(wrapper), false);
    return wrapper;
}

TEST_F(Collider2DBindingTest, ANegativePathIndexRaisesBeforeTheColliderIsLookedAt)
{
    ScriptingObjectPtr gone = Destroyed(ColliderAt("PolygonCollider2D", g_PolygonCollider2DClassRecord));
    EXPECT_EQ("ArgumentException:Path -1 does not exist; negative path index is invalid. | ArgumentException:Path -2 "
              "does not exist; negative path index is invalid. | NullReferenceException:empty",
              CallColliders("NegativePath", {gone}));
}

TEST_F(Collider2DBindingTest, PathCountsBelowZeroOrTooLargeAreLoggedAndChangeNothing)
{
    ScriptingObjectPtr polygon = ColliderAt("PolygonCollider2D", g_PolygonCollider2DClassRecord);
    LogCapture log;
    EXPECT_EQ("1", CallColliders("PathCount", {polygon}, {-1}));
    EXPECT_EQ("1", CallColliders("PathCount", {polygon}, {2000000}));
    EXPECT_EQ("1048576", CallColliders("PathCount", {polygon}, {1048576}));
    EXPECT_EQ("2", CallColliders("PathCount", {polygon}, {2}));
    const std::vector<std::string> expected = {"Invalid path count -1.", "Path or side count 2000000 is too large."};
    EXPECT_EQ(expected, LoggedErrors(log));
}

TEST_F(Collider2DBindingTest, APrimitiveIsARegularPolygonFromTheTopClockwise)
{
    ScriptingObjectPtr polygon = ColliderAt("PolygonCollider2D", g_PolygonCollider2DClassRecord);
    const std::string text = CallColliders("Primitive", {polygon}, {4, 1, 1});
    float p[8];
    ASSERT_EQ(8, sscanf(text.c_str(), "none 4 (%f %f) (%f %f) (%f %f) (%f %f)", &p[0], &p[1], &p[2], &p[3], &p[4], &p[5],
                        &p[6], &p[7]))
        << text;
    const float expected[8] = {0, 1, 1, 0, 0, -1, -1, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(expected[i], p[i], 1e-6f) << i;
}

// The side and scale checks come first, so a missing collider still logs them and raises nothing.
TEST_F(Collider2DBindingTest, APrimitiveWithTooFewSidesOrAFlatScaleIsRefused)
{
    ScriptingObjectPtr polygon = ColliderAt("PolygonCollider2D", g_PolygonCollider2DClassRecord);
    const std::string unchanged = "none " + CallColliders("PolygonPoints", {polygon});
    ScriptingObjectPtr gone = Destroyed(ColliderAt("PolygonCollider2D", g_PolygonCollider2DClassRecord));
    const char* const tooFewSides = "Cannot create a 2D polygon primitive collider with less than two sides.";
    const char* const flatScale =
        "Cannot create a 2D polygon primitive collider with an axis scale less than or equal to zero.";
    struct Case
    {
        ScriptingObjectPtr polygon;
        float sides, x, y;
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {polygon, 2, 1, 1, unchanged, tooFewSides},
        {polygon, -4, 1, 1, unchanged, tooFewSides},
        {polygon, 3, 1, 0, unchanged, flatScale},
        {polygon, 3, NAN, 1, unchanged, flatScale},
        {polygon, 2000000, 1, 1, unchanged, "Path or side count 2000000 is too large."},
        {gone, 2, 1, 1, "none gone", tooFewSides},
        {gone, 3, -1, 1, "none gone", flatScale},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(c.text, CallColliders("Primitive", {c.polygon}, {c.sides, c.x, c.y})) << c.error;
        EXPECT_EQ(std::vector<std::string>{c.error}, LoggedErrors(log));
    }
    EXPECT_EQ("NullReferenceException:empty gone", CallColliders("Primitive", {gone}, {3, 1, 1}));
}

TEST_F(Collider2DBindingTest, AScriptMadeMaterialHasTheDefaultsItsNameAndClampedValues)
{
    EXPECT_EQ("0.4 0 Ice 0 100000", Call("Collider2DCalls", "NewMaterial", {}, {-1, 200000}));
    Object* material = Object::CreateByFactory(&g_PhysicsMaterial2DClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    ASSERT_NE(nullptr, material);
    ScriptingObjectPtr wrapper = GetManagedWrapper(material);
    DestroyObjectWithRules(material, false);
    EXPECT_EQ("NullReferenceException:empty;NullReferenceException:empty;NullReferenceException:empty;"
              "NullReferenceException:empty;",
              Call("Collider2DCalls", "MaterialAfterDestroy", {wrapper}));
}

TEST_F(Collider2DBindingTest, TheConstantForceStoresItsValuesUnchecked)
{
    GameObject* gameObject = MakeAt("Pushed", Vector3f(0, 0, 0), "Rigidbody2D", "ConstantForce2D");
    ScriptingObjectPtr force = WrapperOf<ConstantForce2D>(*gameObject, g_ConstantForce2DClassRecord);
    EXPECT_EQ("(1 2) (3 NaN) -4", Call("Collider2DCalls", "Force", {force}));
    DestroyObjectWithRules(GetScriptingObjectNativePointer(force), false);
    std::string expected;
    for (int i = 0; i < 6; ++i)
        expected += "NullReferenceException:empty;";
    EXPECT_EQ(expected, Call("Collider2DCalls", "ForceAfterDestroy", {force}));
}
} // namespace
