// The world particle collider over a query double: the ray it casts, the bounce and the rest
// position, the energy loss and the kill speed, the layer mask handed on, the two messages with a
// handler that empties the array or tries to destroy, and local-space particles under a moved,
// scaled or turned transform.

#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/ParticlesLegacy/Testing/LegacyParticleTestFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
struct CollisionLog
{
    std::vector<std::pair<GameObject*, GameObject*>> messages;
    bool clearOnMessage = false;
    bool destroyOnMessage = false;
    ParticleEmitter* emitter = nullptr;
};
CollisionLog g_CollisionLog;

void RecordParticleCollision(Object* receiver, int, MessageData* data)
{
    GameObject* self = static_cast<Component*>(receiver)->GetGameObject();
    g_CollisionLog.messages.push_back({self, reinterpret_cast<GameObject*>(data->data)});
    if (g_CollisionLog.clearOnMessage && g_CollisionLog.emitter != nullptr)
        g_CollisionLog.emitter->ClearParticles();
    if (g_CollisionLog.destroyOnMessage)
        DestroyObjectWithRules(receiver, false);
}

class WorldColliderTest : public LegacyParticleTest
{
protected:
    void SetUp() override
    {
        LegacyParticleTest::SetUp();
        GetMessageTable().RegisterCallback(g_ParticleAnimatorClassRecord, kOnParticleCollision, &RecordParticleCollision,
                                           kOnParticleCollision.parameterType);
        GetMessageTable().ResolveHandlers();
        g_CollisionLog = CollisionLog();
        m_Object = NewQuietEmitter("Sparks", {76});
        m_Emitter = EmitterOf(*m_Object);
        m_Collider = ColliderOf(*m_Object);
        m_Ground = NewQuietEmitter("Ground", {12});
        m_Queries.planes.push_back(PlaneQueryDouble::Plane{Vector3f(0, 1, 0), 0.0f, m_Ground, 1u});
        SetPhysicsQueryInterface(&m_Queries);
        m_Info = {};
        m_Info.EmptyBounds();
        m_Info.useWorldSpace = true;
    }
    void Fall(float height, float speed, float energy = 5.0f)
    {
        m_Particles.push_back(MakeParticle(Vector3f(0, height, 0), Vector3f(0, -speed, 0), energy, 1.0f));
    }

    GameObject* m_Object = nullptr;
    GameObject* m_Ground = nullptr;
    ParticleEmitter* m_Emitter = nullptr;
    WorldParticleCollider* m_Collider = nullptr;
    PlaneQueryDouble m_Queries;
    ParticleArray m_Particles;
    ParticleEmitterInfo m_Info;
};

TEST_F(WorldColliderTest, BounceZeroRestsAtHalfASizeAndALittleOffTheSurface)
{
    m_Collider->m_BounceFactor = 0.0f;
    Fall(0.2f, 1.0f);
    m_Collider->UpdateParticleCollisions(m_Particles, m_Info, 0.5f);
    ASSERT_EQ(1u, m_Queries.queries.size());
    const PlaneQueryDouble::Query& q = m_Queries.queries[0];
    EXPECT_EQ(Vector3f(0, 0.7f, 0), q.ray.m_Origin);
    EXPECT_EQ(Vector3f(0, -1, 0), q.ray.m_Direction);
    EXPECT_EQ(0.5f + 0.5f, q.maxDistance);
    EXPECT_EQ(0xffffffffu, q.layerMask);
    EXPECT_EQ(kTriggerQueryUseGlobal, q.mode);
    ASSERT_EQ(1u, m_Particles.size());
    EXPECT_EQ(Vector3f(0, 0.51f, 0), m_Particles[0].position);
    EXPECT_EQ(Vector3f(0, 0, 0), m_Particles[0].velocity);
    EXPECT_EQ(Vector3f(0, 0.51f, 0), m_Info.boundsMax);
    // Resting particles are never cast again; a kill speed removes it at its next hit.
    m_Collider->UpdateParticleCollisions(m_Particles, m_Info, 0.5f);
    EXPECT_EQ(1u, m_Queries.queries.size());
}

