#include "Runtime/ParticleSystem/Modules/CollisionModule.h"
#include "Runtime/ParticleSystem/Modules/CollisionResponse.h"
#include "Runtime/ParticleSystem/Modules/PlaneCollision.h"
#include "Runtime/ParticleSystem/Modules/WorldCollisionQueries.h"
#include "Runtime/ParticleSystem/Modules/Testing/ParticleModuleRig.h"
#include "Runtime/ParticleSystem/Modules/Testing/ParticleModuleRoundTrip.h"
#include "Runtime/ParticleSystem/Modules/Testing/ParticlePhysicsDoubles.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
const float kStep[4] = {0.1f, 0.1f, 0.1f, 0.1f};

// Particles of size 1 at rest, so that the radius is half the radius scale.
struct CollisionRig : ParticleModuleRig
{
    explicit CollisionRig(uint32_t n) : ParticleModuleRig(n)
    {
        for (uint32_t i = 0; i < streams->GetCapacity(); ++i)
            streams->size.x.data[i] = 1.0f;
        module.enabled = true;
    }
    void Place(uint32_t i, const Vector3f& p, const Vector3f& v)
    {
        streams->position.x[i] = p.x;
        streams->position.y[i] = p.y;
        streams->position.z[i] = p.z;
        SetVelocity(i, v.x, v.y, v.z);
    }
    void Update() { module.Update(mainState, state, *streams, 0, kStep); }
    // One world plane per height, normal up, ids 101, 102, ...
    void UsePlanes(std::initializer_list<float> heights)
    {
        state.ReleaseCollisionPlanes();
        state.collisionPlanes = static_cast<CollisionPlane*>(
            ZANTH_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(CollisionPlane) * heights.size(), 16));
        for (float h : heights)
        {
            const int32_t id = int32_t(101 + state.collisionPlaneCount);
            state.collisionPlanes[state.collisionPlaneCount++] = CollisionPlane{Vector3f(0, 1, 0), -h, id};
        }
    }

    CollisionModule module;
};

// The older stored form: version 1 kept the three factors as floats beside the curves' names.
struct CollisionModuleVersion1
{
    int version = 1;
    int32_t type = 0;
    int32_t mode = 0;
    float dampen = 0.3f;
    float radiusScale = 0.5f;
    static const char* GetTypeName() { return "CollisionModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        bool enabled = true;
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        transfer.Transfer(type, "type");
        transfer.Transfer(mode, "collisionMode");
        transfer.Transfer(dampen, "dampen");
        transfer.Transfer(radiusScale, "radiusScale");
    }
};
} // namespace

