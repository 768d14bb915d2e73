#pragma once
// The Sprite asset (class 213): a rectangle of a texture with its pivot, border, pixels per unit
// and render data (mesh, texture coordinates, packing state), its stored form, the geometric queries
// the renderer and scripts ask, the building of its mesh (the full rectangle, a tight mesh traced
// from alpha, or geometry a script supplies) and its outline paths; and the list of the renderers
// that currently show it, which it detaches when it is destroyed. Main thread.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Sprites/SpriteOutline.h"
#include "Runtime/Sprites/SpriteRenderData.h"

class SpriteRenderer;
class StreamedBinaryReader;
class StreamedBinaryReaderSwapped;

// A renderer's link in the list of the sprite it shows.
struct SpriteRendererListNode
{
    SpriteRendererListNode* previous = nullptr;
    SpriteRendererListNode* next = nullptr;
    SpriteRenderer* renderer = nullptr;

    bool IsLinked() const { return previous != nullptr || next != nullptr; }
};

class Sprite : public NamedObject
{
public:
    Sprite(MemoryLabel label, ObjectCreationMode mode);
    ~Sprite() override;

    const ClassRecord* GetClassRecord() const override;
    // Every renderer still showing the sprite loses its cached sprite; the list ends empty.
    void PrepareForDestruction() override;
    // Computes the texture coordinates when they are dirty and the texture resolves.
    void AfterLoad(int32_t mode) override;
    DECLARE_OBJECT_SERIALIZE();
    // Offers "texture" and then "alphaTexture" to the remapper's functor.
    void SerializeRemap(PPtrRemapper& transfer) override;

    SpriteRenderData& GetRenderData() { return m_RD; }
    const SpriteRenderData& GetRenderData() const { return m_RD; }
    SpriteRenderData& GetRenderData(bool) { return m_RD; }

    // Local bounds of the rectangle in units around the pivot, moved by offset and mirrored by the
    // flips; z always spans -0.1 .. 0.1.
    AABB GetBounds(const Vector2f& offset = Vector2f(0, 0), bool flipX = false, bool flipY = false) const;
    // The transparent margin between the rectangle and the texture rectangle: left, bottom, right,
    // top, in pixels.
    Vector4f GetPadding() const;
    // The texture rectangle, and the part of it inside the border, as (min u, min v, max u, max v);
    // (0, 0, 1, 1) when the texture does not resolve.
    Vector4f GetOuterUVs() const;
    Vector4f GetInnerUVs() const;
    bool HasTightMesh() const { return m_RD.HasTightMeshType(); }
    // Every renderer in the list forgets this sprite; the list stays linked.
    void ClearRendererCaches();

    // Sets a fresh sprite up from a rectangle of the texture: a tight mesh traced from alpha when
    // meshType is 1, both sides are at least 32 pixels and the texture keeps its pixels (or from
    // the given outlines when isPolygon), else the full rectangle.
    void Initialize(Texture2D& texture, const Rectf& rect, const Vector2f& pivot, float pixelsToUnits,
                    unsigned extrude, int meshType, const Vector4f& border, float detail, bool isPolygon,
                    SpriteOutlinePaths* outlines);
    // Replaces the mesh by script geometry in pixels from the rectangle's lower-left corner. Bad
    // geometry logs why and changes nothing (false).
    bool OverrideGeometry(const Vector2f* vertices, unsigned vertexCount, const uint16_t* indices,
                          unsigned indexCount);
    // The outline paths in units around the pivot: traced from the texture (extrude below 0 means
    // the sprite's own), or the boundary of the mesh when the mesh is the sprite's polygon.
    void GenerateOutline(float detail, uint8_t alphaTolerance, bool holeDetection, SpriteOutlinePaths& outlines,
                         int extrude);

    const Rectf& GetRect() const { return m_Rect; }
    void SetRect(const Rectf& rect) { m_Rect = rect; }
    const Vector2f& GetOffset() const { return m_Offset; }
    void SetOffset(const Vector2f& offset) { m_Offset = offset; }
    const Vector4f& GetBorder() const { return m_Border; }
    void SetBorder(const Vector4f& border) { m_Border = border; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    void SetPivot(const Vector2f& pivot) { m_Pivot = pivot; }
    float GetPixelsToUnits() const { return m_PixelsToUnits; }
    void SetPixelsToUnits(float pixelsToUnits) { m_PixelsToUnits = pixelsToUnits; }
    unsigned GetExtrude() const { return m_Extrude; }
    bool IsPolygon() const { return m_IsPolygon; }
    void SetIsPolygon(bool isPolygon) { m_IsPolygon = isPolygon; }
    // Appends the node (not yet in any list) at the end, or takes it out of this sprite's list.
    void LinkRenderer(SpriteRendererListNode& node);
    void UnlinkRenderer(SpriteRendererListNode& node);
    SpriteRendererListNode* GetFirstRenderer() const { return m_FirstRenderer; }

private:
    Rectf m_Rect;
    Vector2f m_Offset;
    Vector4f m_Border;
    Vector2f m_Pivot;
    SpriteRenderData m_RD;
    float m_PixelsToUnits;
    uint32_t m_Extrude;
    bool m_IsPolygon;
    SpriteRendererListNode* m_FirstRenderer = nullptr;
    SpriteRendererListNode* m_LastRenderer = nullptr;
};

// The pivot's position relative to the rectangle's centre, in pixels.
Vector2f CalculateSpritePivotOffset(const Rectf& rect, const Vector2f& pivot);

// Sets the UV-dirty flag of every loaded sprite: device sizes may have changed.
void InvalidateAllSpriteUVs();

// Class 213's factory and class 212's, for the core class registration.
void InstallSpritesClassHooks();

// A stored Texture2D reference: file id and path id resolved to an instance id when the reader reads
// a serialized file, else the instance id itself followed by 8 skipped bytes.
void ReadTexture2DReference(StreamedBinaryReader& reader, int32_t& instanceID);
void ReadTexture2DReferenceSwapped(StreamedBinaryReaderSwapped& reader, int32_t& instanceID);
