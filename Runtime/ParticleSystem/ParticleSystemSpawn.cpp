#include "Runtime/ParticleSystem/Modules/ClampVelocityModule.h"
#include "Runtime/ParticleSystem/Modules/ExternalForcesModule.h"
#include "Runtime/ParticleSystem/Modules/ForceModule.h"
#include "Runtime/ParticleSystem/Modules/InheritVelocityModule.h"
#include "Runtime/ParticleSystem/Modules/InitialModule.h"
#include "Runtime/ParticleSystem/Modules/LightsModule.h"
#include "Runtime/ParticleSystem/Modules/NoiseModule.h"
#include "Runtime/ParticleSystem/Modules/RotationBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/RotationModule.h"
#include "Runtime/ParticleSystem/Modules/SubEmitterEvents.h"
#include "Runtime/ParticleSystem/SubModule.h"
#include "Runtime/ParticleSystem/Modules/VelocityModule.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <algorithm>
#include <cstdint>

namespace ParticleSystemSpawnDetail
{
// The start speed's own stream of draws, apart from every other per-particle value.
constexpr uint32_t kStartSpeedRandomOffset = 0x96AA4DE3u;
constexpr const char* kGrowthRefusedFormat =
    "Particle system could not grow its storage to %u particles: it emits into the room for %u it has.";

uint64_t RoundUp(uint64_t value, uint64_t granule)
{
    return (value + granule - 1) / granule * granule;
}

float Clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// Out of memory: the batches keep, in their order, only the particles a storage of that capacity
// holds with the three slots past the last one that a group of four writes; the others are
// dropped. Returns what they keep.
uint64_t FitBatchesToCapacity(dynamic_array<EmissionBatch>& batches, uint32_t capacity)
{
    const uint64_t room = capacity > 3 ? capacity - 3u : 0;
    uint64_t total = 0;
    for (EmissionBatch& batch : batches)
    {
        batch.count = uint32_t(std::min<uint64_t>(batch.count, room - total));
        batch.spacedCount = std::min(batch.spacedCount, batch.count);
        total += batch.count;
    }
    return total;
}
} // namespace ParticleSystemSpawnDetail

using namespace ParticleSystemSpawnDetail;

bool ParticleSystem::ReserveForEmission(ParticleStreams& s, uint32_t capacity)
{
    if (s.GetCapacity() >= capacity)
        return true;
    ParticleSystemState& st = *state;
    const int32_t maximum = initialModule->maxNumParticles;
    if (st.growthRefused && st.growthRefusedMaximum == maximum)
        return false;
    st.growthRefused = false;
    if (s.Reserve(capacity))
        return true;
    st.growthRefused = true;
    st.growthRefusedMaximum = maximum;
    EmitLogMessage(FormatString(kGrowthRefusedFormat, capacity, s.GetCapacity()).c_str(), 0, "", 0, kLogModeWarning,
                   GetInstanceID(), 0, 0);
    return false;
}

int32_t ParticleSystem::AllocateNewParticles(ParticleStreams& s, int32_t* count, int32_t& existing)
{
    existing = int32_t(s.GetParticleCount());
    const int64_t limit = initialModule->maxNumParticles;
    // In 64 bits: a huge limit beside a large count must not wrap.
    const int64_t room = existing < limit ? limit - existing : 0;
    if (int64_t(*count) > room)
        *count = int32_t(room);
    if (*count < 0)
        *count = 0;
    const uint64_t first = RoundUp(uint64_t(existing), 4);
    const uint64_t size = RoundUp(first + uint64_t(*count), 4);
    if (ReserveForEmission(s, uint32_t(RoundUp(size, 32))) && s.Resize(uint32_t(size)))
        return int32_t(first);
    // Out of memory: only the whole groups of four the storage already has room for are emitted.
    const uint64_t held = s.GetCapacity() & ~uint64_t(3);
    const uint64_t fits = held > first ? held - first : 0;
    if (uint64_t(*count) > fits)
        *count = int32_t(fits);
    if (*count > 0 && !s.Resize(uint32_t(RoundUp(first + uint64_t(*count), 4))))
        *count = 0;
    return int32_t(first);
}

