// The animator's pass: ageing and removal, the colour keys, damping (a script's value above 1 as
// stored), forces and turning, growth, the bounds and size margin, autodestruct with one-shot
// emitters, and its stored form with the damping clamp and the autodestruct states.

#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/ParticlesLegacy/Testing/LegacyParticleTestFixtures.h"
#include "Runtime/Serialize/MemorySerialization.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
class ParticleAnimatorTest : public LegacyParticleTest
{
protected:
    void SetUp() override
    {
        LegacyParticleTest::SetUp();
        m_Object = NewQuietEmitter("Animated", {12});
        m_Emitter = EmitterOf(*m_Object);
        m_Animator = AnimatorOf(*m_Object);
        m_Info = {};
        m_Info.EmptyBounds();
        m_Info.maxEmitterParticleSize = 2.0f;
        m_Info.maxEnergy = 3.0f;
        m_Info.useWorldSpace = true;
    }
    GameObject* m_Object = nullptr;
    ParticleEmitter* m_Emitter = nullptr;
    ParticleAnimator* m_Animator = nullptr;
    ParticleEmitterInfo m_Info;
    ParticleArray m_Particles;
};

TEST_F(ParticleAnimatorTest, EnergyEqualToTheStepDiesUnmovedAndTheLastSlotMovesIntoTheGap)
{
    m_Particles.push_back(MakeParticle(Vector3f(0, 0, 0), Vector3f(1, 0, 0), 0.25f));
    m_Particles.push_back(MakeParticle(Vector3f(5, 0, 0), Vector3f(0, 2, 0), 1.0f));
    m_Animator->doesAnimateColor = false;
    m_Animator->UpdateAnimator(m_Particles, m_Info, 0.25f);
    ASSERT_EQ(1u, m_Particles.size());
    EXPECT_EQ(Vector3f(5, 0.5f, 0), m_Particles[0].position);
    EXPECT_EQ(0.75f, m_Particles[0].energy);
    EXPECT_EQ(Vector3f(5, 0.5f, 0), m_Info.boundsMin);
    EXPECT_EQ(Vector3f(5, 0.5f, 0), m_Info.boundsMax);
    EXPECT_EQ(2.0f, m_Info.maxParticleSize);
}

TEST_F(ParticleAnimatorTest, DampingFromAScriptAboveOneGrowsTheVelocityUntilATransferClampsIt)
{
    m_Animator->damping = 5.0f;
    m_Animator->sizeGrow = 1.0f;
    m_Particles.push_back(MakeParticle(Vector3f(0, 0, 0), Vector3f(1, -2, 4), 10.0f, 1.0f));
    m_Animator->UpdateAnimator(m_Particles, m_Info, 0.5f);
    const float d = powf(5.0f, 0.5f);
    EXPECT_EQ(Vector3f(1.0f * d, -2.0f * d, 4.0f * d), m_Particles[0].velocity);
    EXPECT_EQ(powf(2.0f, 0.5f), m_Particles[0].size);
    EXPECT_EQ(2.0f * powf(2.0f, 3.0f), m_Info.maxParticleSize);
    EXPECT_EQ(5.0f, m_Animator->damping);

    dynamic_array<uint8_t> bytes(kMemTest);
    ASSERT_TRUE(WriteSerializedDataToVector(
        m_Animator, [](StreamedBinaryWriter& w, void* o) { static_cast<ParticleAnimator*>(o)->SerializeWrite(w); }, bytes,
        0));
    EXPECT_EQ(1.0f, m_Animator->damping);
}

TEST_F(ParticleAnimatorTest, ForceRandomForceAndTurningFollowTheirFormulas)
{
    m_Animator->force = Vector3f(0, -10, 0);
    m_Animator->rndForce = Vector3f(1, 2, 3);
    m_Animator->worldRotationAxis = Vector3f(0, 0, 2);
    m_Particles.push_back(MakeParticle(Vector3f(0, 0, 0), Vector3f(1, 0, 0), 10.0f));
    m_Animator->UpdateAnimator(m_Particles, m_Info, 0.5f);
    Rand random(2);
    const float u1 = random.GetFloat(), u2 = random.GetFloat(), u3 = random.GetFloat();
    Vector3f v(1, -5, 0);
    v.z += (1 - u1) * 1.5f + u1 * -1.5f;
    v.y += (1 - u2) * 1.0f + u2 * -1.0f;
    v.x += (1 - u3) * 0.5f + u3 * -0.5f;
    const Vector3f w(0, 0, 1);
    v = v + Vector3f(w.y * v.z - w.z * v.y, w.z * v.x - w.x * v.z, w.x * v.y - w.y * v.x);
    EXPECT_EQ(v, m_Particles[0].velocity);
    EXPECT_EQ(v * 0.5f, m_Particles[0].position);
}

