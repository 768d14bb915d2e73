#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"

#include "Runtime/Physics2D/Solver/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2BodyOwnerHooks.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Physics2D/Solver/Joints/b2Joint.h"

#include <new>

namespace
{
// Installed once by the 2D physics module; plain static data.
constinit const b2BodyOwnerHooks* s_bodyOwnerHooks = nullptr;

// The range the auto mass is kept in, as the rigid body's own mass setter keeps it.
constexpr float kMinAutoMass = 0.0001f;
constexpr float kMaxAutoMass = 1000000.0f;

// An owner's mass or inertia is used only when its reciprocal is a finite number; a stored value
// its setters never clamped leaves the computed one standing.
bool IsUsableMassValue(float value)
{
    return b2IsValid(value) && value > 0.0f;
}
} // namespace

void b2InstallBodyOwnerHooks(const b2BodyOwnerHooks* hooks)
{
    s_bodyOwnerHooks = hooks;
}

b2Body::b2Body(const b2BodyDef* def, b2World* world)
{
    m_flags = 0;
    if (def->bullet)
        m_flags |= e_bulletFlag;
    if (def->fixedRotation)
        m_flags |= e_fixedRotationFlag;
    if (def->allowSleep)
        m_flags |= e_autoSleepFlag;
    if (def->awake)
        m_flags |= e_awakeFlag;
    if (def->active)
        m_flags |= e_activeFlag;

    m_world = world;
    m_islandIndex = 0;

    m_xf.p = def->position;
    m_xf.q.Set(def->angle);

    m_sweep.localCenter.SetZero();
    m_sweep.c0 = m_xf.p;
    m_sweep.c = m_xf.p;
    m_sweep.a0 = def->angle;
    m_sweep.a = def->angle;
    m_sweep.alpha0 = 0.0f;

    m_jointList = nullptr;
    m_contactList = nullptr;
    m_prev = nullptr;
    m_next = nullptr;

    m_linearVelocity = def->linearVelocity;
    m_angularVelocity = def->angularVelocity;
    m_linearDamping = def->linearDamping;
    m_angularDamping = def->angularDamping;
    m_gravityScale = def->gravityScale;

    m_force.SetZero();
    m_torque = 0.0f;
    m_sleepTime = 0.0f;

    m_type = def->type;
    if (m_type == b2_dynamicBody)
    {
        m_mass = 1.0f;
        m_invMass = 1.0f;
    }
    else
    {
        m_mass = 0.0f;
        m_invMass = 0.0f;
    }
    m_I = 0.0f;
    m_invI = 0.0f;

    m_userData = def->userData;
    m_fixtureList = nullptr;
    m_fixtureCount = 0;
}

b2Fixture* b2Body::CreateFixture(const b2FixtureDef* def, bool resetMass)
{
    if (m_world->IsLocked())
        return nullptr;

    b2BlockAllocator* allocator = &m_world->m_blockAllocator;
    void* memory = allocator->Allocate(sizeof(b2Fixture));
    b2Fixture* fixture = new (memory) b2Fixture;
    fixture->Create(allocator, this, def);

    if (m_flags & e_activeFlag)
        fixture->CreateProxies(&m_world->m_contactManager.m_broadPhase, m_xf);

    fixture->m_next = m_fixtureList;
    m_fixtureList = fixture;
    ++m_fixtureCount;
    fixture->m_body = this;

    if (resetMass && fixture->m_density > 0.0f)
        ResetMassData();

    // The next step first searches for the new fixture's pairs.
    m_world->m_flags |= b2World::e_newFixture;
    return fixture;
}

b2Fixture* b2Body::CreateFixture(const b2Shape* shape, float density)
{
    b2FixtureDef def;
    def.shape = shape;
    def.density = density;
    return CreateFixture(&def, true);
}

void b2Body::DestroyFixture(b2Fixture* fixture, bool resetMass)
{
    if (m_world->IsLocked())
        return;

    b2Fixture** node = &m_fixtureList;
    while (*node != nullptr && *node != fixture)
        node = &(*node)->m_next;
    if (*node == nullptr)
        return;
    *node = fixture->m_next;

    b2ContactEdge* edge = m_contactList;
    while (edge != nullptr)
    {
        b2Contact* contact = edge->contact;
        edge = edge->next;
        if (contact->GetFixtureA() == fixture || contact->GetFixtureB() == fixture)
            m_world->m_contactManager.Destroy(contact);
    }

    b2BlockAllocator* allocator = &m_world->m_blockAllocator;
    if (m_flags & e_activeFlag)
        fixture->DestroyProxies(&m_world->m_contactManager.m_broadPhase);

    fixture->Destroy(allocator);
    fixture->m_body = nullptr;
    fixture->m_next = nullptr;
    fixture->~b2Fixture();
    allocator->Free(fixture, sizeof(b2Fixture));

    --m_fixtureCount;

    if (resetMass)
        ResetMassData();
}

