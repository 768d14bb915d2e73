#include "Runtime/ParticleSystem/Modules/ForceModule.h"

#include "Runtime/Math/AABB.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"

namespace ForceDetail
{
constexpr float kAgePercentToNormalised = 0.01f;

enum Form
{
    kFormConstant,
    kFormFast,
    kFormCurves,
};

// The three draws of one particle in axis order: out[0] for x (the third), out[2] for z (the first).
inline void ParticleRandoms(uint32_t seed, float out[3])
{
    Rand random(seed + kForceRandomOffset);
    out[2] = random.GetFloat();
    out[1] = random.GetFloat();
    out[0] = random.GetFloat();
}

inline float FastValue(const MinMaxCurve& c, float t, float r)
{
    // A mode without a min curve has both forms from the max curve, so the blend gives the max.
    const float hi = c.optimizedMax.Evaluate(t);
    const float lo = c.optimizedMin.Evaluate(t);
    return lo + (hi - lo) * r;
}

inline float CurveValue(const MinMaxCurve& c, float t, float r)
{
    const float hi = c.maxCurve.Evaluate(t) * c.scalar;
    if (!UsesMinCurve(c.minMaxState))
        return hi;
    const float lo = c.minCurve.Evaluate(t) * c.scalar;
    return lo + (hi - lo) * r;
}

// One axis of a group of four; the axes go one after another, since the streams may overlap as
// far as the compiler knows and interleaving them would keep the four lanes apart.
inline void AddLanes(float* group, const float gain[4])
{
    for (uint32_t k = 0; k < 4; ++k)
        group[k] += gain[k];
}

template<int kForm, bool kTurn, bool kPerFrame>
void AddForces(ForceModule& m, const Matrix3x3f& turn, ParticleStreams& s, uint32_t first, uint32_t end,
               const float dt[4])
{
    float* vx = s.velocity.x.data;
    float* vy = s.velocity.y.data;
    float* vz = s.velocity.z.data;
    if constexpr (kForm == kFormConstant)
    {
        Vector3f f(m.x.scalar, m.y.scalar, m.z.scalar);
        if constexpr (kTurn)
            f = turn.MultiplyVector3(f);
        // The lanes' gains live in locals: as far as the compiler knows dt may lie inside a
        // velocity stream, so reading it in the loop costs a load per particle and axis and keeps
        // each axis's group of four from being added in one go. A gain is the one product a
        // particle's sum needs, so the results match multiplying per particle bit for bit.
        float gainX[4], gainY[4], gainZ[4];
        for (uint32_t k = 0; k < 4; ++k)
        {
            gainX[k] = f.x * dt[k];
            gainY[k] = f.y * dt[k];
            gainZ[k] = f.z * dt[k];
        }
        for (uint32_t i = first; i < end; i += 4)
        {
            AddLanes(vx + i, gainX);
            AddLanes(vy + i, gainY);
            AddLanes(vz + i, gainZ);
        }
        return;
    }
    const float* age = s.agePercent.data;
    const uint32_t* seed = s.randomSeed.data;
    for (uint32_t i = first; i < end; i += 4)
    {
        float lanes[3][4];
        if constexpr (kPerFrame)
        {
            m.perFrameRandom.GetFloat(lanes[0]);
            m.perFrameRandom.GetFloat(lanes[1]);
            m.perFrameRandom.GetFloat(lanes[2]);
        }
        for (uint32_t k = 0; k < 4; ++k)
        {
            const uint32_t p = i + k;
            const float t = age[p] * kAgePercentToNormalised;
            float r[3];
            if constexpr (kPerFrame)
            {
                r[0] = lanes[0][k];
                r[1] = lanes[1][k];
                r[2] = lanes[2][k];
            }
            else
                ParticleRandoms(seed[p], r);
            Vector3f f;
            if constexpr (kForm == kFormFast)
                f = Vector3f(FastValue(m.x, t, r[0]), FastValue(m.y, t, r[1]), FastValue(m.z, t, r[2]));
            else
                f = Vector3f(CurveValue(m.x, t, r[0]), CurveValue(m.y, t, r[1]), CurveValue(m.z, t, r[2]));
            if constexpr (kTurn)
                f = turn.MultiplyVector3(f);
            vx[p] += f.x * dt[k];
            vy[p] += f.y * dt[k];
            vz[p] += f.z * dt[k];
        }
    }
}

typedef void (*AddForcesFunction)(ForceModule&, const Matrix3x3f&, ParticleStreams&, uint32_t, uint32_t,
                                  const float*);

template<int kForm>
constexpr AddForcesFunction kAddForces[2][2] = {
    {&AddForces<kForm, false, false>, &AddForces<kForm, false, true>},
    {&AddForces<kForm, true, false>, &AddForces<kForm, true, true>},
};

// The first and second integrals of one axis over the normalised age, from both of its forms:
// the integrated fast forms, else the eight-segment forms, else (a curve too long for those) the
// first integral from the keys and the second by Simpson's rule over it.
struct AxisIntegrals
{
    enum Source
    {
        kSourceFast,
        kSourcePolynomials,
        kSourceKeys,
    };

