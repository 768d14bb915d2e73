// Actors and their shapes: geometry, poses, offsets, mass and inertia, damping, forces, kinematic
// targets, sleep and wake on writes, detaches, and bodies that have no shapes.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/Testing/KitTestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

using namespace PhysicsKit;
using namespace PhysicsKitTesting;

namespace
{
// A body's shape given a new geometry while it rests on the ground meets the ground with it: a ball
// of radius 0.5 rests at 1.0 on a box whose top is at 0.5, shrunk to a radius of 0.25 it settles at
// 0.75, and grown back it rises to 1.0 again.
TEST_F(KitTest, AShapeGivenANewGeometryWhileTouchingRestsByItsNewSize)
{
    KitScene* scene = MakeScene(m_Inline);
    StaticBox(*scene, At(0, 0, 0), Vector3f(5.0f, 0.5f, 5.0f));
    KitRigidDynamic* body = m_Sdk->createRigidDynamic(At(0, 1.5f, 0));
    KitShape* shape = body->createShape(KitSphereGeometry(0.5f), *m_Material, kShapeSimulation | kShapeSceneQuery);
    ASSERT_NE(nullptr, shape);
    body->setMassAndUpdateInertia(1.0f);
    scene->addActor(*body);
    Step(*scene, 100);
    EXPECT_NEAR(1.0f, body->getGlobalPose().p.y, 0.01f);
    // Resting, it has gone to sleep: a new geometry does not wake it.
    ASSERT_TRUE(shape->setGeometry(KitSphereGeometry(0.25f)));
    body->wakeUp();
    Step(*scene, 100);
    EXPECT_NEAR(0.75f, body->getGlobalPose().p.y, 0.01f);
    ASSERT_TRUE(shape->setGeometry(KitSphereGeometry(0.5f)));
    body->wakeUp();
    Step(*scene, 100);
    EXPECT_NEAR(1.0f, body->getGlobalPose().p.y, 0.01f);
}

// A single-shape body takes its solver body's transform as its shape's and as its own pose only
// while the shape sits on the centre of mass and that on the body's origin; every way of moving
// either apart must reach the pair pass and the pose read.
TEST_F(KitTest, OffCentreShapesAndCentresOfMassRestWhereTheirShapesMeetTheGround)
{
    const Vector3f origin(0, 0, 0);
    const Vector3f low(0, 0.25f, 0);
    struct Case
    {
        const char* name;
        float shapeOffsetY;
        const Vector3f* centre;
        bool centreBackToOrigin;
        float restY;
    };
    const Case cases[] = {
        {"shape above, centre on the shape", 0.5f, nullptr, false, 0.5f},
        {"shape above, centre at the origin", 0.5f, &origin, false, 0.5f},
        {"centred shape, centre above", 0.0f, &low, false, 1.0f},
        {"centred shape, centre moved back", 0.0f, &low, true, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitScene* scene = MakeScene(m_Inline);
        StaticBox(*scene, At(0, 0, 0), Vector3f(10.0f, 0.5f, 10.0f));
        KitRigidDynamic* body = m_Sdk->createRigidDynamic(At(0, 3, 0));
        KitShape* shape =
            body->createShape(KitBoxGeometry(Vector3f(0.5f, 0.5f, 0.5f)), *m_Material, kShapeSimulation | kShapeSceneQuery);
        ASSERT_NE(nullptr, shape);
        ASSERT_TRUE(shape->setLocalPose(At(0, c.shapeOffsetY, 0)));
        ASSERT_TRUE(body->setMassAndUpdateInertia(1.0f, c.centre));
        if (c.centreBackToOrigin)
            body->setCMassLocalPose(At(0, 0, 0));
        scene->addActor(*body);
        EXPECT_NEAR(3.0f, body->getGlobalPose().p.y, 1e-5f);
        Step(*scene, 120);
        EXPECT_NEAR(c.restY, body->getGlobalPose().p.y, 0.02f);
        EXPECT_NEAR(0.0f, body->getGlobalPose().p.x, 0.02f);
        scene->release();
    }
}

TEST_F(KitTest, NonFiniteGeometryAndPosesAreRefusedAndTheOldValuesKept)
{
    KitScene* scene = MakeScene(m_Inline);
    const float nan = std::nanf("");
    const float inf = INFINITY;
    KitRigidDynamic* body = m_Sdk->createRigidDynamic(At(1, 2, 3));
    ASSERT_NE(nullptr, body);
    EXPECT_EQ(nullptr, body->createShape(KitSphereGeometry(nan), *m_Material, kShapeSimulation));
    EXPECT_EQ(nullptr, body->createShape(KitBoxGeometry(Vector3f(1, inf, 1)), *m_Material, kShapeSimulation));
    EXPECT_EQ(nullptr, body->createShape(KitBoxGeometry(Vector3f(1, -1, 1)), *m_Material, kShapeSimulation));
    KitShape* shape = body->createShape(KitSphereGeometry(0.5f), *m_Material, kShapeSimulation);
    ASSERT_NE(nullptr, shape);
    EXPECT_FALSE(shape->setGeometry(KitSphereGeometry(inf)));
    EXPECT_FALSE(shape->setGeometry(KitBoxGeometry(Vector3f(1, 1, 1))));
    KitSphereGeometry sphere;
    ASSERT_TRUE(shape->getSphereGeometry(sphere));
    EXPECT_EQ(0.5f, sphere.radius);
    EXPECT_FALSE(shape->setLocalPose(At(nan, 0, 0)));
    EXPECT_FALSE(body->setGlobalPose(At(0, inf, 0)));
    EXPECT_FALSE(body->setGlobalPose(KitPose(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 2))));
    EXPECT_EQ(2.0f, body->getGlobalPose().p.y);
    EXPECT_EQ(nullptr, m_Sdk->createRigidStatic(At(nan, 0, 0)));
    EXPECT_EQ(nullptr, m_Sdk->createMaterial(nan, 0, 0));
    EXPECT_FALSE(scene->simulate(0.0f, nullptr));
    EXPECT_FALSE(m_Errors.m_Codes.empty());
    for (int code : m_Errors.m_Codes)
        EXPECT_TRUE(code == kErrorInvalidParameter || code == kErrorInvalidOperation) << code;
    body->release();
}

// Each size of a sphere, a box and a capsule must be above zero (a capsule's half height may be
// zero): zero is refused on every axis, the smallest positive size taken.
TEST_F(KitTest, PrimitiveSizesTakeAnyPositiveValueAndRefuseZero)
{
    const float tiny = std::numeric_limits<float>::denorm_min();
    EXPECT_TRUE(KitSphereGeometry(tiny).isValid());
    EXPECT_FALSE(KitSphereGeometry(0.0f).isValid());
    EXPECT_TRUE(KitBoxGeometry(Vector3f(tiny, tiny, tiny)).isValid());
    for (int axis = 0; axis < 3; ++axis)
    {
        SCOPED_TRACE(axis);
        Vector3f half(1, 1, 1);
        (&half.x)[axis] = 0.0f;
        EXPECT_FALSE(KitBoxGeometry(half).isValid());
        (&half.x)[axis] = -tiny;
        EXPECT_FALSE(KitBoxGeometry(half).isValid());
    }
    EXPECT_TRUE(KitCapsuleGeometry(tiny, 0.0f).isValid());
    EXPECT_FALSE(KitCapsuleGeometry(0.0f, 1.0f).isValid());
    EXPECT_FALSE(KitCapsuleGeometry(1.0f, -tiny).isValid());
}

// A shape's contact offset is where its contacts begin: it must be positive and finite, and one
// that is not is refused with a report and the offset kept; the rest offset may be any finite
// value, below zero too, and a non-finite one leaves it as it was.
TEST_F(KitTest, AShapesContactOffsetTakesPositiveFiniteValuesAndItsRestOffsetAnyFiniteOne)
{
    KitScene* scene = MakeScene(m_Inline);
    KitShape* shape = nullptr;
    KitRigidStatic* actor = StaticBox(*scene, At(0, 0, 0), Vector3f(1, 1, 1), &shape);
    ASSERT_NE(nullptr, shape);
    shape->setContactOffset(0.05f);
    shape->setRestOffset(0.01f);
    for (const float refused : {0.0f, -0.0f, -0.01f, std::nanf(""), INFINITY, -INFINITY})
    {
        SCOPED_TRACE(refused);
        const size_t reports = m_Errors.m_Codes.size();
        shape->setContactOffset(refused);
        EXPECT_EQ(0.05f, shape->getContactOffset());
        ASSERT_EQ(reports + 1, m_Errors.m_Codes.size());
        EXPECT_EQ(kErrorInvalidParameter, m_Errors.m_Codes.back());
    }
    for (const float refused : {std::nanf(""), INFINITY, -INFINITY})
    {
        shape->setRestOffset(refused);
        EXPECT_EQ(0.01f, shape->getRestOffset()) << refused;
    }
    const size_t reports = m_Errors.m_Codes.size();
    for (const float taken : {1e-6f, 3.0e38f})
    {
        shape->setContactOffset(taken);
        EXPECT_EQ(taken, shape->getContactOffset());
    }
    for (const float taken : {-0.02f, 0.0f, 0.2f})
    {
        shape->setRestOffset(taken);
        EXPECT_EQ(taken, shape->getRestOffset());
    }
    EXPECT_EQ(reports, m_Errors.m_Codes.size());
    actor->release();
    scene->release();
}

// An inertia of 0 about an axis is taken (the body does not turn about it); a negative or
// non-finite axis is refused with a report and the tensor kept.
// A body's solver iteration counts are taken from 1 to 255 and held to those ends past them, each
// count on its own: 0 reads 1, 255 and 1 as given, 256 and more 255.
TEST_F(KitTest, SolverIterationCountsAreTakenFromOneTo255AndHeldToThoseEnds)
{
    KitScene* scene = MakeScene(m_Inline);
    KitRigidDynamic* body = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.5f, 0.5f, 0.5f));
    const struct
    {
        uint32_t given;
        uint32_t read;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {254, 254}, {255, 255}, {256, 255}, {100000, 255}};
    for (const auto& position : cases)
    {
        for (const auto& velocity : cases)
        {
            SCOPED_TRACE(testing::Message() << position.given << " and " << velocity.given);
            body->setSolverIterationCounts(position.given, velocity.given);
            uint32_t positionRead = 0;
            uint32_t velocityRead = 0;
            body->getSolverIterationCounts(positionRead, velocityRead);
            EXPECT_EQ(position.read, positionRead);
            EXPECT_EQ(velocity.read, velocityRead);
        }
    }
    scene->release();
}

