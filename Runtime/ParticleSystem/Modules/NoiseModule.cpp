#include "Runtime/ParticleSystem/Modules/NoiseModule.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/ParticleSystem/Modules/NoiseField.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"

#include <cstring>
#include <xmmintrin.h>

namespace NoiseModuleDetail
{
constexpr float kNoiseAgeToNormalised = 0.01f;
// How far apart the three potentials and the systems' own regions lie in the field.
constexpr float kPotentialOffset = 100.0f;
constexpr float kSystemOffsetRange = 100.0f;
constexpr float kCurveLimit = 100000.0f;

template<class T>
T NoiseClamp(T v, T lo, T hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

void NoiseClampScalar(MinMaxCurve& curve, float lo, float hi)
{
    curve.scalar = NoiseClamp(curve.scalar, lo, hi);
    curve.Rebuild();
}

// The remap every new module starts with: the straight line from -1 at 0 to 1 at 1.
void ResetRemap(MinMaxCurve& value)
{
    value = MinMaxCurve();
    value.minMaxState = kMinMaxStateCurve;
    value.maxCurve.m_Curve.clear();
    value.maxCurve.m_Curve.push_back(AnimationCurve::Keyframe::Construct(0.0f, -1.0f));
    value.maxCurve.m_Curve.push_back(AnimationCurve::Keyframe::Construct(1.0f, 1.0f));
    value.maxCurve.MakeLinear();
    value.maxCurve.InvalidateCache();
}

float NoiseFirstKey(const AnimationCurve& curve)
{
    return curve.m_Curve.empty() ? 0.0f : curve.m_Curve[0].value;
}

// The scroll speed at u: the two-valued modes give their max, the min side takes no part.
float ScrollSpeed(const MinMaxCurve& speed, float u)
{
    switch (speed.minMaxState)
    {
    case kMinMaxStateScalar: return speed.scalar;
    case kMinMaxStateTwoScalars: return speed.scalar * NoiseFirstKey(speed.maxCurve);
    default: break;
    }
    if (speed.isOptimized)
        return speed.optimizedMax.Evaluate(u);
    AnimationCurve::Cache cache;
    return speed.maxCurve.Evaluate(u, &cache) * speed.scalar;
}

inline __m128 LoadLanes4(const float* p)
{
    return _mm_load_ps(p);
}

// The octave sum of one sample of dimension D at coordinates c (only the first D are read).
template<int D>
NoiseDerivatives4 NoiseSample(const __m128 c[3], __m128 f, int32_t octaves, __m128 scale, __m128 multiplier)
{
    if constexpr (D == 1)
        return FractalNoiseDerivatives1D(c[0], f, octaves, scale, multiplier);
    else if constexpr (D == 2)
        return FractalNoiseDerivatives2D(c[0], c[1], f, octaves, scale, multiplier);
    else
        return FractalNoiseDerivatives3D(c[0], c[1], c[2], f, octaves, scale, multiplier);
}

template<int D, bool SeparateAxes>
void RunNoiseBatch(const NoiseModule& m, const NoiseJobData& job)
{
    ParticleStreams& s = *job.streams;
    const float fc = m.frequency > kNoiseSmallestFrequency ? m.frequency : kNoiseSmallestFrequency;
    const float inv = 1.0f / fc;
    const __m128 damping = _mm_set1_ps(m.damping ? inv : 1.0f);
    const __m128 f = _mm_set1_ps(fc);
    const __m128 octaveScale = _mm_set1_ps(m.octaveScale);
    const __m128 octaveMultiplier = _mm_set1_ps(m.octaveMultiplier);
    const __m128 scroll = _mm_set1_ps(m.scrollOffset);
    const __m128 ox = _mm_set1_ps(kSystemOffsetRange * job.r1);
    const __m128 oy = _mm_set1_ps(kSystemOffsetRange * job.r2);
    const __m128 oz = _mm_set1_ps(kSystemOffsetRange * job.r3);
    const __m128 potentialOffset = _mm_set1_ps(kPotentialOffset);
    const __m128 remapScale = _mm_set1_ps(inv);
    const __m128 quarter = _mm_set1_ps(0.25f), half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f), remapOut = _mm_set1_ps(2.0f);

    const MinMaxCurve* strengths[3] = {&m.strength, SeparateAxes ? &m.strengthY : &m.strength,
                                       SeparateAxes ? &m.strengthZ : &m.strength};
    const MinMaxCurve* remaps[3] = {&m.remap, SeparateAxes ? &m.remapY : &m.remap, SeparateAxes ? &m.remapZ : &m.remap};
    bool blends = false;
    for (const MinMaxCurve* curve : strengths)
        blends |= UsesMinCurve(curve->minMaxState);
    MinMaxCurveCaches strengthCaches[3], remapCaches[3];
    const float ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};

