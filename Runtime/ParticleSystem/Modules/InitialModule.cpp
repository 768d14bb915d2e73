#include "Runtime/ParticleSystem/Modules/InitialModule.h"

#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"

#include <atomic>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
constexpr float kMaxStartValue = 100000.0f;
constexpr float kMinStartLifetime = 0.05f;
constexpr float kDefaultGravityY = -9.81f;
// Below this squared length a constant or curve modifier's gravity moves nothing.
constexpr float kNegligibleGravitySquared = 1e-8f;
constexpr uint32_t kIdleEmitColor = 0xFFFFFFFFu;

// Process-wide: the warning about the missing physics module is logged once, by whichever job
// comes first.
std::atomic<bool> g_InitialModuleGravityWarned{false};

// Clamped into [lo, hi]; a NaN passes unchanged. The fast form is rebuilt either way.
void ClampScalar(MinMaxCurve& curve, float lo, float hi)
{
    if (curve.scalar < lo)
        curve.scalar = lo;
    else if (curve.scalar > hi)
        curve.scalar = hi;
    curve.Rebuild();
}
// Below this squared length the emission direction and the override axis count as none.
constexpr float kNegligibleDirectionSquared = 1e-5f;
// The shortest lifetime a particle is given, so that its inverse stays finite.
constexpr float kShortestLifetime = 0.00001f;

#if !defined(__SSE2__)
// Channel by channel c * o / 255 rounded to nearest; o = 255 keeps c.
uint32_t MultiplyColors(uint32_t c, uint32_t o)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const uint32_t x = ((c >> shift) & 0xFFu) * ((o >> shift) & 0xFFu) + 128u;
        out |= (((x + (x >> 8)) >> 8) & 0xFFu) << shift;
    }
    return out;
}
#endif

// Channel by channel c * o / 255 rounded to nearest (o = 255 keeps c) on four colours by one
// multiplier, in 16-bit lanes: c * o + 128 stays below 65536.
void MultiplyColors4(uint32_t colors[4], uint32_t o)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i multiplier = _mm_unpacklo_epi8(_mm_set1_epi32(int(o)), zero);
    const __m128i rounding = _mm_set1_epi16(128);
    const __m128i packed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colors));
    __m128i low = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(packed, zero), multiplier), rounding);
    __m128i high = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(packed, zero), multiplier), rounding);
    low = _mm_srli_epi16(_mm_add_epi16(low, _mm_srli_epi16(low, 8)), 8);
    high = _mm_srli_epi16(_mm_add_epi16(high, _mm_srli_epi16(high, 8)), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(colors), _mm_packus_epi16(low, high));
#else
    for (int k = 0; k < 4; ++k)
        colors[k] = MultiplyColors(colors[k], o);
#endif
}

// A NaN size gives 0 as a negative one does.
float NonNegative(float value)
{
    return value > 0.0f ? value : 0.0f;
}

// max(value, shortest) with a NaN giving the shortest lifetime too: a NaN age never passes 100, so
// such a particle would never die.
float UsableLifetime(float value)
{
    return value > kShortestLifetime ? value : kShortestLifetime;
}

