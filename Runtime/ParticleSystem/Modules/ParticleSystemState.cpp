// The records' own routines: the main settings' defaults and checks, the clock, and the release of a
// step's sub-emitter data. They stand apart from the component, which the modules lie below. The
// frame's collision planes are released beside the planes (Modules/PlaneCollision.cpp).

#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/ParticleSystem/Modules/EmissionModule.h"

#include <cmath>

namespace ParticleSystemStateDetail
{
constexpr float kMinDuration = 0.1f;
constexpr float kMaxDuration = 100000.0f;
constexpr float kMaxSimulationSpeed = 100.0f;

// NaN fails every comparison: it is taken to the low end rather than kept.
float Clamp(float value, float low, float high)
{
    return value >= low ? (value > high ? high : value) : low;
}
} // namespace ParticleSystemStateDetail

void ParticleSystemMainState::Reset()
{
    startDelay.SetScalar(0.0f);
    lengthInSec = 5.0f;
    simulationSpeed = 1.0f;
    randomSeed = 0;
    autoRandomSeed = true;
    looping = true;
    prewarm = false;
    playOnAwake = true;
    moveWithTransform = kSimulationSpaceLocal;
    scalingMode = 1;
    moveWithCustomTransform.instanceID = 0;
}

void ParticleSystemMainState::CheckConsistency()
{
    lengthInSec = ParticleSystemStateDetail::Clamp(lengthInSec, ParticleSystemStateDetail::kMinDuration,
                                                ParticleSystemStateDetail::kMaxDuration);
    if (startDelay.scalar < 0.0f)
        startDelay.scalar = 0.0f;
    startDelay.Rebuild();
    simulationSpeed = ParticleSystemStateDetail::Clamp(simulationSpeed, 0.0f, ParticleSystemStateDetail::kMaxSimulationSpeed);
    if (!looping)
        prewarm = false;
    else if (prewarm)
        startDelay.SetScalar(0.0f);
}

void ParticleSystemState::AdvanceTime(const ParticleSystemMainState& mainState, float dt)
{
    time += dt;
    for (int32_t i = 0; i < subEmitterEventCount; ++i)
        subEmitterEvents[i].age += dt;
    if (mainState.looping)
    {
        if (time > mainState.lengthInSec)
        {
            loopCount += 1;
            time -= mainState.lengthInSec;
        }
    }
    else
        time = std::fmin(time, mainState.lengthInSec);
}

void ParticleSystemState::ClearSubEmitterData()
{
    for (int32_t i = 0; i < subEmitterTotal; ++i)
        subEmitterTemplates[i].~SubEmitterTemplate();
    if (subEmitterTemplates != nullptr)
        ZANTH_FREE(kMemParticles, subEmitterTemplates);
    if (subEmitterEvents != nullptr)
        ZANTH_FREE(kMemTempAlloc, subEmitterEvents);
    subEmitterTemplates = birthTemplates = collisionTemplates = deathTemplates = nullptr;
    subEmitterEvents = nullptr;
    subEmitterTotal = birthCount = collisionCount = deathCount = 0;
    subEmitterEventCount = subEmitterEventCapacity = 0;
}
