#include "Runtime/Physics2D/Solver/Dynamics/b2ContactManager.h"

#include "Runtime/Physics2D/Solver/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"

namespace
{
// Links the edge at the front of the body's contact list.
void LinkContactEdge(b2ContactEdge* edge, b2Contact* contact, b2Body* body, b2Body* other)
{
    edge->contact = contact;
    edge->other = other;
    edge->prev = nullptr;
    edge->next = body->m_contactList;
    if (body->m_contactList != nullptr)
        body->m_contactList->prev = edge;
    body->m_contactList = edge;
}

void UnlinkContactEdge(b2ContactEdge* edge, b2Body* body)
{
    if (edge->prev != nullptr)
        edge->prev->next = edge->next;
    if (edge->next != nullptr)
        edge->next->prev = edge->prev;
    if (edge == body->m_contactList)
        body->m_contactList = edge->next;
}
} // namespace

b2ContactManager::b2ContactManager()
{
    m_contactList = nullptr;
    m_contactCount = 0;
    m_contactFilter = &m_defaultFilter;
    m_contactListener = &m_defaultListener;
    m_allocator = nullptr;
    m_discardNewPairs = false;
}

void b2ContactManager::AddPair(void* proxyUserDataA, void* proxyUserDataB)
{
    if (m_discardNewPairs)
        return;

    b2FixtureProxy* proxyA = static_cast<b2FixtureProxy*>(proxyUserDataA);
    b2FixtureProxy* proxyB = static_cast<b2FixtureProxy*>(proxyUserDataB);

    b2Fixture* fixtureA = proxyA->fixture;
    b2Fixture* fixtureB = proxyB->fixture;
    int32_t indexA = proxyA->childIndex;
    int32_t indexB = proxyB->childIndex;
    b2Body* bodyA = fixtureA->GetBody();
    b2Body* bodyB = fixtureB->GetBody();

    if (bodyA == bodyB)
        return;

    // One body's contact list is enough to find an existing contact of the pair.
    for (b2ContactEdge* edge = bodyB->GetContactList(); edge != nullptr; edge = edge->next)
    {
        if (edge->other != bodyA)
            continue;
        b2Fixture* fA = edge->contact->GetFixtureA();
        b2Fixture* fB = edge->contact->GetFixtureB();
        int32_t iA = edge->contact->GetChildIndexA();
        int32_t iB = edge->contact->GetChildIndexB();
        if (fA == fixtureA && fB == fixtureB && iA == indexA && iB == indexB)
            return;
        if (fA == fixtureB && fB == fixtureA && iA == indexB && iB == indexA)
            return;
    }

    if (!bodyB->ShouldCollide(bodyA))
        return;
    if (!m_contactFilter->ShouldCollide(fixtureA, fixtureB))
        return;

    b2Contact* contact = b2Contact::Create(fixtureA, indexA, fixtureB, indexB, m_allocator);
    if (contact == nullptr)
        return;

    // The registry may have exchanged the two sides.
    fixtureA = contact->GetFixtureA();
    fixtureB = contact->GetFixtureB();
    bodyA = fixtureA->GetBody();
    bodyB = fixtureB->GetBody();

    contact->m_prev = nullptr;
    contact->m_next = m_contactList;
    if (m_contactList != nullptr)
        m_contactList->m_prev = contact;
    m_contactList = contact;

    LinkContactEdge(&contact->m_nodeA, contact, bodyA, bodyB);
    LinkContactEdge(&contact->m_nodeB, contact, bodyB, bodyA);

    // A sensor on a moving body wakes nothing; one on a static body wakes what enters it.
    bool sensorA = fixtureA->IsSensor();
    bool sensorB = fixtureB->IsSensor();
    bool wake = (!sensorA && !sensorB) || (sensorA && bodyA->GetType() == b2_staticBody) ||
                (sensorB && bodyB->GetType() == b2_staticBody);
    if (wake)
    {
        bodyA->SetAwake(true);
        bodyB->SetAwake(true);
    }

    ++m_contactCount;
}

void b2ContactManager::FindNewContacts()
{
    m_broadPhase.UpdatePairs(this);
}

void b2ContactManager::FlushNewPairs()
{
    m_discardNewPairs = true;
    m_broadPhase.UpdatePairs(this);
    m_discardNewPairs = false;
}

void b2ContactManager::Destroy(b2Contact* contact)
{
    b2Fixture* fixtureA = contact->GetFixtureA();
    b2Fixture* fixtureB = contact->GetFixtureB();
    b2Body* bodyA = fixtureA->GetBody();
    b2Body* bodyB = fixtureB->GetBody();

    if (m_contactListener != nullptr && contact->IsTouching())
        m_contactListener->EndContact(contact);

    if (contact->m_prev != nullptr)
        contact->m_prev->m_next = contact->m_next;
    if (contact->m_next != nullptr)
        contact->m_next->m_prev = contact->m_prev;
    if (contact == m_contactList)
        m_contactList = contact->m_next;

    UnlinkContactEdge(&contact->m_nodeA, bodyA);
    UnlinkContactEdge(&contact->m_nodeB, bodyB);

    b2Contact::Destroy(contact, m_allocator);
    --m_contactCount;
}

void b2ContactManager::Collide()
{
    b2Contact* contact = m_contactList;
    while (contact != nullptr)
    {
        b2Fixture* fixtureA = contact->GetFixtureA();
        b2Fixture* fixtureB = contact->GetFixtureB();
        int32_t indexA = contact->GetChildIndexA();
        int32_t indexB = contact->GetChildIndexB();
        b2Body* bodyA = fixtureA->GetBody();
        b2Body* bodyB = fixtureB->GetBody();

        if (contact->m_flags & b2Contact::e_filterFlag)
        {
            if (!bodyB->ShouldCollide(bodyA) || !m_contactFilter->ShouldCollide(fixtureA, fixtureB))
            {
                b2Contact* destroyed = contact;
                contact = destroyed->GetNext();
                Destroy(destroyed);
                continue;
            }
            contact->m_flags &= ~b2Contact::e_filterFlag;
        }

        // Contacts between sleeping or static bodies are neither updated nor destroyed.
        bool activeA = bodyA->IsAwake() && bodyA->GetType() != b2_staticBody;
        bool activeB = bodyB->IsAwake() && bodyB->GetType() != b2_staticBody;
        if (!activeA && !activeB)
        {
            contact = contact->GetNext();
            continue;
        }

        int32_t proxyIdA = fixtureA->m_proxies[indexA].proxyId;
        int32_t proxyIdB = fixtureB->m_proxies[indexB].proxyId;
        if (!m_broadPhase.TestOverlap(proxyIdA, proxyIdB))
        {
            b2Contact* destroyed = contact;
            contact = destroyed->GetNext();
            Destroy(destroyed);
            continue;
        }

        contact->Update(m_contactListener);
        contact = contact->GetNext();
    }
}
