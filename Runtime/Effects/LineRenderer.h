#pragma once
// LineRenderer (class 120) and TrailRenderer (class 96): renderers of a polyline turned into a
// ribbon, a line through its own positions, a trail through the points its game object leaves
// behind. Both keep their settings in a shared LineParameters record and their points in a shared
// LinePositions record; every writer unshares first.
//
// These are the least forms: the settings and point operations, no geometry and no stored form.
//
// Main thread.

#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Effects/LineParameters.h"

#include <cstdint>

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
    void UpdateLocalAABB() override;
    // World space, the positions (0, 0, 0) and (0, 0, 1), default parameters.
    void ResetToDefaults() override;

    // The renderer's reference, for writers that unshare it.
    LineParameters*& GetParametersHolder() { return m_Parameters; }
    const LineParameters& GetParameters() const { return *m_Parameters; }
    // The shared position list; render preparation takes its own reference.
    LinePositions* GetPositionList() const { return m_Positions; }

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
    void SetUseWorldSpace(bool useWorldSpace) { m_UseWorldSpace = useWorldSpace; }
    bool GetUseWorldSpace() const { return m_UseWorldSpace; }

private:
    LineParameters* m_Parameters;
    LinePositions* m_Positions;
    bool m_UseWorldSpace;
};

class TrailRenderer : public Renderer
{
public:
    TrailRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~TrailRenderer() override;
    const ClassRecord* GetClassRecord() const override;
    static void InstallClassHooks();
    void UpdateLocalAABB() override;

    // The renderer's reference, for writers that unshare it.
    LineParameters*& GetParametersHolder() { return m_Parameters; }
    const LineParameters& GetParameters() const { return *m_Parameters; }
    LinePositions* GetPointList() const { return m_Points; }
    // Lifetime 5, minimum vertex distance 0.1, default parameters, no points; autodestruct stays.
    void ResetToDefaults() override;
    // The trail loses every point.
    void Clear();

    float m_Time;
    float m_MinVertexDistance;
    bool m_Autodestruct;

private:
    LineParameters* m_Parameters;
    LinePositions* m_Points;
};
