#include "Runtime/Vehicles/WheelTireModel.h"

#include <cmath>

void WheelFrictionCurve::SetPreset(int32_t kind)
{
    if (kind == kForwardPreset)
    {
        m_ExtremumSlip = 0.4f;
        m_ExtremumValue = 1.0f;
        m_AsymptoteSlip = 0.8f;
        m_AsymptoteValue = 0.5f;
        m_Stiffness = 1.0f;
    }
    else if (kind == kSidewaysPreset)
    {
        m_ExtremumSlip = 0.2f;
        m_ExtremumValue = 1.0f;
        m_AsymptoteSlip = 0.5f;
        m_AsymptoteValue = 0.75f;
        m_Stiffness = 1.0f;
    }
}

float EvaluateWheelFrictionCurve(const WheelFrictionCurve& curve, float slip)
{
    // The products are grouped as written: the forces are compared to the float.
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

void WheelColliderTireShader(const void* shaderData, float, float longSlip, float latSlip, float, float,
                             float wheelRadius, float, float, float, float tireLoad, float, float, float& wheelTorque,
                             float& tireLongForceMag, float& tireLatForceMag, float& tireAlignMoment)
{
    const WheelFrictionCurve* curves = static_cast<const WheelFrictionCurve*>(shaderData);
    const WheelFrictionCurve& forward = curves[0];
    const WheelFrictionCurve& sideways = curves[1];
    const float longitudinal = (longSlip >= 0.0f ? 1.0f : -1.0f) * EvaluateWheelFrictionCurve(forward, std::fabs(longSlip));
    const float lateral = -((latSlip >= 0.0f ? 1.0f : -1.0f) * EvaluateWheelFrictionCurve(sideways, std::fabs(latSlip)));
    const float forwardShare = longitudinal / forward.m_ExtremumValue;
    const float sidewaysShare = lateral / sideways.m_ExtremumValue;
    const float ellipse = forwardShare * forwardShare + sidewaysShare * sidewaysShare;
    float longForce = tireLoad * longitudinal;
    float latForce = tireLoad * lateral;
    if (ellipse > 1.0f)
    {
        const float scale = 1.0f / std::sqrt(ellipse);
        longForce *= scale;
        latForce *= scale;
    }
    tireLongForceMag = longForce * forward.m_Stiffness;
    tireLatForceMag = latForce * sideways.m_Stiffness;
    wheelTorque = -tireLongForceMag * wheelRadius;
    tireAlignMoment = 0.0f;
}
