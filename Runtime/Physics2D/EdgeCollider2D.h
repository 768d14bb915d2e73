#pragma once
// EdgeCollider2D (class 68): the open-polyline 2D collider. Its points, moved by the offset and
// carried into the attaching body's space, become one solver chain on one fixture; points that
// land on top of the previous one are welded, so a chain never holds a zero-length segment. Body
// choice, materials and rebuilding are the base's. Main thread only.

#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class EdgeCollider2D : public Collider2D
{
public:
    EdgeCollider2D(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    // The base's defaults and the unit segment (-0.5, 0) to (0.5, 0).
    void ResetToDefaults() override;
    // A renderer box of no width gives the unit segment without a rebuild; else its horizontal
    // middle line, rebuilt.
    void ResetFromRenderer(const Vector3f& center, const Vector3f& extent) override;
    // Non-finite points become (0, 0); the count is left as loaded.
    void CheckConsistency() override;
    // The base's fields, then "m_Points".
    DECLARE_OBJECT_SERIALIZE();
    void CreateShapes(Rigidbody2D* ignoredBody) override;
    // The first path of the polygon, when it has at least two points.
    void ApplyPolygon2D(const Polygon2D& polygon) override;

    // Fewer than two points: false and nothing changes. Otherwise non-finite points are stored as
    // (0, 0) and the collider is rebuilt keeping its touches.
    bool SetPoints(const Vector2f* points, int32_t count);
    const dynamic_array<Vector2f>& GetPoints() const { return m_Points; }
    int32_t GetPointCount() const { return static_cast<int32_t>(m_Points.size()); }
    int32_t GetEdgeCount() const { return GetPointCount() - 1; }

private:
    void SetDefaultPoints();

    dynamic_array<Vector2f> m_Points;
};

extern ClassRecord g_EdgeCollider2DClassRecord;
