#include "Runtime/Physics2D/Effectors/ContactEffectors2D.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Solver/Collision/b2Collision.h"
#include "Runtime/Physics2D/Solver/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>

constinit ClassRecord g_PlatformEffector2DClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                         kClassRecordUnnumbered, 0, false, false, false, false, false};
constinit ClassRecord g_SurfaceEffector2DClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                        kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace ContactEffectors2DDetail
{
constexpr float kPlatformTiny = 1.1920929e-7f;
// A normal this close to the surface arc's edge is accepted.
constexpr float kPlatformArcTolerance = 1e-6f;
constexpr float kPlatformMaximumSurfaceArc = 360.0f;
constexpr float kPlatformMaximumSideArc = 180.0f;

bool IsContactKeptDisabled(const b2Contact& contact)
{
    return (contact.m_flags & b2Contact::e_keptDisabledFlag) != 0;
}

// Lifetime-disable in one store: the flag set and enabled cleared together.
void DisableContactForLifetime(b2Contact& contact)
{
    contact.m_flags = (contact.m_flags | b2Contact::e_keptDisabledFlag) & ~static_cast<uint32_t>(b2Contact::e_enabledFlag);
}

// The contact's world manifold; false when it has no points (a trigger touches by overlap).
bool ComputeEffectorWorldManifold(b2Contact& contact, b2WorldManifold& world)
{
    const b2Manifold* manifold = contact.GetManifold();
    if (manifold->pointCount <= 0)
        return false;
    world.Initialize(manifold, contact.GetFixtureA()->GetBody()->GetTransform(), contact.m_radiusA,
                     contact.GetFixtureB()->GetBody()->GetTransform(), contact.m_radiusB);
    return true;
}

float ClampedPlatformArc(float value, float high)
{
    return ClampEffector2DValue(value, 0.0f, high);
}

float ConsistentPlatformAngle(float value, float low, float high)
{
    return std::isfinite(value) ? ClampEffector2DValue(value, low, high) : 0.0f;
}
} // namespace ContactEffectors2DDetail

using namespace ContactEffectors2DDetail;

float MixEffector2DFriction(const b2Contact& contact)
{
    return sqrtf(contact.m_fixtureA->m_friction * contact.m_fixtureB->m_friction);
}

float MixEffector2DRestitution(const b2Contact& contact)
{
    return fmaxf(contact.m_fixtureA->m_restitution, contact.m_fixtureB->m_restitution);
}

// ---- PlatformEffector2D -------------------------------------------------------------------------------

PlatformEffector2D::PlatformEffector2D(MemoryLabel label, ObjectCreationMode mode)
    : Effector2D(label, mode), m_UseOneWay(true), m_UseOneWayGrouping(false), m_UseSideFriction(false),
      m_UseSideBounce(false), m_SurfaceArc(180.0f), m_SideArc(1.0f), m_RotationalOffset(0.0f)
{
}

const ClassRecord* PlatformEffector2D::GetClassRecord() const
{
    return &g_PlatformEffector2DClassRecord;
}

void PlatformEffector2D::InitializeClass()
{
    RegisterRenamedField("PlatformEffector2D", "m_OneWay", "m_UseOneWay");
    RegisterRenamedField("PlatformEffector2D", "m_SideFriction", "m_UseSideFriction");
    RegisterRenamedField("PlatformEffector2D", "m_SideBounce", "m_UseSideBounce");
    RegisterRenamedField("PlatformEffector2D", "m_SideAngleVariance", "m_SideArc");
}

void PlatformEffector2D::ResetToDefaults()
{
    Effector2D::ResetToDefaults();
    m_UseOneWay = true;
    m_UseOneWayGrouping = false;
    m_UseSideFriction = false;
    m_UseSideBounce = false;
    m_SurfaceArc = 180.0f;
    m_SideArc = 1.0f;
    m_RotationalOffset = 0.0f;
}

void PlatformEffector2D::CheckConsistency()
{
    Effector2D::CheckConsistency();
    m_SurfaceArc = ConsistentPlatformAngle(m_SurfaceArc, 0.0f, kPlatformMaximumSurfaceArc);
    m_SideArc = ConsistentPlatformAngle(m_SideArc, 0.0f, kPlatformMaximumSideArc);
    m_RotationalOffset = ConsistentPlatformAngle(m_RotationalOffset, -kEffector2DMaximumAngle, kEffector2DMaximumAngle);
}

