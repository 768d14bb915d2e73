#pragma once
// The map from a device render surface to the render texture that owns it: how the active render
// texture is found (it is not stored; it is the owner of what the device has bound) and how binding
// finds the anti-aliased textures to resolve. Colour and depth surfaces are entered, resolve
// surfaces are not.
//
// An open-addressing table keyed by the surface's address (32 buckets at first, at most half in use
// after an insertion, halved after erasures while under a fifth is used) under a reader/writer spin
// lock: lookups from any thread run together, registration excludes them. Made and freed with the
// graphics device, while no other thread uses it.

#include <cstddef>

class RenderTexture;
struct RenderSurfaceBase;

// Making it twice keeps the first.
void InitRenderSurfaceOwnerMap();
void CleanupRenderSurfaceOwnerMap();
// Nothing for a null surface (or while no map exists); a present surface gets the new owner.
void RegisterRenderSurfaceOwner(const RenderSurfaceBase* surface, RenderTexture* texture);
void UnregisterRenderSurfaceOwner(const RenderSurfaceBase* surface);
// The owner, or null (also for null and while no map exists).
RenderTexture* FindRenderTextureBySurface(const RenderSurfaceBase* surface);
// Entries and buckets, for tests and tools (0 and 0 while no map exists).
size_t GetRenderSurfaceOwnerCount();
size_t GetRenderSurfaceOwnerBucketCount();