TEST(CollisionModule, DefaultsValidationAndOlderStoredForms)
{
    CollisionModule fresh;
    EXPECT_FALSE(fresh.enabled);
    EXPECT_EQ(kCollisionTypePlanes, fresh.type);
    EXPECT_EQ(kCollisionMode3D, fresh.collisionMode);
    EXPECT_EQ(0.0f, fresh.m_Dampen.scalar);
    EXPECT_EQ(1.0f, fresh.m_Bounce.scalar);
    EXPECT_EQ(0.0f, fresh.m_EnergyLossOnCollision.scalar);
    EXPECT_EQ(0.0f, fresh.minKillSpeed);
    EXPECT_EQ(10000.0f, fresh.maxKillSpeed);
    EXPECT_EQ(1.0f, fresh.radiusScale);
    EXPECT_EQ(0xFFFFFFFFu, fresh.collidesWith.m_Bits);
    EXPECT_EQ(256, fresh.maxCollisionShapes);
    EXPECT_EQ(0, fresh.quality);
    EXPECT_EQ(0.5f, fresh.voxelSize);
    EXPECT_FALSE(fresh.collisionMessages);
    EXPECT_TRUE(fresh.collidesWithDynamic);
    EXPECT_TRUE(fresh.interiorCollisions);
    for (int k = 0; k < CollisionModule::kMaxPlanes; ++k)
        EXPECT_EQ(0, fresh.Plane(k).instanceID);
    // An index past either end names the plane at that end.
    EXPECT_EQ(&fresh.plane0, &fresh.Plane(-1));
    EXPECT_EQ(&fresh.plane5, &fresh.Plane(CollisionModule::kMaxPlanes));
    EXPECT_EQ(&fresh.plane5, &fresh.Plane(1000));

    struct Case
    {
        float dampen, bounce, loss, minKill, maxKill, radius;
        int32_t shapes;
        float wantDampen, wantBounce, wantLoss, wantMin, wantMax, wantRadius;
        int32_t wantShapes;
    };
    const Case cases[] = {
        {1.5f, -1.0f, 2.0f, 0.0f, 10.0f, 1.0f, 5, 1.0f, 0.0f, 1.0f, 0.0f, 10.0f, 1.0f, 5},
        {0.5f, 3.0f, 0.25f, 3.0f, -5.0f, 0.0f, -3, 0.5f, 2.0f, 0.25f, 0.0f, 0.0f, 0.01f, 0},
        {-0.5f, 1.5f, -1.0f, -2.0f, 5.0f, 2.0f, 0, 0.0f, 1.5f, 0.0f, -2.0f, 5.0f, 2.0f, 0},
    };
    for (const Case& c : cases)
    {
        CollisionModule m;
        m.m_Dampen.scalar = c.dampen;
        m.m_Bounce.scalar = c.bounce;
        m.m_EnergyLossOnCollision.scalar = c.loss;
        m.minKillSpeed = c.minKill;
        m.maxKillSpeed = c.maxKill;
        m.radiusScale = c.radius;
        m.maxCollisionShapes = c.shapes;
        m.CheckConsistency();
        EXPECT_EQ(c.wantDampen, m.m_Dampen.scalar) << c.dampen;
        EXPECT_EQ(c.wantBounce, m.m_Bounce.scalar) << c.bounce;
        EXPECT_EQ(c.wantLoss, m.m_EnergyLossOnCollision.scalar) << c.loss;
        EXPECT_EQ(c.wantMin, m.minKillSpeed) << c.minKill;
        EXPECT_EQ(c.wantMax, m.maxKillSpeed) << c.maxKill;
        EXPECT_EQ(c.wantRadius, m.radiusScale) << c.radius;
        EXPECT_EQ(c.wantShapes, m.maxCollisionShapes) << c.shapes;
    }

    // A reset restores the settings, not the planes.
    CollisionModule edited;
    edited.plane2.instanceID = 42;
    edited.radiusScale = 3.0f;
    edited.quality = 2;
    edited.Reset();
    EXPECT_EQ(42, edited.plane2.instanceID);
    EXPECT_EQ(1.0f, edited.radiusScale);
    EXPECT_EQ(0, edited.quality);

    // Version 1: "dampen" becomes the curve's scalar; version 2 world collisions in 3D take 0.01.
    struct OldCase
    {
        int version;
        int32_t type, mode;
        float wantDampen, wantRadius;
    };
    for (const OldCase& c : {OldCase{1, 0, 0, 0.3f, 0.5f}, OldCase{2, 1, 0, 0.0f, 0.01f}, OldCase{2, 1, 1, 0.0f, 0.5f},
                             OldCase{3, 1, 0, 0.0f, 0.5f}})
    {
        CollisionModuleVersion1 old;
        old.version = c.version;
        old.type = c.type;
        old.mode = c.mode;
        CollisionModule read;
        ASSERT_TRUE(SafeReadStored(read, StoreLikeAFile(old)));
        EXPECT_FLOAT_EQ(c.wantDampen, read.m_Dampen.scalar) << c.version;
        EXPECT_FLOAT_EQ(c.wantRadius, read.radiusScale) << c.version << " " << c.mode;
    }
}