// The optional streams of the group of four from i: angular velocity and accumulators 0, the
// birth velocity and axis of rotation as given, light and trigger bits cleared, custom data 0, and
// with clearTrails an empty trail history. A new particle carries nothing of the slot's last one.
void ClearPerParticleExtras(ParticleStreams& streams, uint32_t i, const Vector3f& birthVelocity, const Vector3f& axis,
                            bool clearTrails)
{
    // Each present stream is written for the whole group, so the tests stay out of the lanes.
    if (streams.hasAngularVelocity)
    {
        for (uint32_t p = i; p < i + 4; ++p)
            streams.angularVelocity.z[p] = 0.0f;
        if (streams.has3DRotation)
        {
            for (uint32_t p = i; p < i + 4; ++p)
                streams.angularVelocity.x[p] = streams.angularVelocity.y[p] = 0.0f;
        }
    }
    if (streams.hasInitialVelocity)
    {
        for (uint32_t p = i; p < i + 4; ++p)
        {
            streams.initialVelocity.x[p] = birthVelocity.x;
            streams.initialVelocity.y[p] = birthVelocity.y;
            streams.initialVelocity.z[p] = birthVelocity.z;
        }
    }
    if (streams.hasAxisOfRotation)
    {
        for (uint32_t p = i; p < i + 4; ++p)
        {
            streams.axisOfRotation.x[p] = axis.x;
            streams.axisOfRotation.y[p] = axis.y;
            streams.axisOfRotation.z[p] = axis.z;
        }
    }
    for (int a = 0; a < streams.accumulatorCount; ++a)
    {
        for (uint32_t p = i; p < i + 4; ++p)
            streams.emitAccumulator[a][p] = 0.0f;
    }
    for (uint32_t p = i; p < i + 4; ++p)
    {
        if (streams.hasLightFlags && p < streams.lightFlags.bitCount)
            streams.lightFlags.Set(p, false);
        if (streams.hasInsideFlags && p < streams.insideFlags.bitCount)
            streams.insideFlags.Set(p, false);
        for (dynamic_array<Vector4f>& data : streams.customData)
        {
            if (p < data.size())
                data[p] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        }
        if (clearTrails && streams.hasTrails && p < streams.trailHead.size)
        {
            const uint32_t points =
                streams.trailLength > ParticleStreams::kMinTrailLength ? streams.trailLength : ParticleStreams::kMinTrailLength;
            streams.trailHead[p] = points - 1;
            streams.trailStart[p] = 0;
            streams.trailCount[p] = 0;
        }
    }
}
} // namespace

InitialModule::InitialModule() : ParticleSystemModule(true)
{
    legacyInheritVelocity = 0.0f;
    SeedIdenticalLanes(random, 0);
    SetIdleEmitOverrides();
    Reset();
}

InitialModule::~InitialModule() = default;

void InitialModule::Reset()
{
    enabled = true;
    startLifetime.SetScalar(5.0f);
    startSpeed.SetScalar(5.0f);
    startColor = MinMaxGradient();
    startSize.SetScalar(1.0f);
    startSizeY.SetScalar(1.0f);
    startSizeZ.SetScalar(1.0f);
    startRotationX.SetScalar(0.0f);
    startRotationY.SetScalar(0.0f);
    startRotation.SetScalar(0.0f);
    randomizeRotationDirection = 0.0f;
    gravityModifier.SetScalar(0.0f);
    maxNumParticles = 1000;
    size3D = false;
    rotation3D = false;
    SetIdleEmitOverrides();
}

void InitialModule::CheckConsistency()
{
    ClampScalar(startLifetime, kMinStartLifetime, kMaxStartValue);
    ClampScalar(startSpeed, -kMaxStartValue, kMaxStartValue);
    ClampScalar(startSize, 0.0f, kMaxStartValue);
    ClampScalar(startSizeY, 0.0f, kMaxStartValue);
    ClampScalar(startSizeZ, 0.0f, kMaxStartValue);
    ClampScalar(gravityModifier, -kMaxStartValue, kMaxStartValue);
    if (maxNumParticles < 0)
        maxNumParticles = 0;
    if (randomizeRotationDirection < 0.0f)
        randomizeRotationDirection = 0.0f;
    else if (randomizeRotationDirection > 1.0f)
        randomizeRotationDirection = 1.0f;
    // The rotations take no clamp but their fast forms follow every transfer too.
    startRotationX.Rebuild();
    startRotationY.Rebuild();
    startRotation.Rebuild();
}

void InitialModule::ResetSeed(const ParticleSystemMainState& mainState)
{
    const uint32_t seed = uint32_t(mainState.randomSeed);
    random.SetSeed(seed);
}

