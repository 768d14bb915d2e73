// A rigid body's motion, mass frame and pose over the real kit: velocities without their frozen
// components, the freeze constraints under pushes, solver tuning clamps, forces at points and
// explosions, bounds and point velocities, pinned and computed mass frames, and the pose setters
// with their unit-rotation check, kinematic targets and transform changes.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/RootMotionData.h"
#include "Runtime/Physics/PhysicsSimulation.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Testing/PhysicsWorldTest.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
class RigidbodyMotionTest : public PhysicsWorldTest
{
protected:
    void SetUp() override
    {
        PhysicsWorldTest::SetUp();
        m_Manager->SetGravity(Vector3f(0, 0, 0));
    }
    Rigidbody* Body(const char* name, const Vector3f& position, const char* collider = "BoxCollider")
    {
        GameObject* gameObject = Keep(CreateGameObjectWithComponents(name, "Transform", collider, "Rigidbody", nullptr));
        TransformOf(*gameObject)->SetPosition(position);
        return static_cast<Rigidbody*>(gameObject->FindComponentOfType(g_RigidbodyClassRecord));
    }
    static void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-4f)
    {
        EXPECT_NEAR(expected.x, actual.x, tolerance);
        EXPECT_NEAR(expected.y, actual.y, tolerance);
        EXPECT_NEAR(expected.z, actual.z, tolerance);
    }
    static constexpr float kHalf = 0.70710678f;
};

TEST_F(RigidbodyMotionTest, VelocitySettersDropTheFrozenComponents)
{
    struct Case
    {
        int32_t constraints;
        Vector3f linear;
        Vector3f angular;
    };
    const Case cases[] = {
        {2 | 8, Vector3f(0, 2, 0), Vector3f(1, 2, 3)},
        {4, Vector3f(1, 0, 3), Vector3f(1, 2, 3)},
        {16 | 64, Vector3f(1, 2, 3), Vector3f(0, 2, 0)},
        {0, Vector3f(1, 2, 3), Vector3f(1, 2, 3)},
    };
    float apart = 0.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.constraints);
        apart += 10.0f;
        // No shapes: a frozen rotation keeps no inertia that would change the spin the kit reports.
        GameObject* gameObject = Keep(CreateGameObjectWithComponents("Free", "Transform", "Rigidbody", nullptr));
        TransformOf(*gameObject)->SetPosition(Vector3f(apart, 0, 0));
        Rigidbody* body = static_cast<Rigidbody*>(gameObject->FindComponentOfType(g_RigidbodyClassRecord));
        body->SetConstraints(c.constraints);
        body->SetVelocity(Vector3f(1, 2, 3));
        body->SetAngularVelocity(Vector3f(1, 2, 3));
        ExpectNear(c.linear, body->GetVelocity());
        ExpectNear(c.angular, body->GetAngularVelocity());
    }
}

TEST_F(RigidbodyMotionTest, FrozenAxesHoldUnderPushesAndTorques)
{
    Rigidbody* slider = Body("Slider", Vector3f(0, 0, 0));
    slider->SetConstraints(2 | 8);
    Rigidbody* spinner = Body("Spinner", Vector3f(10, 0, 0));
    spinner->SetConstraints(112);
    for (int step = 0; step < 100; ++step)
    {
        slider->AddForce(Vector3f(5, 3, -5), 0);
        spinner->AddTorque(Vector3f(2, -3, 1), 0);
        PhysicsFixedStep(0.02f);
    }
    const Vector3f position = TransformOf(*slider->GetGameObject())->GetPosition();
    EXPECT_NEAR(0.0f, position.x, 1e-5f);
    EXPECT_NEAR(0.0f, position.z, 1e-5f);
    // The free axis moved.
    EXPECT_GT(position.y, 1.0f);
    const Quaternionf rotation = TransformOf(*spinner->GetGameObject())->GetRotation();
    EXPECT_NEAR(1.0f, std::fabs(rotation.w), 1e-5f);
}

