#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"

#include "Runtime/Physics2D/Solver/Collision/b2TimeOfImpact.h"
#include "Runtime/Physics2D/Solver/Common/b2Timer.h"
#include "Runtime/Physics2D/Solver/Common/b2TimeStep.h"
#include "Runtime/Physics2D/Solver/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Island.h"
#include "Runtime/Physics2D/Solver/Joints/b2Joint.h"

#include <cstring>
#include <new>

namespace
{
// The time-of-impact island: room for a bullet, what it hits and the bodies around them.
constexpr int32_t kMaxTOIContacts = 32;
constexpr int32_t kMaxTOIBodies = 2 * kMaxTOIContacts;
// A contact takes part in at most this many impacts per step (plus the one that reaches it).
constexpr int32_t kMaxTOISubSteps = 8;
constexpr int32_t kTOIPositionIterations = 20;

void UnlinkJointEdge(b2JointEdge* edge, b2Body* body)
{
    if (edge->prev != nullptr)
        edge->prev->next = edge->next;
    if (edge->next != nullptr)
        edge->next->prev = edge->prev;
    if (edge == body->m_jointList)
        body->m_jointList = edge->next;
    edge->prev = nullptr;
    edge->next = nullptr;
}

void LinkJointEdge(b2JointEdge* edge, b2Joint* joint, b2Body* body, b2Body* other)
{
    edge->joint = joint;
    edge->other = other;
    edge->prev = nullptr;
    edge->next = body->m_jointList;
    if (body->m_jointList != nullptr)
        body->m_jointList->prev = edge;
    body->m_jointList = edge;
}

// The first time of impact of the contact's two children over the rest of the step, as a
// fraction of the whole step.
float ComputeContactTimeOfImpact(b2Contact* contact)
{
    b2Fixture* fixtureA = contact->GetFixtureA();
    b2Fixture* fixtureB = contact->GetFixtureB();
    b2Body* bodyA = fixtureA->GetBody();
    b2Body* bodyB = fixtureB->GetBody();

    // Both sweeps from the same moment.
    float alpha0 = bodyA->m_sweep.alpha0;
    if (bodyA->m_sweep.alpha0 < bodyB->m_sweep.alpha0)
    {
        alpha0 = bodyB->m_sweep.alpha0;
        bodyA->m_sweep.Advance(alpha0);
    }
    else if (bodyB->m_sweep.alpha0 < bodyA->m_sweep.alpha0)
    {
        alpha0 = bodyA->m_sweep.alpha0;
        bodyB->m_sweep.Advance(alpha0);
    }

    b2TOIInput input;
    input.proxyA.Set(fixtureA->GetShape(), contact->GetChildIndexA());
    input.proxyA.m_radius = contact->m_radiusA;
    input.proxyB.Set(fixtureB->GetShape(), contact->GetChildIndexB());
    input.proxyB.m_radius = contact->m_radiusB;
    input.sweepA = bodyA->m_sweep;
    input.sweepB = bodyB->m_sweep;
    input.tMax = 1.0f;

    b2TOIOutput output;
    b2TimeOfImpact(&output, &input);

    float beta = output.t;
    if (output.state == b2TOIOutput::e_touching)
        return b2Min(alpha0 + (1.0f - alpha0) * beta, 1.0f);
    return 1.0f;
}
} // namespace

b2World::b2World(const b2Vec2& gravity)
{
    m_destructionListener = nullptr;
    m_debugDraw = nullptr;

    m_bodyList = nullptr;
    m_jointList = nullptr;
    m_bodyCount = 0;
    m_jointCount = 0;

    m_warmStarting = true;
    m_continuousPhysics = true;
    m_subStepping = false;
    m_stepComplete = true;

    m_allowSleep = true;
    m_gravity = gravity;

    m_flags = e_clearForces;
    m_inv_dt0 = 0.0f;

    m_contactManager.m_allocator = &m_blockAllocator;

    memset(&m_profile, 0, sizeof(b2Profile));
}

b2World::~b2World()
{
    // Only the shapes and proxy arrays are destroyed one by one, so that a chain's vertices are
    // freed; everything else goes with the block allocator.
    for (b2Body* b = m_bodyList; b != nullptr; b = b->m_next)
    {
        b2Fixture* f = b->m_fixtureList;
        while (f != nullptr)
        {
            b2Fixture* next = f->m_next;
            f->m_proxyCount = 0;
            f->Destroy(&m_blockAllocator);
            f = next;
        }
    }
}

