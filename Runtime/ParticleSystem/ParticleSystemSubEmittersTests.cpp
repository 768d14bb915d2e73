#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsQueryInterface.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics2D/Interface/Physics2DInterface.h"
#include "Runtime/Physics2D/Physics2DModuleRegistration.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/ParticleSystem/Modules/ColorBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/ColorModule.h"
#include "Runtime/ParticleSystem/Modules/InitialModule.h"
#include "Runtime/ParticleSystem/Modules/SizeBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/SizeModule.h"
#include "Runtime/ParticleSystem/Modules/SubEmitterEvents.h"
#include "Runtime/ParticleSystem/SubModule.h"
#include "Runtime/ParticleSystem/Modules/TrailModule.h"
#include "Runtime/ParticleSystem/ParticleRenderPreparation.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdate.h"
#include "Runtime/ParticleSystem/Testing/ParticleSystemTestFixture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

namespace
{
const bool g_BodyClassesForParticleTests = (ObjectTestFixtures::AddTestClassRegistration(&RegisterPhysicsClasses),
                                            ObjectTestFixtures::AddTestClassRegistration(&RegisterPhysics2DClasses));

constexpr int32_t kBirth = 0;
constexpr int32_t kCollision = 1;
constexpr int32_t kDeath = 2;

class SubEmitterTest : public ParticleSystemTest
{
protected:
    // A system that emits nothing by itself.
    ParticleSystem* NewQuietSystem(const Vector3f& position = Vector3f(0, 0, 0))
    {
        ParticleSystem* system = NewSystem(false, position);
        system->emissionModule.data.rateOverTime.SetScalar(0.0f);
        system->emissionModule.data.m_BurstCount = 0;
        return system;
    }
    // A child whose only emission is one burst of min to max particles.
    ParticleSystem* NewChild(int32_t min, int32_t max)
    {
        ParticleSystem* child = NewQuietSystem();
        child->GetMainState().moveWithTransform = kSimulationSpaceWorld;
        child->initialModule->startSpeed.SetScalar(2.0f);
        child->initialModule->startLifetime.SetScalar(1.0f);
        EmissionData& emission = child->emissionModule.data;
        emission.m_BurstCount = 1;
        emission.time[0] = 0.0f;
        emission.cnt[0] = min;
        emission.cntmax[0] = max;
        return child;
    }
    static void AddSubEmitter(ParticleSystem& parent, ParticleSystem& child, int32_t type, int32_t properties = 0)
    {
        parent.subModule->enabled = true;
        parent.subModule->AddSubEmitter(&child, type, properties);
    }
    // n particles at p moving at v, lifetime 1 s, age percent given.
    static void Place(ParticleSystem& system, uint32_t n, const Vector3f& p, const Vector3f& v, float agePercent)
    {
        ParticleStreams& s = system.GetStreams();
        s.Reserve(32);
        s.Resize(n);
        for (uint32_t i = 0; i < n; ++i)
        {
            s.position.x[i] = p.x;
            s.position.y[i] = p.y;
            s.position.z[i] = p.z;
            s.velocity.x[i] = v.x;
            s.velocity.y[i] = v.y;
            s.velocity.z[i] = v.z;
            s.animatedVelocity.x[i] = s.animatedVelocity.y[i] = s.animatedVelocity.z[i] = 0.0f;
            s.agePercent[i] = agePercent;
            s.invStartLifetime[i] = 1.0f;
            s.color[i] = ColorRGBA32(255, 0, 0, 255).GetUInt32();
            s.size.x[i] = 3.0f;
            s.rotation.z[i] = 0.5f;
            s.randomSeed[i] = 100 + i;
        }
    }
};

TEST_F(SubEmitterTest, TheLiveListGroupsByTypeThenIdWithoutRepeatsOrInactiveSystems)
{
    ParticleSystem* parent = NewQuietSystem();
    ParticleSystem* a = NewQuietSystem();
    ParticleSystem* b = NewQuietSystem();
    ParticleSystem* e = NewQuietSystem();
    ParticleSystem* hidden = NewQuietSystem();
    hidden->GetGameObject()->SetActive(false);
    SubModule& module = *parent->subModule;
    ParticleSystem* lowAB = a->GetInstanceID() < b->GetInstanceID() ? a : b;
    ParticleSystem* highAB = lowAB == a ? b : a;
    struct Case
    {
        std::vector<std::pair<ParticleSystem*, int32_t>> entries;
        std::vector<ParticleSystem*> systems;
        int32_t birth, collision, death;
    };
    const Case cases[] = {
        {{{b, kDeath}, {a, kBirth}, {a, kBirth}, {e, kCollision}}, {a, e, b}, 1, 1, 1},
        {{{a, kBirth}, {a, kDeath}}, {a, a}, 1, 0, 1},
        {{{hidden, kBirth}, {highAB, kBirth}, {lowAB, kBirth}}, {lowAB, highAB}, 2, 0, 0},
        // A kind past death counts as death.
        {{{e, 7}, {a, kCollision}}, {a, e}, 0, 1, 1},
    };
    for (const Case& c : cases)
    {
        module.subEmitters.clear();
        for (const auto& [system, type] : c.entries)
            AddSubEmitter(*parent, *system, type, type + 10);
        ParticleSystem* systems[8] = {};
        int32_t properties[8] = {};
        int32_t birth = -1, collision = -1, death = -1;
        const int32_t n = module.GetLiveSubEmitters(systems, properties, birth, collision, death);
        ASSERT_EQ(int32_t(c.systems.size()), n);
        for (int32_t i = 0; i < n; ++i)
            EXPECT_EQ(c.systems[size_t(i)], systems[i]) << i;
        EXPECT_EQ(c.birth, birth);
        EXPECT_EQ(c.collision, collision);
        EXPECT_EQ(c.death, death);
    }
    ParticleSystem* systems[4] = {};
    int32_t birth = 0, collision = 0, death = 0;

    module.enabled = false;
    EXPECT_EQ(0, module.GetLiveSubEmitters(systems, nullptr, birth, collision, death));
    EXPECT_EQ(0, birth);
    // One entry naming nothing that resolves counts as none.
    module.subEmitters.clear();
    module.subEmitters.push_back(SubEmitterData{{12345678}, 0, 0});
    EXPECT_EQ(0, module.GetSubEmittersCount());
    // The first added entry takes the placeholder's place.
    AddSubEmitter(*parent, *a, kBirth);
    EXPECT_EQ(1, module.GetSubEmittersCount());
    EXPECT_EQ(1u, module.subEmitters.size());
}

TEST_F(SubEmitterTest, PreparationBuildsTemplatesAndMarksTheSubEmitters)
{
    ParticleSystem* parent = NewQuietSystem();
    ParticleSystem* looping = NewChild(1, 1);
    ParticleSystem* once = NewChild(2, 2);
    ParticleSystem* death = NewChild(3, 3);
    looping->GetMainState().looping = true;
    once->GetMainState().looping = false;
    once->GetMainState().lengthInSec = 2.5f;
    once->GetMainState().startDelay.SetScalar(0.75f);
    once->initialModule->startLifetime.SetScalar(4.0f);
    once->emissionModule.data.rateOverTime.SetScalar(12.0f);
    AddSubEmitter(*parent, *looping, kBirth, 1);
    AddSubEmitter(*parent, *once, kBirth, 6);
    AddSubEmitter(*parent, *death, kDeath, 2);
    parent->Play(false);
    parent->PrepareUpdate(0.1f, 0);

    const ParticleSystemState& s = parent->GetState();
    ASSERT_EQ(3, s.subEmitterTotal);
    EXPECT_EQ(2, s.birthCount);
    EXPECT_EQ(0, s.collisionCount);
    EXPECT_EQ(1, s.deathCount);
    EXPECT_EQ(s.subEmitterTemplates + 2, s.deathTemplates);
    // The birth templates by ascending id; find each by its system.
    const SubEmitterTemplate* onceTemplate =
        s.birthTemplates[0].system == once ? &s.birthTemplates[0] : &s.birthTemplates[1];
    const SubEmitterTemplate* loopTemplate =
        s.birthTemplates[0].system == looping ? &s.birthTemplates[0] : &s.birthTemplates[1];
    EXPECT_EQ(FLT_MAX, loopTemplate->duration);
    EXPECT_FLOAT_EQ(2.5f, onceTemplate->duration);
    EXPECT_FLOAT_EQ(0.75f, onceTemplate->startDelay);
    EXPECT_FLOAT_EQ(4.0f, onceTemplate->lifetimeScalar);
    EXPECT_FLOAT_EQ(12.0f, onceTemplate->emission.rateOverTime.scalar);
    EXPECT_EQ(6, onceTemplate->inheritFlags);
    // Death templates carry no birth timing.
    EXPECT_EQ(death, s.deathTemplates[0].system);
    EXPECT_EQ(0.0f, s.deathTemplates[0].duration);
    EXPECT_EQ(3, s.deathTemplates[0].emission.cnt[0]);
    for (ParticleSystem* sub : {looping, once, death})
    {
        EXPECT_TRUE(sub->GetState().stopped);
        EXPECT_TRUE(sub->GetState().subEmitter);
        EXPECT_TRUE(sub->GetState().scriptModified);
    }
    // Two birth sub-emitters keep their accumulators in the parent's streams.
    EXPECT_EQ(2, parent->GetStreams().accumulatorCount);
    EXPECT_GT(s.subEmitterEventCapacity, 0);
    EXPECT_NE(nullptr, s.subEmitterEvents);

    parent->FinishUpdate();
    EXPECT_EQ(nullptr, s.subEmitterTemplates);
    EXPECT_EQ(nullptr, s.subEmitterEvents);
    EXPECT_EQ(0, s.subEmitterTotal);
    EXPECT_EQ(0, s.subEmitterEventCapacity);
}

TEST_F(SubEmitterTest, TheEventEstimateFollowsTheComingSteps)
{
    ParticleSystem* parent = NewQuietSystem();
    ParticleSystemState& s = parent->GetState();
    parent->GetMainState().looping = true;
    parent->GetMainState().lengthInSec = 5.0f;
    Place(*parent, 10, Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0.0f);
    // Without emission: n (particles + 5).
    parent->emissionModule.enabled = false;
    EXPECT_EQ(2 * (10 + 5), parent->EstimateSubEmitterEvents(s, 0.1f, false, 2));
    // Four steps of 0.025 at 100 a second: 2, 3, 2, 3 more particles, so the running counts are
    // 12, 15, 17, 20 and their sum 64.
    parent->emissionModule.enabled = true;
    parent->emissionModule.data.rateOverTime.SetScalar(100.0f);
    EXPECT_EQ(1 * (20 + 64 + 5), parent->EstimateSubEmitterEvents(s, 0.1f, false, 1));
    EXPECT_EQ(0.0f, s.emissionState.accumulator) << "the system's own emission is untouched";
    // Large counts stop at 1024; a step too short to run asks for nothing.
    EXPECT_EQ(1024, parent->EstimateSubEmitterEvents(s, 0.1f, false, 500));
    EXPECT_EQ(0, parent->EstimateSubEmitterEvents(s, 0.00001f, false, 1));
    parent->GetMainState().simulationSpeed = 0.0f;
    EXPECT_EQ(0, parent->EstimateSubEmitterEvents(s, 0.1f, false, 1));
}

TEST_F(SubEmitterTest, QueuedEventsCarryTheParentAndCountTheTemplatesEmission)
{
    ParticleSystem* parent = NewQuietSystem(Vector3f(10, 0, 0));
    ParticleSystem* birth = NewChild(0, 0);
    ParticleSystem* collision = NewChild(4, 4);
    birth->emissionModule.data.m_BurstCount = 0;
    birth->emissionModule.data.rateOverTime.SetScalar(17.0f);
    birth->emissionModule.data.rateOverDistance.SetScalar(2.5f);
    AddSubEmitter(*parent, *birth, kBirth, 0);
    AddSubEmitter(*parent, *collision, kCollision, 7);
    parent->GetMainState().moveWithTransform = kSimulationSpaceLocal;
    parent->Play(false);
    Place(*parent, 4, Vector3f(1, 2, 3), Vector3f(5, 0, 0), 50.0f);
    parent->GetStreams().Require3DRotation();
    parent->PrepareUpdate(0.1f, 0);
    ParticleSystemState& s = parent->GetState();
    ASSERT_EQ(2, s.subEmitterTotal);

    // Birth over the window [0.4, 0.5]: 2.5 * 5 m/s * 0.1 s = 1.25 by distance, then 17/s * 0.1 s
    // and the quarter carried over, 1.95, by time.
    EmissionState e;
    QueueSubEmitterEvent(&e, &s.birthTemplates[0], parent->GetMainState(), s, parent->GetStreams(), kBirth, 0, 1, 0.5f,
                         0.1f, FLT_MAX);
    ASSERT_EQ(2, s.subEmitterEventCount);
    const SubEmitterEvent& distance = s.subEmitterEvents[0];
    EXPECT_EQ(1, distance.count);
    EXPECT_EQ(1, distance.rateCount);
    const SubEmitterEvent& rate = s.subEmitterEvents[1];
    EXPECT_EQ(1, rate.count);
    EXPECT_EQ(1, rate.rateCount);
    EXPECT_EQ(0, rate.templateIndex);
    EXPECT_FLOAT_EQ(0.5f, rate.time);
    EXPECT_FLOAT_EQ(0.1f, rate.stepLength);
    // A local-space parent hands over world positions; nothing inherited gives the idle values.
    EXPECT_FLOAT_EQ(11.0f, rate.position.x);
    EXPECT_FLOAT_EQ(2.0f, rate.position.y);
    EXPECT_FLOAT_EQ(5.0f, rate.velocity.x);
    EXPECT_EQ(0xFFFFFFFFu, rate.color);
    EXPECT_EQ(Vector3f(1, 1, 1), rate.size);
    EXPECT_EQ(Vector3f(0, 0, 0), rate.rotation);

    // A collision takes the first burst and inherits everything its flags say; its velocity is the
    // particle's own plus its animated velocity on every axis.
    ParticleStreams& streams = parent->GetStreams();
    streams.animatedVelocity.x[2] = 1.0f;
    streams.animatedVelocity.y[2] = 2.0f;
    streams.animatedVelocity.z[2] = -3.0f;
    e = EmissionState();
    QueueSubEmitterEvent(&e, &s.collisionTemplates[0], parent->GetMainState(), s, parent->GetStreams(), kCollision, 0,
                         2, 0.0001f, 0.0001f, 1.0f);
    ASSERT_EQ(3, s.subEmitterEventCount);
    const SubEmitterEvent& hit = s.subEmitterEvents[2];
    EXPECT_EQ(4, hit.count);
    EXPECT_EQ(0, hit.rateCount);
    EXPECT_EQ(1, hit.templateIndex);
    EXPECT_EQ(ColorRGBA32(255, 0, 0, 255).GetUInt32(), hit.color);
    EXPECT_EQ(Vector3f(3, 3, 3), hit.size);
    EXPECT_FLOAT_EQ(0.5f, hit.rotation.z);
    EXPECT_EQ(Vector3f(6, 2, -3), hit.velocity);

    // A full buffer drops what comes after.
    s.subEmitterEventCapacity = s.subEmitterEventCount;
    QueueSubEmitterEvent(&e, &s.collisionTemplates[0], parent->GetMainState(), s, parent->GetStreams(), kCollision, 0,
                         2, 0.0001f, 0.0001f, 1.0f);
    EXPECT_EQ(3, s.subEmitterEventCount);
    s.subEmitterEventCount = 0;
    parent->FinishUpdate();
}

TEST_F(SubEmitterTest, BirthSubEmittersRunOnTheirOwnTimeLineFromTheParentsAge)
{
    // Three children that start one second into their parent's life and run for two, at 47 a
    // second. Parents 0.5 s, 1.5 s and 3.5 s old (lifetime 10 s): only the second is inside.
    ParticleSystem* parent = NewQuietSystem();
    std::vector<ParticleSystem*> children;
    for (int k = 0; k < 3; ++k)
    {
        ParticleSystem* child = NewChild(0, 0);
        children.push_back(child);
        child->emissionModule.data.m_BurstCount = 0;
        child->emissionModule.data.rateOverTime.SetScalar(47.0f);
        child->GetMainState().looping = false;
        child->GetMainState().lengthInSec = 2.0f;
        child->GetMainState().startDelay.SetScalar(1.0f);
        AddSubEmitter(*parent, *child, kBirth);
    }
    parent->Play(false);
    Place(*parent, 3, Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0.0f);
    ParticleStreams& streams = parent->GetStreams();
    const float ages[] = {0.5f, 1.5f, 3.5f};
    for (uint32_t i = 0; i < 3; ++i)
    {
        streams.invStartLifetime[i] = 0.1f;
        streams.agePercent[i] = ages[i] * 10.0f;
    }
    parent->PrepareUpdate(0.1f, 0);
    ParticleSystemState& s = parent->GetState();
    ASSERT_EQ(3, s.birthCount);
    const float step[4] = {0.1f, 0.1f, 0.1f, 0.1f};
    parent->subModule->UpdateBirthEmission(parent->GetMainState(), s, streams, 0, 3, step);

    // The window [0.4, 0.5] of the children's time: 4.7 particles. The first two carry the 0.7 in
    // the particle's accumulators; the third re-estimates its fraction from the age, 47 * 0.5 less
    // its whole part, and so counts 0.5 + 4.7.
    ASSERT_EQ(3, s.subEmitterEventCount);
    const int32_t expected[] = {4, 4, 5};
    for (int32_t k = 0; k < 3; ++k)
    {
        const SubEmitterEvent& event = s.subEmitterEvents[k];
        EXPECT_EQ(k, event.templateIndex);
        EXPECT_EQ(expected[k], event.count) << k;
        EXPECT_EQ(event.count, event.rateCount);
        EXPECT_NEAR(0.5f, event.time, 1e-5f);
    }
    ASSERT_EQ(2, streams.accumulatorCount);
    EXPECT_NEAR(0.7f, streams.emitAccumulator[0][1], 1e-4f);
    EXPECT_NEAR(0.7f, streams.emitAccumulator[1][1], 1e-4f);
    EXPECT_EQ(0.0f, streams.emitAccumulator[0][0]) << "a parent outside the window keeps its fraction";

    // Through the steps of an update the events reach the children: 0.1 s more of the window
    // gives each about 4.7 more (the first two also finish the 0.7 carried).
    s.subEmitterEventCount = 0;
    parent->FinishUpdate();
    parent->UpdateStep(0.1f, 0);
    for (ParticleSystem* child : children)
    {
        const uint32_t got = child->GetStreams().GetParticleCount();
        EXPECT_TRUE(got == 4u || got == 5u) << got;
        EXPECT_TRUE(child->IsInLiveList());
    }
}

TEST_F(SubEmitterTest, ABurstCountIsDrawnBetweenItsEnds)
{
    // min 2 max 5: 2 to 5; min 5 max 2: the reversed range from 5 down to 4; equal ends no draw.
    struct Case
    {
        int32_t min, max, low, high;
    };
    const Case cases[] = {{2, 5, 2, 5}, {5, 2, 4, 5}, {3, 3, 3, 3}};
    for (const Case& c : cases)
    {
        ParticleSystem* parent = NewQuietSystem();
        ParticleSystem* child = NewChild(c.min, c.max);
        AddSubEmitter(*parent, *child, kCollision);
        parent->Play(false);
        Place(*parent, 1, Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0.0f);
        parent->PrepareUpdate(0.1f, 0);
        ParticleSystemState& s = parent->GetState();
        EmissionState e;
        e.random.SetSeed(7);
        std::vector<int32_t> seen;
        for (int k = 0; k < 40 && s.subEmitterEventCount < s.subEmitterEventCapacity; ++k)
            QueueSubEmitterEvent(&e, &s.collisionTemplates[0], parent->GetMainState(), s, parent->GetStreams(),
                                 kCollision, 0, 0, 0.0001f, 0.0001f, 1.0f);
        ASSERT_GT(s.subEmitterEventCount, 0);
        int32_t lowest = INT32_MAX, highest = INT32_MIN;
        for (int32_t i = 0; i < s.subEmitterEventCount; ++i)
        {
            lowest = std::min(lowest, s.subEmitterEvents[i].count);
            highest = std::max(highest, s.subEmitterEvents[i].count);
        }
        EXPECT_EQ(c.low, lowest) << c.min << ".." << c.max;
        EXPECT_EQ(c.high, highest) << c.min << ".." << c.max;
        s.subEmitterEventCount = 0;
        parent->FinishUpdate();
    }
}

TEST_F(SubEmitterTest, DyingParticlesStartTheirDeathSubEmittersAtTheFinish)
{
    // A local-space parent moved to (10, 0, 0) whose particles at (1, 0, 0) die in this step.
    ParticleSystem* parent = NewQuietSystem(Vector3f(10, 0, 0));
    parent->GetMainState().moveWithTransform = kSimulationSpaceLocal;
    ParticleSystem* inheriting = NewChild(3, 3);
    ParticleSystem* plain = NewChild(2, 2);
    // The children's own rates never fire: they emit only for their parent.
    inheriting->emissionModule.data.rateOverTime.SetScalar(1000.0f);
    AddSubEmitter(*parent, *inheriting, kDeath, 1);
    AddSubEmitter(*parent, *plain, kDeath, 0);
    parent->Play(false);
    Place(*parent, 2, Vector3f(1, 0, 0), Vector3f(0, 0, 0), 99.0f);
    ASSERT_FALSE(inheriting->IsInLiveList());

    parent->UpdateStep(0.05f, 0);
    EXPECT_EQ(0u, parent->GetStreams().GetParticleCount());
    ParticleStreams& got = inheriting->GetStreams();
    ASSERT_EQ(6u, got.GetParticleCount());
    EXPECT_EQ(4u, plain->GetStreams().GetParticleCount());
    for (uint32_t i = 0; i < got.GetParticleCount(); ++i)
    {
        EXPECT_FLOAT_EQ(11.0f, got.position.x[i]) << "a world-space child is born where the parent died";
        EXPECT_EQ(ColorRGBA32(255, 0, 0, 255).GetUInt32(), got.color[i]) << "the parent's colour is inherited";
        // They died in the first of the two sub-steps of 0.025 s and waited the second: one fixed
        // step of 0.02 s catches them up.
        EXPECT_NEAR(2.0f, got.agePercent[i], 1e-4f) << "aged by the time the event waited";
    }
    EXPECT_EQ(0xFFFFFFFFu, plain->GetStreams().color[0]);
    // The children play without emitting by themselves.
    EXPECT_TRUE(inheriting->IsInLiveList());
    EXPECT_TRUE(inheriting->GetState().stopped);
    EXPECT_EQ(1, inheriting->GetState().playState);
    inheriting->UpdateStep(0.05f, 0);
    EXPECT_EQ(6u, got.GetParticleCount());
    EXPECT_NEAR(7.0f, got.agePercent[0], 1e-4f);
    EXPECT_EQ(nullptr, parent->GetState().subEmitterEvents);
}

TEST_F(SubEmitterTest, ADeathBurstOfThreeInheritsColourSizeAndRotation)
{
    // Two world-space parents dying at different points; the child's burst of 3 at each.
    ParticleSystem* parent = NewQuietSystem();
    parent->GetMainState().moveWithTransform = kSimulationSpaceWorld;
    ParticleSystem* child = NewChild(3, 3);
    child->initialModule->startSize.SetScalar(2.0f);
    child->initialModule->startRotation.SetScalar(0.25f);
    AddSubEmitter(*parent, *child, kDeath, 7);
    parent->Play(false);
    Place(*parent, 2, Vector3f(4, 5, 6), Vector3f(0, 0, 0), 99.5f);
    parent->GetStreams().position.x[1] = -4.0f;
    parent->UpdateStep(0.05f, 0);
    EXPECT_EQ(0u, parent->GetStreams().GetParticleCount());
    const ParticleStreams& got = child->GetStreams();
    ASSERT_EQ(6u, got.GetParticleCount());
    int atFirst = 0, atSecond = 0;
    for (uint32_t i = 0; i < 6; ++i)
    {
        // The shape is off: each is born where its parent died and moves on from there.
        const float x = got.position.x[i];
        atFirst += std::fabs(x - 4.0f) < 0.2f;
        atSecond += std::fabs(x + 4.0f) < 0.2f;
        EXPECT_EQ(ColorRGBA32(255, 0, 0, 255).GetUInt32(), got.color[i]) << "white start colour times the parent's";
        EXPECT_FLOAT_EQ(6.0f, got.size.x[i]) << "the start size times the parent's 3";
        EXPECT_FLOAT_EQ(0.75f, got.rotation.z[i]) << "the parent's rotation added to the start rotation";
    }
    EXPECT_EQ(3, atFirst);
    EXPECT_EQ(3, atSecond);
}

TEST_F(SubEmitterTest, TheUpdaterCarriesDeathEventsFromTheJobsToTheSubEmitters)
{
    for (int workers : {0, 4})
    {
        if (workers > 0)
            CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", workers);
        ScopedFrameClock clock(1.0f);
        clock.Frame();
        // Eight parents that die in this frame, each asking the child for two particles.
        ParticleSystem* parent = NewQuietSystem(Vector3f(0, 3, 0));
        ParticleSystem* child = NewChild(2, 2);
        AddSubEmitter(*parent, *child, kDeath);
        parent->GetMainState().moveWithTransform = kSimulationSpaceWorld;
        parent->Play(false);
        Place(*parent, 8, Vector3f(0, 3, 0), Vector3f(0, 0, 0), 99.9f);
        ASSERT_TRUE(parent->IsInLiveList());

        UpdateAllParticleSystems();
        SyncParticleSystemJobs(true);
        EXPECT_EQ(0u, parent->GetStreams().GetParticleCount()) << workers;
        ASSERT_EQ(16u, child->GetStreams().GetParticleCount()) << workers;
        EXPECT_FLOAT_EQ(3.0f, child->GetStreams().position.y[15]);
        EXPECT_TRUE(child->IsInLiveList());
        EXPECT_EQ(nullptr, parent->GetState().subEmitterTemplates);

        // The child's particles live their second and go; both systems then leave the list.
        for (int frame = 0; frame < 70; ++frame)
        {
            clock.Frame();
            UpdateAllParticleSystems();
            FinishAllParticleSystems();
        }
        EXPECT_EQ(0u, child->GetStreams().GetParticleCount());
        parent->Stop(0);
        FinishAllParticleSystems();
        EXPECT_FALSE(child->IsInLiveList());
        EXPECT_EQ(0, LiveCount());
        if (workers > 0)
            DestroyMainJobWorkerPool();
    }
}

TEST_F(SubEmitterTest, ASubEmissionLooksAlongTheParentsPathAndCatchesUpOnItsWait)
{
    struct Case
    {
        Vector3f velocity;
        Vector3f direction;
    };
    const Case cases[] = {
        {Vector3f(3, 0, 0), Vector3f(1, 0, 0)},
        {Vector3f(0, -4, 0), Vector3f(0, -1, 0)},
        {Vector3f(0, 0, 2), Vector3f(0, 0, 1)},
        // No travel: the target's own forward.
        {Vector3f(0, 0, 0), Vector3f(0, 0, 1)},
    };
    for (const Case& c : cases)
    {
        ParticleSystem* target = NewChild(0, 0);
        target->initialModule->startSpeed.SetScalar(1.0f);
        SubEmitterEvent event{};
        event.position = Vector3f(1, 2, 3);
        event.velocity = c.velocity;
        event.color = 0xFFFFFFFFu;
        event.size = Vector3f(1, 1, 1);
        event.count = 5;
        event.stepLength = 0.0001f;
        event.time = 0.0001f;
        // Two fixed steps of 0.02 fit the wait.
        event.age = 0.05f;
        EmitSubEmission(*target, event);
        const ParticleStreams& s = target->GetStreams();
        ASSERT_EQ(5u, s.GetParticleCount());
        for (uint32_t i = 0; i < 5; ++i)
        {
            EXPECT_NEAR(c.direction.x, s.velocity.x[i], 1e-5f) << i;
            EXPECT_NEAR(c.direction.y, s.velocity.y[i], 1e-5f) << i;
            EXPECT_NEAR(c.direction.z, s.velocity.z[i], 1e-5f) << i;
            EXPECT_NEAR(1.0f + 0.04f * c.direction.x, s.position.x[i], 1e-4f);
            EXPECT_NEAR(4.0f, s.agePercent[i], 1e-4f);
        }
    }
    // A local-space target keeps the particles in its own space.
    ParticleSystem* local = NewChild(0, 0);
    local->GetMainState().moveWithTransform = kSimulationSpaceLocal;
    Transform* transform = static_cast<Transform*>(local->GetGameObject()->GetTransformComponent());
    transform->SetPosition(Vector3f(0, 10, 0));
    local->UpdateTransformInfo();
    Matrix4x4f::InvertAffine(local->GetState().localToWorld, local->GetState().worldToLocal);
    SubEmitterEvent event{};
    event.position = Vector3f(1, 12, 0);
    event.color = 0xFFFFFFFFu;
    event.size = Vector3f(1, 1, 1);
    event.count = 2;
    EmitSubEmission(*local, event);
    ASSERT_EQ(2u, local->GetStreams().GetParticleCount());
    EXPECT_FLOAT_EQ(2.0f, local->GetStreams().position.y[0]);
    // Nothing to emit leaves the target alone.
    event.count = 0;
    EmitSubEmission(*local, event);
    EXPECT_EQ(2u, local->GetStreams().GetParticleCount());
}

TEST_F(SubEmitterTest, RenderValuesTintAndScaleTheStartValues)
{
    ParticleSystem* system = NewQuietSystem();
    Place(*system, 5, Vector3f(0, 0, 0), Vector3f(5, 0, 0), 50.0f);
    ParticleStreams& s = system->GetStreams();
    for (uint32_t i = 0; i < 5; ++i)
        s.color[i] = ColorRGBA32(255, 200, 100, 255).GetUInt32();
    ParticleGeometryModules modules{};
    modules.color = system->colorModule;
    modules.size = system->sizeModule;
    modules.colorBySpeed = system->colorBySpeedModule;
    modules.sizeBySpeed = system->sizeBySpeedModule;
    uint32_t colors[8];
    float x[8], y[8], z[8];
    const ParticleRenderArrays out{colors, x, y, z};

    // Nothing enabled: the start values.
    ParticleSystem::PrepareRenderData(modules, s, out);
    EXPECT_EQ(ColorRGBA32(255, 200, 100, 255).GetUInt32(), colors[4]);
    EXPECT_EQ(3.0f, x[4]);

    // A constant half-grey tint, rounded per channel.
    ColorModule& color = *system->colorModule;
    color.enabled = true;
    color.gradient.minMaxState = kMinMaxGradientTwoColors;
    color.gradient.minColor = ColorRGBA32(128, 128, 128, 128);
    color.gradient.maxColor = ColorRGBA32(128, 128, 128, 128);
    // Size over lifetime 2, by speed 0.5 at speed 5 of the range 0..10 (a constant curve).
    system->sizeModule->enabled = true;
    system->sizeModule->curve.minMaxState = kMinMaxStateScalar;
    system->sizeModule->curve.SetScalar(2.0f);
    system->sizeBySpeedModule->enabled = true;
    system->sizeBySpeedModule->curve.minMaxState = kMinMaxStateScalar;
    system->sizeBySpeedModule->curve.SetScalar(0.25f);
    ParticleSystem::PrepareRenderData(modules, s, out);
    // 255 * 128 / 255 = 128, 200 * 128 / 255 = 100.39, 100 * 128 / 255 = 50.2.
    EXPECT_EQ(ColorRGBA32(128, 100, 50, 128).GetUInt32(), colors[0]);
    EXPECT_FLOAT_EQ(1.5f, x[0]);
    EXPECT_EQ(ColorRGBA32(255, 200, 100, 255).GetUInt32(), s.color[0]) << "the streams keep the start values";

    // Colour by speed: white at the range's top, black at its bottom; speed 5 of 0..10 is half way.
    color.enabled = false;
    ColorBySpeedModule& bySpeed = *system->colorBySpeedModule;
    bySpeed.enabled = true;
    bySpeed.gradient.minMaxState = kMinMaxGradientTwoColors;
    bySpeed.gradient.minColor = ColorRGBA32(0, 0, 0, 255);
    bySpeed.gradient.maxColor = ColorRGBA32(0, 0, 0, 255);
    bySpeed.range = Vector2f(0.0f, 10.0f);
    ParticleSystem::PrepareRenderData(modules, s, out);
    EXPECT_EQ(ColorRGBA32(0, 0, 0, 255).GetUInt32(), colors[2]);
    // A reversed range from a script still maps without a NaN.
    system->sizeBySpeedModule->range = Vector2f(4.0f, 4.0f);
    ParticleSystem::PrepareRenderData(modules, s, out);
    EXPECT_FLOAT_EQ(1.5f, x[0]);

    // 3D sizes fill y and z too; a device that takes blue first gets red and blue exchanged.
    bySpeed.enabled = false;
    system->sizeBySpeedModule->enabled = false;
    s.Require3DSize();
    for (uint32_t i = 0; i < 5; ++i)
    {
        s.size.y[i] = 4.0f;
        s.size.z[i] = 5.0f;
    }
    GraphicsCaps* caps = GetGraphicsCaps();
    const bool previous = caps->hasBGRAVertexColors;
    caps->hasBGRAVertexColors = true;
    ParticleSystem::PrepareRenderData(modules, s, out);
    caps->hasBGRAVertexColors = previous;
    EXPECT_EQ(ColorRGBA32(100, 200, 255, 255).GetUInt32(), colors[3]);
    EXPECT_FLOAT_EQ(6.0f, x[3]);
    EXPECT_FLOAT_EQ(8.0f, y[3]);
    EXPECT_FLOAT_EQ(10.0f, z[3]);
}

TEST_F(SubEmitterTest, TheTrailTotalCountsTwoVerticesAPointAndFourATrail)
{
    ParticleSystem* system = NewQuietSystem();
    system->trailModule->enabled = true;
    ParticleStreams& s = system->GetStreams();
    s.RequireTrails();
    Place(*system, 4, Vector3f(0, 0, 0), Vector3f(0, 0, 0), 10.0f);
    const uint32_t counts[] = {0, 3, 1, 0};
    for (uint32_t i = 0; i < 4; ++i)
        s.trailCount[i] = counts[i];
    system->FinishUpdate();
    EXPECT_EQ((2u * 3 + 4) + (2u * 1 + 4), system->trailModule->vertexTotal);
}

// Bodies as the physics modules would report them: kinematic or moving at a set velocity.
class FakeBodies final : public PhysicsInterface, public Physics2DInterface
{
public:
    bool kinematic = false;
    Vector3f velocity{1.0f, 2.0f, 3.0f};