TEST_F(KitTest, AMassSpaceInertiaTakesZeroAxesAndRefusesNegativeOnes)
{
    KitScene* scene = MakeScene(m_Inline);
    KitRigidDynamic* body = DynamicBox(*scene, At(5, 3, -2), Vector3f(0.5f, 0.5f, 0.5f));
    const Vector3f start(2.0f, 3.0f, 4.0f);
    const struct
    {
        const char* name;
        Vector3f tensor;
        bool taken;
    } cases[] = {
        {"positive", Vector3f(1.0f, 2.0f, 3.0f), true},
        {"x at 0", Vector3f(0.0f, 2.0f, 3.0f), true},
        {"y at 0", Vector3f(1.0f, 0.0f, 3.0f), true},
        {"z at 0", Vector3f(1.0f, 2.0f, 0.0f), true},
        {"all 0", Vector3f(0.0f, 0.0f, 0.0f), true},
        {"x just below 0", Vector3f(-1e-6f, 2.0f, 3.0f), false},
        {"y just below 0", Vector3f(1.0f, -1e-6f, 3.0f), false},
        {"z just below 0", Vector3f(1.0f, 2.0f, -1e-6f), false},
        {"NaN", Vector3f(1.0f, std::nanf(""), 3.0f), false},
        {"infinite", Vector3f(1.0f, 2.0f, INFINITY), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        body->setMassSpaceInertiaTensor(start);
        m_Errors.m_Codes.clear();
        body->setMassSpaceInertiaTensor(c.tensor);
        const Vector3f expected = c.taken ? c.tensor : start;
        const Vector3f read = body->getMassSpaceInertiaTensor();
        EXPECT_EQ(expected.x, read.x);
        EXPECT_EQ(expected.y, read.y);
        EXPECT_EQ(expected.z, read.z);
        EXPECT_EQ(c.taken ? 0u : 1u, m_Errors.m_Codes.size());
    }

    // No inertia about x: a torque about x turns nothing, the same torque about y turns the box.
    body->setMassSpaceInertiaTensor(Vector3f(0.0f, 1.0f, 1.0f));
    body->addTorque(Vector3f(5, 0, 0), kForceModeImpulse);
    body->addTorque(Vector3f(0, 5, 0), kForceModeImpulse);
    Step(*scene, 1);
    EXPECT_EQ(0.0f, body->getAngularVelocity().x);
    EXPECT_GT(body->getAngularVelocity().y, 1.0f);
    scene->release();
}

// Damping reads back as given, whatever the float, with no report. Each step of h divides the
// speed and the spin by 1 + d h, gravity adding g h after: a body thrown sideways at 4 m/s and spun
// at 2 rad/s, falling from rest, has after n steps of 0.02 a sideways speed of 4 r^n and a spin of
// 2 r^n, with r = 1 / (1 + 0.02 d), and falls at g h (1 - r^n) / (1 - r) (g h n without damping).
// Every finite damping slows it and never stops it: drag 0.5 keeps 0.608 of its speed after a
// second, 2 keeps 0.141 (and the fall from rest reaches 5.60 m/s where it is 9.81 undamped), 10
// keeps 0.833 after one step and 1.1e-4 after fifty, its spin and sideways travel alike. Zero and
// below keep all of it, as NaN does, which would otherwise spread through the speed; only an
// endless damping stops the body at once, leaving the fall of one step's gravity.
TEST_F(KitTest, DampingDividesEachStepsSpeedByOnePlusDampingTimesTheStepAndStopsNothingFinite)
{
    KitScene* scene = MakeScene(m_Inline);
    const float h = 0.02f;
    const float g = 9.81f;
    const struct
    {
        float damping;
        float keptEachStep;
    } cases[] = {
        {0.5f, 1.0f / 1.01f}, {1.0f, 1.0f / 1.02f}, {2.0f, 1.0f / 1.04f}, {10.0f, 1.0f / 1.2f},
        {0.0f, 1.0f}, {-0.01f, 1.0f}, {-1.0f, 1.0f}, {-INFINITY, 1.0f}, {std::nanf(""), 1.0f},
        {INFINITY, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.damping);
        KitRigidDynamic* body = DynamicBox(*scene, At(0, 50, 0), Vector3f(0.5f, 0.5f, 0.5f));
        body->setLinearDamping(c.damping);
        body->setAngularDamping(c.damping);
        const uint32_t given = std::bit_cast<uint32_t>(c.damping);
        EXPECT_EQ(given, std::bit_cast<uint32_t>(body->getLinearDamping()));
        EXPECT_EQ(given, std::bit_cast<uint32_t>(body->getAngularDamping()));
        body->setLinearVelocity(Vector3f(4.0f, 0.0f, 0.0f));
        body->setAngularVelocity(Vector3f(0.0f, 2.0f, 0.0f));
        const float r = c.keptEachStep;
        float kept = 1.0f;
        float travelled = 0.0f;
        for (int n = 1; n <= 50; ++n)
        {
            Step(*scene, 1, h);
            kept *= r;
            travelled += h * 4.0f * kept;
            const Vector3f velocity = body->getLinearVelocity();
            const float fall = r < 1.0f ? g * h * (1.0f - kept) / (1.0f - r) : g * h * static_cast<float>(n);
            ASSERT_NEAR(4.0f * kept, velocity.x, 1e-4f * 4.0f * kept + 1e-7f) << n;
            ASSERT_NEAR(2.0f * kept, body->getAngularVelocity().y, 1e-4f * 2.0f * kept + 1e-7f) << n;
            ASSERT_NEAR(-fall, velocity.y, 1e-4f * fall) << n;
            if (!std::isinf(c.damping))
            {
                ASSERT_GT(velocity.x, 0.0f) << n;
                ASSERT_GT(body->getAngularVelocity().y, 0.0f) << n;
            }
        }
        EXPECT_NEAR(travelled, body->getGlobalPose().p.x, 1e-3f * (1.0f + travelled));
        EXPECT_EQ(given, std::bit_cast<uint32_t>(body->getLinearDamping()));
        body->release();
    }
    EXPECT_TRUE(m_Errors.m_Codes.empty());
}

// The step cuts a spin to the body's limit, 7 rad/s unless set otherwise, keeping its axis, and
// turns the pose by the cut spin: a cube spun at 20 rad/s about (2, 1, 2) / 3 turns at 7 after its
// first step (0.14 rad in that step, not 0.4) and stays at 7 while a torque keeps pushing it; a spin
// under the limit, or under a limit raised to 30, is kept until the torque brings it to the limit,
// and a limit of 0 stops the spin. Without angular damping, with gravity on. A kinematic body's
// spin is its target's.
TEST_F(KitTest, TheStepHoldsASpinAtTheBodysAngularVelocityLimitKeepingItsAxis)
{
    KitScene* scene = MakeScene(m_Inline);
    const Vector3f axis(2.0f / 3.0f, 1.0f / 3.0f, 2.0f / 3.0f);
    const float h = 0.02f;
    const struct
    {
        const char* name;
        float limit; // negative: the kit's default
        float spin;
        float held;
    } cases[] = {
        {"over the default limit", -1.0f, 20.0f, 7.0f},
        {"under the default limit", -1.0f, 5.0f, 5.0f},
        {"under a raised limit", 30.0f, 20.0f, 20.0f},
        {"just over a lowered limit", 4.0f, 4.5f, 4.0f},
        {"a limit of nothing", 0.0f, 20.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitRigidDynamic* body = DynamicBox(*scene, At(0, 50, 0), Vector3f(0.5f, 0.5f, 0.5f));
        EXPECT_EQ(7.0f, body->getMaxAngularVelocity());
        if (c.limit >= 0.0f)
            body->setMaxAngularVelocity(c.limit);
        body->setAngularDamping(0.0f);
        body->setAngularVelocity(axis * c.spin);
        Step(*scene, 1, h);
        const Vector3f spin = body->getAngularVelocity();
        EXPECT_NEAR(c.held, Magnitude(spin), 1e-4f * c.spin);
        if (c.held > 0.0f)
        {
            EXPECT_NEAR(1.0f, Dot(spin, axis) / Magnitude(spin), 1e-5f);
        }
        const float turned = 2.0f * std::acos(std::min(1.0f, std::fabs(body->getGlobalPose().q.w)));
        EXPECT_NEAR(c.held * h, turned, 1e-3f);
        // A torque of 10 N m about the axis (a unit cube of 1 kg: inertia 1/6, so 60 rad/s^2)
        // keeps pushing: the spin reaches the limit within half a second and never passes it.
        for (int step = 0; step < 50; ++step)
        {
            body->addTorque(axis * 10.0f, kForceModeForce);
            Step(*scene, 1, h);
            ASSERT_LE(Magnitude(body->getAngularVelocity()), (c.limit >= 0.0f ? c.limit : 7.0f) * (1.0f + 1e-5f)) << step;
        }
        EXPECT_NEAR(c.limit >= 0.0f ? c.limit : 7.0f, Magnitude(body->getAngularVelocity()), 1e-4f);
        body->release();
    }

    // A kinematic body goes where its target puts it, at the speed that takes it there: turned
    // 0.4 rad about z in a step of 0.02, it turns at 20 rad/s, its limit of 7 notwithstanding.
    KitRigidDynamic* kinematic = DynamicBox(*scene, At(5, 50, 0), Vector3f(0.5f, 0.5f, 0.5f));
    kinematic->setRigidBodyFlag(kRigidBodyKinematic, true);
    ASSERT_TRUE(kinematic->setKinematicTarget(KitPose(Vector3f(5, 50, 0), Quaternionf(0, 0, std::sin(0.2f), std::cos(0.2f)))));
    Step(*scene, 1, h);
    EXPECT_NEAR(20.0f, kinematic->getAngularVelocity().z, 1e-3f);
    EXPECT_NEAR(0.4f, 2.0f * std::acos(kinematic->getGlobalPose().q.w), 1e-4f);
    kinematic->release();
}

// A shape's place is its actor's pose times its local pose, whichever single part of the local pose
// leaves the identity, and after the same shape has been moved off and back onto its actor's
// origin: scene rays from three sides meet its box (of three different sides) where a ray at the
// composed pose meets the bare geometry.
TEST_F(KitTest, AShapesLocalPoseMovesItWhicheverPartOfItLeavesTheIdentity)
{
    KitScene* scene = MakeScene(m_Inline);
    const float s = std::sqrt(0.5f);
    const KitBoxGeometry box(Vector3f(1.5f, 0.75f, 0.25f));
    const struct
    {
        const char* name;
        KitPose local;
    } locals[] = {
        {"identity", KitPose()},
        {"along x", At(3, 0, 0)},
        {"along y", At(0, 3, 0)},
        {"along z", At(0, 0, 3)},
        {"turned about x", KitPose(Vector3f(0, 0, 0), Quaternionf(s, 0, 0, s))},
        {"turned about y", KitPose(Vector3f(0, 0, 0), Quaternionf(0, s, 0, s))},
        {"turned about z", KitPose(Vector3f(0, 0, 0), Quaternionf(0, 0, s, s))},
        // Turns so small that their w rounds to exactly 1 (each moves the box's ends by 0.3 mm).
        {"turned a little about x", KitPose(Vector3f(0, 0, 0), Quaternionf(2e-4f, 0, 0, 1))},
        {"turned a little about y", KitPose(Vector3f(0, 0, 0), Quaternionf(0, 2e-4f, 0, 1))},
        {"turned a little about z", KitPose(Vector3f(0, 0, 0), Quaternionf(0, 0, 2e-4f, 1))},
        {"the identity's turn negated", KitPose(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, -1))},
        {"identity again", KitPose()},
    };
    const KitPose actorPoses[] = {KitPose(), KitPose(Vector3f(5, 1, -2), Quaternionf(0, 0, s, s))};
    KitQueryFilterData filter;
    filter.flags = kQueryStatic;
    for (const KitPose& actorPose : actorPoses)
    {
        KitRigidStatic* actor = m_Sdk->createRigidStatic(actorPose);
        KitShape* shape = actor->createShape(box, *m_Material, kShapeSimulation | kShapeSceneQuery);
        scene->addActor(*actor);
        // Twice through the table: every case follows another that left the shape elsewhere.
        for (int round = 0; round < 2; ++round)
        {
            for (const auto& c : locals)
            {
                SCOPED_TRACE(testing::Message() << c.name << ", actor at " << actorPose.p.x << ", round " << round);
                ASSERT_TRUE(shape->setLocalPose(c.local));
                const KitPose world = actorPose.transform(c.local);
                // Each ray passes near a corner of the box, where a turn moves its face the most.
                const Vector3f corner = world.transform(Vector3f(1.2f, 0.6f, 0.2f));
                for (const Vector3f& side : {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)})
                {
                    const Vector3f origin = corner + side * 10.0f;
                    const Vector3f direction = side * -1.0f;
                    KitRaycastHit expected;
                    ASSERT_EQ(1u, RaycastGeometry(origin, direction, box, world, 100.0f, kHitDistance | kHitNormal, 1,
                                                  &expected));
                    KitRaycastBuffer hit;
                    ASSERT_TRUE(scene->raycast(origin, direction, 100.0f, hit, kHitDistance | kHitNormal, filter, nullptr));
                    EXPECT_EQ(shape, hit.block.shape);
                    EXPECT_NEAR(expected.distance, hit.block.distance, 2e-5f);
                    EXPECT_NEAR(expected.normal.x, hit.block.normal.x, 1e-4f);
                    EXPECT_NEAR(expected.normal.y, hit.block.normal.y, 1e-4f);
                    EXPECT_NEAR(expected.normal.z, hit.block.normal.z, 1e-4f);
                }
            }
        }
        actor->release();
    }
    scene->release();
}