TEST_F(WorldColliderTest, BouncesScaleAndMirrorAndSpentOrSlowParticlesGo)
{
    m_Collider->m_BounceFactor = 0.5f;
    m_Collider->m_CollisionEnergyLoss = 1.0f;
    m_Collider->m_MinKillVelocity = 1.5f;
    Fall(0.2f, 4.0f);       // bounces up at 2: stays
    Fall(0.2f, 2.0f);       // bounces up at 1: too slow
    Fall(0.2f, 4.0f, 1.0f); // spent by the loss
    Fall(5.0f, 4.0f);       // too high to reach the ground this frame
    m_Collider->UpdateParticleCollisions(m_Particles, m_Info, 0.25f);
    ASSERT_EQ(2u, m_Particles.size());
    EXPECT_EQ(Vector3f(0, 2, 0), m_Particles[0].velocity);
    EXPECT_EQ(4.0f, m_Particles[0].energy);
    EXPECT_EQ(Vector3f(0, -4, 0), m_Particles[1].velocity);
    EXPECT_EQ(5.0f, m_Particles[1].energy);
}

TEST_F(WorldColliderTest, ALayerMaskOfZeroIsHandedOnAndHitsNothing)
{
    m_Collider->m_CollidesWith = BitField(0);
    Fall(0.2f, 1.0f);
    m_Collider->UpdateParticleCollisions(m_Particles, m_Info, 0.5f);
    ASSERT_EQ(1u, m_Queries.queries.size());
    EXPECT_EQ(0u, m_Queries.queries[0].layerMask);
    EXPECT_EQ(Vector3f(0, 0.2f, 0), m_Particles[0].position);
    SetPhysicsQueryInterface(nullptr);
    m_Collider->UpdateParticleCollisions(m_Particles, m_Info, 0.5f);
    EXPECT_EQ(Vector3f(0, 0.2f, 0), m_Particles[0].position);
}

TEST_F(WorldColliderTest, MessagesGoBothWaysAndAHandlerMayEmptyTheArrayOrTryToDestroy)
{
    m_Collider->m_SendCollisionMessage = true;
    ASSERT_NE(nullptr, AnimatorOf(*m_Ground));
    // The emitter's own game object needs a receiver too.
    std::string error;
    ASSERT_NE(nullptr, AddComponent(*m_Object, 12, nullptr, &error)) << error;
    g_CollisionLog.emitter = m_Emitter;
    g_CollisionLog.clearOnMessage = true;
    for (int i = 0; i < 3; ++i)
        m_Emitter->Emit(Vector3f(0, 0.2f, 0), Vector3f(0, -1, 0), 1.0f, 5.0f, ColorRGBA32(0, 0, 0, 0), 0, 0);
    m_Collider->UpdateParticleCollisions(m_Emitter->GetParticles(), m_Emitter->GetInfo(), 0.5f);
    ASSERT_EQ(2u, g_CollisionLog.messages.size());
    EXPECT_EQ(m_Object, g_CollisionLog.messages[0].first);
    EXPECT_EQ(m_Ground, g_CollisionLog.messages[0].second);
    EXPECT_EQ(m_Ground, g_CollisionLog.messages[1].first);
    EXPECT_EQ(m_Object, g_CollisionLog.messages[1].second);
    EXPECT_EQ(0u, m_Emitter->GetParticles().size());

    // Immediate destruction is refused inside the delivery.
    g_CollisionLog = CollisionLog();
    g_CollisionLog.destroyOnMessage = true;
    m_Emitter->Emit(Vector3f(0, 0.2f, 0), Vector3f(0, -1, 0), 1.0f, 5.0f, ColorRGBA32(0, 0, 0, 0), 0, 0);
    m_Collider->UpdateParticleCollisions(m_Emitter->GetParticles(), m_Emitter->GetInfo(), 0.5f);
    EXPECT_EQ(2u, g_CollisionLog.messages.size());
    EXPECT_NE(nullptr, AnimatorOf(*m_Ground));

    // A hit without a collider's game object sends nothing.
    g_CollisionLog = CollisionLog();
    m_Queries.planes[0].gameObject = nullptr;
    m_Emitter->Emit(Vector3f(0, 0.2f, 0), Vector3f(0, -1, 0), 1.0f, 5.0f, ColorRGBA32(0, 0, 0, 0), 0, 0);
    m_Collider->UpdateParticleCollisions(m_Emitter->GetParticles(), m_Emitter->GetInfo(), 0.5f);
    EXPECT_TRUE(g_CollisionLog.messages.empty());

    // With the messages off a hit on a receiving game object sends nothing, and still bounces.
    g_CollisionLog = CollisionLog();
    m_Queries.planes[0].gameObject = m_Ground;
    m_Collider->m_SendCollisionMessage = false;
    m_Collider->m_BounceFactor = 0.0f;
    m_Emitter->ClearParticles();
    m_Emitter->Emit(Vector3f(0, 0.2f, 0), Vector3f(0, -1, 0), 1.0f, 5.0f, ColorRGBA32(0, 0, 0, 0), 0, 0);
    m_Collider->UpdateParticleCollisions(m_Emitter->GetParticles(), m_Emitter->GetInfo(), 0.5f);
    EXPECT_TRUE(g_CollisionLog.messages.empty());
    ASSERT_EQ(1u, m_Emitter->GetParticles().size());
    EXPECT_EQ(Vector3f(0, 0.51f, 0), m_Emitter->GetParticles()[0].position);
}

