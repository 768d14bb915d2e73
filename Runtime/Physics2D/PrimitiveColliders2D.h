#pragma once
// The three simple 2D collider kinds, each exactly one solver shape: a four-corner polygon for the
// box (BoxCollider2D, class 61), a circle (CircleCollider2D, 58) and a capsule (CapsuleCollider2D,
// 70). They validate and clamp their shape values; bodies, fixtures and rebuilding are the base's.
// Main thread only.

#include "Runtime/Physics2D/Collider2D.h"

class BoxCollider2D : public Collider2D
{
public:
    BoxCollider2D(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    void ResetToDefaults() override;
    // Offset and size of the renderer's box as they are, unclamped.
    void ResetFromRenderer(const Vector3f& center, const Vector3f& extent) override;
    // A non-finite size becomes (1, 1), components below 1e-4 become 1e-4.
    void CheckConsistency() override;
    // Version 2: the base's fields, then "m_Size"; version 1 stored the offset as "m_Center".
    DECLARE_OBJECT_SERIALIZE();
    void CreateShapes(Rigidbody2D* ignoredBody) override;
    // The rectangle around every point; a polygon without points is ignored.
    void ApplyPolygon2D(const Polygon2D& polygon) override;

    // Changes of at most 1e-5 ignored; components at least 1e-4 (NaN gives 1e-4).
    void SetSize(const Vector2f& size);
    const Vector2f& GetSize() const { return m_Size; }

private:
    Vector2f m_Size;
};

class CircleCollider2D : public Collider2D
{
public:
    CircleCollider2D(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    void ResetToDefaults() override;
    // Offset from the box; the radius its larger planar extent, clamped.
    void ResetFromRenderer(const Vector3f& center, const Vector3f& extent) override;
    void CheckConsistency() override;
    // Version 2: the base's fields, then "m_Radius"; version 1 stored the offset as "m_Center".
    DECLARE_OBJECT_SERIALIZE();
    void CreateShapes(Rigidbody2D* ignoredBody) override;

    // Changes of at most 1e-6 ignored; clamped to 1e-4 .. 1e6; rebuilt only with fixtures.
    void SetRadius(float radius);
    float GetRadius() const { return m_Radius; }

private:
    float m_Radius;
};

class CapsuleCollider2D : public Collider2D
{
public:
    enum
    {
        kDirectionVertical = 0,
        kDirectionHorizontal = 1,
    };

    CapsuleCollider2D(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    void ResetToDefaults() override;
    // Offset and size of the renderer's box as they are, unclamped.
    void ResetFromRenderer(const Vector3f& center, const Vector3f& extent) override;
    // Size as the box's; a direction other than 0 or 1 becomes 0.
    void CheckConsistency() override;
    // The base's fields, then "m_Size" and "m_Direction".
    DECLARE_OBJECT_SERIALIZE();
    void CreateShapes(Rigidbody2D* ignoredBody) override;

    void SetSize(const Vector2f& size);
    const Vector2f& GetSize() const { return m_Size; }
    // Stored unchecked: any value but 0 builds horizontally.
    void SetDirection(int32_t direction);
    int32_t GetDirection() const { return m_Direction; }

private:
    Vector2f m_Size;
    int32_t m_Direction;
};

extern ClassRecord g_BoxCollider2DClassRecord;
extern ClassRecord g_CircleCollider2DClassRecord;
extern ClassRecord g_CapsuleCollider2DClassRecord;