    for (uint32_t i = job.startIndex; i < job.endIndex; i += 4)
    {
        alignas(16) float t[4];
        _mm_store_ps(t, _mm_mul_ps(LoadLanes4(s.agePercent.data + i), _mm_set1_ps(kNoiseAgeToNormalised)));
        // The draws in their order d1, d2, d3: x takes the third, y the second, z the first.
        float d[3][4] = {};
        if (blends)
        {
            for (int k = 0; k < 4; ++k)
            {
                Rand random(s.randomSeed[i + k] + kNoiseStrengthRandomOffset);
                d[0][k] = random.GetFloat();
                if (SeparateAxes)
                {
                    d[1][k] = random.GetFloat();
                    d[2][k] = random.GetFloat();
                }
            }
        }
        __m128 strength[3];
        for (int axis = 0; axis < (SeparateAxes ? 3 : 1); ++axis)
        {
            alignas(16) float value[4];
            strengths[axis]->Evaluate4(t, d[SeparateAxes ? 2 - axis : 0], value, strengthCaches[axis]);
            strength[axis] = _mm_mul_ps(_mm_load_ps(value), damping);
        }
        if (!SeparateAxes)
            strength[1] = strength[2] = strength[0];

        const __m128 x = _mm_add_ps(LoadLanes4(s.position.x.data + i), ox);
        const __m128 y = _mm_add_ps(LoadLanes4(s.position.y.data + i), oy);
        const __m128 z = _mm_add_ps(LoadLanes4(s.position.z.data + i), oz);
        const __m128 shiftedX = _mm_add_ps(x, potentialOffset);
        __m128 c1[3] = {z, y, x}, c2[3] = {shiftedX, z, y}, c3[3] = {y, shiftedX, z};
        // The scroll moves along the last coordinate the dimension reads.
        c1[D - 1] = _mm_add_ps(c1[D - 1], scroll);
        c2[D - 1] = _mm_add_ps(c2[D - 1], scroll);
        c3[D - 1] = _mm_add_ps(c3[D - 1], scroll);
        const NoiseDerivatives4 n1 = NoiseSample<D>(c1, f, m.octaves, octaveScale, octaveMultiplier);
        const NoiseDerivatives4 n2 = NoiseSample<D>(c2, f, m.octaves, octaveScale, octaveMultiplier);
        const NoiseDerivatives4 n3 = NoiseSample<D>(c3, f, m.octaves, octaveScale, octaveMultiplier);
        __m128 curl[3] = {_mm_sub_ps(n3.p, n2.q), _mm_sub_ps(n1.p, n3.q), _mm_sub_ps(n2.p, n1.q)};

        if (m.remapEnabled)
        {
            for (int axis = 0; axis < 3; ++axis)
            {
                const __m128 u = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(curl[axis], remapScale), quarter), half);
                alignas(16) float at[4], value[4];
                _mm_store_ps(at, _mm_min_ps(_mm_max_ps(u, zero), one));
                remaps[axis]->Evaluate4(at, ones, value, remapCaches[axis]);
                curl[axis] = _mm_mul_ps(_mm_mul_ps(_mm_load_ps(value), remapOut), f);
            }
        }

        float* velocity[3] = {s.animatedVelocity.x.data + i, s.animatedVelocity.y.data + i, s.animatedVelocity.z.data + i};
        for (int axis = 0; axis < 3; ++axis)
            _mm_store_ps(velocity[axis], _mm_add_ps(LoadLanes4(velocity[axis]), _mm_mul_ps(strength[axis], curl[axis])));
    }
}

typedef void (*NoiseBatchFunction)(const NoiseModule&, const NoiseJobData&);
// By dimension (1..3) and separate axes.
constexpr NoiseBatchFunction kNoiseBatchVariants[3][2] = {
    {&RunNoiseBatch<1, false>, &RunNoiseBatch<1, true>},
    {&RunNoiseBatch<2, false>, &RunNoiseBatch<2, true>},
    {&RunNoiseBatch<3, false>, &RunNoiseBatch<3, true>},
};
} // namespace NoiseModuleDetail

using namespace NoiseModuleDetail;

NoiseBatchPlan PlanNoiseBatches(uint32_t n)
{
    if (n == 0)
        return NoiseBatchPlan{0, 0};
    const uint32_t count = uint32_t((uint64_t(n) + kNoiseBatchParticles - 1) / kNoiseBatchParticles);
    const uint32_t length = (n + count - 1) / count;
    return NoiseBatchPlan{count, (length + 3u) & ~3u};
}

