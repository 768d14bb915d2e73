#include "Runtime/Physics2D/Solver/Collision/b2CircleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Common/b2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/Common/b2StackAllocator.h"
#include "Runtime/Physics2D/Solver/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Solver/Contacts/b2ContactSolver.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Physics2D/Solver/Testing/b2WorldTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace b2testing;

namespace
{
// Bodies and their evaluated contacts laid out as an island would hand them to the solver.
class ContactSolverScene
{
public:
    ContactSolverScene() : m_world(MakeWorld(b2Vec2_zero)), m_stack(std::make_unique<b2StackAllocator>()) {}

    b2Body* AddSolverCircle(const b2Vec2& position, float radius, b2BodyType type, float invMass = 1.0f,
                            float invI = 0.0f)
    {
        b2Body* body = AddCircle(m_world.get(), position, radius, type);
        SetInverseMass(body, type == b2_staticBody ? 0.0f : invMass, type == b2_staticBody ? 0.0f : invI);
        m_bodies.push_back(body);
        return body;
    }
    b2Body* AddSolverBox(const b2Vec2& position, float hx, float hy, b2BodyType type)
    {
        b2Body* body = AddBox(m_world.get(), position, hx, hy, type);
        m_bodies.push_back(body);
        return body;
    }
    static void SetInverseMass(b2Body* body, float invMass, float invI)
    {
        body->m_invMass = invMass;
        body->m_invI = invI;
    }

    // Pairs and evaluates every contact and numbers the bodies in the order they were added.
    void Evaluate()
    {
        m_world->GetContactManager().FindNewContacts();
        m_contacts.clear();
        for (b2Contact* c = m_world->GetContactList(); c != nullptr; c = c->GetNext())
        {
            c->Update(nullptr);
            if (c->GetManifold()->pointCount > 0)
                m_contacts.push_back(c);
        }
        // The contact list is newest first; the solver takes them oldest first.
        std::vector<b2Contact*> reversed(m_contacts.rbegin(), m_contacts.rend());
        m_contacts = reversed;
        m_positions.resize(m_bodies.size());
        m_velocities.resize(m_bodies.size());
        for (size_t i = 0; i < m_bodies.size(); ++i)
        {
            b2Body* b = m_bodies[i];
            b->m_islandIndex = static_cast<int32_t>(i);
            m_positions[i] = b2Position{b->m_sweep.c, b->m_sweep.a};
            m_velocities[i] = b2Velocity{b->m_linearVelocity, b->m_angularVelocity};
        }
    }

    std::unique_ptr<b2ContactSolver> MakeSolver(bool warmStarting = false, float dtRatio = 1.0f)
    {
        b2ContactSolverDef def;
        def.step.dt = 0.02f;
        def.step.inv_dt = 50.0f;
        def.step.dtRatio = dtRatio;
        def.step.velocityIterations = 8;
        def.step.positionIterations = 3;
        def.step.warmStarting = warmStarting;
        def.contacts = m_contacts.data();
        def.count = static_cast<int32_t>(m_contacts.size());
        def.positions = m_positions.data();
        def.velocities = m_velocities.data();
        def.allocator = m_stack.get();
        return std::make_unique<b2ContactSolver>(&def);
    }

    std::unique_ptr<b2World> m_world;
    std::unique_ptr<b2StackAllocator> m_stack;
    std::vector<b2Body*> m_bodies;
    std::vector<b2Contact*> m_contacts;
    std::vector<b2Position> m_positions;
    std::vector<b2Velocity> m_velocities;
};
} // namespace

TEST(ContactSolver, RestitutionBiasOnlyAboveTheVelocityThreshold)
{
    const float speeds[] = {0.9f, 1.1f};
    for (float speed : speeds)
    {
        ContactSolverScene scene;
        scene.AddSolverCircle(b2Vec2(0.0f, 0.0f), 0.5f, b2_staticBody);
        b2Body* falling = scene.AddSolverCircle(b2Vec2(0.0f, 0.99f), 0.5f, b2_dynamicBody);
        falling->m_linearVelocity.Set(0.0f, -speed);
        scene.Evaluate();
        ASSERT_EQ(1u, scene.m_contacts.size());
        scene.m_contacts[0]->m_restitution = 0.5f;
        auto solver = scene.MakeSolver();
        solver->InitializeVelocityConstraints();
        const b2VelocityConstraintPoint& point = solver->m_velocityConstraints[0].points[0];
        EXPECT_FLOAT_EQ(speed > 1.0f ? 0.5f * speed : 0.0f, point.velocityBias) << speed;
    }
}

