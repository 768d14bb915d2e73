#include "Runtime/ParticleSystem/Modules/SizeBySpeedModule.h"

#include "Runtime/ParticleSystem/ParticleStreams.h"

#include <cmath>

SizeBySpeedModule::SizeBySpeedModule() : ParticleSystemModule(false)
{
    Reset();
}

SizeBySpeedModule::~SizeBySpeedModule() = default;

void SizeBySpeedModule::Reset()
{
    enabled = false;
    curve = MinMaxCurve();
    curve.Rebuild();
    y = MinMaxCurve();
    y.Rebuild();
    z = MinMaxCurve();
    z.Rebuild();
    range = Vector2f(0.0f, 1.0f);
    separateAxes = false;
}

void SizeBySpeedModule::CheckConsistency()
{
    // Every change of a curve value ends with the rebuild of its fast form.
    curve.Rebuild();
    y.Rebuild();
    z.Rebuild();
}

namespace SizeBySpeedDetail
{
constexpr uint32_t kSizeBySpeedRandomOffset = 0xF3857F6Fu;

float SpeedSizeMultiplier(const MinMaxCurve& curve, float t, float r)
{
    if (curve.minMaxState == kMinMaxStateScalar)
        return std::fmax(0.0f, curve.scalar);
    return curve.Evaluate(t, r);
}
} // namespace SizeBySpeedDetail

void SizeBySpeedModule::Update(const ParticleStreams& streams, float* sizeX, float* sizeY, float* sizeZ) const
{
    using namespace SizeBySpeedDetail;
    // An empty or reversed range (scripts store it unchecked) maps as the narrowest valid one.
    const float top = range.y >= range.x + 0.001f ? range.y : range.x + 0.001f;
    float scale = 0.0f;
    float offset = 0.0f;
    SpeedRangeToScaleOffset(range.x, top, scale, offset);
    const uint32_t n = streams.GetParticleCount();
    const bool perAxis = streams.has3DSize && sizeY != nullptr && sizeZ != nullptr;
    for (uint32_t i = 0; i < n; ++i)
    {
        const float vx = streams.velocity.x[i] + streams.animatedVelocity.x[i];
        const float vy = streams.velocity.y[i] + streams.animatedVelocity.y[i];
        const float vz = streams.velocity.z[i] + streams.animatedVelocity.z[i];
        float t = std::sqrt(vx * vx + vy * vy + vz * vz) * scale + offset;
        t = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
        const float r = ParticleRandom01(streams.randomSeed[i], kSizeBySpeedRandomOffset);
        const float x = SpeedSizeMultiplier(curve, t, r);
        sizeX[i] *= x;
        if (perAxis)
        {
            sizeY[i] *= separateAxes ? SpeedSizeMultiplier(y, t, r) : x;
            sizeZ[i] *= separateAxes ? SpeedSizeMultiplier(z, t, r) : x;
        }
    }
}