// A dynamic body asleep on the ground stays asleep through every write that is told not to wake
// it, and wakes at the same write told to.
TEST_F(KitTest, WritesToASleepingBodyWakeItOnlyWhenAskedTo)
{
    KitScene* scene = MakeScene(m_Inline);
    StaticBox(*scene, At(0, -0.5f, 0), Vector3f(20, 0.5f, 20));
    KitRigidDynamic* body = DynamicBox(*scene, At(0, 0.5f, 0), Vector3f(0.5f, 0.5f, 0.5f));
    const struct
    {
        const char* name;
        void (*write)(KitRigidDynamic& body, bool autowake);
    } writes[] = {
        {"linear velocity", [](KitRigidDynamic& b, bool wake) { b.setLinearVelocity(Vector3f(1, 0, 0), wake); }},
        {"angular velocity", [](KitRigidDynamic& b, bool wake) { b.setAngularVelocity(Vector3f(0, 1, 0), wake); }},
        {"force", [](KitRigidDynamic& b, bool wake) { b.addForce(Vector3f(10, 0, 0), kForceModeForce, wake); }},
        {"impulse", [](KitRigidDynamic& b, bool wake) { b.addForce(Vector3f(1, 0, 0), kForceModeImpulse, wake); }},
        {"torque", [](KitRigidDynamic& b, bool wake) { b.addTorque(Vector3f(0, 10, 0), kForceModeForce, wake); }},
        {"pose", [](KitRigidDynamic& b, bool wake) { b.setGlobalPose(At(0, 0.5f, 0), wake); }},
    };
    for (const auto& w : writes)
    {
        for (bool autowake : {false, true})
        {
            SCOPED_TRACE(testing::Message() << w.name << (autowake ? ", waking" : ", not waking"));
            body->setGlobalPose(At(0, 0.5f, 0), false);
            body->putToSleep();
            ASSERT_TRUE(body->isSleeping());
            w.write(*body, autowake);
            EXPECT_EQ(!autowake, body->isSleeping());
            if (!autowake)
            {
                // Not woken, the next step leaves it where it lies.
                Step(*scene, 1);
                EXPECT_TRUE(body->isSleeping());
                EXPECT_EQ(0.0f, body->getGlobalPose().p.x);
            }
        }
    }
    scene->release();
}

