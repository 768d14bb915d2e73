#pragma once
// Damped parameters: each call moves a value part of the way from where it is towards a target, the
// part depending on the time step and the damping time. The Animator's damped float setter fills a
// ValueDamper with the damping time and the parameter's current value, calls DampFloat with the
// target and the frame's time step, and writes the value back. Pure operations on the caller's
// record.

#include "Runtime/Animation/Runtime/Math/Float4.h"

struct ValueDamper
{
    float m_DampTime;
    float m_Value;
};

struct alignas(16) VectorDamper
{
    float m_DampTime;
    float4 m_Value;
};

// With d the damping time and s = |time step|: for d > 0, value += (target − value) × s / (s + d);
// otherwise (0, negative or not a number) value = target.
void DampFloat(ValueDamper& damper, float target, float timeStep);
// The same per component, the damping time tested once.
void DampFloat4(VectorDamper& damper, const float4& target, float timeStep);
