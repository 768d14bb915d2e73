#pragma once
// GUIText (class 132, "TextRenderingPrivate"): one string of text flat on the screen, a GUI element
// that every camera with a GUI layer draws over its picture. The transform's world x and y place it
// in fractions of the viewport (z only orders the elements); the text is laid out through the text
// generator cache at every draw and rectangle query, so a changed field shows at the next draw. In
// pixel placement the text takes the font's own pixel size snapped to whole pixels; otherwise it is
// sized as a fraction of the viewport by the font's pixel scale and the transform's scale.
//
// Main thread only.

#include "Runtime/IMGUI/GUIElement.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/InlineString.h"

#include <cstdint>

class Font;
class Material;
struct ClassRecord;
class TypeRegistry;
struct CachedTextMesh;

enum : int32_t
{
    kGUITextClassID = 132,
};

extern ClassRecord g_GUITextClassRecord;

class GUIText : public GUIElement
{
public:
    GUIText(MemoryLabel label, ObjectCreationMode mode);
    ~GUIText() override;
    static Object* Produce(MemoryLabel label, ObjectCreationMode mode);

    const ClassRecord* GetClassRecord() const override;
    // Pixel placement, anchor and alignment 0, line spacing 1, tab size 4, no pixel offset; the
    // text, font, material, size, style, colour and rich-text flag stay.
    void ResetToDefaults() override;
    // Version 3: the text, anchor, alignment, pixel offset, line spacing, tab size, font, material,
    // font size and style, colour, pixel placement, rich text.
    DECLARE_OBJECT_SERIALIZE();
    // The behaviour's links, then the font and the material.
    void SerializeRemap(PPtrRemapper& transfer) override;

    void DrawElement(const Rectf& cameraRect, ShaderPassContext& context) override;
    // In screen pixels from the bottom-left corner, from the screen's size (the camera rectangle is
    // not used); empty for an empty text or without a font.
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    // m_Font when it resolves, else the built-in "Arial.ttf"; null when neither exists.
    Font* GetFont() const;
    void SetFont(int32_t fontID) { m_Font = fontID; }
    // The font (or the default one) and m_Material, else the font's default material; both null when
    // the default font or its material is missing the first time it is looked up.
    void GetFontAndMaterial(Font*& font, Material*& material) const;
    Material* GetMaterial() const;
    void SetMaterial(Material* material);

    // The settings, read and written directly by the bindings: none has a side effect of its own.
    InlineString m_Text;
    int16_t m_Alignment = 0;
    int16_t m_Anchor = 0;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    bool m_PixelCorrect = true;
    bool m_RichText = true;
    Vector2f m_PixelOffset = Vector2f(0.0f, 0.0f);
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    ColorRGBA32 m_Color = ColorRGBA32(255, 255, 255, 255);
    int32_t m_Font = 0;
    int32_t m_Material = 0;

private:
    // The cache's record for the current settings, or null.
    CachedTextMesh* GetCachedText(Font& font) const;
};

void RegisterGUITextClass(TypeRegistry& registry);
// Test support: forgets the default font the screen texts share.
void ForgetGUITextDefaultFont();
