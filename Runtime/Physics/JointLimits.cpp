#include "Runtime/Physics/JointLimits.h"

#include "Runtime/Math/FloatUtilities.h"
#include "Runtime/Math/Vector3.h"

namespace JointLimitsDetail
{
// Comparisons that a NaN fails leave it unchanged.
float ClampKeepingNaN(float value, float minimum, float maximum)
{
    if (value < minimum)
        return minimum;
    if (value > maximum)
        return maximum;
    return value;
}

SoftJointLimit ClampLimitWith(const SoftJointLimit& value, float least, float most)
{
    SoftJointLimit out;
    out.bounciness = ClampKeepingNaN(value.bounciness, 0.0f, 1.0f);
    out.contactDistance = ClampNonNegativeFloat(value.contactDistance);
    out.limit = value.limit == 0.0f ? 0.0f : ClampKeepingNaN(value.limit, least, most);
    return out;
}
} // namespace JointLimitsDetail

float ClampNonNegativeFloat(float value)
{
    return JointLimitsDetail::ClampKeepingNaN(value, 0.0f, kJointStoredMax);
}

SoftJointLimit ClampLinearLimit(const SoftJointLimit& value)
{
    return JointLimitsDetail::ClampLimitWith(value, 0.001f, kJointStoredMax);
}

SoftJointLimit ClampSwingLimit(const SoftJointLimit& value)
{
    return JointLimitsDetail::ClampLimitWith(value, 3.0f, 177.0f);
}

SoftJointLimit ClampTwistLimit(const SoftJointLimit& low, const SoftJointLimit& high, bool wantHigh)
{
    const float lowLimit = JointLimitsDetail::ClampKeepingNaN(low.limit, -177.0f, 177.0f);
    const float highLimit = JointLimitsDetail::ClampKeepingNaN(high.limit, -177.0f, 177.0f);
    const bool lowIsLarger = lowLimit > highLimit;
    const SoftJointLimit& own = wantHigh ? high : low;
    SoftJointLimit out;
    out.limit = wantHigh ? (lowIsLarger ? lowLimit : highLimit) : (lowIsLarger ? highLimit : lowLimit);
    out.bounciness = JointLimitsDetail::ClampKeepingNaN(own.bounciness, 0.0f, 1.0f);
    out.contactDistance = ClampNonNegativeFloat(own.contactDistance);
    return out;
}

Vector3f ClampFiniteVector(const Vector3f& value)
{
    Vector3f out;
    for (int i = 0; i < 3; ++i)
    {
        const float component = (&value.x)[i];
        (&out.x)[i] = component != component ? kJointStoredMax
                                       : JointLimitsDetail::ClampKeepingNaN(component, -kJointStoredMax, kJointStoredMax);
    }
    return out;
}

Quaternionf GuardTargetRotation(const Quaternionf& rotation)
{
    if (!IsFinite(rotation.x) || !IsFinite(rotation.y) || !IsFinite(rotation.z) || !IsFinite(rotation.w))
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    return rotation;
}

float ClampDegrees(float value, float minimum, float maximum)
{
    return JointLimitsDetail::ClampKeepingNaN(value, minimum, maximum);
}

void LegacySoftJointLimitPairConversion(const LegacySoftJointLimit& first, const LegacySoftJointLimit& second,
                                        SoftJointLimit& firstOut, SoftJointLimit& secondOut,
                                        SoftJointLimitSpring& springOut)
{
    firstOut = SoftJointLimit{first.limit, first.bounciness, 0.0f};
    secondOut = SoftJointLimit{second.limit, second.bounciness, 0.0f};
    springOut.spring = second.spring > first.spring ? second.spring : first.spring;
    springOut.damper = second.damper > first.damper ? second.damper : first.damper;
}

JointSpring ClampJointSpring(const JointSpring& value)
{
    JointSpring out;
    out.spring = ClampNonNegativeFloat(value.spring);
    out.damper = ClampNonNegativeFloat(value.damper);
    out.targetPosition = JointLimitsDetail::ClampKeepingNaN(value.targetPosition, -180.0f, 180.0f);
    return out;
}

JointMotor ClampJointMotor(const JointMotor& value)
{
    JointMotor out;
    out.targetVelocity = JointLimitsDetail::ClampKeepingNaN(value.targetVelocity, -kJointStoredMax, kJointStoredMax);
    out.force = ClampNonNegativeFloat(value.force);
    out.freeSpin = value.freeSpin;
    return out;
}

JointLimits SanitizeJointLimits(const JointLimits& value)
{
    JointLimits out;
    out.max = JointLimitsDetail::ClampKeepingNaN(value.max, -kJointStoredMax, kJointStoredMax);
    out.min = JointLimitsDetail::ClampKeepingNaN(value.min, -kJointStoredMax, kJointStoredMax);
    if (out.min > out.max)
    {
        const float lower = out.max;
        out.max = out.min;
        out.min = lower;
    }
    out.bounciness = ClampNonNegativeFloat(value.bounciness);
    out.bounceMinVelocity = ClampNonNegativeFloat(value.bounceMinVelocity);
    out.contactDistance = ClampNonNegativeFloat(value.contactDistance);
    return out;
}
