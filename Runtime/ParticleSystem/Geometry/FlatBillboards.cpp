// Horizontal and vertical billboards: quads on the two alignment axes the job prepared for the
// mode, in camera space (world -x and +z for horizontal quads, the camera's level right and world
// up for vertical ones), taken to world space by the camera's basis. Both half-diagonals come from
// one sine and cosine of the rotation plus a quarter of pi, so a quad at rotation 0 is 0.7071 of a
// billboard's size. Without a pivot the two modes are one routine; with one, the pivot turns with
// the particle in the camera's y-z plane (horizontal) or x-y plane (vertical).
#include "Runtime/ParticleSystem/Geometry/ParticleQuadFrame.h"

namespace ParticleQuadFrame
{
namespace
{
// The float one unit in the last place below the float nearest a quarter of pi.
constexpr uint32_t kDiagonalAngleBits = 0x3F490FDAu;

enum class FlatPivot
{
    kNone,
    kHorizontal,
    kVertical,
};

inline Vec3x4 BasisTimes(const QuadBasis& b, const Vec3x4& v)
{
    return Add(Add(Scale(b.right, v.x), Scale(b.up, v.y)), Scale(b.third, v.z));
}

template<FlatPivot kPivot>
class FlatCorners
{
public:
    static constexpr bool kBillboard = false;
    static constexpr bool kReadsRotationZ = true;
    // The rotation-angles stream repeats rotation z even for 3D rotation.
    static constexpr bool kAnglesAreRotationZ = true;
    static constexpr bool kReadsVelocity = false;
    static constexpr bool kReadsRotationXY = false;

    FlatCorners(const QuadBasis& basis, const QuadFrameInputs& in)
    {
        const Vector3f& a = in.job->basisA;
        const Vector3f& b = in.job->basisB;
        m_AxisA = BasisTimes(basis, SplatVector(a.x, a.y, a.z));
        m_AxisB = BasisTimes(basis, SplatVector(b.x, b.y, b.z));
    }

    [[gnu::always_inline]] void Build(const QuadBasis& basis, const QuadGroup& group, QuadCorners& corners) const
    {
        __m128 sine, cosine;
        FastSinCos(_mm_add_ps(group.rotZ, FloatFromBits(kDiagonalAngleBits)), sine, cosine);
        const Vec3x4 toCorner0 = Add(Scale(m_AxisA, _mm_mul_ps(group.hx, cosine)), Scale(m_AxisB, _mm_mul_ps(group.hy, sine)));
        const Vec3x4 toCorner1 = Sub(Scale(m_AxisB, _mm_mul_ps(group.hy, cosine)), Scale(m_AxisA, _mm_mul_ps(group.hx, sine)));
        corners.bend[0] = toCorner0;
        corners.bend[1] = toCorner1;
        if constexpr (kPivot == FlatPivot::kNone)
        {
            corners.offset[0] = toCorner0;
            corners.offset[1] = toCorner1;
            MirrorCorners(corners);
        }
        else
        {
            __m128 sineB, cosineB;
            FastSinCos(_mm_sub_ps(_mm_setzero_ps(), group.rotZ), sineB, cosineB);
            Vec3x4 pivot;
            if constexpr (kPivot == FlatPivot::kHorizontal)
                pivot = Vec3x4{group.px, _mm_add_ps(_mm_mul_ps(group.pz, cosineB), _mm_mul_ps(group.py, sineB)),
                               _mm_sub_ps(_mm_mul_ps(group.py, cosineB), _mm_mul_ps(group.pz, sineB))};
            else
                pivot = Vec3x4{_mm_sub_ps(_mm_mul_ps(group.px, cosineB), _mm_mul_ps(group.py, sineB)),
                               _mm_add_ps(_mm_mul_ps(group.px, sineB), _mm_mul_ps(group.py, cosineB)), group.pz};
            const Vec3x4 shift = BasisTimes(basis, pivot);
            corners.offset[0] = Add(toCorner0, shift);
            corners.offset[1] = Add(toCorner1, shift);
            corners.offset[2] = Sub(shift, toCorner0);
            corners.offset[3] = Sub(shift, toCorner1);
        }
    }

    // The normals follow the half-diagonals, never the pivot.
    static Vec3x4 NormalOffset(const QuadCorners& corners, const QuadGroup&, int k) { return corners.bend[k]; }

private:
    Vec3x4 m_AxisA, m_AxisB;
};
} // namespace

bool WriteFlatQuads(ParticleQuadMember member, const QuadFrameInputs& in)
{
    if (member == kQuadHorizontalPivot)
        WriteQuadsInLayout<FlatCorners<FlatPivot::kHorizontal>>(in);
    else if (member == kQuadVerticalPivot)
        WriteQuadsInLayout<FlatCorners<FlatPivot::kVertical>>(in);
    else if (member == kQuadHorizontal || member == kQuadVertical)
        WriteQuadsInLayout<FlatCorners<FlatPivot::kNone>>(in);
    else
        return false;
    return true;
}
} // namespace ParticleQuadFrame
