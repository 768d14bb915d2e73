#include "Runtime/Physics2D/Solver/Dynamics/b2Island.h"

#include "Runtime/Physics2D/Solver/Common/b2StackAllocator.h"
#include "Runtime/Physics2D/Solver/Common/b2Timer.h"
#include "Runtime/Physics2D/Solver/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Solver/Contacts/b2ContactSolver.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2WorldCallbacks.h"
#include "Runtime/Physics2D/Solver/Joints/b2Joint.h"

#include <cmath>

namespace
{
template<typename T>
T* AllocateIslandArray(b2StackAllocator* allocator, int32_t count)
{
    return static_cast<T*>(allocator->Allocate(count * static_cast<int32_t>(sizeof(T))));
}

// Moves every body by h times its velocity, first cutting a velocity that would carry the body
// further than the per-step limits; the cut velocity stays.
void IntegrateIslandPositions(b2Position* positions, b2Velocity* velocities, int32_t bodyCount, float h)
{
    const b2SolverSettings& settings = b2GetSolverSettings();
    const float maxTranslation = settings.maxTranslationSpeed;
    const float maxTranslationSquared = b2GetMaxTranslationSpeedSquared();
    const float maxRotation = settings.maxRotationSpeed;
    const float maxRotationSquared = b2GetMaxRotationSpeedSquared();

    for (int32_t i = 0; i < bodyCount; ++i)
    {
        b2Vec2 c = positions[i].c;
        float a = positions[i].a;
        b2Vec2 v = velocities[i].v;
        float w = velocities[i].w;

        b2Vec2 translation = h * v;
        if (b2Dot(translation, translation) > maxTranslationSquared)
        {
            float ratio = maxTranslation / translation.Length();
            v *= ratio;
        }

        float rotation = h * w;
        if (rotation * rotation > maxRotationSquared)
        {
            float ratio = maxRotation / fabsf(rotation);
            w *= ratio;
        }

        c += h * v;
        a += h * w;

        positions[i].c = c;
        positions[i].a = a;
        velocities[i].v = v;
        velocities[i].w = w;
    }
}

b2ContactSolverDef IslandContactSolverDef(const b2Island& island, const b2TimeStep& step)
{
    b2ContactSolverDef def;
    def.step = step;
    def.contacts = island.m_contacts;
    def.count = island.m_contactCount;
    def.positions = island.m_positions;
    def.velocities = island.m_velocities;
    def.allocator = island.m_allocator;
    return def;
}

void WriteIslandBody(b2Body* body, const b2Position& position, const b2Velocity& velocity)
{
    body->m_sweep.c = position.c;
    body->m_sweep.a = position.a;
    body->m_linearVelocity = velocity.v;
    body->m_angularVelocity = velocity.w;
    body->SynchronizeTransform();
}
} // namespace

b2Island::b2Island(int32_t bodyCapacity, int32_t contactCapacity, int32_t jointCapacity, b2StackAllocator* allocator,
                   b2ContactListener* listener)
{
    m_bodyCapacity = bodyCapacity;
    m_contactCapacity = contactCapacity;
    m_jointCapacity = jointCapacity;
    m_bodyCount = 0;
    m_contactCount = 0;
    m_jointCount = 0;

    m_allocator = allocator;
    m_listener = listener;

    m_bodies = AllocateIslandArray<b2Body*>(m_allocator, bodyCapacity);
    m_contacts = AllocateIslandArray<b2Contact*>(m_allocator, contactCapacity);
    m_joints = AllocateIslandArray<b2Joint*>(m_allocator, jointCapacity);
    m_velocities = AllocateIslandArray<b2Velocity>(m_allocator, bodyCapacity);
    m_positions = AllocateIslandArray<b2Position>(m_allocator, bodyCapacity);
}

b2Island::~b2Island()
{
    // The reverse order of allocation.
    m_allocator->Free(m_positions);
    m_allocator->Free(m_velocities);
    m_allocator->Free(m_joints);
    m_allocator->Free(m_contacts);
    m_allocator->Free(m_bodies);
}