TEST(CollisionModule, StoredFormRoundTripsWithItsFieldsInOrder)
{
    CollisionModule source;
    source.enabled = true;
    source.type = kCollisionTypeWorld;
    source.collisionMode = kCollisionMode2D;
    source.plane3.instanceID = 0;
    source.m_Bounce.scalar = 0.25f;
    source.minKillSpeed = 2.0f;
    source.collidesWith = BitField(0x00F0u);
    source.quality = 1;
    source.voxelSize = 2.5f;
    source.collisionMessages = true;
    source.interiorCollisions = false;
    ExpectEveryTransferRoundTrips(source, [](const CollisionModule& read, const char* kind) {
        EXPECT_TRUE(read.enabled) << kind;
        EXPECT_EQ(kCollisionTypeWorld, read.type) << kind;
        EXPECT_EQ(kCollisionMode2D, read.collisionMode) << kind;
        EXPECT_EQ(0.25f, read.m_Bounce.scalar) << kind;
        EXPECT_EQ(2.0f, read.minKillSpeed) << kind;
        EXPECT_EQ(0x00F0u, read.collidesWith.m_Bits) << kind;
        EXPECT_EQ(1, read.quality) << kind;
        EXPECT_EQ(2.5f, read.voxelSize) << kind;
        EXPECT_TRUE(read.collisionMessages) << kind;
        EXPECT_FALSE(read.interiorCollisions) << kind;
    });
    const std::vector<std::string> names = ModuleFieldNames(source);
    const std::vector<std::string> expected = {
        "enabled", "type", "collisionMode", "plane0", "plane1", "plane2", "plane3", "plane4", "plane5", "m_Dampen",
        "m_Bounce", "m_EnergyLossOnCollision", "minKillSpeed", "maxKillSpeed", "radiusScale", "collidesWith",
        "maxCollisionShapes", "quality", "voxelSize", "collisionMessages", "collidesWithDynamic", "interiorCollisions"};
    EXPECT_EQ(expected, names);
}

TEST(CollisionModule, PlaneTestFindsTheContactAlongTheVelocity)
{
    struct Case
    {
        Vector3f p, v, size;
        bool hit;
        Vector3f contact;
    };
    const Case cases[] = {
        {{0, 2.4f, 0}, {0, -1, 0}, {1, 1, 1}, true, {0, 2.5f, 0}},
        // Parallel to the plane: misses it, and the next plane is tried.
        {{0, 2.4f, 0}, {1, 0, 0}, {1, 1, 1}, false, {}},
        // Below the plane moving away: still hits, placed 0.5 above.
        {{0, -1, 0}, {0, -1, 0}, {1, 1, 1}, true, {0, 2.5f, 0}},
        {{0, 2.5f, 0}, {0, 1, 0}, {1, 1, 1}, true, {0, 2.5f, 0}},
        // Three sizes: the largest, 6, gives radius 3.
        {{0, 4.9f, 0}, {0, -1, 0}, {2, 6, 4}, true, {0, 5, 0}},
        {{0, 5.1f, 0}, {0, -1, 0}, {2, 6, 4}, false, {}},
    };
    for (const Case& c : cases)
    {
        CollisionRig rig(1);
        rig.UsePlanes({2.0f});
        rig.streams->Require3DSize();
        rig.streams->size.x[0] = c.size.x;
        rig.streams->size.y[0] = c.size.y;
        rig.streams->size.z[0] = c.size.z;
        rig.Place(0, c.p, c.v);
        dynamic_array<ParticleWorldHit> hits(kMemTest);
        CollisionModule::CollidePlanes(hits, rig.state, *rig.streams, 0, 0.5f);
        ASSERT_EQ(c.hit ? 1u : 0u, hits.size()) << c.p.y << " " << c.v.x;
        if (!c.hit)
            continue;
        ExpectVectorNear(c.contact, hits[0].contactPosition, 1e-5f, "contact");
        EXPECT_EQ(101, hits[0].colliderInstanceID);
        EXPECT_EQ(101, hits[0].bodyInstanceID);
    }
    // The particle moves by its velocity and animated velocity together, on every axis: (2, -1, 0)
    // and (-1, 0, 0) move it by (1, -1, 0), so that it touches 0.1 s back along x too.
    {
        CollisionRig moving(1);
        moving.UsePlanes({2.0f});
        moving.Place(0, Vector3f(0, 2.4f, 0), Vector3f(2, -1, 0));
        moving.streams->animatedVelocity.x[0] = -1.0f;
        dynamic_array<ParticleWorldHit> hits(kMemTest);
        CollisionModule::CollidePlanes(hits, moving.state, *moving.streams, 0, 0.5f);
        ASSERT_EQ(1u, hits.size());
        ExpectVectorNear(Vector3f(-0.1f, 2.5f, 0), hits[0].contactPosition, 1e-5f, "contact with animated velocity");
    }
    // Four at a time, the one particle of eleven within reach is found, wherever it stands: by its
    // position with one size, or with three sizes by its own largest one, which alone reaches.
    for (const bool sizes3D : {false, true})
    {
        for (uint32_t near : {0u, 5u, 10u})
        {
            CollisionRig wide(11);
            wide.UsePlanes({-50.0f, 2.0f});
            if (sizes3D)
                wide.streams->Require3DSize();
            for (uint32_t i = 0; i < 11; ++i)
            {
                wide.Place(i, Vector3f(0, i != near ? 30.0f : (sizes3D ? 4.9f : 2.4f), 0), Vector3f(0, -1, 0));
                if (sizes3D)
                {
                    wide.streams->size.x[i] = wide.streams->size.z[i] = 1.0f;
                    wide.streams->size.y[i] = i == near ? 6.0f : 1.0f;
                }
            }
            dynamic_array<ParticleWorldHit> found(kMemTest);
            CollisionModule::CollidePlanes(found, wide.state, *wide.streams, 0, 0.5f);
            ASSERT_EQ(1u, found.size()) << near << (sizes3D ? " three sizes" : "");
            EXPECT_EQ(near, found[0].particleIndex);
            EXPECT_EQ(102, found[0].colliderInstanceID);
        }
    }
    // The first plane that takes the particle stops the test.
    CollisionRig rig(1);
    rig.UsePlanes({5.0f, 2.0f});
    rig.Place(0, Vector3f(0, 2.4f, 0), Vector3f(0, -1, 0));
    dynamic_array<ParticleWorldHit> hits(kMemTest);
    CollisionModule::CollidePlanes(hits, rig.state, *rig.streams, 0, 0.5f);
    ASSERT_EQ(1u, hits.size());
    EXPECT_EQ(101, hits[0].colliderInstanceID);
}

