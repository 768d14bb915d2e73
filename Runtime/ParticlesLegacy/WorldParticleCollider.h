#pragma once
// WorldParticleCollider (class 76): bounces the particles of the emitter on its game object off the
// colliders of the 3D physics world, one ray per moving particle along its travel of the frame,
// through the physics query interface (no physics module: nothing collides). On a hit the velocity
// is scaled and mirrored, the particle put just in front of the surface, both game objects
// optionally told "OnParticleCollision", energy taken away, and spent or slow particles removed.
// A Component without an enabled switch. Main thread only.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Math/BitField.h"

class ParticleArray;
struct ParticleEmitterInfo;

class WorldParticleCollider : public Component
{
public:
    WorldParticleCollider(MemoryLabel label, ObjectCreationMode mode);
    ~WorldParticleCollider() override;
    static Object* Produce(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    // "m_BounceFactor", "m_CollisionEnergyLoss", "m_CollidesWith", "m_SendCollisionMessage" (then
    // an alignment), "m_MinKillVelocity".
    DECLARE_OBJECT_SERIALIZE();
    void ResetToDefaults() override;

    // Message handlers may clear, refill or destroy: the count is read again after each delivery,
    // and immediate destruction is refused while they run.
    void UpdateParticleCollisions(ParticleArray& particles, ParticleEmitterInfo& info, float deltaTime);

    float m_MinKillVelocity;
    float m_BounceFactor;
    float m_CollisionEnergyLoss;
    BitField m_CollidesWith;
    bool m_SendCollisionMessage;
};

extern ClassRecord g_WorldParticleColliderClassRecord;
