#pragma once
// The wheels' tire model: a friction curve per direction (forward for longitudinal slip, sideways
// for lateral slip) under a friction ellipse, scaled by the tire load and each curve's stiffness.
// The kit's vehicle update calls `WheelColliderTireShader` for every wheel on the ground at every
// sub-step, with the wheel's two curves as its shader data. Reads the curves in place; no state.

#include <cstdint>

// One tire friction curve: a rise to the extremum, a smooth step to the asymptote, flat after it.
struct WheelFrictionCurve
{
    float m_ExtremumSlip = 0.0f;
    float m_ExtremumValue = 0.0f;
    float m_AsymptoteSlip = 0.0f;
    float m_AsymptoteValue = 0.0f;
    float m_Stiffness = 0.0f;

    enum Preset : int32_t
    {
        kForwardPreset = 0,
        kSidewaysPreset = 1,
    };
    // Kind 0 the forward defaults, 1 the sideways ones; any other kind changes nothing.
    void SetPreset(int32_t kind);

    static const char* GetTypeName() { return "WheelFrictionCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ExtremumSlip, "m_ExtremumSlip");
        transfer.Transfer(m_ExtremumValue, "m_ExtremumValue");
        transfer.Transfer(m_AsymptoteSlip, "m_AsymptoteSlip");
        transfer.Transfer(m_AsymptoteValue, "m_AsymptoteValue");
        transfer.Transfer(m_Stiffness, "m_Stiffness");
    }
};

// The curve's value for a slip magnitude (a NaN slip gives the asymptote value). The products are
// grouped as written: the forces are compared to the float.
inline float EvaluateWheelFrictionCurve(const WheelFrictionCurve& curve, float slip)
{
    if (slip < curve.m_ExtremumSlip)
    {
        const float u = slip / curve.m_ExtremumSlip;
        return ((u * u - u * (u * u)) + u) * curve.m_ExtremumValue;
    }
    if (slip < curve.m_AsymptoteSlip)
    {
        const float u = (slip - curve.m_ExtremumSlip) / (curve.m_AsymptoteSlip - curve.m_ExtremumSlip);
        const float rise = curve.m_AsymptoteValue - curve.m_ExtremumValue;
        return u * (u * u) * (-2.0f * rise) + rise * 3.0f * (u * u) + curve.m_ExtremumValue;
    }
    return curve.m_AsymptoteValue;
}

// The kit's tire force shader over the ten floats of a forward and a sideways curve that lie one
// after the other at shaderData. Reads the slips, the radius and the tire load only; writes all
// four outputs. Inline, so that callers who know it (the benchmarks) pay no call; the kit calls it
// through its address.
inline void WheelColliderTireShader(const void* shaderData, float, float longSlip, float latSlip, float, float,
                                    float wheelRadius, float, float, float, float tireLoad, float, float,
                                    float& wheelTorque, float& tireLongForceMag, float& tireLatForceMag,
                                    float& tireAlignMoment)
{
    const WheelFrictionCurve* curves = static_cast<const WheelFrictionCurve*>(shaderData);
    const WheelFrictionCurve& forward = curves[0];
    const WheelFrictionCurve& sideways = curves[1];
    const float longSign = longSlip >= 0.0f ? 1.0f : -1.0f;
    const float latSign = latSlip >= 0.0f ? 1.0f : -1.0f;
    const float longitudinal = longSign * EvaluateWheelFrictionCurve(forward, longSlip * longSign);
    const float lateral = -(latSign * EvaluateWheelFrictionCurve(sideways, latSlip * latSign));
    const float forwardShare = longitudinal / forward.m_ExtremumValue;
    const float sidewaysShare = lateral / sideways.m_ExtremumValue;
    const float ellipse = forwardShare * forwardShare + sidewaysShare * sidewaysShare;
    float longForce = tireLoad * longitudinal;
    float latForce = tireLoad * lateral;
    if (ellipse > 1.0f)
    {
        const float scale = 1.0f / __builtin_sqrtf(ellipse);
        longForce *= scale;
        latForce *= scale;
    }
    tireLongForceMag = longForce * forward.m_Stiffness;
    tireLatForceMag = latForce * sideways.m_Stiffness;
    wheelTorque = -tireLongForceMag * wheelRadius;
    tireAlignMoment = 0.0f;
}
