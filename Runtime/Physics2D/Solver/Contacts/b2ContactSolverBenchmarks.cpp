// The contact solver's velocity phase over a 20-row pyramid's island (210 boxes on the ground, 8
// iterations) beside its anchor: a plain loop over a flat copy of the same constraints that does
// the same arithmetic in the same order on bare floats. Both start every iteration from the same
// warm-started state and must leave bit-equal velocities (checked once before timing). The goal
// is the solver within 1.25 times the anchor's time.

// goal BM_ContactSolver_VelocityPhase <= 1.25 x BM_FlatLoop_VelocityPhase

#include "Runtime/Physics2D/Solver/Common/b2StackAllocator.h"
#include "Runtime/Physics2D/Solver/Contacts/b2ContactSolver.h"
#include "Runtime/Physics2D/Solver/Testing/b2WorldTestSupport.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int32_t kVelocityPhaseRows = 20;
constexpr int32_t kVelocityPhaseIterations = 8;
// Where each run's checksum goes, so that neither side's work can be dropped.
volatile uint32_t g_velocityPhaseSink = 0;

// One contact as the anchor sees it: the velocity constraint's numbers and nothing else.
struct FlatContactPoint
{
    float rAx, rAy, rBx, rBy;
    float normalImpulse, tangentImpulse;
    float normalMass, tangentMass, velocityBias;
};

struct FlatContact
{
    FlatContactPoint points[2];
    float nx, ny;
    // The inverse of K and K, column by column.
    float m11, m21, m12, m22;
    float k11, k21, k12, k22;
    int32_t indexA, indexB;
    float mA, mB, iA, iB;
    float friction, tangentSpeed;
    int32_t pointCount;
};

struct FlatVelocity
{
    float vx, vy, w;
};

FlatContact FlattenConstraint(const b2ContactVelocityConstraint& vc)
{
    FlatContact f;
    for (int32_t j = 0; j < 2; ++j)
    {
        const b2VelocityConstraintPoint& p = vc.points[j];
        f.points[j] = FlatContactPoint{p.rA.x,          p.rA.y,          p.rB.x,         p.rB.y,      p.normalImpulse,
                                       p.tangentImpulse, p.normalMass, p.tangentMass, p.velocityBias};
    }
    f.nx = vc.normal.x;
    f.ny = vc.normal.y;
    f.m11 = vc.normalMass.ex.x;
    f.m21 = vc.normalMass.ex.y;
    f.m12 = vc.normalMass.ey.x;
    f.m22 = vc.normalMass.ey.y;
    f.k11 = vc.K.ex.x;
    f.k21 = vc.K.ex.y;
    f.k12 = vc.K.ey.x;
    f.k22 = vc.K.ey.y;
    f.indexA = vc.indexA;
    f.indexB = vc.indexB;
    f.mA = vc.invMassA;
    f.mB = vc.invMassB;
    f.iA = vc.invIA;
    f.iB = vc.invIB;
    f.friction = vc.friction;
    f.tangentSpeed = vc.tangentSpeed;
    f.pointCount = vc.pointCount;
    return f;
}

// Applies (px, py) at the two arms, as the solver applies an impulse.
inline void FlatApply(float px, float py, const FlatContactPoint& cp, const FlatContact& c, FlatVelocity& a,
                      FlatVelocity& b)
{
    a.vx = a.vx - c.mA * px;
    a.vy = a.vy - c.mA * py;
    a.w = a.w - c.iA * (cp.rAx * py - cp.rAy * px);
    b.vx = b.vx + c.mB * px;
    b.vy = b.vy + c.mB * py;
    b.w = b.w + c.iB * (cp.rBx * py - cp.rBy * px);
}

