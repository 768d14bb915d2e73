#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/ParticleSystem/Modules/CollisionModule.h"
#include "Runtime/ParticleSystem/Modules/InheritVelocityModule.h"
#include "Runtime/ParticleSystem/Modules/InitialModule.h"
#include "Runtime/ParticleSystem/Modules/LightsModule.h"
#include "Runtime/ParticleSystem/Modules/RotationBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/RotationModule.h"
#include "Runtime/ParticleSystem/Modules/SizeBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/SizeModule.h"
#include "Runtime/ParticleSystem/SubModule.h"
#include "Runtime/ParticleSystem/Modules/TrailModule.h"
#include "Runtime/ParticleSystem/Modules/TriggerModule.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/Core/Testing/RefusedBlocks.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdate.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdater.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/ParticleSystem/Testing/ParticleSystemTestFixture.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Camera/SceneCulling/RendererBase.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/Startup/GlobalCallbacks.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr const char* kPrecisionMessage =
    "Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is likely a too large value.";

// n particles at the origin moving along +x at speed, living lifetime seconds, none aged yet.
void PlaceParticles(ParticleSystem& system, uint32_t n, float lifetime, float speed, bool withTrails = false)
{
    ParticleStreams& s = system.GetStreams();
    if (withTrails)
        s.RequireTrails();
    s.Reserve(32);
    s.Resize(n);
    for (uint32_t i = 0; i < n; ++i)
    {
        s.position.x[i] = s.position.y[i] = s.position.z[i] = 0.0f;
        s.velocity.x[i] = speed;
        s.velocity.y[i] = s.velocity.z[i] = 0.0f;
        s.animatedVelocity.x[i] = s.animatedVelocity.y[i] = s.animatedVelocity.z[i] = 0.0f;
        s.agePercent[i] = 0.0f;
        s.invStartLifetime[i] = 1.0f / lifetime;
        if (withTrails)
        {
            // One point that outlives every test, so that the trail keeps a dead particle.
            s.trailStart[i] = 0;
            s.trailHead[i] = 0;
            s.trailCount[i] = 1;
            s.trailPoints[size_t(i) * s.trailLength] = ParticleTrailPoint{0.0f, 0.0f, 0.0f, 1e30f};
        }
    }
}

// Refuses the particle storage's blocks of a stream of more than g_GrantedParticles particles, as a
// machine out of memory would; other labels and smaller blocks are granted.
uint32_t g_GrantedParticles = 0;
bool RefuseStreamsPastTheGranted(size_t size, MemoryLabel label)
{
    return label == kMemDynamicArray && size > g_GrantedParticles * sizeof(float);
}

class ParticlePlaybackTest : public ParticleSystemTest
{
public:
    typedef std::function<ParticleSystem*()> SystemMaker;

protected:
    // A playing system on an active game object with no emission of its own.
    ParticleSystem* NewPlayingSystem()
    {
        ParticleSystem* system = NewSystem(true);
        system->emissionModule.enabled = false;
        system->Play(false);
        return system;
    }
    // A playing system under the limit, born still, holding five particles whose y is 1 to 5.
    ParticleSystem* NewSystemOfFiveNumbered(int32_t limit)
    {
        ParticleSystem* system = NewPlayingSystem();
        system->initialModule->maxNumParticles = limit;
        system->initialModule->startSpeed.SetScalar(0.0f);
        PlaceParticles(*system, 5, 5.0f, 0.0f);
        ParticleStreams& s = system->GetStreams();
        for (uint32_t i = 0; i < 5; ++i)
            s.position.y[i] = float(i + 1);
        return system;
    }
};

TEST_F(ParticlePlaybackTest, StopPauseAndClearMoveThePlayState)
{
    // Stop letting particles finish keeps playing but ends emission at once.
    ParticleSystem* a = NewPlayingSystem();
    PlaceParticles(*a, 3, 2.0f, 0.0f);
    a->Stop(1);
    EXPECT_TRUE(a->IsPlaying());
    EXPECT_FALSE(a->IsEmitting());
    EXPECT_TRUE(a->IsAlive());
    EXPECT_EQ(3u, a->GetStreams().GetParticleCount());
    // ...and a later clear of that stopped system ends the play.
    a->Clear();
    EXPECT_TRUE(a->IsStopped());
    EXPECT_FALSE(a->IsAlive());

    // Without particles there is nothing to finish: the same as Stop(0).
    ParticleSystem* b = NewPlayingSystem();
    b->Stop(1);
    EXPECT_TRUE(b->IsStopped());
    EXPECT_FALSE(b->IsInLiveList() && b->IsPlaying());

    // Clear on a playing system keeps it playing, empty.
    ParticleSystem* c = NewPlayingSystem();
    PlaceParticles(*c, 5, 2.0f, 0.0f);
    c->Clear();
    EXPECT_TRUE(c->IsPlaying());
    EXPECT_EQ(0u, c->GetStreams().GetParticleCount());

    // Pause then Play resumes: the clock and the drawn seed stay, the system rejoins the list.
    ParticleSystem* d = NewPlayingSystem();
    d->UpdateStep(0.25f, 0);
    const float time = d->GetState().time;
    const int32_t seed = d->GetMainState().randomSeed;
    d->Pause();
    EXPECT_TRUE(d->IsPaused());
    EXPECT_FALSE(d->IsInLiveList());
    d->Play(false);
    EXPECT_TRUE(d->IsPlaying());
    EXPECT_TRUE(d->IsInLiveList());
    EXPECT_FLOAT_EQ(0.25f, time);
    EXPECT_EQ(time, d->GetState().time);
    EXPECT_EQ(seed, d->GetMainState().randomSeed);
    // A stop makes the next Play a full restart with a fresh seed and clock.
    d->Stop(0);
    d->Play(false);
    EXPECT_EQ(0.0f, d->GetState().time);
    EXPECT_NE(seed, d->GetMainState().randomSeed);
}

TEST_F(ParticlePlaybackTest, SimulateEndsPausedOrStoppedAndIgnoresSpansThatAreNotFinite)
{
    LogCapture log;
    // Beyond a non-looping system's whole life: stopped and empty, no message.
    ParticleSystem* over = NewSystem(true);
    over->GetMainState().looping = false;
    over->GetMainState().lengthInSec = 1.0f;
    over->initialModule->startLifetime.SetScalar(2.0f);
    over->Simulate(3.5f, 2);
    EXPECT_TRUE(over->IsStopped());
    EXPECT_FALSE(over->IsAlive());
    EXPECT_TRUE(log.Entries().empty());

    // A span of 0 with a restart leaves the system paused.
    ParticleSystem* zero = NewSystem(true);
    zero->Simulate(0.0f, 2);
    EXPECT_TRUE(zero->IsPaused());
    EXPECT_FALSE(zero->IsInLiveList());

    // Inside the start delay the delay counts down and nothing else runs.
    ParticleSystem* delayed = NewSystem(true);
    delayed->GetMainState().looping = false;
    delayed->GetMainState().startDelay.SetScalar(2.0f);
    delayed->Simulate(0.5f, 2);
    EXPECT_FLOAT_EQ(1.5f, delayed->GetState().delayRemaining);
    EXPECT_EQ(0.0f, delayed->GetState().time);
    EXPECT_TRUE(delayed->IsPaused());

    // Spans from scripts that are not finite simulate nothing; a finite one after them still does.
    ParticleSystem* playing = NewPlayingSystem();
    PlaceParticles(*playing, 4, 10.0f, 1.0f);
    for (float t : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()})
    {
        playing->Simulate(t, 0);
        EXPECT_EQ(0.0f, playing->GetState().time) << t;
        EXPECT_EQ(0.0f, playing->GetStreams().position.x[0]) << t;
        EXPECT_TRUE(playing->IsPlaying()) << t;
    }
    playing->Simulate(0.02f, 0);
    EXPECT_FLOAT_EQ(0.02f, playing->GetState().time);
    EXPECT_TRUE(playing->IsPaused());
}

TEST_F(ParticlePlaybackTest, PrewarmThatCannotAdvanceTheClockLogsOnceAndStops)
{
    // Stored data bypasses the duration's repair, and start lifetimes are not bounded: the fixed
    // step no longer moves such a clock, nor can the durations before the span be counted.
    const struct
    {
        const char* name;
        float duration;
        float lifetime;
    } cases[] = {{"a duration of 1e8", 1.0e8f, 5.0f}, {"a lifetime of 3e38", 0.1f, 3.0e38f}};
    for (const auto& c : cases)
    {
        LogCapture log;
        ParticleSystem* system = NewSystem(true);
        system->GetMainState().lengthInSec = c.duration;
        system->GetMainState().prewarm = true;
        system->initialModule->startLifetime.SetScalar(c.lifetime);
        system->Simulate(0.0f, 2);
        EXPECT_EQ(1, log.Count(kPrecisionMessage)) << c.name;
        ASSERT_EQ(1u, log.Entries().size()) << c.name;
        EXPECT_EQ(system->GetInstanceID(), log.Entries()[0].instanceID) << c.name;
        EXPECT_NE(0u, log.Entries()[0].mode & kLogModeError) << c.name;
        EXPECT_TRUE(system->IsStopped()) << c.name;
    }
}

