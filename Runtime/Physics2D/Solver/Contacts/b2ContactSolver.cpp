#include "Runtime/Physics2D/Solver/Contacts/b2ContactSolver.h"

#include "Runtime/Physics2D/Solver/Common/b2StackAllocator.h"
#include "Runtime/Physics2D/Solver/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"

namespace
{
// Above this ratio of k11² to det(K) the two-point block is too ill-conditioned to invert, and the
// velocity phase keeps only the first point.
constexpr float kMaxConditionNumber = 1000.0f;
// The worst separations at which the position phases count as converged.
constexpr float kPositionSuccessSeparation = -0.015f;
constexpr float kTimeOfImpactSuccessSeparation = -0.0075f;

// One point of a position constraint at the current positions.
struct b2PositionSolverManifold
{
    void Initialize(const b2ContactPositionConstraint* pc, const b2Transform& xfA, const b2Transform& xfB,
                    int32_t index)
    {
        switch (pc->type)
        {
        case b2Manifold::e_circles:
        {
            b2Vec2 pointA = b2Mul(xfA, pc->localPoint);
            b2Vec2 pointB = b2Mul(xfB, pc->localPoints[0]);
            normal = pointB - pointA;
            normal.Normalize();
            point = 0.5f * (pointA + pointB);
            separation = b2Dot(pointB - pointA, normal) - pc->radiusA - pc->radiusB;
            break;
        }
        case b2Manifold::e_faceA:
        {
            normal = b2Mul(xfA.q, pc->localNormal);
            b2Vec2 planePoint = b2Mul(xfA, pc->localPoint);
            b2Vec2 clipPoint = b2Mul(xfB, pc->localPoints[index]);
            separation = b2Dot(clipPoint - planePoint, normal) - pc->radiusA - pc->radiusB;
            point = clipPoint;
            break;
        }
        case b2Manifold::e_faceB:
        {
            normal = b2Mul(xfB.q, pc->localNormal);
            b2Vec2 planePoint = b2Mul(xfB, pc->localPoint);
            b2Vec2 clipPoint = b2Mul(xfA, pc->localPoints[index]);
            separation = b2Dot(clipPoint - planePoint, normal) - pc->radiusA - pc->radiusB;
            point = clipPoint;
            // The solver always pushes from A towards B.
            normal = -normal;
            break;
        }
        }
    }