void FlatVelocityPass(FlatContact* contacts, int32_t count, FlatVelocity* velocities)
{
    for (int32_t i = 0; i < count; ++i)
    {
        FlatContact& c = contacts[i];
        FlatVelocity a = velocities[c.indexA];
        FlatVelocity b = velocities[c.indexB];
        float tx = c.ny, ty = -c.nx;

        for (int32_t j = 0; j < c.pointCount; ++j)
        {
            FlatContactPoint& cp = c.points[j];
            float dvx = b.vx + -b.w * cp.rBy - a.vx - -a.w * cp.rAy;
            float dvy = b.vy + b.w * cp.rBx - a.vy - a.w * cp.rAx;
            float vt = dvx * tx + dvy * ty - c.tangentSpeed;
            float lambda = cp.tangentMass * -vt;
            float maxFriction = c.friction * cp.normalImpulse;
            float unclamped = cp.tangentImpulse + lambda;
            float upper = unclamped < maxFriction ? unclamped : maxFriction;
            float clamped = -maxFriction > upper ? -maxFriction : upper;
            lambda = clamped - cp.tangentImpulse;
            cp.tangentImpulse = clamped;
            FlatApply(lambda * tx, lambda * ty, cp, c, a, b);
        }

        if (c.pointCount == 1)
        {
            FlatContactPoint& cp = c.points[0];
            float dvx = b.vx + -b.w * cp.rBy - a.vx - -a.w * cp.rAy;
            float dvy = b.vy + b.w * cp.rBx - a.vy - a.w * cp.rAx;
            float vn = dvx * c.nx + dvy * c.ny;
            float lambda = -cp.normalMass * (vn - cp.velocityBias);
            float sum = cp.normalImpulse + lambda;
            float accumulated = sum > 0.0f ? sum : 0.0f;
            lambda = accumulated - cp.normalImpulse;
            cp.normalImpulse = accumulated;
            FlatApply(lambda * c.nx, lambda * c.ny, cp, c, a, b);
        }
        else
        {
            FlatContactPoint& p1 = c.points[0];
            FlatContactPoint& p2 = c.points[1];
            float ax = p1.normalImpulse, ay = p2.normalImpulse;
            float dv1x = b.vx + -b.w * p1.rBy - a.vx - -a.w * p1.rAy;
            float dv1y = b.vy + b.w * p1.rBx - a.vy - a.w * p1.rAx;
            float dv2x = b.vx + -b.w * p2.rBy - a.vx - -a.w * p2.rAy;
            float dv2y = b.vy + b.w * p2.rBx - a.vy - a.w * p2.rAx;
            float vn1 = dv1x * c.nx + dv1y * c.ny;
            float vn2 = dv2x * c.nx + dv2y * c.ny;
            float bx = vn1 - p1.velocityBias;
            float by = vn2 - p2.velocityBias;
            bx = bx - (c.k11 * ax + c.k12 * ay);
            by = by - (c.k21 * ax + c.k22 * ay);

            float xx = -(c.m11 * bx + c.m12 * by);
            float xy = -(c.m21 * bx + c.m22 * by);
            bool solved = xx >= 0.0f && xy >= 0.0f;
            if (!solved)
            {
                xx = -p1.normalMass * bx;
                xy = 0.0f;
                vn2 = c.k21 * xx + by;
                solved = xx >= 0.0f && vn2 >= 0.0f;
            }
            if (!solved)
            {
                xx = 0.0f;
                xy = -p2.normalMass * by;
                vn1 = c.k12 * xy + bx;
                solved = xy >= 0.0f && vn1 >= 0.0f;
            }
            if (!solved)
            {
                xx = 0.0f;
                xy = 0.0f;
                solved = bx >= 0.0f && by >= 0.0f;
            }
            if (solved)
            {
                float dx = xx - ax, dy = xy - ay;
                float p1x = dx * c.nx, p1y = dx * c.ny;
                float p2x = dy * c.nx, p2y = dy * c.ny;
                a.vx = a.vx - c.mA * (p1x + p2x);
                a.vy = a.vy - c.mA * (p1y + p2y);
                a.w = a.w - c.iA * ((p1.rAx * p1y - p1.rAy * p1x) + (p2.rAx * p2y - p2.rAy * p2x));
                b.vx = b.vx + c.mB * (p1x + p2x);
                b.vy = b.vy + c.mB * (p1y + p2y);
                b.w = b.w + c.iB * ((p1.rBx * p1y - p1.rBy * p1x) + (p2.rBx * p2y - p2.rBy * p2x));
                p1.normalImpulse = xx;
                p2.normalImpulse = xy;
            }
        }

        velocities[c.indexA] = a;
        velocities[c.indexB] = b;
    }
}

uint32_t VelocityChecksum(const float* values, size_t count)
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