TEST_F(ParticlePlaybackTest, PrewarmSkipsToTheLastLifetimeOfTheSpan)
{
    // A looping 5 s system with 5 s particles asked for 12 s replays the emission of the first 7 s
    // and really simulates only the last 5 (plus what is left of one fixed step).
    ParticleSystem* system = NewPlayingSystem();
    float amount = 0.0f;
    ASSERT_TRUE(system->Prewarm(12.0f, amount));
    EXPECT_GE(amount, 5.0f);
    EXPECT_LT(amount, 5.0f + ParticleFixedTimestep());
    EXPECT_NEAR(2.0f, system->GetState().time, ParticleFixedTimestep());

    // A short span is simulated whole, from the start of the loop.
    ASSERT_TRUE(system->Prewarm(3.0f, amount));
    EXPECT_FLOAT_EQ(3.0f, amount);
    EXPECT_EQ(0.0f, system->GetState().time);

    // A slower system needs more frame time for the same simulated span.
    system->GetMainState().simulationSpeed = 0.5f;
    ASSERT_TRUE(system->Prewarm(3.0f, amount));
    EXPECT_FLOAT_EQ(6.0f, amount);
}

TEST_F(ParticlePlaybackTest, SubStepsFollowTheFrameTimeAndCatchUpCoarsely)
{
    // A particle kept alive by its trail stops where it was at the end of the last sub-step in
    // which it was still alive, so its position tells the sub-step lengths.
    struct Case
    {
        float dt;
        uint32_t mode;
        float lifetime;
        float duration;
        float position;
        float tolerance;
    };
    const Case cases[] = {
        {0.1f, 0, 0.06f, 5.0f, 0.05f, 1e-3f},    // four sub-steps of 0.025, none longer than 0.03
        {0.02f, 0, 0.01f, 5.0f, 0.0f, 1e-3f},    // one step: dead at once, never moved
        {0.1f, 1, 0.05f, 5.0f, 0.04f, 1e-3f},    // fixed steps of 0.02
        {12.0f, 0, 1.5f, 5.0f, 1.0f, 1e-3f},     // more than 10 s pending: steps of 1
        {12.0f, 0, 2.3f, 5.0f, 2.2f, 1e-3f},     // then steps of 0.2 while more than 5 s remain
        {12.0f, 0, 1.5f, 0.5f, 1.0f, 1e-3f},     // the coarse step is bounded by the duration
        {12.0f, 0, 20.0f, 0.0f, 12.0f, 0.031f}, // a duration of 0 keeps the fine step and still ends
        {12.0f, 0, 20.0f, std::numeric_limits<float>::quiet_NaN(), 12.0f, 0.031f},
    };
    for (const Case& c : cases)
    {
        ParticleSystem* system = NewPlayingSystem();
        system->GetMainState().lengthInSec = c.duration;
        system->trailModule->enabled = true;
        system->trailModule->dieWithParticles = false;
        PlaceParticles(*system, 1, c.lifetime, 1.0f, true);
        system->UpdateStep(c.dt, c.mode);
        ASSERT_EQ(1u, system->GetStreams().GetParticleCount()) << c.dt << " " << c.lifetime;
        EXPECT_NEAR(c.position, system->GetStreams().position.x[0], c.tolerance) << c.dt << " " << c.lifetime << " " << c.duration;
    }
}

TEST_F(ParticlePlaybackTest, UpdateAgesMovesAndRemovesTheDead)
{
    ParticleSystem* system = NewPlayingSystem();
    ParticleStreams& s = system->GetStreams();
    PlaceParticles(*system, 7, 1.0f, 2.0f);
    // Particles 1, 4 and 6 die in this step; the last living one fills the first hole.
    for (uint32_t i : {1u, 4u, 6u})
        s.agePercent[i] = 99.0f;
    s.position.y[5] = 5.0f;
    system->UpdateStep(0.02f, 0);
    ASSERT_EQ(4u, s.GetParticleCount());
    EXPECT_EQ(5.0f, s.position.y[1]) << "particle 5 moved into the hole at 1";
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(2.0f, s.agePercent[i]);
        EXPECT_FLOAT_EQ(0.04f, s.position.x[i]);
    }

    // Ages stop just above 100, so a particle kept by its trail stays recognisably dead.
    system->trailModule->enabled = true;
    system->trailModule->dieWithParticles = false;
    PlaceParticles(*system, 1, 0.001f, 1.0f, true);
    system->UpdateStep(0.02f, 0);
    ASSERT_EQ(1u, s.GetParticleCount());
    EXPECT_EQ(0x42C80001u, std::bit_cast<uint32_t>(s.agePercent[0]));
    EXPECT_EQ(0.0f, s.velocity.x[0]);

    // Disabling the trail module empties every ring at the next step; the particle then dies.
    s.trailLength = 4;
    system->trailModule->enabled = false;
    system->UpdateStep(0.02f, 0);
    EXPECT_EQ(0u, s.GetParticleCount());

    // A negative simulation speed freezes the system.
    ParticleSystem* frozen = NewPlayingSystem();
    PlaceParticles(*frozen, 2, 1.0f, 1.0f);
    frozen->GetMainState().simulationSpeed = -1.0f;
    frozen->UpdateStep(0.1f, 0);
    EXPECT_EQ(0.0f, frozen->GetState().time);
    EXPECT_EQ(0.0f, frozen->GetStreams().position.x[0]);
    EXPECT_EQ(0.0f, frozen->GetStreams().agePercent[0]);
}

TEST_F(ParticlePlaybackTest, TrailRingsOfADisabledModuleEmpty)
{
    ParticleSystem* system = NewPlayingSystem();
    ParticleStreams& s = system->GetStreams();
    PlaceParticles(*system, 2, 10.0f, 0.0f, true);
    s.trailLength = 8;
    for (uint32_t i = 0; i < 2; ++i)
    {
        s.trailHead[i] = 3;
        s.trailStart[i] = 2;
        s.trailCount[i] = 5;
    }
    system->UpdateStep(0.02f, 0);
    for (uint32_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(7u, s.trailHead[i]);
        EXPECT_EQ(0u, s.trailStart[i]);
        EXPECT_EQ(0u, s.trailCount[i]);
    }
}

TEST_F(ParticlePlaybackTest, ANonLoopingSystemRunsItsCourse)
{
    ParticleSystem* system = NewSystem(true);
    system->emissionModule.enabled = false;
    system->GetMainState().looping = false;
    system->GetMainState().lengthInSec = 1.0f;
    system->Play(false);
    PlaceParticles(*system, 2, 1.5f, 0.0f);
    system->UpdateStep(1.1f, 0);
    // At the duration emission ends, the living particles go on.
    EXPECT_TRUE(system->GetState().stopped);
    EXPECT_TRUE(system->IsPlaying());
    EXPECT_FALSE(system->IsEmitting());
    EXPECT_EQ(2u, system->GetStreams().GetParticleCount());
    system->UpdateStep(1.0f, 0);
    EXPECT_EQ(0u, system->GetStreams().GetParticleCount());
    // The updater's finish ends the play of a stopped system without particles.
    FinishAllParticleSystems();
    EXPECT_TRUE(system->IsStopped());
    EXPECT_FALSE(system->IsAlive());
    EXPECT_FALSE(system->IsInLiveList());
}

TEST_F(ParticlePlaybackTest, SubEmitterChainLifetimeStopsAtACycle)
{
    // a (1 s) -> b (2 s) -> c (3 s) -> a: the chain is 1 + 2 + 3 and does not come round again.
    ParticleSystem* a = NewSystem(false);
    ParticleSystem* b = NewSystem(false);
    ParticleSystem* c = NewSystem(false);
    const float lifetimes[] = {1.0f, 2.0f, 3.0f};
    ParticleSystem* systems[] = {a, b, c};
    for (int i = 0; i < 3; ++i)
    {
        systems[i]->initialModule->startLifetime.SetScalar(lifetimes[i]);
        systems[i]->subModule->enabled = true;
        systems[i]->subModule->AddSubEmitter(systems[(i + 1) % 3], 0, 0);
    }
    EXPECT_FLOAT_EQ(6.0f, SubEmitterChainLifetime(*a, 1.0f));
    // A system naming itself adds nothing.
    c->subModule->subEmitters[0].emitter.instanceID = c->GetInstanceID();
    EXPECT_FLOAT_EQ(6.0f, SubEmitterChainLifetime(*a, 1.0f));
    EXPECT_FLOAT_EQ(0.0f, SubEmitterChainLifetime(*c, 3.0f));
    // Prewarming a's span reaches to the end of the chain.
    float amount = 0.0f;
    a->GetMainState().prewarm = true;
    ASSERT_TRUE(a->Prewarm(0.0f, amount));
    EXPECT_FLOAT_EQ(6.0f, amount);
}
} // namespace

