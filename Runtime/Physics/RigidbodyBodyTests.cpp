// The rigid body's kit body over the real kit: re-creation when its game object leaves and enters
// the scene (motion, tuning and a pinned mass frame carried over, the colliders back on the new
// body), the deactivation kinds, the contact-report code, the settings that read the kit body,
// the reset of a live body, and the wheel module's calls; a body without colliders moving in the
// scene as any other, gaining its first collider and losing its last with its speed kept.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/PhysicsRuntimeInterface.h"
#include "Runtime/Physics/PhysicsSimulation.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Testing/PhysicsWorldTest.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
class RigidbodyBodyTest : public PhysicsWorldTest
{
protected:
    void SetUp() override
    {
        PhysicsWorldTest::SetUp();
        m_Manager->SetGravity(Vector3f(0, 0, 0));
    }
    Rigidbody* Body(const char* name, const char* collider = "BoxCollider")
    {
        GameObject* gameObject = Keep(CreateGameObjectWithComponents(name, "Transform", collider, "Rigidbody", nullptr));
        return static_cast<Rigidbody*>(gameObject->FindComponentOfType(g_RigidbodyClassRecord));
    }
    static Collider* ColliderOf(Rigidbody& body)
    {
        return static_cast<Collider*>(body.GetGameObject()->FindComponentOfType(g_ColliderClassRecord));
    }
    static void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-5f)
    {
        EXPECT_NEAR(expected.x, actual.x, tolerance);
        EXPECT_NEAR(expected.y, actual.y, tolerance);
        EXPECT_NEAR(expected.z, actual.z, tolerance);
    }
};

TEST_F(RigidbodyBodyTest, ReactivatingAMovingBodyKeepsItsMotionTuningAndPinnedMassFrame)
{
    Rigidbody* body = Body("Moving");
    body->SetVelocity(Vector3f(1, 2, 3));
    body->SetAngularVelocity(Vector3f(0.5f, -0.25f, 0.125f));
    body->SetSolverIterations(17);
    body->SetSolverVelocityIterations(9);
    body->SetSleepThreshold(0.25f);
    body->SetMaxAngularVelocity(3.5f);
    body->SetMaxDepenetrationVelocity(2.5f);
    body->SetCenterOfMass(Vector3f(0, 0.25f, 0));
    body->SetInertiaTensor(Vector3f(2, 3, 4));
    GameObject* gameObject = body->GetGameObject();

    gameObject->SetActive(false);
    ASSERT_NE(nullptr, body->GetActor());
    EXPECT_FALSE(body->IsInScene());
    EXPECT_EQ(nullptr, ColliderOf(*body)->GetShape());
    gameObject->SetActive(true);

    PhysicsKit::KitRigidDynamic* after = body->GetActor();
    ASSERT_NE(nullptr, after);
    EXPECT_TRUE(body->IsInScene());
    EXPECT_NE(nullptr, after->getScene());
    ExpectNear(Vector3f(1, 2, 3), body->GetVelocity());
    ExpectNear(Vector3f(0.5f, -0.25f, 0.125f), body->GetAngularVelocity());
    EXPECT_EQ(17, body->GetSolverIterations());
    EXPECT_EQ(9, body->GetSolverVelocityIterations());
    EXPECT_FLOAT_EQ(0.25f, body->GetSleepThreshold());
    EXPECT_FLOAT_EQ(3.5f, body->GetMaxAngularVelocity());
    EXPECT_FLOAT_EQ(2.5f, body->GetMaxDepenetrationVelocity());
    ExpectNear(Vector3f(0, 0.25f, 0), body->GetCenterOfMass());
    ExpectNear(Vector3f(2, 3, 4), body->GetInertiaTensor());
    // The collider is back, on the new body.
    ASSERT_NE(nullptr, ColliderOf(*body)->GetShape());
    EXPECT_EQ(after, ColliderOf(*body)->GetShape()->getActor());
}

