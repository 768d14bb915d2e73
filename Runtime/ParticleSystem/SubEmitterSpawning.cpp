// The birth pass of the sub-emitter module: inside the parent's update job, each parent particle
// whose age lies in a birth sub-emitter's window queues what that sub-emitter emits over the
// particle's step. Nothing is emitted into another system here; the parent's main-thread finish
// carries the queued events out.

#include "Runtime/ParticleSystem/SubModule.h"

#include "Runtime/ParticleSystem/Modules/EmissionModule.h"
#include "Runtime/ParticleSystem/Modules/SubEmitterEvents.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"

#include <cmath>

void SubModule::UpdateBirthEmission(ParticleSystemMainState& mainState, ParticleSystemState& state,
                                    ParticleStreams& streams, uint32_t first, uint32_t end, const float dt[4]) const
{
    if (first == end || state.birthCount <= 0)
        return;
    // Every parent particle starts from the same generator state within one call.
    uint32_t words[4];
    state.emissionState.random.GetState(words);
    const uint32_t seed = words[0];
    for (int32_t i = 0; i < state.birthCount; ++i)
    {
        SubEmitterTemplate& birth = state.birthTemplates[i];
        const float delay = birth.startDelay;
        const float duration = birth.duration;
        const bool stored = i < 2 && i < streams.accumulatorCount;
        const float rate = birth.emission.rateOverTime.scalar + birth.emission.rateOverDistance.scalar;
        for (uint32_t group = first; group < end; group += 4)
        {
            for (uint32_t lane = 0; lane < 4; ++lane)
            {
                const uint32_t p = group + lane;
                if (p >= end)
                    break;
                const float age = 0.01f * streams.agePercent[p] / streams.invStartLifetime[p];
                const float u = age - delay;
                if (!(u >= 0.0f && u < duration))
                    continue;
                EmissionState source;
                source.interval = 0.0f;
                if (stored)
                    source.accumulator = streams.emitAccumulator[i][p];
                else
                {
                    // The fraction a steady emitter would carry at this age; floor through the
                    // nearest whole number.
                    const float ru = rate * u;
                    float whole = std::nearbyint(ru);
                    if (whole > ru)
                        whole -= 1.0f;
                    source.accumulator = ru - whole;
                }
                source.random.SetSeed(seed);
                QueueSubEmitterEvent(&source, &birth, mainState, state, streams, 0, i, int32_t(p), u, dt[lane],
                                     duration);
                if (stored)
                    streams.emitAccumulator[i][p] = source.accumulator;
            }
        }
    }
}
