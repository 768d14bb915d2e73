#pragma once
// The GUI's drawing through its clip shaders. Nothing is cut by scissors or geometry: the clip
// materials sample a 16 x 16 clip texture, opaque inside and transparent on its one-pixel rim, at
// the position the built-in clip texture matrix gives, and that matrix maps the current clip
// rectangle onto the opaque inside, so that anything drawn outside it fades out. A style's
// background, its content's image (both as GUI textures with the clip material) and its text (the
// text module's mesh with the clip text material) are drawn here. The texture and the three
// materials are made on first need and live for the rest of the process. Main thread only.

#include <cstdint>

class GUIStyle;
class Material;
class Texture2D;
struct CachedTextMesh;
struct GUIContent;
struct GUIDisplayState;
struct GUIStyleState;
struct Rectf;

// Stores the rectangle and writes its matrix into the current device; initially (0, 0, 1, 1).
void SetGUIClipRect(const Rectf& rect);
Rectf GetGUIClipRect();

// The clip texture matrix of a rectangle: an empty side scales by infinity, so that every point
// falls outside.
void MakeGUIClipTextureMatrix(const Rectf& rect, float* columnMajor);

// Makes the clip texture ("ZanthGUIClip") and publishes it as the global "_GUIClipTexture"; the
// first form only when none exists.
void InitializeGUIClipTexture();
void SetupGUIClipTexture();
// Null before it is made.
Texture2D* GetGUIClipTexture();
// 0 on the rim of the rectangle, 255 inside.
void GUIClipTexturePixel(Texture2D& texture, uint8_t* pixel, int x, int y, int width, int height);

// The materials of "Hidden/Internal-GUITextureClip", "Hidden/Internal-GUITextureBlit" and
// "Hidden/Internal-GUITextureClipText" (the error shader draws for a missing one); making one makes
// the clip texture when it is missing.
Material* GetGUIBlendMaterial();
Material* GetGUIBlitMaterial();
Material* GetGUIClipTextMaterial();

// The state's background over the rectangle grown by the overflow, in the GUI colours; the clip
// rectangle is left at the display's visible rectangle.
void DrawStyleBackground(const GUIStyle& style, const GUIDisplayState& state, const Rectf& rect,
                         const GUIStyleState& styleState);
// The text, then the image, placed inside the padding; a clipping style that overflows is cut to its
// content rectangle as well, and draws nothing when that leaves nothing visible.
void DrawStyleContent(const GUIStyle& style, const GUIDisplayState& state, const Rectf& rect,
                      const GUIContent& content, const GUIStyleState& styleState);
// The laid-out text placed in the rectangle by the layout's anchor.
void DrawStyleText(const GUIStyle& style, const Rectf& textRect, const CachedTextMesh& layout);