TEST_F(RigidbodyBodyTest, AReactivatedBodyLosesOnlyItsFrozenVelocityComponents)
{
    Rigidbody* body = Body("Frozen");
    body->SetVelocity(Vector3f(1, 2, 3));
    body->SetAngularVelocity(Vector3f(4, 5, 6));
    body->GetGameObject()->SetActive(false);
    // Frozen while away: the setter's own zeroing cannot have done it.
    body->SetConstraints(2 | 64);
    body->GetGameObject()->SetActive(true);
    ExpectNear(Vector3f(0, 2, 3), body->GetVelocity());
    const Vector3f spin = body->GetAngularVelocity();
    EXPECT_NEAR(4.0f, spin.x, 1e-4f);
    EXPECT_NEAR(5.0f, spin.y, 1e-4f);
    EXPECT_NEAR(0.0f, spin.z, 1e-4f);
}

TEST_F(RigidbodyBodyTest, OnlyTheDestructionKindLeavesTheBodyWhereItIs)
{
    struct Case
    {
        int kind;
        bool newBody;
    };
    const Case cases[] = {{0, true}, {1, true}, {2, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        Rigidbody* body = Body("Deactivated");
        body->SetVelocity(Vector3f(0, 0, 7));
        PhysicsKit::KitRigidDynamic* before = body->GetActor();
        body->Deactivate(c.kind);
        EXPECT_EQ(c.newBody, before != body->GetActor());
        EXPECT_EQ(!c.newBody, body->IsInScene());
        EXPECT_NEAR(7.0f, body->GetVelocity().z, 1e-5f);
        // Out of the depth lists either way.
        EXPECT_EQ(-1, body->depthIndex);
    }
}

TEST_F(RigidbodyBodyTest, RemovingTheBodyAloneLeavesItsCollidersOnAStaticActor)
{
    Rigidbody* body = Body("Unbodied");
    Collider* collider = ColliderOf(*body);
    DestroyObjectWithRules(body, true);
    ASSERT_NE(nullptr, collider->GetShape());
    EXPECT_EQ(PhysicsKit::kActorRigidStatic, collider->GetShape()->getActor()->getType());
    EXPECT_NE(nullptr, collider->GetShape()->getActor()->getScene());
}

TEST_F(RigidbodyBodyTest, TheContactReportCodeFollowsTheHandledMessagesAndKeepsTheLayer)
{
    struct Case
    {
        uint32_t mask;
        uint32_t report;
    };
    const Case cases[] = {{3, 0x21C}, {1, 0x21C}, {2, 0x214}, {0, 0}, {0x200, 0}, {0x202, 0x214}};
    Rigidbody* body = Body("Reporting");
    body->GetGameObject()->SetLayer(9);
    PhysicsKit::KitShape* shape = ColliderOf(*body)->GetShape();
    ASSERT_NE(nullptr, shape);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mask);
        PhysicsKit::KitFilterData data = shape->getSimulationFilterData();
        data.word0 = 0xFFFF0000u | 9u;
        shape->setSimulationFilterData(data);
        body->UpdateContactReporting(c.mask);
        EXPECT_EQ((c.report << 8) | 9u, shape->getSimulationFilterData().word0);
    }
}