TEST(CollisionModule, ResponseReflectsDampsBouncesAndKills)
{
    struct Case
    {
        const char* what;
        float dampen, bounce, loss;
        Vector3f p, v, animated;
        float age, minKill, maxKill;
        Vector3f wantPosition, wantVelocity;
        bool killed;
    };
    const Case cases[] = {
        {"perfect bounce", 0, 1, 0, {0, -0.1f, 0}, {0, -2, 0}, {}, 0, 0, 10000, {0, 1.1f, 0}, {0, 2, 0}, false},
        {"half damped", 0.5f, 0.5f, 0, {0, -0.1f, 0}, {1, -2, 0}, {}, 0, 0, 10000, {}, {0.5f, 0.5f, 0}, false},
        {"sliding", 0, 0, 0, {0, -0.1f, 0}, {1, -2, 0}, {}, 0, 0, 10000, {}, {1, 0, 0}, false},
        {"double bounce", 0, 2, 0, {0, -0.1f, 0}, {0, -2, 0}, {}, 0, 0, 10000, {}, {0, 4, 0}, false},
        {"animated part stays", 0, 1, 0, {0, -0.1f, 0}, {0, -1, 0}, {0, -1, 0}, 0, 0, 10000, {}, {0, 3, 0}, false},
        {"lifetime lost", 0, 1, 0.3f, {0, -0.1f, 0}, {0, -2, 0}, {}, 80, 0, 10000, {0, 1.1f, 0}, {0, 2, 0}, true},
        {"too slow", 0, 1, 0, {0, -0.1f, 0}, {0, -4, 0}, {}, 0, 5, 10000, {}, {0, 4, 0}, true},
        {"too fast", 0, 1, 0, {0, -0.1f, 0}, {0, -20000, 0}, {}, 0, 0, 10000, {}, {0, 20000, 0}, true},
        {"exactly the minimum", 0, 1, 0, {0, -0.1f, 0}, {0, -4, 0}, {}, 0, 4, 10000, {}, {0, 4, 0}, false},
        {"exactly the maximum", 0, 1, 0, {0, -0.1f, 0}, {0, -4, 0}, {}, 0, 0, 4, {}, {0, 4, 0}, false},
    };
    for (const Case& c : cases)
    {
        CollisionRig rig(1);
        rig.UsePlanes({0.0f});
        rig.module.m_Dampen.SetScalar(c.dampen);
        rig.module.m_Bounce.SetScalar(c.bounce);
        rig.module.m_EnergyLossOnCollision.SetScalar(c.loss);
        rig.module.minKillSpeed = c.minKill;
        rig.module.maxKillSpeed = c.maxKill;
        rig.Place(0, c.p, c.v);
        rig.streams->animatedVelocity.x[0] = c.animated.x;
        rig.streams->animatedVelocity.y[0] = c.animated.y;
        rig.streams->agePercent[0] = c.age;
        rig.Update();
        ExpectVectorNear(c.wantVelocity, rig.Velocity(0), 1e-4f, c.what);
        if (c.wantPosition.y != 0.0f)
            ExpectVectorNear(c.wantPosition, rig.Position(0), 1e-5f, c.what);
        if (c.killed)
            EXPECT_EQ(kCollisionKillAge, rig.streams->agePercent[0]) << c.what;
        else
            EXPECT_LT(rig.streams->agePercent[0], 100.0f) << c.what;
        EXPECT_EQ(c.animated.y, rig.streams->animatedVelocity.y[0]) << c.what;
    }
}

