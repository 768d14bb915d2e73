#pragma once
// GUITexture (class 131): a GUI element that draws a texture into a rectangle of the screen, as a
// nine-slice image when it has borders. Its stored fields, reset values, reference remapping and
// class callbacks; the GUI drawing keeps its shared material in the two process-wide pointers this
// class clears at engine clean-up.
//
// Main thread.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

class Material;
class Shader;

class GUITexture : public Behaviour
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
    DECLARE_OBJECT_SERIALIZE();
    // The behaviour's links, then the texture under the remapper's current meta flags.
    void SerializeRemap(PPtrRemapper& transfer) override;

    int32_t GetTexture() const { return m_Texture; }
    void SetTexture(int32_t instanceID) { m_Texture = instanceID; }
    const ColorRGBA& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBA& color) { m_Color = color; }
    const Rectf& GetPixelInset() const { return m_PixelInset; }
    void SetPixelInset(const Rectf& inset) { m_PixelInset = inset; }
    int GetLeftBorder() const { return m_LeftBorder; }
    int GetRightBorder() const { return m_RightBorder; }
    int GetTopBorder() const { return m_TopBorder; }
    int GetBottomBorder() const { return m_BottomBorder; }
    void SetBorders(int left, int right, int top, int bottom);

protected:
    // GUI layers find their elements on their own; no manager keeps them yet.
    void AddToManager() override {}
    void RemoveFromManager() override {}

private:
    int32_t m_Texture = 0;
    ColorRGBA m_Color;
    Rectf m_PixelInset;
    int32_t m_LeftBorder = 0;
    int32_t m_RightBorder = 0;
    int32_t m_TopBorder = 0;
    int32_t m_BottomBorder = 0;
};

// The material the GUI drawing makes from "Hidden/Internal-GUITexture" on first use, and that
// shader; null until then and after CleanupClass.
Material*& GetSharedGUITextureMaterial();
Shader*& GetSharedGUITextureShader();
