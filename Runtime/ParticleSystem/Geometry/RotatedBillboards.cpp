// Billboards turned about three axes: the alignment basis times the rotation of the particle's
// negated angles (y, then x, then z), once per call when every particle shares one rotation, else
// per particle from the four-lane sine and cosine. Unlike a turn about z alone the third axis turns
// too.
#include "Runtime/ParticleSystem/Geometry/ParticleQuadFrame.h"

namespace ParticleQuadFrame
{
namespace
{
template<bool kUniform, bool kPivot>
class RotatedCorners
{
public:
    static constexpr bool kBillboard = true;
    static constexpr bool kReadsRotationZ = !kUniform;
    static constexpr bool kAnglesAreRotationZ = false;
    static constexpr bool kReadsVelocity = false;
    static constexpr bool kReadsRotationXY = !kUniform;

    RotatedCorners(const QuadBasis& basis, const QuadFrameInputs& in)
    {
        const ParticleStreams& streams = *in.streams;
        if (!kUniform)
            return;
        // The particle stored first gives the rotation, whatever the draw order.
        const float x = streams.has3DRotation ? streams.rotation.x[0] : 0.0f;
        const float y = streams.has3DRotation ? streams.rotation.y[0] : 0.0f;
        TurnBasisOnce(basis, Vector3f(-x, -y, -streams.rotation.z[0]), m_Right, m_Up, m_Third);
    }

    [[gnu::always_inline]] void Build(const QuadBasis& basis, const QuadGroup& group, QuadCorners& corners) const
    {
        Vec3x4 right = m_Right, up = m_Up, third = m_Third;
        if (!kUniform)
        {
            __m128 q[3][3];
            ThreeAxisTurn(group, q);
            TurnBasis(basis, q, right, up, third);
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

bool WriteRotatedQuads(ParticleQuadMember member, const QuadFrameInputs& in)
{
    static constexpr ParticleQuadMember kMembers[4] = {kQuadRotated3DUniformPivot, kQuadRotated3DPerParticlePivot,
                                                       kQuadRotated3DUniform, kQuadRotated3DPerParticle};
    return WriteMemberOf<RotatedCorners>(member, kMembers, in);
}
} // namespace ParticleQuadFrame
