#include "Runtime/Physics2D/Effectors/Effector2D.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Solver/Collision/b2Shape.h"
#include "Runtime/Physics2D/Solver/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

constinit ClassRecord g_Effector2DClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                 kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace Effector2DDetail
{
// The stored mask's one child carries the layer-mask and hidden meta flags.
constexpr uint32_t kColliderMaskBitsFlags = kMetaFlagBitMask | kMetaFlagHidden;

// The float with bit pattern 0x34000001, nearest to 1 / 8388607.
float XorshiftScale()
{
    const uint32_t bits = 0x34000001u;
    float scale;
    memcpy(&scale, &bits, sizeof(scale));
    return scale;
}

Collider2D* EffectorColliderOf(b2Fixture* fixture)
{
    return static_cast<Collider2D*>(fixture->GetUserData());
}

bool IsDynamicEffectorTarget(const b2Body* body)
{
    return body != nullptr && body->GetType() == b2_dynamicBody;
}

uint32_t EffectorLayerBitOf(const Collider2D* collider)
{
    const GameObject* gameObject = collider->GetGameObject();
    return gameObject != nullptr ? 1u << (gameObject->GetLayer() & 31u) : 0u;
}

EffectorContact BuildEffectorRecord(b2Contact* contact, Collider2D* side, Collider2D* other, bool sideIsA)
{
    EffectorContact record;
    record.effectorBody = side->GetBody();
    record.effectorCollider = side;
    record.effectorFixture = sideIsA ? contact->GetFixtureA() : contact->GetFixtureB();
    record.effectorChildIndex = sideIsA ? contact->GetChildIndexA() : contact->GetChildIndexB();
    record.otherBody = other->GetBody();
    record.otherCollider = other;
    record.otherFixture = sideIsA ? contact->GetFixtureB() : contact->GetFixtureA();
    record.otherChildIndex = sideIsA ? contact->GetChildIndexB() : contact->GetChildIndexA();
    record.contact = contact;
    record.effectorIsFixtureA = sideIsA;
    return record;
}

// The stored collider mask: a "BitField" of version 2 whose one child carries the layer-mask and
// hidden meta flags; the checked read widens masks of 16 layers.
struct ColliderMaskField
{
    uint32_t bits;
};
} // namespace Effector2DDetail

template<>
struct SerializeTraits<Effector2DDetail::ColliderMaskField>
    : PackedValueSerializeTraits<Effector2DDetail::ColliderMaskField, 4>
{
    static const char* GetTypeName() { return "BitField"; }
    template<class TransferFunction>
    static void Transfer(Effector2DDetail::ColliderMaskField& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
            ReadBitFieldBitsChecked(data.bits, transfer, Effector2DDetail::kColliderMaskBitsFlags);
        else
            transfer.Transfer(data.bits, "m_Bits", Effector2DDetail::kColliderMaskBitsFlags);
    }
};

namespace Effector2DDetail
{
} // namespace Effector2DDetail

using namespace Effector2DDetail;

float XorshiftRandom::GetFloat()
{
    const uint32_t t = x ^ (x << 11);
    x = y;
    y = z;
    z = w;
    w = w ^ (w >> 19) ^ t ^ (t >> 8);
    return static_cast<float>(w & 0x7FFFFFu) * XorshiftScale();
}

void WakeEffector2DDynamicBody(b2Body& body)
{
    if (!body.IsAwake())
    {
        body.m_flags |= b2Body::e_awakeFlag;
        body.m_sleepTime = 0.0f;
    }
}

void WakeEffector2DBody(b2Body& body)
{
    if (body.GetType() != b2_staticBody)
    {
        WakeEffector2DDynamicBody(body);
        return;
    }
    body.m_flags &= static_cast<uint16_t>(~b2Body::e_awakeFlag);
    body.m_sleepTime = 0.0f;
    body.m_linearVelocity.SetZero();
    body.m_angularVelocity = 0.0f;
    body.m_force.SetZero();
    body.m_torque = 0.0f;
}

void ApplyEffector2DForce(b2Body& body, const b2Vec2& force, const b2Vec2& point)
{
    WakeEffector2DDynamicBody(body);
    body.m_force.x += force.x;
    body.m_force.y += force.y;
    const b2Vec2& centre = body.GetWorldCenter();
    body.m_torque += (point.x - centre.x) * force.y - (point.y - centre.y) * force.x;
}

