// The projection builders of Matrix4x4f (OpenGL clip-space convention).

#include "Runtime/Math/Matrix4x4.h"

#include <cmath>

namespace
{
void ZeroProjectionMatrix(Matrix4x4f& m)
{
    for (float& element : m.m_Data)
        element = 0.0f;
}
}

Matrix4x4f& Matrix4x4f::MakePerspective(float fieldOfViewYDegrees, float aspect, float zNear, float zFar)
{
    const float halfAngle = fieldOfViewYDegrees * 0.5f / 360.0f * 2.0f * kPI;
    float sine, cosine;
    sincosf(halfAngle, &sine, &cosine);
    const float cotangent = cosine / sine;

    ZeroProjectionMatrix(*this);
    Get(0, 0) = cotangent / aspect;
    Get(1, 1) = cotangent;
    Get(2, 2) = (zFar + zNear) / (zNear - zFar);
    Get(2, 3) = (zNear + zNear) * zFar / (zNear - zFar);
    Get(3, 2) = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::MakePerspectiveFromCotangent(float cotangent, float zNear, float zFar)
{
    ZeroProjectionMatrix(*this);
    Get(0, 0) = cotangent;
    Get(1, 1) = cotangent;
    Get(2, 2) = (zFar + zNear) / (zNear - zFar);
    Get(2, 3) = (zNear + zNear) * zFar / (zNear - zFar);
    Get(3, 2) = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::MakeFrustum(float left, float right, float bottom, float top, float zNear, float zFar)
{
    ZeroProjectionMatrix(*this);
    Get(0, 0) = (zNear + zNear) / (right - left);
    Get(0, 2) = (left + right) / (right - left);
    Get(1, 1) = (zNear + zNear) / (top - bottom);
    Get(1, 2) = (top + bottom) / (top - bottom);
    Get(2, 2) = -(zFar + zNear) / (zFar - zNear);
    Get(2, 3) = -((zFar + zFar) * zNear) / (zFar - zNear);
    Get(3, 2) = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::MakeOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    ZeroProjectionMatrix(*this);
    Get(0, 0) = 2.0f / (right - left);
    Get(1, 1) = 2.0f / (top - bottom);
    Get(2, 2) = -2.0f / (zFar - zNear);
    Get(0, 3) = -(right + left) / (right - left);
    Get(1, 3) = -(top + bottom) / (top - bottom);
    Get(2, 3) = -(zFar + zNear) / (zFar - zNear);
    Get(3, 3) = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::AdjustDepthRange(float oldNear, float newNear, float newFar)
{
    // Only a bottom row of exactly (0, 0, 0, 1) counts as orthographic.
    if (Get(3, 0) == 0.0f && Get(3, 1) == 0.0f && Get(3, 2) == 0.0f && Get(3, 3) == 1.0f)
    {
        Get(2, 2) = -2.0f / (newFar - newNear);
        Get(2, 3) = -(newFar + newNear) / (newFar - newNear);
        return *this;
    }

    // Recover the near-plane rectangle at oldNear, then rebuild the frustum at the new planes.
    const float width = (oldNear + oldNear) / Get(0, 0);
    const float height = (oldNear + oldNear) / Get(1, 1);
    const float sx = Get(0, 2) + 1.0f;
    const float sy = Get(1, 2) + 1.0f;
    const float left = float(double(width) * (double(sx) * 0.5 - 1.0));
    const float right = sx * 0.5f * width;
    const float top = sy * 0.5f * height;
    const float bottom = float(double(height) * (double(sy) * 0.5 - 1.0));
    const float k = newNear / oldNear;
    return MakeFrustum(left * k, right * k, bottom * k, top * k, newNear, newFar);
}
