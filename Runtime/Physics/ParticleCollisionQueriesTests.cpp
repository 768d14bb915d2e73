// The particle queries over the real kit: a falling particle against boxes that are static, on a
// body, triggers or in its way twice; starts inside a box with and without interior collisions;
// the lane and shape limits; and the collider query's result rows.

#include "Runtime/Physics/ParticleCollisionQueries.h"

#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Testing/PhysicsWorldTest.h"

#include <gtest/gtest.h>

namespace ParticleCollisionQueriesTesting
{
class ParticleQueryTest : public PhysicsWorldTest
{
protected:
    // A unit box whose top face lies at topY; on a rigid body or a trigger when asked.
    Collider* Box(float topY, bool body = false, bool trigger = false, float x = 0.0f)
    {
        GameObject* gameObject = Keep(CreateGameObjectWithComponents(
            "Box", "Transform", body ? "Rigidbody" : "BoxCollider", body ? "BoxCollider" : nullptr, nullptr));
        TransformOf(*gameObject)->SetPosition(Vector3f(x, topY - 0.5f, 0.0f));
        Collider* collider = static_cast<Collider*>(gameObject->FindComponentOfType(g_ColliderClassRecord));
        if (trigger)
            collider->SetIsTrigger(true);
        return collider;
    }

    // One batch whose four lanes all hold the same particle, as callers fill spare lanes.
    template<class Batch>
    static Batch Falling(const Vector3f& from, const Vector3f& to, float radius, uint32_t firstIndex = 0)
    {
        Batch batch = {};
        for (int k = 0; k < 4; ++k)
        {
            batch.particleIndex[k] = firstIndex + uint32_t(k);
            batch.previousX[k] = from.x;
            batch.previousY[k] = from.y;
            batch.previousZ[k] = from.z;
            batch.currentX[k] = to.x;
            batch.currentY[k] = to.y;
            batch.currentZ[k] = to.z;
            batch.radius[k] = radius;
        }
        return batch;
    }