template<class TransferFunction>
void PlatformEffector2D::Transfer(TransferFunction& transfer)
{
    Effector2D::Transfer(transfer);
    transfer.Transfer(m_RotationalOffset, "m_RotationalOffset");
    transfer.Transfer(m_UseOneWay, "m_UseOneWay");
    transfer.Transfer(m_UseOneWayGrouping, "m_UseOneWayGrouping");
    transfer.Align();
    transfer.Transfer(m_SurfaceArc, "m_SurfaceArc");
    transfer.Transfer(m_UseSideFriction, "m_UseSideFriction");
    transfer.Transfer(m_UseSideBounce, "m_UseSideBounce");
    transfer.Align();
    transfer.Transfer(m_SideArc, "m_SideArc");
}

IMPLEMENT_OBJECT_SERIALIZE(PlatformEffector2D);

void PlatformEffector2D::SetUseOneWay(bool use)
{
    m_UseOneWay = use;
    RefreshContacts();
}

void PlatformEffector2D::SetUseOneWayGrouping(bool use)
{
    m_UseOneWayGrouping = use;
    RefreshContacts();
}

void PlatformEffector2D::SetUseSideFriction(bool use)
{
    m_UseSideFriction = use;
    RefreshContacts();
}

void PlatformEffector2D::SetUseSideBounce(bool use)
{
    m_UseSideBounce = use;
    RefreshContacts();
}

void PlatformEffector2D::SetSurfaceArc(float degrees)
{
    m_SurfaceArc = ClampedPlatformArc(degrees, kPlatformMaximumSurfaceArc);
    RefreshContacts();
}

void PlatformEffector2D::SetSideArc(float degrees)
{
    m_SideArc = ClampedPlatformArc(degrees, kPlatformMaximumSideArc);
    RefreshContacts();
}

void PlatformEffector2D::SetRotationalOffset(float degrees)
{
    m_RotationalOffset = ClampEffector2DValue(degrees, -kEffector2DMaximumAngle, kEffector2DMaximumAngle);
    RefreshContacts();
}

bool PlatformEffector2D::IsGroupDisabled(b2Body& otherBody) const
{
    for (b2ContactEdge* edge = otherBody.GetContactList(); edge != nullptr; edge = edge->next)
    {
        b2Contact& contact = *edge->contact;
        if (!IsContactKeptDisabled(contact))
            continue;
        for (b2Fixture* fixture : {contact.GetFixtureA(), contact.GetFixtureB()})
        {
            const Collider2D* collider = static_cast<const Collider2D*>(fixture->GetUserData());
            if (collider != nullptr && collider->GetUsedByEffector() && collider->GetEffector() == this)
                return true;
        }
    }
    return false;
}

void PlatformEffector2D::OnContactBegin(EffectorContact& record)
{
    b2Contact& contact = *record.contact;
    if (!m_UseOneWay && m_UseSideFriction && m_UseSideBounce)
        return;
    if (m_UseOneWayGrouping && record.otherBody != nullptr && IsGroupDisabled(*record.otherBody))
        DisableContactForLifetime(contact);
    if (IsContactKeptDisabled(contact))
        return;
    if (m_UseOneWay && m_SurfaceArc < kPlatformTiny)
    {
        DisableContactForLifetime(contact);
        return;
    }

    GameObject* gameObject = record.effectorCollider->GetGameObject();
    Transform* transform = gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
    if (transform == nullptr)
        return;
    const float offset = m_RotationalOffset * kEffector2DDegreesToRadians;
    const Vector3f up3 = transform->TransformVector(Vector3f(sinf(-offset), cosf(-offset), 0.0f));
    const float upLength = sqrtf(up3.x * up3.x + up3.y * up3.y);
    if (upLength < kPlatformTiny)
        return;
    const b2Vec2 up(up3.x / upLength, up3.y / upLength);

    // A trigger side touches by overlap and has no normal: the contact stays as it began.
    b2WorldManifold world;
    if (!ComputeEffectorWorldManifold(contact, world))
        return;
    const b2Vec2 normal = record.effectorIsFixtureA ? world.normal : b2Vec2(-world.normal.x, -world.normal.y);

    const float surfaceLimit = cosf(m_SurfaceArc * 0.5f * kEffector2DDegreesToRadians);
    if (m_UseOneWay)
    {
        const float d = up.x * normal.x + up.y * normal.y;
        if (fabsf(d - surfaceLimit) > kPlatformArcTolerance && d < surfaceLimit)
        {
            DisableContactForLifetime(contact);
            return;
        }
    }
    if (m_UseSideFriction && m_UseSideBounce)
        return;
    const float sideLimit = cosf(0.5f * m_SideArc * kEffector2DDegreesToRadians);
    const float k = normal.x * up.y - normal.y * up.x;
    if (k < -sideLimit || k > sideLimit)
    {
        if (!m_UseSideFriction)
            contact.m_friction = 0.0f;
        if (!m_UseSideBounce)
            contact.m_restitution = 0.0f;
        return;
    }
    contact.m_friction = MixEffector2DFriction(contact);
    contact.m_restitution = MixEffector2DRestitution(contact);
}

