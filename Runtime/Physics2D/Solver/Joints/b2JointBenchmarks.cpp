// The joint passes of a swinging 50-link hinged chain (the set-up, 8 velocity and 3 position
// passes over its 50 revolute joints, without warm starting) beside their anchor: a plain loop that
// does the same revolute arithmetic in the same order over flat arrays, with no virtual calls and
// no joint objects. Both start every run from the same state and must leave bit-equal velocities
// and positions (checked once before timing). The goal is the joints within 1.5 times the anchor.

// goal BM_Joints_HingedChainPasses <= 1.5 x BM_FlatLoop_HingedChainPasses

#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Physics2D/Solver/Joints/b2RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/Testing/b2WorldTestSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int32_t kChainLinks = 50;
constexpr int32_t kChainVelocityIterations = 8;
constexpr int32_t kChainPositionIterations = 3;
volatile uint32_t g_chainBenchSink = 0;

// One hinge as the anchor sees it: the two bodies' places and constants and the joint's anchors.
struct FlatHinge
{
    int32_t indexA, indexB;
    float lcAx, lcAy, lcBx, lcBy;
    float mA, mB, iA, iB;
    float anchorAx, anchorAy, anchorBx, anchorBy;
    // The per-step scratch: arms, the point and angle mass (column by column), the motor mass.
    float rAx, rAy, rBx, rBy;
    float k11, k12, k13, k22, k23, k33;
    float motorMass;
    float impulseX, impulseY;
};

struct FlatBody
{
    float cx, cy, a;
    float vx, vy, w;
};

inline void FlatRotate(float angle, float x, float y, float* outX, float* outY)
{
    float s, c;
    sincosf(angle, &s, &c);
    *outX = c * x - s * y;
    *outY = s * x + c * y;
}

// Cramer's rule on (a11 a12; a21 a22), a zero determinant giving zeros.
inline void FlatSolve(float a11, float a12, float a21, float a22, float bx, float by, float* x, float* y)
{
    float det = a11 * a22 - a12 * a21;
    if (det != 0.0f)
        det = 1.0f / det;
    *x = det * (a22 * bx - a12 * by);
    *y = det * (a11 * by - a21 * bx);
}

void FlatInit(FlatHinge* hinges, const FlatBody* bodies)
{
    for (int32_t i = 0; i < kChainLinks; ++i)
    {
        FlatHinge& h = hinges[i];
        FlatRotate(bodies[h.indexA].a, h.anchorAx - h.lcAx, h.anchorAy - h.lcAy, &h.rAx, &h.rAy);
        FlatRotate(bodies[h.indexB].a, h.anchorBx - h.lcBx, h.anchorBy - h.lcBy, &h.rBx, &h.rBy);
        h.k11 = h.mA + h.mB + h.iA * h.rAy * h.rAy + h.iB * h.rBy * h.rBy;
        h.k12 = -h.iA * h.rAx * h.rAy - h.iB * h.rBx * h.rBy;
        h.k13 = -h.iA * h.rAy - h.iB * h.rBy;
        h.k22 = h.mA + h.mB + h.iA * h.rAx * h.rAx + h.iB * h.rBx * h.rBx;
        h.k23 = h.iA * h.rAx + h.iB * h.rBx;
        h.k33 = h.iA + h.iB;
        h.motorMass = h.iA + h.iB;
        if (h.motorMass > 0.0f)
            h.motorMass = 1.0f / h.motorMass;
        h.impulseX = 0.0f;
        h.impulseY = 0.0f;
    }
}

void FlatSolveVelocities(FlatHinge* hinges, FlatBody* bodies)
{
    for (int32_t i = 0; i < kChainLinks; ++i)
    {
        FlatHinge& h = hinges[i];
        FlatBody& a = bodies[h.indexA];
        FlatBody& b = bodies[h.indexB];
        float cdotX = b.vx + -b.w * h.rBy - a.vx - -a.w * h.rAy;
        float cdotY = b.vy + b.w * h.rBx - a.vy - a.w * h.rAx;
        float px, py;
        FlatSolve(h.k11, h.k12, h.k12, h.k22, -cdotX, -cdotY, &px, &py);
        h.impulseX += px;
        h.impulseY += py;
        a.vx = a.vx - h.mA * px;
        a.vy = a.vy - h.mA * py;
        a.w = a.w - h.iA * (h.rAx * py - h.rAy * px);
        b.vx = b.vx + h.mB * px;
        b.vy = b.vy + h.mB * py;
        b.w = b.w + h.iB * (h.rBx * py - h.rBy * px);
    }
}

