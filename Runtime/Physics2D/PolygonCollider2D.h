#pragma once
// PolygonCollider2D (class 60): the 2D collider of an arbitrary outline, one or more closed paths
// that may be concave, overlap or hold holes. The solver knows only small convex polygons, so the
// paths, carried into the attaching body's space, are cut by the tessellator under the odd rule
// (an inner path makes a hole) into convex pieces of at most 8 vertices, one fixture each. Pieces
// the solver would not accept are dropped and reported through error state 2 while the rest still
// collide. Main thread only.

#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Sprites/Polygon2D.h"

#include <cstdint>
#include <vector>

class b2PolygonShape;

class PolygonCollider2D : public Collider2D
{
public:
    PolygonCollider2D(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    // Files written before the field's rename store it as "m_Poly".
    static void InitializeClass();
    // The base's defaults and no path.
    void ResetToDefaults() override;
    // After the base: still without a path, a pentagon of scale 1 at the origin.
    void PostReset() override;
    // The physics outline of the game object's sprite when it has one, else a pentagon as large as
    // the renderer's box; no rebuild.
    void ResetFromRenderer(const Vector3f& center, const Vector3f& extent) override;
    // Non-finite points become (0, 0).
    void CheckConsistency() override;
    // The base's fields, then "m_Points" (stored as "m_Poly" by old files).
    DECLARE_OBJECT_SERIALIZE();
    void CreateShapes(Rigidbody2D* ignoredBody) override;
    // The polygon's first path replaces path 0; a polygon without a path is ignored.
    void ApplyPolygon2D(const Polygon2D& polygon) override;

    // For editing; OnPathsChanged applies the edits.
    Polygon2D& GetPolygon2D() { return m_Points; }
    // Non-finite points to (0, 0), then rebuilt keeping the touches.
    void OnPathsChanged();
    // One path holding a regular polygon: vertex i at (sin(2 pi i / n) sx + ox, cos(2 pi i / n) sy + oy).
    void CreatePrimitive(int32_t sides, const Vector2f& scale, const Vector2f& offset, bool apply);

    // The convex pieces of the paths under the offset and the matrix; pieces the solver would not
    // accept set error state 2. False when nothing is left.
    bool Decompose(const Matrix4x4f& colliderToBody, std::vector<b2PolygonShape>& pieces);

private:
    // The outline of the game object's sprite; false without a sprite or when it gives no path.
    bool ResetFromSprite();

    Polygon2D m_Points;
};

extern ClassRecord g_PolygonCollider2DClassRecord;