void ApplyEffector2DDrag(b2Body& body, float drag, float angularDrag, float timeStep)
{
    if (drag > 0.0f)
    {
        const float scale = 1.0f / (1.0f + drag * timeStep);
        const b2Vec2 velocity(body.m_linearVelocity.x * scale, body.m_linearVelocity.y * scale);
        if (velocity.x * velocity.x + velocity.y * velocity.y > 0.0f)
            WakeEffector2DDynamicBody(body);
        body.m_linearVelocity = velocity;
    }
    if (angularDrag > 0.0f && !body.IsFixedRotation())
    {
        const float angular = body.m_angularVelocity * (1.0f / (1.0f + angularDrag * timeStep));
        if (angular * angular > 0.0f)
            WakeEffector2DDynamicBody(body);
        body.m_angularVelocity = angular;
    }
}

void GetEffector2DFixtureBox(b2Fixture& fixture, int32_t childIndex, b2AABB& box)
{
    fixture.GetShape()->ComputeAABB(&box, fixture.GetBody()->GetTransform(), childIndex, true);
}

Effector2D::Effector2D(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Contacts(kMemPhysics2D), m_UseColliderMask(true), m_ColliderMask(0xFFFFFFFFu)
{
    m_ManagerLink.owner = this;
}

Effector2D::~Effector2D()
{
    m_ManagerLink.Unlink();
}

const ClassRecord* Effector2D::GetClassRecord() const
{
    return &g_Effector2DClassRecord;
}

void Effector2D::PrepareForDestruction()
{
    m_ManagerLink.Unlink();
    Behaviour::PrepareForDestruction();
}

void Effector2D::ResetToDefaults()
{
    Behaviour::ResetToDefaults();
    m_UseColliderMask = true;
    m_ColliderMask = 0xFFFFFFFFu;
}

template<class TransferFunction>
void Effector2D::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_UseColliderMask, "m_UseColliderMask");
    transfer.Align();
    ColliderMaskField mask = {m_ColliderMask};
    transfer.Transfer(mask, "m_ColliderMask");
    if constexpr (TransferFunction::kIsReading)
        m_ColliderMask = mask.bits;
}

IMPLEMENT_OBJECT_SERIALIZE(Effector2D);

void Effector2D::AfterLoad(int32_t mode)
{
    Behaviour::AfterLoad(mode);
    if (mode == 0 || (mode & (kAfterLoadCreatedByCode | kAfterLoadAnimatedProperty)) != 0)
        RefreshContacts();
}

void Effector2D::AddToManager()
{
    if (GetTracksContacts() && IsPhysics2DModuleInitialized())
        GetPhysicsManager2D()->AddEffector(*this);
}

void Effector2D::RemoveFromManager()
{
    if (GetTracksContacts())
        m_ManagerLink.Unlink();
}

void Effector2D::SetUseColliderMask(bool use)
{
    m_UseColliderMask = use;
    RefreshContacts();
}

void Effector2D::SetColliderMask(int32_t mask)
{
    m_ColliderMask = static_cast<uint32_t>(mask);
    RefreshContacts();
}

void Effector2D::CollectColliders(dynamic_array<Collider2D*>& colliders) const
{
    const GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return;
    for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* component = gameObject->GetComponentAtIndex(i);
        if (component == nullptr || !component->GetClassRecord()->IsDerivedFrom(g_Collider2DClassRecord))
            continue;
        Collider2D* collider = static_cast<Collider2D*>(component);
        if (collider->GetUsedByEffector() && collider->GetEnabled() && collider->GetShapeCount() > 0)
            colliders.push_back(collider);
    }
}

void Effector2D::RefreshContacts()
{
    if (!GetEnabled())
        return;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    CollectColliders(colliders);
    if (colliders.empty())
        return;
    for (Collider2D* collider : colliders)
        collider->RefreshContacts();
    WakeContactBodies();
}

void Effector2D::WakeContactBodies()
{
    for (EffectorContact& record : m_Contacts)
    {
        if (record.otherBody != nullptr)
            WakeEffector2DBody(*record.otherBody);
    }
}

EffectorContact* Effector2D::FindBodyRunEnd(EffectorContact* record)
{
    EffectorContact* last = m_Contacts.data() + m_Contacts.size() - 1;
    while (record != last && (record + 1)->otherBody == record->otherBody)
        ++record;
    return record;
}

