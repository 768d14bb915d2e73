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