TEST(ContactSolver, TheBlockSolverStopsBothPointsOfAFallingBox)
{
    ContactSolverScene scene;
    scene.AddSolverBox(b2Vec2(0.0f, -0.5f), 5.0f, 0.5f, b2_staticBody);
    b2Body* box = scene.AddSolverBox(b2Vec2(0.0f, 0.5f), 0.5f, 0.5f, b2_dynamicBody);
    box->m_linearVelocity.Set(0.0f, -1.0f);
    scene.Evaluate();
    ASSERT_EQ(1u, scene.m_contacts.size());
    ASSERT_EQ(2, scene.m_contacts[0]->GetManifold()->pointCount);

    auto solver = scene.MakeSolver();
    solver->InitializeVelocityConstraints();
    b2ContactVelocityConstraint& vc = solver->m_velocityConstraints[0];
    ASSERT_EQ(2, vc.pointCount);
    EXPECT_FLOAT_EQ(vc.K.ex.y, vc.K.ey.x);
    solver->SolveVelocityConstraints();

    // Both points come to rest at once, with equal impulses that sum to the box's momentum.
    const b2Velocity& v = scene.m_velocities[1];
    EXPECT_NEAR(0.0f, v.v.y, 1e-5f);
    EXPECT_NEAR(0.0f, v.w, 1e-5f);
    EXPECT_NEAR(vc.points[0].normalImpulse, vc.points[1].normalImpulse, 1e-5f);
    EXPECT_NEAR(1.0f, (vc.points[0].normalImpulse + vc.points[1].normalImpulse) * box->m_invMass, 1e-5f);

    // Moving away, neither point pulls: the accumulated impulses are taken back to zero.
    scene.m_velocities[1].v.Set(0.0f, 2.0f);
    solver->SolveVelocityConstraints();
    EXPECT_EQ(0.0f, vc.points[0].normalImpulse);
    EXPECT_EQ(0.0f, vc.points[1].normalImpulse);
    EXPECT_NEAR(1.0f, scene.m_velocities[1].v.y, 1e-5f);

    // StoreImpulses writes the accumulated impulses into the contact's manifold.
    vc.points[0].normalImpulse = 0.75f;
    solver->StoreImpulses();
    EXPECT_EQ(0.75f, scene.m_contacts[0]->GetManifold()->points[0].normalImpulse);
}

TEST(ContactSolver, AOnePointContactStopsAnApproachAndNeverPullsASeparation)
{
    const float speeds[] = {-1.0f, 1.0f};
    for (float speed : speeds)
    {
        ContactSolverScene scene;
        scene.AddSolverCircle(b2Vec2(0.0f, 0.0f), 0.5f, b2_staticBody);
        b2Body* ball = scene.AddSolverCircle(b2Vec2(0.0f, 0.99f), 0.5f, b2_dynamicBody);
        ball->m_linearVelocity.Set(0.0f, speed);
        scene.Evaluate();
        ASSERT_EQ(1u, scene.m_contacts.size());
        auto solver = scene.MakeSolver();
        solver->InitializeVelocityConstraints();
        ASSERT_EQ(1, solver->m_velocityConstraints[0].pointCount);
        solver->SolveVelocityConstraints();
        const float impulse = solver->m_velocityConstraints[0].points[0].normalImpulse;
        if (speed < 0.0f)
        {
            // Approaching at 1 m/s with unit mass: the impulse takes exactly that speed away.
            EXPECT_NEAR(1.0f, impulse, 1e-5f);
            EXPECT_NEAR(0.0f, scene.m_velocities[1].v.y, 1e-5f);
        }
        else
        {
            EXPECT_EQ(0.0f, impulse);
            EXPECT_EQ(1.0f, scene.m_velocities[1].v.y);
        }
    }
}