void Effector2D::SortContactsByBody()
{
    const auto byBody = [](const EffectorContact& a, const EffectorContact& b) {
        if (a.otherBody != b.otherBody)
            return std::less<const b2Body*>()(a.otherBody, b.otherBody);
        return std::less<const b2Fixture*>()(a.otherFixture, b.otherFixture);
    };
    // The list keeps its order between steps; only contacts that began or ended since disturb it.
    if (!std::is_sorted(m_Contacts.begin(), m_Contacts.end(), byBody))
        std::sort(m_Contacts.begin(), m_Contacts.end(), byBody);
}

// ---- The listener's and filter's entry points -----------------------------------------------------

void Effector2D::AddContact(b2Contact* contact, Collider2D* side, Collider2D* other, bool sideIsA)
{
    Effector2D* effector = side->GetEffector();
    if (effector == nullptr)
        return;
    EffectorContact record = BuildEffectorRecord(contact, side, other, sideIsA);
    if (effector->GetTracksContacts())
        effector->m_Contacts.push_back(record);
    if (effector->GetEnabled())
        effector->OnContactBegin(record);
}

void Effector2D::HandleBeginContact(b2Contact* contact)
{
    Collider2D* colliderA = EffectorColliderOf(contact->GetFixtureA());
    Collider2D* colliderB = EffectorColliderOf(contact->GetFixtureB());
    if (colliderA == nullptr || colliderB == nullptr)
        return;
    if (colliderA->GetUsedByEffector())
        AddContact(contact, colliderA, colliderB, true);
    if (colliderB->GetUsedByEffector())
        AddContact(contact, colliderB, colliderA, false);
}

void Effector2D::PreSolveContact(b2Contact* contact, Collider2D* side, Collider2D* other, bool sideIsA)
{
    Effector2D* effector = side->GetEffector();
    if (!side->GetUsedByEffector() || effector == nullptr || !effector->GetEnabled())
        return;
    EffectorContact record = BuildEffectorRecord(contact, side, other, sideIsA);
    effector->OnContactPreSolve(record);
}

void Effector2D::HandlePreSolve(b2Contact* contact)
{
    Collider2D* colliderA = EffectorColliderOf(contact->GetFixtureA());
    Collider2D* colliderB = EffectorColliderOf(contact->GetFixtureB());
    if (colliderA == nullptr || colliderB == nullptr)
        return;
    PreSolveContact(contact, colliderA, colliderB, true);
    PreSolveContact(contact, colliderB, colliderA, false);
}

void Effector2D::RemoveContact(Effector2D* effector, const b2Contact* contact)
{
    if (effector == nullptr)
        return;
    dynamic_array<EffectorContact>& list = effector->m_Contacts;
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i].contact != contact)
            continue;
        list[i] = list.back();
        list.pop_back();
        return;
    }
}

void Effector2D::HandleEndContact(b2Contact* contact)
{
    Collider2D* colliderA = EffectorColliderOf(contact->GetFixtureA());
    Collider2D* colliderB = EffectorColliderOf(contact->GetFixtureB());
    // The mark of the effector is not asked here: a collider unmarked since keeps no stale record.
    if (colliderA != nullptr)
        RemoveContact(colliderA->GetEffector(), contact);
    if (colliderB != nullptr)
        RemoveContact(colliderB->GetEffector(), contact);
}

bool Effector2D::ShouldCollideSide(const Collider2D* side, const Collider2D* other)
{
    const Effector2D* effector = side->GetEffector();
    return effector != nullptr && !effector->GetRejectsAllContacts() &&
           (effector->m_ColliderMask & EffectorLayerBitOf(other)) != 0 && IsDynamicEffectorTarget(other->GetBody());
}

bool Effector2D::ShouldCollide(const Collider2D* colliderA, const Collider2D* colliderB)
{
    if (!colliderA->GetEnabled() || !colliderB->GetEnabled())
        return false;
    if (colliderA->GetUsedByEffector() && !ShouldCollideSide(colliderA, colliderB))
        return false;
    if (!colliderB->GetUsedByEffector())
        return true;
    return ShouldCollideSide(colliderB, colliderA);
}

bool Effector2D::UsesColliderMask(const Collider2D* collider)
{
    const Effector2D* effector = collider->GetEffector();
    return collider->GetUsedByEffector() && effector != nullptr && effector->m_UseColliderMask;
}
