// Stretched billboards: each quad runs from the particle back along its velocity relative to the
// camera, as long as the length scale times its size plus the velocity scale times its speed, and as
// wide as its clamped size across the trail's image on the screen. The trail is built in view space,
// where the camera sits at the origin, so the side axis is the cross product of the two ends with its
// depth dropped. The particle's rotation does not turn the quad.
#include "Runtime/ParticleSystem/Geometry/ParticleQuadFrame.h"

namespace ParticleQuadFrame
{
namespace
{
// Squared relative speeds up to this give no length term and no pivot shift along the motion.
constexpr float kStretchThreshold = 1e-5f;
// The bare reciprocal square root estimate is kept unrefined; this factor centres its error.
constexpr uint32_t kEstimateCorrectionBits = 0x3F800801u;

// A 4x4 matrix spread over four lanes, by columns.
struct Matrix4x4Lanes
{
    explicit Matrix4x4Lanes(const Matrix4x4f& m)
    {
        for (int c = 0; c < 4; ++c)
            column[c] = SplatVector(m.Get(0, c), m.Get(1, c), m.Get(2, c));
    }
    Vec3x4 Vector(const Vec3x4& v) const
    {
        return Add(Add(Scale(column[0], v.x), Scale(column[1], v.y)), Scale(column[2], v.z));
    }
    Vec3x4 Point(const Vec3x4& p) const { return Add(Vector(p), column[3]); }

    Vec3x4 column[4];
};

Matrix4x4f InverseOf(const Matrix4x4f& m)
{
    // A singular camera matrix leaves whatever the inversion wrote; there is nothing better to draw.
    Matrix4x4f inverse = Matrix4x4f::kIdentity;
    Matrix4x4f::InvertAffine(m, inverse);
    return inverse;
}

template<bool kPivot>
class StretchedCorners
{
public:
    static constexpr bool kBillboard = false;
    static constexpr bool kReadsRotationZ = false;
    static constexpr bool kAnglesAreRotationZ = false;
    static constexpr bool kReadsVelocity = true;
    static constexpr bool kReadsRotationXY = false;

    StretchedCorners(const QuadBasis& basis, const QuadFrameInputs& in)
        : m_CameraToWorld(in.job->cameraToWorld), m_WorldToCamera(InverseOf(in.job->cameraToWorld)),
          m_ParticleToCamera(in.job->particleToView), m_Right(basis.right), m_Up(basis.up)
    {
        const ParticleRenderJobData& job = *in.job;
        const ParticleRendererSettings& s = *in.settings;
        const float scaleX = job.systemScale.x;
        m_LengthFactor = Splat(s.m_LengthScale * scaleX);
        m_VelocityFactor = Splat(s.m_VelocityScale);
        const float cameraFactor = s.m_CameraVelocityScale * scaleX;
        m_CameraTerm = SplatVector(job.cameraVelocity.x * cameraFactor, job.cameraVelocity.y * cameraFactor,
                                   job.cameraVelocity.z * cameraFactor);
        m_PivotX = Splat(s.m_Pivot.x);
        m_PivotY = Splat(s.m_Pivot.y);
    }

    [[gnu::always_inline]] void Build(const QuadBasis&, const QuadGroup& group, QuadCorners& corners) const
    {
        Vec3x4 end = m_WorldToCamera.Point(group.center);
        const Vec3x4 motion = Sub(m_ParticleToCamera.Vector(group.velocity), m_CameraTerm);
        const __m128 q =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(motion.x, motion.x), _mm_mul_ps(motion.y, motion.y)), _mm_mul_ps(motion.z, motion.z));
        const __m128 inverseSpeed = _mm_and_ps(_mm_cmplt_ps(Splat(kStretchThreshold), q),
                                               _mm_mul_ps(_mm_rsqrt_ps(q), FloatFromBits(kEstimateCorrectionBits)));
        if (kPivot)
            end = Add(end, Scale(motion, _mm_mul_ps(_mm_mul_ps(m_PivotY, group.sizeY), inverseSpeed)));
        const __m128 stretch = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(m_LengthFactor, group.sizeY), inverseSpeed), m_VelocityFactor);
        Vec3x4 trailing = Sub(end, Scale(motion, stretch));
        Vec3x4 side = {_mm_sub_ps(_mm_mul_ps(trailing.y, end.z), _mm_mul_ps(end.y, trailing.z)),
                       _mm_sub_ps(_mm_mul_ps(end.x, trailing.z), _mm_mul_ps(trailing.x, end.z)), _mm_setzero_ps()};
        FastNormalize(side.x, side.y, side.z);

        Vec3x4 endWorld = group.center;
        if (kPivot)
        {
            const Vec3x4 across = Scale(side, _mm_mul_ps(m_PivotX, group.sizeX));
            end = Add(end, across);
            trailing = Add(trailing, across);
            endWorld = m_CameraToWorld.Point(end);
        }
        const Vec3x4 trailingWorld = m_CameraToWorld.Point(trailing);
        const Vec3x4 width = Add(Scale(m_Right, _mm_mul_ps(side.x, group.hx)), Scale(m_Up, _mm_mul_ps(side.y, group.hx)));
        const Vec3x4 fromCenter = Sub(endWorld, group.center);
        const Vec3x4 trailFromCenter = Sub(trailingWorld, group.center);
        corners.offset[0] = Add(fromCenter, width);
        corners.offset[1] = Add(trailFromCenter, width);
        corners.offset[2] = Sub(trailFromCenter, width);
        corners.offset[3] = Sub(fromCenter, width);
        corners.bend[0] = width;
    }

    // The normals bend across the trail only: both sides of it take the side offset.
    static Vec3x4 NormalOffset(const QuadCorners& corners, const QuadGroup&, int) { return corners.bend[0]; }

private:
    Matrix4x4Lanes m_CameraToWorld, m_WorldToCamera, m_ParticleToCamera;
    Vec3x4 m_Right, m_Up, m_CameraTerm;
    __m128 m_LengthFactor, m_VelocityFactor, m_PivotX, m_PivotY;
};
} // namespace

bool WriteStretchedQuads(ParticleQuadMember member, const QuadFrameInputs& in)
{
    if (member == kQuadStretchedPivot)
        WriteQuadsInLayout<StretchedCorners<true>>(in);
    else if (member == kQuadStretched)
        WriteQuadsInLayout<StretchedCorners<false>>(in);
    else
        return false;
    return true;
}
} // namespace ParticleQuadFrame
