#pragma once
// CollisionModule: particles collide with up to six planes given by scene transforms (type 0) or
// with the colliders of the 3D or 2D physics world (type 1). A collision reflects the particle off
// the surface, damps and bounces it, takes part of its lifetime, may kill it by speed, queues the
// collision sub-emitters and may record an event that the system's finish reports as
// "OnParticleCollision".
//
// The settings and their stored form live here; the plane list is built on the main thread at the
// frame start (PlaneCollision.cpp), and everything else runs in the system's update job after each
// step: the plane test, the world queries with their cache (WorldCollisionQueries.cpp) and the
// response (CollisionResponse.cpp). Writers outside loading wait for the system's jobs first.

#include "Runtime/ParticleSystem/Modules/ParticleCollisionCache.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/Serialize/SafeBinaryReader.h"

#include <type_traits>

struct ParticleStreams;
struct ParticleWorldHit;
class PhysicsQueryInterface;
class Physics2DInterface;

enum CollisionType : int32_t
{
    kCollisionTypePlanes = 0,
    kCollisionTypeWorld = 1,
};

enum CollisionMode : int32_t
{
    kCollisionMode3D = 0,
    kCollisionMode2D = 1,
};

// What one call of CollisionModule::Update hands to the detection and the response.
struct CollisionUpdateParameters
{
    const MinMaxCurve* bounce;
    const MinMaxCurve* lifetimeLoss;
    const MinMaxCurve* dampen;
    float minKillSpeedSquared;
    float maxKillSpeedSquared;
    float radiusFactor;
    // Only for type 1 above high quality.
    ParticleCollisionCache* cache;
    PhysicsQueryInterface* query3D;
    Physics2DInterface* query2D;
    int32_t budget;
    uint32_t startIndex;
    float voxelSize;
};

class CollisionModule : public ParticleSystemModule
{
public:
    static constexpr int kMaxPlanes = 6;
    static constexpr int kStoredVersion = 3;

    CollisionModule();
    ~CollisionModule() override;
    static const char* GetTypeName() { return "CollisionModule"; }

    // The defaults; the planes, the curves' modes and keys, the cache and the random state stay.
    void Reset();
    // Dampen and lifetime loss into 0..1, bounce into 0..2, kill speeds ordered with a maximum of at
    // least 0, radius scale at least 0.01, no negative shape count. Run after every transfer.
    void CheckConsistency();
    // After load: seeds the generator (ResetSeed).
    void AfterLoad(ParticleSystem& system, ParticleSystemMainState& mainState);
    // Lanes from the main settings' "randomSeed" (seed + 367 k).
    void ResetSeed(const ParticleSystemMainState& mainState);

    ParticleObjectReference<kParticleRefTransform>& Plane(int index);
    const ParticleObjectReference<kParticleRefTransform>& Plane(int index) const;

    // Plane collision (PlaneCollision.cpp).

    // Main thread, frame start: the state's plane list from the slots that name a transform, in slot
    // order, in world space. Nothing for type other than 0.
    void PrepareWorldPlanes(const ParticleSystemMainState& mainState, ParticleSystemState& state) const;
    // Update job, at its start: the planes into simulation space unless the system lives in world
    // space.
    void PlanesToSimulationSpace(const ParticleSystemMainState& mainState, ParticleSystemState& state) const;
    // Appends a hit for each particle from first on whose sphere (size times radiusFactor) lies on
    // the plane's negative side or within its radius, moving along the normal: the first such plane.
    static void CollidePlanes(dynamic_array<ParticleWorldHit>& hits, const ParticleSystemState& state,
                              const ParticleStreams& streams, uint32_t first, float radiusFactor);

    // World collision (WorldCollisionQueries.cpp).

    // The particles from first on swept along their step through the physics query of the mode,
    // all of them at high quality, else the frame budget's share with the rest looked up in the
    // cache; the hits come back in simulation space.
    void QueryWorldCollisions(dynamic_array<ParticleWorldHit>& hits, const ParticleSystemMainState& mainState,
                              ParticleSystemState& state, const ParticleStreams& streams,
                              const CollisionUpdateParameters& parameters, uint32_t first, uint32_t layerMask,
                              bool includeDynamic, int32_t maxShapes, bool interior, const float dt[4]);
    // Hits from the cache for the particles [begin, end) (begin a multiple of 4).
    static void LookUpCachedCollisions(dynamic_array<ParticleWorldHit>& hits, const ParticleSystemMainState& mainState,
                                       const ParticleSystemState& state, const ParticleStreams& streams,
                                       const CollisionUpdateParameters& parameters, uint32_t begin, uint32_t end,
                                       const float dt[4]);

    // The step's collisions and their response (CollisionResponse.cpp).

    // Update job, after every step, for the particles from first (a multiple of 4) to the end.
    void Update(ParticleSystemMainState& mainState, ParticleSystemState& state, ParticleStreams& streams,
                uint32_t first, const float dt[4]);
    // Answers the hits last to first: lifetime loss, kill by speed, reflection, collision
    // sub-emitters and events. Advances the module's random by three steps per four hits.
    void ApplyCollisions(const dynamic_array<ParticleWorldHit>& hits, ParticleSystemMainState& mainState,
                         ParticleSystemState& state, ParticleStreams& streams,
                         const CollisionUpdateParameters& parameters, float dt);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    ParticleCollisionCache cache;
    // A CollisionType; other values query the world without the cache.
    int32_t type;
    // A CollisionMode; other values collide with nothing in the world.
    int32_t collisionMode;
    MinMaxCurve m_Dampen;
    MinMaxCurve m_Bounce;
    MinMaxCurve m_EnergyLossOnCollision;
    float minKillSpeed;
    float maxKillSpeed;
    float radiusScale;
    bool collidesWithDynamic;
    bool interiorCollisions;
    int32_t maxCollisionShapes;
    BitField collidesWith;
    // 0 (or below) high, 2 low, anything else medium.
    int32_t quality;
    float voxelSize;
    bool collisionMessages;
    ParticleObjectReference<kParticleRefTransform> plane0;
    ParticleObjectReference<kParticleRefTransform> plane1;
    ParticleObjectReference<kParticleRefTransform> plane2;
    ParticleObjectReference<kParticleRefTransform> plane3;
    ParticleObjectReference<kParticleRefTransform> plane4;
    ParticleObjectReference<kParticleRefTransform> plane5;
    SimdRandom random;

private:
    template<class TransferFunction>
    void UpgradeStoredForm(TransferFunction& transfer);
};

template<class TransferFunction>
void CollisionModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kStoredVersion);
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
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
        UpgradeStoredForm(transfer);
}

template<class TransferFunction>
void CollisionModule::UpgradeStoredForm(TransferFunction& transfer)
{
    // Before version 2 the three factors were plain floats.
    if (transfer.IsStoredVersionAtMost(1))
    {
        struct OldFactor
        {
            const char* name;
            MinMaxCurve* curve;
        };
        for (const OldFactor& old : {OldFactor{"dampen", &m_Dampen}, OldFactor{"bounce", &m_Bounce},
                                     OldFactor{"energyLossOnCollision", &m_EnergyLossOnCollision}})
        {
            // An absent field leaves the value as it was, so the scalar keeps what it held.
            float value = old.curve->scalar;
            transfer.Transfer(value, old.name);
            old.curve->scalar = value;
            old.curve->Rebuild();
        }
    }
    // Version 2's world collisions in 3D took the radius scale as an absolute radius.
    if (transfer.IsStoredVersionAtMost(2) && type == kCollisionTypeWorld && collisionMode == kCollisionMode3D)
        radiusScale = 0.01f;
}