void b2Island::Add(b2Body* body)
{
    body->m_islandIndex = m_bodyCount;
    m_bodies[m_bodyCount] = body;
    ++m_bodyCount;
}

void b2Island::Add(b2Contact* contact)
{
    m_contacts[m_contactCount] = contact;
    ++m_contactCount;
}

void b2Island::Add(b2Joint* joint)
{
    m_joints[m_jointCount] = joint;
    ++m_jointCount;
}

void b2Island::Solve(b2Profile* profile, const b2TimeStep& step, const b2Vec2& gravity, bool allowSleep)
{
    b2Timer timer;
    float h = step.dt;

    // Velocities: gravity, forces and damping, for dynamic bodies only.
    for (int32_t i = 0; i < m_bodyCount; ++i)
    {
        b2Body* b = m_bodies[i];
        b2Vec2 c = b->m_sweep.c;
        float a = b->m_sweep.a;
        b2Vec2 v = b->m_linearVelocity;
        float w = b->m_angularVelocity;

        b->m_sweep.c0 = b->m_sweep.c;
        b->m_sweep.a0 = b->m_sweep.a;

        if (b->m_type == b2_dynamicBody)
        {
            v += h * (b->m_gravityScale * gravity + b->m_invMass * b->m_force);
            w += h * b->m_invI * b->m_torque;
            // The solution of dv/dt + c·v = 0 to first order, stable for any damping.
            v *= 1.0f / (1.0f + h * b->m_linearDamping);
            w *= 1.0f / (1.0f + h * b->m_angularDamping);
        }

        m_positions[i].c = c;
        m_positions[i].a = a;
        m_velocities[i].v = v;
        m_velocities[i].w = w;
    }

    timer.Reset();

    b2SolverData solverData;
    solverData.step = step;
    solverData.positions = m_positions;
    solverData.velocities = m_velocities;

    b2ContactSolverDef contactSolverDef = IslandContactSolverDef(*this, step);
    b2ContactSolver contactSolver(&contactSolverDef);
    contactSolver.InitializeVelocityConstraints();
    if (step.warmStarting)
        contactSolver.WarmStart();
    for (int32_t i = 0; i < m_jointCount; ++i)
        m_joints[i]->InitVelocityConstraints(solverData);
    profile->solveInit = timer.GetMilliseconds();

    timer.Reset();
    for (int32_t iteration = 0; iteration < step.velocityIterations; ++iteration)
    {
        for (int32_t j = 0; j < m_jointCount; ++j)
            m_joints[j]->SolveVelocityConstraints(solverData);
        contactSolver.SolveVelocityConstraints();
    }
    contactSolver.StoreImpulses();
    profile->solveVelocity = timer.GetMilliseconds();

    IntegrateIslandPositions(m_positions, m_velocities, m_bodyCount, h);

    timer.Reset();
    bool positionSolved = false;
    for (int32_t iteration = 0; iteration < step.positionIterations; ++iteration)
    {
        bool contactsOkay = contactSolver.SolvePositionConstraints();
        // Every joint runs every iteration, also after one has failed.
        bool jointsOkay = true;
        for (int32_t j = 0; j < m_jointCount; ++j)
        {
            bool jointOkay = m_joints[j]->SolvePositionConstraints(solverData);
            jointsOkay = jointsOkay && jointOkay;
        }
        if (contactsOkay && jointsOkay)
        {
            positionSolved = true;
            break;
        }
    }

    for (int32_t i = 0; i < m_bodyCount; ++i)
    {
        b2Body* body = m_bodies[i];
        if (body->m_type == b2_staticBody)
            continue;
        WriteIslandBody(body, m_positions[i], m_velocities[i]);
    }
    profile->solvePosition = timer.GetMilliseconds();

    Report(contactSolver);

    if (allowSleep)
    {
        float minSleepTime = b2_maxFloat;
        const b2SolverSettings& settings = b2GetSolverSettings();
        const float linTolSqr = settings.linearSleepTolerance * settings.linearSleepTolerance;
        const float angTolSqr = settings.angularSleepTolerance * settings.angularSleepTolerance;

        for (int32_t i = 0; i < m_bodyCount; ++i)
        {
            b2Body* b = m_bodies[i];
            if (b->GetType() == b2_staticBody)
                continue;
            if ((b->m_flags & b2Body::e_autoSleepFlag) == 0 || b->m_angularVelocity * b->m_angularVelocity > angTolSqr ||
                b2Dot(b->m_linearVelocity, b->m_linearVelocity) > linTolSqr)
            {
                b->m_sleepTime = 0.0f;
                minSleepTime = 0.0f;
            }
            else
            {
                b->m_sleepTime += h;
                minSleepTime = b2Min(minSleepTime, b->m_sleepTime);
            }
        }

        // An island whose positions did not converge stays awake even when every body rests.
        if (minSleepTime >= settings.timeToSleep && positionSolved)
        {
            for (int32_t i = 0; i < m_bodyCount; ++i)
                m_bodies[i]->SetAwake(false);
        }
    }
}