TEST_F(ParticleAnimatorTest, ColourKeysRunFromBirthToDeathAndBadLivesStayWithinTheKeys)
{
    for (int i = 0; i < 5; ++i)
        m_Animator->colorAnimation[i] = ColorRGBA32(uint8_t(i * 60), 0, 0, 255);
    struct Case
    {
        float energy;
        float startEnergy;
        uint8_t red;
    };
    // Energy after the step; t = energy * 4 / start on the reversed keys (red 240, 180, 120, 60, 0).
    // A new particle's t is clamped to the last span: key 1 moved 255/256 of the way to key 0.
    // NaN and negative positions take that span too.
    for (const Case c : {Case{4.0f, 4.0f, 0}, Case{2.0f, 4.0f, 120}, Case{0.5f, 4.0f, 210}, Case{3.0f, 4.0f, 60},
                         Case{NAN, 4.0f, 0}, Case{1.0f, -4.0f, 0}})
    {
        ParticleArray particles;
        Particle p = MakeParticle(Vector3f(0, 0, 0), Vector3f(0, 0, 0), c.energy + 0.5f);
        p.startEnergy = c.startEnergy;
        p.color = ColorRGBA32(7, 7, 7, 7);
        particles.push_back(p);
        m_Animator->UpdateAnimator(particles, m_Info, 0.5f);
        ASSERT_EQ(1u, particles.size());
        EXPECT_EQ(c.red, particles[0].color.r) << c.energy << " " << c.startEnergy;
        EXPECT_EQ(255, particles[0].color.a);
    }
    m_Animator->doesAnimateColor = false;
    ParticleArray kept;
    Particle p = MakeParticle(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 2.0f);
    p.color = ColorRGBA32(7, 7, 7, 7);
    kept.push_back(p);
    m_Animator->UpdateAnimator(kept, m_Info, 0.5f);
    EXPECT_EQ(ColorRGBA32(7, 7, 7, 7), kept[0].color);
}

TEST_F(ParticleAnimatorTest, StopSimulationFreezesParticlesButArmsAutodestruct)
{
    m_Animator->stopSimulation = true;
    m_Animator->SetAutodestruct(true);
    m_Particles.push_back(MakeParticle(Vector3f(1, 1, 1), Vector3f(1, 0, 0), 1.0f));
    m_Animator->UpdateAnimator(m_Particles, m_Info, 0.5f);
    EXPECT_EQ(1.0f, m_Particles[0].energy);
    EXPECT_EQ(2, m_Animator->GetAutodestructState());
    EXPECT_EQ(INFINITY, m_Info.boundsMin.x);
}

TEST_F(ParticleAnimatorTest, AutodestructStatesFollowTransfersAndScripts)
{
    m_Animator->SetAutodestruct(true);
    m_Particles.push_back(MakeParticle(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1.0f));
    m_Animator->UpdateAnimator(m_Particles, m_Info, 0.1f);
    ASSERT_EQ(2, m_Animator->GetAutodestructState());
    dynamic_array<uint8_t> bytes(kMemTest);
    ASSERT_TRUE(WriteSerializedDataToVector(
        m_Animator, [](StreamedBinaryWriter& w, void* o) { static_cast<ParticleAnimator*>(o)->SerializeWrite(w); }, bytes,
        0));
    ASSERT_TRUE(ReadSerializedDataFromVector(
        m_Animator, [](StreamedBinaryReader& r, void* o) { static_cast<ParticleAnimator*>(o)->SerializeRead(r); }, bytes, 0,
        kMemTest));
    EXPECT_EQ(2, m_Animator->GetAutodestructState());
    m_Animator->SetAutodestruct(true);
    EXPECT_EQ(1, m_Animator->GetAutodestructState());
    m_Info.hadEverEmitted = true;
    m_Info.isEmitting = true;
    EXPECT_FALSE(m_Animator->WillAutodestruct(m_Info));
    m_Info.isEmitting = false;
    EXPECT_TRUE(m_Animator->WillAutodestruct(m_Info));
    m_Animator->SetAutodestruct(false);
    EXPECT_FALSE(m_Animator->WillAutodestruct(m_Info));
}