TEST(ContactSolver, AnIllConditionedPairOfPointsActsAsItsFirstPoint)
{
    ContactSolverScene scene;
    scene.AddSolverBox(b2Vec2(0.0f, -0.5f), 5.0f, 0.5f, b2_staticBody);
    b2Body* box = scene.AddSolverBox(b2Vec2(0.0f, 0.5f), 0.5f, 0.5f, b2_dynamicBody);
    scene.Evaluate();
    b2Manifold* manifold = scene.m_contacts[0]->GetManifold();
    ASSERT_EQ(2, manifold->pointCount);
    // Both points (nearly) in one place.
    manifold->points[1].localPoint = manifold->points[0].localPoint + b2Vec2(1e-5f, 0.0f);
    manifold->points[0].normalImpulse = 1.0f;
    manifold->points[1].normalImpulse = 1.0f;
    manifold->points[1].tangentImpulse = 0.5f;

    auto solver = scene.MakeSolver(true, 1.0f);
    solver->InitializeVelocityConstraints();
    b2ContactVelocityConstraint& vc = solver->m_velocityConstraints[0];
    EXPECT_EQ(1, vc.pointCount);
    EXPECT_EQ(2, solver->m_positionConstraints[0].pointCount);

    solver->WarmStart();
    EXPECT_FLOAT_EQ(box->m_invMass * 1.0f, scene.m_velocities[1].v.y) << "only the first point is warm-started";
    EXPECT_FLOAT_EQ(0.0f, scene.m_velocities[1].v.x);

    vc.points[0].normalImpulse = 3.0f;
    vc.points[1].normalImpulse = 99.0f;
    solver->StoreImpulses();
    EXPECT_EQ(3.0f, manifold->points[0].normalImpulse);
    EXPECT_EQ(1.0f, manifold->points[1].normalImpulse);
    EXPECT_EQ(0.5f, manifold->points[1].tangentImpulse);
}

TEST(ContactSolver, WarmStartingScalesTheStoredImpulsesAndWithoutItTheyStartAtZero)
{
    for (bool warm : {true, false})
    {
        ContactSolverScene scene;
        scene.AddSolverBox(b2Vec2(0.0f, -0.5f), 5.0f, 0.5f, b2_staticBody);
        scene.AddSolverBox(b2Vec2(0.0f, 0.5f), 0.5f, 0.5f, b2_dynamicBody);
        scene.Evaluate();
        b2Manifold* manifold = scene.m_contacts[0]->GetManifold();
        manifold->points[0].normalImpulse = 2.0f;
        manifold->points[0].tangentImpulse = -1.0f;
        auto solver = scene.MakeSolver(warm, 0.5f);
        const b2VelocityConstraintPoint& point = solver->m_velocityConstraints[0].points[0];
        EXPECT_EQ(warm ? 1.0f : 0.0f, point.normalImpulse);
        EXPECT_EQ(warm ? -0.5f : 0.0f, point.tangentImpulse);
    }
}

TEST(ContactSolver, FrictionIsBoundedByTheNormalImpulseOfThePreviousPass)
{
    ContactSolverScene scene;
    scene.AddSolverBox(b2Vec2(0.0f, -0.5f), 5.0f, 0.5f, b2_staticBody);
    b2Body* box = scene.AddSolverBox(b2Vec2(0.0f, 0.5f), 0.5f, 0.5f, b2_dynamicBody);
    box->m_linearVelocity.Set(3.0f, -1.0f);
    scene.Evaluate();
    auto solver = scene.MakeSolver();
    solver->InitializeVelocityConstraints();
    const b2ContactVelocityConstraint& vc = solver->m_velocityConstraints[0];

    solver->SolveVelocityConstraints();
    // The first pass starts from zero normal impulses: no friction at all.
    EXPECT_EQ(0.0f, vc.points[0].tangentImpulse);
    EXPECT_EQ(0.0f, vc.points[1].tangentImpulse);
    EXPECT_FLOAT_EQ(3.0f, scene.m_velocities[1].v.x);

    float normals[2] = {vc.points[0].normalImpulse, vc.points[1].normalImpulse};
    solver->SolveVelocityConstraints();
    for (int32_t j = 0; j < 2; ++j)
    {
        EXPECT_GT(normals[j], 0.0f);
        EXPECT_FLOAT_EQ(-vc.friction * normals[j], vc.points[j].tangentImpulse) << j;
    }
    EXPECT_LT(scene.m_velocities[1].v.x, 3.0f);
}

TEST(ContactSolver, StaticPairsGetZeroMassesAndNeverMove)
{
    ContactSolverScene scene;
    b2Body* a = scene.AddSolverBox(b2Vec2(0.0f, 0.0f), 0.5f, 0.5f, b2_staticBody);
    b2Body* b = scene.AddSolverBox(b2Vec2(0.5f, 0.2f), 0.5f, 0.5f, b2_staticBody);
    b2BlockAllocator allocator;
    b2Contact* contact = b2Contact::Create(a->GetFixtureList(), 0, b->GetFixtureList(), 0, &allocator);
    contact->Update(nullptr);
    ASSERT_GT(contact->GetManifold()->pointCount, 0);
    scene.Evaluate();
    scene.m_contacts = {contact};

    auto solver = scene.MakeSolver();
    solver->InitializeVelocityConstraints();
    const b2ContactVelocityConstraint& vc = solver->m_velocityConstraints[0];
    for (int32_t j = 0; j < vc.pointCount; ++j)
    {
        EXPECT_EQ(0.0f, vc.points[j].normalMass);
        EXPECT_EQ(0.0f, vc.points[j].tangentMass);
    }
    solver->SolveVelocityConstraints();
    solver->SolvePositionConstraints();
    EXPECT_EQ(a->m_sweep.c, scene.m_positions[0].c);
    EXPECT_EQ(b->m_sweep.c, scene.m_positions[1].c);
    EXPECT_EQ(b2Vec2_zero, scene.m_velocities[1].v);
    solver.reset();
    b2Contact::Destroy(contact, &allocator);
}