    void Build(const MinMaxCurve& curve, bool fast)
    {
        if (fast)
        {
            source = kSourceFast;
            fastSingleMax = curve.optimizedMax;
            fastSingleMin = curve.optimizedMin;
            IntegrateOptimizedPair(fastSingleMax, fastSingleMin);
            fastDoubleMax = curve.optimizedMax;
            fastDoubleMin = curve.optimizedMin;
            DoubleIntegrateOptimizedPair(fastDoubleMax, fastDoubleMin);
            return;
        }
        if (curve.IsPolynomialRepresentable(curve.minMaxState))
        {
            source = kSourcePolynomials;
            curve.BuildPolynomialCurves(single, curve.scalar, curve.minMaxState);
            doubled = single;
            IntegratePolynomialPair(single);
            DoubleIntegratePolynomialPair(doubled);
            return;
        }
        source = kSourceKeys;
        keys.Build(curve, false);
    }

    // The two integrals at u, blended by r between the min and the max form.
    void Evaluate(float u, float r, float& first, float& second) const
    {
        float iMax, iMin, dMax, dMin;
        switch (source)
        {
        case kSourceFast:
            iMax = fastSingleMax.EvaluateIntegral(u);
            iMin = fastSingleMin.EvaluateIntegral(u);
            dMax = fastDoubleMax.EvaluateDoubleIntegral(u);
            dMin = fastDoubleMin.EvaluateDoubleIntegral(u);
            break;
        case kSourcePolynomials:
            iMax = single.max.EvaluateIntegral(u);
            iMin = single.min.EvaluateIntegral(u);
            dMax = doubled.max.EvaluateDoubleIntegral(u);
            dMin = doubled.min.EvaluateDoubleIntegral(u);
            break;
        default:
            keys.Evaluate(u, iMax, iMin);
            SimpsonSecond(u, dMax, dMin);
            break;
        }
        first = iMin + (iMax - iMin) * r;
        second = dMin + (dMax - dMin) * r;
    }

    void SimpsonSecond(float u, float& max, float& min) const
    {
        constexpr int kIntervals = 16;
        const float h = u / kIntervals;
        max = min = 0.0f;
        for (int j = 0; j <= kIntervals; ++j)
        {
            const float weight = (j == 0 || j == kIntervals) ? 1.0f : (j % 2 == 1 ? 4.0f : 2.0f);
            float a, b;
            keys.Evaluate(h * float(j), a, b);
            max += weight * a;
            min += weight * b;
        }
        max *= h / 3.0f;
        min *= h / 3.0f;
    }

    Source source = kSourceFast;
    OptimizedCurve fastSingleMax, fastSingleMin, fastDoubleMax, fastDoubleMin;
    PolynomialCurvePair single;
    PolynomialCurvePair doubled;
    MinMaxCurveIntegral keys;
};
} // namespace ForceDetail

ForceModule::ForceModule() : ParticleSystemModule(false)
{
    SeedIdenticalLanes(perFrameRandom, 0);
    Reset();
}

ForceModule::~ForceModule() = default;

void ForceModule::Reset()
{
    for (MinMaxCurve* axis : {&x, &y, &z})
    {
        axis->scalar = 0.0f;
        axis->Rebuild();
    }
    inWorldSpace = false;
    randomizePerFrame = false;
}

void ForceModule::ResetSeed(const ParticleSystemMainState& mainState)
{
    perFrameRandom.SetSeed(uint32_t(mainState.randomSeed));
}

