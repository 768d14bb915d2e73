#pragma once
// The value records the 3D joints share with scripts (limit springs, soft limits, drives) and the
// clamps their stored values obey: the setters and the consistency repair apply them, the kit
// mapping reads the stored values as they are. Plain functions, any thread.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/TransferBase.h"

#include <bit>
#include <cstdint>

// One step below the largest finite float (bit pattern 0x7F7FFFFE): the bound of stored lengths,
// forces and targets.
constexpr float kJointStoredMax = std::bit_cast<float>(0x7F7FFFFEu);

struct SoftJointLimitSpring
{
    float spring = 0.0f;
    float damper = 0.0f;

    static const char* GetTypeName() { return "SoftJointLimitSpring"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(spring, "spring");
        transfer.Transfer(damper, "damper");
    }
};

// The limit (a distance, or degrees for the angular ones), its restitution, and how far inside the
// limit it starts to act.
struct SoftJointLimit
{
    float limit = 0.0f;
    float bounciness = 0.0f;
    float contactDistance = 0.0f;

    static const char* GetTypeName() { return "SoftJointLimit"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(limit, "limit");
        transfer.Transfer(bounciness, "bounciness");
        transfer.Transfer(contactDistance, "contactDistance");
    }
};

struct JointDrive
{
    float positionSpring = 0.0f;
    float positionDamper = 0.0f;
    float maximumForce = 3.40282347e38f;

    static const char* GetTypeName() { return "JointDrive"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(positionSpring, "positionSpring");
        transfer.Transfer(positionDamper, "positionDamper");
        transfer.Transfer(maximumForce, "maximumForce");
        // Drives of the first version had no force limit that meant anything.
        if constexpr (TransferFunction::kIsReading)
        {
            if (transfer.IsStoredVersion(1))
                maximumForce = 3.40282347e38f;
        }
    }
};

// The hinge's angular spring: stiffness, damping and the target angle in degrees. The wheel's
// suspension stores the same three fields.
struct JointSpring
{
    float spring = 0.0f;
    float damper = 0.0f;
    float targetPosition = 0.0f;

    static const char* GetTypeName() { return "JointSpring"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(spring, "spring");
        transfer.Transfer(damper, "damper");
        transfer.Transfer(targetPosition, "targetPosition");
    }
};

// The hinge's motor: target speed in degrees per second, the largest force it may apply, and
// whether it only ever speeds the hinge up (a 32-bit boolean).
struct JointMotor
{
    float targetVelocity = 0.0f;
    float force = 0.0f;
    int32_t freeSpin = 0;

    static const char* GetTypeName() { return "JointMotor"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(targetVelocity, "targetVelocity");
        transfer.Transfer(force, "force");
        transfer.Transfer(freeSpin, "freeSpin", kMetaFlagBoolean);
    }
};

// The hinge's angle range in degrees with its restitution, bounce threshold and contact distance
// (0 or less: chosen from the range).
struct JointLimits
{
    float min = 0.0f;
    float max = 0.0f;
    float bounciness = 0.0f;
    float bounceMinVelocity = 0.2f;
    float contactDistance = 0.0f;

    static const char* GetTypeName() { return "JointLimits"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(min, "min");
        transfer.Transfer(max, "max");
        transfer.Transfer(bounciness, "bounciness");
        // Older data kept a restitution per end; the stronger of the two stands for both.
        if constexpr (requires { transfer.DidReadLastField(); })
        {
            if (!transfer.DidReadLastField())
            {
                float minBounce = 0.0f;
                float maxBounce = 0.0f;
                transfer.Transfer(minBounce, "minBounce");
                transfer.Transfer(maxBounce, "maxBounce");
                bounciness = maxBounce > minBounce ? maxBounce : minBounce;
            }
        }
        transfer.Transfer(bounceMinVelocity, "bounceMinVelocity");
        transfer.Transfer(contactDistance, "contactDistance");
    }
};

// An angular limit of older character joints, which carried its own spring; read, never written.
struct LegacySoftJointLimit
{
    float limit = 0.0f;
    float bounciness = 0.0f;
    float spring = 0.0f;
    float damper = 0.0f;

    static const char* GetTypeName() { return "SoftJointLimit_Zanth4"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(limit, "limit");
        transfer.Transfer(bounciness, "bounciness");
        transfer.Transfer(spring, "spring");
        transfer.Transfer(damper, "damper");
    }
};

// Two legacy limits of one pair as two present limits (no contact distance) and the pair's
// spring, each of its values the larger of the two; nothing is clamped here.
void LegacySoftJointLimitPairConversion(const LegacySoftJointLimit& first, const LegacySoftJointLimit& second,
                                        SoftJointLimit& firstOut, SoftJointLimit& secondOut,
                                        SoftJointLimitSpring& springOut);
// Spring and damper into [0, bound], the target into [-180, 180]; NaN passes.
JointSpring ClampJointSpring(const JointSpring& value);
// The target speed into [-bound, bound], the force into [0, bound]; free spin as it is.
JointMotor ClampJointMotor(const JointMotor& value);
// Both ends into [-bound, bound] and put in order, the rest into [0, bound]; NaN passes.
JointLimits SanitizeJointLimits(const JointLimits& value);

// Below 0 gives 0, above the stored bound gives the bound; NaN passes.
float ClampNonNegativeFloat(float value);
// Bounciness into [0, 1], contact distance non-negative; a limit of exactly 0 stays (the axis
// locks), any other goes into [0.001, bound].
SoftJointLimit ClampLinearLimit(const SoftJointLimit& value);
// As the linear limit, but a non-zero limit goes into [3, 177] degrees.
SoftJointLimit ClampSwingLimit(const SoftJointLimit& value);
// Both limits into [-177, 177]; the wanted record gets the larger limit (high) or the smaller (low)
// with its own bounciness and contact distance. The low limit counts as larger only when it
// compares greater, so a NaN leaves the high limit in place.
SoftJointLimit ClampTwistLimit(const SoftJointLimit& low, const SoftJointLimit& high, bool wantHigh);
// Each component into [-bound, bound]; NaN becomes the bound.
Vector3f ClampFiniteVector(const Vector3f& value);
// The identity for a rotation with an infinite or NaN component; otherwise unchanged (not
// normalised).
Quaternionf GuardTargetRotation(const Quaternionf& rotation);
// Degrees into [min, max]; NaN passes.
float ClampDegrees(float value, float minimum, float maximum);