namespace
{
// Out of memory an emission takes only the whole groups of four the storage has room for, and the
// particles already there stay as they were. In a run where large blocks are refused, 10^8 new
// particles ask 400 MB a stream.
TEST_F(ParticlePlaybackTest, AStorageThatCannotGrowTakesOnlyWhatFits)
{
    RunChecksInFreshProcess(
        "refused",
        [this] {
            ASSERT_TRUE(RefuseLargeBlocks());
            const int32_t asked = 100000000;
            ASSERT_GE(size_t(asked) * sizeof(float), kRefusedBlockMargin);
            ParticleSystem* system = NewSystemOfFiveNumbered(2147483647);
            ParticleStreams& s = system->GetStreams();
            const uint32_t capacity = s.GetCapacity();
            ASSERT_EQ(0u, capacity % 32);
            ASSERT_GE(capacity, 32u);

            int32_t count = asked;
            int32_t existing = -1;
            EXPECT_EQ(8, system->AllocateNewParticles(s, &count, existing));
            EXPECT_EQ(5, existing);
            EXPECT_EQ(int32_t(capacity) - 8, count) << "the groups from 8 up to the capacity";
            EXPECT_EQ(capacity, s.GetParticleCount());
            EXPECT_EQ(capacity, s.GetCapacity());
            s.Resize(5);

            system->SpawnImmediate(s, 0.5f, 0.1f, 0, uint32_t(asked), 0.0f);
            ASSERT_EQ(capacity - 3, s.GetParticleCount()) << "5 old and capacity - 8 new";
            EXPECT_EQ(capacity, s.GetCapacity());
            for (uint32_t i = 0; i < 5; ++i)
                EXPECT_EQ(float(i + 1), s.position.y[i]);
            EXPECT_FLOAT_EQ(0.2f, s.invStartLifetime[capacity - 4]);

            // A storage at its capacity takes nothing more and keeps its count.
            s.Resize(capacity);
            count = asked;
            system->AllocateNewParticles(s, &count, existing);
            EXPECT_EQ(0, count);
            EXPECT_EQ(int32_t(capacity), existing);
            EXPECT_EQ(capacity, s.GetParticleCount());
        },
        RefusedBlockEnvironment());
}

// A fast-forward rebuild into a storage that cannot grow keeps, in batch order, the particles its
// capacity holds with the three slots a last group of four writes past them; with its blocks it
// takes every batch whole.
TEST_F(ParticlePlaybackTest, ARebuildIntoAStorageThatCannotGrowKeepsTheFirstBatchesThatFit)
{
    for (const bool refused : {true, false})
    {
        SCOPED_TRACE(refused ? "refused" : "granted");
        ParticleSystem* system = NewPlayingSystem();
        system->initialModule->maxNumParticles = 100000;
        system->initialModule->startLifetime.SetScalar(5.0f);
        PlaceParticles(*system, 0, 5.0f, 0.0f);
        ParticleStreams& s = system->GetStreams();
        const uint32_t capacity = s.GetCapacity();
        ASSERT_EQ(0u, capacity % 32);
        ASSERT_GE(capacity, 32u);
        ASSERT_LT(capacity, 200u);
        ParticleSystemState& state = system->GetState();
        // Two batches born now, every particle alive: 20 and then 200.
        state.emissionBatches.clear();
        for (const uint32_t count : {20u, 200u})
            state.emissionBatches.push_back(EmissionBatch{0.0f, 0.0f, 0.0f, 0.0f, count, count});

        g_GrantedParticles = capacity;
        if (refused)
            SetAllocationFailureInjection(&RefuseStreamsPastTheGranted);
        system->RebuildFromBatches(system->GetMainState(), state, s);
        SetAllocationFailureInjection(nullptr);

        const uint32_t held = refused ? capacity - 3 : 220u;
        EXPECT_EQ(held, s.GetParticleCount());
        ASSERT_EQ(2u, state.emissionBatches.size());
        EXPECT_EQ(20u, state.emissionBatches[0].count);
        EXPECT_EQ(held - 20u, state.emissionBatches[1].count);
        EXPECT_EQ(held - 20u, state.emissionBatches[1].spacedCount);
        EXPECT_FLOAT_EQ(0.2f, s.invStartLifetime[held - 1]);
    }
}

// The bounds step copies the last particle into the slots up to the next multiple of four, growing
// a storage sized to an odd count to hold them; one that cannot grow keeps its particles and its
// capacity and pads nothing it does not have.
TEST_F(ParticlePlaybackTest, BoundsPadTheLastGroupOfFourOnlyInSlotsTheStorageHas)
{
    for (const bool refused : {false, true})
    {
        SCOPED_TRACE(refused ? "refused" : "granted");
        ParticleSystem* system = NewPlayingSystem();
        ParticleStreams& s = system->GetStreams();
        PlaceParticles(*system, 0, 5.0f, 0.0f);
        // One past the capacity: the storage grows to exactly that count.
        const uint32_t count = s.GetCapacity() + 1;
        ASSERT_EQ(1u, count % 4);
        PlaceParticles(*system, count, 5.0f, 0.0f);
        ASSERT_EQ(count, s.GetCapacity());
        s.position.y[count - 1] = 7.0f;

        g_GrantedParticles = count;
        if (refused)
            SetAllocationFailureInjection(&RefuseStreamsPastTheGranted);
        system->UpdateBounds();
        SetAllocationFailureInjection(nullptr);

        EXPECT_EQ(count, s.GetParticleCount());
        EXPECT_EQ(7.0f, s.position.y[count - 1]);
        if (refused)
        {
            EXPECT_EQ(count, s.GetCapacity());
            continue;
        }
        ASSERT_EQ(count + 3, s.GetCapacity());
        for (uint32_t i = count; i < count + 3; ++i)
            EXPECT_EQ(7.0f, s.position.y.data[i]) << i;
    }
}

namespace
{
#if ZANTH_SYSTEM_ALLOCATOR
// Every label comes from the system allocator: the memory manager reports the refused block.
const char kHeapOutOfMemory[] = "Could not allocate memory: System out of memory!\nTrying to allocate: ";
#else
const char kHeapOutOfMemory[] = "DynamicHeapAllocator out of memory - Could not get memory for large allocation";
#endif
const char kGrowthRefused[] = "Particle system could not grow its storage to ";

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}
} // namespace

// A system whose every frame asks for 2 * 10^7 more particles (80 MB a stream) in a run where such
// blocks cannot be had: its first growth fails once (the allocator's tries and report) and is
// warned of once, and the 100 frames after it emit into the room the storage has without asking
// again, a pause and the Play that resumes it included. A new maximum, a clear and a play anew (a
// stop and a Play) each let one growth ask again, and fail once more.
TEST_F(ParticlePlaybackTest, AGrowthThatCannotBeHadIsAskedForOnceUntilTheMaximumChangesOrTheSystemIsClearedOrPlaysAnew)
{
    RunChecksInFreshProcess(
        "refused",
        [this] {
            ASSERT_TRUE(RefuseLargeBlocks());
            ParticleSystem* system = NewSystem(true);
            system->initialModule->maxNumParticles = 2147483647;
            system->initialModule->startLifetime.SetScalar(1000.0f);
            system->initialModule->startSpeed.SetScalar(0.0f);
            system->GetMainState().lengthInSec = 1000.0f;
            system->emissionModule.data.rateOverTime.SetScalar(1e9f);
            ASSERT_GE(size_t(2e7) * sizeof(float), kGrantedBlockBytes);
            system->Play(false);
            ParticleStreams& s = system->GetStreams();
            const float frame = 0.02f;

            ConsoleCapture console;
            LogCapture log;
            const auto failures = [&] { return Occurrences(console.Output(), kHeapOutOfMemory); };
            const auto warnings = [&] {
                size_t count = 0;
                for (const CapturedLogEntry& entry : log.Entries())
                    count += entry.message.rfind(kGrowthRefused, 0) == 0 && (entry.mode & kLogModeWarning) != 0 ? 1 : 0;
                return count;
            };

            system->UpdateStep(frame, 0);
            ASSERT_EQ(1u, failures()) << console.Output();
            ASSERT_EQ(1u, warnings());
            const uint32_t capacity = s.GetCapacity();
            const uint32_t held = s.GetParticleCount();
            EXPECT_GT(held, 0u) << "the room the storage had is used";
            EXPECT_LE(held, capacity);
            for (int i = 0; i < 100; ++i)
            {
                system->UpdateStep(frame, 0);
                if (i == 50)
                {
                    system->Pause();
                    system->Play(false);
                }
            }
            EXPECT_EQ(1u, failures()) << "over 100 frames";
            EXPECT_EQ(1u, warnings());
            EXPECT_EQ(capacity, s.GetCapacity());
            EXPECT_EQ(held, s.GetParticleCount());

            size_t expected = 1;
            const std::function<void()> reopen[] = {
                [&] { system->initialModule->maxNumParticles = 2147483646; },
                [&] { system->Clear(); },
                [&] {
                    system->Stop(1);
                    system->Play(false);
                },
            };
            for (const std::function<void()>& change : reopen)
            {
                ++expected;
                change();
                for (int i = 0; i < 10; ++i)
                    system->UpdateStep(frame, 0);
                EXPECT_EQ(expected, failures()) << expected;
                EXPECT_EQ(expected, warnings()) << expected;
            }
        },
        RefusedBlockEnvironment());
}