TEST_F(RigidbodyBodyTest, SettingsReadTheKitBodyAndKinematicStateTogglesOnlyOnChange)
{
    Rigidbody* body = Body("Settings");
    body->SetDrag(0.75f);
    body->SetAngularDrag(0.5f);
    body->SetUseGravity(false);
    EXPECT_FLOAT_EQ(0.75f, body->GetActor()->getLinearDamping());
    EXPECT_FLOAT_EQ(0.5f, body->GetAngularDrag());
    EXPECT_TRUE(body->GetActor()->isGravityDisabled());
    EXPECT_FALSE(body->GetUseGravity());
    // Drags read back as set, whatever the float, and say nothing.
    {
        LogCapture log;
        for (float drag : {-1.0f, -INFINITY, INFINITY, 1e30f, 0.0f})
        {
            body->SetDrag(drag);
            body->SetAngularDrag(drag);
            EXPECT_EQ(drag, body->GetDrag());
            EXPECT_EQ(drag, body->GetAngularDrag());
        }
        body->SetDrag(std::nanf(""));
        body->SetAngularDrag(std::nanf(""));
        EXPECT_TRUE(std::isnan(body->GetDrag()));
        EXPECT_TRUE(std::isnan(body->GetAngularDrag()));
        EXPECT_TRUE(log.Entries().empty());
    }

    body->SetIsKinematic(true);
    EXPECT_TRUE(body->IsKinematic());
    EXPECT_NE(0u, body->GetActor()->getRigidBodyFlags() & PhysicsKit::kRigidBodyKinematic);
    body->poseFlags = kPoseKinematicTargetPending;
    // The kit state already matches: the field is stored and nothing else changes.
    body->SetIsKinematic(true);
    EXPECT_EQ(kPoseKinematicTargetPending, body->poseFlags);
    body->SetIsKinematic(false);
    EXPECT_EQ(0u, body->poseFlags);
    EXPECT_EQ(0u, body->GetActor()->getRigidBodyFlags() & PhysicsKit::kRigidBodyKinematic);
    EXPECT_FALSE(body->IsSleeping());
}

TEST_F(RigidbodyBodyTest, ResettingALiveBodyReachesTheKit)
{
    Rigidbody* body = Body("Reset");
    body->SetMass(5.0f);
    body->SetDrag(2.0f);
    body->SetAngularDrag(3.0f);
    body->SetConstraints(112);
    body->SetIsKinematic(true);
    body->SetUseGravity(false);
    body->SetCollisionDetectionMode(2);
    body->SetInterpolation(1);
    body->ResetToDefaults();
    EXPECT_FLOAT_EQ(1.0f, body->GetActor()->getMass());
    EXPECT_FLOAT_EQ(0.0f, body->GetActor()->getLinearDamping());
    EXPECT_FLOAT_EQ(0.05f, body->GetActor()->getAngularDamping());
    EXPECT_EQ(0, body->GetConstraints());
    EXPECT_GT(body->GetInertiaTensor().x, 0.0f);
    EXPECT_FALSE(body->IsKinematic());
    EXPECT_FALSE(body->GetActor()->isGravityDisabled());
    EXPECT_EQ(0, body->GetCollisionDetectionMode());
    EXPECT_EQ(0, body->GetInterpolation());
}

TEST_F(RigidbodyBodyTest, AnInterpolationRecordExistsOnlyInTheScene)
{
    Rigidbody* body = Body("Smooth");
    body->GetGameObject()->SetActive(false);
    body->SetInterpolation(1);
    EXPECT_EQ(1, body->GetInterpolation());
    EXPECT_FALSE(body->interpolationLinked);
    body->GetGameObject()->SetActive(true);
    EXPECT_TRUE(body->interpolationLinked);
    // Nothing to blend from before the first step.
    EXPECT_TRUE(body->skipInterpolation);
    body->SetInterpolation(0);
    EXPECT_FALSE(body->interpolationLinked);
}

// The wheel module as a body sees it: what it was told, and three slots with slot 1 free.
class RecordingWheelModule final : public PhysicsRuntimeInterface, public PhysicsKit::KitVehicleWheels
{
public:
    bool HasVehicles() override { return true; }
    void ClearWheelContactsWithCollider(Collider&) override {}
    void SimulateVehicles(float) override {}
    void UpdateVehicleSprungMasses(PhysicsKit::KitVehicleWheels& vehicle, float mass) override
    {
        EXPECT_EQ(static_cast<PhysicsKit::KitVehicleWheels*>(this), &vehicle);
        masses.push_back(mass);
    }
    Collider* GetWheelCollider(PhysicsKit::KitVehicleWheels&, uint32_t slot) override
    {
        slotsAsked.push_back(slot);
        return slot < wheels.size() ? wheels[slot] : nullptr;
    }
    void FlagVehicleChanged(uint32_t index) override { flagged.push_back(index); }
    void InitializeVehicleSDK() override {}
    void CreateVehicleSceneData() override {}
    void ReleaseVehicleSceneData() override {}
    void CleanupVehicleSDK() override {}
    uint32_t getNbWheelSlots() const override { return 3; }

