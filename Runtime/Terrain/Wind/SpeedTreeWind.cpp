#include "Runtime/Terrain/Wind/SpeedTreeWind.h"

#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"

#include <cmath>

const char* const SpeedTreeWind::kShaderVectorNames[kWindShaderVectorCount] = {
    "_ST_WindVector",       "_ST_WindGlobal",        "_ST_WindBranch",      "_ST_WindBranchTwitch", "_ST_WindBranchWhip",
    "_ST_WindBranchAnchor", "_ST_WindBranchAdherences", "_ST_WindTurbulences", "_ST_WindLeaf1Ripple", "_ST_WindLeaf1Tumble",
    "_ST_WindLeaf1Twitch",  "_ST_WindLeaf2Ripple",   "_ST_WindLeaf2Tumble", "_ST_WindLeaf2Twitch",  "_ST_WindFrondRipple"};

namespace
{
// Below this a rate counts as 0: the twitch sharpness is divided by it.
constexpr float kSmallestRate = 1.1920929e-7f;

bool Differs(const Vector3f& a, const Vector3f& b)
{
    return a.x != b.x || a.y != b.y || a.z != b.z;
}

Vector3f Blend(const Vector3f& from, const Vector3f& to, float weight)
{
    return Vector3f(from.x * (1.0f - weight) + to.x * weight, from.y * (1.0f - weight) + to.y * weight,
                    from.z * (1.0f - weight) + to.z * weight);
}

// The transition's progress at the time, 0..1.
double Progress(double time, double start, double end)
{
    const double u = (time - start) / (end - start);
    return u < 0.0 ? 0.0 : (u > 1.0 ? 1.0 : u);
}

// How long a transition of the given size (0 none, 1 the largest) takes.
float TransitionLength(float response, float size)
{
    return response * (0.5f * (1.0f - size) + size);
}
} // namespace

void SpeedTreeWind::SetStrengthAndDirection(const Vector4f& wind)
{
    const double now = m_LastTime;
    const Vector3f direction(wind.x, wind.y, wind.z);
    if (Differs(direction, m_TargetDirection))
    {
        const Vector3f current = m_CurrentDirection;
        m_TargetDirection = direction;
        m_PreviousDirection = current;
        m_MiddleDirection = NormalizeUnlessZero(Vector3f((direction.x + current.x) / 2.0f, (direction.y + current.y) / 2.0f,
                                                      (direction.z + current.z) / 2.0f));
        const float dot = direction.x * current.x + direction.y * current.y + direction.z * current.z;
        const float turn = 1.0f - (dot + 1.0f) / 2.0f;
        m_DirectionStartTime = now;
        m_DirectionEndTime = now + TransitionLength(m_sParams.m_fDirectionResponse, turn);
    }
    if (wind.w != m_TargetStrength)
    {
        m_StrengthStartTime = now;
        m_PreviousStrength = m_CurrentStrength;
        const float change = std::fabs(wind.w - m_CurrentStrength);
        m_StrengthEndTime = now + TransitionLength(m_sParams.m_fStrengthResponse, change);
        m_TargetStrength = wind.w;
    }
}

bool SpeedTreeWind::IsInTransition() const
{
    return Differs(m_CurrentDirection, m_TargetDirection) || m_CurrentStrength != m_TargetStrength;
}

void SpeedTreeWind::AccumulateClocks(WindInstanceState& state) const
{
    for (int clock = 0; clock < kWindClockCount; ++clock)
        state.values[1 + clock] += m_ClockIncrements[clock];
}

void SpeedTreeWind::CopySerializedPart(const SpeedTreeWind& source)
{
    m_sParams = source.m_sParams;
    BranchWindAnchor0 = source.BranchWindAnchor0;
    BranchWindAnchor1 = source.BranchWindAnchor1;
    BranchWindAnchor2 = source.BranchWindAnchor2;
    m_fMaxBranchLevel1Length = source.m_fMaxBranchLevel1Length;
    for (int option = 0; option < kOptionCount; ++option)
        m_Options[option] = source.m_Options[option];
}