TEST_F(RigidbodyMotionTest, SolverIterationSettersClampAndKeepTheOtherCount)
{
    struct Case
    {
        int32_t value;
        int32_t stored;
    };
    const Case cases[] = {{0, 1}, {-5, 1}, {1000, 255}, {255, 255}, {12, 12}};
    Rigidbody* body = Body("Tuned", Vector3f(0, 0, 0));
    body->SetSolverVelocityIterations(3);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        body->SetSolverIterations(c.value);
        EXPECT_EQ(c.stored, body->GetSolverIterations());
        EXPECT_EQ(3, body->GetSolverVelocityIterations());
    }
    body->SetSolverVelocityIterations(1000);
    EXPECT_EQ(255, body->GetSolverVelocityIterations());
    EXPECT_EQ(12, body->GetSolverIterations());
}

TEST_F(RigidbodyMotionTest, ForcesAwayFromTheCentreTurnTheBodyAndScaleByTheStoredMass)
{
    Rigidbody* body = Body("Lever", Vector3f(0, 0, 0));
    body->SetMass(2.0f);
    // A velocity change at (0, 1, 0) pushing +x: the stored mass scales it to an impulse of 2.
    body->AddForceAtPosition(Vector3f(1, 0, 0), Vector3f(0, 1, 0), 2);
    PhysicsFixedStep(0.02f);
    ExpectNear(Vector3f(1, 0, 0), body->GetVelocity());
    // Arm (0, 1, 0) x force (2, 0, 0) turns about -z.
    EXPECT_LT(body->GetAngularVelocity().z, -0.1f);
    EXPECT_NEAR(0.0f, body->GetAngularVelocity().x, 1e-5f);

    // A relative force acts at the centre of mass: no turn, along the body's own axis.
    Rigidbody* turned = Body("Turned", Vector3f(10, 0, 0));
    TransformOf(*turned->GetGameObject())->SetRotation(Quaternionf(0, kHalf, 0, kHalf));
    turned->SetCenterOfMass(Vector3f(0, 0.3f, 0));
    turned->AddRelativeForce(Vector3f(0, 0, 1), 1);
    PhysicsFixedStep(0.02f);
    ExpectNear(Vector3f(1, 0, 0), turned->GetVelocity());
    ExpectNear(Vector3f(0, 0, 0), turned->GetAngularVelocity());
}