TEST_F(ParticlePlaybackTest, AllocationStaysUnderTheParticleLimit)
{
    struct Case
    {
        int32_t existing;
        int32_t limit;
        int32_t count;
        int32_t first;
        int32_t granted;
    };
    const Case cases[] = {
        {5, 8, 10, 8, 3},    // room for 3 below the limit, placed from the next group of four
        {8, 8, 10, 8, 0},    // full
        {10, 8, 4, 12, 0},   // above the limit already (a lowered limit)
        {0, 100, 6, 0, 6},
        {3, 2147483647, 9, 4, 9}, // the largest limit does not wrap
    };
    for (const Case& c : cases)
    {
        ParticleSystem* system = NewPlayingSystem();
        system->initialModule->maxNumParticles = c.limit;
        PlaceParticles(*system, uint32_t(c.existing), 5.0f, 0.0f);
        int32_t count = c.count;
        int32_t existing = -1;
        const int32_t first = system->AllocateNewParticles(system->GetStreams(), &count, existing);
        EXPECT_EQ(c.existing, existing);
        EXPECT_EQ(c.first, first) << c.existing << " " << c.limit;
        EXPECT_EQ(c.granted, count) << c.existing << " " << c.limit;
        EXPECT_EQ(0u, system->GetStreams().GetParticleCount() % 4);
    }

    // Ten into a system three short of its limit creates three, and the old ones stay in place.
    ParticleSystem* system = NewSystemOfFiveNumbered(8);
    ParticleStreams& s = system->GetStreams();
    system->SpawnImmediate(s, 0.5f, 0.1f, 0, 10, 0.0f);
    ASSERT_EQ(8u, s.GetParticleCount());
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(float(i + 1), s.position.y[i]);
    for (uint32_t i = 5; i < 8; ++i)
    {
        EXPECT_EQ(0.0f, s.position.y[i]) << "new particles fill the gap left by the alignment";
        EXPECT_FLOAT_EQ(0.2f, s.invStartLifetime[i]);
    }
}

TEST_F(ParticlePlaybackTest, NewParticlesTakeTheirPartOfTheStep)
{
    // Emitter moving along +x at 1; rate particle k is born (k + accumulator) * interval into the
    // step, burst particles at its end; all lie back along the path over the steps still to come.
    ParticleSystem* system = NewPlayingSystem();
    system->initialModule->startSpeed.SetScalar(0.0f);
    system->initialModule->startLifetime.SetScalar(5.0f);
    ParticleSystemState& state = system->GetState();
    state.emitterVelocity = Vector3f(1.0f, 0.0f, 0.0f);
    state.emissionState.accumulator = 0.0f;
    state.emissionState.interval = 2.0f;
    ParticleStreams& s = system->GetStreams();
    system->SpawnImmediate(s, 0.5f, 0.1f, 2, 3, 1.0f);
    ASSERT_EQ(3u, s.GetParticleCount());
    struct Expected
    {
        float age;
        float x;
    };
    const Expected expected[] = {
        {0.0f, -0.1f},   // born at the end of the step: no partial step, one step still to come
        {2.0f, -0.2f},   // interval 2 clamps to the whole step: aged 0.1 s of 5
        {0.0f, -0.1f},   // a burst particle
    };
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(expected[i].age, s.agePercent[i]) << i;
        EXPECT_FLOAT_EQ(expected[i].x, s.position.x[i]) << i;
    }

    // A partial step longer than the life removes the particle at once.
    system->initialModule->startLifetime.SetScalar(0.01f);
    state.emissionState.interval = 1.0f;
    system->SpawnImmediate(s, 0.5f, 0.1f, 4, 4, 0.0f);
    EXPECT_EQ(4u, s.GetParticleCount()) << "the three rate particles past their life are gone";
}

TEST_F(ParticlePlaybackTest, ABurstSystemLivesItsCourseFrameByFrame)
{
    // Not looping: duration 1, lifetime 2, no speed, one burst of 16 at 0 and no rate.
    ParticleSystem* system = NewSystem(true);
    ParticleSystemMainState& m = system->GetMainState();
    m.looping = false;
    m.lengthInSec = 1.0f;
    system->initialModule->startLifetime.SetScalar(2.0f);
    system->initialModule->startSpeed.SetScalar(0.0f);
    system->initialModule->startSize.SetScalar(0.5f);
    EmissionData& emission = system->emissionModule.data;
    emission.rateOverTime.SetScalar(0.0f);
    emission.m_BurstCount = 1;
    emission.time[0] = 0.0f;
    emission.cnt[0] = emission.cntmax[0] = 16;
    system->Play(false);
    const float frame = 1.0f / 60.0f;
    for (int i = 0; i < 61; ++i)
        system->UpdateStep(frame, 0);
    ParticleStreams& s = system->GetStreams();
    ASSERT_EQ(16u, s.GetParticleCount());
    for (uint32_t i = 0; i < 16; ++i)
    {
        EXPECT_NEAR(50.0f, s.agePercent[i], 0.1f) << i;
        EXPECT_EQ(0.0f, s.position.x[i]);
        EXPECT_FLOAT_EQ(0.5f, s.size.x[i]);
    }
    for (int i = 0; i < 90; ++i)
        system->UpdateStep(frame, 0);
    EXPECT_EQ(0u, s.GetParticleCount());
    FinishAllParticleSystems();
    EXPECT_FALSE(system->IsAlive());
    EXPECT_FALSE(system->IsInLiveList());
}
} // namespace