void SpeedTreeWind::WriteNeutralValues()
{
    const struct
    {
        ShaderVector vector;
        int count;
        float values[4];
    } neutral[] = {
        {kWindVector, 4, {1, 0, 0, 0}},   {kWindGlobal, 4, {0, 0, 1, 1}},   {kWindBranch, 4, {0, 0, 0, 0}},
        {kWindBranchTwitch, 4, {0, 0, 0, 0}}, {kWindBranchWhip, 2, {0, 0}},  {kWindBranchAnchor, 3, {0, 0, 0}},
        {kWindBranchAdherences, 3, {0, 0, 0}}, {kWindTurbulences, 2, {0, 0}}, {kWindLeaf1Ripple, 3, {0, 0, 1}},
        {kWindLeaf1Tumble, 4, {0, 0, 0, 0}}, {kWindLeaf1Twitch, 3, {0, 0, 0}}, {kWindLeaf2Ripple, 3, {0, 0, 1}},
        {kWindLeaf2Tumble, 4, {0, 0, 0, 0}}, {kWindLeaf2Twitch, 3, {0, 0, 0}}, {kWindFrondRipple, 4, {0, 0, 0, 1}},
    };
    for (const auto& entry : neutral)
    {
        for (int component = 0; component < entry.count; ++component)
            SetShaderValue(entry.vector, component, entry.values[component]);
    }
}