void ForceModule::AfterLoad(ParticleSystem&, ParticleSystemMainState& mainState)
{
    ResetSeed(mainState);
}

Matrix3x3f ForceModule::SpaceRotation(const ParticleSystemMainState& mainState, const ParticleSystemState& state,
                                      bool& turn) const
{
    const bool world = mainState.moveWithTransform == kSimulationSpaceWorld;
    turn = world != inWorldSpace;
    return SelectSpaceRotation(world, inWorldSpace, state.localToWorld, state.worldToLocal);
}

void ForceModule::Update(const ParticleSystemMainState& mainState, const ParticleSystemState& state,
                         ParticleStreams& streams, uint32_t first, uint32_t end, const float dt[4])
{
    bool turn = false;
    const Matrix3x3f m = SpaceRotation(mainState, state, turn);
    ForceDetail::AddForcesFunction add;
    if (x.minMaxState == kMinMaxStateScalar && y.minMaxState == kMinMaxStateScalar &&
        z.minMaxState == kMinMaxStateScalar)
        add = ForceDetail::kAddForces<ForceDetail::kFormConstant>[turn][false];
    else if (x.isOptimized && y.isOptimized && z.isOptimized)
        add = ForceDetail::kAddForces<ForceDetail::kFormFast>[turn][randomizePerFrame];
    else
        add = ForceDetail::kAddForces<ForceDetail::kFormCurves>[turn][randomizePerFrame];
    add(*this, m, streams, first, end, dt);
}

void ForceModule::IntegrateOverAge(const ParticleSystemMainState& mainState, const ParticleSystemState& state,
                                   ParticleStreams& streams) const
{
    bool turn = false;
    const Matrix3x3f m = SpaceRotation(mainState, state, turn);
    // One axis without a fast form sends all three to the slower forms, as the update does.
    const bool fast = x.isOptimized && y.isOptimized && z.isOptimized;
    ForceDetail::AxisIntegrals axes[3];
    axes[0].Build(x, fast);
    axes[1].Build(y, fast);
    axes[2].Build(z, fast);
    const uint32_t count = streams.GetParticleCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        const float u = streams.agePercent[i] * ForceDetail::kAgePercentToNormalised;
        const float lifetime = 1.0f / streams.invStartLifetime[i];
        float r[3];
        ForceDetail::ParticleRandoms(streams.randomSeed[i], r);
        float gained[3], moved[3];
        for (int a = 0; a < 3; ++a)
            axes[a].Evaluate(u, r[a], gained[a], moved[a]);
        Vector3f dv = Vector3f(gained[0], gained[1], gained[2]) * lifetime;
        Vector3f dp = Vector3f(moved[0], moved[1], moved[2]) * (lifetime * lifetime);
        if (turn)
        {
            dv = m.MultiplyVector3(dv);
            dp = m.MultiplyVector3(dp);
        }
        streams.position.x[i] += dp.x;
        streams.position.y[i] += dp.y;
        streams.position.z[i] += dp.z;
        streams.velocity.x[i] += dv.x;
        streams.velocity.y[i] += dv.y;
        streams.velocity.z[i] += dv.z;
    }
}

void ForceModule::ComputeBounds(Vector3f& deltaMin, Vector3f& deltaMax, const Matrix4x4f& worldToLocal,
                                float lifetime) const
{
    const float squared = lifetime * lifetime;
    const MinMaxCurve* axes[3] = {&x, &y, &z};
    float lo[3], hi[3];
    for (int a = 0; a < 3; ++a)
    {
        const std::pair<float, float> range = axes[a]->GetDoubleIntegralRange();
        lo[a] = range.first * squared;
        hi[a] = range.second * squared;
    }
    deltaMin = Vector3f(lo[0], lo[1], lo[2]);
    deltaMax = Vector3f(hi[0], hi[1], hi[2]);
    if (!inWorldSpace)
        return;
    Matrix4x4f rotation = worldToLocal;
    rotation.m_Data[12] = rotation.m_Data[13] = rotation.m_Data[14] = 0.0f;
    MinMaxAABB turned;
    TransformMinMaxAABBCorners(MinMaxAABB(deltaMin, deltaMax), rotation, turned);
    deltaMin = turned.min;
    deltaMax = turned.max;
}
