#pragma once
// Particle trails as camera-facing ribbons: WriteParticleTrailVertices turns one trail's points into
// 2n + 2 triangle-strip vertices (two per point and one repeated at each end, so that consecutive
// trails join through degenerate triangles); WriteParticleTrails is the trail geometry job's body for
// one system, gathering each particle's points, width, colour and random values. The ribbons are
// laid out in camera space by the line-strip builder's first passes and written in world space.
//
// Worker threads, inside the trail geometry job; the storage and the modules are only read.

#include "Runtime/Effects/LineStripBuilder.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <cstdint>

struct MinMaxCurve;
struct MinMaxGradient;
struct Matrix4x4f;
struct ParticleTrailJobRecord;

// One particle's trail settings, refilled for every trail.
struct TrailVertexParams
{
    const MinMaxCurve* widthOverTrail;
    const MinMaxGradient* colorOverTrail;
    float widthRandom;
    float colorRandom;
    // Particle size and system scale.
    float widthFactor;
    // Bytes r, g, b, a: the particle's trail colour before the colour over the trail.
    uint32_t trailColor;
    // 1 tiles the texture along the trail (u in camera-space units), anything else stretches it.
    int32_t textureMode;
};

// Writes exactly 2 count + 2 vertices at vertices, laying out the builder's arrays (sized by the
// caller for at least count points) for the points given, the particle first and then its points
// from the newest to the oldest. count is at least 2.
void WriteParticleTrailVertices(LineVertex* vertices, LineStripData& builder, const TrailVertexParams& params,
                                const Matrix4x4f& toCamera, const Matrix4x4f& fromCamera, const Vector3f* points,
                                uint32_t count);

// Every trail of the record's system into the record's vertices, one after the other, stopping
// before a trail that would pass the vertices reserved; room left over (all of it when the scratch
// cannot be had) is zeroed. Nothing is written without reserved vertices.
void WriteParticleTrails(const ParticleTrailJobRecord& job, const GeometryJobRecord& record);
