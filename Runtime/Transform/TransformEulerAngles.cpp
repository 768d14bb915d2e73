#include "Runtime/Transform/TransformEulerAngles.h"

#include "Runtime/Transform/TransformPoseMath.h"

#include <cmath>

namespace
{
// Axis numbers of each order: the first-applied, the middle and the last-applied axis.
struct EulerOrderAxes
{
    int first;
    int middle;
    int last;
};

constexpr EulerOrderAxes kEulerOrderAxes[6] = {
    {0, 1, 2},  // XYZ
    {0, 2, 1},  // XZY
    {1, 2, 0},  // YZX
    {1, 0, 2},  // YXZ
    {2, 0, 1},  // ZXY
    {2, 1, 0},  // ZYX
};

// The two sign vectors (x, y, z, w) of each order's expanded product q(third) * q(second) * q(first).
constexpr float kEulerSignsV1[6][4] = {
    {1, 1, 1, 1}, {1, 1, 1, 1}, {1, -1, 1, 1}, {1, 1, 1, 1}, {1, -1, 1, 1}, {1, -1, 1, 1},
};
constexpr float kEulerSignsV2[6][4] = {
    {-1, 1, -1, 1}, {1, 1, -1, -1}, {-1, 1, 1, 1}, {-1, 1, 1, -1}, {1, 1, -1, 1}, {1, 1, 1, -1},
};

// Squared test terms at or beyond this are the gimbal pole.
constexpr float kEulerGimbalThreshold = 0.99999595f;

float ClampEulerTestTerm(float value)
{
    return value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value);
}
}

namespace TransformEuler
{
Vector3f QuaternionToEuler(const Quaternionf& q, int order)
{
    if (order < 0 || order > 5)
        return Vector3f(0.0f, 0.0f, 0.0f);

    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float m00 = x * x + w * w - y * y - z * z;
    const float m11 = y * y + w * w - x * x - z * z;
    const float m22 = z * z + w * w - x * x - y * y;
    const float m01 = 2.0f * (x * y - w * z);
    const float m10 = 2.0f * (x * y + w * z);
    const float m02 = 2.0f * (x * z + w * y);
    const float m20 = 2.0f * (x * z - w * y);
    const float m12 = 2.0f * (y * z - w * x);
    const float m21 = 2.0f * (y * z + w * x);

    float angles[3] = {0.0f, 0.0f, 0.0f};
    float s = 0.0f;
    float middleSign = 1.0f;
    switch (order)
    {
        case 0:
            s = m20;
            middleSign = -1.0f;
            angles[0] = std::atan2(m21, m22);
            angles[2] = std::atan2(m10, m00);
            break;
        case 1:
            s = m10;
            angles[0] = std::atan2(-m12, m11);
            angles[1] = std::atan2(-m20, m00);
            break;
        case 2:
            s = m01;
            middleSign = -1.0f;
            angles[0] = std::atan2(m21, m11);
            angles[1] = std::atan2(m02, m00);
            break;
        case 3:
            s = m21;
            angles[1] = std::atan2(-m20, m22);
            angles[2] = std::atan2(-m01, m11);
            break;
        case 4:
            s = m12;
            middleSign = -1.0f;
            angles[1] = std::atan2(m02, m22);
            angles[2] = std::atan2(m10, m11);
            break;
        default:
            s = m02;
            angles[0] = std::atan2(-m12, m22);
            angles[2] = std::atan2(-m01, m00);
            break;
    }

    const EulerOrderAxes axes = kEulerOrderAxes[order];
    if (s * s < kEulerGimbalThreshold)
    {
        angles[axes.middle] = middleSign * std::asin(s);
        return Vector3f(angles[0], angles[1], angles[2]);
    }

    // Gimbal pole: the last-applied angle is 0 and the first-applied one carries the rest.
    const float components[3] = {x, y, z};
    const float qa = components[axes.first];
    const float qb = components[axes.middle];
    const float qc = components[axes.last];
    const float others = qb * qb + qc * qc;
    angles[axes.middle] = middleSign * std::asin(ClampEulerTestTerm(s));
    angles[axes.last] = 0.0f;
    angles[axes.first] = std::atan2(8.0f * w * qa * others, 4.0f * others * (w * w - qa * qa));
    return Vector3f(angles[0], angles[1], angles[2]);
}

Quaternionf EulerDegreesToQuaternion(const Vector3f& degrees, int order)
{
    if (order < 0 || order > 5)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    const float hx = degrees.x * 0.017453292f * 0.5f;
    const float hy = degrees.y * 0.017453292f * 0.5f;
    const float hz = degrees.z * 0.017453292f * 0.5f;
    const float cx = std::cos(hx), sx = std::sin(hx);
    const float cy = std::cos(hy), sy = std::sin(hy);
    const float cz = std::cos(hz), sz = std::sin(hz);
    const float* v1 = kEulerSignsV1[order];
    const float* v2 = kEulerSignsV2[order];
    const Quaternionf q(v1[0] * sx * cy * cz + v2[0] * cx * sy * sz, v1[1] * sx * cy * sz + v2[1] * cx * sy * cz,
                        v1[2] * cx * cy * sz + v2[2] * sx * sy * cz, v1[3] * cx * cy * cz + v2[3] * sx * sy * sz);
    return TransformPoseMath::NormalizeRotation(q);
}
}