namespace
{
TEST_F(ParticlePlaybackTest, ACulledSystemCatchesUpWhenSeenAgain)
{
    // Without a time manager now is 0: a start time of -3 means culled for 3 seconds.
    struct Case
    {
        bool looping;
        float duration;
        float time;
        bool playing;
        float timeAfter;
    };
    const Case cases[] = {
        {true, 5.0f, 1.0f, true, 4.0f},    // simulated over the span, then plays on
        {true, 2.0f, 0.5f, true, 1.5f},    // the span wrapped by the duration
        {false, 1.0f, 0.5f, false, 0.5f},  // its particles ran out while unseen: stopped and empty
    };
    for (const Case& c : cases)
    {
        ParticleSystem* system = NewPlayingSystem();
        system->GetMainState().looping = c.looping;
        system->GetMainState().lengthInSec = c.duration;
        system->initialModule->startLifetime.SetScalar(1.0f);
        PlaceParticles(*system, 2, 100.0f, 0.0f);
        ParticleSystemState& state = system->GetState();
        state.time = c.time;
        state.culled = true;
        state.startTime = -3.0;
        system->RemoveFromUpdater();
        system->GetRenderer()->BecameVisible();
        EXPECT_FALSE(state.culled);
        EXPECT_EQ(c.playing, system->IsPlaying()) << c.duration;
        EXPECT_EQ(c.playing, system->IsInLiveList()) << c.duration;
        EXPECT_NEAR(c.timeAfter, state.time, 1e-3f) << c.duration;
        EXPECT_EQ(c.playing ? 2u : 0u, system->GetStreams().GetParticleCount()) << c.duration;
    }

    // Stopped while unseen, 0.5 s or 2 s ago with a lifetime of 1 s: within a lifetime of the stop
    // its particles (of 100 s) age on and it plays out; past it, it is stopped and empty.
    for (const float stoppedAgo : {0.5f, 2.0f})
    {
        const bool kept = stoppedAgo < 1.0f;
        ParticleSystem* system = NewPlayingSystem();
        system->GetMainState().lengthInSec = 5.0f;
        system->initialModule->startLifetime.SetScalar(1.0f);
        PlaceParticles(*system, 2, 100.0f, 0.0f);
        ParticleSystemState& state = system->GetState();
        state.time = 1.0f;
        state.culled = true;
        state.startTime = -3.0;
        state.stopped = true;
        state.stopTime = -double(stoppedAgo);
        system->RemoveFromUpdater();
        system->GetRenderer()->BecameVisible();
        EXPECT_EQ(kept, system->IsPlaying()) << "stopped " << stoppedAgo << " s ago";
        EXPECT_EQ(kept ? 2u : 0u, system->GetStreams().GetParticleCount()) << "stopped " << stoppedAgo << " s ago";
    }

    // A system that was not culled is left alone.
    ParticleSystem* seen = NewPlayingSystem();
    seen->GetState().startTime = -3.0;
    seen->ResumeFromCulling();
    EXPECT_EQ(0.0f, seen->GetState().time);
}

const bool g_QualitySettingsClassForParticleTests = AddCoreClassHookInstallerForTests(&QualitySettings::InstallClassHooks);

TEST_F(ParticlePlaybackTest, CollisionRaycastsAreSharedOutUnderTheQualityLevelsBudget)
{
    auto collider = [this](uint32_t particles, int32_t quality, int32_t type = 1) {
        ParticleSystem* system = NewPlayingSystem();
        system->AddToLiveList();
        PlaceParticles(*system, particles, 5.0f, 0.0f);
        system->collisionModule->enabled = true;
        system->collisionModule->type = type;
        system->collisionModule->quality = quality;
        return system;
    };
    ParticleSystem* small = collider(3, 1);
    ParticleSystem* large = collider(20, 1);
    ParticleSystem* exact = collider(5, 0);
    ParticleSystem* planes = collider(8, 1, 0);
    // Without quality settings the shared systems get nothing; the exact one its whole count.
    ParticleSystem::DistributeCollisionBudget();
    EXPECT_EQ(0, small->collisionBudget);
    EXPECT_EQ(0, large->collisionBudget);
    EXPECT_EQ(5, exact->collisionBudget);
    EXPECT_EQ(0, planes->collisionBudget) << "plane collisions cast no rays";

    QualitySettings* quality = static_cast<QualitySettings*>(
        Object::CreateByFactory(&g_QualitySettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, quality);
    quality->ResetToDefaults();
    SetGlobalManager(kQualitySettingsSlot, quality);
    struct Case
    {
        int32_t budget;
        int32_t small;
        int32_t large;
    };
    // 10 shared by two: the small system takes its 3, the large one its 5 and the 2 left over; a
    // share of 0 leaves the whole budget to the second pass in list order.
    for (const Case& c : {Case{10, 3, 7}, Case{1, 1, 0}, Case{100, 3, 20}, Case{0, 0, 0}, Case{-4, 0, 0}})
    {
        quality->SetParticleRaycastBudget(c.budget);
        ParticleSystem::DistributeCollisionBudget();
        EXPECT_EQ(c.small, small->collisionBudget) << c.budget;
        EXPECT_EQ(c.large, large->collisionBudget) << c.budget;
        EXPECT_EQ(5, exact->collisionBudget) << c.budget;
    }

    // Quality 2 casts on one frame in five, starting four frames after its quality was seen.
    quality->SetParticleRaycastBudget(1000);
    large->collisionModule->quality = 2;
    std::vector<int> budgetedFrames;
    for (int frame = 0; frame < 12; ++frame)
    {
        ParticleSystem::DistributeCollisionBudget();
        if (large->collisionBudget > 0)
            budgetedFrames.push_back(frame);
        EXPECT_EQ(3, small->collisionBudget) << frame;
    }
    EXPECT_EQ((std::vector<int>{4, 9}), budgetedFrames);
    // A system whose game object went inactive while it stayed listed casts nothing.
    exact->GetGameObject()->SetActive(false);
    exact->AddToLiveList();
    PlaceParticles(*exact, 5, 5.0f, 0.0f);
    ParticleSystem::DistributeCollisionBudget();
    EXPECT_EQ(0, exact->collisionBudget);
    SetGlobalManager(kQualitySettingsSlot, nullptr);
    DestroyObjectNow(quality);
}

TEST_F(ParticlePlaybackTest, EachUpdateMakesTheStreamsTheModulesNeedAndLetsUnwantedOnesLapse)
{
    struct Case
    {
        const char* setting;
        void (*apply)(ParticleSystem&);
        bool ParticleStreams::*stream;
    };
    const Case cases[] = {
        {"mesh particles", [](ParticleSystem& p) { p.GetRenderer()->m_RenderMode = kParticleRenderModeMesh; },
         &ParticleStreams::hasAxisOfRotation},
        {"3D start rotation", [](ParticleSystem& p) { p.initialModule->rotation3D = true; }, &ParticleStreams::has3DRotation},
        {"aligned to direction", [](ParticleSystem& p) { p.shapeModule.enabled = p.shapeModule.alignToDirection = true; },
         &ParticleStreams::has3DRotation},
        {"rotation on separate axes",
         [](ParticleSystem& p) { p.rotationModule->enabled = p.rotationModule->separateAxes = true; },
         &ParticleStreams::has3DRotation},
        {"rotation by speed", [](ParticleSystem& p) { p.rotationBySpeedModule->enabled = true; },
         &ParticleStreams::hasAngularVelocity},
        {"3D start size", [](ParticleSystem& p) { p.initialModule->size3D = true; }, &ParticleStreams::has3DSize},
        {"size by speed on separate axes",
         [](ParticleSystem& p) { p.sizeBySpeedModule->enabled = p.sizeBySpeedModule->separateAxes = true; },
         &ParticleStreams::has3DSize},
        {"an inherited curve share",
         [](ParticleSystem& p) {
             p.inheritVelocityModule->enabled = true;
             p.inheritVelocityModule->m_Curve.minMaxState = kMinMaxStateCurve;
         },
         &ParticleStreams::hasInitialVelocity},
        {"trails", [](ParticleSystem& p) { p.trailModule->enabled = true; }, &ParticleStreams::hasTrails},
        {"lights", [](ParticleSystem& p) { p.lightsModule->enabled = true; }, &ParticleStreams::hasLightFlags},
    };
    for (const Case& c : cases)
    {
        ParticleSystem* system = NewPlayingSystem();
        system->EnsureStreams();
        EXPECT_FALSE(system->GetStreams().*c.stream) << c.setting << ": not before it is asked for";
        c.apply(*system);
        system->UpdateStep(1.0f / 60.0f, 0);
        EXPECT_TRUE(system->GetStreams().*c.stream) << c.setting;
    }

    // Once nothing asks, the 3D streams and the trails lapse, unless a script wants them kept.
    ParticleSystem* system = NewPlayingSystem();
    system->initialModule->rotation3D = system->initialModule->size3D = true;
    system->trailModule->enabled = true;
    system->EnsureStreams();
    system->initialModule->rotation3D = system->initialModule->size3D = false;
    system->trailModule->enabled = false;
    system->GetState().scriptSize3D = true;
    system->EnsureStreams();
    ParticleStreams& s = system->GetStreams();
    EXPECT_FALSE(s.has3DRotation);
    EXPECT_TRUE(s.has3DSize) << "a script set 3D sizes";
    EXPECT_FALSE(s.hasTrails);
}

void NoUpdateJob(void*) {}

TEST_F(ParticlePlaybackTest, UpdateJobsRunLargestFirstUnlessTheListIsLong)
{
    // Systems of 1, 2, 3 ... particles in list order.
    std::vector<ParticleSystem*> systems;
    for (uint32_t i = 0; i < kMaxOrderedParticleJobs + 1; ++i)
    {
        systems.push_back(NewLooseSystem());
        PlaceParticles(*systems.back(), i % 7 + 1, 5.0f, 0.0f);
    }
    for (uint32_t count : {kMaxOrderedParticleJobs, kMaxOrderedParticleJobs + 1})
    {
        std::vector<JobDescription> jobs;
        for (uint32_t i = 0; i < count; ++i)
            jobs.push_back(JobDescription{&NoUpdateJob, systems[i]});
        OrderParticleUpdateJobs(jobs.data(), count);
        bool largestFirst = true;
        bool listOrder = true;
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint32_t n = static_cast<ParticleSystem*>(jobs[i].userData)->GetStreams().GetParticleCount();
            if (i > 0)
                largestFirst = largestFirst &&
                               n <= static_cast<ParticleSystem*>(jobs[i - 1].userData)->GetStreams().GetParticleCount();
            listOrder = listOrder && jobs[i].userData == systems[i];
        }
        if (count <= kMaxOrderedParticleJobs)
            EXPECT_TRUE(largestFirst) << count;
        else
            EXPECT_TRUE(listOrder) << count;
    }
}

std::vector<bool> g_SyncWaits;
void RecordParticleSync(bool waitForGeometry)
{
    g_SyncWaits.push_back(waitForGeometry);
}

TEST_F(ParticlePlaybackTest, TheRenderLoopAndSceneLoadsSynchroniseAndUpdateTheParticles)
{
    EngineCallbackLists& lists = GetEngineCallbackLists();
    auto& batches = lists.rendererTypeCallbacks[kRendererTypeParticleSystem];
    // The fixture started the class; a second start registers nothing twice.
    ParticleSystem::InitializeClass();
    EXPECT_TRUE(batches.IsRegistered(&ParticleRendererBatchCallback));
    EXPECT_TRUE(lists.sceneLoaded.IsRegistered(&ParticleSceneIntegratedCallback));
    const uint32_t batchEntries = batches.GetCount();
    ParticleSystem::CleanupClass();
    EXPECT_FALSE(batches.IsRegistered(&ParticleRendererBatchCallback));
    EXPECT_FALSE(lists.sceneLoaded.IsRegistered(&ParticleSceneIntegratedCallback));
    ParticleSystem::InitializeClass();
    EXPECT_EQ(batchEntries, batches.GetCount());

    g_SyncWaits.clear();
    SetParticleJobSyncObserver(&RecordParticleSync);
    batches.Invoke(nullptr, 0, nullptr, nullptr);
    EXPECT_EQ((std::vector<bool>{false}), g_SyncWaits) << "the geometry callback syncs without the fence";

    // The fence: only a sync that waits for geometry (or the next update) waits on it and clears it.
    SetGpuFence(7);
    SyncParticleSystemJobs(false);
    EXPECT_EQ(7u, GetGpuFence());
    SyncParticleSystemJobs(true);
    EXPECT_EQ(0u, GetGpuFence());
    SetParticleJobSyncObserver(nullptr);
}

TEST_F(ParticlePlaybackTest, DeactivationStopsClearsAndLeavesTheList)
{
    ParticleSystem* system = NewPlayingSystem();
    PlaceParticles(*system, 6, 5.0f, 0.0f);
    system->Deactivate(0);
    EXPECT_TRUE(system->IsStopped());
    EXPECT_FALSE(system->IsInLiveList());
    EXPECT_EQ(0u, system->GetStreams().GetParticleCount());
    EXPECT_TRUE(system->GetState().needRestart);
}
} // namespace

