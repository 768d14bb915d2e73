#include "Runtime/ParticlesLegacy/WorldParticleCollider.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/ParticlesLegacy/LegacyParticleTypes.h"
#include "Runtime/Physics/PhysicsQueryInterface.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <new>

constinit ClassRecord g_WorldParticleColliderClassRecord = {
    nullptr, nullptr, "[UNREGISTERED]", "", -1, -1, kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace WorldParticleCollision
{
void SendParticleCollision(GameObject& receiver, GameObject& other)
{
    MessageData data = MessageData::FromPointer(&g_GameObjectClassRecord, &other);
    receiver.DeliverMessage(kOnParticleCollision, data);
}

// R^T v for the rotation part of a matrix without scale.
Vector3f RotateBack(const Matrix4x4f& m, const Vector3f& v)
{
    return Vector3f(m.m_Data[0] * v.x + m.m_Data[1] * v.y + m.m_Data[2] * v.z,
                    m.m_Data[4] * v.x + m.m_Data[5] * v.y + m.m_Data[6] * v.z,
                    m.m_Data[8] * v.x + m.m_Data[9] * v.y + m.m_Data[10] * v.z);
}
} // namespace WorldParticleCollision

WorldParticleCollider::WorldParticleCollider(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode), m_MinKillVelocity(0.0f), m_BounceFactor(0.5f), m_CollisionEnergyLoss(0.0f),
      m_CollidesWith(0xffffffffu), m_SendCollisionMessage(false)
{
}

WorldParticleCollider::~WorldParticleCollider() = default;

Object* WorldParticleCollider::Produce(MemoryLabel label, ObjectCreationMode mode)
{
    void* storage = NewWithLabel(sizeof(WorldParticleCollider), label, 16, __FILE__, __LINE__);
    return storage != nullptr ? new (storage) WorldParticleCollider(label, mode) : nullptr;
}

const ClassRecord* WorldParticleCollider::GetClassRecord() const
{
    return &g_WorldParticleColliderClassRecord;
}

void WorldParticleCollider::ResetToDefaults()
{
    Component::ResetToDefaults();
    m_MinKillVelocity = 0.0f;
    m_BounceFactor = 0.5f;
    m_CollisionEnergyLoss = 0.0f;
    m_CollidesWith = BitField(0xffffffffu);
    m_SendCollisionMessage = false;
}

template<class TransferFunction>
void WorldParticleCollider::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.Transfer(m_BounceFactor, "m_BounceFactor");
    transfer.Transfer(m_CollisionEnergyLoss, "m_CollisionEnergyLoss");
    transfer.Transfer(m_CollidesWith, "m_CollidesWith");
    transfer.Transfer(m_SendCollisionMessage, "m_SendCollisionMessage");
    transfer.Align();
    transfer.Transfer(m_MinKillVelocity, "m_MinKillVelocity");
}

IMPLEMENT_OBJECT_SERIALIZE(WorldParticleCollider);

void WorldParticleCollider::UpdateParticleCollisions(ParticleArray& particles, ParticleEmitterInfo& info,
                                                     float deltaTime)
{
    using namespace WorldParticleCollision;
    const float killSpeedSquared = m_MinKillVelocity * m_MinKillVelocity;
    GameObject* self = GetGameObject();

    const bool worldSpace = info.useWorldSpace;
    Matrix4x4f toWorld = Matrix4x4f::kIdentity;
    if (!worldSpace && self != nullptr)
        if (Transform* transform = static_cast<Transform*>(self->GetTransformComponent()))
            toWorld = transform->GetLocalToWorldMatrixNoScale();
    const Vector3f t = toWorld.GetPosition();

    for (size_t i = 0; i < particles.size();)
    {
        Particle& particle = particles[i];
        const Vector3f p = worldSpace ? particle.position : toWorld.MultiplyPoint3(particle.position);
        const Vector3f v = worldSpace ? particle.velocity : toWorld.MultiplyVector3(particle.velocity);
        const Vector3f d = v * deltaTime;
        const float length = sqrtf(Dot(d, d));
        // A NaN travel is not below the bound and goes on to the query.
        if (length < 1e-5f)
        {
            ++i;
            continue;
        }
        PhysicsQueryInterface* queries = GetPhysicsQueryInterface();
        if (queries == nullptr)
        {
            ++i;
            continue;
        }
        RaycastHit hit = {};
        const Ray ray(p - d, d / length);
        if (!queries->Raycast(ray, length + 0.5f * particle.size, m_CollidesWith.m_Bits, kTriggerQueryUseGlobal, hit))
        {
            ++i;
            continue;
        }
        const float b = m_BounceFactor;
        const Vector3f scaled = v * b;
        const Vector3f bounced = scaled - hit.normal * (2.0f * Dot(scaled, hit.normal));
        const Vector3f placed = hit.point + hit.normal * (0.51f * particle.size);
        if (worldSpace)
        {
            particle.position = placed;
            particle.velocity = bounced;
        }
        else
        {
            particle.position = RotateBack(toWorld, placed - t);
            particle.velocity = RotateBack(toWorld, bounced);
        }

        if (m_SendCollisionMessage && self != nullptr)
        {
            if (GameObject* other = queries->GetHitGameObject(hit))
            {
                const int32_t previous = SwapGlobalFlag(kRestrictedDuringCallbacks);
                SendParticleCollision(*self, *other);
                SendParticleCollision(*other, *self);
                SwapGlobalFlag(previous);
                // A handler may have cleared or refilled the array.
                if (i >= particles.size())
                    break;
            }
        }
        Particle& stored = particles[i];
        stored.energy -= m_CollisionEnergyLoss;
        if (stored.energy <= 0.0f || Dot(stored.velocity, stored.velocity) < killSpeedSquared)
        {
            particles.RemoveSwapBack(i);
            continue;
        }
        info.GrowBounds(stored.position);
        ++i;
    }
}
