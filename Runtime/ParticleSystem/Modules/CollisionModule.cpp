#include "Runtime/ParticleSystem/Modules/CollisionModule.h"

#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"

#include <algorithm>

namespace CollisionModuleDetail
{
// 0 below 0, else at most top.
void ClampScalar(MinMaxCurve& curve, float top)
{
    curve.scalar = curve.scalar < 0.0f ? 0.0f : std::min(top, curve.scalar);
    curve.Rebuild();
}
} // namespace CollisionModuleDetail

CollisionModule::CollisionModule() : ParticleSystemModule(false)
{
    using namespace CollisionModuleDetail;
    SeedIdenticalLanes(random, 0);
    Reset();
}

CollisionModule::~CollisionModule() = default;

void CollisionModule::Reset()
{
    using namespace CollisionModuleDetail;
    enabled = false;
    type = kCollisionTypePlanes;
    collisionMode = kCollisionMode3D;
    minKillSpeed = 0.0f;
    maxKillSpeed = 10000.0f;
    radiusScale = 1.0f;
    m_Dampen.scalar = 0.0f;
    m_Dampen.Rebuild();
    m_Bounce.scalar = 1.0f;
    m_Bounce.Rebuild();
    m_EnergyLossOnCollision.scalar = 0.0f;
    m_EnergyLossOnCollision.Rebuild();
    collidesWithDynamic = true;
    interiorCollisions = true;
    maxCollisionShapes = 256;
    quality = 0;
    voxelSize = 0.5f;
    collisionMessages = false;
    collidesWith = BitField(0xFFFFFFFFu);
}

void CollisionModule::CheckConsistency()
{
    using namespace CollisionModuleDetail;
    ClampScalar(m_Dampen, 1.0f);
    ClampScalar(m_Bounce, 2.0f);
    ClampScalar(m_EnergyLossOnCollision, 1.0f);
    maxKillSpeed = std::max(0.0f, maxKillSpeed);
    if (minKillSpeed > maxKillSpeed)
        minKillSpeed = maxKillSpeed;
    radiusScale = std::max(0.01f, radiusScale);
    if (maxCollisionShapes < 0)
        maxCollisionShapes = 0;
}

void CollisionModule::AfterLoad(ParticleSystem&, ParticleSystemMainState& mainState)
{
    ResetSeed(mainState);
}

void CollisionModule::ResetSeed(const ParticleSystemMainState& mainState)
{
    using namespace CollisionModuleDetail;
    const uint32_t seed = uint32_t(mainState.randomSeed);
    random.SetSeed(seed);
}

ParticleObjectReference<kParticleRefTransform>& CollisionModule::Plane(int index)
{
    using namespace CollisionModuleDetail;
    ParticleObjectReference<kParticleRefTransform>* planes[kMaxPlanes] = {&plane0, &plane1, &plane2,
                                                                          &plane3, &plane4, &plane5};
    return *planes[std::clamp(index, 0, kMaxPlanes - 1)];
}

const ParticleObjectReference<kParticleRefTransform>& CollisionModule::Plane(int index) const
{
    using namespace CollisionModuleDetail;
    return const_cast<CollisionModule*>(this)->Plane(index);
}
