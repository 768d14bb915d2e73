#pragma once
// Screen-space textures drawn at once (the scripts' Graphics.DrawTexture): the texture as a quad in
// the current matrices, tinted by the colour, through the passes of the material given. Today the
// least of it: the borders and the built-in GUI texture material come with the GUI subsystem, so a
// null material draws nothing. Main thread.

#include "Runtime/Math/Color.h"

struct Rectf;
class Texture;
class Material;

// screenRect and sourceRect as GUI rectangles (source in texture coordinates); a negative pass draws
// every pass. A null texture, and a pass at or past the material's pass count, are logged as errors
// and draw nothing.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder,
                    int rightBorder, int topBorder, int bottomBorder, ColorRGBA32 color, Material* material, int pass);
