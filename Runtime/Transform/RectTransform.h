#pragma once
// RectTransform: the Transform of user-interface elements. Besides the local pose it describes a
// rectangle in its parent's space through anchors (fractions of the parent's rectangle), a pivot (a
// fraction of its own rectangle), an anchored position and a size delta. From these it derives its
// own rectangle and the x and y of its local position and keeps both in step in both directions:
// changing the layout moves the transform, and moving the transform by other means rewrites the
// anchored position. Rectangle changes propagate to child RectTransforms and are announced with
// "OnRectTransformDimensionsChange". The canvas code reads the rectangles and may impose one.
//
// Main thread only.

#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Transform/Transform.h"

#include <cstdint>

class Component;

// Equal when the signs match and the bit patterns differ by at most 10 units in the last place;
// with different signs only when a == b (so +0 and -0).
bool FloatsEqualWithinUlps(float a, float b);

// What the layout needs of sprites, filled by the sprite module; a null entry means no sprite.
struct RectTransformSpriteQueries
{
    // The sprite of a SpriteRenderer ("m_Sprite", loaded when not in memory), or null.
    Object* (*GetRendererSprite)(Component& spriteRenderer);
    // "m_Rect" in pixels and "m_PixelsToUnits".
    Rectf (*GetSpriteRect)(Object& sprite);
    float (*GetSpritePixelsToUnits)(Object& sprite);
    // Local bounds with zero offset and no flipping, in units.
    void (*GetSpriteBounds)(Object& sprite, Vector3f& center, Vector3f& extent);
};
RectTransformSpriteQueries& GetRectTransformSpriteQueries();

class RectTransform : public Transform
{
public:
    // Bits of UpdateLocalPositionAndRect.
    enum
    {
        kLocalPositionChanged = 1,
        kRectChanged = 2,
    };

    RectTransform(MemoryLabel label, ObjectCreationMode mode);
    ~RectTransform() override;
    static Object* Produce(MemoryLabel label, ObjectCreationMode mode);
    // Registers the "m_Position" rename, the "OnTransformChanged" handler and the animation binding.
    static void InitializeClass();
    static void CleanupClass();
    // Gives the core class row its factory and class callbacks; before the core registration pass.
    static void InstallClassHooks();

    // The transform's after-load, then the layout update: silent for load-like modes (bits 1, 4, 8),
    // with messages otherwise; then the driven properties are reapplied.
    void AfterLoad(int32_t mode) override;
    // The transform's reset, then the layout's constructor values; the rectangle becomes dirty.
    void ResetToDefaults() override;
    // Sizes a new RectTransform from a SpriteRenderer's sprite on its game object.
    void PostReset() override;
    const ClassRecord* GetClassRecord() const override;
    // The Transform fields, then "m_AnchorMin", "m_AnchorMax", "m_AnchoredPosition", "m_SizeDelta",
    // "m_Pivot"; every read leaves the rectangle dirty.
    DECLARE_OBJECT_SERIALIZE();
    // Mode 1 tells the subtree "OnRectTransformRemoved"; every mode reapplies the driven properties.
    void Deactivate(int mode) override;

    // The rectangle in the transform's own space, brought up to date (without messages) when dirty.
    Rectf GetRect();
    Rectf ComputeRectInParentSpace();
    // Recomputes the local x, y and the rectangle silently; answers kLocalPositionChanged | kRectChanged.
    uint32_t UpdateLocalPositionAndRect();
    void UpdateRectTransform(bool sendMessages);
    // With a rectangle: stores it when it differs (local position untouched); without: as
    // UpdateRectTransform. A changed rectangle reaches the RectTransform children.
    void UpdateRectTransformWithRect(bool sendMessages, const Rectf* rect);
    void GetWorldPositionAndSize(Vector3f& position, Vector2f& size);
    void SetWorldPositionAndSize(const Vector3f& position, const Vector2f& size, bool sendMessages);
    // The "OnTransformChanged" handler.
    void HandleTransformChanged(int kinds);
    void StoreAnchoredPosition(float x, float y);

    // The layout properties as scripts set them: a value within 10 ulps of the stored one changes
    // nothing; otherwise both components are stored and the layout updated with messages.
    Vector2f GetAnchorMin() const { return m_AnchorMin; }
    Vector2f GetAnchorMax() const { return m_AnchorMax; }
    Vector2f GetAnchoredPosition() const { return m_AnchoredPosition; }
    Vector2f GetSizeDelta() const { return m_SizeDelta; }
    Vector2f GetPivot() const { return m_Pivot; }
    void SetAnchorMin(const Vector2f& value) { SetLayoutProperty(m_AnchorMin, value); }
    void SetAnchorMax(const Vector2f& value) { SetLayoutProperty(m_AnchorMax, value); }
    void SetAnchoredPosition(const Vector2f& value) { SetLayoutProperty(m_AnchoredPosition, value); }
    void SetSizeDelta(const Vector2f& value) { SetLayoutProperty(m_SizeDelta, value); }
    void SetPivot(const Vector2f& value) { SetLayoutProperty(m_Pivot, value); }
    bool IsRectDirty() const { return rectDirty; }

    // Driven properties belong to the editor: the player keeps none.
    Object* GetDrivenByObject() const { return nullptr; }
    void SetDrivenByObject(Object* object) { (void)object; }
    int GetDrivenProperties() const { return 0; }
    void SetDrivenProperties(int properties) { (void)properties; }
    // Calls the managed "SendReapplyDrivenProperties" when the scripting manager exists.
    void SendReapplyDrivenProperties();

private:
    void SetLayoutProperty(Vector2f& field, const Vector2f& value);
    // The children that are RectTransforms, then the message to the game object.
    void PropagateRectChange(bool sendMessages);

    // The rectangle in local space, x, y the lower-left corner relative to the pivot; not stored.
    Rectf cachedRect;
    Vector2f m_AnchorMin;
    Vector2f m_AnchorMax;
    Vector2f m_AnchoredPosition;
    Vector2f m_SizeDelta;
    Vector2f m_Pivot;
    // cachedRect and the local x, y must be recomputed before use.
    bool rectDirty;
};

extern ClassRecord g_RectTransformClassRecord;
