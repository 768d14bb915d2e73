#pragma once
// CollisionModule: collisions of particles with planes or the world.
// The least form the particle core needs: the stored fields, their defaults, the transfer after
// "enabled" and the consistency check; the module's own behaviour lands with its module.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class CollisionModule : public ParticleSystemModule
{
public:
    CollisionModule();
    ~CollisionModule() override;
    static const char* GetTypeName() { return "CollisionModule"; }

    // The defaults.
    void Reset();
    // Repairs stored values; run after every transfer of the component.
    void CheckConsistency();

    void AfterLoad(ParticleSystem& system, ParticleSystemMainState& mainState);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t type;
    int32_t collisionMode;
    ParticleObjectReference<kParticleRefTransform> plane0;
    ParticleObjectReference<kParticleRefTransform> plane1;
    ParticleObjectReference<kParticleRefTransform> plane2;
    ParticleObjectReference<kParticleRefTransform> plane3;
    ParticleObjectReference<kParticleRefTransform> plane4;
    ParticleObjectReference<kParticleRefTransform> plane5;
    MinMaxCurve m_Dampen;
    MinMaxCurve m_Bounce;
    MinMaxCurve m_EnergyLossOnCollision;
    float minKillSpeed;
    float maxKillSpeed;
    float radiusScale;
    BitField collidesWith;
    int32_t maxCollisionShapes;
    int32_t quality;
    float voxelSize;
    bool collisionMessages;
    bool collidesWithDynamic;
    bool interiorCollisions;
    SimdRandom random;
};

template<class TransferFunction>
void CollisionModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(type, "type");
    transfer.Transfer(collisionMode, "collisionMode");
    transfer.Transfer(plane0, "plane0");
    transfer.Transfer(plane1, "plane1");
    transfer.Transfer(plane2, "plane2");
    transfer.Transfer(plane3, "plane3");
    transfer.Transfer(plane4, "plane4");
    transfer.Transfer(plane5, "plane5");
    transfer.Transfer(m_Dampen, "m_Dampen");
    transfer.Transfer(m_Bounce, "m_Bounce");
    transfer.Transfer(m_EnergyLossOnCollision, "m_EnergyLossOnCollision");
    transfer.Transfer(minKillSpeed, "minKillSpeed");
    transfer.Transfer(maxKillSpeed, "maxKillSpeed");
    transfer.Transfer(radiusScale, "radiusScale");
    transfer.Transfer(collidesWith, "collidesWith");
    transfer.Transfer(maxCollisionShapes, "maxCollisionShapes");
    transfer.Transfer(quality, "quality");
    transfer.Transfer(voxelSize, "voxelSize");
    transfer.Transfer(collisionMessages, "collisionMessages");
    transfer.Transfer(collidesWithDynamic, "collidesWithDynamic");
    transfer.Transfer(interiorCollisions, "interiorCollisions");
    transfer.Align();
}
