// Camera-aligned billboards: quads in the plane of the alignment basis, turned about its third axis
// by rotation z, once per call when every particle shares one rotation, else per particle.
#include "Runtime/ParticleSystem/Geometry/ParticleQuadFrame.h"

namespace ParticleQuadFrame
{
namespace
{
template<bool kUniform, bool kPivot>
class CameraAlignedCorners
{
public:
    static constexpr bool kBillboard = true;
    static constexpr bool kReadsRotationZ = !kUniform;
    static constexpr bool kAnglesAreRotationZ = false;
    static constexpr bool kReadsVelocity = false;
    static constexpr bool kReadsRotationXY = false;

    CameraAlignedCorners(const QuadBasis& basis, const QuadFrameInputs& in)
    {
        const ParticleStreams& streams = *in.streams;
        if (!kUniform)
            return;
        // The particle stored first gives the rotation, whatever the draw order.
        TurnBasisOnce(basis, Vector3f(0.0f, 0.0f, -streams.rotation.z[0]), m_Right, m_Up, m_Third);
    }

    [[gnu::always_inline]] void Build(const QuadBasis& basis, const QuadGroup& group, QuadCorners& corners) const
    {
        Vec3x4 right = m_Right, up = m_Up, third = m_Third;
        if (!kUniform)
        {
            __m128 sine, cosine;
            FastSinCos(group.rotZ, sine, cosine);
            const __m128 minusSine = _mm_sub_ps(_mm_setzero_ps(), sine);
            right = Add(Scale(basis.right, cosine), Scale(basis.up, minusSine));
            up = Add(Scale(basis.right, sine), Scale(basis.up, cosine));
            third = basis.third;
        }
        if (kPivot)
            PivotCorners(right, up, third, group, corners);
        else
            PlainCorners(right, up, group, corners);
    }

    static Vec3x4 NormalOffset(const QuadCorners& corners, const QuadGroup&, int k) { return corners.offset[k]; }

private:
    Vec3x4 m_Right{}, m_Up{}, m_Third{};
};
} // namespace

bool WriteCameraAlignedQuads(ParticleQuadMember member, const QuadFrameInputs& in)
{
    static constexpr ParticleQuadMember kMembers[4] = {kQuadCameraAlignedUniformPivot, kQuadCameraAlignedPerParticlePivot,
                                                       kQuadCameraAlignedUniform, kQuadCameraAlignedPerParticle};
    return WriteMemberOf<CameraAlignedCorners>(member, kMembers, in);
}
} // namespace ParticleQuadFrame