    std::vector<float> masses;
    std::vector<uint32_t> slotsAsked;
    std::vector<uint32_t> flagged;
    std::vector<Collider*> wheels;
};

TEST_F(RigidbodyBodyTest, TheWheelModuleHearsOfMassesNewShapesAndIsAskedForEveryWheelSlot)
{
    RecordingWheelModule wheels;
    SetPhysicsRuntimeInterface(&wheels);
    Rigidbody* body = Body("Car");
    // A sphere on a child stands in for a wheel in slot 2.
    GameObject* wheelObject = CreateGameObjectWithComponents("Wheel", "Transform", "SphereCollider", nullptr);
    TransformOf(*wheelObject)->SetParent(TransformOf(*body->GetGameObject()), KeepWorldPose);
    Collider* wheel = static_cast<Collider*>(wheelObject->FindComponentOfType(g_ColliderClassRecord));
    wheels.wheels = {nullptr, nullptr, wheel};

    body->SetMass(3.0f);
    EXPECT_TRUE(wheels.masses.empty());
    body->vehicle = &wheels;
    body->vehicleIndex = 4;
    body->SetMass(2e9f);
    ASSERT_FALSE(wheels.masses.empty());
    EXPECT_EQ(1e9f, wheels.masses.back());
    body->SetCenterOfMass(Vector3f(0, -0.5f, 0));
    EXPECT_EQ(1e9f, wheels.masses.back());
    body->NotifyVehicle();
    EXPECT_EQ(std::vector<uint32_t>{4}, wheels.flagged);

    body->GetGameObject()->SetActive(false);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), wheels.slotsAsked);
    body->vehicle = nullptr;
    body->vehicleIndex = -1;
    SetPhysicsRuntimeInterface(nullptr);
}

TEST_F(RigidbodyBodyTest, ACarriedOverTensorThatIsNotPositiveIsRefusedWithTheKitsKept)
{
    Rigidbody* body = Body("Flat");
    const Vector3f shapes = body->GetInertiaTensor();
    {
        LogCapture log;
        body->SetInertiaTensor(Vector3f(1, 0, 1));
        ASSERT_EQ(1, log.Count("Inertia tensor must be larger then zero in all coordinates."));
        EXPECT_EQ(body->GetInstanceID(), log.Entries()[0].instanceID);
    }
    ExpectNear(shapes, body->GetInertiaTensor());
    EXPECT_FALSE(body->HasImplicitInertiaTensor());
    // Pinned all the same: a new mass keeps the old tensor and reaches the kit directly.
    body->SetMass(8.0f);
    ExpectNear(shapes, body->GetInertiaTensor());
    EXPECT_FLOAT_EQ(8.0f, body->GetActor()->getMass());
    body->ResetInertiaTensor();
    ExpectNear(shapes * 8.0f, body->GetInertiaTensor(), 1e-4f);
}
} // namespace

namespace
{
// Bodies under the default gravity of 9.81 down, over a floor whose top is y 0, stepped 0.02 s at
// a time. The kit steps semi-implicitly in single precision: after n steps from rest a body has
// gone a dt^2 n (n + 1) / 2 and moves at a dt n; each step rounds the speed and the position once
// each, so n units in the last place of the largest height bound what n steps add up to.
class ColliderlessBodyTest : public PhysicsWorldTest
{
protected:
    static constexpr float kStep = 0.02f;
    static constexpr float kGravity = 9.81f;

