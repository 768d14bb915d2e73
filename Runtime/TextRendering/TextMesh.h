#pragma once
// TextMesh (class 102, "TextRenderingPrivate"): text in the 3D scene. It lays its text out through
// the text generator cache, copies the layout into a mesh of its own placed by its anchor,
// alignment, character size and z offset, and hands that mesh to its game object's MeshRenderer,
// filling an empty first material slot with the font's material. It draws nothing itself. The mesh
// is rebuilt after loading an active component, when a setter changes a value and when dynamic
// font textures were rebuilt. Main thread only.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/InlineString.h"

#include <cstdint>

class Font;
class Mesh;
class TypeRegistry;

extern ClassRecord g_TextMeshClassRecord;

enum : int32_t
{
    kTextMeshClassID = 102,
};

class TextMesh : public Component
{
public:
    TextMesh(MemoryLabel label, ObjectCreationMode mode);
    ~TextMesh() override;
    static Object* Produce(MemoryLabel label, ObjectCreationMode mode);
    // Registers the "OnDidAddComponent" handler.
    static void InitializeClass();
    static void CleanupClass() {}

    const ClassRecord* GetClassRecord() const override;
    // Version 3: the text, z offset, character size, line spacing, anchor, alignment, tab size, font
    // size and style, rich text, the font reference, the colour.
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;
    // An active component connects its renderer and builds its mesh; an inactive one does nothing.
    void AfterLoad(int32_t mode) override;
    void ResetToDefaults() override;
    // Destroys the component's mesh.
    void PrepareForDestruction() override;

    // Each stores the value and rebuilds the mesh only when it differs (a NaN always differs; a text
    // counts as equal when its length and its bytes before the first zero byte are).
    void SetText(const char* text, size_t length);
    void SetFont(int32_t fontID);
    void SetFontSize(int32_t size);
    void SetFontStyle(int32_t style);
    void SetOffsetZ(float offset);
    void SetAlignment(int16_t alignment);
    void SetAnchor(int16_t anchor);
    void SetCharacterSize(float size);
    void SetLineSpacing(float spacing);
    void SetTabSize(float size);
    void SetRichText(bool richText);
    void SetColor(ColorRGBA32 color);

    const InlineString& GetText() const { return m_Text; }
    int32_t GetFontReference() const { return m_Font; }
    float GetOffsetZ() const { return m_OffsetZ; }
    int16_t GetAlignment() const { return m_Alignment; }
    int16_t GetAnchor() const { return m_Anchor; }
    float GetCharacterSize() const { return m_CharacterSize; }
    float GetLineSpacing() const { return m_LineSpacing; }
    float GetTabSize() const { return m_TabSize; }
    int32_t GetFontSize() const { return m_FontSize; }
    int32_t GetFontStyle() const { return m_FontStyle; }
    ColorRGBA32 GetColor() const { return m_Color; }
    bool GetRichText() const { return m_RichText; }

    // m_Font when it resolves, else the built-in "Arial.ttf"; null when neither exists.
    Font* GetFont() const;
    // The component's own mesh, made on first use.
    Mesh* GetMesh();
    // Gives the game object's MeshRenderer the mesh, and the font's material when its first slot
    // holds none.
    void ApplyToRenderer();
    // Lays the text out and copies it into the mesh. Without any font the mesh is emptied.
    void ApplyToMesh();
    void OnDidAddComponent();

private:
    InlineString m_Text;
    int32_t m_Font;
    float m_OffsetZ;
    int16_t m_Alignment;
    int16_t m_Anchor;
    float m_CharacterSize;
    float m_LineSpacing;
    float m_TabSize;
    int32_t m_FontSize;
    int32_t m_FontStyle;
    ColorRGBA32 m_Color;
    bool m_RichText;
    Mesh* m_Mesh;
};

// Registers class 102 with its class callbacks and installs the text mesh rebuild that dynamic font
// texture rebuilds run, unless the registry holds the class.
void RegisterTextMeshClass(TypeRegistry& registry);
// Empties the layout cache and rebuilds every loaded TextMesh, active or not.
void RebuildAllTextMeshesNow();
