#pragma once
// Test support for the joints: a world of a static body A and a dynamic unit box B (more bodies on
// request) with the solver arrays an island would hand the joints, and the capture of what a dump
// prints, from a child process.

#include "Runtime/Physics2D/Solver/Common/b2TimeStep.h"
#include "Runtime/Physics2D/Solver/Testing/b2WorldTestSupport.h"

#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace b2testing
{
class JointScene
{
public:
    // Body A static (its top at y = −5) unless dynamicA; body B a dynamic unit box at the origin.
    explicit JointScene(bool dynamicA = false)
    {
        world = MakeWorld(b2Vec2_zero);
        bodyA = dynamicA ? AddBox(world.get(), b2Vec2(0.0f, -5.5f), 0.5f, 0.5f)
                         : AddGroundBox(world.get(), 1.0f, 1.0f, -5.0f);
        bodyB = AddBox(world.get(), b2Vec2(0.0f, 0.0f), 0.5f, 0.5f);
        bodies = {bodyA, bodyB};
    }

    // A further dynamic unit box; its island index is its place in `bodies`.
    b2Body* AddBody(const b2Vec2& position)
    {
        b2Body* body = AddBox(world.get(), position, 0.5f, 0.5f);
        bodies.push_back(body);
        return body;
    }

    // Fresh arrays from the bodies' present state, each body's island index its place in `bodies`.
    b2SolverData& Data(float dt = 0.02f, bool warmStarting = false, float dtRatio = 1.0f)
    {
        positions.resize(bodies.size());
        velocities.resize(bodies.size());
        for (size_t i = 0; i < bodies.size(); ++i)
        {
            bodies[i]->m_islandIndex = static_cast<int32_t>(i);
            positions[i] = b2Position{bodies[i]->m_sweep.c, bodies[i]->m_sweep.a};
            velocities[i] = b2Velocity{bodies[i]->m_linearVelocity, bodies[i]->m_angularVelocity};
        }
        data.step.dt = dt;
        data.step.inv_dt = 1.0f / dt;
        data.step.dtRatio = dtRatio;
        data.step.velocityIterations = 8;
        data.step.positionIterations = 3;
        data.step.warmStarting = warmStarting;
        data.positions = positions.data();
        data.velocities = velocities.data();
        return data;
    }

    // Writes the arrays back into the bodies, as the island does after its passes.
    void WriteBack()
    {
        for (size_t i = 0; i < bodies.size(); ++i)
        {
            if (bodies[i]->GetType() == b2_staticBody)
                continue;
            bodies[i]->m_sweep.c = positions[i].c;
            bodies[i]->m_sweep.a = positions[i].a;
            bodies[i]->m_linearVelocity = velocities[i].v;
            bodies[i]->m_angularVelocity = velocities[i].w;
            bodies[i]->SynchronizeTransform();
        }
    }

    template<typename Joint, typename Def>
    Joint* Create(const Def& def)
    {
        return static_cast<Joint*>(world->CreateJoint(&def));
    }

    std::unique_ptr<b2World> world;
    b2Body* bodyA;
    b2Body* bodyB;
    std::vector<b2Body*> bodies;
    std::vector<b2Position> positions;
    std::vector<b2Velocity> velocities;
    b2SolverData data;
};

// What the body prints to standard output, run in a child process.
template<typename Body>
std::string DumpedText(Body body)
{
    ChildProcessResult result = RunInChildProcess([&] { body(); });
    EXPECT_TRUE(result.exited);
    return result.standardOutput;
}
} // namespace b2testing
