// The emitter base and the frame driver: timed emission (continuous with its carried fraction,
// one-shot bursts, the limits and the stored bad values), the order of the companions, the
// active-emitter list and its walk, and the module's registration and hooks.

#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/ParticlesLegacy/Testing/LegacyParticleTestFixtures.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Startup/GlobalCallbacks.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class ParticleEmitterTest : public LegacyParticleTest
{
protected:
    EllipsoidParticleEmitter* NewEmitter(float emission, float energy, bool oneShot)
    {
        GameObject* gameObject = NewQuietEmitter("Emitter");
        EllipsoidParticleEmitter* emitter = EllipsoidOf(*gameObject);
        emitter->minEmission = emitter->maxEmission = emission;
        emitter->minEnergy = emitter->maxEnergy = energy;
        emitter->m_OneShot = oneShot;
        return emitter;
    }
};

TEST_F(ParticleEmitterTest, ContinuousRate50At16MillisecondsEmitsNothingFirstThenOneCarryingTheFraction)
{
    EllipsoidParticleEmitter* emitter = NewEmitter(50.0f, 3.0f, false);
    emitter->UpdateEmitter(0.016f);
    EXPECT_EQ(0u, emitter->GetParticles().size());
    emitter->UpdateEmitter(0.016f);
    EXPECT_EQ(1u, emitter->GetParticles().size());
    // 50 * 3 + 0.99999994 reserved ahead.
    EXPECT_EQ(151u, emitter->GetParticles().capacity());
}

TEST_F(ParticleEmitterTest, TimedEmissionAloneKeepsAtMostTheLimitAlive)
{
    EllipsoidParticleEmitter* emitter = NewEmitter(10.0f, 1.0f, false);
    for (int frame = 0; frame < 40; ++frame)
        emitter->UpdateEmitter(0.25f);
    EXPECT_EQ(11u, emitter->GetParticles().capacity());
    EXPECT_EQ(11u, emitter->GetParticles().size());
}

TEST_F(ParticleEmitterTest, OneShotBurstsAreRoundedCappedAtTheLimitAndWaitForAnEmptyArray)
{
    struct Case
    {
        float emission;
        size_t burst;
    };
    for (const Case c : {Case{20.5f, 21}, Case{20.4f, 20}, Case{1e9f, 16250}, Case{0.4f, 0}})
    {
        EllipsoidParticleEmitter* emitter = NewEmitter(c.emission, 5.0f, true);
        emitter->UpdateEmitter(0.1f);
        EXPECT_EQ(c.burst, emitter->GetParticles().size()) << c.emission;
        emitter->UpdateEmitter(0.1f);
        EXPECT_EQ(c.burst, emitter->GetParticles().size()) << "no second burst while particles live";
    }
}

TEST_F(ParticleEmitterTest, StoredNegativeOrNaNEmissionAndEnergyEmitNothing)
{
    for (const float bad : {-5.0f, NAN, -INFINITY})
    {
        for (const bool oneShot : {false, true})
        {
            EllipsoidParticleEmitter* emitter = NewEmitter(bad, bad, oneShot);
            for (int frame = 0; frame < 3; ++frame)
                emitter->UpdateEmitter(0.5f);
            EXPECT_EQ(0u, emitter->GetParticles().size());
        }
    }
    // Energy alone bad: the rate is fine, the limit is 0 in continuous mode.
    EllipsoidParticleEmitter* emitter = NewEmitter(50.0f, NAN, false);
    emitter->UpdateEmitter(1.0f);
    EXPECT_EQ(0u, emitter->GetParticles().size());
    // A negative limit reserves nothing: it never reaches an unsigned conversion.
    for (const float energy : {5.0f, NAN})
    {
        EllipsoidParticleEmitter* negative = NewEmitter(-5.0f, energy, false);
        negative->maxEnergy = 5.0f;
        negative->UpdateEmitter(1.0f);
        EXPECT_EQ(0u, negative->GetParticles().capacity());
    }
}

