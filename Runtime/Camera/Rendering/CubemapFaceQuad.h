#pragma once
// One face and mip level of a cubemap render texture drawn as a full-face quad whose corners carry
// the cube directions of that face as three-component texture coordinates: the cube filters, the
// probe blends and the point-light shadow passes fill cubemaps this way.
//
// On the thread that renders with the current device.

#include <cstdint>

class GfxDevice;
class RenderTexture;
class ShaderPropertySheet;

// What a sequence of face draws shares: the pass's vertex channels (set when a material's pass was
// applied) and the per-draw sheet, which each draw applies and then empties keeping its memory.
struct CubemapFaceQuadPass
{
    const uint32_t* channels;
    ShaderPropertySheet* properties;
};

// Binds the face and level of the target, applies the sheet and draws the quad at depth z. Faces
// 0-5 are +X, -X, +Y, -Y, +Z, -Z; another face draws nothing.
void DrawCubemapFaceQuad(GfxDevice& device, const CubemapFaceQuadPass& pass, RenderTexture* target, float z,
                         int mipLevel, int face);