TEST_F(RigidbodyMotionTest, ExplosionsPushFromTheSourceWithALinearFalloff)
{
    struct Case
    {
        const char* what;
        Vector3f explosion;
        float radius;
        float upwards;
        Vector3f velocity;
    };
    // Unit boxes at the origin of mass 1; impulses of 10.
    const Case cases[] = {
        // 1.5 from the face at x -0.5 within radius 3: half the force, along +x.
        {"falloff", Vector3f(-2, 0, 0), 3.0f, 0.0f, Vector3f(5, 0, 0)},
        {"beyond the radius", Vector3f(-5, 0, 0), 3.0f, 0.0f, Vector3f(0, 0, 0)},
        {"no radius", Vector3f(-50, 0, 0), 0.0f, 0.0f, Vector3f(10, 0, 0)},
        // Inside the bounds: along centre - source, unnormalised (0.2 long).
        {"inside", Vector3f(0, -0.2f, 0), 0.0f, 0.0f, Vector3f(0, 2, 0)},
        // The source lowered by 1 puts it below the box: the push gains an upward part.
        {"upwards", Vector3f(-2, 0, 0), 0.0f, 1.0f, Vector3f(1.5f, 0.5f, 0) * (10.0f / std::sqrt(2.5f))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Rigidbody* body = Body("Exploded", Vector3f(0, 0, 0));
        body->AddExplosionForce(10.0f, c.explosion, c.radius, c.upwards, 1);
        PhysicsFixedStep(0.02f);
        ExpectNear(c.velocity, body->GetVelocity(), 1e-3f);
        DestroyObjectWithRules(body->GetGameObject(), true);
        m_Objects.erase(m_Objects.begin());
    }
}

TEST_F(RigidbodyMotionTest, BoundsAndPointVelocitiesUseTheBodysShapesAndUnrotatedOffsets)
{
    GameObject* bare = Keep(CreateGameObjectWithComponents("Bare", "Transform", "Rigidbody", nullptr));
    TransformOf(*bare)->SetPosition(Vector3f(3, 4, 5));
    Rigidbody* shapeless = static_cast<Rigidbody*>(bare->FindComponentOfType(g_RigidbodyClassRecord));
    float squared = 0.0f;
    ExpectNear(Vector3f(3, 4, 5), shapeless->ClosestPointOnBounds(Vector3f(3, 4, 7), &squared));
    EXPECT_NEAR(4.0f, squared, 1e-4f);

    Rigidbody* body = Body("Boxed", Vector3f(0, 0, 0));
    ExpectNear(Vector3f(0.5f, 0.2f, -0.5f), body->ClosestPointOnBounds(Vector3f(3, 0.2f, -9)));
    ExpectNear(Vector3f(0.1f, 0.2f, 0.3f), body->ClosestPointOnBounds(Vector3f(0.1f, 0.2f, 0.3f)));

    // Turned 90 degrees about z and spinning about z: a relative offset (1, 0, 0) is not rotated.
    TransformOf(*body->GetGameObject())->SetRotation(Quaternionf(0, 0, kHalf, kHalf));
    body->SetAngularVelocity(Vector3f(0, 0, 2));
    body->SetVelocity(Vector3f(0, 0, 1));
    ExpectNear(Vector3f(0, 2, 1), body->GetRelativePointVelocity(Vector3f(1, 0, 0)));
    ExpectNear(Vector3f(-2, 0, 1), body->GetPointVelocity(Vector3f(0, 1, 0)));
}

TEST_F(RigidbodyMotionTest, SleepAndWakeFollowTheKit)
{
    Rigidbody* body = Body("Sleeper", Vector3f(0, 0, 0));
    body->SetVelocity(Vector3f(1, 0, 0));
    body->Sleep();
    EXPECT_TRUE(body->IsSleeping());
    ExpectNear(Vector3f(0, 0, 0), body->GetVelocity());
    body->WakeUp();
    EXPECT_FALSE(body->IsSleeping());
    // A kinematic body is never woken by the rigid body.
    body->Sleep();
    body->SetIsKinematic(true);
    body->WakeUp();
    EXPECT_TRUE(body->IsKinematic());
}

TEST_F(RigidbodyMotionTest, MassFramesFollowTheShapesUnlessPinned)
{
    // Only a trigger: no shape to measure.
    GameObject* triggerObject = Keep(CreateGameObjectWithComponents("Trigger", "Transform", "BoxCollider", nullptr));
    static_cast<Collider*>(triggerObject->FindComponentOfType(g_ColliderClassRecord))->SetIsTrigger(true);
    AddComponentsByName(*triggerObject, "Rigidbody", nullptr);
    Rigidbody* trigger = static_cast<Rigidbody*>(triggerObject->FindComponentOfType(g_RigidbodyClassRecord));
    trigger->SetMass(3.0f);
    ExpectNear(Vector3f(0, 0, 0), trigger->GetCenterOfMass());
    ExpectNear(Vector3f(1, 1, 1), trigger->GetInertiaTensor());
    EXPECT_FLOAT_EQ(3.0f, trigger->GetActor()->getMass());

    // A pinned centre survives a new collider; the tensor still follows the shapes.
    Rigidbody* body = Body("Pinned", Vector3f(10, 0, 0));
    body->SetCenterOfMass(Vector3f(0, 2, 0));
    const Vector3f oneBox = body->GetInertiaTensor();
    GameObject* child = CreateGameObjectWithComponents("Child", "Transform", "BoxCollider", nullptr);
    TransformOf(*child)->SetParent(TransformOf(*body->GetGameObject()), KeepLocalPose);
    TransformOf(*child)->SetLocalPosition(Vector3f(0, -1, 0));
    ExpectNear(Vector3f(0, 2, 0), body->GetCenterOfMass());
    EXPECT_GT(body->GetInertiaTensor().x, oneBox.x * 1.5f);
    body->ResetCenterOfMass();
    ExpectNear(Vector3f(0, -0.5f, 0), body->GetCenterOfMass());

    // A pinned tensor stays through a mass change that reaches the kit directly.
    body->SetInertiaTensor(Vector3f(2, 3, 4));
    body->SetMass(7.0f);
    ExpectNear(Vector3f(2, 3, 4), body->GetInertiaTensor());
    EXPECT_FLOAT_EQ(7.0f, body->GetActor()->getMass());
    const Quaternionf turn(0, 0, kHalf, kHalf);
    body->SetInertiaTensorRotation(turn);
    body->SetMass(6.0f);
    EXPECT_NEAR(kHalf, body->GetInertiaTensorRotation().z, 1e-5f);

    // Density changes the kit's mass but not the stored one, which the next update brings back.
    Rigidbody* dense = Body("Dense", Vector3f(20, 0, 0));
    dense->SetMass(2.0f);
    dense->SetDensity(10.0f);
    EXPECT_NEAR(10.0f, dense->GetActor()->getMass(), 1e-4f);
    EXPECT_EQ(2.0f, dense->GetMass());
    dense->UpdateMassDistribution();
    EXPECT_FLOAT_EQ(2.0f, dense->GetActor()->getMass());

    // A kinematic body's mass reaches the kit without a recomputation.
    dense->SetCenterOfMass(Vector3f(0, 0, 0));
    dense->ResetCenterOfMass();
    dense->SetIsKinematic(true);
    dense->GetActor()->setCMassLocalPose(PhysicsKit::KitPose(Vector3f(0, 0.5f, 0), Quaternionf(0, 0, 0, 1)));
    dense->SetMass(9.0f);
    EXPECT_FLOAT_EQ(9.0f, dense->GetActor()->getMass());
    ExpectNear(Vector3f(0, 0.5f, 0), dense->GetCenterOfMass());
}

TEST_F(RigidbodyMotionTest, RotationsMustBeFiniteAndOfUnitLength)
{
    struct Case
    {
        Quaternionf rotation;
        bool taken;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {Quaternionf(0, 0, 0, 1.005f), true},
        {Quaternionf(0, 0, 0, 1.02f), false},
        {Quaternionf(0, 0, 0, 0.98f), false},
        {Quaternionf(nan, 0, 0, 1), false},
        {Quaternionf(0, std::numeric_limits<float>::infinity(), 0, 1), false},
        {Quaternionf(0, kHalf, 0, kHalf), true},
    };
    const char* message = "Rotation quaternions must be unit length.";
    Rigidbody* body = Body("Turned", Vector3f(0, 0, 0));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rotation.w);
        for (int move = 0; move < 2; ++move)
        {
            body->SetRotation(Quaternionf(1, 0, 0, 0));
            LogCapture log;
            if (move == 0)
                body->SetRotation(c.rotation);
            else
                body->MoveRotation(c.rotation);
            EXPECT_EQ(c.taken ? 0 : 1, log.Count(message));
            // Taken rotations reach the kit normalised.
            EXPECT_NEAR(c.taken ? Normalize(c.rotation).w : 0.0f, body->GetRotation().w, 1e-6f);
            if (!c.taken)
            {
                EXPECT_EQ(body->GetInstanceID(), log.Entries()[0].instanceID);
            }
        }
    }
}

