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

// The curve's value for a slip magnitude (a NaN slip gives the asymptote value).
float EvaluateWheelFrictionCurve(const WheelFrictionCurve& curve, float slip);

// The kit's tire force shader over the ten floats of a forward and a sideways curve that lie one
// after the other at shaderData. Reads the slips, the radius and the tire load only; writes all
// four outputs.
void WheelColliderTireShader(const void* shaderData, float tireFriction, float longSlip, float latSlip, float camber,
                             float wheelOmega, float wheelRadius, float recipWheelRadius, float restTireLoad,
                             float normalisedTireLoad, float tireLoad, float gravity, float recipGravity,
                             float& wheelTorque, float& tireLongForceMag, float& tireLatForceMag,
                             float& tireAlignMoment);