// A kinematic body's target is read back until the next step takes it: the step ends with the body
// there, moving at the speed that carried it, and a step without a new target leaves it there. Of
// two targets before a step the last counts; a dynamic body has none and takes none.
TEST_F(KitTest, AKinematicTargetHoldsUntilTheNextStepPutsTheBodyThere)
{
    KitScene* scene = MakeScene(m_Inline);
    KitRigidDynamic* dynamic = DynamicBox(*scene, At(0, 10, 0), Vector3f(0.5f, 0.5f, 0.5f));
    KitPose read;
    EXPECT_FALSE(dynamic->setKinematicTarget(At(1, 10, 0)));
    EXPECT_FALSE(dynamic->getKinematicTarget(read));

    KitRigidDynamic* body = m_Sdk->createRigidDynamic(At(0, 1, 0));
    body->createShape(KitBoxGeometry(Vector3f(0.5f, 0.5f, 0.5f)), *m_Material, kShapeSimulation | kShapeSceneQuery);
    body->setRigidBodyFlag(kRigidBodyKinematic, true);
    scene->addActor(*body);
    EXPECT_FALSE(body->getKinematicTarget(read));
    for (const float x : {2.0f, -1.0f})
    {
        SCOPED_TRACE(x);
        const float from = body->getGlobalPose().p.x;
        ASSERT_TRUE(body->setKinematicTarget(At(x + 5.0f, 1, 0)));
        ASSERT_TRUE(body->setKinematicTarget(At(x, 1, 0)));
        ASSERT_TRUE(body->getKinematicTarget(read));
        EXPECT_EQ(x, read.p.x);
        EXPECT_EQ(from, body->getGlobalPose().p.x);
        Step(*scene, 1);
        EXPECT_NEAR(x, body->getGlobalPose().p.x, 1e-5f);
        EXPECT_NEAR((x - from) / 0.02f, body->getLinearVelocity().x, 1e-2f);
        EXPECT_FALSE(body->getKinematicTarget(read));
        Step(*scene, 2);
        EXPECT_NEAR(x, body->getGlobalPose().p.x, 1e-5f);
        EXPECT_NEAR(1.0f, body->getGlobalPose().p.y, 1e-5f);
    }
    scene->release();
}

// Detaching any one of a body's three shapes leaves the other two each its own: moved afterwards,
// each is found where it was put, by queries and by the solver, and the detached one nowhere.
TEST_F(KitTest, ShapesLeftAfterADetachMoveEachOnItsOwn)
{
    KitQueryFilterData filter;
    filter.flags = kQueryStatic;
    const float xs[] = {-3.0f, 0.0f, 3.0f};
    for (int detached = 0; detached < 3; ++detached)
    {
        SCOPED_TRACE(detached);
        KitScene* scene = MakeScene(m_Inline);
        KitRigidStatic* actor = m_Sdk->createRigidStatic(KitPose());
        KitShape* shapes[3] = {};
        for (int i = 0; i < 3; ++i)
        {
            shapes[i] = actor->createShape(KitBoxGeometry(Vector3f(0.5f, 0.5f, 0.5f)), *m_Material,
                                           kShapeSimulation | kShapeSceneQuery);
            shapes[i]->setLocalPose(At(xs[i], 0, 0));
        }
        scene->addActor(*actor);
        actor->detachShape(*shapes[detached]);
        EXPECT_EQ(2u, actor->getNbShapes());
        for (int i = 0; i < 3; ++i)
        {
            if (i != detached)
            {
                ASSERT_TRUE(shapes[i]->setLocalPose(At(xs[i], 1.0f + static_cast<float>(i), 0)));
            }
        }
        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(i);
            KitRaycastBuffer hit;
            const bool met = scene->raycast(Vector3f(xs[i], 10, 0), Vector3f(0, -1, 0), 100.0f, hit, kHitDistance,
                                            filter, nullptr);
            if (i == detached)
            {
                EXPECT_FALSE(met);
                continue;
            }
            ASSERT_TRUE(met);
            EXPECT_EQ(shapes[i], hit.block.shape);
            EXPECT_NEAR(10.0f - (1.5f + static_cast<float>(i)), hit.block.distance, 1e-4f);
        }
        // The solver sees them there too: a small box dropped onto each comes to rest on its top.
        for (int i = 0; i < 3; ++i)
        {
            if (i == detached)
                continue;
            SCOPED_TRACE(i);
            const float top = 1.5f + static_cast<float>(i);
            KitRigidDynamic* box = DynamicBox(*scene, At(xs[i], top + 0.5f, 0), Vector3f(0.25f, 0.25f, 0.25f));
            Step(*scene, 60);
            EXPECT_NEAR(top + 0.25f, box->getGlobalPose().p.y, 0.02f);
            box->release();
        }
        scene->release();
    }
}

