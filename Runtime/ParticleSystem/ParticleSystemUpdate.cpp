#include "Runtime/ParticleSystem/ParticleSystemUpdate.h"

#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/ParticleSystem/Modules/CollisionModule.h"
#include "Runtime/ParticleSystem/Modules/EmissionModule.h"
#include "Runtime/ParticleSystem/Modules/InitialModule.h"
#include "Runtime/ParticleSystem/Modules/LightsModule.h"
#include "Runtime/ParticleSystem/SubModule.h"
#include "Runtime/ParticleSystem/Modules/TrailModule.h"
#include "Runtime/ParticleSystem/Modules/TriggerModule.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <xmmintrin.h>

namespace ParticleSystemUpdateDetail
{
// The smallest float above 100: ages stop there, so that a dead particle stays recognisably dead.
constexpr uint32_t kAgeLimitBits = 0x42C80001u;
constexpr float kSmallestStep = 0.00001f;
constexpr float kDefaultFixedTimestep = 0.02f;
constexpr float kDefaultMaximumSubStep = 0.03f;

// A coarse catch-up step, bounded by the duration, unless the frame's own step is longer already;
// one that is not positive (a broken duration) would never drain the pending time, so the frame's
// step stays.
float CoarseStep(float duration, float limit, float s0)
{
    if (s0 > limit)
        return s0;
    const float coarse = std::fmin(duration, limit);
    return coarse > 0.0f ? coarse : s0;
}
} // namespace ParticleSystemUpdateDetail

using namespace ParticleSystemUpdateDetail;

double ParticleTimeNow()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

float ParticleFixedTimestep()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFixedDeltaTime() : kDefaultFixedTimestep;
}

float ParticleMaximumSubStep()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetMaximumParticleDeltaTime() : kDefaultMaximumSubStep;
}

void RemoveDeadParticles(ParticleSystem& system, ParticleSystemMainState& mainState, ParticleSystemState& state,
                         ParticleStreams& s, uint32_t first, int32_t* counter)
{
    // Removal copies the last particle into the hole, so a group that lost one is looked at again.
    // A dead particle whose trail outlives it stays until the trail has gone.
    const bool trailsKept = system.trailModule->enabled && !system.trailModule->dieWithParticles && s.hasTrails;
    for (uint32_t group = first; group < s.GetParticleCount();)
    {
        bool removed = false;
        for (int32_t lane = 3; lane >= 0; --lane)
        {
            const uint32_t i = group + uint32_t(lane);
            if (i >= s.GetParticleCount() || !(s.agePercent[i] > 100.0f))
                continue;
            if (trailsKept && s.trailCount[i] != 0)
                continue;
            system.KillParticle(mainState, state, s, int32_t(i), counter);
            removed = true;
        }
        if (!removed)
            group += 4;
    }
}

