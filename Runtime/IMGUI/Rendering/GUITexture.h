#pragma once
// GUITexture (class 131): the GUI element that shows a texture as a screen overlay. Its transform's
// world position and scale, in units of the camera's viewport, give the rectangle it covers; the
// pixel inset moves and grows it; four pixel borders cut the texture into a nine-cell grid whose
// corners keep their pixel size; the colour tints it. It draws through the passes of the shared GUI
// texture shader with a property sheet of its own holding the texture, rebuilt only when the
// texture, the colour or the texture's size changed. The GUI drawing keeps the shared material in
// the two process-wide pointers this class clears at engine clean-up.
//
// Main thread.

#include "Runtime/IMGUI/GUIElement.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

class Material;
class Shader;
class ShaderPropertySheet;
class Texture;

class GUITexture : public GUIElement
{
public:
    GUITexture(MemoryLabel label, ObjectCreationMode mode);
    ~GUITexture() override;
    const ClassRecord* GetClassRecord() const override;
    static void InstallClassHooks();
    // Does nothing: the class needs no start-up state.
    static void InitializeClass();
    // Forgets the shared GUI-texture material and its shader without destroying either; the GUI
    // drawing makes them again on its next use.
    static void CleanupClass();

    // The reset values; the texture stays as it was.
    void ResetToDefaults() override;
    // The behaviour's registration, then the property sheet.
    void AfterLoad(int32_t mode) override;
    DECLARE_OBJECT_SERIALIZE();
    // The behaviour's links, then the texture under the remapper's current meta flags.
    void SerializeRemap(PPtrRemapper& transfer) override;

    // x and width from the world position and lossy scale times the camera rectangle's width, y
    // and height from its height, then the inset; the rectangle's offset plays no part.
    Rectf GetScreenRect(const Rectf& cameraRect) override;
    // In the camera's pixel projection, the saved matrices restored afterwards; nothing without a
    // texture.
    void DrawElement(const Rectf& cameraRect, ShaderPassContext& context) override;
    // The nine-cell grid into the rectangle of the current pixel projection, once per pass of the
    // GUI texture shader.
    void DrawInScreenRect(const Rectf& screenRect, ShaderPassContext& context);

    int32_t GetTextureInstanceID() const { return m_Texture; }
    // The stored reference alone, as loading sets it: nothing is recorded or rebuilt.
    void SetTextureInstanceID(int32_t instanceID) { m_Texture = instanceID; }
    // Resolved by instance id (loading it when needed); null for none.
    Texture* GetTexture() const;
    // Records the texture's sizes (and its mip limit), then rebuilds the sheet; none keeps the sizes.
    void SetTexture(Texture* texture);
    const ColorRGBA& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBA& color);
    const Rectf& GetPixelInset() const { return m_PixelInset; }
    void SetPixelInset(const Rectf& inset) { m_PixelInset = inset; }
    int GetLeftBorder() const { return m_LeftBorder; }
    int GetRightBorder() const { return m_RightBorder; }
    int GetTopBorder() const { return m_TopBorder; }
    int GetBottomBorder() const { return m_BottomBorder; }
    void SetBorders(int left, int right, int top, int bottom);
    // The element's own sheet ("_MainTex" with its scale), or null before the first build.
    const ShaderPropertySheet* GetPropertySheet() const { return m_PropertySheet; }

    // A new sheet of the GUI texture shader holding the texture (nothing without a texture, the
    // old sheet kept), scaled for a texture the device keeps padded to powers of two.
    void BuildPropertySheet();
    void ReleasePropertySheet();

private:
    int32_t m_Texture = 0;
    ColorRGBA m_Color;
    Rectf m_PixelInset;
    int32_t m_LeftBorder = 0;
    int32_t m_RightBorder = 0;
    int32_t m_TopBorder = 0;
    int32_t m_BottomBorder = 0;
    ShaderPropertySheet* m_PropertySheet = nullptr;
    // The texture's data size and mip limit when the sheet was last built.
    int32_t m_TextureDataWidth = 0;
    int32_t m_TextureDataHeight = 0;
    int32_t m_TextureMipLimit = 0;
};

// The material the GUI drawing makes from "Hidden/Internal-GUITexture" on first use, and that
// shader; null until then and after CleanupClass.
Material*& GetSharedGUITextureMaterial();
Shader*& GetSharedGUITextureShader();
