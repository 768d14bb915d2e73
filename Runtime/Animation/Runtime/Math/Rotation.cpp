#include "Runtime/Animation/Runtime/Math/Rotation.h"

#include "Runtime/Animation/Runtime/Math/Approximations.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"

#include <cmath>

float4 ShortestArcRotation(const float4& u, const float4& v)
{
    const simd::v4 a = simd::Load(u);
    const simd::v4 b = simd::Load(v);
    const float scalar = simd::GetX(simd::Dot3(a, b)) + std::sqrt(simd::GetX(simd::Dot3(a, a)) * simd::GetX(simd::Dot3(b, b)));
    return simd::Store(simd::Normalize4(simd::SelectXYZ(simd::Cross3(a, b), simd::Splat(scalar))));
}

float4 NlerpQuaternion(const float4& a, const float4& b, float weight)
{
    const simd::v4 from = simd::Load(a);
    const simd::v4 to = simd::NegateWhereNegative(simd::Load(b), simd::Dot4(from, simd::Load(b)));
    return simd::Store(simd::Normalize4(_mm_add_ps(from, _mm_mul_ps(simd::Splat(weight), _mm_sub_ps(to, from)))));
}

float4 QuaternionToEulerZYX(const float4& q)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float e = 2.0f * (x * z);
    const float g = 2.0f * (w * y);
    const float difference = g - e;
    float ax, ay, az;
    if (difference * difference < 0.99999595f)
    {
        ax = ApproxAtan2(2.0f * (w * x + y * z), w * w - x * x - y * y + z * z);
        ay = ApproxAsin(difference);
        az = ApproxAtan2(2.0f * (w * z + x * y), w * w + x * x - y * y - z * z);
    }
    else
    {
        const float G = 2.0f * (x * y);
        const float H = 2.0f * (w * z);
        ax = ApproxAtan2(2.0f * (e * H + G * g), g * g + H * H - e * e - G * G);
        ay = ApproxAsin(difference < -1.0f ? -1.0f : (difference > 1.0f ? 1.0f : difference));
        az = 0.0f;
    }
    return float4{ax, ay, az, az};
}
