#include "Runtime/ParticleSystem/Modules/VelocityModule.h"

#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"

namespace VelocityDetail
{
constexpr float kAgePercentToNormalised = 0.01f;

bool IsIdentity(const Matrix3x3f& m)
{
    for (int i = 0; i < 9; ++i)
        if (m.m_Data[i] != Matrix3x3f::kIdentity.m_Data[i])
            return false;
    return true;
}

// The rotated value, or the value itself when no rotation is asked for, so that an unrotated
// value keeps its exact bits.
inline void Turn(const Matrix3x3f& m, bool turn, float& vx, float& vy, float& vz)
{
    if (!turn)
        return;
    const Vector3f v = m.MultiplyVector3(Vector3f(vx, vy, vz));
    vx = v.x;
    vy = v.y;
    vz = v.z;
}

template<bool kTurn>
void AddFastValues(const OptimizedCurve* const forms[6], const Matrix3x3f& m, const float* age, const uint32_t* seed,
                   float* ax, float* ay, float* az, uint32_t first, uint32_t end)
{
    for (uint32_t i = first; i < end; i += 4)
    {
        for (uint32_t k = i; k < i + 4; ++k)
        {
            const float t = age[k] * kAgePercentToNormalised;
            float r[3];
            VelocityAxisRandoms(seed[k], r);
            float v[3];
            for (int a = 0; a < 3; ++a)
            {
                const float hi = forms[2 * a]->Evaluate(t);
                const float lo = forms[2 * a + 1]->Evaluate(t);
                v[a] = lo + (hi - lo) * r[a];
            }
            Turn(m, kTurn, v[0], v[1], v[2]);
            ax[k] += v[0];
            ay[k] += v[1];
            az[k] += v[2];
        }
    }
}

// Value of an axis that has no fast form, from the stored curves.
inline float SlowAxisValue(const MinMaxCurve& c, float t, float r)
{
    const float max = c.scalar * c.maxCurve.Evaluate(t);
    if (!UsesMinCurve(c.minMaxState))
        return max;
    const float min = c.scalar * c.minCurve.Evaluate(t);
    return min + (max - min) * r;
}
} // namespace VelocityDetail

VelocityModule::VelocityModule() : ParticleSystemModule(false)
{
    Reset();
}

VelocityModule::~VelocityModule() = default;

void VelocityModule::Reset()
{
    enabled = false;
    inWorldSpace = false;
    MinMaxCurve* axes[3] = {&x, &y, &z};
    for (MinMaxCurve* axis : axes)
    {
        axis->scalar = 0.0f;
        axis->Rebuild();
    }
}

Matrix3x3f VelocityModule::SpaceRotation(const ParticleSystemMainState& mainState,
                                         const ParticleSystemState& state) const
{
    const bool world = mainState.moveWithTransform == kSimulationSpaceWorld;
    return SelectSpaceRotation(world, inWorldSpace, state.localToWorld, state.worldToLocal);
}

void VelocityModule::Update(const ParticleSystemMainState& mainState, const ParticleSystemState& state,
                            ParticleStreams& streams, uint32_t first, uint32_t end) const
{
    const Matrix3x3f m = SpaceRotation(mainState, state);
    const bool turn = !VelocityDetail::IsIdentity(m);
    float* ax = streams.animatedVelocity.x.data;
    float* ay = streams.animatedVelocity.y.data;
    float* az = streams.animatedVelocity.z.data;
    if (x.minMaxState == kMinMaxStateScalar && y.minMaxState == kMinMaxStateScalar &&
        z.minMaxState == kMinMaxStateScalar)
    {
        float vx = x.scalar, vy = y.scalar, vz = z.scalar;
        VelocityDetail::Turn(m, turn, vx, vy, vz);
        for (uint32_t i = first; i < end; ++i)
        {
            ax[i] += vx;
            ay[i] += vy;
            az[i] += vz;
        }
        return;
    }

    const float* age = streams.agePercent.data;
    const uint32_t* seed = streams.randomSeed.data;
    if (x.isOptimized && y.isOptimized && z.isOptimized)
    {
        // The common case: two Horner cubics per axis and particle, no call per particle. A
        // mode without a min curve has both forms from the max curve, so the blend gives the max.
        const OptimizedCurve* forms[6] = {&x.optimizedMax, &x.optimizedMin, &y.optimizedMax,
                                          &y.optimizedMin, &z.optimizedMax, &z.optimizedMin};
        if (turn)
            VelocityDetail::AddFastValues<true>(forms, m, age, seed, ax, ay, az, first, end);
        else
            VelocityDetail::AddFastValues<false>(forms, m, age, seed, ax, ay, az, first, end);
        return;
    }
    for (uint32_t i = first; i < end; i += 4)
    {
        for (uint32_t k = i; k < i + 4; ++k)
        {
            const float t = age[k] * VelocityDetail::kAgePercentToNormalised;
            float r[3];
            VelocityAxisRandoms(seed[k], r);
            float vx = VelocityDetail::SlowAxisValue(x, t, r[0]);
            float vy = VelocityDetail::SlowAxisValue(y, t, r[1]);
            float vz = VelocityDetail::SlowAxisValue(z, t, r[2]);
            VelocityDetail::Turn(m, turn, vx, vy, vz);
            ax[k] += vx;
            ay[k] += vy;
            az[k] += vz;
        }
    }
}