TEST_F(RigidbodyMotionTest, KinematicPosesGoToTheTargetAndTransformMovesStopTheWriteBack)
{
    Rigidbody* body = Body("Kinematic", Vector3f(0, 0, 0));
    body->SetIsKinematic(true);
    PhysicsKit::KitPose target;

    body->SetPosition(Vector3f(1, 2, 3));
    ASSERT_TRUE(body->GetActor()->getKinematicTarget(target));
    ExpectNear(Vector3f(1, 2, 3), target.p);
    ExpectNear(Vector3f(1, 2, 3), body->GetPosition());

    // A move only sets the target.
    body->MovePosition(Vector3f(4, 5, 6));
    ASSERT_TRUE(body->GetActor()->getKinematicTarget(target));
    ExpectNear(Vector3f(4, 5, 6), target.p);
    ExpectNear(Vector3f(1, 2, 3), body->GetPosition());
    PhysicsFixedStep(0.02f);
    ExpectNear(Vector3f(4, 5, 6), TransformOf(*body->GetGameObject())->GetPosition());

    // An animated transform change sets only the target, and the step stops writing back.
    Transform* transform = TransformOf(*body->GetGameObject());
    transform->SetPositionWithoutNotification(Vector3f(7, 7, 7));
    body->OnTransformChanged(1 | 2 | 0x20);
    ASSERT_TRUE(body->GetActor()->getKinematicTarget(target));
    ExpectNear(Vector3f(7, 7, 7), target.p);
    ExpectNear(Vector3f(4, 5, 6), body->GetPosition());
    EXPECT_EQ(kPoseKinematicTargetPending, body->poseFlags);
    transform->SetPositionWithoutNotification(Vector3f(8, 8, 8));
    PhysicsFixedStep(0.02f);
    ExpectNear(Vector3f(8, 8, 8), transform->GetPosition());

    // Out of the scene a move only clears the pending flag.
    body->CreateBody(false);
    body->poseFlags = kPoseKinematicTargetPending;
    const Vector3f before = body->GetPosition();
    body->MovePosition(Vector3f(-1, -1, -1));
    EXPECT_EQ(0u, body->poseFlags);
    EXPECT_FALSE(body->GetActor()->getKinematicTarget(target) && target.p == Vector3f(-1, -1, -1));
    ExpectNear(before, body->GetPosition());
}