void ParticleSystem::CompactNewParticles(ParticleStreams& s, int32_t first, int32_t existing, int32_t count)
{
    if (first > existing)
    {
        const int32_t moved = count < first - existing ? count : first - existing;
        const int32_t end = first + count;
        for (int32_t k = 0; k < moved; ++k)
            s.CopyParticle(uint32_t(existing + k), uint32_t(end - moved + k));
    }
    s.Resize(uint32_t(existing + count));
}

void ParticleSystem::KillParticle(ParticleSystemMainState& mainState, ParticleSystemState& state, ParticleStreams& s,
                                  int32_t index, int32_t* count)
{
    if (state.deathCount > 0)
        QueueSubEmitterDeathEvents(mainState, state, s, index);
    const uint32_t last = s.GetParticleCount() - 1;
    if (uint32_t(index) != last)
        s.CopyParticle(uint32_t(index), last);
    s.Resize(last);
    if (count != nullptr && *count > 0)
        *count -= 1;
}

void ParticleSystem::UpdateModuleRange(ParticleSystemMainState& mainState, ParticleSystemState& state,
                                       ParticleStreams& s, int32_t from, int32_t to, const float dt[4])
{
    if (from == to)
        return;
    const bool rotationModules = rotationModule->enabled || rotationBySpeedModule->enabled;
    initialModule->Update(mainState, state, s, uint32_t(from), uint32_t(to), dt, rotationModules);
    const float direction = initialModule->randomizeRotationDirection;
    const float threshold[4] = {direction, direction, direction, direction};
    if (rotationModule->enabled)
        rotationModule->Update(mainState, state, s, threshold, uint32_t(from), uint32_t(to));
    if (velocityModule->enabled)
        velocityModule->Update(mainState, state, s, uint32_t(from), uint32_t(to));
    if (noiseModule->enabled)
        noiseModule->Update(mainState, s, uint32_t(from), uint32_t(to), state.time, dt);
    if (inheritVelocityModule->enabled)
        inheritVelocityModule->Update(mainState, state, s, uint32_t(from), uint32_t(to));
    if (forceModule->enabled)
        forceModule->Update(mainState, state, s, uint32_t(from), uint32_t(to), dt);
    if (externalForcesModule->enabled)
        externalForcesModule->Update(mainState, state, s, uint32_t(from), uint32_t(to), dt);
    // After every module that changes velocities, so that it limits what they produced together.
    if (clampVelocityModule->enabled)
        clampVelocityModule->Update(mainState, state, s, uint32_t(from), uint32_t(to), dt);
    if (rotationBySpeedModule->enabled)
        rotationBySpeedModule->Update(mainState, state, s, threshold, uint32_t(from), uint32_t(to));
}

void ParticleSystem::ApplyStartSpeed(ParticleSystemMainState& mainState, ParticleStreams& s, int32_t first,
                                     const Vector3f* emitterVelocity, float time, bool applySpeed, bool world)
{
    const uint32_t end = s.GetParticleCount();
    const float u = time / mainState.lengthInSec;
    if (applySpeed)
    {
        for (uint32_t i = uint32_t(first); i < end; ++i)
        {
            Rand random(s.randomSeed[i] + kStartSpeedRandomOffset);
            const float speed = initialModule->startSpeed.Evaluate(u, random.GetFloat());
            s.velocity.x[i] *= speed;
            s.velocity.y[i] *= speed;
            s.velocity.z[i] *= speed;
        }
    }
    if (world && inheritVelocityModule->enabled && emitterVelocity != nullptr)
        inheritVelocityModule->AddAtBirth(mainState, *emitterVelocity, s, uint32_t(first), end, time);
}