    void SetUp() override
    {
        PhysicsWorldTest::SetUp();
        GameObject* floor = Keep(CreateGameObjectWithComponents("Floor", "Transform", "BoxCollider", nullptr));
        TransformOf(*floor)->SetPosition(Vector3f(0, -0.5f, 0));
        TransformOf(*floor)->SetLocalScale(Vector3f(40, 1, 40));
    }
    Rigidbody* BodyAt(const char* name, const Vector3f& position, const char* collider = nullptr)
    {
        GameObject* gameObject = Keep(CreateGameObjectWithComponents(name, "Transform", "Rigidbody", collider, nullptr));
        TransformOf(*gameObject)->SetPosition(position);
        return static_cast<Rigidbody*>(gameObject->FindComponentOfType(g_RigidbodyClassRecord));
    }
    static Vector3f PositionOf(const Rigidbody& body) { return TransformOf(*body.GetGameObject())->GetPosition(); }
    static void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
            PhysicsFixedStep(kStep);
    }
    static float Fallen(float acceleration, int steps)
    {
        return acceleration * kStep * kStep * static_cast<float>(steps * (steps + 1) / 2);
    }
    static float Rounding(float largest, int steps)
    {
        return static_cast<float>(steps) * (std::nextafter(largest, 2.0f * largest) - largest);
    }
};

TEST_F(ColliderlessBodyTest, ABodyWithoutCollidersFallsThroughTheFloorByTheStepsArithmetic)
{
    Rigidbody* body = BodyAt("Dropped", Vector3f(0, 10, 0));
    ASSERT_TRUE(body->IsInScene());
    EXPECT_EQ(0u, body->GetActor()->getNbShapes());
    EXPECT_FLOAT_EQ(1.0f, body->GetActor()->getMass());
    Steps(50);
    EXPECT_NEAR(10.0f - Fallen(kGravity, 50), PositionOf(*body).y, Rounding(10.0f, 50));
    EXPECT_NEAR(-kGravity * kStep * 50, body->GetVelocity().y, Rounding(10.0f, 50));
    EXPECT_FALSE(body->IsSleeping());
    // 50 steps more take it through the floor at y 0 without a touch: to 10 - 19.8.
    Steps(50);
    EXPECT_NEAR(10.0f - Fallen(kGravity, 100), PositionOf(*body).y, Rounding(16.0f, 100));

    // Without gravity it stays where it is.
    Rigidbody* floating = BodyAt("Floating", Vector3f(10, 10, 0));
    floating->SetUseGravity(false);
    Steps(50);
    EXPECT_EQ(10.0f, PositionOf(*floating).y);
}

// A parent body without colliders, falling, gains a collider on a child: the collider joins the
// parent's body, which keeps its speed and lands on the floor, the unit box's centre 0.5 above it
// (resting, it sinks in a step no more than gravity's g dt^2 = 0.0039 before the contact lifts it).
TEST_F(ColliderlessBodyTest, AChildColliderAddedLaterJoinsTheFallingBodyWhichKeepsItsSpeedAndLands)
{
    Rigidbody* body = BodyAt("Parent", Vector3f(0, 10, 0));
    Steps(20);
    const Vector3f speed = body->GetVelocity();
    EXPECT_NEAR(-kGravity * kStep * 20, speed.y, Rounding(4.0f, 20));
    GameObject* child = CreateGameObjectWithComponents("Child", "Transform", "BoxCollider", nullptr);
    ASSERT_TRUE(TransformOf(*child)->SetParent(TransformOf(*body->GetGameObject()), KeepLocalPose));
    Collider* box = static_cast<Collider*>(child->FindComponentOfType(g_ColliderClassRecord));
    ASSERT_NE(nullptr, box->GetShape());
    EXPECT_EQ(body, box->GetAttachedRigidbody());
    EXPECT_EQ(speed.y, body->GetVelocity().y);
    Steps(100);
    EXPECT_NEAR(0.5f, PositionOf(*body).y, 0.0039f);
    EXPECT_NEAR(0.0f, body->GetVelocity().y, 0.2f);
}

