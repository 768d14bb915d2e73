#include "Runtime/Physics2D/ContactTracker2D.h"

#include "Runtime/BaseClasses/ClassRecord.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Effectors/Effector2D.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"

#include <cstring>

namespace ContactTracker2DDetail
{
Collider2D* ColliderOf(b2Fixture* fixture)
{
    return static_cast<Collider2D*>(fixture->GetUserData());
}

Rigidbody2D* RigidbodyOfBody(b2Body* body)
{
    return static_cast<Rigidbody2D*>(body->GetUserData());
}

// A collider still able to touch: on a live, active game object and enabled.
bool IsColliderLive(const Collider2D* collider)
{
    const GameObject* gameObject = collider != nullptr ? collider->GetGameObject() : nullptr;
    return gameObject != nullptr && gameObject->IsActive() && collider->GetEnabled();
}

// A rigidbody without a solver body cannot sleep, so it counts as awake.
bool IsPresentAndAwake(const Rigidbody2D* rigidbody)
{
    return rigidbody != nullptr && (rigidbody->GetBody() == nullptr || rigidbody->GetBody()->IsAwake());
}

bool TouchesNow(int32_t state)
{
    return state == kContactStateEnter || state == kContactStateStay;
}

Vector2f VelocityAt(const b2Body& body, const b2Vec2& point)
{
    const b2Vec2& v = body.GetLinearVelocity();
    const float w = body.GetAngularVelocity();
    const b2Vec2& c = body.GetWorldCenter();
    return Vector2f(v.x - w * (point.y - c.y), v.y + w * (point.x - c.x));
}

uint32_t LayerBitOf(const Collider2D* collider)
{
    const GameObject* gameObject = collider->GetGameObject();
    return gameObject != nullptr ? 1u << (gameObject->GetLayer() & 31u) : 0u;
}

void StartTouch(ContactReport2D& entry, b2Contact& contact)
{
    b2Fixture* fixtureA = contact.GetFixtureA();
    b2Fixture* fixtureB = contact.GetFixtureB();
    entry.rigidbodyA = RigidbodyOfBody(fixtureA->GetBody());
    entry.rigidbodyB = RigidbodyOfBody(fixtureB->GetBody());
    entry.colliderA = ColliderOf(fixtureA);
    entry.colliderB = ColliderOf(fixtureB);
    entry.touchCount = 1;
    entry.perspective = 0;
    entry.trigger = fixtureA->IsSensor() || fixtureB->IsSensor() ? 1 : 0;
    entry.pointCount = 0;
    entry.relativeVelocity = Vector2f(0.0f, 0.0f);
}

void DeliverTo(Component* target, const MessageDescriptor& message, MessageData& data)
{
    if (target != nullptr)
        target->DeliverMessageToGameObject(message, data);
}

bool SharesGameObject(const Rigidbody2D* rigidbody, const Collider2D* collider)
{
    return rigidbody != nullptr && collider != nullptr && rigidbody->GetGameObject() == collider->GetGameObject();
}

bool ReportStopped(const ContactReport2D& report, bool changeStopsCallbacks)
{
    return changeStopsCallbacks && (report.state == kContactStateNone || report.state == kContactStateChanged);
}
} // namespace ContactTracker2DDetail

using namespace ContactTracker2DDetail;

ContactTracker2D::ContactTracker2D()
    : m_Table(EmptyCollider2DPair(), DeletedCollider2DPair(), kMemSTL, 32), m_Reports(kMemDynamicArray)
{
}

ContactTracker2D::~ContactTracker2D() = default;

void ContactTracker2D::BeginContact(b2Contact* contact)
{
    // The effectors judge first: the pair records the enabled flag they leave.
    Effector2D::HandleBeginContact(contact);
    Collider2D* colliderA = ColliderOf(contact->GetFixtureA());
    Collider2D* colliderB = ColliderOf(contact->GetFixtureB());
    if (colliderA == nullptr || colliderB == nullptr)
        return;
    const uint8_t enabled = contact->IsEnabled() ? 1 : 0;
    ContactReport2D blank;
    memset(&blank, 0, sizeof(blank));
    auto inserted = m_Table.insert(MakeCollider2DPair(*colliderA, *colliderB), blank);
    ContactReport2D& entry = inserted.first->second;
    entry.enabled = enabled;
    if (!inserted.second)
    {
        if (TouchesNow(entry.state))
        {
            ++entry.touchCount;
            return;
        }
        if (entry.state == kContactStateChanged)
        {
            // The rebuilt shapes touch again: the script never hears that they were rebuilt.
            StartTouch(entry, *contact);
            entry.state = kContactStateStay;
            return;
        }
    }
    StartTouch(entry, *contact);
    entry.state = kContactStateEnter;
    entry.reported = 0;
}