void SpeedTreeWind::Advance(bool enabled, double time)
{
    const double dt = m_LastTime == -1.0 ? 0.0 : time - m_LastTime;
    m_LastTime = time;
    if (!enabled)
    {
        WriteNeutralValues();
        return;
    }
    // The advance reads nearly every line of the wind, curves first and its state last, in an
    // order the processor's own prefetching does not follow: asking for all lines at once lets
    // them arrive side by side instead of one miss after another.
    const char* const first = reinterpret_cast<const char*>(this);
    for (const char* line = first; line < first + sizeof(*this); line += 64)
        __builtin_prefetch(line);

    // Direction: previous to middle over the first half of the weight, middle to target over the
    // second, so that a turn to the opposite side passes through the middle instead of flipping.
    double weight = 1.0;
    if (m_DirectionEndTime != m_DirectionStartTime)
    {
        const double u = Progress(time, m_DirectionStartTime, m_DirectionEndTime);
        weight = 0.5 * u * u * (3.0 - 2.0 * u) + 0.5 * u;
    }
    const Vector3f direction = weight < 0.5 ? Blend(m_PreviousDirection, m_MiddleDirection, float(2.0 * weight))
                                            : Blend(m_MiddleDirection, m_TargetDirection, float(2.0 * (weight - 0.5)));
    m_CurrentDirection = NormalizeUnlessZero(direction);

    double u = 0.0;
    if (m_StrengthEndTime != m_StrengthStartTime)
        u = Progress(time, m_StrengthStartTime, m_StrengthEndTime);
    const float strengthWeight = float(u * u * (3.0 - 2.0 * u));
    m_CurrentStrength = m_PreviousStrength * (1.0f - strengthWeight) + m_TargetStrength * strengthWeight;
    const float s = m_CurrentStrength < 0.0f ? 0.0f : (m_CurrentStrength > 1.0f ? 1.0f : m_CurrentStrength);

    const SParams& p = m_sParams;
    for (int clock = 0; clock < kWindClockCount; ++clock)
    {
        m_ClockIncrements[clock] = static_cast<float>(static_cast<double>(WindCurve(p.Oscillation[clock], s)) * dt);
        m_Clocks[clock] += m_ClockIncrements[clock];
    }

    const Vector3f& c = m_CurrentDirection;
    const Vector3f anchorDirection = NormalizeUnlessZero(Vector3f(c.x, c.y + p.m_fAnchorOffset, c.z));
    const float reach = m_fMaxBranchLevel1Length * p.m_fAnchorDistanceScale;
    const Vector3f anchor(anchorDirection.x * reach + BranchWindAnchor0, anchorDirection.y * reach + BranchWindAnchor1,
                          anchorDirection.z * reach + BranchWindAnchor2);
    const float anchorLength = std::sqrt(anchor.x * anchor.x + anchor.y * anchor.y + anchor.z * anchor.z);

    const auto twitchSharpness = [s](const SWindGroup& group, const float (&rate)[kWindCurveSamples]) {
        const float clockRate = WindCurve(rate, s);
        return clockRate < kSmallestRate ? 0.0f : group.m_fTwitchSharpness * 10.0f / clockRate;
    };
    // Straight into the vector's floats: no list of values built on the stack first.
    const auto set = [this](ShaderVector vector, auto... values) {
        float* out = m_ShaderValues + vector * 4;
        ((*out++ = float(values)), ...);
    };
    const float branchAdherence1 = WindCurve(p.BranchLevel1.m_afDirectionAdherence, s);
    const float branchAdherence2 = WindCurve(p.BranchLevel2.m_afDirectionAdherence, s);
    set(kWindVector, c.x, c.y, c.z, s);
    set(kWindGlobal, m_Clocks[0], WindCurve(p.m_afGlobalDistance, s), p.m_fGlobalHeight == 0.0f ? 1.0f : 1.0f / p.m_fGlobalHeight,
        p.m_fGlobalHeightExponent);
    set(kWindBranch, m_Clocks[1], WindCurve(p.BranchLevel1.m_afDistance, s), m_Clocks[2], WindCurve(p.BranchLevel2.m_afDistance, s));
    set(kWindBranchTwitch, p.BranchLevel1.m_fTwitch, p.BranchLevel1.m_fTwitchFreqScale, p.BranchLevel2.m_fTwitch,
        p.BranchLevel2.m_fTwitchFreqScale);
    set(kWindBranchWhip, WindCurve(p.BranchLevel1.m_afWhip, s), WindCurve(p.BranchLevel2.m_afWhip, s));
    if (anchorLength == 0.0f)
        set(kWindBranchAnchor, 0.0f, 0.0f, 0.0f, 0.0f);
    else
        set(kWindBranchAnchor, anchor.x / anchorLength, anchor.y / anchorLength, anchor.z / anchorLength, anchorLength);
    set(kWindBranchAdherences, WindCurve(p.m_afGlobalDirectionAdherence, s),
        m_Options[BRANCH_DIRECTIONAL_1] ? branchAdherence1 * m_fMaxBranchLevel1Length : branchAdherence1,
        m_Options[BRANCH_DIRECTIONAL_2] ? branchAdherence2 * m_fMaxBranchLevel1Length : branchAdherence2);
    set(kWindTurbulences, p.BranchLevel1.m_fTurbulence, p.BranchLevel2.m_fTurbulence);
    set(kWindLeaf1Ripple, m_Clocks[3], WindCurve(p.LeafGroup1.m_afRippleDistance, s), p.LeafGroup1.m_fLeewardScalar);
    set(kWindLeaf1Tumble, m_Clocks[4], WindCurve(p.LeafGroup1.m_afTumbleFlip, s), WindCurve(p.LeafGroup1.m_afTumbleTwist, s),
        WindCurve(p.LeafGroup1.m_afTumbleDirectionAdherence, s));
    set(kWindLeaf1Twitch, WindCurve(p.LeafGroup1.m_afTwitchThrow, s), twitchSharpness(p.LeafGroup1, p.Oscillation[5]), m_Clocks[5]);
    set(kWindLeaf2Ripple, m_Clocks[6], WindCurve(p.LeafGroup2.m_afRippleDistance, s), p.LeafGroup2.m_fLeewardScalar);
    set(kWindLeaf2Tumble, m_Clocks[7], WindCurve(p.LeafGroup2.m_afTumbleFlip, s), WindCurve(p.LeafGroup2.m_afTumbleTwist, s),
        WindCurve(p.LeafGroup2.m_afTumbleDirectionAdherence, s));
    set(kWindLeaf2Twitch, WindCurve(p.LeafGroup2.m_afTwitchThrow, s), twitchSharpness(p.LeafGroup2, p.Oscillation[8]), m_Clocks[8]);
    set(kWindFrondRipple, m_Clocks[9], WindCurve(p.m_afFrondRippleDistance, s), p.m_fFrondRippleTile, p.m_fFrondRippleLightingScalar);
}
