#pragma once
// The value records the 3D joints share with scripts (limit springs, soft limits, drives) and the
// clamps their stored values obey: the setters and the consistency repair apply them, the kit
// mapping reads the stored values as they are. Plain functions, any thread.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

// One step below the largest finite float (bit pattern 0x7F7FFFFE): the bound of stored lengths,
// forces and targets.
constexpr float kJointStoredMax = 3.40282326e38f;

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
