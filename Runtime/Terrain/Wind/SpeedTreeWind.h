#pragma once
// The SpeedTree wind of one tree model: its stored parameters (curves of ten samples over the wind
// strength, branch levels, leaf groups, the branch anchor and 28 option flags) and the run-time
// state that follows the wind the zones make: smooth strength and direction transitions, ten
// animation clocks whose rates depend on the strength, and the 15 shader vectors the tree shaders
// read.
//
// The stored part is 1376 bytes of plain values (337 floats, then 28 flag bytes) without array
// nodes or alignment; every curve sample is a field of its own. The run-time state is never stored.
//
// Main thread: only the wind manager changes a wind.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

struct WindInstanceState;

constexpr int kWindCurveSamples = 10;
constexpr int kWindClockCount = 10;
constexpr int kWindShaderVectorCount = 15;

// One branch level: distance, direction adherence and whip curves and the turbulence and twitch
// values handed to the shader.
struct SBranchWindLevel
{
    float m_afDistance[kWindCurveSamples] = {};
    float m_afDirectionAdherence[kWindCurveSamples] = {};
    float m_afWhip[kWindCurveSamples] = {};
    float m_fTurbulence = 0.3f;
    float m_fTwitch = 0.75f;
    float m_fTwitchFreqScale = 0.3f;