void b2Body::ResetMassData()
{
    m_mass = 0.0f;
    m_invMass = 0.0f;
    m_I = 0.0f;
    m_invI = 0.0f;
    m_sweep.localCenter.SetZero();

    if (m_type == b2_staticBody || m_type == b2_kinematicBody)
    {
        m_sweep.c0 = m_xf.p;
        m_sweep.c = m_xf.p;
        m_sweep.a0 = m_sweep.a;
        return;
    }

    // The fixtures' mass, centre and inertia about the body origin.
    b2Vec2 localCenter = b2Vec2_zero;
    for (b2Fixture* f = m_fixtureList; f != nullptr; f = f->m_next)
    {
        if (f->m_density == 0.0f || f->m_isSensor)
            continue;
        b2MassData massData;
        f->m_shape->ComputeMass(&massData, f->m_density);
        m_mass += massData.mass;
        localCenter += massData.mass * massData.center;
        m_I += massData.I;
        f->m_massData = massData;
    }

    if (m_mass > 0.0f)
    {
        m_invMass = 1.0f / m_mass;
        localCenter *= m_invMass;
    }
    else
    {
        m_mass = 1.0f;
        m_invMass = 1.0f;
        localCenter.SetZero();
    }

    // The owning Rigidbody2D decides the final values; without one the computed ones stand.
    const b2BodyOwnerHooks* hooks = s_bodyOwnerHooks;
    void* owner = hooks != nullptr ? m_userData : nullptr;
    b2BodyMassSettings settings = {};
    if (owner != nullptr)
        hooks->GetMassSettings(owner, &settings);

    if (owner != nullptr && settings.useAutoMass)
    {
        m_mass = b2Clamp(m_mass, kMinAutoMass, kMaxAutoMass);
        hooks->SetAutoMass(owner, m_mass);
        settings.mass = m_mass;
    }
    // The mass of the fixtures (clamped with auto mass), by which the inertia is scaled.
    const float computedMass = m_mass;
    const float ownerMass = (owner != nullptr && IsUsableMassValue(settings.mass)) ? settings.mass : computedMass;
    const bool hasCustomInertia =
        owner != nullptr && settings.hasCustomInertia && IsUsableMassValue(settings.customInertia);

    if (m_flags & e_fixedRotationFlag)
    {
        m_mass = ownerMass;
        m_invMass = 1.0f / m_mass;
        m_I = 0.0f;
        m_invI = 0.0f;
    }
    else
    {
        if (m_I > 0.0f)
        {
            // About the centre of mass, then scaled to the owner's mass.
            m_I -= computedMass * b2Dot(localCenter, localCenter);
            m_mass = ownerMass;
            m_I = hasCustomInertia ? settings.customInertia : m_I * (ownerMass / computedMass);
        }
        else
        {
            m_I = hasCustomInertia ? settings.customInertia : 1.0f;
            m_mass = ownerMass;
        }
        m_invMass = 1.0f / m_mass;
        m_invI = 1.0f / m_I;
    }

    if (owner != nullptr && settings.hasCustomCenterOfMass)
        localCenter = settings.customCenterOfMass;

    // Every point of the body keeps its velocity when the centre moves.
    b2Vec2 oldCenter = m_sweep.c;
    m_sweep.localCenter = localCenter;
    m_sweep.c0 = m_sweep.c = b2Mul(m_xf, m_sweep.localCenter);
    m_linearVelocity += b2Cross(m_angularVelocity, m_sweep.c - oldCenter);

    if (owner != nullptr)
        hooks->OnMassChanged(owner, false);
}

void b2Body::SetMassData(const b2MassData* data)
{
    if (m_world->IsLocked() || m_type != b2_dynamicBody)
        return;

    m_invMass = 0.0f;
    m_I = 0.0f;
    m_invI = 0.0f;

    m_mass = data->mass;
    if (m_mass <= 0.0f)
        m_mass = 1.0f;
    m_invMass = 1.0f / m_mass;

    if (data->I > 0.0f && (m_flags & e_fixedRotationFlag) == 0)
    {
        m_I = data->I - m_mass * b2Dot(data->center, data->center);
        m_invI = 1.0f / m_I;
    }

    b2Vec2 oldCenter = m_sweep.c;
    m_sweep.localCenter = data->center;
    m_sweep.c0 = m_sweep.c = b2Mul(m_xf, m_sweep.localCenter);
    m_linearVelocity += b2Cross(m_angularVelocity, m_sweep.c - oldCenter);
}

