#include "Runtime/ParticleSystem/Modules/RotationBySpeedModule.h"

#include "Runtime/ParticleSystem/Modules/RotationModule.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"

#include <cmath>

namespace RotationBySpeedDetail
{
constexpr float kMinimumRangeWidth = 0.001f;

void AddSpeedAngularVelocity(const MinMaxCurve& value, const ParticleStreams& streams, ParticleStream<float>& out,
                             const float threshold[4], float scale, float offset, uint32_t first, uint32_t end)
{
    const bool blends = UsesMinCurve(value.minMaxState);
    for (uint32_t i = first; i < end; i += 4)
    {
        float s[4], r[4] = {0.0f, 0.0f, 0.0f, 0.0f}, v[4], sign[4];
        for (uint32_t k = i; k < i + 4; ++k)
        {
            s[k - i] = SpeedFraction(streams.velocity.x[k] + streams.animatedVelocity.x[k],
                                     streams.velocity.y[k] + streams.animatedVelocity.y[k],
                                     streams.velocity.z[k] + streams.animatedVelocity.z[k], scale, offset);
            if (blends)
                r[k - i] = ParticleRandom01(streams.randomSeed[k], kRotationBySpeedRandomOffset);
        }
        RotationSigns4(streams.randomSeed.data + i, threshold, sign);
        value.Evaluate4(s, r, v);
        for (int k = 0; k < 4; ++k)
            out[i + k] += sign[k] * v[k];
    }
}
} // namespace RotationBySpeedDetail

RotationBySpeedModule::RotationBySpeedModule() : ParticleSystemModule(false)
{
    Reset();
}

RotationBySpeedModule::~RotationBySpeedModule() = default;

void RotationBySpeedModule::Reset()
{
    enabled = false;
    separateAxes = false;
    range = Vector2f(0.0f, 1.0f);
    x = MinMaxCurve();
    x.scalar = 0.0f;
    x.Rebuild();
    y = MinMaxCurve();
    y.scalar = 0.0f;
    y.Rebuild();
    curve = MinMaxCurve();
    curve.scalar = kDefaultAngularVelocity;
    curve.Rebuild();
}

void RotationBySpeedModule::CheckConsistency()
{
    range.y = std::fmax(range.y, range.x + RotationBySpeedDetail::kMinimumRangeWidth);
    // Every change of a curve value ends with the rebuild of its fast form.
    x.Rebuild();
    y.Rebuild();
    curve.Rebuild();
}

void RotationBySpeedModule::Update(const ParticleSystemMainState&, const ParticleSystemState&,
                                   ParticleStreams& streams, const float threshold[4], uint32_t first,
                                   uint32_t end) const
{
    if (!streams.hasAngularVelocity)
        return;
    float scale, offset;
    StoredSpeedRangeToScaleOffset(range, scale, offset);
    if (separateAxes && streams.has3DRotation)
    {
        RotationBySpeedDetail::AddSpeedAngularVelocity(x, streams, streams.angularVelocity.x, threshold, scale, offset, first, end);
        RotationBySpeedDetail::AddSpeedAngularVelocity(y, streams, streams.angularVelocity.y, threshold, scale, offset, first, end);
    }
    RotationBySpeedDetail::AddSpeedAngularVelocity(curve, streams, streams.angularVelocity.z, threshold, scale, offset, first, end);
}