    b2Vec2 normal;
    b2Vec2 point;
    float separation;
};

// The body transform of a centre of mass c at angle a.
b2Transform ContactBodyTransform(const b2Vec2& c, float a, const b2Vec2& localCenter)
{
    b2Transform xf;
    xf.q.Set(a);
    xf.p = c - b2Mul(xf.q, localCenter);
    return xf;
}

// Applies the impulse P at the point's arms to both velocities.
inline void ApplyContactImpulse(const b2Vec2& P, const b2VelocityConstraintPoint& point,
                                const b2ContactVelocityConstraint& vc, b2Velocity& a, b2Velocity& b)
{
    a.v -= vc.invMassA * P;
    a.w -= vc.invIA * b2Cross(point.rA, P);
    b.v += vc.invMassB * P;
    b.w += vc.invIB * b2Cross(point.rB, P);
}

// The relative velocity of the contact point seen from A.
inline b2Vec2 RelativeContactVelocity(const b2VelocityConstraintPoint& point, const b2Velocity& a, const b2Velocity& b)
{
    return b.v + b2Cross(b.w, point.rB) - a.v - b2Cross(a.w, point.rA);
}

// One pass of separation correction over every constraint, moving a body only when `moves` says
// so. Returns the worst separation seen (at most 0).
template<typename MovesBody>
float SolveContactPositions(const b2ContactPositionConstraint* constraints, int32_t count, b2Position* positions,
                            float baumgarte, MovesBody moves)
{
    const float maxCorrection = b2GetSolverSettings().maxLinearCorrection;
    float minSeparation = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        const b2ContactPositionConstraint* pc = constraints + i;
        int32_t indexA = pc->indexA;
        int32_t indexB = pc->indexB;
        b2Vec2 localCenterA = pc->localCenterA;
        b2Vec2 localCenterB = pc->localCenterB;
        float mA = 0.0f, iA = 0.0f, mB = 0.0f, iB = 0.0f;
        if (moves(indexA))
        {
            mA = pc->invMassA;
            iA = pc->invIA;
        }
        if (moves(indexB))
        {
            mB = pc->invMassB;
            iB = pc->invIB;
        }

        b2Vec2 cA = positions[indexA].c;
        float aA = positions[indexA].a;
        b2Vec2 cB = positions[indexB].c;
        float aB = positions[indexB].a;

        // The positions change after every point.
        for (int32_t j = 0; j < pc->pointCount; ++j)
        {
            b2Transform xfA = ContactBodyTransform(cA, aA, localCenterA);
            b2Transform xfB = ContactBodyTransform(cB, aB, localCenterB);
            b2PositionSolverManifold psm;
            psm.Initialize(pc, xfA, xfB, j);
            b2Vec2 normal = psm.normal;
            b2Vec2 point = psm.point;
            float separation = psm.separation;
            b2Vec2 rA = point - cA;
            b2Vec2 rB = point - cB;

            minSeparation = b2Min(minSeparation, separation);

            float C = b2Clamp(baumgarte * (separation + b2_linearSlop), -maxCorrection, 0.0f);

            float rnA = b2Cross(rA, normal);
            float rnB = b2Cross(rB, normal);
            float K = mA + mB + iA * rnA * rnA + iB * rnB * rnB;
            float impulse = K > 0.0f ? -C / K : 0.0f;

            b2Vec2 P = impulse * normal;
            cA -= mA * P;
            aA -= iA * b2Cross(rA, P);
            cB += mB * P;
            aB += iB * b2Cross(rB, P);
        }

        positions[indexA].c = cA;
        positions[indexA].a = aA;
        positions[indexB].c = cB;
        positions[indexB].a = aB;
    }
    return minSeparation;
}
} // namespace

b2ContactSolver::b2ContactSolver(const b2ContactSolverDef* def)
{
    m_step = def->step;
    m_allocator = def->allocator;
    m_count = def->count;
    m_positionConstraints = static_cast<b2ContactPositionConstraint*>(
        m_allocator->Allocate(m_count * static_cast<int32_t>(sizeof(b2ContactPositionConstraint))));
    m_velocityConstraints = static_cast<b2ContactVelocityConstraint*>(
        m_allocator->Allocate(m_count * static_cast<int32_t>(sizeof(b2ContactVelocityConstraint))));
    m_positions = def->positions;
    m_velocities = def->velocities;
    m_contacts = def->contacts;

    for (int32_t i = 0; i < m_count; ++i)
    {
        b2Contact* contact = m_contacts[i];
        const b2Body* bodyA = contact->m_fixtureA->GetBody();
        const b2Body* bodyB = contact->m_fixtureB->GetBody();
        const b2Manifold* manifold = contact->GetManifold();
        int32_t pointCount = manifold->pointCount;

        b2ContactVelocityConstraint* vc = m_velocityConstraints + i;
        vc->friction = contact->m_friction;
        vc->restitution = contact->m_restitution;
        vc->tangentSpeed = contact->m_tangentSpeed;
        vc->indexA = bodyA->m_islandIndex;
        vc->indexB = bodyB->m_islandIndex;
        vc->invMassA = bodyA->m_invMass;
        vc->invMassB = bodyB->m_invMass;
        vc->invIA = bodyA->m_invI;
        vc->invIB = bodyB->m_invI;
        vc->contactIndex = i;
        vc->pointCount = pointCount;
        vc->K.SetZero();
        vc->normalMass.SetZero();

        b2ContactPositionConstraint* pc = m_positionConstraints + i;
        pc->indexA = bodyA->m_islandIndex;
        pc->indexB = bodyB->m_islandIndex;
        pc->invMassA = bodyA->m_invMass;
        pc->invMassB = bodyB->m_invMass;
        pc->localCenterA = bodyA->m_sweep.localCenter;
        pc->localCenterB = bodyB->m_sweep.localCenter;
        pc->invIA = bodyA->m_invI;
        pc->invIB = bodyB->m_invI;
        pc->localNormal = manifold->localNormal;
        pc->localPoint = manifold->localPoint;
        pc->pointCount = pointCount;
        pc->radiusA = contact->m_radiusA;
        pc->radiusB = contact->m_radiusB;
        pc->type = manifold->type;

        for (int32_t j = 0; j < pointCount; ++j)
        {
            const b2ManifoldPoint* cp = manifold->points + j;
            b2VelocityConstraintPoint* vcp = vc->points + j;
            if (m_step.warmStarting)
            {
                vcp->normalImpulse = m_step.dtRatio * cp->normalImpulse;
                vcp->tangentImpulse = m_step.dtRatio * cp->tangentImpulse;
            }
            else
            {
                vcp->normalImpulse = 0.0f;
                vcp->tangentImpulse = 0.0f;
            }
            vcp->rA.SetZero();
            vcp->rB.SetZero();
            vcp->normalMass = 0.0f;
            vcp->tangentMass = 0.0f;
            vcp->velocityBias = 0.0f;
            pc->localPoints[j] = cp->localPoint;
        }
    }
}

