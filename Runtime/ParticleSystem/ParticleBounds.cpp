#include "Runtime/ParticleSystem/ParticleBounds.h"

#include <xmmintrin.h>

namespace
{
constexpr float kStillSpeedSquared = 0.00001f;

// 1 / sqrt(x) from the processor's estimate refined by one Newton step; 0 for a particle that
// stands still. The scalar twin takes the same estimate, so both give the same bits.
float InverseLength(float lengthSquared)
{
    if (lengthSquared <= kStillSpeedSquared)
        return 0.0f;
    const float estimate = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(lengthSquared)));
    return estimate * (1.5f - 0.5f * lengthSquared * estimate * estimate);
}

__m128 InverseLength4(__m128 lengthSquared)
{
    const __m128 estimate = _mm_rsqrt_ps(lengthSquared);
    const __m128 refined = _mm_mul_ps(
        estimate, _mm_sub_ps(_mm_set1_ps(1.5f),
                             _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), lengthSquared), estimate), estimate)));
    const __m128 moving = _mm_cmpgt_ps(lengthSquared, _mm_set1_ps(kStillSpeedSquared));
    return _mm_and_ps(moving, refined);
}

float LowerOf(float a, float b)
{
    return b < a ? b : a;
}

float HigherOf(float a, float b)
{
    return b > a ? b : a;
}
} // namespace

namespace particle_bounds_kernels
{
void ParticleBounds4Scalar(const ParticleBoundsInput& input, Vector3f& boundsMin, Vector3f& boundsMax)
{
    float low[3] = {boundsMin.x, boundsMin.y, boundsMin.z};
    float high[3] = {boundsMax.x, boundsMax.y, boundsMax.z};
    const bool tails = input.velocity[0] != nullptr;
    for (uint32_t i = 0; i < input.paddedCount; ++i)
    {
        float p[3];
        for (int axis = 0; axis < 3; ++axis)
        {
            p[axis] = input.position[axis][i];
            low[axis] = LowerOf(low[axis], p[axis]);
            high[axis] = HigherOf(high[axis], p[axis]);
        }
        if (!tails)
            continue;
        float v[3];
        for (int axis = 0; axis < 3; ++axis)
            v[axis] = input.velocity[axis][i] + input.animatedVelocity[axis][i];
        const float lengthSquared = (v[0] * v[0] + v[1] * v[1]) + v[2] * v[2];
        const float stretch = input.lengthScale * input.size[i] * InverseLength(lengthSquared) + input.velocityScale;
        for (int axis = 0; axis < 3; ++axis)
        {
            const float tail = p[axis] - v[axis] * stretch;
            low[axis] = LowerOf(low[axis], tail);
            high[axis] = HigherOf(high[axis], tail);
        }
    }
    boundsMin = Vector3f(low[0], low[1], low[2]);
    boundsMax = Vector3f(high[0], high[1], high[2]);
}

void ParticleBounds4Simd(const ParticleBoundsInput& input, Vector3f& boundsMin, Vector3f& boundsMax)
{
    __m128 low[3] = {_mm_set1_ps(boundsMin.x), _mm_set1_ps(boundsMin.y), _mm_set1_ps(boundsMin.z)};
    __m128 high[3] = {_mm_set1_ps(boundsMax.x), _mm_set1_ps(boundsMax.y), _mm_set1_ps(boundsMax.z)};
    const bool tails = input.velocity[0] != nullptr;
    for (uint32_t i = 0; i < input.paddedCount; i += 4)
    {
        __m128 p[3];
        for (int axis = 0; axis < 3; ++axis)
        {
            p[axis] = _mm_load_ps(input.position[axis] + i);
            low[axis] = _mm_min_ps(p[axis], low[axis]);
            high[axis] = _mm_max_ps(p[axis], high[axis]);
        }
        if (!tails)
            continue;
        __m128 v[3];
        for (int axis = 0; axis < 3; ++axis)
            v[axis] = _mm_add_ps(_mm_load_ps(input.velocity[axis] + i), _mm_load_ps(input.animatedVelocity[axis] + i));
        const __m128 lengthSquared =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(v[0], v[0]), _mm_mul_ps(v[1], v[1])), _mm_mul_ps(v[2], v[2]));
        const __m128 stretch = _mm_add_ps(
            _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(input.lengthScale), _mm_load_ps(input.size + i)), InverseLength4(lengthSquared)),
            _mm_set1_ps(input.velocityScale));
        for (int axis = 0; axis < 3; ++axis)
        {
            const __m128 tail = _mm_sub_ps(p[axis], _mm_mul_ps(v[axis], stretch));
            low[axis] = _mm_min_ps(tail, low[axis]);
            high[axis] = _mm_max_ps(tail, high[axis]);
        }
    }
    float lanes[4];
    float result[2][3];
    for (int axis = 0; axis < 3; ++axis)
    {
        _mm_storeu_ps(lanes, low[axis]);
        result[0][axis] = LowerOf(LowerOf(lanes[0], lanes[1]), LowerOf(lanes[2], lanes[3]));
        _mm_storeu_ps(lanes, high[axis]);
        result[1][axis] = HigherOf(HigherOf(lanes[0], lanes[1]), HigherOf(lanes[2], lanes[3]));
    }
    boundsMin = Vector3f(result[0][0], result[0][1], result[0][2]);
    boundsMax = Vector3f(result[1][0], result[1][1], result[1][2]);
}
}