TEST_F(ParticleAnimatorTest, AOneShotBurstWithAutodestructSchedulesTheGameObjectInsteadOfASecondBurst)
{
    DelayedCallManager* calls = static_cast<DelayedCallManager*>(
        Object::CreateByFactory(&g_DelayedCallManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    Object* previousCalls = GetGlobalManager(kDelayedCallManagerSlot);
    SetGlobalManager(kDelayedCallManagerSlot, calls);

    m_Emitter->m_OneShot = true;
    m_Emitter->minEmission = m_Emitter->maxEmission = 3.0f;
    m_Emitter->minEnergy = m_Emitter->maxEnergy = 0.5f;
    m_Animator->SetAutodestruct(true);
    m_Emitter->UpdateEmitter(0.1f);
    ASSERT_EQ(3u, m_Emitter->GetParticles().size());
    EXPECT_EQ(2, m_Animator->GetAutodestructState());
    m_Emitter->UpdateEmitter(1.0f);
    EXPECT_EQ(0u, m_Emitter->GetParticles().size());
    EXPECT_EQ(0u, calls->GetCallCount());
    m_Emitter->UpdateEmitter(0.1f);
    EXPECT_EQ(0u, m_Emitter->GetParticles().size()) << "no second burst";
    EXPECT_EQ(1u, calls->GetCallCount());

    // Clearing the manager runs the call: the game object goes with its components.
    const int32_t id = m_Object->GetInstanceID();
    calls->ClearAll();
    EXPECT_EQ(nullptr, Object::FindByInstanceID(id));
    m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), m_Object));
    SetGlobalManager(kDelayedCallManagerSlot, previousCalls);
    DestroyObjectNow(calls);
}

// An emitter switched on counts as having emitted even when its rate gave no particle, so switching
// it off lets an empty animator go; one never switched on, or deactivated since, stays.
TEST_F(ParticleAnimatorTest, AutodestructWaitsForAnEmitterThatWasOnAndIsNowOffEvenWithoutParticles)
{
    DelayedCallManager* calls = static_cast<DelayedCallManager*>(
        Object::CreateByFactory(&g_DelayedCallManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    Object* previousCalls = GetGlobalManager(kDelayedCallManagerSlot);
    SetGlobalManager(kDelayedCallManagerSlot, calls);

    m_Animator->SetAutodestruct(true);
    m_Emitter->SetEmit(false);
    m_Emitter->UpdateEmitter(0.1f);
    EXPECT_EQ(0u, calls->GetCallCount()) << "never switched on";
    m_Emitter->SetEmit(true);
    m_Emitter->UpdateEmitter(0.1f);
    EXPECT_EQ(0u, m_Emitter->GetParticles().size());
    EXPECT_EQ(0u, calls->GetCallCount()) << "still emitting";
    EXPECT_EQ(1, m_Animator->GetAutodestructState());

    // Deactivation forgets the emission.
    GameObject* other = NewQuietEmitter("Deactivated", {12});
    AnimatorOf(*other)->SetAutodestruct(true);
    ParticleEmitter* otherEmitter = EmitterOf(*other);
    otherEmitter->UpdateEmitter(0.1f);
    otherEmitter->Deactivate(0);
    otherEmitter->SetEmit(false);
    otherEmitter->UpdateEmitter(0.1f);
    EXPECT_EQ(0u, calls->GetCallCount()) << "deactivated since it was on";

    m_Emitter->SetEmit(false);
    m_Emitter->UpdateEmitter(0.1f);
    EXPECT_EQ(1u, calls->GetCallCount()) << "on, then off";

    // Clearing the manager runs the call; an object left standing is destroyed by the fixture.
    const int32_t id = m_Object->GetInstanceID();
    const int32_t otherID = other->GetInstanceID();
    calls->ClearAll();
    EXPECT_EQ(nullptr, Object::FindByInstanceID(id));
    EXPECT_NE(nullptr, Object::FindByInstanceID(otherID));
    for (GameObject* gameObject : {m_Object, other})
        if (Object::FindByInstanceID(gameObject == m_Object ? id : otherID) == nullptr)
            m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), gameObject));
    SetGlobalManager(kDelayedCallManagerSlot, previousCalls);
    DestroyObjectNow(calls);
}
} // namespace
