#pragma once
// Screen-space textures drawn at once (the scripts' Graphics.DrawTexture, the splash screen, the
// software cursor, the GUI's own drawing): the texture into a rectangle in pixels, as one quad or,
// with any border, as a nine-cell grid whose outer rows and columns keep their widths while the
// middle stretches, written into the device's transient geometry and drawn through the passes of
// the material given, or of the shared GUI texture material ("Hidden/Internal-GUITexture", made on
// first use) when none is. The caller loads the pixel-space projection first. Main thread.

#include "Runtime/Math/Color.h"

#include <cstdint>

struct Rectf;
class VertexDeclaration;
class Texture;
class Material;
class ShaderPropertySheet;

// screenRect in pixels (snapped to whole pixels), sourceRect in texture coordinates (0, 0, 1, 1
// the whole texture), borders in pixels (all 0: one quad), borderScale texels per border pixel; a
// negative pass draws every pass in order. A null texture, and a pass at or past the material's
// pass count, are logged as errors and draw nothing.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder,
                    int rightBorder, int topBorder, int bottomBorder, float borderScale, ColorRGBA32 color,
                    Material* material, int pass);
// Border scale 1.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder,
                    int rightBorder, int topBorder, int bottomBorder, ColorRGBA32 color, Material* material, int pass);
// The whole texture, border scale 1.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, int leftBorder, int rightBorder, int topBorder,
                    int bottomBorder, ColorRGBA32 color, Material* material, int pass);
// The whole texture.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, int leftBorder, int rightBorder, int topBorder,
                    int bottomBorder, float borderScale, ColorRGBA32 color, Material* material, int pass);
// The whole texture, no borders.
void DrawGUITextureSimple(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Material* material, int pass);

// Makes the shared GUI texture material and records the shader it draws with (the error shader
// when "Hidden/Internal-GUITexture" is missing, which is not reported).
void CreateGUITextureMaterial();
// "_MainTex" of the sheet with its scale and offset: (1, 1) and (0, 0), or, for a 2D texture that
// the device keeps padded to powers of two, the data-to-device size ratio.
void SetGUITextureMainTex(ShaderPropertySheet& sheet, Texture& texture);
// The same, with the sides that decide whether the texture counts as padded given by the caller
// (a GUI texture's recorded ones); the ratio always comes from the texture's own sizes.
void SetGUITextureMainTex(ShaderPropertySheet& sheet, Texture& texture, int paddedTestWidth, int paddedTestHeight);

// The GUI texture vertex: position, colour and the first texture coordinate.
const uint32_t kGUITextureVertexChannels = 0x0D;
// The device declaration of that vertex for the channels a pass asks for.
VertexDeclaration* GetGUITextureDeclaration(const uint32_t* channels);