void b2Body::SetTransform(const b2Vec2& position, float angle)
{
    if (m_world->IsLocked())
        return;

    m_xf.q.Set(angle);
    m_xf.p = position;

    m_sweep.c = b2Mul(m_xf, m_sweep.localCenter);
    m_sweep.a = angle;
    m_sweep.c0 = m_sweep.c;
    m_sweep.a0 = angle;

    b2BroadPhase* broadPhase = &m_world->m_contactManager.m_broadPhase;
    for (b2Fixture* f = m_fixtureList; f != nullptr; f = f->m_next)
        f->Synchronize(broadPhase, m_xf, m_xf);
}

void b2Body::SynchronizeFixtures()
{
    b2Transform xf1;
    xf1.q.Set(m_sweep.a0);
    xf1.p = m_sweep.c0 - b2Mul(xf1.q, m_sweep.localCenter);

    b2BroadPhase* broadPhase = &m_world->m_contactManager.m_broadPhase;
    for (b2Fixture* f = m_fixtureList; f != nullptr; f = f->m_next)
        f->Synchronize(broadPhase, xf1, m_xf);
}

void b2Body::SynchronizeTransform()
{
    m_xf.q.Set(m_sweep.a);
    m_xf.p = m_sweep.c - b2Mul(m_xf.q, m_sweep.localCenter);
}

void b2Body::Advance(float alpha)
{
    m_sweep.Advance(alpha);
    m_sweep.c = m_sweep.c0;
    m_sweep.a = m_sweep.a0;
    SynchronizeTransform();
}

void b2Body::SetType(b2BodyType type)
{
    if (m_world->IsLocked() || m_type == type)
        return;

    m_type = type;
    ResetMassData();

    if (m_type == b2_staticBody)
    {
        m_linearVelocity.SetZero();
        m_angularVelocity = 0.0f;
        m_sweep.a0 = m_sweep.a;
        m_sweep.c0 = m_sweep.c;
        SynchronizeFixtures();
    }

    SetAwake(true);

    m_force.SetZero();
    m_torque = 0.0f;

    // The contacts the new type allows are found again by the next pair search.
    DestroyContacts();

    b2BroadPhase* broadPhase = &m_world->m_contactManager.m_broadPhase;
    for (b2Fixture* f = m_fixtureList; f != nullptr; f = f->m_next)
    {
        for (int32_t i = 0; i < f->m_proxyCount; ++i)
            broadPhase->TouchProxy(f->m_proxies[i].proxyId);
    }
}

void b2Body::SetActive(bool flag)
{
    if (flag == IsActive())
        return;

    b2BroadPhase* broadPhase = &m_world->m_contactManager.m_broadPhase;
    if (flag)
    {
        m_flags |= e_activeFlag;
        for (b2Fixture* f = m_fixtureList; f != nullptr; f = f->m_next)
            f->CreateProxies(broadPhase, m_xf);
        return;
    }

    m_flags &= ~e_activeFlag;
    for (b2Fixture* f = m_fixtureList; f != nullptr; f = f->m_next)
        f->DestroyProxies(broadPhase);
    DestroyContacts();
}

void b2Body::DestroyContacts()
{
    b2ContactEdge* edge = m_contactList;
    while (edge != nullptr)
    {
        b2ContactEdge* destroyed = edge;
        edge = edge->next;
        m_world->m_contactManager.Destroy(destroyed->contact);
    }
    m_contactList = nullptr;
}

void b2Body::SetFixedRotation(bool flag)
{
    if (flag == IsFixedRotation())
        return;

    if (flag)
        m_flags |= e_fixedRotationFlag;
    else
        m_flags &= ~e_fixedRotationFlag;

    m_angularVelocity = 0.0f;
    ResetMassData();
}

void b2Body::SetAwake(bool flag)
{
    if (flag && m_type != b2_staticBody)
    {
        if ((m_flags & e_awakeFlag) == 0)
        {
            m_flags |= e_awakeFlag;
            m_sleepTime = 0.0f;
        }
        return;
    }

    m_flags &= ~e_awakeFlag;
    m_sleepTime = 0.0f;
    m_linearVelocity.SetZero();
    m_angularVelocity = 0.0f;
    m_force.SetZero();
    m_torque = 0.0f;
}

bool b2Body::ShouldCollide(const b2Body* other) const
{
    if (m_type == b2_staticBody && other->m_type == b2_staticBody)
        return false;

    for (const b2JointEdge* edge = m_jointList; edge != nullptr; edge = edge->next)
    {
        if (edge->other == other && !edge->joint->m_collideConnected)
            return false;
    }
    return true;
}