// Returns how many hinges were within tolerance, as the joints' position pass answers.
int32_t FlatSolvePositions(const FlatHinge* hinges, FlatBody* bodies)
{
    int32_t solved = 0;
    for (int32_t i = 0; i < kChainLinks; ++i)
    {
        const FlatHinge& h = hinges[i];
        FlatBody& a = bodies[h.indexA];
        FlatBody& b = bodies[h.indexB];
        float rAx, rAy, rBx, rBy;
        FlatRotate(a.a, h.anchorAx - h.lcAx, h.anchorAy - h.lcAy, &rAx, &rAy);
        FlatRotate(b.a, h.anchorBx - h.lcBx, h.anchorBy - h.lcBy, &rBx, &rBy);
        float cX = b.cx + rBx - a.cx - rAx;
        float cY = b.cy + rBy - a.cy - rAy;
        float positionError = sqrtf(cX * cX + cY * cY);
        float k11 = h.mA + h.mB + h.iA * rAy * rAy + h.iB * rBy * rBy;
        float k12 = -h.iA * rAx * rAy - h.iB * rBx * rBy;
        float k22 = h.mA + h.mB + h.iA * rAx * rAx + h.iB * rBx * rBx;
        float sx, sy;
        FlatSolve(k11, k12, k12, k22, cX, cY, &sx, &sy);
        float px = -sx, py = -sy;
        a.cx = a.cx - h.mA * px;
        a.cy = a.cy - h.mA * py;
        a.a = a.a - h.iA * (rAx * py - rAy * px);
        b.cx = b.cx + h.mB * px;
        b.cy = b.cy + h.mB * py;
        b.a = b.a + h.iB * (rBx * py - rBy * px);
        solved += positionError <= b2_linearSlop ? 1 : 0;
    }
    return solved;
}

uint32_t ChainChecksum(const float* values, size_t count)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t bits;
        memcpy(&bits, values + i, sizeof(bits));
        sum = sum * 31u + bits;
    }
    return sum;
}

// A chain of 50 thin links hinged end to end below a static anchor, released horizontally and
// stepped until it swings; the island arrays and both sides' start states.
class ChainFixture
{
public:
    ChainFixture() : m_world(b2testing::MakeWorld())
    {
        m_world->SetAllowSleeping(false);
        b2BodyDef anchorDef;
        b2Body* previous = m_world->CreateBody(&anchorDef);
        for (int32_t i = 0; i < kChainLinks; ++i)
        {
            b2Vec2 pivot(0.5f * static_cast<float>(i), 20.0f);
            b2Body* link = b2testing::AddBox(m_world.get(), pivot + b2Vec2(0.25f, 0.0f), 0.25f, 0.0625f);
            b2RevoluteJointDef def;
            def.Initialize(previous, link, pivot);
            m_world->CreateJoint(&def);
            previous = link;
        }
        b2testing::StepScenario(m_world.get(), 30);

        b2testing::IslandArrays island = b2testing::GatherIslandArrays(m_world.get());
        m_startPositions = island.positions;
        m_startVelocities = island.velocities;
        m_positions = m_startPositions;
        m_velocities = m_startVelocities;
        for (b2Joint* j = m_world->GetJointList(); j != nullptr; j = j->GetNext())
            m_joints.push_back(j);

        for (b2Joint* j : m_joints)
        {
            const b2RevoluteJoint* hinge = static_cast<const b2RevoluteJoint*>(j);
            const b2Body* a = j->GetBodyA();
            const b2Body* b = j->GetBodyB();
            FlatHinge h = {};
            h.indexA = a->m_islandIndex;
            h.indexB = b->m_islandIndex;
            h.lcAx = a->m_sweep.localCenter.x;
            h.lcAy = a->m_sweep.localCenter.y;
            h.lcBx = b->m_sweep.localCenter.x;
            h.lcBy = b->m_sweep.localCenter.y;
            h.mA = a->m_invMass;
            h.mB = b->m_invMass;
            h.iA = a->m_invI;
            h.iB = b->m_invI;
            h.anchorAx = hinge->GetLocalAnchorA().x;
            h.anchorAy = hinge->GetLocalAnchorA().y;
            h.anchorBx = hinge->GetLocalAnchorB().x;
            h.anchorBy = hinge->GetLocalAnchorB().y;
            m_hinges.push_back(h);
        }
        for (size_t i = 0; i < m_startPositions.size(); ++i)
        {
            const b2Position& p = m_startPositions[i];
            const b2Velocity& v = m_startVelocities[i];
            m_startFlat.push_back(FlatBody{p.c.x, p.c.y, p.a, v.v.x, v.v.y, v.w});
        }
        m_flat = m_startFlat;

        m_data.step.dt = b2testing::kScenarioTimeStep;
        m_data.step.inv_dt = 1.0f / m_data.step.dt;
        m_data.step.dtRatio = 1.0f;
        m_data.step.velocityIterations = kChainVelocityIterations;
        m_data.step.positionIterations = kChainPositionIterations;
        m_data.step.warmStarting = false;
        m_data.positions = m_positions.data();
        m_data.velocities = m_velocities.data();
    }

