#include "Runtime/Animation/Animator/SkinMatrices.h"

#include <xmmintrin.h>

namespace SkinMatricesDetail
{
// out = a × b on 16-byte columns; out may not alias a or b.
inline void MultiplyColumns(const float* a, const float* b, float* out)
{
    const __m128 a0 = _mm_loadu_ps(a), a1 = _mm_loadu_ps(a + 4), a2 = _mm_loadu_ps(a + 8), a3 = _mm_loadu_ps(a + 12);
    for (int c = 0; c < 4; ++c)
    {
        const float* column = b + 4 * c;
        __m128 sum = _mm_mul_ps(a0, _mm_set1_ps(column[0]));
        sum = _mm_add_ps(sum, _mm_mul_ps(a1, _mm_set1_ps(column[1])));
        sum = _mm_add_ps(sum, _mm_mul_ps(a2, _mm_set1_ps(column[2])));
        sum = _mm_add_ps(sum, _mm_mul_ps(a3, _mm_set1_ps(column[3])));
        _mm_storeu_ps(out + 4 * c, sum);
    }
}

inline void ForceAffineBottomRow(float* m)
{
    m[3] = 0.0f;
    m[7] = 0.0f;
    m[11] = 0.0f;
    m[15] = 1.0f;
}

// [R | −R t] with R the rotation of conj(q) and t the root's translation.
void InverseRootTransform(const Quaternionf& q, const Matrix4x4f& root, float* m)
{
    const float x = -q.x, y = -q.y, z = -q.z, w = q.w;
    const float xx = x * x, yy = y * y, zz = z * z;
    const float xy = x * y, xz = x * z, yz = y * z, wx = w * x, wy = w * y, wz = w * z;
    // Columns of the rotation matrix.
    m[0] = 1.0f - 2.0f * (yy + zz);
    m[1] = 2.0f * (xy + wz);
    m[2] = 2.0f * (xz - wy);
    m[4] = 2.0f * (xy - wz);
    m[5] = 1.0f - 2.0f * (xx + zz);
    m[6] = 2.0f * (yz + wx);
    m[8] = 2.0f * (xz + wy);
    m[9] = 2.0f * (yz - wx);
    m[10] = 1.0f - 2.0f * (xx + yy);
    const float tx = root.m_Data[12], ty = root.m_Data[13], tz = root.m_Data[14];
    m[12] = -(m[0] * tx + m[4] * ty + m[8] * tz);
    m[13] = -(m[1] * tx + m[5] * ty + m[9] * tz);
    m[14] = -(m[2] * tx + m[6] * ty + m[10] * tz);
    ForceAffineBottomRow(m);
}
} // namespace SkinMatricesDetail

void ComputeSkinMatrices(const SkinMatricesInput& input, Matrix4x4f* output)
{
    using namespace SkinMatricesDetail;
    if (input.global)
    {
        for (int32_t i = 0; i < input.boneCount; ++i)
        {
            output[i] = input.pose[input.boneIndices[i]];
            ForceAffineBottomRow(output[i].m_Data);
        }
        return;
    }
    alignas(16) float inverseRoot[16];
    InverseRootTransform(input.rootRotation, input.pose[input.rootIndex], inverseRoot);
    for (int32_t i = 0; i < input.boneCount; ++i)
    {
        const float* bone = input.pose[input.boneIndices[i]].m_Data;
        float* out = output[i].m_Data;
        if (input.bindPoses == nullptr)
            MultiplyColumns(inverseRoot, bone, out);
        else
        {
            alignas(16) float relative[16];
            MultiplyColumns(inverseRoot, bone, relative);
            MultiplyColumns(relative, input.bindPoses[i].m_Data, out);
        }
        ForceAffineBottomRow(out);
    }
}

void SetSkinMatricesToIdentity(Matrix4x4f* output, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        float* m = output[i].m_Data;
        for (int k = 0; k < 16; ++k)
            m[k] = (k % 5 == 0) ? 1.0f : 0.0f;
    }
}