TEST(CollisionModule, FactorsDrawOneRandomStepPerCurveAndFourHits)
{
    // Dampen between two constants: each hit of a group of four takes its own lane.
    CollisionModule module;
    SetCurveConstant(module.m_Dampen.minCurve, module.m_Dampen.optimizedMin, 0.2f);
    SetCurveConstant(module.m_Dampen.maxCurve, module.m_Dampen.optimizedMax, 0.8f);
    module.m_Dampen.scalar = 1.0f;
    module.m_Dampen.minMaxState = kMinMaxStateTwoScalars;
    module.m_Dampen.Rebuild();
    SimdRandom expected = module.random;
    float B[8], L[8], D[8];
    DrawCollisionFactors(module.m_Bounce, module.m_EnergyLossOnCollision, module.m_Dampen, module.random, 5, B, L, D);
    for (int group = 0; group < 2; ++group)
    {
        float r[4];
        expected.GetFloat(r);
        expected.GetFloat(r);
        expected.GetFloat(r);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ(0.0f, B[group * 4 + k]);
            EXPECT_EQ(0.0f, L[group * 4 + k]);
            EXPECT_FLOAT_EQ(1.0f - (0.2f + 0.6f * r[k]), D[group * 4 + k]) << group << k;
        }
    }
    EXPECT_EQ(0, std::memcmp(&expected, &module.random, sizeof(SimdRandom))) << "three steps per group of four";
}

TEST(CollisionModule, WorldQueriesSweepEveryParticleAtHighQuality)
{
    FloorPhysicsQuery physics;
    CollisionRig rig(10);
    rig.module.type = kCollisionTypeWorld;
    rig.module.collidesWith = BitField(0x0Fu);
    rig.module.maxCollisionShapes = 12;
    rig.module.collisionMessages = true;
    for (uint32_t i = 0; i < 10; ++i)
        rig.Place(i, Vector3f(float(i), 0.45f, 0), Vector3f(0, -1, 0));
    rig.state.collisionBudget4 = 12;
    rig.Update();
    ASSERT_EQ(1u, physics.calls.size());
    const FloorPhysicsQuery::Call& call = physics.calls[0];
    EXPECT_EQ(10u, call.particleCount);
    ASSERT_EQ(3u, call.batches.size());
    EXPECT_EQ(8u, call.batches[2].particleIndex[0]);
    EXPECT_EQ(9u, call.batches[2].particleIndex[1]);
    EXPECT_EQ(10u, call.batches[2].particleIndex[2]);
    EXPECT_EQ(10u, call.batches[2].particleIndex[3]);
    EXPECT_EQ(call.batches[2].previousX[0], call.batches[2].previousX[3]) << "padding repeats lane 0";
    EXPECT_FLOAT_EQ(0.55f, call.batches[0].previousY[1]);
    EXPECT_FLOAT_EQ(0.45f, call.batches[0].currentY[1]) << "without the cache the sweep ends at the particle";
    EXPECT_EQ(0x0Fu, call.layerMask);
    EXPECT_TRUE(call.includeDynamic);
    EXPECT_EQ(12, call.maxShapes);
    EXPECT_EQ(kTriggerQueryUseGlobal, call.triggerMode);
    EXPECT_TRUE(call.interior);
    // Every particle reached the floor (radius 0.5) and bounced.
    ASSERT_EQ(10u, rig.streams->collisionEvents.size());
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ(1.0f, rig.Velocity(i).y) << i;
    EXPECT_EQ(77, rig.streams->collisionEvents[0].colliderInstanceID);
    EXPECT_EQ(88, rig.streams->collisionEvents[0].groupInstanceID);
    EXPECT_EQ(0u, rig.module.cache.size()) << "high quality keeps no cache";
}