// Two balls set off the body's origin along a diagonal of one coordinate plane give an inertia
// with a product in that plane alone: its principal axes are turned 45 degrees in that plane,
// the least of them along the diagonal (the balls' own 2/5 m r^2 each), the other two that plus
// the balls' masses at their distance (2 m 1.0).
TEST_F(KitTest, AProductOfInertiaInAnyOnePlaneTurnsThePrincipalAxes)
{
    const float r = 0.25f;
    const float least = 2.0f * 0.4f * 0.5f * r * r;
    const float most = least + 2.0f * 0.5f * 2.0f;
    for (const Vector3f& diagonal : {Vector3f(1, 1, 0), Vector3f(1, 0, 1), Vector3f(0, 1, 1), Vector3f(0, 1, -1)})
    {
        SCOPED_TRACE(testing::Message() << diagonal.x << ", " << diagonal.y << ", " << diagonal.z);
        KitRigidDynamic* body = m_Sdk->createRigidDynamic(At(0, 0, 0));
        for (const float side : {1.0f, -1.0f})
        {
            KitShape* ball = body->createShape(KitSphereGeometry(r), *m_Material, kShapeSimulation);
            ball->setLocalPose(At(side * diagonal.x, side * diagonal.y, side * diagonal.z));
        }
        ASSERT_TRUE(body->setMassAndUpdateInertia(1.0f));
        const Vector3f tensor = body->getMassSpaceInertiaTensor();
        float values[3] = {tensor.x, tensor.y, tensor.z};
        const int smallest = static_cast<int>(std::min_element(values, values + 3) - values);
        std::sort(values, values + 3);
        EXPECT_NEAR(least, values[0], 1e-4f);
        EXPECT_NEAR(most, values[1], 1e-3f);
        EXPECT_NEAR(most, values[2], 1e-3f);
        // The least axis, turned by the principal rotation, lies along the diagonal.
        const KitPose axes = body->getCMassLocalPose();
        const Vector3f unit(smallest == 0 ? 1.0f : 0.0f, smallest == 1 ? 1.0f : 0.0f, smallest == 2 ? 1.0f : 0.0f);
        const Vector3f along = KitPose(Vector3f(0, 0, 0), axes.q).transform(unit);
        const float s = std::sqrt(0.5f);
        EXPECT_NEAR(1.0f, std::fabs(along.x * diagonal.x * s + along.y * diagonal.y * s + along.z * diagonal.z * s), 1e-4f);
        EXPECT_NEAR(0.0f, axes.p.x, 1e-5f);
        EXPECT_NEAR(0.0f, axes.p.y, 1e-5f);
        body->release();
    }
}

// A force at a point turns the body about its centre of mass wherever the body stands: an impulse
// of 1 along x one unit above the centre of a unit box of 1 kg (inertia 1/6 about each axis)
// spins it at -6 about z; at the centre, and along the arm, it spins it not at all.
// A body's centre-of-mass frame moves no body: its pose reads back as it was whatever the frame,
// the identity, moved, turned a quarter about y, or turned by (0.03, 0, 0, 1), a rotation of about
// 3.4 degrees about x whose length the kit takes within its 1e-3 of one. Set back to the identity,
// the frame leaves the pose as it was too.
TEST_F(KitTest, ACentreOfMassFrameLeavesTheBodysPoseAsItWas)
{
    KitScene* scene = MakeScene(m_Inline);
    const float s = std::sqrt(0.5f);
    const KitPose placed(Vector3f(1, 2, 3), Quaternionf(0, 0, s, s));
    KitRigidDynamic* body = DynamicBox(*scene, placed, Vector3f(0.5f, 0.5f, 0.5f));
    const struct
    {
        const char* name;
        KitPose frame;
    } cases[] = {
        {"the identity", KitPose()},
        {"moved", At(0.2f, -0.1f, 0.3f)},
        {"turned a quarter about y", KitPose(Vector3f(0, 0, 0), Quaternionf(0, s, 0, s))},
        {"turned a little about x, w exactly 1", KitPose(Vector3f(0, 0, 0), Quaternionf(0.03f, 0, 0, 1))},
        {"moved and turned a little about x", KitPose(Vector3f(0.2f, 0, 0), Quaternionf(0.03f, 0, 0, 1))},
        {"the identity again", KitPose()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.frame.isValid());
        body->setCMassLocalPose(c.frame);
        const KitPose read = body->getGlobalPose();
        EXPECT_NEAR(placed.p.x, read.p.x, 1e-5f);
        EXPECT_NEAR(placed.p.y, read.p.y, 1e-5f);
        EXPECT_NEAR(placed.p.z, read.p.z, 1e-5f);
        // The same rotation either sign of the quaternion.
        EXPECT_NEAR(1.0f, std::fabs(Dot(placed.q, read.q)), 1e-5f);
    }
    scene->release();
}