    static const char* GetTypeName() { return "SBranchWindLevel"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// One leaf group: ripple, tumble and twitch curves, the twitch sharpness and the leeward scalar
// (the roll values are stored only).
struct SWindGroup
{
    float m_afRippleDistance[kWindCurveSamples] = {};
    float m_afTumbleFlip[kWindCurveSamples] = {};
    float m_afTumbleTwist[kWindCurveSamples] = {};
    float m_afTumbleDirectionAdherence[kWindCurveSamples] = {};
    float m_afTwitchThrow[kWindCurveSamples] = {};
    float m_fTwitchSharpness = 20.0f;
    float m_fRollMaxScale = 1.0f;
    float m_fRollMinScale = 1.0f;
    float m_fRollSpeed = 0.3f;
    float m_fRollSeparation = 0.005f;
    float m_fLeewardScalar = 1.0f;

    static const char* GetTypeName() { return "SWindGroup"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The 333 parameters of a model's wind.
struct SParams
{
    float m_fStrengthResponse = 5.0f;
    float m_fDirectionResponse = 2.5f;
    float m_fAnchorOffset = 0.0f;
    float m_fAnchorDistanceScale = 1.0f;
    // Oscillation[k][i] is "Oscillationk_i": the rate curve of clock k.
    float Oscillation[kWindClockCount][kWindCurveSamples] = {};
    float m_fGlobalHeight = 50.0f;
    float m_fGlobalHeightExponent = 2.0f;
    float m_afGlobalDistance[kWindCurveSamples] = {};
    float m_afGlobalDirectionAdherence[kWindCurveSamples] = {};
    SBranchWindLevel BranchLevel1;
    SBranchWindLevel BranchLevel2;
    SWindGroup LeafGroup1;
    SWindGroup LeafGroup2;
    float m_afFrondRippleDistance[kWindCurveSamples] = {};
    float m_fFrondRippleTile = 10.0f;
    float m_fFrondRippleLightingScalar = 1.0f;
    float m_fRollingNoiseSize = 0.005f;
    float m_fRollingNoiseTwist = 9.0f;
    float m_fRollingNoiseTurbulence = 32.0f;
    float m_fRollingNoisePeriod = 0.4f;
    float m_fRollingNoiseSpeed = 0.05f;
    float m_fRollingBranchFieldMin = 0.5f;
    float m_fRollingBranchLightingAdjust = 0.5f;
    float m_fRollingBranchVerticalOffset = -0.5f;
    float m_fRollingLeafRippleMin = 0.5f;
    float m_fRollingLeafTumbleMin = 0.5f;
    float m_fGustFrequency = 0.0f;
    float m_fGustStrengthMin = 0.5f;
    float m_fGustStrengthMax = 1.0f;
    float m_fGustDurationMin = 1.0f;
    float m_fGustDurationMax = 4.0f;
    float m_fGustRiseScalar = 1.0f;
    float m_fGustFallScalar = 1.0f;

    static const char* GetTypeName() { return "SParams"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class SpeedTreeWind
{
public:
    // The option flags in stored order; only the two directional branch options change a value.
    enum Option
    {
        GLOBAL_WIND,
        GLOBAL_PRESERVE_SHAPE,
        BRANCH_SIMPLE_1,
        BRANCH_DIRECTIONAL_1,
        BRANCH_DIRECTIONAL_FROND_1,
        BRANCH_TURBULENCE_1,
        BRANCH_WHIP_1,
        BRANCH_OSC_COMPLEX_1,
        BRANCH_SIMPLE_2,
        BRANCH_DIRECTIONAL_2,
        BRANCH_DIRECTIONAL_FROND_2,
        BRANCH_TURBULENCE_2,
        BRANCH_WHIP_2,
        BRANCH_OSC_COMPLEX_2,
        LEAF_RIPPLE_VERTEX_NORMAL_1,
        LEAF_RIPPLE_COMPUTED_1,
        LEAF_TUMBLE_1,
        LEAF_TWITCH_1,
        LEAF_OCCLUSION_1,
        LEAF_RIPPLE_VERTEX_NORMAL_2,
        LEAF_RIPPLE_COMPUTED_2,
        LEAF_TUMBLE_2,
        LEAF_TWITCH_2,
        LEAF_OCCLUSION_2,
        FROND_RIPPLE_ONE_SIDED,
        FROND_RIPPLE_TWO_SIDED,
        FROND_RIPPLE_ADJUST_LIGHTING,
        ROLLING,
        kOptionCount
    };

    // The shader vectors in the order of the shader values; kShaderVectorNames holds their names.
    enum ShaderVector
    {
        kWindVector,
        kWindGlobal,
        kWindBranch,
        kWindBranchTwitch,
        kWindBranchWhip,
        kWindBranchAnchor,
        kWindBranchAdherences,
        kWindTurbulences,
        kWindLeaf1Ripple,
        kWindLeaf1Tumble,
        kWindLeaf1Twitch,
        kWindLeaf2Ripple,
        kWindLeaf2Tumble,
        kWindLeaf2Twitch,
        kWindFrondRipple,
    };
    static const char* const kShaderVectorNames[kWindShaderVectorCount];

    // Stored part.
    SParams m_sParams;
    float BranchWindAnchor0 = 0.0f;
    float BranchWindAnchor1 = 0.0f;
    float BranchWindAnchor2 = 0.0f;
    float m_fMaxBranchLevel1Length = 0.0f;
    bool m_Options[kOptionCount] = {};

    static const char* GetTypeName() { return "SpeedTreeWind"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // x, y, z the direction (expected of unit length), w the strength. A component that differs
    // from the target at all starts a transition from the current values.
    void SetStrengthAndDirection(const Vector4f& wind);
    // Moves the state to the time (seconds) and computes the shader values; disabled, writes the
    // neutral values and leaves the clocks alone.
    void Advance(bool enabled, double time);
    bool IsInTransition() const;
    // For a wind skipped this frame: its next advance does not see the skipped time.
    void SetTime(double time) { m_LastTime = time; }
    // 15 vectors of four floats.
    const float* GetShaderValues() const { return m_ShaderValues; }
    const float* GetClocks() const { return m_Clocks; }
    const float* GetClockIncrements() const { return m_ClockIncrements; }
    float GetCurrentStrength() const { return m_CurrentStrength; }
    float GetTargetStrength() const { return m_TargetStrength; }
    const Vector3f& GetTargetDirection() const { return m_TargetDirection; }
    const Vector3f& GetCurrentDirection() const { return m_CurrentDirection; }
    // Adds the last advance's clock increments to a tree's ten clocks (its time stamp stays).
    void AccumulateClocks(WindInstanceState& state) const;
    // The stored part of another wind; the run-time state stays.
    void CopySerializedPart(const SpeedTreeWind& source);

private:
    void WriteNeutralValues();
    void SetShaderValue(ShaderVector vector, int component, float value) { m_ShaderValues[vector * 4 + component] = value; }

    float m_CurrentStrength = 0.0f;
    Vector3f m_CurrentDirection = Vector3f(1.0f, 0.0f, 0.0f);
    double m_LastTime = -1.0;
    float m_TargetStrength = 0.0f;
    double m_StrengthStartTime = 0.0;
    double m_StrengthEndTime = 0.0;
    float m_PreviousStrength = 0.0f;
    Vector3f m_TargetDirection = Vector3f(1.0f, 0.0f, 0.0f);
    Vector3f m_MiddleDirection = Vector3f(1.0f, 0.0f, 0.0f);
    double m_DirectionStartTime = 0.0;
    double m_DirectionEndTime = 0.0;
    Vector3f m_PreviousDirection = Vector3f(1.0f, 0.0f, 0.0f);
    float m_ClockIncrements[kWindClockCount] = {};
    float m_Clocks[kWindClockCount] = {};
    float m_ShaderValues[kWindShaderVectorCount * 4] = {};
};

// A curve's value at a strength in 0..1: the two samples around 9 x strength, blended linearly.
// Inline: an advance reads some thirty curves.
inline float WindCurve(const float (&samples)[kWindCurveSamples], float strength)
{
    const float f = 9.0f * strength;
    int i = static_cast<int>(f);
    int j = i + 1;
    float a = f - static_cast<float>(i);
    if (j > 9)
    {
        i = j = 9;
        a = 0.0f;
    }
    return samples[i] * (1.0f - a) + samples[j] * a;
}

// ---- Stored form ---------------------------------------------------------------------------------

namespace SpeedTreeWindStorage
{
// The names of one curve's samples: the family's prefix and the sample's digit.
struct CurveNames
{
    char text[kWindCurveSamples][40];
};

constexpr CurveNames MakeCurveNames(const char* prefix)
{
    CurveNames names{};
    for (int sample = 0; sample < kWindCurveSamples; ++sample)
    {
        int length = 0;
        while (prefix[length] != 0)
        {
            names.text[sample][length] = prefix[length];
            ++length;
        }
        names.text[sample][length] = char('0' + sample);
        names.text[sample][length + 1] = 0;
    }
    return names;
}

template<class TransferFunction>
void TransferCurve(TransferFunction& transfer, float (&curve)[kWindCurveSamples], const CurveNames& names)
{
    for (int sample = 0; sample < kWindCurveSamples; ++sample)
        transfer.Transfer(curve[sample], names.text[sample]);
}

inline constexpr CurveNames kOscillationNames[kWindClockCount] = {
    MakeCurveNames("Oscillation0_"), MakeCurveNames("Oscillation1_"), MakeCurveNames("Oscillation2_"),
    MakeCurveNames("Oscillation3_"), MakeCurveNames("Oscillation4_"), MakeCurveNames("Oscillation5_"),
    MakeCurveNames("Oscillation6_"), MakeCurveNames("Oscillation7_"), MakeCurveNames("Oscillation8_"),
    MakeCurveNames("Oscillation9_")};
inline constexpr CurveNames kGlobalDistanceNames = MakeCurveNames("m_afGlobalDistance_");
inline constexpr CurveNames kGlobalDirectionAdherenceNames = MakeCurveNames("m_afGlobalDirectionAdherence_");
inline constexpr CurveNames kFrondRippleDistanceNames = MakeCurveNames("m_afFrondRippleDistance_");
inline constexpr CurveNames kDistanceNames = MakeCurveNames("m_afDistance_");
inline constexpr CurveNames kDirectionAdherenceNames = MakeCurveNames("m_afDirectionAdherence_");
inline constexpr CurveNames kWhipNames = MakeCurveNames("m_afWhip_");
inline constexpr CurveNames kRippleDistanceNames = MakeCurveNames("m_afRippleDistance_");
inline constexpr CurveNames kTumbleFlipNames = MakeCurveNames("m_afTumbleFlip_");
inline constexpr CurveNames kTumbleTwistNames = MakeCurveNames("m_afTumbleTwist_");
inline constexpr CurveNames kTumbleDirectionAdherenceNames = MakeCurveNames("m_afTumbleDirectionAdherence_");
inline constexpr CurveNames kTwitchThrowNames = MakeCurveNames("m_afTwitchThrow_");

inline constexpr const char* kOptionNames[SpeedTreeWind::kOptionCount] = {
    "GLOBAL_WIND", "GLOBAL_PRESERVE_SHAPE", "BRANCH_SIMPLE_1", "BRANCH_DIRECTIONAL_1", "BRANCH_DIRECTIONAL_FROND_1",
    "BRANCH_TURBULENCE_1", "BRANCH_WHIP_1", "BRANCH_OSC_COMPLEX_1", "BRANCH_SIMPLE_2", "BRANCH_DIRECTIONAL_2",
    "BRANCH_DIRECTIONAL_FROND_2", "BRANCH_TURBULENCE_2", "BRANCH_WHIP_2", "BRANCH_OSC_COMPLEX_2",
    "LEAF_RIPPLE_VERTEX_NORMAL_1", "LEAF_RIPPLE_COMPUTED_1", "LEAF_TUMBLE_1", "LEAF_TWITCH_1", "LEAF_OCCLUSION_1",
    "LEAF_RIPPLE_VERTEX_NORMAL_2", "LEAF_RIPPLE_COMPUTED_2", "LEAF_TUMBLE_2", "LEAF_TWITCH_2", "LEAF_OCCLUSION_2",
    "FROND_RIPPLE_ONE_SIDED", "FROND_RIPPLE_TWO_SIDED", "FROND_RIPPLE_ADJUST_LIGHTING", "ROLLING"};
} // namespace SpeedTreeWindStorage

template<class TransferFunction>
void SBranchWindLevel::Transfer(TransferFunction& transfer)
{
    using namespace SpeedTreeWindStorage;
    TransferCurve(transfer, m_afDistance, kDistanceNames);
    TransferCurve(transfer, m_afDirectionAdherence, kDirectionAdherenceNames);
    TransferCurve(transfer, m_afWhip, kWhipNames);
    transfer.Transfer(m_fTurbulence, "m_fTurbulence");
    transfer.Transfer(m_fTwitch, "m_fTwitch");
    transfer.Transfer(m_fTwitchFreqScale, "m_fTwitchFreqScale");
}

template<class TransferFunction>
void SWindGroup::Transfer(TransferFunction& transfer)
{
    using namespace SpeedTreeWindStorage;
    TransferCurve(transfer, m_afRippleDistance, kRippleDistanceNames);
    TransferCurve(transfer, m_afTumbleFlip, kTumbleFlipNames);
    TransferCurve(transfer, m_afTumbleTwist, kTumbleTwistNames);
    TransferCurve(transfer, m_afTumbleDirectionAdherence, kTumbleDirectionAdherenceNames);
    TransferCurve(transfer, m_afTwitchThrow, kTwitchThrowNames);
    transfer.Transfer(m_fTwitchSharpness, "m_fTwitchSharpness");
    transfer.Transfer(m_fRollMaxScale, "m_fRollMaxScale");
    transfer.Transfer(m_fRollMinScale, "m_fRollMinScale");
    transfer.Transfer(m_fRollSpeed, "m_fRollSpeed");
    transfer.Transfer(m_fRollSeparation, "m_fRollSeparation");
    transfer.Transfer(m_fLeewardScalar, "m_fLeewardScalar");
}

template<class TransferFunction>
void SParams::Transfer(TransferFunction& transfer)
{
    using namespace SpeedTreeWindStorage;
    transfer.Transfer(m_fStrengthResponse, "m_fStrengthResponse");
    transfer.Transfer(m_fDirectionResponse, "m_fDirectionResponse");
    transfer.Transfer(m_fAnchorOffset, "m_fAnchorOffset");
    transfer.Transfer(m_fAnchorDistanceScale, "m_fAnchorDistanceScale");
    for (int clock = 0; clock < kWindClockCount; ++clock)
        TransferCurve(transfer, Oscillation[clock], kOscillationNames[clock]);
    transfer.Transfer(m_fGlobalHeight, "m_fGlobalHeight");
    transfer.Transfer(m_fGlobalHeightExponent, "m_fGlobalHeightExponent");
    TransferCurve(transfer, m_afGlobalDistance, kGlobalDistanceNames);
    TransferCurve(transfer, m_afGlobalDirectionAdherence, kGlobalDirectionAdherenceNames);
    transfer.Transfer(BranchLevel1, "BranchLevel1");
    transfer.Transfer(BranchLevel2, "BranchLevel2");
    transfer.Transfer(LeafGroup1, "LeafGroup1");
    transfer.Transfer(LeafGroup2, "LeafGroup2");
    TransferCurve(transfer, m_afFrondRippleDistance, kFrondRippleDistanceNames);
    transfer.Transfer(m_fFrondRippleTile, "m_fFrondRippleTile");
    transfer.Transfer(m_fFrondRippleLightingScalar, "m_fFrondRippleLightingScalar");
    transfer.Transfer(m_fRollingNoiseSize, "m_fRollingNoiseSize");
    transfer.Transfer(m_fRollingNoiseTwist, "m_fRollingNoiseTwist");
    transfer.Transfer(m_fRollingNoiseTurbulence, "m_fRollingNoiseTurbulence");
    transfer.Transfer(m_fRollingNoisePeriod, "m_fRollingNoisePeriod");
    transfer.Transfer(m_fRollingNoiseSpeed, "m_fRollingNoiseSpeed");
    transfer.Transfer(m_fRollingBranchFieldMin, "m_fRollingBranchFieldMin");
    transfer.Transfer(m_fRollingBranchLightingAdjust, "m_fRollingBranchLightingAdjust");
    transfer.Transfer(m_fRollingBranchVerticalOffset, "m_fRollingBranchVerticalOffset");
    transfer.Transfer(m_fRollingLeafRippleMin, "m_fRollingLeafRippleMin");
    transfer.Transfer(m_fRollingLeafTumbleMin, "m_fRollingLeafTumbleMin");
    transfer.Transfer(m_fGustFrequency, "m_fGustFrequency");
    transfer.Transfer(m_fGustStrengthMin, "m_fGustStrengthMin");
    transfer.Transfer(m_fGustStrengthMax, "m_fGustStrengthMax");
    transfer.Transfer(m_fGustDurationMin, "m_fGustDurationMin");
    transfer.Transfer(m_fGustDurationMax, "m_fGustDurationMax");
    transfer.Transfer(m_fGustRiseScalar, "m_fGustRiseScalar");
    transfer.Transfer(m_fGustFallScalar, "m_fGustFallScalar");
}

template<class TransferFunction>
void SpeedTreeWind::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_sParams, "m_sParams");
    transfer.Transfer(BranchWindAnchor0, "BranchWindAnchor0");
    transfer.Transfer(BranchWindAnchor1, "BranchWindAnchor1");
    transfer.Transfer(BranchWindAnchor2, "BranchWindAnchor2");
    transfer.Transfer(m_fMaxBranchLevel1Length, "m_fMaxBranchLevel1Length");
    for (int option = 0; option < kOptionCount; ++option)
        transfer.Transfer(m_Options[option], SpeedTreeWindStorage::kOptionNames[option]);
}
