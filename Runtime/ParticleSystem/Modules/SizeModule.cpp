#include "Runtime/ParticleSystem/Modules/SizeModule.h"

#include "Runtime/ParticleSystem/ParticleStreams.h"

SizeModule::SizeModule() : ParticleSystemModule(false)
{
    Reset();
}

SizeModule::~SizeModule() = default;

void SizeModule::Reset()
{
    enabled = false;
    curve = MinMaxCurve();
    curve.Rebuild();
    y = MinMaxCurve();
    y.Rebuild();
    z = MinMaxCurve();
    z.Rebuild();
    separateAxes = false;
}

namespace SizeModuleDetail
{
constexpr uint32_t kSizeRandomOffset = 0x8D2C8431u;
} // namespace SizeModuleDetail

void SizeModule::Update(const ParticleStreams& streams, float* sizeX, float* sizeY, float* sizeZ) const
{
    using namespace SizeModuleDetail;
    const uint32_t n = streams.GetParticleCount();
    const bool perAxis = streams.has3DSize && sizeY != nullptr && sizeZ != nullptr;
    for (uint32_t i = 0; i < n; ++i)
    {
        const float t = streams.agePercent[i] * 0.01f;
        const float r = ParticleRandom01(streams.randomSeed[i], kSizeRandomOffset);
        const float x = SizeCurveMultiplier(curve, t, r);
        sizeX[i] *= x;
        if (perAxis)
        {
            sizeY[i] *= separateAxes ? SizeCurveMultiplier(y, t, r) : x;
            sizeZ[i] *= separateAxes ? SizeCurveMultiplier(z, t, r) : x;
        }
    }
}