TEST(CollisionModule, MediumQualityQueriesTheBudgetInTurnAndLooksUpTheRest)
{
    FloorPhysicsQuery physics;
    CollisionRig rig(250);
    rig.module.type = kCollisionTypeWorld;
    rig.module.quality = 1;
    rig.module.collisionMessages = true;
    const auto place = [&rig]() {
        // Crossing the contact plane (radius 0.5) halfway through the step, all in one voxel.
        for (uint32_t i = 0; i < 250; ++i)
            rig.Place(i, Vector3f(0.1f, 0.45f, 0.1f), Vector3f(0, -1, 0));
    };
    struct Frame
    {
        uint32_t first, end;
    };
    const Frame frames[] = {{0, 100}, {100, 200}, {200, 250}, {0, 100}};
    for (const Frame& f : frames)
    {
        place();
        rig.streams->collisionEvents.clear();
        rig.state.collisionBudget4 = 100;
        const size_t before = physics.calls.size();
        rig.Update();
        ASSERT_EQ(before + 1, physics.calls.size());
        const FloorPhysicsQuery::Call& call = physics.calls.back();
        EXPECT_EQ(f.end, call.particleCount);
        EXPECT_EQ(f.first, call.batches[0].particleIndex[0]);
        EXPECT_EQ(size_t((f.end - f.first + 3) / 4), call.batches.size());
        EXPECT_FALSE(call.includeDynamic) << "budgeted qualities never look at moving colliders";
        EXPECT_EQ(250u, rig.streams->collisionEvents.size()) << "the others found the queried hit in the cache";
        // The query looks ahead by four voxels along the direction of travel.
        EXPECT_NEAR(0.55f - 2.0f, call.batches[0].currentY[0], 1e-5f);

        // A second step of a frame whose budget is spent only looks up (the third frame's 50
        // leave budget for a second step, which would move the walk on).
        if (f.end - f.first < 100)
            continue;
        place();
        rig.Update();
        EXPECT_EQ(before + 1, physics.calls.size());
        EXPECT_EQ(500u, rig.streams->collisionEvents.size());
    }
    EXPECT_EQ(1u, rig.module.cache.size());

    // A cached plane beyond the end of a particle's step does nothing to it.
    rig.state.collisionBudget4 = 0;
    rig.streams->collisionEvents.clear();
    for (uint32_t i = 0; i < 250; ++i)
        rig.Place(i, Vector3f(0.1f, 1.3f, 0.1f), Vector3f(0, -1, 0));
    rig.Update();
    EXPECT_EQ(0u, rig.streams->collisionEvents.size());
    EXPECT_FLOAT_EQ(-1.0f, rig.Velocity(0).y);
    EXPECT_FLOAT_EQ(1.3f, rig.Position(0).y);
}

