// The rigid body's velocity, drag, mass, density and gravity members and the new-array overlaps
// under the real scripting runtime (readers in Bindings/Testing/RigidbodyScripts.cs), on the kit
// bodies behind them.

#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Physics/Bindings/Testing/PhysicsScriptCalls.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Testing/PhysicsWorldTest.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace RigidbodyBindingsTesting
{
class RigidbodyScriptTest : public PhysicsWorldTest
{
protected:
    static std::string Call(const char* method, std::initializer_list<ScriptingObjectPtr> objects,
                            std::initializer_list<float> numbers = {})
    {
        return CallPhysicsScript("RigidbodyCalls", method, objects, numbers);
    }

    Rigidbody* Body(const Vector3f& position = Vector3f(0, 5, 0))
    {
        GameObject* gameObject = Keep(CreateGameObjectWithComponents("Body", "Transform", "Rigidbody", "BoxCollider", nullptr));
        TransformOf(*gameObject)->SetPosition(position);
        return static_cast<Rigidbody*>(gameObject->FindComponentOfType(g_RigidbodyClassRecord));
    }
};

TEST_F(RigidbodyScriptTest, AFreshBodyReadsItsDefaultsFromTheKitBody)
{
    EXPECT_EQ("0 0.05 1 True 1E+32", Call("Fresh", {GetManagedWrapper(Body())}));
}

TEST_F(RigidbodyScriptTest, VelocitiesLoseTheirFrozenComponentsOnTheWayToTheKit)
{
    Rigidbody* body = Body();
    EXPECT_EQ("(1 2 3) (3 2 1)", Call("Velocities", {GetManagedWrapper(body)}, {1, 2, 3}));
    // Position y frozen (4), rotation x frozen (16).
    body->SetConstraints(4 | 16);
    EXPECT_EQ("(1 0 3) (0 2 1)", Call("Velocities", {GetManagedWrapper(body)}, {1, 2, 3}));
    body->SetConstraints(14);
    EXPECT_EQ("(0 0 0) (3 2 1)", Call("Velocities", {GetManagedWrapper(body)}, {1, 2, 3}));
}

TEST_F(RigidbodyScriptTest, MassIsClampedDragsPassAsGivenAndGravityFollowsTheFlag)
{
    Rigidbody* body = Body();
    struct MassCase
    {
        float given;
        const char* read;
    };
    for (const MassCase c : {MassCase{0.0f, "1E-07"}, MassCase{-5.0f, "1E-07"}, MassCase{2e9f, "1E+09"},
                             MassCase{1e9f, "1E+09"}, MassCase{2.5f, "2.5"}})
        EXPECT_EQ(c.read, Call("Mass", {GetManagedWrapper(body)}, {c.given})) << c.given;
    // Above the solver's own limit of 1, read back as given.
    EXPECT_EQ("3 0.25 False True", Call("DragsAndGravity", {GetManagedWrapper(body)}, {3.0f, 0.25f}));
    // The kit's mass from the density of a unit box; the stored mass stays.
    EXPECT_EQ("4", Call("Density", {GetManagedWrapper(body)}, {4.0f}));
    EXPECT_EQ(2.5f, body->GetMass());
}

TEST_F(RigidbodyScriptTest, SwitchesConstraintsAndSolverSettingsReadBackAsTheBodyKeepsThem)
{
    // Freezing rotation keeps y's position bit; iteration counts are clamped to 1..255; the cone
    // friction and the two sleep velocities take nothing.
    EXPECT_EQ("116 True 4 False True False 2 False False 0 0 1 255 0.25 3 2 2", Call("Switches", {GetManagedWrapper(Body())}));
}

TEST_F(RigidbodyScriptTest, PoseMassFrameSleepAndPointVelocitiesGoThroughTheKitBody)
{
    Rigidbody* body = Body();
    // Turning at 2 about z: the point one to the right of the centre moves up at 2. The unit box's
    // bounds at (1, 2, 3) end at y 2.5.
    EXPECT_EQ("(1 2 3) (0 0.5 0) (1 2.5 3) (2 3 4) (0 0 0) True False (0 2 0) (0 2 0) (1 2.5 3)",
              Call("PoseAndMassFrame", {GetManagedWrapper(body)}));
}

TEST_F(RigidbodyScriptTest, ABodysSweepFindsTheBoxBelowIt)
{
    Rigidbody* body = Body(Vector3f(0, 5, 0));
    GameObject* ground = Keep(CreateGameObjectWithComponents("Ground", "Transform", "BoxCollider", nullptr));
    Collider* groundCollider = static_cast<Collider*>(ground->FindComponentOfType(g_ColliderClassRecord));
    // The body's unit box falls 4 before its bottom (4.5) meets the ground's top (0.5).
    EXPECT_EQ("True True 4 False", Call("SweepDown", {GetManagedWrapper(body), GetManagedWrapper(groundCollider)}));
}

TEST_F(RigidbodyScriptTest, EveryMemberRaisesOnceTheBodyIsGone)
{
    Rigidbody* body = Body();
    ScriptingObjectPtr wrapper = GetManagedWrapper(body);
    DestroyObjectWithRules(body, false);
    std::string expected;
    for (int i = 0; i < 14; ++i)
        expected += "NullReferenceException:empty;";
    EXPECT_EQ(expected, Call("AfterDestroy", {wrapper}));
}

TEST_F(RigidbodyScriptTest, OverlapSphereAtTheCubeReturnsItsCollider)
{
    GameObject* cube = Keep(CreateGameObjectWithComponents("Cube", "Transform", "BoxCollider", nullptr));
    TransformOf(*cube)->SetPosition(Vector3f(3, 0, 0));
    BoxCollider* collider = static_cast<BoxCollider*>(cube->FindComponentOfType(g_BoxColliderClassRecord));
    EXPECT_EQ("1 True BoxCollider 0", Call("OverlapSphereAt", {GetManagedWrapper(collider)}, {3, 0, 0, 0.25f}));
    EXPECT_EQ("0 0", Call("OverlapSphereAt", {GetManagedWrapper(collider)}, {3, 5, 0, 0.25f}));
}
} // namespace RigidbodyBindingsTesting