TEST_F(KitTest, AForceAtAPointTurnsTheBodyAboutItsCentreOfMass)
{
    KitScene* scene = MakeScene(m_Inline);
    const struct
    {
        const char* name;
        Vector3f offset;
        Vector3f impulse;
        float spinZ;
    } cases[] = {
        {"above the centre", Vector3f(0, 1, 0), Vector3f(1, 0, 0), -6.0f},
        {"below the centre", Vector3f(0, -1, 0), Vector3f(1, 0, 0), 6.0f},
        {"at the centre", Vector3f(0, 0, 0), Vector3f(1, 0, 0), 0.0f},
        {"along the arm", Vector3f(0, 1, 0), Vector3f(0, 1, 0), 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Vector3f centre(5, 3, -2);
        KitRigidDynamic* body = DynamicBox(*scene, At(centre.x, centre.y, centre.z), Vector3f(0.5f, 0.5f, 0.5f));
        body->setGravityDisabled(true);
        AddForceAtPosition(*body, c.impulse, centre + c.offset, kForceModeImpulse, true);
        EXPECT_NEAR(c.impulse.x, body->getLinearVelocity().x, 1e-4f);
        EXPECT_NEAR(c.impulse.y, body->getLinearVelocity().y, 1e-4f);
        EXPECT_NEAR(c.spinZ, body->getAngularVelocity().z, 1e-3f);
        EXPECT_NEAR(0.0f, body->getAngularVelocity().x, 1e-4f);
        EXPECT_NEAR(0.0f, body->getAngularVelocity().y, 1e-4f);
        body->release();
    }
    scene->release();
}

// A point moving with a spinning body moves at the body's speed plus the spin's about the centre of
// mass: a body at (5, 3, -2) whose centre of mass lies 0.5 along its x, moving at (1, 0, 0) and
// spinning at 2 about y, moves at its centre (5.5, 3, -2) at (1, 0, 0); at a point 1 along z from
// that centre the spin adds (0, 2, 0) x (0, 0, 1) = (2, 0, 0), and 1 along x from it (0, 0, -2).
TEST_F(KitTest, APointOnASpinningBodyMovesByTheSpinAboutTheCentreOfMass)
{
    KitScene* scene = MakeScene(m_Inline);
    KitRigidDynamic* body = DynamicBox(*scene, At(5, 3, -2), Vector3f(0.5f, 0.5f, 0.5f));
    body->setCMassLocalPose(At(0.5f, 0, 0));
    body->setLinearVelocity(Vector3f(1, 0, 0));
    body->setAngularVelocity(Vector3f(0, 2, 0));
    const Vector3f centre(5.5f, 3, -2);
    const struct
    {
        const char* name;
        Vector3f offset;
        Vector3f velocity;
    } cases[] = {
        {"at the centre of mass", Vector3f(0, 0, 0), Vector3f(1, 0, 0)},
        {"1 along z", Vector3f(0, 0, 1), Vector3f(3, 0, 0)},
        {"1 along x", Vector3f(1, 0, 0), Vector3f(1, 0, -2)},
        {"1 along the spin", Vector3f(0, 1, 0), Vector3f(1, 0, 0)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Vector3f velocity = GetVelocityAtPosition(*body, centre + c.offset);
        EXPECT_NEAR(c.velocity.x, velocity.x, 1e-4f);
        EXPECT_NEAR(c.velocity.y, velocity.y, 1e-4f);
        EXPECT_NEAR(c.velocity.z, velocity.z, 1e-4f);
    }
    scene->release();
}

// A target left pending when a kinematic body turns dynamic is dropped: the next step does not
// put the body there, and the body has no target to read back, even once kinematic again.
TEST_F(KitTest, AKinematicTargetLeftWhenTheBodyTurnsDynamicIsDropped)
{
    KitScene* scene = MakeScene(m_Inline);
    KitRigidDynamic* body = m_Sdk->createRigidDynamic(At(0, 1, 0));
    body->createShape(KitBoxGeometry(Vector3f(0.5f, 0.5f, 0.5f)), *m_Material, kShapeSimulation | kShapeSceneQuery);
    body->setMassAndUpdateInertia(1.0f);
    body->setGravityDisabled(true);
    body->setRigidBodyFlag(kRigidBodyKinematic, true);
    scene->addActor(*body);
    ASSERT_TRUE(body->setKinematicTarget(At(5, 1, 0)));
    body->setRigidBodyFlag(kRigidBodyKinematic, false);
    Step(*scene, 1);
    EXPECT_NEAR(0.0f, body->getGlobalPose().p.x, 1e-5f);
    EXPECT_NEAR(0.0f, body->getLinearVelocity().x, 1e-5f);
    body->setRigidBodyFlag(kRigidBodyKinematic, true);
    KitPose read;
    EXPECT_FALSE(body->getKinematicTarget(read));
    Step(*scene, 1);
    EXPECT_NEAR(0.0f, body->getGlobalPose().p.x, 1e-5f);
    scene->release();
}

// The solver's step in single precision: each step adds a dt to the speed and then moves by the
// new speed, so after n steps from rest under an acceleration a the speed is a dt n and the way
// gone a dt^2 n (n + 1) / 2. Every step rounds once on the speed and once on the position, half a
// unit in the last place of each: n units of the largest position's last place bound what n steps
// can add up to.
float SemiImplicitWay(float acceleration, float dt, int steps)
{
    return acceleration * dt * dt * static_cast<float>(steps * (steps + 1) / 2);
}

float RoundingOfSteps(float largest, int steps)
{
    return static_cast<float>(steps) * (std::nextafter(largest, 2.0f * largest) - largest);
}

// A body without shapes is simulated as any other in its scene: gravity, a force or a set speed
// move it by the step's arithmetic, and it passes through a solid box and a trigger box on its way
// without a pair, a contact or a trigger report: the one pair of the scene is the trigger's with the
// floor it lies on. Out of the scene it stands still; back in, it moves again.
TEST_F(KitTest, ABodyWithoutShapesMovesByGravityForceOrSpeedAndMeetsNothing)
{
    const float dt = 0.02f;
    const int steps = 50;
    struct Case
    {
        const char* name;
        bool gravity;
        Vector3f force;
        Vector3f velocity;
        // The expected position and speed after the steps, from the start at (0, 10, 0).
        Vector3f position;
        Vector3f speed;
    };
    const float g = 9.81f;
    const Case cases[] = {
        {"gravity", true, Vector3f(0, 0, 0), Vector3f(0, 0, 0),
         Vector3f(0, 10.0f - SemiImplicitWay(g, dt, steps), 0), Vector3f(0, -g * dt * steps, 0)},
        {"a force of 2 along x", false, Vector3f(2, 0, 0), Vector3f(0, 0, 0),
         Vector3f(SemiImplicitWay(2.0f, dt, steps), 10, 0), Vector3f(2.0f * dt * steps, 0, 0)},
        {"a speed of 3 along z", false, Vector3f(0, 0, 0), Vector3f(0, 0, 3),
         Vector3f(0, 10, 3.0f * dt * steps), Vector3f(0, 0, 3)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Events.Clear();
        g_ShaderRuns = 0;
        KitScene* scene = MakeScene(m_Inline);
        // A floor the falling body crosses at y 6, a trigger round the whole path.
        KitShape* floor = nullptr;
        StaticBox(*scene, At(0, 6, 0), Vector3f(20, 0.5f, 20), &floor);
        KitRigidStatic* trigger = m_Sdk->createRigidStatic(At(0, 8, 0));
        KitShape* triggerShape =
            trigger->createShape(KitBoxGeometry(Vector3f(20, 4, 20)), *m_Material, kShapeTrigger);
        scene->addActor(*trigger);
        KitRigidDynamic* body = m_Sdk->createRigidDynamic(At(0, 10, 0));
        ASSERT_NE(nullptr, body);
        ASSERT_TRUE(scene->addActor(*body));
        body->setGravityDisabled(!c.gravity);
        body->setLinearVelocity(c.velocity);
        for (int step = 0; step < steps; ++step)
        {
            body->addForce(c.force, kForceModeForce, true);
            Step(*scene, 1);
        }
        const Vector3f p = body->getGlobalPose().p;
        const Vector3f v = body->getLinearVelocity();
        const float reach = RoundingOfSteps(10.0f, steps);
        EXPECT_NEAR(c.position.x, p.x, reach);
        EXPECT_NEAR(c.position.y, p.y, reach);
        EXPECT_NEAR(c.position.z, p.z, reach);
        EXPECT_NEAR(c.speed.x, v.x, reach);
        EXPECT_NEAR(c.speed.y, v.y, reach);
        EXPECT_NEAR(c.speed.z, v.z, reach);
        EXPECT_FALSE(body->isSleeping());
        KitSimulationStatistics statistics;
        scene->getSimulationStatistics(statistics);
        EXPECT_EQ(1u, statistics.nbActiveDynamicBodies);
        EXPECT_EQ(1, g_ShaderRuns.load());
        EXPECT_TRUE(m_Events.m_Contacts.empty());
        ASSERT_EQ(1u, m_Events.m_Triggers.size());
        EXPECT_EQ(triggerShape, m_Events.m_Triggers[0].trigger);
        EXPECT_EQ(floor, m_Events.m_Triggers[0].other);

        scene->removeActor(*body);
        body->setLinearVelocity(Vector3f(0, 0, 1));
        Step(*scene, 5);
        EXPECT_EQ(p.z, body->getGlobalPose().p.z);
        ASSERT_TRUE(scene->addActor(*body));
        body->setGravityDisabled(true);
        body->setLinearVelocity(Vector3f(0, 0, 1));
        Step(*scene, 5);
        EXPECT_NEAR(p.z + 5 * dt, body->getGlobalPose().p.z, RoundingOfSteps(10.0f, 5));
        scene->release();
        body->release();
    }
}

// A falling body keeps its speed when it gains its first shape, with which it lands on the floor
// and reports the touch; another keeps its speed when its last shape goes and falls on through the
// floor as if it had had none, reporting nothing more.
TEST_F(KitTest, ABodyKeepsItsSpeedWhenItGainsItsFirstShapeOrLosesItsLast)
{
    const float dt = 0.02f;
    const float g = 9.81f;
    KitScene* scene = MakeScene(m_Inline);
    KitShape* floor = nullptr;
    StaticBox(*scene, At(0, -0.5f, 0), Vector3f(20, 0.5f, 20), &floor);

    KitRigidDynamic* gaining = m_Sdk->createRigidDynamic(At(0, 10, 0));
    ASSERT_TRUE(scene->addActor(*gaining));
    KitRigidDynamic* losing = DynamicBox(*scene, At(5, 10, 0), Vector3f(0.5f, 0.5f, 0.5f));
    Step(*scene, 20);
    const float speed = -g * dt * 20;
    EXPECT_NEAR(speed, gaining->getLinearVelocity().y, RoundingOfSteps(4.0f, 20));
    EXPECT_NEAR(10.0f - SemiImplicitWay(g, dt, 20), gaining->getGlobalPose().p.y, RoundingOfSteps(10.0f, 20));
    EXPECT_NEAR(speed, losing->getLinearVelocity().y, RoundingOfSteps(4.0f, 20));

    const Vector3f gainingSpeed = gaining->getLinearVelocity();
    KitShape* gained = gaining->createShape(KitBoxGeometry(Vector3f(0.5f, 0.5f, 0.5f)), *m_Material,
                                            kShapeSimulation | kShapeSceneQuery);
    ASSERT_NE(nullptr, gained);
    EXPECT_EQ(gainingSpeed.y, gaining->getLinearVelocity().y);
    KitShape* lost = nullptr;
    ASSERT_EQ(1u, losing->getShapes(&lost, 1, 0));
    const Vector3f losingSpeed = losing->getLinearVelocity();
    losing->detachShape(*lost);
    EXPECT_EQ(losingSpeed.y, losing->getLinearVelocity().y);
    EXPECT_EQ(0u, losing->getNbShapes());

    // 80 steps more: the first has landed, 0.5 above the floor's top (resting, it sinks in a step
    // by no more than gravity adds, g dt^2 = 0.0039, before the contact lifts it); the second,
    // without a shape, has fallen by the arithmetic of all 100 steps to y -9.8, and the floor met
    // only the first.
    Step(*scene, 80);
    EXPECT_NEAR(0.5f, gaining->getGlobalPose().p.y, g * dt * dt);
    EXPECT_EQ(1, m_Events.Count(kPairNotifyTouchFound, gained));
    EXPECT_EQ(1, m_Events.Count(kPairNotifyTouchFound, floor));
    EXPECT_EQ(1, m_Events.Count(kPairNotifyTouchFound));
    EXPECT_NEAR(10.0f - SemiImplicitWay(g, dt, 100), losing->getGlobalPose().p.y, RoundingOfSteps(16.0f, 100));
    EXPECT_NEAR(-g * dt * 100, losing->getLinearVelocity().y, RoundingOfSteps(16.0f, 100));
    scene->release();
}

// A toppling pile of boxes whose bodies all enter the scene before any of them has its shape (as a
// loaded scene's rigid bodies do, their colliders following in the same frame) falls exactly as
// the same pile whose bodies enter with their shapes: each body starts where it was put and meets
// the others as it would with its shape from the first. Before the first step every one of them
// is awake and counted active. The solver meets bodies in the order they joined its world, so a
// pile joined in another order lands elsewhere.
TEST_F(KitTest, BodiesWhoseShapesComeAfterTheSceneBeforeAStepFallAsBodiesMadeWithThem)
{
    const int side = 3;
    const int layers = 4;
    const int count = side * side * layers;
    const Vector3f half(0.25f, 0.25f, 0.25f);
    struct Pile
    {
        KitScene* scene;
        std::vector<KitRigidDynamic*> boxes;
    };
    auto makePile = [&](bool shapesFirst) {
        Pile pile{MakeScene(m_Inline), {}};
        StaticBox(*pile.scene, At(0, -0.5f, 0), Vector3f(10, 0.5f, 10));
        for (int n = 0; n < count; ++n)
        {
            // Each layer a quarter unit aside from the one below, so that the columns topple.
            const int layer = n / (side * side);
            const float shift = (layer % 2) * 0.25f;
            KitRigidDynamic* box = m_Sdk->createRigidDynamic(
                At(static_cast<float>(n % side) + shift, 1.0f + layer, static_cast<float>((n / side) % side) + shift));
            if (shapesFirst)
            {
                box->createShape(KitBoxGeometry(half), *m_Material, kShapeSimulation | kShapeSceneQuery);
                box->setMassAndUpdateInertia(1.0f);
            }
            pile.scene->addActor(*box);
            pile.boxes.push_back(box);
        }
        for (KitRigidDynamic* box : pile.boxes)
        {
            if (!shapesFirst)
            {
                box->createShape(KitBoxGeometry(half), *m_Material, kShapeSimulation | kShapeSceneQuery);
                box->setMassAndUpdateInertia(1.0f);
            }
            EXPECT_FALSE(box->isSleeping());
        }
        KitSimulationStatistics statistics;
        pile.scene->getSimulationStatistics(statistics);
        EXPECT_EQ(static_cast<uint32_t>(count), statistics.nbActiveDynamicBodies);
        return pile;
    };
    Pile made = makePile(true);
    Pile later = makePile(false);
    // Long enough for the columns to land and topple into each other.
    Step(*made.scene, 120);
    Step(*later.scene, 120);
    int moved = 0;
    for (size_t i = 0; i < made.boxes.size(); ++i)
    {
        SCOPED_TRACE(i);
        const KitPose a = made.boxes[i]->getGlobalPose();
        const KitPose b = later.boxes[i]->getGlobalPose();
        EXPECT_EQ(a.p.x, b.p.x);
        EXPECT_EQ(a.p.y, b.p.y);
        EXPECT_EQ(a.p.z, b.p.z);
        EXPECT_EQ(a.q.x, b.q.x);
        EXPECT_EQ(a.q.y, b.q.y);
        EXPECT_EQ(a.q.z, b.q.z);
        EXPECT_EQ(a.q.w, b.q.w);
        moved += std::fabs(a.q.w) < 0.999f ? 1 : 0;
    }
    // The pile toppled: boxes turned, so the two falls could have parted.
    EXPECT_GT(moved, 0);
    made.scene->release();
    later.scene->release();
}

// A box resting on the floor falls asleep while a body without shapes drifts through it: the
// drifting body's bounds meet no other's, so the box's rest does not wait on it. The drift of 0.15
// a second, above the sleep threshold's speed of 0.1 (e = v^2 / 2 at 0.005), keeps the drifter
// awake and inside the box over the three seconds.
TEST_F(KitTest, ABodyWithoutShapesKeepsNoRestingBodyAwake)
{
    KitScene* scene = MakeScene(m_Inline);
    StaticBox(*scene, At(0, -0.5f, 0), Vector3f(5, 0.5f, 5));
    KitRigidDynamic* box = DynamicBox(*scene, At(0, 0.6f, 0), Vector3f(0.5f, 0.5f, 0.5f));
    KitRigidDynamic* drifter = m_Sdk->createRigidDynamic(At(0, 0.5f, -0.2f));
    ASSERT_TRUE(scene->addActor(*drifter));
    drifter->setGravityDisabled(true);
    drifter->setLinearVelocity(Vector3f(0, 0, 0.15f));
    Step(*scene, 150);
    EXPECT_TRUE(box->isSleeping());
    EXPECT_FALSE(drifter->isSleeping());
    EXPECT_NEAR(0.25f, drifter->getGlobalPose().p.z, 1e-4f);
    EXPECT_NEAR(0.5f, box->getGlobalPose().p.y, 0.01f);
    scene->release();
}

// A shape's materials read back in the order given, the null ones left out, into a buffer of any
// size: a smaller one gets the first ones and nothing past its end, a larger one all of them.
// Setting none keeps the materials the shape had.
TEST_F(KitTest, AShapesMaterialsReadBackInOrderIntoABufferOfAnySize)
{
    KitMaterial* second = m_Sdk->createMaterial(0.1f, 0.1f, 0.0f);
    KitMaterial* third = m_Sdk->createMaterial(0.2f, 0.2f, 0.0f);
    KitRigidStatic* actor = m_Sdk->createRigidStatic(At(0, 0, 0));
    KitShape* shape = actor->createShape(KitBoxGeometry(Vector3f(1, 1, 1)), *m_Material, kShapeSimulation);
    KitMaterial* given[4] = {m_Material, nullptr, second, third};
    shape->setMaterials(given, 4);
    ASSERT_EQ(3u, shape->getNbMaterials());
    KitMaterial* const sentinel = reinterpret_cast<KitMaterial*>(16);
    const KitMaterial* expected[3] = {m_Material, second, third};
    for (uint32_t size = 0; size <= 4; ++size)
    {
        SCOPED_TRACE(size);
        KitMaterial* buffer[5] = {sentinel, sentinel, sentinel, sentinel, sentinel};
        const uint32_t written = shape->getMaterials(buffer, size);
        ASSERT_EQ(std::min(size, 3u), written);
        for (uint32_t i = 0; i < written; ++i)
            EXPECT_EQ(expected[i], buffer[i]) << i;
        for (uint32_t i = written; i < 5; ++i)
            EXPECT_EQ(sentinel, buffer[i]) << i;
    }
    shape->setMaterials(given, 0);
    EXPECT_EQ(3u, shape->getNbMaterials());
    actor->release();
}

// A push of 4 along x or back on a 2 kg body without gravity or damping, in each mode, after one
// step of 0.02: an impulse gives 4 / 2 = 2, a velocity change 4, a force 4 / 2 * 0.02 = 0.04 and an
// acceleration 4 * 0.02 = 0.08, in the push's sense.
TEST_F(KitTest, EachForceModeChangesTheSpeedByItsOwnMeasureInThePushsSense)
{
    const struct
    {
        const char* name;
        KitForceMode mode;
        float speed;
    } modes[] = {
        {"impulse", kForceModeImpulse, 2.0f},
        {"velocity change", kForceModeVelocityChange, 4.0f},
        {"force", kForceModeForce, 0.04f},
        {"acceleration", kForceModeAcceleration, 0.08f},
    };
    for (const auto& m : modes)
    {
        for (float sense : {1.0f, -1.0f})
        {
            SCOPED_TRACE(testing::Message() << m.name << (sense > 0.0f ? ", forward" : ", back"));
            KitScene* scene = MakeScene(m_Inline);
            KitRigidDynamic* body = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.5f, 0.5f, 0.5f));
            ASSERT_TRUE(body->setMassAndUpdateInertia(2.0f));
            body->setGravityDisabled(true);
            body->setLinearDamping(0.0f);
            body->setLinearVelocity(Vector3f(1.0f, 0, 0));
            body->addForce(Vector3f(4.0f * sense, 0, 0), m.mode);
            Step(*scene, 1);
            EXPECT_NEAR(1.0f + sense * m.speed, body->getLinearVelocity().x, 1e-4f);
            scene->release();
        }
    }
}

// A push that is not finite, and any push on a kinematic body, changes nothing: not the speed or
// spin read back at once, nor the pose after a step, nor what the body does once it turns dynamic.
// The same finite push on a 2 kg unit cube without gravity or damping (inertia 2 * 2 / 12 = 1/3 about
// each axis) after one step of 0.02: a force of 1 along x gives 0.5, 1, 0.01, 0.02 in the modes below
// (1 / 2, 1, 1 / 2 * 0.02, 0.02); a torque of 1 about y gives 3, 1, 0.06, 0.02 (1 * 3, 1, 3 * 0.02,
// 0.02), all under the spin limit of 7.
TEST_F(KitTest, APushOnAKinematicBodyOrOneNotFiniteChangesNothing)
{
    const struct
    {
        const char* name;
        KitForceMode mode;
        float speed;
        float spin;
    } modes[] = {
        {"impulse", kForceModeImpulse, 0.5f, 3.0f},
        {"velocity change", kForceModeVelocityChange, 1.0f, 1.0f},
        {"force", kForceModeForce, 0.01f, 0.06f},
        {"acceleration", kForceModeAcceleration, 0.02f, 0.02f},
    };
    const float nan = std::nanf("");
    const Vector3f notFinite[] = {Vector3f(nan, 0, 0), Vector3f(0, INFINITY, 0), Vector3f(0, 0, -INFINITY)};
    for (const auto& m : modes)
    {
        for (bool torque : {false, true})
        {
            SCOPED_TRACE(testing::Message() << m.name << (torque ? " of torque" : " of force"));
            const auto push = [&](KitRigidDynamic& body, const Vector3f& amount) {
                if (torque)
                    body.addTorque(amount, m.mode);
                else
                    body.addForce(amount, m.mode);
            };
            const auto expectAtRest = [](KitRigidDynamic& body, float x) {
                EXPECT_EQ(0.0f, Magnitude(body.getLinearVelocity()));
                EXPECT_EQ(0.0f, Magnitude(body.getAngularVelocity()));
                const KitPose pose = body.getGlobalPose();
                EXPECT_EQ(x, pose.p.x);
                EXPECT_EQ(3.0f, pose.p.y);
                EXPECT_EQ(1.0f, pose.q.w);
            };
            KitScene* scene = MakeScene(m_Inline);
            KitRigidDynamic* dynamic = DynamicBox(*scene, At(0, 3, 0), Vector3f(0.5f, 0.5f, 0.5f));
            KitRigidDynamic* kinematic = DynamicBox(*scene, At(5, 3, 0), Vector3f(0.5f, 0.5f, 0.5f));
            for (KitRigidDynamic* body : {dynamic, kinematic})
            {
                ASSERT_TRUE(body->setMassAndUpdateInertia(2.0f));
                body->setGravityDisabled(true);
                body->setLinearDamping(0.0f);
                body->setAngularDamping(0.0f);
            }
            kinematic->setRigidBodyFlag(kRigidBodyKinematic, true);
            for (const Vector3f& amount : notFinite)
                push(*dynamic, amount);
            push(*kinematic, torque ? Vector3f(0, 1, 0) : Vector3f(1, 0, 0));
            expectAtRest(*dynamic, 0.0f);
            expectAtRest(*kinematic, 5.0f);
            Step(*scene, 1);
            expectAtRest(*dynamic, 0.0f);
            expectAtRest(*kinematic, 5.0f);
            kinematic->setRigidBodyFlag(kRigidBodyKinematic, false);
            Step(*scene, 1);
            expectAtRest(*kinematic, 5.0f);

            // Finite, on a dynamic body, the push tells: the one refused before it left nothing
            // behind to add to it.
            for (KitRigidDynamic* body : {dynamic, kinematic})
            {
                push(*body, torque ? Vector3f(0, 1, 0) : Vector3f(1, 0, 0));
                Step(*scene, 1);
                EXPECT_NEAR(torque ? 0.0f : m.speed, body->getLinearVelocity().x, 1e-5f);
                EXPECT_NEAR(torque ? m.spin : 0.0f, body->getAngularVelocity().y, 1e-5f);
            }
            scene->release();
        }
    }
}

} // namespace
