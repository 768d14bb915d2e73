#pragma once
// The quad vertex writers: four vertices per particle, written four particles at a time into the
// range the geometry job was given, with exactly the streams of the renderer's vertex layout (the
// 36-byte standard vertex, or the set streams packed in their fixed order). Eighteen members, one
// per render mode, rotation kind, facing, uniform rotation and pivot use, differ only in how they
// build a quad's corners; the job picks one per call, so no per-particle test of those remains.
//
// Worker threads; a writer reads its inputs, writes its range and allocates nothing.

#include <cstdint>

struct ParticleGeometryJobRecord;
struct ParticleGeometryScratch;
struct ParticleRendererSettings;
struct ParticleRenderJobData;
struct ParticleStreams;
class UVModule;

enum ParticleQuadMember : uint8_t
{
    kQuadCameraAlignedUniformPivot,
    kQuadCameraAlignedPerParticlePivot,
    kQuadCameraAlignedUniform,
    kQuadCameraAlignedPerParticle,
    kQuadRotated3DUniformPivot,
    kQuadRotated3DPerParticlePivot,
    kQuadRotated3DUniform,
    kQuadRotated3DPerParticle,
    kQuadFacingPivot,
    kQuadFacing,
    kQuadFacing3DPivot,
    kQuadFacing3D,
    kQuadStretchedPivot,
    kQuadStretched,
    kQuadHorizontalPivot,
    kQuadVerticalPivot,
    kQuadHorizontal,
    kQuadVertical,
    kQuadNone,
};

// The member for the record's settings, its flags (uniform rotation) and the storage's rotation
// kind and sizes: a pivot of squared length above 1e-5, or 3D sizes, take the members with pivot.
ParticleQuadMember SelectParticleQuadMember(const ParticleGeometryJobRecord& job, const ParticleStreams& streams);

// Writes 16 vertices per group of four particles at vertices (nothing for no particles). False, with
// nothing written, for a member whose corner construction this build does not have.
bool WriteParticleQuadVertices(ParticleQuadMember member, void* vertices, const ParticleRenderJobData& job,
                               const ParticleRendererSettings& settings, const UVModule& uv,
                               const ParticleStreams& streams, const ParticleGeometryScratch& scratch);