b2ContactSolver::~b2ContactSolver()
{
    m_allocator->Free(m_velocityConstraints);
    m_allocator->Free(m_positionConstraints);
}

void b2ContactSolver::InitializeVelocityConstraints()
{
    const float velocityThreshold = b2GetSolverSettings().velocityThreshold;
    for (int32_t i = 0; i < m_count; ++i)
    {
        b2ContactVelocityConstraint* vc = m_velocityConstraints + i;
        const b2ContactPositionConstraint* pc = m_positionConstraints + i;
        const b2Manifold* manifold = m_contacts[vc->contactIndex]->GetManifold();

        float mA = vc->invMassA;
        float mB = vc->invMassB;
        float iA = vc->invIA;
        float iB = vc->invIB;

        b2Vec2 cA = m_positions[vc->indexA].c;
        b2Vec2 cB = m_positions[vc->indexB].c;
        const b2Velocity& a = m_velocities[vc->indexA];
        const b2Velocity& b = m_velocities[vc->indexB];

        b2Transform xfA = ContactBodyTransform(cA, m_positions[vc->indexA].a, pc->localCenterA);
        b2Transform xfB = ContactBodyTransform(cB, m_positions[vc->indexB].a, pc->localCenterB);
        b2WorldManifold worldManifold;
        worldManifold.Initialize(manifold, xfA, pc->radiusA, xfB, pc->radiusB);

        vc->normal = worldManifold.normal;
        b2Vec2 tangent = b2Cross(vc->normal, 1.0f);

        int32_t pointCount = vc->pointCount;
        for (int32_t j = 0; j < pointCount; ++j)
        {
            b2VelocityConstraintPoint* vcp = vc->points + j;
            vcp->rA = worldManifold.points[j] - cA;
            vcp->rB = worldManifold.points[j] - cB;

            float rnA = b2Cross(vcp->rA, vc->normal);
            float rnB = b2Cross(vcp->rB, vc->normal);
            float kNormal = mA + mB + iA * rnA * rnA + iB * rnB * rnB;
            vcp->normalMass = kNormal > 0.0f ? 1.0f / kNormal : 0.0f;

            float rtA = b2Cross(vcp->rA, tangent);
            float rtB = b2Cross(vcp->rB, tangent);
            float kTangent = mA + mB + iA * rtA * rtA + iB * rtB * rtB;
            vcp->tangentMass = kTangent > 0.0f ? 1.0f / kTangent : 0.0f;

            // Restitution only above the threshold approach speed.
            vcp->velocityBias = 0.0f;
            float vRel = b2Dot(vc->normal, RelativeContactVelocity(*vcp, a, b));
            if (vRel < -velocityThreshold)
                vcp->velocityBias = -vc->restitution * vRel;
        }

        if (pointCount == 2)
        {
            const b2VelocityConstraintPoint* vcp1 = vc->points + 0;
            const b2VelocityConstraintPoint* vcp2 = vc->points + 1;
            float rn1A = b2Cross(vcp1->rA, vc->normal);
            float rn1B = b2Cross(vcp1->rB, vc->normal);
            float rn2A = b2Cross(vcp2->rA, vc->normal);
            float rn2B = b2Cross(vcp2->rB, vc->normal);

            float k11 = mA + mB + iA * rn1A * rn1A + iB * rn1B * rn1B;
            float k22 = mA + mB + iA * rn2A * rn2A + iB * rn2B * rn2B;
            float k12 = mA + mB + iA * rn1A * rn2A + iB * rn1B * rn2B;

            if (k11 * k11 < kMaxConditionNumber * (k11 * k22 - k12 * k12))
            {
                vc->K.ex.Set(k11, k12);
                vc->K.ey.Set(k12, k22);
                vc->normalMass = vc->K.GetInverse();
            }
            else
            {
                // The two points act as one: keep the first for the velocity phase, warm starting
                // and the stored impulses; the position constraint keeps both.
                vc->pointCount = 1;
            }
        }
    }
}

