#include "Runtime/ParticleSystem/Modules/InheritVelocityModule.h"

#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"

namespace
{
constexpr float kMaxInheritedShare = 100000.0f;
// Percent of the start lifetime to the normalised age.
constexpr float kAgePercentToNormalised = 0.01f;
} // namespace

InheritVelocityModule::InheritVelocityModule() : ParticleSystemModule(false)
{
    Reset();
}

InheritVelocityModule::~InheritVelocityModule() = default;

void InheritVelocityModule::Reset()
{
    enabled = false;
    m_Mode = kModeInitial;
    m_Curve.scalar = 0.0f;
    m_Curve.Rebuild();
}

void InheritVelocityModule::CheckConsistency()
{
    if (m_Curve.scalar < -kMaxInheritedShare)
        m_Curve.scalar = -kMaxInheritedShare;
    else if (m_Curve.scalar > kMaxInheritedShare)
        m_Curve.scalar = kMaxInheritedShare;
    m_Curve.Rebuild();
}

bool InheritVelocityModule::HasConstantShare() const
{
    return m_Curve.minMaxState == kMinMaxStateScalar || m_Curve.minMaxState == kMinMaxStateTwoScalars;
}

void InheritVelocityModule::AddAtBirth(const ParticleSystemMainState& mainState, const Vector3f& emitterVelocity,
                                       ParticleStreams& streams, uint32_t first, uint32_t end, float time) const
{
    if (mainState.moveWithTransform != kSimulationSpaceWorld || m_Mode != kModeInitial || first >= end)
        return;
    if (!HasConstantShare())
    {
        if (!streams.hasInitialVelocity)
            return;
        for (uint32_t i = first; i < end; ++i)
        {
            streams.initialVelocity.x[i] = emitterVelocity.x;
            streams.initialVelocity.y[i] = emitterVelocity.y;
            streams.initialVelocity.z[i] = emitterVelocity.z;
        }
        return;
    }
    const float u = time / mainState.lengthInSec;
    const float times[4] = {u, u, u, u};
    // Lanes past end are evaluated from the clamped last particle and never written.
    for (uint32_t i = first; i < end; i += 4)
    {
        float r[4], share[4];
        for (uint32_t k = 0; k < 4; ++k)
            r[k] = ParticleRandom01(streams.randomSeed[i + k < end ? i + k : end - 1], kInheritVelocityRandomOffset);
        m_Curve.Evaluate4(times, r, share);
        for (uint32_t k = 0; k < 4 && i + k < end; ++k)
        {
            streams.velocity.x[i + k] += share[k] * emitterVelocity.x;
            streams.velocity.y[i + k] += share[k] * emitterVelocity.y;
            streams.velocity.z[i + k] += share[k] * emitterVelocity.z;
        }
    }
}

void InheritVelocityModule::Update(const ParticleSystemMainState& mainState, const ParticleSystemState& state,
                                   ParticleStreams& streams, uint32_t first, uint32_t end) const
{
    if (mainState.moveWithTransform != kSimulationSpaceWorld)
        return;
    if (m_Mode == kModeInitial && HasConstantShare())
        return;
    // The scripting setter takes any mode, and the core keeps no birth velocities for one it does
    // not know.
    if (m_Mode != kModeInitial && m_Mode != kModeCurrent)
        return;
    if (m_Mode == kModeInitial && !streams.hasInitialVelocity)
        return;
    const bool current = m_Mode == kModeCurrent;
    const Vector3f emitter = state.emitterVelocity;
    for (uint32_t i = first; i < end; i += 4)
    {
        float age[4], r[4], share[4];
        for (int k = 0; k < 4; ++k)
        {
            age[k] = streams.agePercent[i + k] * kAgePercentToNormalised;
            r[k] = ParticleRandom01(streams.randomSeed[i + k], kInheritVelocityRandomOffset);
        }
        m_Curve.Evaluate4(age, r, share);
        for (int k = 0; k < 4; ++k)
        {
            const float vx = current ? emitter.x : streams.initialVelocity.x[i + k];
            const float vy = current ? emitter.y : streams.initialVelocity.y[i + k];
            const float vz = current ? emitter.z : streams.initialVelocity.z[i + k];
            streams.animatedVelocity.x[i + k] += share[k] * vx;
            streams.animatedVelocity.y[i + k] += share[k] * vy;
            streams.animatedVelocity.z[i + k] += share[k] * vz;
        }
    }
}