TEST_F(RigidbodyMotionTest, TransformChangesDuringTheWriteBackReachOnlySleepingBodies)
{
    Rigidbody* awake = Body("Awake", Vector3f(0, 0, 0));
    Rigidbody* asleep = Body("Asleep", Vector3f(10, 0, 0));
    awake->SetVelocity(Vector3f(1, 0, 0));
    asleep->Sleep();
    Collider::SetTransformMessagesEnabled(false);
    TransformOf(*awake->GetGameObject())->SetPositionWithoutNotification(Vector3f(0, 3, 0));
    TransformOf(*asleep->GetGameObject())->SetPositionWithoutNotification(Vector3f(10, 3, 0));
    awake->OnTransformChanged(1);
    asleep->OnTransformChanged(1);
    Collider::SetTransformMessagesEnabled(true);
    ExpectNear(Vector3f(0, 0, 0), awake->GetPosition());
    ExpectNear(Vector3f(10, 3, 0), asleep->GetPosition());
}

TEST_F(RigidbodyMotionTest, RootMotionMovesKinematicBodiesAndDrivesDynamicOnesByVelocity)
{
    m_Manager->SetGravity(Vector3f(0, -10, 0));
    Rigidbody* kinematic = Body("Kinematic", Vector3f(0, 0, 0));
    kinematic->SetIsKinematic(true);
    RootMotionData motion = {{1, 0, 0}, {0, 0, 0, 1}, 1.0f, false};
    kinematic->OnAnimatorMoveBuiltin(motion);
    EXPECT_TRUE(motion.handled);
    ExpectNear(Vector3f(1, 0, 0), kinematic->GetPosition());
    // A handled record is left alone.
    kinematic->OnAnimatorMoveBuiltin(motion);
    ExpectNear(Vector3f(1, 0, 0), kinematic->GetPosition());

    struct Case
    {
        float weight;
        float verticalVelocity;
    };
    // Without a time manager the inverse delta time is 1: the delta is the velocity. Weight 1 keeps
    // the body's own vertical velocity (and gravity); weight 0 takes the animation's and cancels
    // gravity with a force.
    const Case cases[] = {{1.0f, -0.2f}, {0.0f, 0.5f}};
    float apart = 0.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.weight);
        apart += 10.0f;
        Rigidbody* body = Body("Dynamic", Vector3f(apart, 0, 0));
        body->SetVelocity(Vector3f(0, -0.2f, 0));
        body->GetGameObject()->SetActive(true);
        RootMotionData dynamic = {{2, 0.5f, 0}, {0, 0, 0, 1}, c.weight, false};
        body->OnAnimatorMoveBuiltin(dynamic);
        EXPECT_TRUE(dynamic.handled);
        ExpectNear(Vector3f(2, c.verticalVelocity, 0), body->GetVelocity());
        PhysicsFixedStep(0.02f);
        ExpectNear(Vector3f(2, c.verticalVelocity - c.weight * 0.2f, 0), body->GetVelocity(), 2e-3f);
    }
}
} // namespace

