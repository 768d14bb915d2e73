#pragma once
// What the deferred loops share about their lights: the list of the camera's visible lights with
// the shadow map each needs (a record of the camera's shadow map cache, or a shadow job started
// for this render), the table that gives up to four light-excluded layers a stencil bit each, the
// stencil bits a light's culling mask rules out, and the cookie a light's material samples.
//
// Main thread. A list lives from BuildPrePassLightList to ReleasePrePassLightList within one
// camera render.

#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Material;
class ShadowMapCache;
class ShadowMapJob;
class SharedLightData;
class Texture;
struct ActiveLight;
struct ActiveLights;
struct CachedShadowMap;
struct CameraCullData;
struct MinMaxAABB;

// Stencil bits of the deferred passes.
enum : uint32_t
{
    // The layer bits (at most four layers) take bits 0 to 3.
    kDeferredStencilLayerMask = 0x0F,
    // Scratch: inside the current light's or probe's volume.
    kDeferredStencilInsideVolume = 16,
    kDeferredStencilBeyondShadowDistance = 32,
    // Neither lightmapped nor lit by light probes.
    kDeferredStencilNoBakedLighting = 64,
    kDeferredStencilDrawn = 128,
};

constexpr int kLayerStencilMaxLayers = 4;

struct PrePassLightEntry
{
    const ActiveLight* light;
    // One reference, started for this camera render; null without one.
    ShadowMapJob* shadowJob;
    // The light's record in the camera's shadow map cache, or null.
    CachedShadowMap* cachedShadow;
};

struct PrePassLightList
{
    // The visible lights other than the main light, in active-light order (label TempAlloc).
    dynamic_array<PrePassLightEntry> entries{kMemTempAlloc};
    // Its light is null when the cull found no main light.
    PrePassLightEntry mainLight = {nullptr, nullptr, nullptr};
};

struct LayerStencilTable
{
    // The layers that some visible light excludes.
    uint32_t excludedLayers;
    // Per layer, the stencil bit (0 to 3) that stands for it, or -1.
    int32_t layerStencilBit[32];
    // Every excluded layer, those past the fourth without a bit too.
    int32_t excludedLayerCount;
};

// Fills the list: an entry per visible light, the main light's apart. A light finds its record in
// the cache under its light's instance id; a light without one starts its shadow job when it has a
// shadow cull record and the quality level draws shadows.
void BuildPrePassLightList(PrePassLightList& out, const ActiveLights& lights, CameraCullData& cull,
                           ShadowMapCache* cache, const MinMaxAABB& receiverBounds);
// Releases every shadow job the list holds and empties it.
void ReleasePrePassLightList(PrePassLightList& list);

// The complement of the AND of the culling masks that are not 0; 0 without such a light.
uint32_t LayersExcludedByLights(const ActiveLights& lights);
// The table over the excluded layers: from layer 0 upwards the first four get bits 3, 2, 1 and 0.
void FillLayerStencilTable(uint32_t excludedLayers, LayerStencilTable& out);
// The layer stencil bit of a layer; -1 for a layer with none and for a layer outside 0..31 (a
// stored layer is read unchecked, so the table is never indexed with it).
int32_t GetLayerStencilBit(const LayerStencilTable& table, uint32_t layer);
// 0 for a mask of all layers; otherwise the bit of each layer the mask leaves out that has one.
uint8_t LightCullingStencilBits(uint32_t cullingMask, const LayerStencilTable& table);

// Sets "_LightTexture0" on the material: the light's cookie, loaded when needed, else the render
// settings' spot cookie (null when there is neither). Answers the texture set.
Texture* SetLightCookieOnMaterial(const SharedLightData& light, Material& material);