void ParticleSystem::SpawnParticles(ParticleSystemMainState& mainState, ParticleSystemState& state,
                                    EmissionState* emission, bool world, const Vector3f* emitterVelocity,
                                    const Matrix4x4f& matrix, ParticleStreams& s, int32_t first, float stepLength,
                                    float time, uint32_t rateCount, float remainingSteps, int32_t* count)
{
    initialModule->InitParticles(mainState, s, matrix, uint32_t(first), time);
    if (shapeModule.enabled)
        shapeModule.Emit(mainState, state, s, matrix, uint32_t(first), true);
    ApplyStartSpeed(mainState, s, first, emitterVelocity, time, true, world);

    const uint32_t end = s.GetParticleCount();
    if (lightsModule->enabled)
        lightsModule->AssignLights(s, uint32_t(first), end - uint32_t(first));
    const Vector3f velocity = emitterVelocity != nullptr ? *emitterVelocity : Vector3f(0.0f, 0.0f, 0.0f);
    // Rate particles are born spread over the step; each takes its partial first step, and all are
    // laid back along the emitter's path to where the emitter was at their birth.
    for (uint32_t group = uint32_t(first); group < end; group += 4)
    {
        float v[4];
        float dt[4];
        for (uint32_t j = 0; j < 4; ++j)
        {
            const uint32_t k = group + j - uint32_t(first);
            v[j] = k < rateCount ? Clamp01((float(k) + emission->accumulator) * emission->interval) : 0.0f;
            dt[j] = stepLength * v[j];
        }
        const uint32_t groupEnd = group + 4 < end ? group + 4 : end;
        UpdateModuleRange(mainState, state, s, int32_t(group), int32_t(groupEnd), dt);
        for (uint32_t i = group; i < groupEnd; ++i)
        {
            const uint32_t j = i - group;
            s.agePercent[i] += 100.0f * dt[j] * s.invStartLifetime[i];
            const float back = (v[j] + remainingSteps) * stepLength;
            s.position.x[i] += -velocity.x * back + (s.velocity.x[i] + s.animatedVelocity.x[i]) * dt[j];
            s.position.y[i] += -velocity.y * back + (s.velocity.y[i] + s.animatedVelocity.y[i]) * dt[j];
            s.position.z[i] += -velocity.z * back + (s.velocity.z[i] + s.animatedVelocity.z[i]) * dt[j];
            if (s.hasAngularVelocity)
            {
                s.rotation.z[i] += s.angularVelocity.z[i] * dt[j];
                if (s.has3DRotation)
                {
                    s.rotation.x[i] += s.angularVelocity.x[i] * dt[j];
                    s.rotation.y[i] += s.angularVelocity.y[i] * dt[j];
                }
            }
        }
        // A particle born during the step starts its birth sub-emitters for the part it lived.
        if (subModule->enabled)
            subModule->UpdateBirthEmission(mainState, state, s, group, groupEnd, dt);
    }
    // The particle moved into a hole is looked at next.
    for (uint32_t i = uint32_t(first); i < s.GetParticleCount();)
    {
        if (s.agePercent[i] > 100.0f)
            KillParticle(mainState, state, s, int32_t(i), count);
        else
            ++i;
    }
}

void ParticleSystem::SpawnImmediate(ParticleStreams& s, float time, float stepLength, uint32_t rateCount, uint32_t count,
                                    float remainingSteps)
{
    if (count == 0)
        return;
    int32_t n = count > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(count);
    int32_t existing = 0;
    const int32_t first = AllocateNewParticles(s, &n, existing);
    if (n == 0)
    {
        s.Resize(uint32_t(existing));
        return;
    }
    // Only the new particles are in the storage past first; the gap below stays until compaction.
    s.Resize(uint32_t(first + n));
    const Matrix4x4f matrix = mainState->moveWithTransform != kSimulationSpaceLocal ? state->simulationMatrix
                                                                                    : Matrix4x4f::kIdentity;
    const bool world = mainState->moveWithTransform == kSimulationSpaceWorld;
    SpawnParticles(*mainState, *state, &state->emissionState, world, &state->emitterVelocity, matrix, s, first,
                   stepLength, time, rateCount, remainingSteps, &n);
    // Deaths among the new ones shortened the storage from its end.
    const int32_t alive = int32_t(s.GetParticleCount()) - first;
    CompactNewParticles(s, first, existing, alive > 0 ? alive : 0);
}

