// The natives of the managed value types Vector3, Quaternion, Matrix4x4 and Bounds and of the static
// class Mathf. Most forward to the math library; the ones computed here (the quaternion lerp, the
// axis-angle forms, the powers of two, the gamma curves, the identity test) are single precision in
// a fixed order of operations (the build never contracts them), because scripts compare their
// results bit for bit across machines.
//
// Value arguments arrive by address and results leave through an address; every result is computed
// into a local first, so a script may pass the same variable as input and output.
//
// Any thread: nothing here keeps state, and the half tables are filled at start-up.

#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Math/FloatUtilities.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/VectorHelpers.h"
#include "Runtime/Utilities/HalfConversion.h"

#include <cmath>
#include <cstdint>

namespace
{
const char* const kLookRotationZero = "Look rotation viewing vector is zero";

constexpr float kLookRotationEpsilon = 0.00001f;
constexpr float kAxisEpsilon = 0.000001f;
constexpr float kIdentityTolerance = 0.00001f;
constexpr float kPi = 3.14159265f;

float Clamp01(float t)
{
    if (t < 0.0f)
        return 0.0f;
    if (t > 1.0f)
        return 1.0f;
    return t;
}

// Along the shorter arc: b is negated when the rotations lie in opposite half-spaces. The length
// has no zero guard; opposite rotations at t = 0.5 give non-finite components.
Quaternionf NormalizedLerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    const float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    Quaternionf r;
    if (d < 0.0f)
        r = Quaternionf((-b.x - a.x) * t + a.x, (-b.y - a.y) * t + a.y, (-b.z - a.z) * t + a.z, (-b.w - a.w) * t + a.w);
    else
        r = Quaternionf((b.x - a.x) * t + a.x, (b.y - a.y) * t + a.y, (b.z - a.z) * t + a.z, (b.w - a.w) * t + a.w);
    const float length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    return Quaternionf(r.x / length, r.y / length, r.z / length, r.w / length);
}

Quaternionf AxisHalfAngle(const Vector3f& axis, float half)
{
    const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    if (!(length > kAxisEpsilon))
        return Quaternionf::kIdentity;
    const float s = std::sin(half) / length;
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
}

uint32_t SmearBits(uint32_t v)
{
    v |= v >> 16;
    v |= v >> 8;
    v |= v >> 4;
    v |= v >> 2;
    v |= v >> 1;
    return v;
}
} // namespace

// --- Vector3 -------------------------------------------------------------------------------------

void Vector3_CUSTOM_INTERNAL_CALL_Slerp(const Vector3f* a, const Vector3f* b, float t, Vector3f* value)
{
    *value = Vector3Slerp(*a, *b, Clamp01(t));
}

void Vector3_CUSTOM_INTERNAL_CALL_SlerpUnclamped(const Vector3f* a, const Vector3f* b, float t, Vector3f* value)
{
    *value = Vector3Slerp(*a, *b, t);
}

void Vector3_CUSTOM_INTERNAL_CALL_RotateTowards(const Vector3f* current, const Vector3f* target, float maxRadiansDelta,
                                                float maxMagnitudeDelta, Vector3f* value)
{
    *value = RotateTowards(*current, *target, maxRadiansDelta, maxMagnitudeDelta);
}

void Vector3_CUSTOM_INTERNAL_CALL_Internal_OrthoNormalize2(Vector3f* a, Vector3f* b)
{
    OrthoNormalizeVectors(*a, *b);
}

void Vector3_CUSTOM_INTERNAL_CALL_Internal_OrthoNormalize3(Vector3f* a, Vector3f* b, Vector3f* c)
{
    OrthoNormalize(*a, *b, *c);
}

// --- Quaternion ----------------------------------------------------------------------------------

void Quaternion_CUSTOM_INTERNAL_CALL_Inverse(const Quaternionf* rotation, Quaternionf* value)
{
    // The conjugate, by the sign bits only: the inverse of a unit rotation, not of any other.
    const Quaternionf q = *rotation;
    *value = Quaternionf(-q.x, -q.y, -q.z, q.w);
}

void Quaternion_CUSTOM_INTERNAL_CALL_Slerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* value)
{
    *value = QuaternionSlerp(*a, *b, Clamp01(t));
}