TEST(CollisionModule, AParticleAtRestSendsItsStartAsTheCachedQueryEnd)
{
    FloorPhysicsQuery physics;
    CollisionRig rig(2);
    rig.module.type = kCollisionTypeWorld;
    rig.module.quality = 1;
    rig.Place(0, Vector3f(1, 2, 3), Vector3f(0, 0, 0));
    rig.Place(1, Vector3f(1, 2, 3), Vector3f(0, -1, 0));
    rig.state.collisionBudget4 = 4;
    rig.Update();
    ASSERT_EQ(1u, physics.calls.size());
    const ParticleQueryBatch& batch = physics.calls[0].batches[0];
    EXPECT_EQ(1.0f, batch.currentX[0]);
    EXPECT_EQ(2.0f, batch.currentY[0]);
    EXPECT_EQ(3.0f, batch.currentZ[0]);
    EXPECT_NEAR(2.1f - 2.0f, batch.currentY[1], 1e-5f);
    ExpectVectorNear(Vector3f(1, 2, 3), CacheRayEnd(Vector3f(1, 2, 3), Vector3f(1, 2, 3), 2.0f), 0.0f, "at rest");
    const float inf = std::numeric_limits<float>::infinity();
    ExpectVectorNear(Vector3f(0, 0, 0), CacheRayEnd(Vector3f(0, 0, 0), Vector3f(inf, 0, 0), 2.0f), 0.0f, "infinite");
}

TEST(CollisionModule, LocalSpaceQueriesGoOutInWorldSpaceAndComeBackLocal)
{
    FloorPhysicsQuery physics;
    CollisionRig rig(1);
    rig.module.type = kCollisionTypeWorld;
    rig.module.collisionMessages = true;
    rig.state.localToWorld.Get(0, 3) = 10.0f;
    Matrix4x4f::InvertAffine(rig.state.localToWorld, rig.state.worldToLocal);
    rig.Place(0, Vector3f(0, 0.45f, 0), Vector3f(0, -1, 0));
    rig.state.collisionBudget4 = 4;
    rig.Update();
    ASSERT_EQ(1u, physics.calls.size());
    EXPECT_FLOAT_EQ(10.0f, physics.calls[0].batches[0].previousX[0]);
    ASSERT_EQ(1u, rig.streams->collisionEvents.size());
    EXPECT_NEAR(10.0f, rig.streams->collisionEvents[0].intersection[0], 1e-5f) << "events are reported in world space";
    EXPECT_NEAR(0.0f, rig.Position(0).x, 1e-5f) << "the particle stays in local space";
    EXPECT_NEAR(0.55f, rig.Position(0).y, 1e-5f);
}

TEST(CollisionModule, TheModeChoosesThePhysicsAndWithoutOneOnlyPlanesCollide)
{
    CollisionRig rig(1);
    rig.module.type = kCollisionTypeWorld;
    rig.Place(0, Vector3f(0, 0.45f, 0), Vector3f(0, -1, 0));
    rig.Update();
    EXPECT_FLOAT_EQ(-1.0f, rig.Velocity(0).y) << "no physics module, no world hits";
    {
        Floor2DPhysics physics2D;
        rig.module.collisionMode = kCollisionMode2D;
        rig.module.collidesWith = BitField(0x30u);
        rig.Update();
        EXPECT_EQ(1, physics2D.casts);
        EXPECT_EQ(0x30, physics2D.lastLayerMask);
        EXPECT_FLOAT_EQ(1.0f, rig.Velocity(0).y) << "the 2D cast's hit is answered";
        {
            FloorPhysicsQuery physics;
            rig.module.collisionMode = 5;
            rig.SetVelocity(0, 0, -1, 0);
            rig.Update();
            EXPECT_TRUE(physics.calls.empty()) << "an unknown mode queries nothing";
            EXPECT_EQ(1, physics2D.casts);
        }
    }
    rig.module.type = kCollisionTypePlanes;
    rig.UsePlanes({0.0f});
    rig.Place(0, Vector3f(0, 0.45f, 0), Vector3f(0, -1, 0));
    rig.Update();
    EXPECT_FLOAT_EQ(1.0f, rig.Velocity(0).y) << "planes need no physics";
}