void ContactTracker2D::EndContact(b2Contact* contact)
{
    Effector2D::HandleEndContact(contact);
    contact->m_flags &= ~static_cast<uint32_t>(b2Contact::e_keptDisabledFlag);
    contact->SetEnabled(true);
    Collider2D* colliderA = ColliderOf(contact->GetFixtureA());
    Collider2D* colliderB = ColliderOf(contact->GetFixtureB());
    if (colliderA == nullptr || colliderB == nullptr)
        return;
    auto it = m_Table.find(MakeCollider2DPair(*colliderA, *colliderB));
    if (it == m_Table.end())
        return;
    ContactReport2D& entry = it->second;
    if (--entry.touchCount > 0)
        return;
    if (!IsColliderLive(colliderA) || !IsColliderLive(colliderB))
    {
        // A collider that went away, or was switched off, ends its touches silently.
        entry.state = kContactStateNone;
        return;
    }
    if (entry.state == kContactStateNone || entry.state == kContactStateChanged)
        return;
    entry.state = entry.reported ? kContactStateExit : kContactStateEnterExit;
}

void ContactTracker2D::PreSolve(b2Contact* contact, const b2ManifoldSnapshot* previous)
{
    (void)previous;
    // A contact disabled for its life is handed to nobody.
    if ((contact->m_flags & b2Contact::e_keptDisabledFlag) != 0)
        contact->SetEnabled(false);
    else
        Effector2D::HandlePreSolve(contact);
    b2Fixture* fixtureA = contact->GetFixtureA();
    b2Fixture* fixtureB = contact->GetFixtureB();
    Collider2D* colliderA = ColliderOf(fixtureA);
    Collider2D* colliderB = ColliderOf(fixtureB);
    if (colliderA == nullptr || colliderB == nullptr)
        return;
    auto it = m_Table.find(MakeCollider2DPair(*colliderA, *colliderB));
    if (it == m_Table.end())
        return;
    ContactReport2D& entry = it->second;
    entry.enabled = contact->IsEnabled() ? 1 : 0;
    if (!TouchesNow(entry.state) && entry.state != kContactStateChanged)
        return;

    const b2Manifold* manifold = contact->GetManifold();
    entry.pointCount = manifold->pointCount;
    const b2Body& bodyA = *fixtureA->GetBody();
    const b2Body& bodyB = *fixtureB->GetBody();
    b2WorldManifold world;
    world.Initialize(manifold, bodyA.GetTransform(), contact->m_radiusA, bodyB.GetTransform(), contact->m_radiusB);
    entry.normal = Vector2f(world.normal.x, world.normal.y);
    for (int32_t i = 0; i < manifold->pointCount && i < 2; ++i)
    {
        entry.points[i] = Vector2f(world.points[i].x, world.points[i].y);
        entry.separations[i] = world.separations[i];
    }
    if (manifold->pointCount > 0)
    {
        // Colliders without a Rigidbody2D sit on the ground body, which never moves.
        entry.relativeVelocity = VelocityAt(bodyB, world.points[0]) - VelocityAt(bodyA, world.points[0]);
    }
}

void ContactTracker2D::PostSolve(b2Contact* contact, const b2ContactImpulse* impulse)
{
    (void)contact;
    (void)impulse;
}

void ContactTracker2D::QueueReport(const ContactReport2D& entry, int32_t state)
{
    ContactReport2D report = entry;
    report.state = state;
    m_Reports.push_back(report);
}

void ContactTracker2D::DispatchCallbacks()
{
    for (auto it = m_Table.begin(); it != m_Table.end(); ++it)
    {
        ContactReport2D& entry = it->second;
        if (entry.state == kContactStateChanged)
            entry.state = kContactStateExit;
        if (entry.state == kContactStateEnterExit)
        {
            QueueReport(entry, kContactStateEnter);
            entry.state = kContactStateExit;
        }
        if (entry.state == kContactStateExit)
        {
            QueueReport(entry, kContactStateExit);
            m_Table.erase(it);
            continue;
        }
        if (entry.state == kContactStateNone)
        {
            m_Table.erase(it);
            continue;
        }
        entry.reported = 1;
        // Two sleeping bodies hear nothing more until one of them wakes.
        const bool anyAwake = IsPresentAndAwake(entry.rigidbodyA) || IsPresentAndAwake(entry.rigidbodyB);
        if (entry.state == kContactStateEnter || anyAwake)
            QueueReport(entry, entry.state);
        entry.state = kContactStateStay;
    }

    // Callbacks may drop reports (their state becomes none) but never add any.
    for (size_t i = 0; i < m_Reports.size(); ++i)
        Deliver(m_Reports[i]);
    m_Reports.free_memory();
}

