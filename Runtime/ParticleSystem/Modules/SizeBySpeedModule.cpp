#include "Runtime/ParticleSystem/Modules/SizeBySpeedModule.h"

#include "Runtime/ParticleSystem/ParticleStreams.h"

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
} // namespace SizeBySpeedDetail

void SizeBySpeedModule::Update(const ParticleStreams& streams, float* sizeX, float* sizeY, float* sizeZ) const
{
    using namespace SizeBySpeedDetail;
    float scale = 0.0f;
    float offset = 0.0f;
    StoredSpeedRangeToScaleOffset(range, scale, offset);
    const uint32_t n = streams.GetParticleCount();
    const bool perAxis = streams.has3DSize && sizeY != nullptr && sizeZ != nullptr;
    for (uint32_t i = 0; i < n; ++i)
    {
        const float t = SpeedFraction(streams.velocity.x[i] + streams.animatedVelocity.x[i],
                                      streams.velocity.y[i] + streams.animatedVelocity.y[i],
                                      streams.velocity.z[i] + streams.animatedVelocity.z[i], scale, offset);
        const float r = ParticleRandom01(streams.randomSeed[i], kSizeBySpeedRandomOffset);
        const float x = SizeCurveMultiplier(curve, t, r);
        sizeX[i] *= x;
        if (perAxis)
        {
            sizeY[i] *= separateAxes ? SizeCurveMultiplier(y, t, r) : x;
            sizeZ[i] *= separateAxes ? SizeCurveMultiplier(z, t, r) : x;
        }
    }
}
