#pragma once
// What lines and trails share to draw: the cache of their last build, one camera's batch of strips
// built by geometry jobs into one transient area, and the render node that draws a strip's range of
// it. Each queued strip's job holds its own references to the records it reads.
//
// Main thread (the jobs run on workers).

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mesh/DynamicGeometry.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Camera;
class LineParameters;
class Renderer;
class RenderNodeQueue;
struct GeometryJobRecord;
struct RenderNodeRequest;
template<class Point>
class SharedPointList;
struct TrailPoint;

// A strip's vertices of its last build, and the camera inputs it was built for.
struct StripGeometryCache
{
    DynamicGeometryChunk geometry;
    // Bytes from the chunk's start.
    uint32_t vertexByteOffset = 0;
    Matrix4x4f worldToCamera = Matrix4x4f::kIdentity;
    Matrix4x4f worldToClip = Matrix4x4f::kIdentity;
    uint32_t cullingMask = 0;
};

// One queued strip: what its job builds from. Lines fill positions, trails trailPoints, oldestIndex
// and head.
struct alignas(16) StripJobItem
{
    Matrix4x4f alignmentMatrix;
    Matrix4x4f outputMatrix;
    LineParameters* parameters;
    SharedPointList<Vector3f>* positions;
    SharedPointList<TrailPoint>* trailPoints;
    Vector3f head;
    // The points the strip runs through.
    uint32_t pointCount;
    uint32_t oldestIndex;
};

// The job data block of a batch; the job function reads its item and destination through these.
struct StripJobData
{
    GeometryJobRecord* records;
    StripJobItem* items;
    uint32_t itemCount;
};
// The item's vertex destination in the chunk, null when the device had no room.
void* StripJobVertices(const StripJobData& data, unsigned index);

class StripBatch
{
public:
    // Room for count strips of the camera; the camera's view, clip matrix and culling mask are what
    // a strip's cache is compared with.
    StripBatch(int count, Camera& camera, const Matrix4x4f& worldToCamera);
    // Frees the block when nothing was submitted.
    ~StripBatch();
    StripBatch(const StripBatch&) = delete;
    StripBatch& operator=(const StripBatch&) = delete;

    bool IsReady() const { return m_Data != nullptr; }
    // True when the strip's vertices of this frame were built for equal camera inputs (bit for bit).
    bool IsCurrent(const StripGeometryCache& cache) const;
    // The next item for a strip of so many vertices, its cache taking this batch's inputs and its
    // offset; null (and the cache left without geometry) when the batch's area could not address it.
    StripJobItem* Add(StripGeometryCache& cache, uint64_t vertexCount);
    // Alignment 0 faces the camera (built in view space, taken back to world space); any other value
    // lays the strip in the frame's XY plane (its Z axis standing in for the translation).
    void SetMatrices(StripJobItem& item, int32_t alignment, const Matrix4x4f& localToWorld) const;
    // Builds every added strip with the job function into one chunk, which every queued cache gets,
    // and waits for the jobs.
    void Submit(void (*job)(void* data, unsigned index));

private:
    StripJobData* m_Data;
    dynamic_array<StripGeometryCache*> m_Queued;
    Matrix4x4f m_View;
    Matrix4x4f m_ViewInverse;
    Matrix4x4f m_Clip;
    uint32_t m_Mask;
    uint64_t m_Bytes;
};

// The common node fill, then the strip's range of its cached chunk (vertexCount vertices; a count
// the area cannot address draws nothing) with the transient-geometry callbacks and the batch flags of
// the renderer type. The node's index, or -1.
int AddStripRenderNode(Renderer& renderer, RenderNodeQueue& queue, const RenderNodeRequest& request,
                       const StripGeometryCache& cache, uint64_t vertexCount);
