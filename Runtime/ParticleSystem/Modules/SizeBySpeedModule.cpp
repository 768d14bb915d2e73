#include "Runtime/ParticleSystem/Modules/SizeBySpeedModule.h"

#include "Runtime/ParticleSystem/Modules/SizeModule.h"
#include "Runtime/ParticleSystem/ParticleStreams.h"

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

void SizeBySpeedModule::SelectAxes(const MinMaxCurve* axes[3]) const
{
    axes[0] = &curve;
    axes[1] = separateAxes ? &y : &curve;
    axes[2] = separateAxes ? &z : &curve;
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
    SelectAxes(axes);
    bool blends = false;
    bool constant = true;
    for (int a = 0; a < axisCount; ++a)
    {
        blends |= UsesMinCurve(axes[a]->minMaxState);
        constant &= axes[a]->minMaxState == kMinMaxStateScalar;
    }
    MinMaxCurveCaches caches[3];
    for (uint32_t i = 0; i < n; i += 4)
    {
        float t[4] = {0.0f, 0.0f, 0.0f, 0.0f}, r[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        // Constant multipliers need neither the speed nor a draw.
        if (!constant)
        {
            for (uint32_t k = 0; k < 4; ++k)
                t[k] = SpeedFraction(streams.velocity.x[i + k] + streams.animatedVelocity.x[i + k],
                                     streams.velocity.y[i + k] + streams.animatedVelocity.y[i + k],
                                     streams.velocity.z[i + k] + streams.animatedVelocity.z[i + k], scale, offset);
        }
        if (blends)
        {
            uint32_t seeds[4];
            for (uint32_t k = 0; k < 4; ++k)
                seeds[k] = streams.randomSeed[i + k] + kSizeBySpeedRandomOffset;
            SimdRandom::Float01FromSeeds(seeds, r);
        }
        for (int a = 0; a < axisCount; ++a)
            ScaleSizeGroup(*axes[a], t, r, sizes[a] + i, caches[a]);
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
    const float r = ParticleRandom01(particle.randomSeed, kSizeBySpeedRandomOffset);
    const MinMaxCurve* axes[3];
    SelectAxes(axes);
    MinMaxCurveCaches caches[3];
    for (int a = 0; a < (threeAxes ? 3 : 1); ++a)
        size[a] *= SizeMultiplier(*axes[a], t, r, caches[a]);
}