TEST_F(ParticleEmitterTest, ADisabledEmitterNeitherEmitsNorAges)
{
    GameObject* gameObject = NewQuietEmitter("Disabled", {12});
    ParticleEmitter* emitter = EmitterOf(*gameObject);
    emitter->Emit(Vector3f(1, 2, 3), Vector3f(1, 0, 0), 1.0f, 5.0f, ColorRGBA32(1, 2, 3, 4), 0.0f, 0.0f);
    emitter->minEmission = emitter->maxEmission = 100.0f;
    emitter->SetEnabled(false);
    emitter->UpdateEmitter(0.5f);
    ASSERT_EQ(1u, emitter->GetParticles().size());
    EXPECT_EQ(5.0f, emitter->GetParticles()[0].energy);
    EXPECT_EQ(Vector3f(1, 2, 3), emitter->GetParticles()[0].position);
    emitter->SetEnabled(true);
    emitter->UpdateEmitter(0.5f);
    EXPECT_EQ(4.5f, emitter->GetParticles()[0].energy);
}

TEST_F(ParticleEmitterTest, OneParticleEmissionIntoAFullArrayChangesNeitherArrayNorBounds)
{
    EllipsoidParticleEmitter* emitter = NewEmitter(1e9f, 5.0f, true);
    emitter->UpdateEmitter(0.1f);
    ASSERT_EQ(16250u, emitter->GetParticles().size());
    const ParticleEmitterInfo before = emitter->GetInfo();
    emitter->Emit(Vector3f(1000, 1000, 1000), Vector3f(0, 0, 0), 1.0f, 1.0f, ColorRGBA32(0, 0, 0, 0), 0.0f, 0.0f);
    emitter->Emit(100, 1.0f);
    EXPECT_EQ(16250u, emitter->GetParticles().size());
    EXPECT_EQ(before.boundsMax, emitter->GetInfo().boundsMax);
}

TEST_F(ParticleEmitterTest, EmitterVelocityComesFromMovementButNotAcrossSwitchingEmissionOn)
{
    EllipsoidParticleEmitter* emitter = NewEmitter(0.0f, 5.0f, false);
    emitter->emitterVelocityScale = 1.0f;
    Transform* transform = emitter->GetTransform();
    emitter->Emit(1, 1.0f);
    transform->SetPosition(Vector3f(10, 0, 0));
    emitter->SetEmit(false);
    emitter->SetEmit(true);
    emitter->UpdateEmitter(0.5f);
    emitter->Emit(1, 2.0f);
    EXPECT_EQ(Vector3f(0, 0, 0), emitter->GetParticles()[1].velocity);

    // Moving while emitting: (10 - 0) * 2 * 1 along x.
    transform->SetPosition(Vector3f(20, 0, 0));
    emitter->UpdateEmitter(0.5f);
    emitter->Emit(1, 2.0f);
    EXPECT_EQ(Vector3f(20, 0, 0), emitter->GetParticles()[2].velocity);
}

TEST_F(ParticleEmitterTest, TheWalkHonoursTheDeltaBoundThePlayingFlagAndListMembership)
{
    GameObject* first = NewQuietEmitter("First", {12});
    GameObject* second = NewQuietEmitter("Second", {12});
    ASSERT_EQ(2u, GetActiveParticleEmitterCount());
    EXPECT_EQ(EmitterOf(*first), GetActiveParticleEmitter(0));
    for (GameObject* gameObject : {first, second})
        EmitterOf(*gameObject)->Emit(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1.0f, 1.0f, ColorRGBA32(0, 0, 0, 0), 0, 0);
    UpdateAllParticleEmitters(0.00009f, true);
    UpdateAllParticleEmitters(0.5f, false);
    EXPECT_EQ(1.0f, EmitterOf(*first)->GetParticles()[0].energy);
    UpdateAllParticleEmitters(0.0001f, true);
    EXPECT_EQ(1.0f - 0.0001f, EmitterOf(*first)->GetParticles()[0].energy);
    EXPECT_EQ(1.0f - 0.0001f, EmitterOf(*second)->GetParticles()[0].energy);

    // A deactivated game object takes its emitter out of the walk; the particles stay.
    first->Deactivate(0);
    EXPECT_EQ(1u, GetActiveParticleEmitterCount());
    UpdateAllParticleEmitters(0.25f, true);
    EXPECT_EQ(1.0f - 0.0001f, EmitterOf(*first)->GetParticles()[0].energy);
    EXPECT_EQ(1.0f - 0.0001f - 0.25f, EmitterOf(*second)->GetParticles()[0].energy);
}