TEST_F(WorldColliderTest, LocalSpaceParticlesAreCastInWorldSpaceAndStoredBackInTheEmittersSpace)
{
    m_Info.useWorldSpace = false;
    m_Collider->m_BounceFactor = 0.0f;
    Transform* transform = TransformOf(*m_Object);
    transform->SetPosition(Vector3f(0, 10, 0));
    transform->SetLocalScale(Vector3f(3, 3, 3));
    Fall(-9.8f, 1.0f);
    m_Collider->UpdateParticleCollisions(m_Particles, m_Info, 0.5f);
    ASSERT_EQ(1u, m_Queries.queries.size());
    EXPECT_NEAR(0.7f, m_Queries.queries[0].ray.m_Origin.y, 1e-5f);
    EXPECT_NEAR(0.51f - 10.0f, m_Particles[0].position.y, 1e-5f);
}

// Turned a quarter about x, the emitter's local +y is world +z and its local +z is world -y, so a
// hit stored back must undo the turn in both rows; a ray with a z part keeps every term nonzero.
TEST_F(WorldColliderTest, LocalSpaceHitsUnderARotatedTransformAreTurnedBackIntoTheEmittersAxes)
{
    m_Info.useWorldSpace = false;
    m_Collider->m_BounceFactor = 0.5f;
    Transform* transform = TransformOf(*m_Object);
    transform->SetPosition(Vector3f(0, 10, 0));
    const float half = std::sqrt(0.5f);
    transform->SetRotation(Quaternionf(half, 0, 0, half));
    // World position (0, 0.2, 2) moving at (0, -1, 1).
    m_Particles.push_back(MakeParticle(Vector3f(0, 2, 9.8f), Vector3f(0, 1, 1), 5.0f));
    m_Collider->UpdateParticleCollisions(m_Particles, m_Info, 0.5f);

    ASSERT_EQ(1u, m_Queries.queries.size());
    const Ray& ray = m_Queries.queries[0].ray;
    EXPECT_NEAR(0.0f, ray.m_Origin.x, 1e-5f);
    EXPECT_NEAR(0.7f, ray.m_Origin.y, 1e-5f);
    EXPECT_NEAR(1.5f, ray.m_Origin.z, 1e-5f);
    EXPECT_NEAR(-half, ray.m_Direction.y, 1e-5f);
    EXPECT_NEAR(half, ray.m_Direction.z, 1e-5f);

    // The hit at world (0, 0, 2.2) rests at (0, 0.51, 2.2) and leaves at (0, 0.5, 0.5).
    ASSERT_EQ(1u, m_Particles.size());
    const Particle& p = m_Particles[0];
    EXPECT_NEAR(0.0f, p.position.x, 1e-4f);
    EXPECT_NEAR(2.2f, p.position.y, 1e-4f);
    EXPECT_NEAR(9.49f, p.position.z, 1e-4f);
    EXPECT_NEAR(0.0f, p.velocity.x, 1e-5f);
    EXPECT_NEAR(0.5f, p.velocity.y, 1e-5f);
    EXPECT_NEAR(-0.5f, p.velocity.z, 1e-5f);
}
} // namespace