void Integrate(ParticleSystem& system, ParticleSystemMainState& mainState, ParticleSystemState& state, ParticleStreams& s,
               uint32_t first, const float step[4], int32_t* counter)
{
    const float ageLimit = std::bit_cast<float>(kAgeLimitBits);
    const uint32_t n = s.GetParticleCount();
    const bool keepAlive = system.trailModule->enabled && !system.trailModule->dieWithParticles;
    // Four at a time: each lane takes its own step, so that grouped emitters may age apart. The
    // clamp is written as a comparison (a NaN age takes the limit, as fmin would give it) so that
    // it stays in the loop instead of a library call per particle.
    if (keepAlive)
    {
        for (uint32_t i = first; i < n; ++i)
        {
            const float dt = step[i & 3u];
            const float age = s.agePercent[i] + s.invStartLifetime[i] * dt * 100.0f;
            s.agePercent[i] = age < ageLimit ? age : ageLimit;
            if (s.agePercent[i] > 100.0f)
            {
                s.velocity.x[i] = s.velocity.y[i] = s.velocity.z[i] = 0.0f;
                s.animatedVelocity.x[i] = s.animatedVelocity.y[i] = s.animatedVelocity.z[i] = 0.0f;
            }
            s.position.x[i] += (s.velocity.x[i] + s.animatedVelocity.x[i]) * dt;
            s.position.y[i] += (s.velocity.y[i] + s.animatedVelocity.y[i]) * dt;
            s.position.z[i] += (s.velocity.z[i] + s.animatedVelocity.z[i]) * dt;
        }
    }
    else
    {
        float* __restrict age = s.agePercent.data;
        const float* __restrict inverseLife = s.invStartLifetime.data;
        float* __restrict px = s.position.x.data;
        float* __restrict py = s.position.y.data;
        float* __restrict pz = s.position.z.data;
        const float* __restrict vx = s.velocity.x.data;
        const float* __restrict vy = s.velocity.y.data;
        const float* __restrict vz = s.velocity.z.data;
        const float* __restrict ax = s.animatedVelocity.x.data;
        const float* __restrict ay = s.animatedVelocity.y.data;
        const float* __restrict az = s.animatedVelocity.z.data;
        // The streams are 16-byte aligned and the groups start at multiples of four; min_ps keeps
        // the limit for a NaN age like the comparison of the scalar twin.
        const __m128 dt4 = _mm_loadu_ps(step);
        const __m128 limit4 = _mm_set1_ps(ageLimit);
        const __m128 hundred4 = _mm_set1_ps(100.0f);
        uint32_t i = first;
        for (; i + 4 <= n; i += 4)
        {
            const __m128 a = _mm_add_ps(_mm_load_ps(age + i),
                                        _mm_mul_ps(_mm_mul_ps(_mm_load_ps(inverseLife + i), dt4), hundred4));
            _mm_store_ps(age + i, _mm_min_ps(a, limit4));
            _mm_store_ps(px + i, _mm_add_ps(_mm_load_ps(px + i),
                                            _mm_mul_ps(_mm_add_ps(_mm_load_ps(vx + i), _mm_load_ps(ax + i)), dt4)));
            _mm_store_ps(py + i, _mm_add_ps(_mm_load_ps(py + i),
                                            _mm_mul_ps(_mm_add_ps(_mm_load_ps(vy + i), _mm_load_ps(ay + i)), dt4)));
            _mm_store_ps(pz + i, _mm_add_ps(_mm_load_ps(pz + i),
                                            _mm_mul_ps(_mm_add_ps(_mm_load_ps(vz + i), _mm_load_ps(az + i)), dt4)));
        }
        // The scalar twin for the last partial group.
        for (; i < n; ++i)
        {
            const float dt = step[i & 3u];
            const float a = age[i] + inverseLife[i] * dt * 100.0f;
            age[i] = a < ageLimit ? a : ageLimit;
            px[i] += (vx[i] + ax[i]) * dt;
            py[i] += (vy[i] + ay[i]) * dt;
            pz[i] += (vz[i] + az[i]) * dt;
        }
    }

    RemoveDeadParticles(system, mainState, state, s, first, counter);
    const uint32_t count = s.GetParticleCount();

    if (s.hasAngularVelocity)
    {
        for (uint32_t i = first; i < count; ++i)
        {
            const float dt = step[i & 3u];
            s.rotation.z[i] += s.angularVelocity.z[i] * dt;
            if (s.has3DRotation)
            {
                s.rotation.x[i] += s.angularVelocity.x[i] * dt;
                s.rotation.y[i] += s.angularVelocity.y[i] * dt;
            }
        }
    }
}

ParticleLightInputs ParticleSystem::GetLightInputs(const ParticleStreams& s) const
{
    const ParticleSystemRenderer* renderer = s.has3DSize ? GetRenderer() : nullptr;
    return ParticleLightInputs{renderer != nullptr && renderer->m_RenderMode == kParticleRenderModeMesh, *colorModule,
                               *colorBySpeedModule, *sizeModule, *sizeBySpeedModule};
}

void ParticleSystem::PostUpdateModules(ParticleSystemMainState& mainState, ParticleSystemState& state,
                                       ParticleStreams& s, uint32_t first, const float step[4])
{
    if (subModule->enabled)
        subModule->UpdateBirthEmission(mainState, state, s, first, s.GetParticleCount(), step);
    if (collisionModule->enabled)
        collisionModule->Update(mainState, state, s, first, step);
    if (triggerModule->enabled)
        triggerModule->Update(mainState, state, s, first, step);
    if (lightsModule->enabled)
        lightsModule->Update(mainState, state, s, GetLightInputs(s));
    if (trailModule->enabled)
        trailModule->Update(mainState, state, s, first, step);
    // A disabled trail module leaves no trail behind: every ring empties at once.
    if (!trailModule->enabled && s.trailLength != 0)
    {
        const uint32_t n = s.GetParticleCount();
        for (uint32_t i = 0; i < n; ++i)
        {
            s.trailHead[i] = s.trailLength - 1;
            s.trailStart[i] = 0;
            s.trailCount[i] = 0;
        }
    }
}

void QueueEmissionBatch(ParticleSystem& system, ParticleSystemState& state, float emitting, int32_t rateCount,
                        int32_t count)
{
    // The batches together stay under the particle limit, as the particles they stand for would.
    int64_t queued = 0;
    for (const EmissionBatch& batch : state.emissionBatches)
        queued += batch.count;
    const int64_t accepted = std::min<int64_t>(system.initialModule->maxNumParticles, queued + count) - queued;
    if (accepted <= 0)
        return;
    const EmissionState& emission = state.emissionState;
    state.emissionBatches.push_back(EmissionBatch{state.time, 0.0f, emission.accumulator, emission.interval * emitting,
                                                  uint32_t(accepted), uint32_t(rateCount > 0 ? rateCount : 0)});
}