TEST(ParticleCollisionCache, KeysAreVoxelsTallerThanWideAndSixDirections)
{
    ParticleCollisionCache cache;
    Vector3f normal, position;
    int32_t collider = 0, receiver = 0;
    EXPECT_FALSE(cache.Lookup(Vector3f(0, 0, 0), Vector3f(1, 0, 0), normal, position, collider, receiver, 0.5f));
    cache.Insert(Vector3f(0.7f, 1.9f, -0.1f), Vector3f(0, -3, 1), Vector3f(0, 1, 0), Vector3f(1, 2, 3), 5, 6, 0.5f);
    struct Case
    {
        Vector3f start, direction;
        bool found;
    };
    const Case cases[] = {
        // Voxel (1, 0, -1): x in [0.5, 1), y in [0, 2), z in [-0.5, 0).
        {{0.99f, 0.01f, -0.49f}, {0, -1, 0}, true},
        {{0.7f, 1.9f, -0.1f}, {0.1f, -1, 0.2f}, true},
        {{0.7f, 2.1f, -0.1f}, {0, -1, 0}, false},
        {{0.4f, 1.9f, -0.1f}, {0, -1, 0}, false},
        {{0.7f, 1.9f, -0.1f}, {0, 1, 0}, false},
        {{0.7f, 1.9f, -0.1f}, {-2, -1, 0}, false},
    };
    for (const Case& c : cases)
    {
        collider = receiver = 0;
        EXPECT_EQ(c.found, cache.Lookup(c.start, c.direction, normal, position, collider, receiver, 0.5f))
            << c.start.x << " " << c.start.y << " " << c.direction.y;
        if (c.found)
        {
            EXPECT_EQ(5, collider);
            EXPECT_EQ(6, receiver);
            ExpectVectorNear(Vector3f(1, 2, 3), position, 0.0f, "position");
        }
    }
    // A later hit in the same voxel and direction replaces the first.
    cache.Insert(Vector3f(0.6f, 0.5f, -0.3f), Vector3f(0, -1, 0), Vector3f(0, 1, 0), Vector3f(4, 5, 6), 7, 8, 0.5f);
    EXPECT_EQ(1u, cache.size());
    ASSERT_TRUE(cache.Lookup(Vector3f(0.7f, 1.9f, -0.1f), Vector3f(0, -1, 0), normal, position, collider, receiver, 0.5f));
    EXPECT_EQ(7, collider);
    // The origin's voxel travelling +x has the key the table keeps for deleted buckets.
    cache.Insert(Vector3f(0.1f, 0.1f, 0.1f), Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(9, 9, 9), 3, 4, 0.5f);
    EXPECT_EQ(2u, cache.size());
    ASSERT_TRUE(cache.Lookup(Vector3f(0.2f, 0.3f, 0.4f), Vector3f(2, 1, 1), normal, position, collider, receiver, 0.5f));
    EXPECT_EQ(3, collider);
    EXPECT_FALSE(cache.Lookup(Vector3f(0.1f, 0.1f, 0.1f), Vector3f(-1, 0, 0), normal, position, collider, receiver, 0.5f));
    // Direction classes: ties go to x, then y; zero counts as negative.
    EXPECT_EQ(ParticleCollisionCache::MakeKey(Vector3f(0, 0, 0), Vector3f(1, 1, 0), 1.0f),
              ParticleCollisionCache::MakeKey(Vector3f(0, 0, 0), Vector3f(1, 0, 0), 1.0f));
    EXPECT_EQ(ParticleCollisionCache::MakeKey(Vector3f(0, 0, 0), Vector3f(0, 1, 1), 1.0f),
              ParticleCollisionCache::MakeKey(Vector3f(0, 0, 0), Vector3f(0, 1, 0), 1.0f));
    EXPECT_EQ(ParticleCollisionCache::MakeKey(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1.0f),
              ParticleCollisionCache::MakeKey(Vector3f(0, 0, 0), Vector3f(-1, 0, 0), 1.0f));
    EXPECT_EQ(ParticleCollisionCache::MakeKey(Vector3f(0, 0, 0), Vector3f(-1, 0, 0), 1.0f) ^ 1u,
              ParticleCollisionCache::MakeKey(Vector3f(0, 0, 0), Vector3f(1, 0, 0), 1.0f));
}