void ParticleSystem::RebuildFromBatches(ParticleSystemMainState& mainState, ParticleSystemState& state,
                                        ParticleStreams& s)
{
    dynamic_array<EmissionBatch>& batches = state.emissionBatches;
    if (batches.empty())
        return;
    const bool world = mainState.moveWithTransform == kSimulationSpaceWorld;
    const Matrix4x4f matrix = world ? state.simulationMatrix : Matrix4x4f::kIdentity;
    Vector3f gravity = initialModule->GetGravity(mainState, state) * initialModule->gravityModifier.scalar;
    if (!world)
        gravity = state.worldToLocal.MultiplyVector3(gravity);

    uint64_t total = 0;
    for (const EmissionBatch& batch : batches)
        total += batch.count;
    if (!s.Reserve(uint32_t((total + 34u) & ~uint64_t(31))) || !s.Resize(uint32_t(total)))
    {
        total = FitBatchesToCapacity(batches, s.GetCapacity());
        if (!s.Resize(uint32_t(total)))
            total = FitBatchesToCapacity(batches, 0);
        s.Resize(uint32_t(total));
    }
    // Each batch writes whole groups of four from the running count; groups born dead are skipped,
    // so that a long span costs only the particles alive at its end.
    dynamic_array<uint32_t> firsts(kMemTempAlloc);
    firsts.resize_uninitialized(batches.size());
    uint32_t running = 0;
    for (size_t b = 0; b < batches.size(); ++b)
    {
        firsts[b] = running;
        initialModule->EmitBatch(mainState, s, matrix, state.emitterVelocity, batches[b], running);
    }
    s.Resize(running);
    if (shapeModule.enabled)
        shapeModule.Emit(mainState, state, s, matrix, 0, true);
    if (lightsModule->enabled)
        lightsModule->AssignLights(s, 0, running);
    // The batches after the last one that still has particles are done with.
    size_t kept = batches.size();
    while (kept > 0 && firsts[kept - 1] == running)
        --kept;
    batches.resize_uninitialized(kept);

    // Closed-form motion from birth: the particles' own ages, as the batch wrote them, so that a
    // skipped group does not shift the ages of those behind it.
    for (size_t b = 0; b < kept; ++b)
    {
        const uint32_t end = b + 1 < kept ? firsts[b + 1] : running;
        const float u = batches[b].time / mainState.lengthInSec;
        for (uint32_t i = firsts[b]; i < end; ++i)
        {
            Rand random(s.randomSeed[i] + kStartSpeedRandomOffset);
            const float speed = initialModule->startSpeed.Evaluate(u, random.GetFloat());
            const float a = s.agePercent[i] * 0.01f / s.invStartLifetime[i];
            const Vector3f d(s.velocity.x[i], s.velocity.y[i], s.velocity.z[i]);
            const Vector3f fall = gravity * a;
            const Vector3f moved = d * (a * speed) + (fall * a) * 0.5f;
            s.position.x[i] += moved.x;
            s.position.y[i] += moved.y;
            s.position.z[i] += moved.z;
            s.velocity.x[i] = d.x * speed + fall.x;
            s.velocity.y[i] = d.y * speed + fall.y;
            s.velocity.z[i] = d.z * speed + fall.z;
        }
    }
    const float direction = initialModule->randomizeRotationDirection;
    const float threshold[4] = {direction, direction, direction, direction};
    if (rotationModule->enabled)
        rotationModule->IntegrateOverAge(state, s, threshold);
    if (velocityModule->enabled)
        velocityModule->IntegrateOverAge(mainState, state, s);
    if (forceModule->enabled)
        forceModule->IntegrateOverAge(mainState, state, s);
    for (uint32_t i = 0; i < s.GetParticleCount();)
    {
        if (s.agePercent[i] > 100.0f)
            KillParticle(mainState, state, s, int32_t(i), nullptr);
        else
            ++i;
    }
}
