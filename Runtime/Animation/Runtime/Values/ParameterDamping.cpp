#include "Runtime/Animation/Runtime/Values/ParameterDamping.h"

#include <cmath>

namespace
{
float DampTowards(float value, float target, float step, float dampTime)
{
    return (target - value) * step / (step + dampTime) + value;
}
}

void DampFloat(ValueDamper& damper, float target, float timeStep)
{
    if (damper.m_DampTime > 0.0f)
        damper.m_Value = DampTowards(damper.m_Value, target, std::fabs(timeStep), damper.m_DampTime);
    else
        damper.m_Value = target;
}

void DampFloat4(VectorDamper& damper, const float4& target, float timeStep)
{
    if (!(damper.m_DampTime > 0.0f))
    {
        damper.m_Value = target;
        return;
    }
    const float step = std::fabs(timeStep);
    float4& value = damper.m_Value;
    value.x = DampTowards(value.x, target.x, step, damper.m_DampTime);
    value.y = DampTowards(value.y, target.y, step, damper.m_DampTime);
    value.z = DampTowards(value.z, target.z, step, damper.m_DampTime);
    value.w = DampTowards(value.w, target.w, step, damper.m_DampTime);
}
