#pragma once
// LineRenderer (class 120): a polyline through its own positions turned into a ribbon. It keeps its
// settings in a shared LineParameters record and its positions in a shared list; every writer
// unshares first, so geometry jobs of a frame in flight keep what they started with.
//
// Main thread.

#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Effects/LineParameters.h"
#include "Runtime/Effects/StripBatch.h"

#include <cstdint>

class Camera;

// The texts the line operations log.
extern const char* const kLineNegativeVertexCountMessage;
extern const char* const kLineSetPositionOutOfBoundsMessage;
extern const char* const kLineGetPositionOutOfBoundsMessage;
extern const char* const kLineGetPositionsTooSmallMessage;

class LineRenderer : public Renderer
{
public:
    LineRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~LineRenderer() override;
    const ClassRecord* GetClassRecord() const override;
    static void InstallClassHooks();
    DECLARE_OBJECT_SERIALIZE();
    // Visible with more than one position; the bounds refreshed unless loaded as part of a file.
    void AfterLoad(int32_t mode) override;
    // The parameters clamped (on a private copy when a frame in flight holds them).
    void CheckConsistency() override;
    // World space, the positions (0, 0, 0) and (0, 0, 1), default parameters, visible.
    void ResetToDefaults() override;
    // The render matrix, and the bounds of the positions (no width added): world bounds taken back
    // to local ones in world space, local bounds taken out to world ones otherwise.
    void UpdateTransformInfo() override;
    void UpdateSceneMembership() override;
    // Fewer than two positions: no node (-1). Otherwise the common fill, then the node draws its
    // range of the geometry its camera's batch preparation wrote.
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override;

    // The camera's batch step for the visible lines (renderer type 6): every line whose geometry is
    // not current for these camera inputs is queued, and all of them are built by geometry jobs into
    // one transient area. Lines built earlier in the frame for equal inputs are reused.
    static void PrepareRenderBatch(RendererBase** renderers, int count, Camera* camera, const Matrix4x4f* worldToCamera);

    // The renderer's reference, for writers that unshare it.
    LineParameters*& GetParametersHolder() { return m_Parameters; }
    const LineParameters& GetParameters() const { return *m_Parameters; }
    // The shared position list; geometry jobs take their own reference.
    SharedLinePositions* GetPositionList() const { return m_Positions; }
    // The geometry of the last build and where this line's vertices start in it (bytes).
    const DynamicGeometryChunk& GetGeometryHandle() const { return m_Geometry.geometry; }
    uint32_t GetVertexByteOffset() const { return m_Geometry.vertexByteOffset; }

    // Negative: logged, and the line is left with no positions. New positions are (0, 0, 0).
    void SetVertexCount(int32_t count);
    int32_t GetVertexCount() const { return static_cast<int32_t>(m_Positions->points.size()); }
    // An index outside the positions is logged; nothing is stored, (0, 0, 0) is read.
    void SetPosition(int32_t index, const Vector3f& position);
    Vector3f GetPosition(int32_t index) const;
    // Copies min(count, positions); a shorter destination is logged. Returns the number copied.
    int32_t GetPositions(Vector3f* destination, int32_t count) const;
    // Overwrites the first min(count, positions); the count stays.
    void SetPositions(const Vector3f* source, int32_t count);
    void SetUseWorldSpace(bool useWorldSpace);
    bool GetUseWorldSpace() const { return m_UseWorldSpace; }

private:
    // The renderer is refreshed before the next cull and its bounds recomputed.
    void PositionsChanged();

    bool m_UseWorldSpace;
    LineParameters* m_Parameters;
    SharedLinePositions* m_Positions;
    StripGeometryCache m_Geometry;
};