TEST(ContactSolver, PositionCorrectionIsAFractionOfTheSeparationClampedToTheLimit)
{
    struct CorrectionCase
    {
        float radius;
        float distance;
        float expectedMove;
    };
    // Separation = distance − 2·radius; correction = clamp(0.2 (separation + 0.005), −0.2, 0).
    const CorrectionCase cases[] = {
        {0.5f, 0.99f, 0.001f},
        {1.5f, 1.0f, 0.2f},
        {0.5f, 0.996f, 0.0f},
    };
    for (const CorrectionCase& c : cases)
    {
        ContactSolverScene scene;
        scene.AddSolverCircle(b2Vec2(0.0f, 0.0f), c.radius, b2_staticBody);
        scene.AddSolverCircle(b2Vec2(0.0f, c.distance), c.radius, b2_dynamicBody);
        scene.Evaluate();
        ASSERT_EQ(1u, scene.m_contacts.size());
        auto solver = scene.MakeSolver();
        solver->SolvePositionConstraints();
        EXPECT_NEAR(c.distance + c.expectedMove, scene.m_positions[1].c.y, 1e-6f) << c.distance;
        EXPECT_EQ(0.0f, scene.m_positions[0].c.y);
    }
}

TEST(ContactSolver, ThePositionPhasesReportConvergenceAtTheirSeparationLimits)
{
    struct LimitCase
    {
        float separation;
        bool discrete;
        bool timeOfImpact;
    };
    const LimitCase cases[] = {
        {-0.014f, true, false},
        {-0.016f, false, false},
        {-0.007f, true, true},
        {-0.008f, true, false},
    };
    for (const LimitCase& c : cases)
    {
        SCOPED_TRACE(c.separation);
        for (bool timeOfImpact : {false, true})
        {
            ContactSolverScene scene;
            scene.AddSolverCircle(b2Vec2(0.0f, 0.0f), 0.5f, b2_staticBody);
            scene.AddSolverCircle(b2Vec2(0.0f, 1.0f + c.separation), 0.5f, b2_dynamicBody);
            scene.Evaluate();
            auto solver = scene.MakeSolver();
            bool okay = timeOfImpact ? solver->SolveTOIPositionConstraints(0, 1) : solver->SolvePositionConstraints();
            EXPECT_EQ(timeOfImpact ? c.timeOfImpact : c.discrete, okay) << timeOfImpact;
        }
    }
}

TEST(ContactSolver, TheTimeOfImpactPassMovesOnlyTheImpactBodies)
{
    ContactSolverScene scene;
    scene.AddSolverCircle(b2Vec2(0.0f, 0.0f), 0.5f, b2_staticBody);
    b2Body* impact = scene.AddSolverCircle(b2Vec2(0.0f, 0.95f), 0.5f, b2_dynamicBody);
    b2Body* third = scene.AddSolverCircle(b2Vec2(0.0f, 1.9f), 0.5f, b2_dynamicBody);
    scene.Evaluate();
    ASSERT_EQ(2u, scene.m_contacts.size());
    auto solver = scene.MakeSolver();
    solver->SolveTOIPositionConstraints(0, 1);
    EXPECT_NE(0.95f, scene.m_positions[1].c.y);
    EXPECT_EQ(third->m_sweep.c, scene.m_positions[2].c) << "the third body is not an impact body";

    // The discrete pass moves both dynamic bodies.
    ContactSolverScene discrete;
    discrete.AddSolverCircle(b2Vec2(0.0f, 0.0f), 0.5f, b2_staticBody);
    discrete.AddSolverCircle(b2Vec2(0.0f, 0.95f), 0.5f, b2_dynamicBody);
    b2Body* moved = discrete.AddSolverCircle(b2Vec2(0.0f, 1.9f), 0.5f, b2_dynamicBody);
    discrete.Evaluate();
    auto discreteSolver = discrete.MakeSolver();
    discreteSolver->SolvePositionConstraints();
    EXPECT_NE(moved->m_sweep.c, discrete.m_positions[2].c);
    (void)impact;
}
