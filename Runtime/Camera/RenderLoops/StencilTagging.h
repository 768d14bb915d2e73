#pragma once
// The deferred paths' stencil-tagging pass, which inverts stencil bit 4 wherever a light's or
// probe's volume hides the surface before the volume is lit: its states and its application.
//
// Main thread, or the device's thread for the states.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class GfxDevice;
class Material;
struct ShaderPassContext;

// The descriptions the tagging pass creates through the device's caches.
struct StencilTaggingStates
{
    GfxBlendState blend;
    GfxRasterState raster;
    GfxDepthState depth;
    GfxStencilState stencil;
    int stencilRef;
};

// Target 0 writes no colour, targets 1 to 7 all four channels, one/zero/add throughout; no culling;
// depth tested less-or-equal without writes; stencil bit 4 inverted where the depth test fails,
// compared not-equal against the reference when layerBits is non-zero (pixels of an excluded layer
// stay untouched), always otherwise. The reference is layerBits | extraRef.
StencilTaggingStates MakeStencilTaggingStates(uint32_t layerBits, uint32_t extraRef);
// Applies pass 0 of sub-shader 0 of the stencil-write material (GetStencilWriteMaterial), then the
// tagging states. Answers the pass's channels; null (and nothing applied) without the material.
const uint32_t* ApplyStencilTaggingPass(GfxDevice& device, ShaderPassContext& state, uint32_t layerBits,
                                        uint32_t extraRef);