namespace
{
TEST_F(ParticlePlaybackTest, TheUpdaterPreparesRunsAndFinishesEveryLiveSystem)
{
    for (int workers : {0, 4})
    {
        if (workers > 0)
            CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", workers);
        ScopedFrameClock clock(1.0f);
        clock.Frame();
        const float dt = clock.DeltaTime();
        ASSERT_NEAR(1.0f / 60.0f, dt, 1e-6f);

        ParticleSystem* a = NewPlayingSystem();
        ParticleSystem* gone = NewPlayingSystem();
        ParticleSystem* c = NewSystem(true, Vector3f(1.0f, 2.0f, 3.0f));
        c->emissionModule.enabled = false;
        c->Play(false);
        c->collisionModule->enabled = true;
        // A system whose game object went inactive while it stayed listed.
        gone->GetGameObject()->SetActive(false);
        gone->AddToLiveList();
        ASSERT_EQ(3, LiveCount());

        UpdateAllParticleSystems();
        EXPECT_FALSE(gone->IsInLiveList());
        EXPECT_EQ(2, LiveCount());
        // The system moved into the hole was still prepared: it took its transform.
        EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), c->GetState().localToWorld.GetPosition());
        // The system with queries ran before UpdateAll returned.
        EXPECT_FLOAT_EQ(dt, c->GetState().time) << workers;
        SyncParticleSystemJobs(true);
        EXPECT_FLOAT_EQ(dt, a->GetState().time) << workers;
        EXPECT_EQ(0.0f, gone->GetState().time);
        SyncParticleSystemJobs(true);
        EXPECT_FLOAT_EQ(dt, a->GetState().time) << "a second sync runs nothing again";

        for (ParticleSystem* system : {a, gone, c})
            system->Stop(0);
        FinishAllParticleSystems();
        ASSERT_EQ(0, LiveCount());
        if (workers > 0)
            DestroyMainJobWorkerPool();
    }

    // A frame without time schedules nothing.
    ScopedFrameClock stopped(0.0f);
    stopped.Frame();
    ASSERT_EQ(0.0f, stopped.DeltaTime());
    ParticleSystem* idle = NewPlayingSystem();
    UpdateAllParticleSystems();
    SyncParticleSystemJobs(true);
    EXPECT_EQ(0.0f, idle->GetState().time);
    EXPECT_TRUE(idle->IsInLiveList());
}
} // namespace

namespace
{
TEST_F(ParticlePlaybackTest, AnIntegratedSceneGivesItsSystemsAFrameOfTheirOwn)
{
    ScopedFrameClock clock(1.0f);
    clock.Frame();
    ParticleSystem* system = NewPlayingSystem();
    PlaceParticles(*system, 2, 5.0f, 0.0f);
    GetEngineCallbackLists().sceneLoaded.Invoke(0, nullptr, 0);
    EXPECT_FLOAT_EQ(clock.DeltaTime(), system->GetState().time) << "updated";
    system->Stop(0);
    GetEngineCallbackLists().sceneLoaded.Invoke(0, nullptr, 0);
    EXPECT_FALSE(system->IsInLiveList()) << "a stopped, empty system retires at the finish";
}
} // namespace

namespace
{
struct DeliveredCollision
{
    GameObject* receiver;
    GameObject* other;
};
std::vector<DeliveredCollision> g_Collisions;
ParticleStreams* g_TriggeredStreams = nullptr;

void RecordCollisionMessage(Object* receiver, int, MessageData* data)
{
    g_Collisions.push_back({static_cast<Component*>(receiver)->GetGameObject(), reinterpret_cast<GameObject*>(data->data)});
}

// A script that sets one age far past the end while handling the trigger message.
void AgeDuringTrigger(Object*, int, MessageData*)
{
    if (g_TriggeredStreams != nullptr)
        g_TriggeredStreams->agePercent[0] = 1.0e9f;
}

class ParticleFinishTest : public ParticlePlaybackTest
{
protected:
    void SetUp() override
    {
        ParticlePlaybackTest::SetUp();
        MessageTable& messages = GetMessageTable();
        messages.RegisterCallback(g_ParticleSystemClassRecord, kOnParticleCollision, &RecordCollisionMessage,
                                  kOnParticleCollision.parameterType);
        messages.RegisterCallback(g_ParticleSystemClassRecord, kOnParticleTrigger, &AgeDuringTrigger, nullptr);
        messages.ResolveHandlers();
        g_Collisions.clear();
    }
};

ParticleCollisionEvent CollisionWith(int32_t groupInstanceID)
{
    ParticleCollisionEvent event = {};
    event.groupInstanceID = groupInstanceID;
    return event;
}

TEST_F(ParticleFinishTest, CollisionMessagesGoOncePerRunOfOneGroupingObject)
{
    ParticleSystem* system = NewPlayingSystem();
    ParticleSystem* a = NewPlayingSystem();
    ParticleSystem* b = NewPlayingSystem();
    ParticleSystem* gone = NewPlayingSystem();
    GameObject* self = system->GetGameObject();
    GameObject* objectA = a->GetGameObject();
    GameObject* objectB = b->GetGameObject();
    const int32_t goneID = gone->GetGameObject()->GetInstanceID();
    DestroyObjectWithRules(gone->GetGameObject(), false);
    m_GameObjects.pop_back();
    system->collisionModule->enabled = true;
    system->collisionModule->collisionMessages = true;
    // A grouping id may be a component: the message goes to its game object.
    const int32_t ids[] = {objectA->GetInstanceID(), objectA->GetInstanceID(), goneID, goneID, b->GetInstanceID(),
                           objectA->GetInstanceID()};
    for (int32_t id : ids)
        system->GetStreams().collisionEvents.push_back(CollisionWith(id));
    system->FinishUpdate();
    const std::vector<std::pair<GameObject*, GameObject*>> expected = {
        {self, objectA}, {objectA, self}, {self, objectB}, {objectB, self}, {self, objectA}, {objectA, self}};
    ASSERT_EQ(expected.size(), g_Collisions.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(expected[i].first, g_Collisions[i].receiver) << i;
        EXPECT_EQ(expected[i].second, g_Collisions[i].other) << i;
    }

    // Without the messages switch nothing is said.
    g_Collisions.clear();
    system->collisionModule->collisionMessages = false;
    system->FinishUpdate();
    EXPECT_TRUE(g_Collisions.empty());
}

TEST_F(ParticleFinishTest, TheTriggerMessageLeavesNoAgeFarPastTheEnd)
{
    ParticleSystem* system = NewPlayingSystem();
    PlaceParticles(*system, 3, 2.0f, 0.0f);
    system->GetStreams().triggerLists[0].push_back(1);
    g_TriggeredStreams = &system->GetStreams();
    system->triggerModule->enabled = true;
    system->FinishUpdate();
    g_TriggeredStreams = nullptr;
    EXPECT_EQ(0x42C80001u, std::bit_cast<uint32_t>(system->GetStreams().agePercent[0]));
    EXPECT_TRUE(system->GetStreams().triggerLists[0].empty());
    // The scaling mode's change reaches the transform once.
    system->GetState().scalingModeChanged = true;
    system->FinishUpdate();
    EXPECT_FALSE(system->GetState().scalingModeChanged);
}
} // namespace