void SubStepLoop(ParticleSystem& system, ParticleSystemMainState& mainState, ParticleSystemState& state,
                 ParticleStreams& streams, float s0, uint32_t mode)
{
    const float t0 = state.time;
    float step = s0;
    while (state.pendingTime >= step)
    {
        if (state.pendingTime > 10.0f)
            step = CoarseStep(mainState.lengthInSec, 1.0f, s0);
        else if (state.pendingTime > 5.0f)
            step = CoarseStep(mainState.lengthInSec, 0.2f, s0);
        else
            step = s0;

        const float tPrev = state.time;
        if (state.delayRemaining == 0.0f)
            state.AdvanceTime(mainState, step);
        const float remaining = std::fmax(0.0f, state.pendingTime / step - 1.0f);

        if (!mainState.looping && state.time >= mainState.lengthInSec)
        {
            state.needRestart = true;
            state.stopped = true;
            state.stopTime = ParticleTimeNow();
            if (streams.GetParticleCount() == 0)
                system.ClearParticles();
        }

        if ((mode & kParticleUpdateFastForward) == 0)
        {
            const float steps[4] = {step, step, step, step};
            system.UpdateModuleRange(mainState, state, streams, 0, int32_t(streams.GetParticleCount()), steps);
            Integrate(system, mainState, state, streams, 0, steps, nullptr);
            system.PostUpdateModules(mainState, state, streams, 0, steps);
        }
        else
        {
            for (EmissionBatch& batch : state.emissionBatches)
                batch.baseAge += step;
        }

        if (!state.stopped)
        {
            // The start delay runs out inside the first loop only; emission begins with what is
            // left of the step after it.
            float emitting = step;
            if (t0 == 0.0f && state.delayRemaining > 0.0f)
            {
                const float before = state.delayRemaining;
                state.delayRemaining = std::fmax(0.0f, before - step);
                emitting = std::fmax(0.0f, step - before);
            }
            if (emitting > 0.0f && system.emissionModule.enabled)
            {
                int32_t rateCount = 0;
                const int32_t count = CountEmissionOverTime(state.emissionState, rateCount, system.emissionModule.data,
                                                            tPrev, state.time, mainState.lengthInSec);
                if ((mode & kParticleUpdateFastForward) == 0)
                    system.SpawnImmediate(streams, state.time, emitting, uint32_t(rateCount), uint32_t(count),
                                          remaining);
                else
                    QueueEmissionBatch(system, state, emitting, rateCount, count);
            }
        }

        state.pendingTime -= step;
    }
}

void UpdateSystem(ParticleSystem& system, ParticleStreams& streams, float dt, uint32_t mode, int32_t budget)
{
    ParticleSystemMainState& mainState = system.GetMainState();
    ParticleSystemState& state = system.GetState();
    state.collisionBudget4 = int32_t((int64_t(budget) + 3) & ~int64_t(3));
    system.EnsureStreams();

    if (state.firstStep)
    {
        state.emitterPosition = state.localToWorld.GetPosition();
        // A delay already drawn (and perhaps counted down by Simulate) is kept, so that a span
        // inside the delay, or a pause during it, does not start the wait over.
        if (state.time == 0.0f && state.startTime == 0.0 && state.delayRemaining == 0.0f)
        {
            Rand first(uint32_t(mainState.randomSeed));
            const float r = float(first.Get() & 0x7FFFFFu) / 8388607.0f;
            state.delayRemaining = mainState.startDelay.Evaluate(0.0f, r);
        }
        state.firstStep = false;
    }

    if (state.playState == 1 && dt > 0.0001f)
    {
        const Vector3f position = state.localToWorld.GetPosition();
        if (mainState.moveWithTransform == kSimulationSpaceWorld)
        {
            Vector3f moved = position - state.emitterPosition;
            if (state.hasBodyVelocity)
                state.emitterVelocity = (moved - (state.bodyPosition - state.previousBodyPosition)) / dt + state.bodyVelocity;
            else
                state.emitterVelocity = moved / dt;
        }
        else
            state.emitterVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    }

    streams.collisionEvents.clear();
    if (system.collisionModule->enabled)
        system.collisionModule->PlanesToSimulationSpace(mainState, state);

    const float scaled = dt * std::fmax(0.0f, mainState.simulationSpeed);
    float step = scaled;
    if ((mode & kParticleUpdateFixedStep) != 0)
        step = ParticleFixedTimestep();
    else
    {
        const float longest = ParticleMaximumSubStep();
        if (scaled > longest)
            step = scaled / std::ceil(scaled / longest);
    }
    if (!(step >= kSmallestStep))
        return;
    if (state.playState != 1)
    {
        system.UpdateBounds();
        return;
    }
    state.pendingTime += scaled;

    const EmissionData& emission = system.emissionModule.data;
    if (!state.stopped && system.emissionModule.enabled && emission.rateOverDistance.scalar > 0.0f)
    {
        float t = state.time + state.pendingTime;
        t = mainState.looping ? std::fmod(t, mainState.lengthInSec) : std::fmin(t, mainState.lengthInSec);
        const int32_t count = CountEmissionOverDistance(state.emissionState, emission, state.emitterVelocity,
                                                        state.time, t, scaled, mainState.lengthInSec);
        system.SpawnImmediate(streams, t, scaled, uint32_t(count), uint32_t(count), 0.0f);
    }
    SubStepLoop(system, mainState, state, streams, step, mode);
    if ((mode & kParticleUpdateFastForward) != 0)
        system.RebuildFromBatches(mainState, state, streams);
    system.UpdateBounds();
}
