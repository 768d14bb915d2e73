#pragma once
// Screen-space textures drawn at once (the scripts' Graphics.DrawTexture, the splash screen, the
// software cursor): the texture as a quad in the current matrices, tinted by the colour, through
// the passes of the material given, or of the shared GUI texture material ("Hidden/Internal-
// GUITexture", made on first use) when none is. Today the least of it: the borders come with the
// GUI subsystem. Main thread.

#include "Runtime/Math/Color.h"

struct Rectf;
class Texture;
class Material;

// screenRect and sourceRect as GUI rectangles (source in texture coordinates); a negative pass draws
// every pass. A null texture, and a pass at or past the material's pass count, are logged as errors
// and draw nothing.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder,
                    int rightBorder, int topBorder, int bottomBorder, ColorRGBA32 color, Material* material, int pass);

// The whole texture (source 0, 0, 1, 1), no borders.
void DrawGUITextureSimple(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Material* material, int pass);