void b2Island::SolveTOI(const b2TimeStep& subStep, int32_t toiIndexA, int32_t toiIndexB)
{
    for (int32_t i = 0; i < m_bodyCount; ++i)
    {
        b2Body* b = m_bodies[i];
        m_positions[i].c = b->m_sweep.c;
        m_positions[i].a = b->m_sweep.a;
        m_velocities[i].v = b->m_linearVelocity;
        m_velocities[i].w = b->m_angularVelocity;
    }

    b2ContactSolverDef contactSolverDef = IslandContactSolverDef(*this, subStep);
    b2ContactSolver contactSolver(&contactSolverDef);

    // Only the two impact bodies move here, so that the impact is resolved without disturbing
    // the bodies around it.
    for (int32_t i = 0; i < subStep.positionIterations; ++i)
    {
        if (contactSolver.SolveTOIPositionConstraints(toiIndexA, toiIndexB))
            break;
    }

    // The corrected state is the impact bodies' new sweep start.
    m_bodies[toiIndexA]->m_sweep.c0 = m_positions[toiIndexA].c;
    m_bodies[toiIndexA]->m_sweep.a0 = m_positions[toiIndexA].a;
    m_bodies[toiIndexB]->m_sweep.c0 = m_positions[toiIndexB].c;
    m_bodies[toiIndexB]->m_sweep.a0 = m_positions[toiIndexB].a;

    // No warm starting, and the impulses are not stored: they belong to the sub-step.
    contactSolver.InitializeVelocityConstraints();
    for (int32_t i = 0; i < subStep.velocityIterations; ++i)
        contactSolver.SolveVelocityConstraints();

    IntegrateIslandPositions(m_positions, m_velocities, m_bodyCount, subStep.dt);
    for (int32_t i = 0; i < m_bodyCount; ++i)
        WriteIslandBody(m_bodies[i], m_positions[i], m_velocities[i]);

    Report(contactSolver);
}

void b2Island::Report(const b2ContactSolver& solver)
{
    if (m_listener == nullptr)
        return;

    for (int32_t i = 0; i < m_contactCount; ++i)
    {
        b2Contact* contact = m_contacts[i];
        const b2ContactVelocityConstraint* vc = solver.m_velocityConstraints + i;

        b2ContactImpulse impulse = {};
        impulse.count = vc->pointCount;
        for (int32_t j = 0; j < vc->pointCount; ++j)
        {
            impulse.normalImpulses[j] = vc->points[j].normalImpulse;
            impulse.tangentImpulses[j] = vc->points[j].tangentImpulse;
        }
        m_listener->PostSolve(contact, &impulse);
    }
}