namespace
{
class FallingBoxTest : public PhysicsWorldTest
{
protected:
    // The sample's "Falling Box": the cube at half size with a unit box collider and a body of mass
    // 1 at (0, 2, 0), over the cube's static unit box at the origin, under the default gravity.
    Rigidbody* DropTheBox()
    {
        Keep(CreateGameObjectWithComponents("Cube", "Transform", "BoxCollider", nullptr));
        GameObject* box = Keep(CreateGameObjectWithComponents("Falling Box", "Transform", "BoxCollider", "Rigidbody", nullptr));
        TransformOf(*box)->SetPosition(Vector3f(0, 2, 0));
        TransformOf(*box)->SetLocalScale(Vector3f(0.5f, 0.5f, 0.5f));
        return static_cast<Rigidbody*>(box->FindComponentOfType(g_RigidbodyClassRecord));
    }
};

TEST_F(FallingBoxTest, TheBoxComesToRestOnTheCubeAndFallsAsleep)
{
    Rigidbody* body = DropTheBox();
    for (int step = 0; step < 150; ++step)
        PhysicsFixedStep(0.02f);
    const Vector3f position = TransformOf(*body->GetGameObject())->GetPosition();
    EXPECT_NEAR(0.0f, position.x, 0.01f);
    EXPECT_NEAR(0.75f, position.y, 0.02f);
    EXPECT_NEAR(0.0f, position.z, 0.01f);
    EXPECT_TRUE(body->IsSleeping());
}

TEST_F(FallingBoxTest, AnInterpolatedBoxShowsAFallingHeightThatNeverRisesBetweenSteps)
{
    Rigidbody* body = DropTheBox();
    body->SetInterpolation(1);
    Transform* transform = TransformOf(*body->GetGameObject());
    float previous = transform->GetPosition().y;
    int between = 0;
    // Before it lands: the fall takes about 0.5 seconds.
    for (int step = 0; step < 20; ++step)
    {
        RestoreInterpolatedPoses();
        PhysicsFixedStep(0.02f);
        for (const double elapsed : {0.0, 0.005, 0.01, 0.015, 0.02})
        {
            InterpolateRigidbodies(elapsed, 0.02f);
            const float shown = transform->GetPosition().y;
            EXPECT_LE(shown, previous + 1e-6f) << "step " << step << " at " << elapsed;
            between += shown < previous ? 1 : 0;
            previous = shown;
        }
    }
    // The blend shows poses between the steps, not only the steps' own.
    EXPECT_GT(between, 40);
    EXPECT_LT(previous, 1.5f);
}
} // namespace
