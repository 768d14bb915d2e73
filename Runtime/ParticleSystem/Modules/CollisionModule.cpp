#include "Runtime/ParticleSystem/Modules/CollisionModule.h"

CollisionModule::CollisionModule() : ParticleSystemModule(false)
{
    SeedIdenticalLanes(random, 0);
    Reset();
}

CollisionModule::~CollisionModule() = default;

void CollisionModule::Reset()
{
    enabled = false;
    type = 0;
    collisionMode = 0;
    plane0.instanceID = 0;
    plane1.instanceID = 0;
    plane2.instanceID = 0;
    plane3.instanceID = 0;
    plane4.instanceID = 0;
    plane5.instanceID = 0;
    m_Dampen = MinMaxCurve();
    m_Dampen.Rebuild();
    m_Bounce = MinMaxCurve();
    m_Bounce.Rebuild();
    m_EnergyLossOnCollision = MinMaxCurve();
    m_EnergyLossOnCollision.Rebuild();
    minKillSpeed = 0.0f;
    maxKillSpeed = 0.0f;
    radiusScale = 0.0f;
    collidesWith = BitField(0xFFFFFFFFu);
    maxCollisionShapes = 0;
    quality = 0;
    voxelSize = 0.0f;
    collisionMessages = false;
    collidesWithDynamic = false;
    interiorCollisions = false;
}

void CollisionModule::CheckConsistency()
{
    // Every change of a curve value ends with the rebuild of its fast form.
    m_Dampen.Rebuild();
    m_Bounce.Rebuild();
    m_EnergyLossOnCollision.Rebuild();
}

void CollisionModule::AfterLoad(ParticleSystem&, ParticleSystemMainState&) {}