int32_t NoiseDimension(int32_t quality)
{
    return quality >= 0 && quality <= 2 ? quality + 1 : 0;
}

NoiseModule::NoiseModule() : ParticleSystemModule(false)
{
    scrollOffset = 0.0f;
    Reset();
}

NoiseModule::~NoiseModule() = default;

void NoiseModule::Reset()
{
    enabled = false;
    for (MinMaxCurve* value : {&strength, &strengthY, &strengthZ, &scrollSpeed})
    {
        *value = MinMaxCurve();
        value->Rebuild();
    }
    scrollSpeed.SetScalar(0.0f);
    separateAxes = false;
    frequency = 0.5f;
    damping = true;
    octaves = 1;
    octaveMultiplier = 0.5f;
    octaveScale = 2.0f;
    quality = 2;
    ResetRemap(remap);
    ResetRemap(remapY);
    ResetRemap(remapZ);
    remapEnabled = false;
    scrollOffset = 0.0f;
}

void NoiseModule::CheckConsistency()
{
    NoiseClampScalar(strength, -kCurveLimit, kCurveLimit);
    NoiseClampScalar(strengthY, -kCurveLimit, kCurveLimit);
    NoiseClampScalar(strengthZ, -kCurveLimit, kCurveLimit);
    frequency = NoiseClamp(frequency, 0.0001f, kCurveLimit);
    octaves = NoiseClamp<int32_t>(octaves, 1, 4);
    octaveMultiplier = NoiseClamp(octaveMultiplier, 0.0f, 1.0f);
    octaveScale = NoiseClamp(octaveScale, 1.0f, 4.0f);
    quality = NoiseClamp<int32_t>(quality, 0, 2);
    NoiseClampScalar(scrollSpeed, -kCurveLimit, kCurveLimit);
    NoiseClampScalar(remap, -kCurveLimit, kCurveLimit);
    NoiseClampScalar(remapY, -kCurveLimit, kCurveLimit);
    NoiseClampScalar(remapZ, -kCurveLimit, kCurveLimit);
}

void NoiseModule::ResetScrollOffset()
{
    scrollOffset = 0.0f;
}

void NoiseModule::NoiseJob(void* jobData)
{
    const NoiseJobData& job = *static_cast<const NoiseJobData*>(jobData);
    kNoiseBatchVariants[job.dimension - 1][job.module->separateAxes ? 1 : 0](*job.module, job);
}

void NoiseModule::Update(const ParticleSystemMainState& mainState, ParticleStreams& streams, uint32_t first,
                         uint32_t end, float cycleTime, const float* deltaTime)
{
    scrollOffset += ScrollSpeed(scrollSpeed, cycleTime / mainState.lengthInSec) * deltaTime[0];
    const int32_t dimension = NoiseDimension(quality);
    if (dimension == 0)
    {
        EmitLogMessage(kNoiseDimensionsMessage, 0, "", 0, kLogModeError, 0, 0, 0);
        return;
    }
    const NoiseBatchPlan plan = PlanNoiseBatches(end > first ? end - first : 0);
    if (plan.count == 0)
        return;

    // Every system with one seed samples one region of the field.
    Rand offsets(uint32_t(mainState.randomSeed));
    const float r1 = offsets.GetFloat();
    const float r2 = offsets.GetFloat();
    const float r3 = offsets.GetFloat();

    const size_t bytes = size_t(plan.count) * (sizeof(JobDescription) + sizeof(NoiseJobData));
    alignas(16) unsigned char stackList[kNoiseStackListBytes];
    void* block = bytes <= sizeof(stackList) ? stackList : ZANTH_MALLOC_ALIGNED(kMemTempAlloc, bytes, alignof(NoiseJobData));
    if (block == nullptr)
        return;
    JobDescription* jobs = static_cast<JobDescription*>(block);
    NoiseJobData* records = reinterpret_cast<NoiseJobData*>(jobs + plan.count);
    for (uint32_t k = 0; k < plan.count; ++k)
    {
        const uint32_t start = first + k * plan.length;
        const uint32_t stop = end - start < plan.length ? end : start + plan.length;
        records[k] = NoiseJobData{this, &streams, start, stop, r1, r2, r3, dimension};
        jobs[k] = JobDescription{&NoiseModule::NoiseJob, &records[k]};
    }
    if (HasJobWorkerPool())
    {
        JobToken token;
        EnqueueJobArray(token, jobs, plan.count, 0);
        WaitJobToken(token);
    }
    else
    {
        for (uint32_t k = 0; k < plan.count; ++k)
            NoiseJob(&records[k]);
    }
    if (block != stackList)
        ZANTH_FREE(kMemTempAlloc, block);
}
