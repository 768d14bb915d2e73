#include "Runtime/ParticleSystem/Modules/SubEmitterEvents.h"

#include "Runtime/ParticleSystem/Modules/EmissionModule.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"

#include <cmath>

namespace SubEmitterEventsDetail
{
// Collision and death events spread nothing and are born at once.
constexpr float kInstantEventTime = 0.0001f;
constexpr uint32_t kIdleColor = 0xFFFFFFFFu;

// The first burst's count between its minimum and its maximum, drawn from random (which does not
// move when the two ends meet).
int32_t DrawFirstBurstCount(const EmissionData& data, Rand& random)
{
    const int64_t n = data.cnt[0];
    const int64_t end = int64_t(data.cntmax[0]) + 1;
    if (n < end)
        return int32_t(n + int64_t(random.Get() % uint64_t(end - n)));
    if (n > end)
        return int32_t(n - int64_t(random.Get() % uint64_t(n - end)));
    return int32_t(n);
}

uint32_t FirstStateWord(const Rand& random)
{
    uint32_t words[4];
    random.GetState(words);
    return words[0];
}

// The parent particle's values an event carries, in world space, inherited as the flags allow.
void FillParentValues(SubEmitterEvent& event, const ParticleSystemMainState& mainState,
                      const ParticleSystemState& state, const ParticleStreams& s, int32_t i, int32_t inheritFlags)
{
    Vector3f position(s.position.x[i], s.position.y[i], s.position.z[i]);
    Vector3f velocity(s.velocity.x[i] + s.animatedVelocity.x[i], s.velocity.y[i] + s.animatedVelocity.y[i],
                      s.velocity.z[i] + s.animatedVelocity.z[i]);
    if (mainState.moveWithTransform != kSimulationSpaceWorld)
    {
        position = state.localToWorld.MultiplyPoint3(position);
        velocity = state.localToWorld.MultiplyVector3(velocity);
    }
    event.position = position;
    event.velocity = velocity;
    event.color = (inheritFlags & 1) != 0 ? s.color[i] : kIdleColor;
    if ((inheritFlags & 2) != 0)
    {
        const float x = s.size.x[i];
        event.size = s.has3DSize ? Vector3f(x, s.size.y[i], s.size.z[i]) : Vector3f(x, x, x);
    }
    else
        event.size = Vector3f(1.0f, 1.0f, 1.0f);
    event.rotation = Vector3f(0.0f, 0.0f, 0.0f);
    event.axisOfRotation = Vector3f(0.0f, 0.0f, 0.0f);
    if ((inheritFlags & 4) != 0)
    {
        const float z = s.rotation.z[i];
        event.rotation = s.has3DRotation ? Vector3f(s.rotation.x[i], s.rotation.y[i], z) : Vector3f(z, z, z);
        if (s.hasAxisOfRotation)
            event.axisOfRotation = Vector3f(s.axisOfRotation.x[i], s.axisOfRotation.y[i], s.axisOfRotation.z[i]);
    }
}

bool AppendEvent(ParticleSystemState& state, const SubEmitterEvent& event)
{
    if (state.subEmitterEvents == nullptr || state.subEmitterEventCount >= state.subEmitterEventCapacity)
        return false;
    state.subEmitterEvents[state.subEmitterEventCount++] = event;
    return true;
}

int32_t CombinedTemplateIndex(const ParticleSystemState& state, int32_t type, int32_t j)
{
    if (type == 0)
        return j;
    if (type == 1)
        return state.birthCount + j;
    return state.birthCount + state.collisionCount + j;
}
} // namespace SubEmitterEventsDetail

void QueueSubEmitterEvent(EmissionState* e, SubEmitterTemplate* subTemplate, ParticleSystemMainState& main,
                          ParticleSystemState& s, ParticleStreams& particles, int32_t type, int32_t j, int32_t particle,
                          float t, float dt, float duration)
{
    using namespace SubEmitterEventsDetail;
    SubEmitterEvent event;
    FillParentValues(event, main, s, particles, particle, subTemplate->inheritFlags);
    event.templateIndex = CombinedTemplateIndex(s, type, j);
    event.age = 0.0f;
    const EmissionData& data = subTemplate->emission;
    if (type != 0)
    {
        if (data.UsableBurstCount() == 0)
            return;
        const int32_t count = DrawFirstBurstCount(data, e->random);
        if (count <= 0)
            return;
        event.emission = *e;
        event.count = count;
        event.rateCount = 0;
        event.stepLength = dt;
        event.time = t;
        AppendEvent(s, event);
        return;
    }
    // Birth: the sub-emitter runs on its own time line, from the parent's age at its start delay.
    const float from = std::fmax(0.0f, t - dt);
    event.stepLength = dt;
    event.time = t;
    const int32_t distance = CountEmissionOverDistance(*e, data, event.velocity, from, t, t - from, duration);
    if (distance != 0)
    {
        event.emission = *e;
        event.count = distance;
        event.rateCount = distance;
        AppendEvent(s, event);
    }
    int32_t rateCount = 0;
    const int32_t count = CountEmissionOverTime(*e, rateCount, data, from, t, duration);
    if (count != 0)
    {
        event.emission = *e;
        event.count = count;
        event.rateCount = rateCount;
        AppendEvent(s, event);
    }
}

void QueueSubEmitterDeathEvents(ParticleSystemMainState& main, ParticleSystemState& s, ParticleStreams& particles,
                                int32_t index)
{
    using namespace SubEmitterEventsDetail;
    for (int32_t j = 0; j < s.deathCount; ++j)
    {
        const SubEmitterTemplate& death = s.deathTemplates[j];
        if (death.emission.UsableBurstCount() == 0)
            continue;
        Rand random(FirstStateWord(s.emissionState.random));
        const int32_t count = DrawFirstBurstCount(death.emission, random);
        if (count <= 0 || s.subEmitterEventCount >= s.subEmitterEventCapacity)
            continue;
        SubEmitterEvent event;
        FillParentValues(event, main, s, particles, index, death.inheritFlags);
        event.emission.interval = 0.0f;
        event.emission.accumulator = 0.0f;
        event.emission.random = random;
        event.count = count;
        event.rateCount = 0;
        event.templateIndex = CombinedTemplateIndex(s, 2, j);
        event.stepLength = kInstantEventTime;
        event.time = kInstantEventTime;
        event.age = 0.0f;
        AppendEvent(s, event);
    }
}