void b2ContactSolver::WarmStart()
{
    for (int32_t i = 0; i < m_count; ++i)
    {
        const b2ContactVelocityConstraint* vc = m_velocityConstraints + i;
        b2Velocity a = m_velocities[vc->indexA];
        b2Velocity b = m_velocities[vc->indexB];

        b2Vec2 normal = vc->normal;
        b2Vec2 tangent = b2Cross(normal, 1.0f);
        for (int32_t j = 0; j < vc->pointCount; ++j)
        {
            const b2VelocityConstraintPoint* vcp = vc->points + j;
            b2Vec2 P = vcp->normalImpulse * normal + vcp->tangentImpulse * tangent;
            ApplyContactImpulse(P, *vcp, *vc, a, b);
        }

        m_velocities[vc->indexA] = a;
        m_velocities[vc->indexB] = b;
    }
}

void b2ContactSolver::SolveVelocityConstraints()
{
    for (int32_t i = 0; i < m_count; ++i)
    {
        b2ContactVelocityConstraint* vc = m_velocityConstraints + i;
        int32_t pointCount = vc->pointCount;
        b2Velocity a = m_velocities[vc->indexA];
        b2Velocity b = m_velocities[vc->indexB];

        b2Vec2 normal = vc->normal;
        b2Vec2 tangent = b2Cross(normal, 1.0f);
        float friction = vc->friction;

        // Friction first: its bound comes from the normal impulses of the previous pass, which
        // matter more than friction being exact.
        for (int32_t j = 0; j < pointCount; ++j)
        {
            b2VelocityConstraintPoint* vcp = vc->points + j;
            b2Vec2 dv = RelativeContactVelocity(*vcp, a, b);
            float vt = b2Dot(dv, tangent) - vc->tangentSpeed;
            float lambda = vcp->tangentMass * (-vt);

            float maxFriction = friction * vcp->normalImpulse;
            float newImpulse = b2Clamp(vcp->tangentImpulse + lambda, -maxFriction, maxFriction);
            lambda = newImpulse - vcp->tangentImpulse;
            vcp->tangentImpulse = newImpulse;

            ApplyContactImpulse(lambda * tangent, *vcp, *vc, a, b);
        }

        if (pointCount == 1)
        {
            b2VelocityConstraintPoint* vcp = vc->points + 0;
            b2Vec2 dv = RelativeContactVelocity(*vcp, a, b);
            float vn = b2Dot(dv, normal);
            float lambda = -vcp->normalMass * (vn - vcp->velocityBias);

            float newImpulse = b2Max(vcp->normalImpulse + lambda, 0.0f);
            lambda = newImpulse - vcp->normalImpulse;
            vcp->normalImpulse = newImpulse;

            ApplyContactImpulse(lambda * normal, *vcp, *vc, a, b);
        }
        else
        {
            // The block solver: the linear complementarity problem of both points at once,
            //   vn = A·x + b, vn ≥ 0, x ≥ 0, vn·x = 0,
            // solved by trying its four cases in turn, with b relative to the accumulated
            // impulses a (so that x = a + d).
            b2VelocityConstraintPoint* cp1 = vc->points + 0;
            b2VelocityConstraintPoint* cp2 = vc->points + 1;

            b2Vec2 accumulated(cp1->normalImpulse, cp2->normalImpulse);

            float vn1 = b2Dot(RelativeContactVelocity(*cp1, a, b), normal);
            float vn2 = b2Dot(RelativeContactVelocity(*cp2, a, b), normal);

            b2Vec2 rhs;
            rhs.x = vn1 - cp1->velocityBias;
            rhs.y = vn2 - cp2->velocityBias;
            rhs -= b2Mul(vc->K, accumulated);

            b2Vec2 x;
            bool solved = false;
            // Both points active.
            x = -b2Mul(vc->normalMass, rhs);
            if (x.x >= 0.0f && x.y >= 0.0f)
                solved = true;
            // Only the first point active.
            if (!solved)
            {
                x.x = -cp1->normalMass * rhs.x;
                x.y = 0.0f;
                vn2 = vc->K.ex.y * x.x + rhs.y;
                if (x.x >= 0.0f && vn2 >= 0.0f)
                    solved = true;
            }
            // Only the second point active.
            if (!solved)
            {
                x.x = 0.0f;
                x.y = -cp2->normalMass * rhs.y;
                vn1 = vc->K.ey.x * x.y + rhs.x;
                if (x.y >= 0.0f && vn1 >= 0.0f)
                    solved = true;
            }
            // Neither point active.
            if (!solved)
            {
                x.x = 0.0f;
                x.y = 0.0f;
                if (rhs.x >= 0.0f && rhs.y >= 0.0f)
                    solved = true;
            }

            // Without a solution (degenerate input) the impulses and velocities stay as they are.
            if (solved)
            {
                b2Vec2 d = x - accumulated;
                b2Vec2 P1 = d.x * normal;
                b2Vec2 P2 = d.y * normal;
                a.v -= vc->invMassA * (P1 + P2);
                a.w -= vc->invIA * (b2Cross(cp1->rA, P1) + b2Cross(cp2->rA, P2));
                b.v += vc->invMassB * (P1 + P2);
                b.w += vc->invIB * (b2Cross(cp1->rB, P1) + b2Cross(cp2->rB, P2));
                cp1->normalImpulse = x.x;
                cp2->normalImpulse = x.y;
            }
        }

        m_velocities[vc->indexA] = a;
        m_velocities[vc->indexB] = b;
    }
}