// ---- SurfaceEffector2D --------------------------------------------------------------------------------

SurfaceEffector2D::SurfaceEffector2D(MemoryLabel label, ObjectCreationMode mode)
    : Effector2D(label, mode), m_Speed(1.0f), m_SpeedVariation(0.0f), m_ForceScale(0.1f), m_UseContactForce(false),
      m_UseFriction(true), m_UseBounce(true)
{
}

const ClassRecord* SurfaceEffector2D::GetClassRecord() const
{
    return &g_SurfaceEffector2DClassRecord;
}

void SurfaceEffector2D::ResetToDefaults()
{
    Effector2D::ResetToDefaults();
    m_Speed = 1.0f;
    m_SpeedVariation = 0.0f;
    m_ForceScale = 0.1f;
    m_UseContactForce = false;
    m_UseFriction = true;
    m_UseBounce = true;
}

void SurfaceEffector2D::CheckConsistency()
{
    Effector2D::CheckConsistency();
    SetSpeed(m_Speed);
    SetSpeedVariation(m_SpeedVariation);
    SetForceScale(m_ForceScale);
}

template<class TransferFunction>
void SurfaceEffector2D::Transfer(TransferFunction& transfer)
{
    Effector2D::Transfer(transfer);
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_SpeedVariation, "m_SpeedVariation");
    transfer.Transfer(m_ForceScale, "m_ForceScale");
    transfer.Transfer(m_UseContactForce, "m_UseContactForce");
    transfer.Transfer(m_UseFriction, "m_UseFriction");
    transfer.Transfer(m_UseBounce, "m_UseBounce");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(SurfaceEffector2D);

void SurfaceEffector2D::SetSpeed(float speed)
{
    m_Speed = ClampEffector2DValue(speed, -kEffector2DLargest, kEffector2DLargest);
}

void SurfaceEffector2D::SetSpeedVariation(float variation)
{
    m_SpeedVariation = ClampEffector2DValue(variation, -kEffector2DLargest, kEffector2DLargest);
}

void SurfaceEffector2D::SetForceScale(float scale)
{
    m_ForceScale = ClampEffector2DValue(scale, 0.0f, 1.0f);
}

void SurfaceEffector2D::SetUseFriction(bool use)
{
    m_UseFriction = use;
    RemixContacts();
}

void SurfaceEffector2D::SetUseBounce(bool use)
{
    m_UseBounce = use;
    RemixContacts();
}

void SurfaceEffector2D::RemixContacts()
{
    for (EffectorContact& record : m_Contacts)
    {
        b2Contact& contact = *record.contact;
        contact.m_friction = m_UseFriction ? MixEffector2DFriction(contact) : 0.0f;
        contact.m_restitution = m_UseBounce ? MixEffector2DRestitution(contact) : 0.0f;
    }
}

void SurfaceEffector2D::OnContactBegin(EffectorContact& record)
{
    if (!m_UseFriction)
        record.contact->m_friction = 0.0f;
    if (!m_UseBounce)
        record.contact->m_restitution = 0.0f;
}

void SurfaceEffector2D::UpdateForces(float)
{
    for (EffectorContact& record : m_Contacts)
    {
        b2WorldManifold world;
        const bool hasPoints = ComputeEffectorWorldManifold(*record.contact, world);
        // Every record draws, touching by overlap or not, so later records see the same numbers.
        const float random = m_Random.GetFloat();
        b2Body* body = record.otherBody;
        if (!hasPoints || body == nullptr || body->GetType() != b2_dynamicBody)
            continue;
        const b2Vec2 normal = record.effectorIsFixtureA ? world.normal : b2Vec2(-world.normal.x, -world.normal.y);
        const b2Vec2 tangent(normal.y, -normal.x);
        WakeEffector2DDynamicBody(*body);
        const float target = random * m_SpeedVariation + m_Speed;
        const b2Vec2& velocity = body->m_linearVelocity;
        const float current = velocity.x * tangent.x + velocity.y * tangent.y;
        const float impulse = (target - current) * m_ForceScale * body->GetMass();
        const b2Vec2 push(impulse * tangent.x, impulse * tangent.y);
        const b2Vec2& centre = body->GetWorldCenter();
        const b2Vec2 point = m_UseContactForce ? world.points[0] : centre;
        body->m_linearVelocity.x += push.x * body->m_invMass;
        body->m_linearVelocity.y += push.y * body->m_invMass;
        body->m_angularVelocity += body->m_invI * ((point.x - centre.x) * push.y - (point.y - centre.y) * push.x);
    }
}