    uint32_t RunJoints()
    {
        memcpy(m_positions.data(), m_startPositions.data(), m_startPositions.size() * sizeof(b2Position));
        memcpy(m_velocities.data(), m_startVelocities.data(), m_startVelocities.size() * sizeof(b2Velocity));
        for (b2Joint* j : m_joints)
            j->InitVelocityConstraints(m_data);
        for (int32_t i = 0; i < kChainVelocityIterations; ++i)
        {
            for (b2Joint* j : m_joints)
                j->SolveVelocityConstraints(m_data);
        }
        uint32_t solved = 0;
        for (int32_t i = 0; i < kChainPositionIterations; ++i)
        {
            for (b2Joint* j : m_joints)
                solved += j->SolvePositionConstraints(m_data) ? 1u : 0u;
        }
        return ChainChecksum(&m_velocities[0].v.x, m_velocities.size() * 3) +
               ChainChecksum(&m_positions[0].c.x, m_positions.size() * 3) + solved;
    }

    uint32_t RunAnchor()
    {
        memcpy(m_flat.data(), m_startFlat.data(), m_startFlat.size() * sizeof(FlatBody));
        FlatInit(m_hinges.data(), m_flat.data());
        for (int32_t i = 0; i < kChainVelocityIterations; ++i)
            FlatSolveVelocities(m_hinges.data(), m_flat.data());
        uint32_t solved = 0;
        for (int32_t i = 0; i < kChainPositionIterations; ++i)
            solved += static_cast<uint32_t>(FlatSolvePositions(m_hinges.data(), m_flat.data()));
        return ChainChecksum(&m_flat[0].cx, m_flat.size() * 6) + solved;
    }

    bool BitEqual()
    {
        if (m_joints.size() != static_cast<size_t>(kChainLinks))
            return false;
        RunJoints();
        RunAnchor();
        for (size_t i = 0; i < m_flat.size(); ++i)
        {
            const float engine[6] = {m_positions[i].c.x,  m_positions[i].c.y,  m_positions[i].a,
                                     m_velocities[i].v.x, m_velocities[i].v.y, m_velocities[i].w};
            const float anchor[6] = {m_flat[i].cx, m_flat[i].cy, m_flat[i].a, m_flat[i].vx, m_flat[i].vy, m_flat[i].w};
            if (memcmp(engine, anchor, sizeof(engine)) != 0)
                return false;
        }
        // A chain at rest would make the comparison trivial.
        float fastest = 0.0f;
        for (const b2Velocity& v : m_startVelocities)
            fastest = b2Max(fastest, fabsf(v.w));
        return fastest > 0.1f;
    }

private:
    std::unique_ptr<b2World> m_world;
    std::vector<b2Joint*> m_joints;
    std::vector<b2Position> m_startPositions;
    std::vector<b2Velocity> m_startVelocities;
    std::vector<b2Position> m_positions;
    std::vector<b2Velocity> m_velocities;
    b2SolverData m_data;
    std::vector<FlatHinge> m_hinges;
    std::vector<FlatBody> m_startFlat;
    std::vector<FlatBody> m_flat;
};

void BM_Joints_HingedChainPasses(benchmark::State& state)
{
    ChainFixture fixture;
    if (!fixture.BitEqual())
    {
        state.SkipWithError("the anchor does not reproduce the joints' velocities and positions bit for bit");
        return;
    }
    for (auto _ : state)
        g_chainBenchSink = g_chainBenchSink + fixture.RunJoints();
    state.counters["joints"] = static_cast<double>(kChainLinks);
}
BENCHMARK(BM_Joints_HingedChainPasses);

void BM_FlatLoop_HingedChainPasses(benchmark::State& state)
{
    ChainFixture fixture;
    for (auto _ : state)
        g_chainBenchSink = g_chainBenchSink + fixture.RunAnchor();
    state.counters["joints"] = static_cast<double>(kChainLinks);
}
BENCHMARK(BM_FlatLoop_HingedChainPasses);
} // namespace