void b2ContactSolver::StoreImpulses()
{
    for (int32_t i = 0; i < m_count; ++i)
    {
        const b2ContactVelocityConstraint* vc = m_velocityConstraints + i;
        b2Manifold* manifold = m_contacts[vc->contactIndex]->GetManifold();
        for (int32_t j = 0; j < vc->pointCount; ++j)
        {
            manifold->points[j].normalImpulse = vc->points[j].normalImpulse;
            manifold->points[j].tangentImpulse = vc->points[j].tangentImpulse;
        }
    }
}

bool b2ContactSolver::SolvePositionConstraints()
{
    float minSeparation = SolveContactPositions(m_positionConstraints, m_count, m_positions,
                                                b2GetSolverSettings().baumgarteScale,
                                                [](int32_t) { return true; });
    return minSeparation >= kPositionSuccessSeparation;
}

bool b2ContactSolver::SolveTOIPositionConstraints(int32_t toiIndexA, int32_t toiIndexB)
{
    float minSeparation = SolveContactPositions(
        m_positionConstraints, m_count, m_positions, b2GetSolverSettings().baumgarteTimeOfImpactScale,
        [toiIndexA, toiIndexB](int32_t index) { return index == toiIndexA || index == toiIndexB; });
    return minSeparation >= kTimeOfImpactSuccessSeparation;
}