void Quaternion_CUSTOM_INTERNAL_CALL_SlerpUnclamped(const Quaternionf* a, const Quaternionf* b, float t,
                                                    Quaternionf* value)
{
    *value = QuaternionSlerp(*a, *b, t);
}

void Quaternion_CUSTOM_INTERNAL_CALL_Lerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* value)
{
    *value = NormalizedLerp(*a, *b, Clamp01(t));
}

void Quaternion_CUSTOM_INTERNAL_CALL_LerpUnclamped(const Quaternionf* a, const Quaternionf* b, float t,
                                                   Quaternionf* value)
{
    *value = NormalizedLerp(*a, *b, t);
}

void Quaternion_CUSTOM_INTERNAL_CALL_AngleAxis(float angle, const Vector3f* axis, Quaternionf* value)
{
    const float half = ((angle / 360.0f) * 2.0f) * kPi * 0.5f;
    *value = AxisHalfAngle(*axis, half);
}

void Quaternion_CUSTOM_INTERNAL_CALL_AxisAngle(const Vector3f* axis, float angle, Quaternionf* value)
{
    *value = AxisHalfAngle(*axis, angle * 0.5f);
}

void Quaternion_CUSTOM_INTERNAL_CALL_FromToRotation(const Vector3f* fromDirection, const Vector3f* toDirection,
                                                    Quaternionf* value)
{
    *value = QuaternionFromToRotation(*fromDirection, *toDirection);
}

void Quaternion_CUSTOM_INTERNAL_CALL_LookRotation(const Vector3f* forward, const Vector3f* upwards, Quaternionf* value)
{
    Quaternionf q = Quaternionf::kIdentity;
    if (!LookRotationToQuaternion(*forward, *upwards, q))
    {
        // No usable up: the rotation that takes z onto forward, or the identity for no forward.
        const float length = Magnitude(*forward);
        if (length > kLookRotationEpsilon)
        {
            Matrix3x3f m;
            m.SetFromToRotation(Vector3f::kZAxis, *forward / length);
            MatrixToQuaternion(m, q);
        }
        else
        {
            q = Quaternionf::kIdentity;
            EmitLogMessage(kLookRotationZero, 0, "", 0, kLogModeLog, 0, 0, 0);
        }
    }
    *value = q;
}

void Quaternion_CUSTOM_INTERNAL_CALL_Internal_FromEulerRad(const Vector3f* euler, Quaternionf* value)
{
    *value = EulerToQuaternion(*euler, kOrderZXY);
}

void Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToEulerRad(const Quaternionf* rotation, Vector3f* value)
{
    *value = QuaternionToEuler(QuaternionNormalizeSafe(*rotation), kOrderZXY);
}

void Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToAxisAngleRad(const Quaternionf* q, Vector3f* axis, float* angle)
{
    const Quaternionf r = *q;
    const float n = Magnitude(r);
    Vector3f resultAxis = Vector3f::kXAxis;
    float resultAngle = 0.0f;
    if (!(n < kLookRotationEpsilon))
    {
        const float w = r.w / n;
        resultAngle = 2.0f * std::acos(w);
        if (!(std::fabs(resultAngle) <= kAxisEpsilon))
        {
            const float s = 1.0f / std::sqrt(1.0f - w * w);
            resultAxis = Vector3f(r.x / n * s, r.y / n * s, r.z / n * s);
        }
    }
    *axis = resultAxis;
    *angle = resultAngle;
}

// --- Matrix4x4 -----------------------------------------------------------------------------------

void Matrix4x4_CUSTOM_INTERNAL_CALL_Perspective(float fov, float aspect, float zNear, float zFar, Matrix4x4f* value)
{
    Matrix4x4f m;
    m.MakePerspective(fov, aspect, zNear, zFar);
    *value = m;
}

void Matrix4x4_CUSTOM_INTERNAL_CALL_Ortho(float left, float right, float bottom, float top, float zNear, float zFar,
                                          Matrix4x4f* value)
{
    Matrix4x4f m;
    m.MakeOrtho(left, right, bottom, top, zNear, zFar);
    *value = m;
}

