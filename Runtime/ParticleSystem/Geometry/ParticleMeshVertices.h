#pragma once
// Mesh particles: for every particle drawn, one copy of the mesh chosen for it, its vertices moved
// into place by the particle's transform and its indices offset by the copy's first vertex in its
// 16-bit chunk. The vertex writers are one routine in sixteen instances (sheet animation, normal,
// colour, tangent), so that the vertex loop tests none of these; the three entry points pick the
// instance from the renderer's stream set. WriteParticleMeshes is the geometry job's mesh branch.
//
// Worker threads, inside the geometry job; nothing is allocated or locked.

#include "Runtime/ParticleSystem/Geometry/ParticleGeometryJobs.h"

#include <cstdint>

struct Matrix3x3f;

// One particle's copy of the mesh at cursor, which moves past it. M takes mesh space to vertex space
// (translation, rotation and size), R is the rotation alone (for normals, tangents and the velocity)
// and pivot is added to every mesh position before M. Channels that are absent, or whose format or
// dimension the writers cannot read (they read 32-bit floats and colours of four bytes), give
// constants: a zero position (the copy collapses onto the pivot point), normal and tangent, a white
// colour, and for a texture set the nearest lower set that has one, else (0, 0).
void WriteParticleMeshVerticesAnimatedUV(const MeshParticleBatches::BatchMesh& mesh, uint32_t particle,
                                         const ParticleRenderJobData& job, const ParticleGeometryScratch& scratch,
                                         uint32_t color, const ParticleRendererSettings& settings, const Matrix4x4f& M,
                                         const Matrix3x3f& R, const Vector3f& pivot, const ParticleStreams& streams,
                                         uint8_t*& cursor);
void WriteParticleMeshVerticesWithNormal(const MeshParticleBatches::BatchMesh& mesh, uint32_t particle, uint32_t color,
                                         const ParticleRendererSettings& settings, const Matrix4x4f& M,
                                         const Matrix3x3f& R, const Vector3f& pivot, const ParticleStreams& streams,
                                         uint8_t*& cursor);
void WriteParticleMeshVerticesNoNormal(const MeshParticleBatches::BatchMesh& mesh, uint32_t particle, uint32_t color,
                                       const ParticleRendererSettings& settings, const Matrix4x4f& M,
                                       const Matrix3x3f& R, const Vector3f& pivot, const ParticleStreams& streams,
                                       uint8_t*& cursor);

// The mesh copies of every particle in draw order into the record's vertices and indices, chunked so
// that each chunk's indices stay below 65535 (at most eight chunks), never past the counts the record
// reserved; what is left of the reservation is zeroed.
void WriteParticleMeshes(const ParticleGeometryJobRecord& job, const GeometryJobRecord& record,
                         const ParticleGeometryScratch& scratch);