    dynamic_array<ParticleWorldHit> Collide(const ParticleQueryBatch& batch, uint32_t particleCount,
                                            bool includeDynamic = false, int32_t maxShapes = 16, bool interior = false)
    {
        dynamic_array<ParticleQueryBatch> batches(kMemTempAlloc);
        batches.push_back(batch);
        dynamic_array<ParticleWorldHit> hits(kMemTempAlloc);
        CollideParticlesWithWorld(batches, particleCount, hits, 0xFFFFFFFFu, includeDynamic, maxShapes,
                                  kTriggerQueryUseGlobal, interior);
        return hits;
    }
};

TEST_F(ParticleQueryTest, AFallingParticleStopsOnTheBoxBelowIt)
{
    Collider* box = Box(0.0f);
    const dynamic_array<ParticleWorldHit> hits =
        Collide(Falling<ParticleQueryBatch>(Vector3f(0, 5, 0), Vector3f(0, -5, 0), 0.5f), 1);
    ASSERT_EQ(1u, hits.size());
    const ParticleWorldHit& hit = hits[0];
    EXPECT_EQ(0u, hit.particleIndex);
    EXPECT_EQ(Vector3f(0, 5, 0), hit.position);
    EXPECT_EQ(Vector3f(0, -1, 0), hit.direction);
    EXPECT_NEAR(0.0f, hit.normal.x, 1e-5f);
    EXPECT_NEAR(1.0f, hit.normal.y, 1e-5f);
    EXPECT_NEAR(0.500001f, hit.contactPosition.y, 1e-4f);
    EXPECT_EQ(box->GetInstanceID(), hit.colliderInstanceID);
    EXPECT_EQ(box->GetInstanceID(), hit.bodyInstanceID);
}

TEST_F(ParticleQueryTest, BodiesTriggersLanesAndTheShapeLimitDecideWhatIsHit)
{
    const ParticleQueryBatch falling = Falling<ParticleQueryBatch>(Vector3f(0, 5, 0), Vector3f(0, -5, 0), 0.5f);
    {
        Collider* onBody = Box(0.0f, true);
        const dynamic_array<ParticleWorldHit> withDynamic = Collide(falling, 4, true);
        ASSERT_EQ(4u, withDynamic.size()) << "every lane below the count";
        EXPECT_EQ(onBody->GetAttachedRigidbody()->GetInstanceID(), withDynamic[0].bodyInstanceID);
        EXPECT_EQ(onBody->GetInstanceID(), withDynamic[0].colliderInstanceID);
        EXPECT_EQ(3u, withDynamic[3].particleIndex);
        EXPECT_EQ(0u, Collide(falling, 4, false).size()) << "a body's box is no candidate without the flag";
        onBody->SetIsTrigger(true);
        EXPECT_EQ(0u, Collide(falling, 4, true).size()) << "particles pass through triggers";
    }
    Box(-1.0f);
    EXPECT_EQ(0u, Collide(falling, 0).size()) << "the lane at the particle count gives nothing";
    EXPECT_EQ(0u, Collide(falling, 4, false, 0).size()) << "no shapes allowed";
    // A stored limit far above the scene's shapes is bounded by them.
    const dynamic_array<ParticleWorldHit> hits = Collide(falling, 1, true, 0x7FFFFFFF);
    ASSERT_EQ(1u, hits.size());
    EXPECT_NEAR(-0.499999f, hits[0].contactPosition.y, 1e-4f);
}

TEST_F(ParticleQueryTest, OfTwoBoxesOnThePathTheNearerHitWins)
{
    Box(-2.0f);
    Collider* upper = Box(1.0f);
    const dynamic_array<ParticleWorldHit> hits =
        Collide(Falling<ParticleQueryBatch>(Vector3f(0, 5, 0), Vector3f(0, -5, 0), 0.5f), 1);
    ASSERT_EQ(1u, hits.size());
    EXPECT_EQ(upper->GetInstanceID(), hits[0].colliderInstanceID);
}

TEST_F(ParticleQueryTest, AStartInsideHitsOnlyWithInteriorCollisions)
{
    Box(0.0f);
    // The centre is 0.2 below the top face and the particle moves sideways within the box.
    const ParticleQueryBatch inside = Falling<ParticleQueryBatch>(Vector3f(0, -0.2f, 0), Vector3f(0.1f, -0.2f, 0), 0.1f);
    EXPECT_EQ(0u, Collide(inside, 1).size());
    const dynamic_array<ParticleWorldHit> hits = Collide(inside, 1, false, 16, true);
    ASSERT_EQ(1u, hits.size());
    // From the hit point towards the start: the surface above, so the normal points down.
    EXPECT_NEAR(-1.0f, hits[0].normal.y, 1e-3f);
}

TEST_F(ParticleQueryTest, TheColliderQueryWritesNearBatchesAndLeavesFarOnes)
{
    Collider* box = Box(0.0f);
    dynamic_array<ParticleTriggerQueryBatch> batches(kMemTempAlloc);
    batches.push_back(Falling<ParticleTriggerQueryBatch>(Vector3f(0, 5, 0), Vector3f(0, -5, 0), 0.5f));
    // Lane 3 passes beside the box.
    batches[0].previousX[3] = batches[0].currentX[3] = 3.0f;
    batches.push_back(Falling<ParticleTriggerQueryBatch>(Vector3f(50, 5, 0), Vector3f(50, 4, 0), 0.5f));
    for (ParticleTriggerQueryBatch& batch : batches)
        for (uint32_t& word : batch.result)
            word = 7;
    Collider* colliders[] = {box};
    TestParticlesAgainstColliders(batches, colliders, 1);
    EXPECT_EQ(1u, batches[0].result[0]);
    EXPECT_EQ(1u, batches[0].result[2]);
    EXPECT_EQ(0u, batches[0].result[3]);
    for (uint32_t word : batches[1].result)
        EXPECT_EQ(7u, word) << "a batch far from every collider keeps its words";

    // Triggers count here, and an empty list changes nothing.
    box->SetIsTrigger(true);
    batches[0].result[0] = 0;
    TestParticlesAgainstColliders(batches, colliders, 1);
    EXPECT_EQ(1u, batches[0].result[0]);
    batches[0].result[0] = 5;
    TestParticlesAgainstColliders(batches, colliders, 0);
    EXPECT_EQ(5u, batches[0].result[0]);
}
} // namespace ParticleCollisionQueriesTesting
