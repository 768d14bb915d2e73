#pragma once
// Binding render targets: the colour and depth surfaces the device renders into, with the mip
// level, cube face and slice, the load and store actions each binding takes from its surfaces, the
// resolve of anti-aliased render textures that are switched away from, the viewport and the
// projection flip. Cameras, command buffers, render loops, image effects and scripts bind through
// these; RenderTexture::ActivateTarget is the one-texture form.
//
// Main thread, on the calling thread's device; the setup lives on the stack and nothing allocates.

#include <cstdint>

class RenderTexture;
struct RenderSurfaceBase;
struct RenderTargetSetup;

// Binds count (1 to 8) colour surfaces and a depth surface; a null surface stands for the back
// buffer's. renderTexture owns the first colour surface (null for the back buffer). Each surface's
// load and store actions go into this binding and are reset on the surface. The mip level is
// clamped into the first colour surface's chain (the back buffer has one level). Flags:
// kRenderTarget*. False, with an error and nothing bound, for a count outside 1-8 or without a
// device.
bool SetRenderTargets(int count, RenderSurfaceBase* const* colorSurfaces, RenderSurfaceBase* depthSurface,
                      RenderTexture* renderTexture, int mipLevel, int cubeFace, int depthSlice, uint32_t flags);
// The second half, for callers that build the setup themselves: resolves the anti-aliased render
// textures the setup replaces (unless the setup says not to), binds it, sets the viewport (unless
// kRenderTargetKeepViewport) and the projection flip. False without a device.
bool ApplyRenderTargetSetup(const RenderTargetSetup& setup, RenderTexture* renderTexture, uint32_t flags);
// SetRenderTargets with slice 0 and no flags; renderTextures[0] owns the first colour surface.
bool SetRenderTargetsSimple(int count, RenderSurfaceBase* const* colorSurfaces, RenderSurfaceBase* depthSurface,
                            RenderTexture* const* renderTextures, int mipLevel, int cubeFace);