void b2World::SetContactFilter(b2ContactFilter* filter)
{
    m_contactManager.m_contactFilter = filter != nullptr ? filter : &m_contactManager.m_defaultFilter;
}

void b2World::SetContactListener(b2ContactListener* listener)
{
    m_contactManager.m_contactListener = listener;
}

b2Body* b2World::CreateBody(const b2BodyDef* def)
{
    if (IsLocked())
        return nullptr;

    void* memory = m_blockAllocator.Allocate(sizeof(b2Body));
    b2Body* b = new (memory) b2Body(def, this);

    b->m_prev = nullptr;
    b->m_next = m_bodyList;
    if (m_bodyList != nullptr)
        m_bodyList->m_prev = b;
    m_bodyList = b;
    ++m_bodyCount;
    return b;
}

void b2World::DestroyBody(b2Body* b)
{
    if (IsLocked() || b == nullptr)
        return;

    b2JointEdge* jointEdge = b->m_jointList;
    while (jointEdge != nullptr)
    {
        b2JointEdge* destroyed = jointEdge;
        jointEdge = jointEdge->next;
        if (m_destructionListener != nullptr)
            m_destructionListener->JointDestroyed(destroyed->joint);
        DestroyJoint(destroyed->joint);
        b->m_jointList = jointEdge;
    }
    b->m_jointList = nullptr;

    b->DestroyContacts();

    b2Fixture* f = b->m_fixtureList;
    while (f != nullptr)
    {
        b2Fixture* destroyed = f;
        f = f->m_next;
        if (m_destructionListener != nullptr)
            m_destructionListener->FixtureDestroyed(destroyed);
        destroyed->DestroyProxies(&m_contactManager.m_broadPhase);
        destroyed->Destroy(&m_blockAllocator);
        destroyed->~b2Fixture();
        m_blockAllocator.Free(destroyed, sizeof(b2Fixture));
        b->m_fixtureList = f;
        --b->m_fixtureCount;
    }
    b->m_fixtureList = nullptr;
    b->m_fixtureCount = 0;

    if (b->m_prev != nullptr)
        b->m_prev->m_next = b->m_next;
    if (b->m_next != nullptr)
        b->m_next->m_prev = b->m_prev;
    if (b == m_bodyList)
        m_bodyList = b->m_next;
    --m_bodyCount;

    b->~b2Body();
    m_blockAllocator.Free(b, sizeof(b2Body));
}

b2Joint* b2World::CreateJoint(const b2JointDef* def)
{
    if (IsLocked())
        return nullptr;

    b2Joint* j = b2Joint::Create(def, &m_blockAllocator);
    if (j == nullptr)
        return nullptr;

    j->m_prev = nullptr;
    j->m_next = m_jointList;
    if (m_jointList != nullptr)
        m_jointList->m_prev = j;
    m_jointList = j;
    ++m_jointCount;

    b2Body* bodyA = j->m_bodyA;
    b2Body* bodyB = j->m_bodyB;
    LinkJointEdge(&j->m_edgeA, j, bodyA, bodyB);
    LinkJointEdge(&j->m_edgeB, j, bodyB, bodyA);

    if (!def->collideConnected)
        FlagContactsBetween(bodyA, bodyB);
    return j;
}

void b2World::DestroyJoint(b2Joint* j)
{
    if (IsLocked() || j == nullptr)
        return;

    bool collideConnected = j->m_collideConnected;

    if (j->m_prev != nullptr)
        j->m_prev->m_next = j->m_next;
    if (j->m_next != nullptr)
        j->m_next->m_prev = j->m_prev;
    if (j == m_jointList)
        m_jointList = j->m_next;

    b2Body* bodyA = j->m_bodyA;
    b2Body* bodyB = j->m_bodyB;
    bodyA->SetAwake(true);
    bodyB->SetAwake(true);

    UnlinkJointEdge(&j->m_edgeA, bodyA);
    UnlinkJointEdge(&j->m_edgeB, bodyB);

    b2Joint::Destroy(j, &m_blockAllocator);
    --m_jointCount;

    if (!collideConnected)
        FlagContactsBetween(bodyA, bodyB);
}

void b2World::FlagContactsBetween(b2Body* bodyA, b2Body* bodyB)
{
    for (b2ContactEdge* edge = bodyB->GetContactList(); edge != nullptr; edge = edge->next)
    {
        if (edge->other == bodyA)
            edge->contact->FlagForFiltering();
    }
}

void b2World::SetAllowSleeping(bool flag)
{
    if (flag == m_allowSleep)
        return;
    m_allowSleep = flag;
    if (!m_allowSleep)
    {
        for (b2Body* b = m_bodyList; b != nullptr; b = b->m_next)
            b->SetAwake(true);
    }
}

