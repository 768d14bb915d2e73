#include "Runtime/ParticleSystem/Modules/SizeBySpeedModule.h"

#include "Runtime/ParticleSystem/Modules/SizeModule.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"

namespace SizeBySpeedDetail
{
constexpr float kNarrowestSizeSpeedRange = 0.001f;
} // namespace SizeBySpeedDetail

using namespace SizeBySpeedDetail;

SizeBySpeedModule::SizeBySpeedModule() : ParticleSystemModule(false)
{
    Reset();
}

SizeBySpeedModule::~SizeBySpeedModule() = default;

void SizeBySpeedModule::Reset()
{
    enabled = false;
    range = Vector2f(0.0f, 1.0f);
    separateAxes = false;
    ResetSizeCurve(curve);
    ResetSizeCurve(y);
    ResetSizeCurve(z);
}

void SizeBySpeedModule::CheckConsistency()
{
    const float top = range.y - kNarrowestSizeSpeedRange;
    range.x = range.x < top ? range.x : top;
}

void SizeBySpeedModule::Update(const ParticleStreams& streams, float* sizeX, float* sizeY, float* sizeZ) const
{
    float scale = 0.0f;
    float offset = 0.0f;
    StoredSpeedRangeToScaleOffset(range, scale, offset);
    const uint32_t n = streams.GetParticleCount();
    float* const sizes[3] = {sizeX, sizeY, sizeZ};
    const int axisCount = streams.has3DSize && sizeY != nullptr && sizeZ != nullptr ? 3 : 1;
    const MinMaxCurve* axes[3];
    SelectSizeAxes(curve, y, z, separateAxes, axes);
    bool constant = true;
    for (int a = 0; a < axisCount; ++a)
        constant &= axes[a]->minMaxState == kMinMaxStateScalar;
    MinMaxCurveCaches caches[3];
    for (uint32_t i = 0; i < n; i += 4)
    {
        // Constant multipliers need no speed.
        float t[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        if (!constant)
        {
            for (uint32_t k = 0; k < 4; ++k)
                t[k] = SpeedFraction(streams.velocity.x[i + k] + streams.animatedVelocity.x[i + k],
                                     streams.velocity.y[i + k] + streams.animatedVelocity.y[i + k],
                                     streams.velocity.z[i + k] + streams.animatedVelocity.z[i + k], scale, offset);
        }
        ScaleSizeGroup(axes, axisCount, streams, i, kSizeBySpeedRandomOffset, t, sizes, caches);
    }
}

void SizeBySpeedModule::ScaleParticleSize(const ParticleSystemParticle& particle, bool threeAxes, float* size) const
{
    float scale = 0.0f;
    float offset = 0.0f;
    StoredSpeedRangeToScaleOffset(range, scale, offset);
    const float t = SpeedFraction(particle.velocity[0] + particle.animatedVelocity[0],
                                  particle.velocity[1] + particle.animatedVelocity[1],
                                  particle.velocity[2] + particle.animatedVelocity[2], scale, offset);
    const MinMaxCurve* axes[3];
    SelectSizeAxes(curve, y, z, separateAxes, axes);
    ScaleOneParticleSize(axes, threeAxes, t, ParticleRandom01(particle.randomSeed, kSizeBySpeedRandomOffset), size);
}
