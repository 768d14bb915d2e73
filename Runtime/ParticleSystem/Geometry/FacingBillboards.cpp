// Facing billboards: each quad gets axes of its own from the line between the camera and the
// particle, so that it lies across that line with its vertical edge following the camera's up axis,
// then turns within that plane (rotation z) or about all three axes. The alignment basis plays no
// part. Both pivot groups take one routine: the pivot terms are always applied, and a zero pivot adds
// nothing.
#include "Runtime/ParticleSystem/Geometry/ParticleQuadFrame.h"

namespace ParticleQuadFrame
{
namespace
{
// Squared lengths up to this fall back to fixed axes rather than normalising nothing.
constexpr float kFacingThreshold = 1e-5f;

// Lanes of v whose squared length passes the threshold keep their unit direction, the others take
// the fallback; a length that is not a number falls back too.
inline Vec3x4 UnitOr(Vec3x4 v, const Vec3x4& fallback)
{
    const __m128 q = _mm_add_ps(_mm_add_ps(_mm_mul_ps(v.x, v.x), _mm_mul_ps(v.y, v.y)), _mm_mul_ps(v.z, v.z));
    const __m128 keep = _mm_cmplt_ps(Splat(kFacingThreshold), q);
    FastNormalize(v.x, v.y, v.z);
    return Vec3x4{Select(keep, v.x, fallback.x), Select(keep, v.y, fallback.y), Select(keep, v.z, fallback.z)};
}

inline Vec3x4 Cross(const Vec3x4& a, const Vec3x4& b)
{
    return Vec3x4{_mm_sub_ps(_mm_mul_ps(a.y, b.z), _mm_mul_ps(a.z, b.y)),
                  _mm_sub_ps(_mm_mul_ps(a.z, b.x), _mm_mul_ps(a.x, b.z)),
                  _mm_sub_ps(_mm_mul_ps(a.x, b.y), _mm_mul_ps(a.y, b.x))};
}

template<bool k3D>
class FacingCorners
{
public:
    static constexpr bool kBillboard = true;
    static constexpr bool kReadsRotationZ = true;
    static constexpr bool kAnglesAreRotationZ = false;
    static constexpr bool kReadsVelocity = false;
    static constexpr bool kReadsRotationXY = k3D;

    FacingCorners(const QuadBasis&, const QuadFrameInputs& in)
    {
        const Matrix4x4f& camera = in.job->cameraToWorld;
        m_CameraPosition = SplatVector(camera.Get(0, 3), camera.Get(1, 3), camera.Get(2, 3));
        m_CameraUp = SplatVector(camera.Get(0, 1), camera.Get(1, 1), camera.Get(2, 1));
    }

    [[gnu::always_inline]] void Build(const QuadBasis&, const QuadGroup& group, QuadCorners& corners) const
    {
        const Vec3x4 facing = UnitOr(Sub(group.center, m_CameraPosition), SplatVector(0.0f, 0.0f, 1.0f));
        const Vec3x4 right = UnitOr(Cross(m_CameraUp, facing), SplatVector(1.0f, 0.0f, 0.0f));
        // Not normalised again: after the right-axis fallback it is shorter than 1.
        const Vec3x4 up = Cross(facing, right);
        const QuadBasis axes = {right, up, facing};
        Vec3x4 r, u, f;
        if (k3D)
        {
            __m128 q[3][3];
            ThreeAxisTurn(group, q);
            TurnBasis(axes, q, r, u, f);
        }
        else
        {
            __m128 sine, cosine;
            FastSinCos(group.rotZ, sine, cosine);
            r = Add(Scale(right, cosine), Scale(up, _mm_sub_ps(_mm_setzero_ps(), sine)));
            u = Add(Scale(right, sine), Scale(up, cosine));
            f = facing;
        }
        PivotCorners(r, u, f, group, corners);
    }

    static Vec3x4 NormalOffset(const QuadCorners& corners, const QuadGroup&, int k) { return corners.offset[k]; }

private:
    Vec3x4 m_CameraPosition, m_CameraUp;
};
} // namespace

bool WriteFacingQuads(ParticleQuadMember member, const QuadFrameInputs& in)
{
    if (member == kQuadFacing3DPivot || member == kQuadFacing3D)
        WriteQuadsInLayout<FacingCorners<true>>(in);
    else if (member == kQuadFacingPivot || member == kQuadFacing)
        WriteQuadsInLayout<FacingCorners<false>>(in);
    else
        return false;
    return true;
}
} // namespace ParticleQuadFrame