namespace
{
TEST_F(ParticlePlaybackTest, AScriptEmitBurstsAtTheTransformAsItStandsAndPlaysOnWithoutEmitting)
{
    ParticleSystem* system = NewSystem(true);
    system->shapeModule.enabled = false;
    system->initialModule->startSpeed.SetScalar(0.0f);
    system->GetMainState().moveWithTransform = kSimulationSpaceWorld;
    system->UpdateTransformInfo();
    for (int32_t nothing : {0, -3})
    {
        system->EmitCount(nothing);
        EXPECT_EQ(0u, system->GetStreams().GetParticleCount()) << nothing;
        EXPECT_FALSE(system->IsInLiveList()) << nothing;
    }
    // The emitter moved since the system last took its transform.
    static_cast<Transform*>(system->GetGameObject()->GetTransformComponent())->SetPosition(Vector3f(3, 0, 0));
    system->EmitCount(5);
    ParticleStreams& s = system->GetStreams();
    ASSERT_EQ(5u, s.GetParticleCount());
    for (uint32_t i = 0; i < 5; ++i)
    {
        EXPECT_FLOAT_EQ(3.0f, s.position.x[i]) << i;
        EXPECT_EQ(0.0f, s.agePercent[i]) << i << ": born at once";
    }
    EXPECT_EQ(Vector3f(0, 0, 0), system->GetState().localToWorld.GetPosition()) << "the step's own data is kept";
    EXPECT_TRUE(system->IsInLiveList());
    EXPECT_EQ(1, system->GetState().playState);
    EXPECT_FALSE(system->IsEmitting()) << "it plays what it was given, and emits nothing itself";
}

ParticleSystemParticle ScriptParticle(float remaining, float start)
{
    ParticleSystemParticle record = {};
    record.size[0] = record.size[1] = record.size[2] = 1.0f;
    record.color = 0xFFFFFFFFu;
    record.remainingLifetime = remaining;
    record.startLifetime = start;
    return record;
}

TEST_F(ParticlePlaybackTest, ScriptParticlesReplaceAllClampTheirLivesAndDropTheDead)
{
    ParticleSystem* system = NewSystem(true);
    PlaceParticles(*system, 9, 5.0f, 0.0f);
    std::vector<ParticleSystemParticle> records = {ScriptParticle(5.0f, 2.0f), ScriptParticle(-1.0f, 2.0f),
                                                   ScriptParticle(1.0f, 2.0f)};
    records[2].size[1] = 3.0f;
    records[2].position[0] = 7.0f;
    system->SetParticles(records.data(), uint32_t(records.size()));
    ParticleStreams& s = system->GetStreams();
    ASSERT_EQ(2u, s.GetParticleCount()) << "the one past its life is gone at once";
    EXPECT_EQ(0.0f, s.agePercent[0]) << "a remaining life above the start life is a new particle";
    EXPECT_FLOAT_EQ(50.0f, s.agePercent[1]);
    EXPECT_FLOAT_EQ(7.0f, s.position.x[1]) << "the last record moved into the hole";
    EXPECT_TRUE(s.has3DSize);
    EXPECT_FALSE(s.has3DRotation) << "no record turns about x or y";
    EXPECT_TRUE(system->GetState().scriptSize3D);
    EXPECT_TRUE(system->GetState().scriptModified);
    EXPECT_EQ(3.0f, system->GetState().maxParticleSize);
    EXPECT_GT(system->GetState().boundsMax.x, 6.9f) << "the bounds follow";

    system->SetParticles(records.data(), 0);
    EXPECT_EQ(0u, s.GetParticleCount());
}

TEST_F(ParticlePlaybackTest, PlayOnAwakeHoldsForTheWholeHierarchyOfSystems)
{
    auto transformOf = [](ParticleSystem* p) { return static_cast<Transform*>(p->GetGameObject()->GetTransformComponent()); };
    ParticleSystem* root = NewSystem(false);
    ParticleSystem* child = NewSystem(false);
    ParticleSystem* grandchild = NewSystem(false);
    ParticleSystem* beyondAGap = NewSystem(false);
    Transform* gap = TransformTestFixtures::NewTransform();
    m_GameObjects.push_back(TransformTestFixtures::Attach(*gap, "No system"));
    gap->AfterLoad(kAfterLoadFromSerializedFile);
    ASSERT_TRUE(transformOf(child)->SetParent(transformOf(root), KeepLocalPose));
    ASSERT_TRUE(transformOf(grandchild)->SetParent(transformOf(child), KeepLocalPose));
    ASSERT_TRUE(gap->SetParent(transformOf(root), KeepLocalPose));
    ASSERT_TRUE(transformOf(beyondAGap)->SetParent(gap, KeepLocalPose));

    grandchild->SetPlayOnAwake(false);
    EXPECT_FALSE(root->GetMainState().playOnAwake);
    EXPECT_FALSE(child->GetMainState().playOnAwake);
    EXPECT_FALSE(grandchild->GetMainState().playOnAwake);
    EXPECT_TRUE(beyondAGap->GetMainState().playOnAwake) << "a game object without a system ends the branch";

    // A system that joins the hierarchy takes its root's setting when told of its new parent,
    // unless the change only came down from an ancestor.
    ParticleSystem* joining = NewSystem(false);
    ASSERT_TRUE(transformOf(joining)->SetParent(transformOf(grandchild), KeepWorldPose));
    MessageData inherited = MessageData::FromInt(int32_t(kTransformMessageParentChanged | kTransformMessageInherited));
    DeliverMessageToComponent(*joining, kOnTransformChanged, inherited);
    EXPECT_TRUE(joining->GetMainState().playOnAwake);
    MessageData reparented = MessageData::FromInt(int32_t(kTransformMessageParentChanged | kTransformMessagePosition));
    DeliverMessageToComponent(*joining, kOnTransformChanged, reparented);
    EXPECT_FALSE(joining->GetMainState().playOnAwake);
    // Each game object is destroyed on its own at the end.
    for (Transform* t : {transformOf(joining), transformOf(beyondAGap), gap, transformOf(grandchild), transformOf(child)})
        t->SetParent(nullptr, KeepWorldPose);
}
} // namespace

namespace
{
// A looping local-space system of 10 particles a second at speed 1 along z, lives of 2.05 seconds,
// its seed fixed.
ParticleSystem* NewSteadyStream(ParticlePlaybackTest::SystemMaker make)
{
    ParticleSystem* system = make();
    ParticleSystemMainState& m = system->GetMainState();
    m.looping = true;
    m.lengthInSec = 5.0f;
    m.autoRandomSeed = false;
    m.randomSeed = 7;
    system->shapeModule.enabled = false;
    system->initialModule->startLifetime.SetScalar(2.05f);
    system->initialModule->startSpeed.SetScalar(1.0f);
    system->emissionModule.data.rateOverTime.SetScalar(10.0f);
    system->emissionModule.data.m_BurstCount = 0;
    system->Play(false);
    return system;
}

std::vector<std::pair<float, float>> AgesAndDepths(const ParticleStreams& s)
{
    std::vector<std::pair<float, float>> particles;
    for (uint32_t i = 0; i < s.GetParticleCount(); ++i)
        particles.push_back({s.agePercent[i], s.position.z[i]});
    std::sort(particles.begin(), particles.end());
    return particles;
}

TEST_F(ParticlePlaybackTest, AFastForwardedSpanGivesTheParticlesStepsWouldHave)
{
    const SystemMaker make = [this] { return NewSystem(true); };
    ParticleSystem* stepped = NewSteadyStream(make);
    ParticleSystem* rebuilt = NewSteadyStream(make);
    ASSERT_TRUE(rebuilt->GetState().procedural);
    stepped->UpdateStep(3.0f, 0);
    rebuilt->UpdateStep(3.0f, kParticleUpdateFastForward);
    const auto expected = AgesAndDepths(stepped->GetStreams());
    const auto actual = AgesAndDepths(rebuilt->GetStreams());
    ASSERT_GE(expected.size(), 20u);
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_NEAR(expected[i].first, actual[i].first, 0.01f) << i;
        // Speed 1 along z: the depth is the age in seconds.
        EXPECT_NEAR(actual[i].first * 0.01f * 2.05f, actual[i].second, 1e-4f) << i;
        EXPECT_NEAR(expected[i].second, actual[i].second, 1e-3f) << i;
    }
    EXPECT_EQ(stepped->GetState().time, rebuilt->GetState().time);

    // Simulate with a restart takes the fast road for a system of closed-form motion: the batches
    // that still have particles stay queued.
    ParticleSystem* simulated = NewSteadyStream(make);
    simulated->GetMainState().looping = false;
    simulated->GetMainState().lengthInSec = 1000.0f;
    simulated->Simulate(500.0f, 2);
    EXPECT_LE(simulated->GetStreams().GetParticleCount(), 21u);
    EXPECT_GE(simulated->GetStreams().GetParticleCount(), 20u);
    EXPECT_FALSE(simulated->GetState().emissionBatches.empty());
    EXPECT_TRUE(simulated->IsPaused());
    // One that is not closed-form is stepped and queues nothing.
    ParticleSystem* steppedThrough = NewSteadyStream(make);
    steppedThrough->GetMainState().looping = false;
    steppedThrough->GetMainState().lengthInSec = 1000.0f;
    steppedThrough->GetMainState().moveWithTransform = kSimulationSpaceWorld;
    steppedThrough->Simulate(500.0f, 2);
    EXPECT_TRUE(steppedThrough->GetState().emissionBatches.empty());
    EXPECT_EQ(simulated->GetStreams().GetParticleCount(), steppedThrough->GetStreams().GetParticleCount());
}
} // namespace