void Matrix4x4_CUSTOM_INTERNAL_CALL_TRS(const Vector3f* pos, const Quaternionf* q, const Vector3f* s, Matrix4x4f* value)
{
    Matrix4x4f m;
    m.MakeTRS(*pos, *q, *s);
    *value = m;
}

float Matrix4x4_CUSTOM_INTERNAL_CALL_Determinant(const Matrix4x4f* m)
{
    return m->GetDeterminant();
}

bool Matrix4x4_Get_Custom_PropIsIdentity(const Matrix4x4f* self)
{
    for (int column = 0; column < 4; ++column)
    {
        for (int row = 0; row < 4; ++row)
        {
            const float expected = row == column ? 1.0f : 0.0f;
            // Written so that a NaN element fails.
            if (!(std::fabs(self->Get(row, column) - expected) <= kIdentityTolerance))
                return false;
        }
    }
    return true;
}

void Matrix4x4_CUSTOM_INTERNAL_CALL_Inverse(const Matrix4x4f* m, Matrix4x4f* value)
{
    // A singular matrix comes back as it was (the inversion zeroes its output then).
    Matrix4x4f result = *m;
    Matrix4x4f inverse;
    if (Matrix4x4f::InvertFull(result, inverse))
        result = inverse;
    *value = result;
}

bool Matrix4x4_CUSTOM_INTERNAL_CALL_Invert(const Matrix4x4f* inMatrix, Matrix4x4f* dest)
{
    Matrix4x4f inverse;
    if (!Matrix4x4f::InvertFull(*inMatrix, inverse))
        return false;
    *dest = inverse;
    return true;
}

void Matrix4x4_CUSTOM_INTERNAL_CALL_Transpose(const Matrix4x4f* m, Matrix4x4f* value)
{
    Matrix4x4f result = *m;
    result.Transpose();
    *value = result;
}

// --- Bounds ----------------------------------------------------------------------------------------

bool Bounds_CUSTOM_INTERNAL_CALL_Internal_Contains(const AABB* m, const Vector3f* point)
{
    return AABBContainsPoint(*m, *point);
}

float Bounds_CUSTOM_INTERNAL_CALL_Internal_SqrDistance(const AABB* m, const Vector3f* point)
{
    return PointAABBSqrDistance(*point, *m);
}

void Bounds_CUSTOM_INTERNAL_CALL_Internal_GetClosestPoint(const AABB* bounds, const Vector3f* point, Vector3f* value)
{
    Vector3f closest;
    float sqrDistance;
    ClosestPointOnAABB(*point, *bounds, closest, sqrDistance);
    *value = closest;
}

bool Bounds_CUSTOM_INTERNAL_CALL_Internal_IntersectRay(const Ray* ray, const AABB* bounds, float* distance)
{
    // A miss leaves the script's distance as it was.
    float entry;
    if (!IntersectRayAABBDistance(*ray, *bounds, entry))
        return false;
    *distance = entry;
    return true;
}

// --- Mathf ---------------------------------------------------------------------------------------

int32_t Mathf_CUSTOM_ClosestPowerOfTwo(int32_t value)
{
    // Ties go to the larger power; 0 gives 0 through the wrap of v - 1.
    const uint32_t v = uint32_t(value);
    const uint32_t next = SmearBits(v - 1) + 1;
    const uint32_t half = next >> 1;
    return int32_t(v - half < next - v ? half : next);
}

int32_t Mathf_CUSTOM_NextPowerOfTwo(int32_t value)
{
    return int32_t(SmearBits(uint32_t(value) - 1) + 1);
}

bool Mathf_CUSTOM_IsPowerOfTwo(int32_t value)
{
    const uint32_t v = uint32_t(value);
    return (v & (v - 1)) == 0;
}

uint16_t Mathf_CUSTOM_FloatToHalf(float val)
{
    return FloatToHalf(val);
}

float Mathf_CUSTOM_HalfToFloat(uint16_t val)
{
    return HalfToFloat(val);
}

float Mathf_CUSTOM_GammaToLinearSpace(float value)
{
    return GammaToLinearSpace(value);
}

float Mathf_CUSTOM_LinearToGammaSpace(float value)
{
    return LinearToGammaSpace(value);
}

float Mathf_CUSTOM_PerlinNoise(float x, float y)
{
    return (PerlinNoise2D(x, y) + 0.69f) / 1.483f;
}
