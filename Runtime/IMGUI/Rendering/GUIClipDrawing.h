#pragma once
// The rectangle the clip shaders cut GUI drawing to. The shaders read it through the built-in clip
// texture matrix, which maps the rectangle onto the opaque inside of the 16 x 16 clip texture so
// that anything drawn outside samples its transparent rim. Main thread only.

struct Rectf;

// Stores the rectangle and writes its matrix into the current device; initially (0, 0, 1, 1).
void SetGUIClipRect(const Rectf& rect);
Rectf GetGUIClipRect();

// The clip texture matrix of a rectangle: an empty side scales by infinity, so that every point
// falls outside.
void MakeGUIClipTextureMatrix(const Rectf& rect, float* columnMajor);