// The settled pyramid's island with a warm-started contact solver, and the state both sides
// start each run from.
class VelocityPhaseFixture
{
public:
    VelocityPhaseFixture()
        : m_world(b2testing::MakeSettledPyramid(kVelocityPhaseRows, 60)), m_stack(std::make_unique<b2StackAllocator>())
    {
        m_island = b2testing::GatherIslandArrays(m_world.get());
        b2ContactSolverDef def;
        def.step.dt = b2testing::kScenarioTimeStep;
        def.step.inv_dt = 1.0f / def.step.dt;
        def.step.dtRatio = 1.0f;
        def.step.velocityIterations = kVelocityPhaseIterations;
        def.step.positionIterations = 3;
        def.step.warmStarting = true;
        def.contacts = m_island.contacts.data();
        def.count = static_cast<int32_t>(m_island.contacts.size());
        def.positions = m_island.positions.data();
        def.velocities = m_island.velocities.data();
        def.allocator = m_stack.get();
        m_solver = std::make_unique<b2ContactSolver>(&def);
        m_solver->InitializeVelocityConstraints();
        m_solver->WarmStart();

        m_startVelocities = m_island.velocities;
        m_startConstraints.assign(m_solver->m_velocityConstraints, m_solver->m_velocityConstraints + def.count);
        for (const b2ContactVelocityConstraint& vc : m_startConstraints)
            m_startFlat.push_back(FlattenConstraint(vc));
        for (const b2Velocity& v : m_startVelocities)
            m_startFlatVelocities.push_back(FlatVelocity{v.v.x, v.v.y, v.w});
        m_flat = m_startFlat;
        m_flatVelocities = m_startFlatVelocities;
    }

    uint32_t RunSolver()
    {
        memcpy(m_island.velocities.data(), m_startVelocities.data(), m_startVelocities.size() * sizeof(b2Velocity));
        memcpy(m_solver->m_velocityConstraints, m_startConstraints.data(),
               m_startConstraints.size() * sizeof(b2ContactVelocityConstraint));
        for (int32_t i = 0; i < kVelocityPhaseIterations; ++i)
            m_solver->SolveVelocityConstraints();
        return VelocityChecksum(&m_island.velocities[0].v.x, m_island.velocities.size() * 3);
    }

    uint32_t RunAnchor()
    {
        memcpy(m_flatVelocities.data(), m_startFlatVelocities.data(), m_startFlatVelocities.size() * sizeof(FlatVelocity));
        memcpy(m_flat.data(), m_startFlat.data(), m_startFlat.size() * sizeof(FlatContact));
        for (int32_t i = 0; i < kVelocityPhaseIterations; ++i)
            FlatVelocityPass(m_flat.data(), static_cast<int32_t>(m_flat.size()), m_flatVelocities.data());
        return VelocityChecksum(&m_flatVelocities[0].vx, m_flatVelocities.size() * 3);
    }

    bool BitEqual()
    {
        RunSolver();
        RunAnchor();
        if (m_island.velocities.size() != m_flatVelocities.size())
            return false;
        for (size_t i = 0; i < m_flatVelocities.size(); ++i)
        {
            const float engine[3] = {m_island.velocities[i].v.x, m_island.velocities[i].v.y, m_island.velocities[i].w};
            const float anchor[3] = {m_flatVelocities[i].vx, m_flatVelocities[i].vy, m_flatVelocities[i].w};
            if (memcmp(engine, anchor, sizeof(engine)) != 0)
                return false;
        }
        return true;
    }

    size_t ContactCount() const { return m_startConstraints.size(); }
    size_t BodyCount() const { return m_island.bodies.size(); }

private:
    std::unique_ptr<b2World> m_world;
    std::unique_ptr<b2StackAllocator> m_stack;
    b2testing::IslandArrays m_island;
    std::unique_ptr<b2ContactSolver> m_solver;
    std::vector<b2Velocity> m_startVelocities;
    std::vector<b2ContactVelocityConstraint> m_startConstraints;
    std::vector<FlatContact> m_startFlat;
    std::vector<FlatVelocity> m_startFlatVelocities;
    std::vector<FlatContact> m_flat;
    std::vector<FlatVelocity> m_flatVelocities;
};

void BM_ContactSolver_VelocityPhase(benchmark::State& state)
{
    VelocityPhaseFixture fixture;
    if (fixture.BodyCount() != 211 || !fixture.BitEqual())
    {
        state.SkipWithError("the anchor does not reproduce the solver's velocities bit for bit");
        return;
    }
    for (auto _ : state)
        g_velocityPhaseSink = g_velocityPhaseSink + fixture.RunSolver();
    state.counters["contacts"] = static_cast<double>(fixture.ContactCount());
}
BENCHMARK(BM_ContactSolver_VelocityPhase);

void BM_FlatLoop_VelocityPhase(benchmark::State& state)
{
    VelocityPhaseFixture fixture;
    for (auto _ : state)
        g_velocityPhaseSink = g_velocityPhaseSink + fixture.RunAnchor();
    state.counters["contacts"] = static_cast<double>(fixture.ContactCount());
}
BENCHMARK(BM_FlatLoop_VelocityPhase);
} // namespace