void b2World::ClearForces()
{
    for (b2Body* body = m_bodyList; body != nullptr; body = body->m_next)
    {
        body->m_force.SetZero();
        body->m_torque = 0.0f;
    }
}

void b2World::Step(float dt, int32_t velocityIterations, int32_t positionIterations)
{
    b2Timer stepTimer;

    // Fixtures made since the last step find their pairs before the collide pass.
    if (m_flags & e_newFixture)
    {
        m_contactManager.FindNewContacts();
        m_flags &= ~e_newFixture;
    }

    m_flags |= e_locked;

    b2TimeStep step;
    step.dt = dt;
    step.velocityIterations = velocityIterations;
    step.positionIterations = positionIterations;
    step.inv_dt = dt > 0.0f ? 1.0f / dt : 0.0f;
    step.dtRatio = m_inv_dt0 * dt;
    step.warmStarting = m_warmStarting;

    {
        b2Timer timer;
        m_contactManager.Collide();
        m_profile.collide = timer.GetMilliseconds();
    }

    if (m_stepComplete && step.dt > 0.0f)
    {
        b2Timer timer;
        Solve(step);
        m_profile.solve = timer.GetMilliseconds();
    }

    if (m_continuousPhysics && step.dt > 0.0f)
    {
        b2Timer timer;
        SolveTOI(step);
        m_profile.solveTOI = timer.GetMilliseconds();
    }

    if (step.dt > 0.0f)
        m_inv_dt0 = step.inv_dt;

    if (m_flags & e_clearForces)
        ClearForces();

    // Sensor overlaps begin and end at the positions after the step, so that a body that left a
    // sensor during the step is reported in the same step.
    for (b2Contact* c = m_contactManager.m_contactList; c != nullptr; c = c->GetNext())
    {
        if (!c->IsEnabled())
            continue;
        b2Fixture* fixtureA = c->GetFixtureA();
        b2Fixture* fixtureB = c->GetFixtureB();
        if (!fixtureA->IsSensor() && !fixtureB->IsSensor())
            continue;
        const b2Body* bodyA = fixtureA->GetBody();
        const b2Body* bodyB = fixtureB->GetBody();
        bool movingA = bodyA->IsAwake() && bodyA->GetType() != b2_staticBody;
        bool movingB = bodyB->IsAwake() && bodyB->GetType() != b2_staticBody;
        if (!movingA && !movingB)
            continue;
        c->Update(m_contactManager.m_contactListener);
    }

    m_flags &= ~e_locked;
    m_profile.step = stepTimer.GetMilliseconds();
}