void VelocityModule::IntegrateOverAge(const ParticleSystemMainState& mainState, const ParticleSystemState& state,
                                      ParticleStreams& streams) const
{
    const Matrix3x3f m = SpaceRotation(mainState, state);
    const bool turn = !VelocityDetail::IsIdentity(m);
    const bool fast = x.isOptimized && y.isOptimized && z.isOptimized;
    MinMaxCurveIntegral integrals[3];
    integrals[0].Build(x, fast);
    integrals[1].Build(y, fast);
    integrals[2].Build(z, fast);
    const uint32_t count = streams.GetParticleCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        const float t = streams.agePercent[i] * VelocityDetail::kAgePercentToNormalised;
        float r[3];
        VelocityAxisRandoms(streams.randomSeed[i], r);
        float d[3];
        for (int axis = 0; axis < 3; ++axis)
        {
            float hi, lo;
            integrals[axis].Evaluate(t, hi, lo);
            // lo equals hi in the modes without a min curve, so r drops out there.
            d[axis] = (lo + (hi - lo) * r[axis]) / streams.invStartLifetime[i];
        }
        VelocityDetail::Turn(m, turn, d[0], d[1], d[2]);
        streams.position.x[i] += d[0];
        streams.position.y[i] += d[1];
        streams.position.z[i] += d[2];
        streams.animatedVelocity.x[i] += streams.velocity.x[i];
        streams.animatedVelocity.y[i] += streams.velocity.y[i];
        streams.animatedVelocity.z[i] += streams.velocity.z[i];
    }
}

void VelocityModule::ComputeBounds(Vector3f& deltaMin, Vector3f& deltaMax, const Matrix4x4f& worldToLocal,
                                   float lifetime) const
{
    const MinMaxCurve* axes[3] = {&x, &y, &z};
    float lo[3], hi[3];
    for (int a = 0; a < 3; ++a)
    {
        const std::pair<float, float> range = axes[a]->GetValueRange();
        // A negative scalar leaves the range's ends swapped.
        const float p = range.first * lifetime;
        const float q = range.second * lifetime;
        lo[a] = p < q ? p : q;
        hi[a] = p < q ? q : p;
    }
    deltaMin = Vector3f(lo[0], lo[1], lo[2]);
    deltaMax = Vector3f(hi[0], hi[1], hi[2]);
    if (!inWorldSpace)
        return;
    // World-space values turn with the system but never move with it.
    const Matrix3x3f m(worldToLocal);
    for (int corner = 0; corner < 8; ++corner)
    {
        const Vector3f c(corner & 1 ? hi[0] : lo[0], corner & 2 ? hi[1] : lo[1], corner & 4 ? hi[2] : lo[2]);
        const Vector3f v = m.MultiplyVector3(c);
        if (corner == 0)
        {
            deltaMin = v;
            deltaMax = v;
            continue;
        }
        deltaMin = Vector3f(v.x < deltaMin.x ? v.x : deltaMin.x, v.y < deltaMin.y ? v.y : deltaMin.y,
                            v.z < deltaMin.z ? v.z : deltaMin.z);
        deltaMax = Vector3f(v.x > deltaMax.x ? v.x : deltaMax.x, v.y > deltaMax.y ? v.y : deltaMax.y,
                            v.z > deltaMax.z ? v.z : deltaMax.z);
    }
}
