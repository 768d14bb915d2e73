#include "Runtime/ParticleSystem/Geometry/ParticleQuadVertices.h"

#include "Runtime/ParticleSystem/Geometry/ParticleQuadFrame.h"

namespace
{
// Squared pivot lengths up to this count as no pivot.
constexpr float kPivotThreshold = 1e-5f;
} // namespace

ParticleQuadMember SelectParticleQuadMember(const ParticleGeometryJobRecord& job, const ParticleStreams& streams)
{
    const ParticleRendererSettings& s = job.settings;
    const float pivotSquared = s.m_Pivot.x * s.m_Pivot.x + s.m_Pivot.y * s.m_Pivot.y + s.m_Pivot.z * s.m_Pivot.z;
    const bool pivot = pivotSquared > kPivotThreshold || streams.has3DSize;
    const bool uniform = ((job.data.tileWord >> 24) & kParticleRenderUniformRotation) != 0;
    switch (s.m_RenderMode)
    {
        case kParticleRenderModeBillboard:
            if (s.m_RenderAlignment == 3)
            {
                if (streams.has3DRotation)
                    return pivot ? kQuadFacing3DPivot : kQuadFacing3D;
                return pivot ? kQuadFacingPivot : kQuadFacing;
            }
            if (streams.has3DRotation)
            {
                if (uniform)
                    return pivot ? kQuadRotated3DUniformPivot : kQuadRotated3DUniform;
                return pivot ? kQuadRotated3DPerParticlePivot : kQuadRotated3DPerParticle;
            }
            if (uniform)
                return pivot ? kQuadCameraAlignedUniformPivot : kQuadCameraAlignedUniform;
            return pivot ? kQuadCameraAlignedPerParticlePivot : kQuadCameraAlignedPerParticle;
        case kParticleRenderModeStretch:
            return pivot ? kQuadStretchedPivot : kQuadStretched;
        case kParticleRenderModeHorizontal:
            return pivot ? kQuadHorizontalPivot : kQuadHorizontal;
        case kParticleRenderModeVertical:
            return pivot ? kQuadVerticalPivot : kQuadVertical;
        default:
            return kQuadNone;
    }
}

bool WriteParticleQuadVertices(ParticleQuadMember member, void* vertices, const ParticleRenderJobData& job,
                               const ParticleRendererSettings& settings, const UVModule& uv,
                               const ParticleStreams& streams, const ParticleGeometryScratch& scratch)
{
    using namespace ParticleQuadFrame;
    const QuadFrameInputs in = {vertices, &job, &settings, &uv, &streams, &scratch};
    return WriteCameraAlignedQuads(member, in) || WriteRotatedQuads(member, in) || WriteFacingQuads(member, in) ||
           WriteStretchedQuads(member, in) || WriteFlatQuads(member, in);
}