namespace
{
TEST_F(ParticlePlaybackTest, ScriptEmitsFillWhatTheRecordLeavesOpenUnderTheParticleLimit)
{
    ParticleSystem* system = NewSystem(true);
    system->shapeModule.enabled = false;
    system->initialModule->startSpeed.SetScalar(2.0f);
    system->initialModule->startLifetime.SetScalar(3.0f);
    ScriptEmitRecord emit = {};
    emit.particle = ScriptParticle(1.0f, 2.0f);
    emit.particle.position[0] = 1.0f;
    emit.particle.position[1] = 2.0f;
    emit.particle.position[2] = 3.0f;
    emit.particle.size[2] = 4.0f;
    emit.positionSet = true;
    emit.sizeSet = true;
    for (int32_t nothing : {0, -2})
        system->Emit(emit, nothing);
    EXPECT_EQ(0u, system->GetStreams().GetParticleCount());

    system->Emit(emit, 6);
    ParticleStreams& s = system->GetStreams();
    ASSERT_EQ(6u, s.GetParticleCount());
    for (uint32_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(1.0f, s.position.x[i]) << i;
        EXPECT_EQ(3.0f, s.position.z[i]) << i;
        EXPECT_EQ(4.0f, s.size.z[i]) << i;
        // Not given: the frame's direction times the start speed, and the start lifetime.
        EXPECT_FLOAT_EQ(2.0f, s.velocity.z[i]) << i;
        EXPECT_FLOAT_EQ(1.0f / 3.0f, s.invStartLifetime[i]) << i;
    }
    EXPECT_TRUE(s.has3DSize);
    EXPECT_TRUE(system->GetState().scriptSize3D);
    EXPECT_TRUE(system->GetState().scriptModified);
    EXPECT_EQ(4.0f, system->GetState().maxParticleSize);
    EXPECT_EQ(1, system->GetState().playState);
    EXPECT_FALSE(system->IsEmitting()) << "it plays what it was given, and emits nothing itself";

    // A given velocity is kept as it is; the limit caps the count.
    emit.particle.velocity[0] = 5.0f;
    emit.velocitySet = true;
    system->initialModule->maxNumParticles = 8;
    system->Emit(emit, 6);
    ASSERT_EQ(8u, s.GetParticleCount());
    EXPECT_EQ(5.0f, s.velocity.x[7]);
    EXPECT_EQ(0.0f, s.velocity.z[7]);

    // One particle: nothing without life left or at the limit; a life above its start is new.
    system->EmitParticle(ScriptParticle(0.0f, 2.0f));
    EXPECT_EQ(8u, s.GetParticleCount());
    system->initialModule->maxNumParticles = 9;
    system->EmitParticle(ScriptParticle(3.0f, 2.0f));
    ASSERT_EQ(9u, s.GetParticleCount());
    EXPECT_EQ(0.0f, s.agePercent[8]);
    system->EmitParticle(ScriptParticle(1.0f, 2.0f));
    EXPECT_EQ(9u, s.GetParticleCount()) << "at the limit";

    // One particle through the counted emit: one left under the limit of four asked, then one asked.
    system->initialModule->maxNumParticles = 10;
    system->Emit(emit, 4);
    ASSERT_EQ(10u, s.GetParticleCount());
    EXPECT_EQ(5.0f, s.velocity.x[9]);
    system->initialModule->maxNumParticles = 11;
    system->Emit(emit, 1);
    ASSERT_EQ(11u, s.GetParticleCount());
    EXPECT_EQ(5.0f, s.velocity.x[10]);
}

// Out of memory a script's particles go only into the room the storage has: SetParticles takes the
// first records that fit, Emit the whole groups of four that fit, EmitParticle one particle only
// while a slot is free; with the blocks granted again each takes everything it is given.
TEST_F(ParticlePlaybackTest, ScriptParticlesIntoAStorageThatCannotGrowTakeOnlyTheRoomItHas)
{
    ParticleSystem* system = NewSystemOfFiveNumbered(100000);
    ParticleStreams& s = system->GetStreams();
    const uint32_t capacity = s.GetCapacity();
    ASSERT_EQ(0u, capacity % 32);
    ASSERT_GE(capacity, 32u);
    ASSERT_LT(capacity, 1000u);
    std::vector<ParticleSystemParticle> records;
    for (int i = 0; i < 1000; ++i)
    {
        records.push_back(ScriptParticle(2.0f, 2.0f));
        records.back().position[1] = float(100 + i);
    }
    ScriptEmitRecord emit = {};
    emit.particle = ScriptParticle(1.0f, 2.0f);
    emit.particle.position[1] = -1.0f;
    emit.positionSet = true;
    system->shapeModule.enabled = false;

    LogCapture log;
    g_GrantedParticles = capacity;
    SetAllocationFailureInjection(&RefuseStreamsPastTheGranted);
    // 5 held, the new ones from slot 8 to the capacity: capacity - 8 of the 2000 asked for.
    system->Emit(emit, 2000);
    const uint32_t afterEmit = s.GetParticleCount();
    EXPECT_EQ(5.0f, s.position.y[4]) << "the particles held stay";
    EXPECT_EQ(-1.0f, s.position.y[5]);
    EXPECT_EQ(-1.0f, s.position.y[afterEmit - 1]);
    system->SetParticles(records.data(), 20);
    const uint32_t fewRecords = s.GetParticleCount();
    system->SetParticles(records.data(), 1000);
    const uint32_t manyRecords = s.GetParticleCount();
    const float lastRecordY = s.position.y[manyRecords - 1];
    system->EmitParticle(ScriptParticle(1.0f, 2.0f));
    const uint32_t atCapacity = s.GetParticleCount();
    system->SetParticles(records.data(), capacity - 1);
    system->EmitParticle(ScriptParticle(1.0f, 2.0f));
    const uint32_t oneFree = s.GetParticleCount();
    SetAllocationFailureInjection(nullptr);

    EXPECT_EQ(capacity - 3, afterEmit);
    EXPECT_EQ(20u, fewRecords) << "what fits is taken whole";
    EXPECT_EQ(capacity, manyRecords);
    EXPECT_EQ(float(100 + capacity - 1), lastRecordY) << "the first records, in their order";
    EXPECT_EQ(capacity, atCapacity);
    EXPECT_EQ(capacity, oneFree);
    EXPECT_EQ(capacity, s.GetCapacity());
    EXPECT_FALSE(log.Entries().empty()) << "the refused blocks are reported";

    system->SetParticles(records.data(), 1000);
    EXPECT_EQ(1000u, s.GetParticleCount());
    EXPECT_EQ(1099.0f, s.position.y[999]);
    system->EmitParticle(ScriptParticle(1.0f, 2.0f));
    EXPECT_EQ(1001u, s.GetParticleCount());
}

} // namespace

namespace
{
// A script's particles give new bounds at once only to a system that no update will reach soon, one
// culled whose particles have run out by time; a playing one, culled or not, waits for its next
// update (the emit itself sets an active system playing).
TEST_F(ParticlePlaybackTest, ScriptEmitsRefreshTheBoundsAtOnceOnlyWhereNoUpdateWillCome)
{
    struct Case
    {
        const char* what;
        bool culled, looping;
        bool refreshed;
    };
    const Case cases[] = {
        {"playing", false, true, false},
        {"culled, still running", true, true, false},
        {"run out by time, not culled", false, false, false},
        {"culled and run out by time", true, false, true},
    };
    const Vector3f untouched(-70.0f, -70.0f, -70.0f);
    for (const Case& c : cases)
    {
        ParticleSystem* system = NewPlayingSystem();
        system->shapeModule.enabled = false;
        system->GetMainState().looping = c.looping;
        // Without a time manager now is 0: started 3 s ago, 1 s long with 1 s lives, it has run out.
        system->GetMainState().lengthInSec = 1.0f;
        system->initialModule->startLifetime.SetScalar(1.0f);
        ParticleSystemState& state = system->GetState();
        state.culled = c.culled;
        state.startTime = -3.0;
        state.time = 0.0f;
        state.boundsMin = state.boundsMax = untouched;
        ScriptEmitRecord emit = {};
        emit.particle = ScriptParticle(1.0f, 2.0f);
        emit.particle.position[0] = 1.0f;
        emit.particle.position[1] = 2.0f;
        emit.particle.position[2] = 3.0f;
        emit.positionSet = true;
        system->Emit(emit, 1);
        ASSERT_EQ(1u, system->GetStreams().GetParticleCount()) << c.what;
        if (c.refreshed)
        {
            EXPECT_TRUE(state.boundsMin.y <= 2.0f && state.boundsMax.y >= 2.0f && state.boundsMin.x > -70.0f)
                << c.what << ": the bounds hold the new particle";
        }
        else
        {
            EXPECT_EQ(untouched, state.boundsMin) << c.what;
            EXPECT_EQ(untouched, state.boundsMax) << c.what;
        }
    }
}
} // namespace
