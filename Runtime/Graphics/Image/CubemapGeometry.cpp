#include "Runtime/Graphics/Image/CubemapGeometry.h"

#include <algorithm>
#include <cmath>

const CubemapFaceAxes kCubemapFaceBasis[6] = {
    {{0, 0, -1}, {0, -1, 0}, {1, 0, 0}},  {{0, 0, 1}, {0, -1, 0}, {-1, 0, 0}}, {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}}, {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
};

namespace
{
float Dot(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// normalise(u s + v t + n)
void FaceDirection(const CubemapFaceAxes& axes, float s, float t, float* direction)
{
    for (int i = 0; i < 3; ++i)
        direction[i] = axes.u[i] * s + axes.v[i] * t + axes.n[i];
    const float length = std::sqrt(Dot(direction, direction));
    for (int i = 0; i < 3; ++i)
        direction[i] /= length;
}

// acos of a dot product of unit vectors, which rounding may carry just past +-1.
double AngleBetween(const float* a, const float* b)
{
    return std::acos(std::clamp(static_cast<double>(Dot(a, b)), -1.0, 1.0));
}

void AngularPushDirection(const CubemapFaceAxes& axes, float x, float y, float s, float t, int size, float* direction)
{
    const float n = static_cast<float>(size);
    const float signS = s < 0.0f ? -1.0f : 1.0f;
    const float signT = t < 0.0f ? -1.0f : 1.0f;
    float corner[3];
    FaceDirection(axes, signS, signT, corner);
    // The centre of the quadrant's corner texel.
    const float cornerS = (signS < 0.0f ? 1.0f : 2.0f * n - 1.0f) / n - 1.0f;
    const float cornerT = (signT < 0.0f ? 1.0f : 2.0f * n - 1.0f) / n - 1.0f;
    float cornerTexel[3];
    FaceDirection(axes, cornerS, cornerT, cornerTexel);
    const float cornerAngle = static_cast<float>(AngleBetween(corner, cornerTexel));
    const float levels = std::log(std::min(n, 128.0f)) / 0.6931472f;
    const double half = static_cast<double>(cornerAngle) / 2.0;
    const float factor =
        static_cast<float>((1.0 - (static_cast<double>(levels) - 1.0) / 6.0) * (static_cast<double>(cornerAngle) - half) + half);
    const float edgeS = std::fabs(2.0f * x / (n - 1.0f) - 1.0f);
    const float edgeT = std::fabs(2.0f * y / (n - 1.0f) - 1.0f);
    const float push = std::max(edgeS, edgeT) * factor;
    float plain[3];
    FaceDirection(axes, s, t, plain);
    const float plainAngle = static_cast<float>(AngleBetween(plain, axes.n));
    // At the face centre plain is the normal and the interpolation answers it, whatever the ratio.
    SlerpDirection(axes.n, plain, 1.0f + push / plainAngle, direction);
}
}

void CubemapTexelToDirection(int face, float x, float y, int size, int kind, float* direction)
{
    const CubemapFaceAxes& axes = kCubemapFaceBasis[std::clamp(face, 0, 5)];
    const float n = static_cast<float>(size);
    float s;
    float t;
    if (kind == kCubemapEdgeAligned && size > 1)
    {
        s = 2.0f * x / (n - 1.0f) - 1.0f;
        t = 2.0f * y / (n - 1.0f) - 1.0f;
    }
    else
    {
        s = 2.0f * (x + 0.5f) / n - 1.0f;
        t = 2.0f * (y + 0.5f) / n - 1.0f;
    }
    if (kind == kCubemapCubicRemap && size > 1)
    {
        const float k = n * n / ((n - 1.0f) * (n - 1.0f) * (n - 1.0f));
        FaceDirection(axes, k * s * s * s + s, k * t * t * t + t, direction);
    }
    else if (kind == kCubemapAngularPush && size > 1)
    {
        AngularPushDirection(axes, x, y, s, t, size, direction);
    }
    else
    {
        FaceDirection(axes, s, t, direction);
    }
}

CubemapTexel CubemapDirectionToTexel(const float* direction, int size)
{
    const float ax = std::fabs(direction[0]);
    const float ay = std::fabs(direction[1]);
    const float az = std::fabs(direction[2]);
    int face;
    float major;
    if (ax >= ay && ax >= az)
    {
        face = direction[0] >= 0.0f ? 0 : 1;
        major = ax;
    }
    else if (ay >= ax && ay >= az)
    {
        face = direction[1] >= 0.0f ? 2 : 3;
        major = ay;
    }
    else
    {
        face = direction[2] >= 0.0f ? 4 : 5;
        major = az;
    }
    if (!(major > 0.0f) || !std::isfinite(major) || size < 1)
        return {0, 0, 0};
    const float p[3] = {direction[0] / major, direction[1] / major, direction[2] / major};
    const CubemapFaceAxes& axes = kCubemapFaceBasis[face];
    const float last = static_cast<float>(size - 1);
    // Clamped, so that a component that is not a number cannot leave the face.
    auto toTexel = [last](float coordinate) {
        const float texel = std::floor((coordinate + 1.0f) * last * 0.5f);
        return static_cast<int>(texel >= 0.0f ? std::min(texel, last) : 0.0f);
    };
    return {face, toTexel(Dot(axes.u, p)), toTexel(Dot(axes.v, p))};
}

float* CubemapTexelForDirection(const float* direction, const CubemapFaceImage* faces)
{
    const int size = faces[0].width;
    if (size < 1 || faces[0].data == nullptr)
        return nullptr;
    const CubemapTexel texel = CubemapDirectionToTexel(direction, size);
    const CubemapFaceImage& image = faces[texel.face];
    if (image.data == nullptr || texel.x >= image.width || texel.y >= image.height)
        return nullptr;
    return image.GetTexel(texel.x, texel.y);
}

float CubemapTexelSolidAngle(float x, float y, int size)
{
    const double n = static_cast<double>(size);
    const double s = 2.0 * (static_cast<double>(x) + 0.5) / n - 1.0;
    const double t = 2.0 * (static_cast<double>(y) + 0.5) / n - 1.0;
    const double h = 1.0 / n;
    auto area = [](double a, double b) { return std::atan2(a * b, std::sqrt(a * a + b * b + 1.0)); };
    const double x0 = s - h;
    const double x1 = s + h;
    const double y0 = t - h;
    const double y1 = t + h;
    return static_cast<float>(area(x0, y0) - area(x0, y1) - area(x1, y0) + area(x1, y1));
}

void SlerpDirection(const float* from, const float* to, float t, float* result)
{
    const double angle = AngleBetween(from, to);
    if (angle == 0.0)
    {
        for (int i = 0; i < 3; ++i)
            result[i] = from[i];
        return;
    }
    if (angle == M_PI)
    {
        for (int i = 0; i < 3; ++i)
            result[i] = 0.0f;
        return;
    }
    const double sine = std::sin(angle);
    const double fromWeight = std::sin((1.0 - static_cast<double>(t)) * angle) / sine;
    const double toWeight = std::sin(static_cast<double>(t) * angle) / sine;
    for (int i = 0; i < 3; ++i)
        result[i] = static_cast<float>(static_cast<double>(from[i]) * fromWeight + static_cast<double>(to[i]) * toWeight);
}