void b2World::Solve(const b2TimeStep& step)
{
    m_profile.solveInit = 0.0f;
    m_profile.solveVelocity = 0.0f;
    m_profile.solvePosition = 0.0f;

    b2Island island(m_bodyCount, m_contactManager.m_contactCount, m_jointCount, &m_stackAllocator,
                    m_contactManager.m_contactListener);

    for (b2Body* b = m_bodyList; b != nullptr; b = b->m_next)
        b->m_flags &= ~b2Body::e_islandFlag;
    for (b2Contact* c = m_contactManager.m_contactList; c != nullptr; c = c->m_next)
        c->m_flags &= ~b2Contact::e_islandFlag;
    for (b2Joint* j = m_jointList; j != nullptr; j = j->m_next)
        j->m_islandFlag = false;

    // Each body is pushed at most once per island, and a static body belongs to no island after
    // its own: a stack of every body is enough.
    int32_t stackSize = m_bodyCount;
    b2Body** stack =
        static_cast<b2Body**>(m_stackAllocator.Allocate(stackSize * static_cast<int32_t>(sizeof(b2Body*))));

    for (b2Body* seed = m_bodyList; seed != nullptr; seed = seed->m_next)
    {
        if (seed->m_flags & b2Body::e_islandFlag)
            continue;
        if (!seed->IsAwake() || !seed->IsActive())
            continue;
        if (seed->GetType() == b2_staticBody)
            continue;

        island.Clear();
        int32_t stackCount = 0;
        stack[stackCount++] = seed;
        seed->m_flags |= b2Body::e_islandFlag;

        while (stackCount > 0)
        {
            b2Body* b = stack[--stackCount];
            island.Add(b);

            // Solving a body wakes it; a static body is put to sleep instead.
            b->SetAwake(true);

            // Static bodies do not propagate islands, so that one ground does not join the
            // groups that stand on it.
            if (b->GetType() == b2_staticBody)
                continue;

            for (b2ContactEdge* ce = b->m_contactList; ce != nullptr; ce = ce->next)
            {
                b2Contact* contact = ce->contact;
                if (contact->m_flags & b2Contact::e_islandFlag)
                    continue;
                if (!contact->IsEnabled() || !contact->IsTouching())
                    continue;
                if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor())
                    continue;
                // Kinematic against static or kinematic takes no part in solving.
                if (contact->GetFixtureA()->GetBody()->GetType() != b2_dynamicBody &&
                    contact->GetFixtureB()->GetBody()->GetType() != b2_dynamicBody)
                    continue;

                island.Add(contact);
                contact->m_flags |= b2Contact::e_islandFlag;

                b2Body* other = ce->other;
                if (other->m_flags & b2Body::e_islandFlag)
                    continue;
                stack[stackCount++] = other;
                other->m_flags |= b2Body::e_islandFlag;
            }

            for (b2JointEdge* je = b->m_jointList; je != nullptr; je = je->next)
            {
                if (je->joint->m_islandFlag)
                    continue;
                b2Body* other = je->other;
                if (!other->IsActive())
                    continue;

                island.Add(je->joint);
                je->joint->m_islandFlag = true;

                if (other->m_flags & b2Body::e_islandFlag)
                    continue;
                stack[stackCount++] = other;
                other->m_flags |= b2Body::e_islandFlag;
            }
        }

        b2Profile profile;
        island.Solve(&profile, step, m_gravity, m_allowSleep);
        m_profile.solveInit += profile.solveInit;
        m_profile.solveVelocity += profile.solveVelocity;
        m_profile.solvePosition += profile.solvePosition;

        // A static body may take part in further islands.
        for (int32_t i = 0; i < island.m_bodyCount; ++i)
        {
            b2Body* b = island.m_bodies[i];
            if (b->GetType() == b2_staticBody)
                b->m_flags &= ~b2Body::e_islandFlag;
        }
    }

    m_stackAllocator.Free(stack);

    {
        b2Timer timer;
        for (b2Body* b = m_bodyList; b != nullptr; b = b->GetNext())
        {
            if ((b->m_flags & b2Body::e_islandFlag) == 0)
                continue;
            if (b->GetType() == b2_staticBody)
                continue;
            b->SynchronizeFixtures();
        }
        m_contactManager.FindNewContacts();
        m_profile.broadphase = timer.GetMilliseconds();
    }
}