// A falling body whose last collider goes keeps its speed and falls on through the floor as a body
// without colliders does, to where the 100 steps' arithmetic puts it, 9.8 below the floor.
TEST_F(ColliderlessBodyTest, ABodyLosingItsLastColliderKeepsItsSpeedAndFallsThroughTheFloor)
{
    Rigidbody* body = BodyAt("Losing", Vector3f(0, 10, 0), "BoxCollider");
    Steps(20);
    const Vector3f speed = body->GetVelocity();
    EXPECT_NEAR(-kGravity * kStep * 20, speed.y, Rounding(4.0f, 20));
    DestroyObjectWithRules(body->GetGameObject()->FindComponentOfType(g_ColliderClassRecord), true);
    EXPECT_EQ(0u, body->GetActor()->getNbShapes());
    EXPECT_EQ(speed.y, body->GetVelocity().y);
    Steps(80);
    EXPECT_NEAR(10.0f - Fallen(kGravity, 100), PositionOf(*body).y, Rounding(16.0f, 100));
    EXPECT_NEAR(-kGravity * kStep * 100, body->GetVelocity().y, Rounding(16.0f, 100));
}

// Without gravity: a force of 2 each step goes 2 dt^2 n (n + 1) / 2, a set speed of 3 goes 3 dt n.
TEST_F(ColliderlessBodyTest, AForceOrASetSpeedMovesABodyWithoutColliders)
{
    Rigidbody* pushed = BodyAt("Pushed", Vector3f(0, 10, 0));
    Rigidbody* thrown = BodyAt("Thrown", Vector3f(10, 10, 0));
    pushed->SetUseGravity(false);
    thrown->SetUseGravity(false);
    thrown->SetVelocity(Vector3f(0, 0, 3));
    for (int step = 0; step < 50; ++step)
    {
        pushed->AddForce(Vector3f(2, 0, 0), 0);
        Steps(1);
    }
    EXPECT_NEAR(Fallen(2.0f, 50), PositionOf(*pushed).x, Rounding(10.0f, 50));
    EXPECT_NEAR(2.0f * kStep * 50, pushed->GetVelocity().x, Rounding(10.0f, 50));
    EXPECT_NEAR(3.0f * kStep * 50, PositionOf(*thrown).z, Rounding(10.0f, 50));
    EXPECT_EQ(10.0f, PositionOf(*thrown).x);
}

// A hinge about z to the world, its anchor 1 to the body's left: the body without colliders swings
// down under gravity, passing below the pivot's height, and keeps its distance to the pivot (to two
// percent: the solver lets a joint stretch a little at speed).
TEST_F(ColliderlessBodyTest, AHingeSwingsABodyWithoutCollidersAtItsLength)
{
    GameObject* bob = Keep(CreateGameObjectWithComponents("Bob", "Transform", nullptr));
    TransformOf(*bob)->SetPosition(Vector3f(1, 10, 0));
    std::string error;
    HingeJoint* hinge = static_cast<HingeJoint*>(AddComponentByName(*bob, "HingeJoint", &error));
    ASSERT_NE(nullptr, hinge) << error;
    hinge->SetAnchor(Vector3f(-1, 0, 0));
    hinge->SetAxis(Vector3f(0, 0, 1));
    const Vector3f pivot(0, 10, 0);
    float lowest = 10.0f;
    for (int step = 0; step < 60; ++step)
    {
        Steps(1);
        const Vector3f at = TransformOf(*bob)->GetPosition();
        lowest = std::min(lowest, at.y);
        ASSERT_NEAR(1.0f, Magnitude(at - pivot), 0.02f) << step;
    }
    EXPECT_LT(lowest, 9.5f);
}
} // namespace