void InitialModule::SetEmitOverrides(uint32_t color, const Vector3f& sizeMultiplier, const Vector3f& rotationOffset,
                                     const Vector3f& axisOfRotation)
{
    emitColor = color;
    emitSizeMultiplier = sizeMultiplier;
    emitRotationOffset = rotationOffset;
    emitAxisOfRotation = axisOfRotation;
}

void InitialModule::SetIdleEmitOverrides()
{
    SetEmitOverrides(kIdleEmitColor, Vector3f(1.0f, 1.0f, 1.0f), Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
}

void InitialModule::AfterLoad(ParticleSystem&, ParticleSystemMainState& mainState)
{
    ResetSeed(mainState);
}

Vector3f InitialModule::GetGravity(const ParticleSystemMainState&, const ParticleSystemState&) const
{
    if (gravityModifier.scalar == 0.0f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    float gravity[3] = {0.0f, kDefaultGravityY, 0.0f};
    if (PhysicsInterface* physics = GetPhysicsInterface())
    {
        physics->GetGravity(gravity);
        return Vector3f(gravity[0], gravity[1], gravity[2]);
    }
    if (!g_InitialModuleGravityWarned.exchange(true, std::memory_order_relaxed))
        EmitLogMessage("The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a "
                       "default value  of 9.81m/sec/sec for gravity. Disable stripping in Player Settings to fix this.",
                       0, __FILE__, __LINE__, kLogModeWarning, 0, 0, 0);
    return Vector3f(gravity[0], gravity[1], gravity[2]);
}

void InitialModule::Update(const ParticleSystemMainState& mainState, const ParticleSystemState& state,
                           ParticleStreams& streams, uint32_t first, uint32_t end, const float deltaTime[4],
                           bool rotationModules) const
{
    const float t = state.time / mainState.lengthInSec;
    const bool perParticle =
        gravityModifier.minMaxState == kMinMaxStateTwoCurves || gravityModifier.minMaxState == kMinMaxStateTwoScalars;
    Vector3f g = GetGravity(mainState, state);
    bool applyGravity = perParticle || SqrMagnitude(g) > kNegligibleGravitySquared;
    if (applyGravity)
    {
        // The simulation's own space when it is not world space; the translation does not apply.
        if (mainState.moveWithTransform != kSimulationSpaceWorld)
        {
            const float* m = state.worldToLocal.m_Data;
            g = Vector3f(m[0] * g.x + m[4] * g.y + m[8] * g.z, m[1] * g.x + m[5] * g.y + m[9] * g.z,
                         m[2] * g.x + m[6] * g.y + m[10] * g.z);
        }
        // Per lane: the acceleration of this step before any per-particle factor.
        float ax[4], ay[4], az[4];
        const float m = perParticle ? 1.0f : gravityModifier.Evaluate(t, 1.0f);
        for (int k = 0; k < 4; ++k)
        {
            const float scale = m * deltaTime[k];
            ax[k] = g.x * scale;
            ay[k] = g.y * scale;
            az[k] = g.z * scale;
        }
        float* vx = streams.velocity.x.data;
        float* vy = streams.velocity.y.data;
        float* vz = streams.velocity.z.data;
        const uint32_t* seed = streams.randomSeed.data;
        for (uint32_t i = first; i < end; i += 4)
        {
            float factor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            if (perParticle)
            {
                for (int k = 0; k < 4; ++k)
                    factor[k] = gravityModifier.Evaluate(t, ParticleRandom01(seed[i + k], kGravityModifierRandomOffset));
            }
            for (int k = 0; k < 4; ++k)
            {
                vx[i + k] += ax[k] * factor[k];
                vy[i + k] += ay[k] * factor[k];
                vz[i + k] += az[k] * factor[k];
            }
        }
    }
    for (uint32_t i = first; i < end; i += 4)
    {
        for (int k = 0; k < 4; ++k)
        {
            streams.animatedVelocity.x.data[i + k] = 0.0f;
            streams.animatedVelocity.y.data[i + k] = 0.0f;
            streams.animatedVelocity.z.data[i + k] = 0.0f;
        }
    }
    if (rotationModules && streams.hasAngularVelocity)
    {
        ParticleStream<float>* axes[3] = {&streams.angularVelocity.z, &streams.angularVelocity.x,
                                          &streams.angularVelocity.y};
        const int axisCount = streams.has3DRotation ? 3 : 1;
        for (int a = 0; a < axisCount; ++a)
        {
            for (uint32_t i = first; i < end; i += 4)
            {
                for (int k = 0; k < 4; ++k)
                    axes[a]->data[i + k] = 0.0f;
            }
        }
    }
}

// The unit direction of the frame's third column, or none when it is negligible.
Vector3f InitialModule::EmissionDirection(const Matrix4x4f& frame)
{
    const float* m = frame.m_Data;
    const Vector3f direction(m[8], m[9], m[10]);
    return SqrMagnitude(direction) > kNegligibleDirectionSquared ? direction / Magnitude(direction)
                                                                 : Vector3f(0.0f, 0.0f, 0.0f);
}

namespace
{
// Four lanes written at dst, whatever its alignment (EmitBatch writes at any index).
void Put4(float* dst, const float value[4])
{
    memcpy(dst, value, 4 * sizeof(float));
}

void Fill4(float* dst, float value)
{
    const float lanes[4] = {value, value, value, value};
    Put4(dst, lanes);
}

} // namespace

// A start curve as the group loops evaluate it: the constant forms, the usual case, are reduced once
// per call to their value or to lo + r * span; any other form goes through its own four-lane
// evaluation. The results are those of MinMaxCurve::Evaluate4 bit for bit.
struct InitialModuleStartCurve4
{
    explicit InitialModuleStartCurve4(const MinMaxCurve& source) : curve(&source), kind(kVaries), lo(0.0f), span(0.0f)
    {
        if (source.minMaxState == kMinMaxStateScalar)
        {
            kind = kOneValue;
            lo = source.scalar;
        }
        else if (source.minMaxState == kMinMaxStateTwoScalars)
        {
            kind = kTwoValues;
            const float m = source.scalar * FirstKeyValueOf(source.minCurve);
            const float M = source.scalar * FirstKeyValueOf(source.maxCurve);
            lo = m;
            span = M - m;
        }
    }
    static float FirstKeyValueOf(const AnimationCurve& c) { return c.GetKeyCount() > 0 ? c.GetKey(0).value : 0.0f; }

    void Evaluate4(const float times[4], const float r[4], float out[4]) const
    {
        if (kind == kOneValue)
        {
            for (int k = 0; k < 4; ++k)
                out[k] = lo;
        }
        else if (kind == kTwoValues)
        {
            for (int k = 0; k < 4; ++k)
                out[k] = lo + r[k] * span;
        }
        else
            curve->Evaluate4(times, r, out);
    }

    enum Kind
    {
        kOneValue,
        kTwoValues,
        kVaries,
    };
    const MinMaxCurve* curve;
    Kind kind;
    float lo;
    float span;
};

struct InitialModuleStartCurves
{
    explicit InitialModuleStartCurves(const InitialModule& m)
        : lifetime(m.startLifetime), size(m.startSize), sizeY(m.startSizeY), sizeZ(m.startSizeZ),
          rotation(m.startRotation), rotationX(m.startRotationX), rotationY(m.startRotationY)
    {
    }
    InitialModuleStartCurve4 lifetime, size, sizeY, sizeZ, rotation, rotationX, rotationY;
};

void InitialModule::WriteSeedsAndMotion(ParticleStreams& streams, uint32_t i, const Matrix4x4f& frame,
                                        const Vector3f& direction, float sign[4])
{
    const float* m = frame.m_Data;
    uint32_t seed[4];
    random.Get(seed);
    uint32_t directionSeed[4];
#if defined(__SSE2__)
    // One vector store, which the seeded draw's vector load is forwarded from.
    const __m128i seeds = _mm_loadu_si128(reinterpret_cast<const __m128i*>(seed));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(directionSeed),
                     _mm_add_epi32(seeds, _mm_set1_epi32(int(kRotationDirectionRandomOffset))));
#else
    for (int k = 0; k < 4; ++k)
        directionSeed[k] = seed[k] + kRotationDirectionRandomOffset;
#endif
    float direction01[4];
    SimdRandom::Float01FromSeeds(directionSeed, direction01);
    for (int k = 0; k < 4; ++k)
        sign[k] = randomizeRotationDirection < direction01[k] ? 1.0f : -1.0f;
    memcpy(streams.randomSeed.data + i, seed, sizeof(seed));
    Fill4(streams.position.x.data + i, m[12]);
    Fill4(streams.position.y.data + i, m[13]);
    Fill4(streams.position.z.data + i, m[14]);
    Fill4(streams.velocity.x.data + i, direction.x);
    Fill4(streams.velocity.y.data + i, direction.y);
    Fill4(streams.velocity.z.data + i, direction.z);
    Fill4(streams.animatedVelocity.x.data + i, 0.0f);
    Fill4(streams.animatedVelocity.y.data + i, 0.0f);
    Fill4(streams.animatedVelocity.z.data + i, 0.0f);
}

void InitialModule::DrawLifetimes(const InitialModuleStartCurves& curves, const float times[4], float lifetime[4])
{
    float r[4], value[4];
    random.GetFloat(r);
    curves.lifetime.Evaluate4(times, r, value);
    for (int k = 0; k < 4; ++k)
        lifetime[k] = UsableLifetime(value[k]);
}

void InitialModule::WriteSizeRotationColor(const InitialModuleStartCurves& curves, ParticleStreams& streams, uint32_t i,
                                           const float times[4], const float sign[4], bool withOverrides)
{
    const Vector3f sizeMultiplier = withOverrides ? emitSizeMultiplier : Vector3f(1.0f, 1.0f, 1.0f);
    const Vector3f rotationOffset = withOverrides ? emitRotationOffset : Vector3f(0.0f, 0.0f, 0.0f);
    float r[4], value[4], lanes[4];
    random.GetFloat(r);
    curves.size.Evaluate4(times, r, value);
    for (int k = 0; k < 4; ++k)
        lanes[k] = NonNegative(value[k]) * sizeMultiplier.x;
    Put4(streams.size.x.data + i, lanes);
    if (streams.has3DSize)
    {
        float sizeY[4], sizeZ[4];
        for (int k = 0; k < 4; ++k)
            sizeY[k] = sizeZ[k] = value[k];
        if (size3D)
        {
            random.GetFloat(r);
            curves.sizeY.Evaluate4(times, r, sizeY);
            random.GetFloat(r);
            curves.sizeZ.Evaluate4(times, r, sizeZ);
        }
        for (int k = 0; k < 4; ++k)
            lanes[k] = NonNegative(sizeY[k]) * sizeMultiplier.y;
        Put4(streams.size.y.data + i, lanes);
        for (int k = 0; k < 4; ++k)
            lanes[k] = NonNegative(sizeZ[k]) * sizeMultiplier.z;
        Put4(streams.size.z.data + i, lanes);
    }

    random.GetFloat(r);
    curves.rotation.Evaluate4(times, r, value);
    for (int k = 0; k < 4; ++k)
        lanes[k] = (value[k] + rotationOffset.z) * sign[k];
    Put4(streams.rotation.z.data + i, lanes);
    if (streams.has3DRotation)
    {
        float rotationX[4] = {0.0f, 0.0f, 0.0f, 0.0f}, rotationY[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        if (rotation3D)
        {
            random.GetFloat(r);
            curves.rotationX.Evaluate4(times, r, rotationX);
            random.GetFloat(r);
            curves.rotationY.Evaluate4(times, r, rotationY);
            for (int k = 0; k < 4; ++k)
            {
                rotationX[k] = (rotationX[k] + rotationOffset.x) * sign[k];
                rotationY[k] = (rotationY[k] + rotationOffset.y) * sign[k];
            }
        }
        Put4(streams.rotation.x.data + i, rotationX);
        Put4(streams.rotation.y.data + i, rotationY);
    }

    random.GetFloat(r);
    uint32_t colors[4];
    static_assert(sizeof(ColorRGBA32) == sizeof(uint32_t), "colours are single words");
    startColor.Evaluate4(times, r, reinterpret_cast<ColorRGBA32*>(colors));
    // White multiplies nothing away, and it is the multiplier outside sub-emitter emissions.
    if (withOverrides && emitColor != kIdleEmitColor)
        MultiplyColors4(colors, emitColor);
    memcpy(streams.color.data + i, colors, sizeof(colors));
}

void InitialModule::InitParticles(const ParticleSystemMainState& mainState, ParticleStreams& streams,
                                  const Matrix4x4f& frame, uint32_t first, float time)
{
    const InitialModuleStartCurves curves(*this);
    const uint32_t count = streams.GetParticleCount();
    const Vector3f direction = EmissionDirection(frame);
    const Vector3f axis =
        SqrMagnitude(emitAxisOfRotation) > kNegligibleDirectionSquared ? emitAxisOfRotation : Vector3f(0.0f, 0.0f, 1.0f);
    const float t = time / mainState.lengthInSec;
    const float times[4] = {t, t, t, t};
    const Vector3f atRest(0.0f, 0.0f, 0.0f);
    for (uint32_t i = first; i < count; i += 4)
    {
        float sign[4], lifetime[4], inverse[4];
        WriteSeedsAndMotion(streams, i, frame, direction, sign);
        DrawLifetimes(curves, times, lifetime);
        for (int k = 0; k < 4; ++k)
            inverse[k] = 1.0f / lifetime[k];
        Fill4(streams.agePercent.data + i, 0.0f);
        Put4(streams.invStartLifetime.data + i, inverse);
        WriteSizeRotationColor(curves, streams, i, times, sign, true);
        ClearPerParticleExtras(streams, i, atRest, axis, true);
    }
}

void InitialModule::EmitBatch(const ParticleSystemMainState& mainState, ParticleStreams& streams,
                              const Matrix4x4f& frame, const Vector3f& emitterVelocity, const EmissionBatch& batch,
                              uint32_t& runningCount)
{
    const InitialModuleStartCurves curves(*this);
    const Vector3f direction = EmissionDirection(frame);
    const float t = batch.time / mainState.lengthInSec;
    const float times[4] = {t, t, t, t};
    for (uint32_t group = 0; uint64_t(group) * 4 < batch.count; ++group)
    {
        float age[4], lifetime[4];
        bool anyAlive = false;
        DrawLifetimes(curves, times, lifetime);
        for (uint32_t k = 0; k < 4; ++k)
        {
            const uint32_t j = group * 4 + k;
            const float offset = j < batch.spacedCount ? (float(j) + batch.indexOffset) * batch.interval : 0.0f;
            age[k] = batch.baseAge + offset;
            anyAlive |= lifetime[k] - age[k] > 0.0f;
        }
        // A group that would be born already dead is dropped; its lifetime draw stays spent.
        if (!anyAlive)
            continue;
        const uint32_t i = runningCount;
        const uint32_t left = batch.count - group * 4;
        runningCount += left < 4 ? left : 4;
        float sign[4], inverse[4], agePercent[4];
        WriteSeedsAndMotion(streams, i, frame, direction, sign);
        for (int k = 0; k < 4; ++k)
        {
            inverse[k] = 1.0f / lifetime[k];
            agePercent[k] = (1.0f - (lifetime[k] - age[k]) / lifetime[k]) * 100.0f;
        }
        Put4(streams.invStartLifetime.data + i, inverse);
        Put4(streams.agePercent.data + i, agePercent);
        WriteSizeRotationColor(curves, streams, i, times, sign, false);
        ClearPerParticleExtras(streams, i, emitterVelocity, Vector3f(0.0f, 0.0f, 1.0f), false);
    }
}

void InitialModule::FillScriptParticles(const ParticleStreams& streams, const Matrix4x4f& frame,
                                        const ScriptEmitRecord& emit, ParticleSystemParticle* records, uint32_t count)
{
    const uint32_t padded = (count + 3u) & ~3u;
    const float* m = frame.m_Data;
    const float times[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // One draw per group for one curve, lane k for the group's record k.
    const auto drawCurve = [&](const MinMaxCurve& curve, float value[4]) {
        float r[4];
        random.GetFloat(r);
        curve.Evaluate4(times, r, value);
    };

    for (uint32_t i = 0; i < padded; ++i)
    {
        ParticleSystemParticle& p = records[i];
        if (!emit.positionSet)
        {
            p.position[0] = m[12];
            p.position[1] = m[13];
            p.position[2] = m[14];
        }
        if (!emit.velocitySet)
        {
            p.velocity[0] = m[8];
            p.velocity[1] = m[9];
            p.velocity[2] = m[10];
        }
        if (!emit.axisOfRotationSet && streams.hasAxisOfRotation)
        {
            p.axisOfRotation[0] = 0.0f;
            p.axisOfRotation[1] = 0.0f;
            p.axisOfRotation[2] = 1.0f;
        }
    }
    if (!emit.rotationSet)
    {
        for (uint32_t i = 0; i < padded; i += 4)
        {
            float z[4], y[4] = {0.0f, 0.0f, 0.0f, 0.0f}, x[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            drawCurve(startRotation, z);
            if (streams.has3DRotation)
            {
                drawCurve(startRotationY, y);
                drawCurve(startRotationX, x);
            }
            for (uint32_t k = 0; k < 4; ++k)
            {
                records[i + k].rotation[0] = x[k];
                records[i + k].rotation[1] = y[k];
                records[i + k].rotation[2] = z[k];
            }
        }
    }
    if (!emit.angularVelocitySet)
    {
        for (uint32_t i = 0; i < padded; ++i)
            records[i].angularVelocity[0] = records[i].angularVelocity[1] = records[i].angularVelocity[2] = 0.0f;
    }
    if (!emit.sizeSet)
    {
        for (uint32_t i = 0; i < padded; i += 4)
        {
            float x[4], y[4], z[4];
            if (streams.has3DSize)
            {
                drawCurve(startSizeZ, z);
                drawCurve(startSizeY, y);
                drawCurve(startSize, x);
            }
            else
            {
                drawCurve(startSize, x);
                for (uint32_t k = 0; k < 4; ++k)
                    y[k] = z[k] = x[k];
            }
            for (uint32_t k = 0; k < 4; ++k)
            {
                records[i + k].size[0] = NonNegative(x[k]);
                records[i + k].size[1] = NonNegative(y[k]);
                records[i + k].size[2] = NonNegative(z[k]);
            }
        }
    }
    if (!emit.colorSet)
    {
        for (uint32_t i = 0; i < padded; i += 4)
        {
            float r[4];
            random.GetFloat(r);
            ColorRGBA32 colors[4];
            startColor.Evaluate4(times, r, colors);
            for (uint32_t k = 0; k < 4; ++k)
                records[i + k].color = colors[k].GetUInt32();
        }
    }
    if (!emit.randomSeedSet)
    {
        for (uint32_t i = 0; i < padded; i += 4)
        {
            uint32_t seed[4];
            random.Get(seed);
            for (uint32_t k = 0; k < 4; ++k)
                records[i + k].randomSeed = seed[k];
        }
    }
    if (emit.startLifetimeSet)
    {
        for (uint32_t i = 0; i < padded; ++i)
            records[i].remainingLifetime = records[i].startLifetime;
        return;
    }
    const InitialModuleStartCurves curves(*this);
    for (uint32_t i = 0; i < padded; i += 4)
    {
        float lifetime[4];
        DrawLifetimes(curves, times, lifetime);
        for (uint32_t k = 0; k < 4; ++k)
            records[i + k].remainingLifetime = records[i + k].startLifetime = lifetime[k];
    }
}