    PhysicsMeshShape* CreateKitMeshFromMesh(Mesh&, bool, bool, const Matrix4x4f&, int32_t, float) override { return nullptr; }
    bool CookMeshToBytes(Mesh&, bool, bool, bool, dynamic_array<uint8_t>&) override { return false; }
    void ReleaseKitTriangleMesh(PhysicsMeshShape*) override {}
    void ReleaseKitConvexMesh(PhysicsMeshShape*) override {}
    PhysicsMeshShape* CreateKitMeshFromBytes(bool, const void*, uint32_t) override { return nullptr; }
    bool IsRigidbodyKinematic(const Component&) override { return kinematic; }
    void GetRigidbodyVelocity(const Component&, float out[3]) override
    {
        out[0] = velocity.x;
        out[1] = velocity.y;
        out[2] = velocity.z;
    }

    void Simulate() override {}
    void Interpolate() override {}
    bool GetRayIntersectionHit(const Ray&, float, uint32_t, RaycastHit2D&) override { return false; }
    GameObject* GetHitGameObject(const RaycastHit2D&) override { return nullptr; }
    int32_t GetCollidersFromInstanceIDs(const int32_t*, int32_t, Collider2D**) override { return 0; }
    Vector2f GetRigidbodyVelocity(const Rigidbody2D&) override { return Vector2f(velocity.x, velocity.y); }
    bool IsRigidbodyKinematic(const Rigidbody2D&) override { return kinematic; }
};

TEST_F(SubEmitterTest, AWorldSpaceEmitterOnAMovingBodyTakesItsVelocity)
{
    FakeBodies bodies;
    PhysicsInterface* previous3D = GetPhysicsInterface();
    Physics2DInterface* previous2D = GetPhysics2DInterface();
    SetPhysicsInterface(&bodies);
    SetPhysics2DInterface(&bodies);
    for (const ClassRecord* bodyClass : {&g_RigidbodyClassRecord, &g_Rigidbody2DClassRecord})
    {
        ParticleSystem* system = NewQuietSystem(Vector3f(4, 5, 6));
        system->GetMainState().moveWithTransform = kSimulationSpaceWorld;
        Object* body = Object::CreateByFactory(bodyClass, 0, kMemBaseObject, kCreateAndRegister);
        ASSERT_NE(nullptr, body);
        system->GetGameObject()->AppendComponentPair(*static_cast<Component*>(body));
        const bool flat = bodyClass == &g_Rigidbody2DClassRecord;
        ParticleSystemState& s = system->GetState();

        bodies.kinematic = false;
        system->UpdateBodyVelocity();
        EXPECT_TRUE(s.hasBodyVelocity);
        EXPECT_EQ(flat ? Vector3f(1, 2, 0) : Vector3f(1, 2, 3), s.bodyVelocity);
        EXPECT_EQ(Vector3f(4, 5, 6), s.bodyPosition);
        EXPECT_EQ(Vector3f(4, 5, 6), s.previousBodyPosition) << "the first step starts where the body is";
        s.firstStep = false;
        static_cast<Transform*>(system->GetGameObject()->GetTransformComponent())->SetPosition(Vector3f(4, 5, 7));
        system->UpdateBodyVelocity();
        EXPECT_EQ(Vector3f(4, 5, 6), s.previousBodyPosition);
        EXPECT_EQ(Vector3f(4, 5, 7), s.bodyPosition);

        // A kinematic body, a local-space system or no physics module: the transform alone.
        bodies.kinematic = true;
        system->UpdateBodyVelocity();
        EXPECT_FALSE(s.hasBodyVelocity);
        bodies.kinematic = false;
        system->GetMainState().moveWithTransform = kSimulationSpaceLocal;
        system->UpdateBodyVelocity();
        EXPECT_FALSE(s.hasBodyVelocity);
        system->GetMainState().moveWithTransform = kSimulationSpaceWorld;
        SetPhysicsInterface(nullptr);
        SetPhysics2DInterface(nullptr);
        system->UpdateBodyVelocity();
        EXPECT_FALSE(s.hasBodyVelocity);
        SetPhysicsInterface(&bodies);
        SetPhysics2DInterface(&bodies);
    }
    // Without a body the emitter's own motion counts.
    ParticleSystem* plain = NewQuietSystem();
    plain->GetMainState().moveWithTransform = kSimulationSpaceWorld;
    plain->UpdateBodyVelocity();
    EXPECT_FALSE(plain->GetState().hasBodyVelocity);
    SetPhysicsInterface(previous3D);
    SetPhysics2DInterface(previous2D);
}

TEST(ParticleModuleMath, SpeedRangesAndSpaceRotations)
{
    float scale = 0.0f, offset = 0.0f;
    SpeedRangeToScaleOffset(2.0f, 4.0f, scale, offset);
    EXPECT_FLOAT_EQ(0.0f, 2.0f * scale + offset);
    EXPECT_FLOAT_EQ(1.0f, 4.0f * scale + offset);
    // A stored range maps speeds into 0..1, an empty one as the narrowest valid range.
    StoredSpeedRangeToScaleOffset(Vector2f(0.0f, 10.0f), scale, offset);
    // The speed is the length over all three axes, whichever carries it.
    const float speeds[3][3] = {{3.0f, 4.0f, 0.0f}, {0.0f, 3.0f, 4.0f}, {4.0f, 0.0f, 3.0f}};
    for (const auto& v : speeds)
        EXPECT_FLOAT_EQ(0.5f, SpeedFraction(v[0], v[1], v[2], scale, offset)) << v[0] << " " << v[1] << " " << v[2];
    EXPECT_EQ(1.0f, SpeedFraction(20.0f, 0.0f, 0.0f, scale, offset));
    EXPECT_EQ(0.0f, SpeedFraction(std::nanf(""), 0.0f, 0.0f, scale, offset));
    StoredSpeedRangeToScaleOffset(Vector2f(4.0f, 4.0f), scale, offset);
    EXPECT_EQ(0.0f, SpeedFraction(4.0f, 0.0f, 0.0f, scale, offset));
    EXPECT_EQ(1.0f, SpeedFraction(4.01f, 0.0f, 0.0f, scale, offset));
    StoredSpeedRangeToScaleOffset(Vector2f(5.0f, 1.0f), scale, offset);
    EXPECT_TRUE(std::isfinite(scale) && std::isfinite(offset));

    Matrix4x4f a, b;
    a.MakeScale(Vector3f(2, 2, 2));
    b.MakeScale(Vector3f(3, 3, 3));
    Matrix3x3f there, back;
    SelectSpaceRotation(true, true, a, b, there, back);
    EXPECT_EQ(1.0f, there.Get(0, 0));
    EXPECT_EQ(1.0f, back.Get(0, 0));
    SelectSpaceRotation(true, false, a, b, there, back);
    EXPECT_EQ(2.0f, there.Get(0, 0));
    EXPECT_EQ(3.0f, back.Get(0, 0));
    SelectSpaceRotation(false, true, a, b, there, back);
    EXPECT_EQ(3.0f, there.Get(0, 0));
    EXPECT_EQ(2.0f, back.Get(0, 0));
}
} // namespace
