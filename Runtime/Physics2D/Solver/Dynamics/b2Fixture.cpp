#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"

#include "Runtime/Physics2D/Solver/Collision/b2BroadPhase.h"
#include "Runtime/Physics2D/Solver/Collision/b2CapsuleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2ChainShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2CircleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2EdgeShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Common/b2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"

namespace
{
template<typename Shape>
void DestroyFixtureShape(b2Shape* shape, b2BlockAllocator* allocator)
{
    static_cast<Shape*>(shape)->~Shape();
    allocator->Free(shape, sizeof(Shape));
}
} // namespace

b2Fixture::b2Fixture()
{
    m_userData = nullptr;
    m_body = nullptr;
    m_next = nullptr;
    m_proxies = nullptr;
    m_proxyCount = 0;
    m_shape = nullptr;
    m_density = 0.0f;
    m_friction = 0.0f;
    m_restitution = 0.0f;
    m_isSensor = false;
    m_massData = b2MassData{0.0f, b2Vec2_zero, 0.0f, 0.0f};
}

void b2Fixture::Create(b2BlockAllocator* allocator, b2Body* body, const b2FixtureDef* def)
{
    m_userData = def->userData;
    m_friction = def->friction;
    m_restitution = def->restitution;
    m_body = body;
    m_next = nullptr;
    m_filter = def->filter;
    m_isSensor = def->isSensor;
    m_shape = def->shape->Clone(allocator);

    int32_t childCount = m_shape->GetChildCount();
    m_proxies = static_cast<b2FixtureProxy*>(allocator->Allocate(childCount * static_cast<int32_t>(sizeof(b2FixtureProxy))));
    for (int32_t i = 0; i < childCount; ++i)
    {
        m_proxies[i].fixture = nullptr;
        m_proxies[i].childIndex = 0;
        m_proxies[i].proxyId = b2BroadPhase::e_nullProxy;
    }
    m_proxyCount = 0;
    m_density = def->density;
    m_massData = b2MassData{0.0f, b2Vec2_zero, 0.0f, 0.0f};
}

void b2Fixture::Destroy(b2BlockAllocator* allocator)
{
    int32_t childCount = m_shape->GetChildCount();
    allocator->Free(m_proxies, childCount * static_cast<int32_t>(sizeof(b2FixtureProxy)));
    m_proxies = nullptr;

    // A chain frees its vertex array in its destructor.
    switch (m_shape->m_type)
    {
    case b2Shape::e_circle:
        DestroyFixtureShape<b2CircleShape>(m_shape, allocator);
        break;
    case b2Shape::e_edge:
        DestroyFixtureShape<b2EdgeShape>(m_shape, allocator);
        break;
    case b2Shape::e_polygon:
        DestroyFixtureShape<b2PolygonShape>(m_shape, allocator);
        break;
    case b2Shape::e_chain:
        DestroyFixtureShape<b2ChainShape>(m_shape, allocator);
        break;
    case b2Shape::e_capsule:
        DestroyFixtureShape<b2CapsuleShape>(m_shape, allocator);
        break;
    default:
        break;
    }
    m_shape = nullptr;
}

void b2Fixture::CreateProxies(b2BroadPhase* broadPhase, const b2Transform& xf)
{
    m_proxyCount = m_shape->GetChildCount();
    for (int32_t i = 0; i < m_proxyCount; ++i)
    {
        b2FixtureProxy* proxy = m_proxies + i;
        m_shape->ComputeAABB(&proxy->aabb, xf, i, true);
        proxy->proxyId = broadPhase->CreateProxy(proxy->aabb, proxy);
        proxy->fixture = this;
        proxy->childIndex = i;
    }
}

void b2Fixture::DestroyProxies(b2BroadPhase* broadPhase)
{
    for (int32_t i = 0; i < m_proxyCount; ++i)
    {
        b2FixtureProxy* proxy = m_proxies + i;
        broadPhase->DestroyProxy(proxy->proxyId);
        proxy->proxyId = b2BroadPhase::e_nullProxy;
    }
    m_proxyCount = 0;
}

void b2Fixture::Synchronize(b2BroadPhase* broadPhase, const b2Transform& xf1, const b2Transform& xf2)
{
    for (int32_t i = 0; i < m_proxyCount; ++i)
    {
        b2FixtureProxy* proxy = m_proxies + i;
        b2AABB aabb1, aabb2;
        m_shape->ComputeAABB(&aabb1, xf1, proxy->childIndex, true);
        m_shape->ComputeAABB(&aabb2, xf2, proxy->childIndex, true);
        proxy->aabb.Combine(aabb1, aabb2);
        b2Vec2 displacement = xf2.p - xf1.p;
        broadPhase->MoveProxy(proxy->proxyId, proxy->aabb, displacement);
    }
}

void b2Fixture::Refilter()
{
    if (m_body == nullptr)
        return;

    for (b2ContactEdge* edge = m_body->GetContactList(); edge != nullptr; edge = edge->next)
    {
        b2Contact* contact = edge->contact;
        if (contact->GetFixtureA() == this || contact->GetFixtureB() == this)
            contact->FlagForFiltering();
    }

    b2World* world = m_body->GetWorld();
    if (world == nullptr)
        return;
    b2BroadPhase* broadPhase = &world->m_contactManager.m_broadPhase;
    for (int32_t i = 0; i < m_proxyCount; ++i)
        broadPhase->TouchProxy(m_proxies[i].proxyId);
}

void b2Fixture::SetFilterData(const b2Filter& filter)
{
    m_filter = filter;
    Refilter();
}

void b2Fixture::SetSensor(bool sensor)
{
    if (sensor == m_isSensor)
        return;
    m_body->SetAwake(true);
    m_isSensor = sensor;
}