void b2World::SolveTOI(const b2TimeStep& step)
{
    b2Island island(kMaxTOIBodies, kMaxTOIContacts, 0, &m_stackAllocator, m_contactManager.m_contactListener);

    // Sub-stepping is off, so every step starts its impacts afresh.
    if (m_stepComplete)
    {
        for (b2Body* b = m_bodyList; b != nullptr; b = b->m_next)
        {
            b->m_flags &= ~b2Body::e_islandFlag;
            b->m_sweep.alpha0 = 0.0f;
        }
        for (b2Contact* c = m_contactManager.m_contactList; c != nullptr; c = c->m_next)
        {
            c->m_flags &= ~(b2Contact::e_toiFlag | b2Contact::e_islandFlag);
            c->m_toiCount = 0;
            c->m_toi = 1.0f;
        }
    }

    for (;;)
    {
        // The earliest impact; the first one in list order wins a tie.
        b2Contact* minContact = nullptr;
        float minAlpha = 1.0f;
        for (b2Contact* c = m_contactManager.m_contactList; c != nullptr; c = c->m_next)
        {
            if (!c->IsEnabled())
                continue;
            if (c->m_toiCount > kMaxTOISubSteps)
                continue;

            float alpha = 1.0f;
            if (c->m_flags & b2Contact::e_toiFlag)
            {
                alpha = c->m_toi;
            }
            else
            {
                b2Fixture* fixtureA = c->GetFixtureA();
                b2Fixture* fixtureB = c->GetFixtureB();
                if (fixtureA->IsSensor() || fixtureB->IsSensor())
                    continue;

                b2Body* bodyA = fixtureA->GetBody();
                b2Body* bodyB = fixtureB->GetBody();
                bool activeA = bodyA->IsAwake() && bodyA->GetType() != b2_staticBody;
                bool activeB = bodyB->IsAwake() && bodyB->GetType() != b2_staticBody;
                if (!activeA && !activeB)
                    continue;
                // Only pairs with a bullet: a fast plain body may pass through a thin one.
                if (!bodyA->IsBullet() && !bodyB->IsBullet())
                    continue;

                alpha = ComputeContactTimeOfImpact(c);
                c->m_toi = alpha;
                c->m_flags |= b2Contact::e_toiFlag;
            }

            if (alpha < minAlpha)
            {
                minContact = c;
                minAlpha = alpha;
            }
        }

        if (minContact == nullptr || 1.0f - 10.0f * b2_epsilon < minAlpha)
        {
            m_stepComplete = true;
            break;
        }

        b2Fixture* fixtureA = minContact->GetFixtureA();
        b2Fixture* fixtureB = minContact->GetFixtureB();
        b2Body* bA = fixtureA->GetBody();
        b2Body* bB = fixtureB->GetBody();

        b2Sweep backup1 = bA->m_sweep;
        b2Sweep backup2 = bB->m_sweep;
        bA->Advance(minAlpha);
        bB->Advance(minAlpha);

        minContact->Update(m_contactManager.m_contactListener);
        minContact->m_flags &= ~b2Contact::e_toiFlag;
        ++minContact->m_toiCount;

        // A listener disabled it, or the bodies do not touch there after all: undo the advance.
        if (!minContact->IsEnabled() || !minContact->IsTouching())
        {
            minContact->SetEnabled(false);
            bA->m_sweep = backup1;
            bB->m_sweep = backup2;
            bA->SynchronizeTransform();
            bB->SynchronizeTransform();
            continue;
        }

        bA->SetAwake(true);
        bB->SetAwake(true);

        island.Clear();
        island.Add(bA);
        island.Add(bB);
        island.Add(minContact);
        bA->m_flags |= b2Body::e_islandFlag;
        bB->m_flags |= b2Body::e_islandFlag;
        minContact->m_flags |= b2Contact::e_islandFlag;

        // The bodies the two impact bodies touch at the impact join the island.
        b2Body* impactBodies[2] = {bA, bB};
        for (int32_t i = 0; i < 2; ++i)
        {
            b2Body* body = impactBodies[i];
            if (body->GetType() != b2_dynamicBody)
                continue;
            for (b2ContactEdge* ce = body->m_contactList; ce != nullptr; ce = ce->next)
            {
                if (island.m_bodyCount == island.m_bodyCapacity)
                    break;
                if (island.m_contactCount == island.m_contactCapacity)
                    break;

                b2Contact* contact = ce->contact;
                if (contact->m_flags & b2Contact::e_islandFlag)
                    continue;

                b2Body* other = ce->other;
                if (other->GetType() == b2_dynamicBody && !body->IsBullet() && !other->IsBullet())
                    continue;
                if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor())
                    continue;

                b2Sweep backup = other->m_sweep;
                if ((other->m_flags & b2Body::e_islandFlag) == 0)
                    other->Advance(minAlpha);

                contact->Update(m_contactManager.m_contactListener);

                if (!contact->IsEnabled() || !contact->IsTouching())
                {
                    other->m_sweep = backup;
                    other->SynchronizeTransform();
                    continue;
                }

                contact->m_flags |= b2Contact::e_islandFlag;
                island.Add(contact);

                if (other->m_flags & b2Body::e_islandFlag)
                    continue;

                other->m_flags |= b2Body::e_islandFlag;
                if (other->GetType() != b2_staticBody)
                    other->SetAwake(true);
                island.Add(other);
            }
        }

        b2TimeStep subStep;
        subStep.dt = (1.0f - minAlpha) * step.dt;
        subStep.inv_dt = 1.0f / subStep.dt;
        subStep.dtRatio = 1.0f;
        subStep.positionIterations = kTOIPositionIterations;
        subStep.velocityIterations = step.velocityIterations;
        subStep.warmStarting = false;
        island.SolveTOI(subStep, bA->m_islandIndex, bB->m_islandIndex);

        // The moved bodies' proxies, and fresh times of impact for their contacts.
        for (int32_t i = 0; i < island.m_bodyCount; ++i)
        {
            b2Body* body = island.m_bodies[i];
            body->m_flags &= ~b2Body::e_islandFlag;
            if (body->GetType() != b2_dynamicBody)
                continue;
            body->SynchronizeFixtures();
            for (b2ContactEdge* ce = body->m_contactList; ce != nullptr; ce = ce->next)
                ce->contact->m_flags &= ~(b2Contact::e_toiFlag | b2Contact::e_islandFlag);
        }

        // Separated pairs are destroyed by the next collide pass.
        m_contactManager.FindNewContacts();
    }
}