// The module registers once per process: the checks run in a child.
TEST_F(ParticleEmitterTest, ModuleRegistersSixClassesThenBindingsUpdateInstallAndCleanupOnce)
{
    RunChecksInChildProcess([] {
        GlobalCallbacks& callbacks = GetGlobalCallbacks();
        const uint32_t bindings = callbacks.moduleRegisterBindings.GetCount();
        const uint32_t initialize = callbacks.moduleInitialize.GetCount();
        const uint32_t cleanup = callbacks.moduleCleanup.GetCount();
        RegisterLegacyParticleModule();
        RegisterLegacyParticleModule();
        EXPECT_EQ(bindings + 1, callbacks.moduleRegisterBindings.GetCount());
        EXPECT_EQ(initialize + 1, callbacks.moduleInitialize.GetCount());
        EXPECT_EQ(cleanup + 1, callbacks.moduleCleanup.GetCount());
        EXPECT_TRUE(callbacks.moduleInitialize.IsRegistered(&InstallLegacyParticleUpdate));
        struct Expected
        {
            int32_t id;
            const char* name;
            bool isAbstract;
        };
        for (const Expected e :
             {Expected{12, "ParticleAnimator", false}, Expected{15, "EllipsoidParticleEmitter", false},
              Expected{26, "ParticleRenderer", false}, Expected{76, "WorldParticleCollider", false},
              Expected{87, "MeshParticleEmitter", false}, Expected{88, "ParticleEmitter", true}})
        {
            const ClassRecord* record = FindClassByID(e.id);
            ASSERT_NE(nullptr, record) << e.id;
            EXPECT_STREQ(e.name, record->className);
            EXPECT_EQ(e.isAbstract, record->isAbstract);
        }
        EXPECT_TRUE(g_EllipsoidParticleEmitterClassRecord.IsDerivedFrom(g_ParticleEmitterClassRecord));
        EXPECT_TRUE(g_ParticleRendererClassRecord.IsDerivedFrom(g_RendererClassRecord));
    });
}

TEST_F(ParticleEmitterTest, InstalledUpdateRunsAtPosition70AndOnceMoreWhenASceneLoadCompletes)
{
    TimeManager* time =
        static_cast<TimeManager*>(Object::CreateByFactory(&g_TimeManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, time);
    time->Reset();
        time->ResetTime(true);
    time->Update();
    Object* previousTime = GetGlobalManager(kTimeManagerSlot);
    SetGlobalManager(kTimeManagerSlot, time);
    const float dt = time->GetDeltaTime();
    ASSERT_GT(dt, 0.0001f);

    GameObject* gameObject = NewQuietEmitter("Looped", {12});
    ParticleEmitter* emitter = EmitterOf(*gameObject);
    emitter->Emit(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1.0f, 2.0f, ColorRGBA32(0, 0, 0, 0), 0, 0);

    InstallLegacyParticleUpdate();
    ASSERT_EQ(&LegacyParticleUpdateHook, g_PlayerLoopHooks.positions[kLegacyParticlePlayerLoopPosition - 1]);
    // One frame with a completed scene load: the loader's list, then the loop's position 70.
    GetEngineCallbackLists().beforeAssetGarbageCollect.Invoke();
    g_PlayerLoopHooks.positions[kLegacyParticlePlayerLoopPosition - 1]();
    EXPECT_EQ(2.0f - dt - dt, emitter->GetParticles()[0].energy);

    GetEngineCallbackLists().beforeAssetGarbageCollect.Unregister(&LegacyParticleSceneLoadedUpdate);
    SetPlayerLoopHook(kLegacyParticlePlayerLoopPosition, nullptr);
    SetGlobalManager(kTimeManagerSlot, previousTime);
    DestroyObjectNow(time);
}
} // namespace