void ContactTracker2D::Deliver(ContactReport2D& report)
{
    // A callback of an earlier report switched off, rebuilt or destroyed one of this one's objects
    // before its turn: nobody hears of it, rather than a Stay for a touch that is gone.
    if (report.state == kContactStateNone)
        return;
    const bool trigger = report.trigger != 0;
    const MessageDescriptor* message;
    if (report.state == kContactStateEnter)
        message = trigger ? &kOnTriggerEnter2D : &kOnCollisionEnter2D;
    else if (report.state == kContactStateExit)
        message = trigger ? &kOnTriggerExit2D : &kOnCollisionExit2D;
    else
        message = trigger ? &kOnTriggerStay2D : &kOnCollisionStay2D;

    const Physics2DSettings* settings = GetPhysics2DSettings();
    const bool changeStops = settings != nullptr && settings->GetChangeStopsCallbacks();
    Component* const targets[4] = {
        report.rigidbodyA,
        SharesGameObject(report.rigidbodyA, report.colliderA) ? nullptr : report.colliderA,
        report.rigidbodyB,
        SharesGameObject(report.rigidbodyB, report.colliderB) ? nullptr : report.colliderB,
    };
    for (int32_t i = 0; i < 4; ++i)
    {
        if (targets[i] == nullptr)
            continue;
        const bool sideA = i < 2;
        MessageData data;
        if (trigger)
        {
            data = MessageData::FromPointer(&g_Collider2DClassRecord, sideA ? report.colliderB : report.colliderA);
        }
        else
        {
            report.perspective = sideA ? 1 : 0;
            data = MessageData::FromPointer(&g_Collision2DClassRecord, &report);
        }
        DeliverTo(targets[i], *message, data);
        if (ReportStopped(report, changeStops))
            return;
    }
}

bool ContactTracker2D::IsTouching(const Collider2D& a, const Collider2D& b) const
{
    if (&a == &b || m_Table.empty())
        return false;
    auto it = m_Table.find(MakeCollider2DPair(a, b));
    return it != m_Table.end() && it->second.enabled && TouchesNow(it->second.state);
}

bool ContactTracker2D::IsTouchingLayers(const Collider2D& collider, uint32_t layerMask) const
{
    for (auto it = m_Table.begin(); it != m_Table.end(); ++it)
    {
        const ContactReport2D& entry = it->second;
        if (!entry.enabled || !TouchesNow(entry.state))
            continue;
        if (it->first.low == &collider && (LayerBitOf(it->first.high) & layerMask) != 0)
            return true;
        if (it->first.high == &collider && (LayerBitOf(it->first.low) & layerMask) != 0)
            return true;
    }
    return false;
}

void ContactTracker2D::DropReportsOf(const void* component)
{
    for (ContactReport2D& report : m_Reports)
    {
        if (report.colliderA == component || report.colliderB == component || report.rigidbodyA == component ||
            report.rigidbodyB == component)
            report.state = kContactStateNone;
    }
}

void ContactTracker2D::SetColliderContactState(const Collider2D& collider, int32_t state)
{
    for (auto it = m_Table.begin(); it != m_Table.end(); ++it)
    {
        if ((it->first.low == &collider || it->first.high == &collider) && it->second.state != kContactStateNone)
            it->second.state = state;
    }
    DropReportsOf(&collider);
}

void ContactTracker2D::ForgetColliderContacts(const Collider2D& collider)
{
    for (auto it = m_Table.begin(); it != m_Table.end(); ++it)
    {
        if (it->first.low == &collider || it->first.high == &collider)
            m_Table.erase(it);
    }
    DropReportsOf(&collider);
}

void ContactTracker2D::ForgetRigidbodyContacts(const Rigidbody2D& rigidbody)
{
    for (auto it = m_Table.begin(); it != m_Table.end(); ++it)
    {
        if (it->second.rigidbodyA == &rigidbody || it->second.rigidbodyB == &rigidbody)
            m_Table.erase(it);
    }
    DropReportsOf(&rigidbody);
}

bool Physics2DIsTouching(const Collider2D* a, const Collider2D* b)
{
    ContactTracker2D* tracker = GetContactTracker2D();
    return a != nullptr && b != nullptr && a != b && tracker != nullptr && tracker->IsTouching(*a, *b);
}

bool Physics2DIsTouchingLayers(const Collider2D* collider, uint32_t layerMask)
{
    ContactTracker2D* tracker = GetContactTracker2D();
    return collider != nullptr && tracker != nullptr && tracker->IsTouchingLayers(*collider, layerMask);
}

void Physics2DSetColliderContactState(const Collider2D& collider, int32_t state)
{
    if (ContactTracker2D* tracker = GetContactTracker2D())
        tracker->SetColliderContactState(collider, state);
}

void Physics2DForgetColliderContacts(const Collider2D& collider)
{
    if (ContactTracker2D* tracker = GetContactTracker2D())
        tracker->ForgetColliderContacts(collider);
}

void Physics2DForgetRigidbodyContacts(const Rigidbody2D& rigidbody)
{
    if (ContactTracker2D* tracker = GetContactTracker2D())
        tracker->ForgetRigidbodyContacts(rigidbody);
}
