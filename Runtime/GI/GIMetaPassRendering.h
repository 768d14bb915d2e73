#pragma once
// The meta pass on the graphics device: every renderer and terrain of a GI system is drawn with its
// material's meta pass into a temporary target, positioned by its lightmap UVs, and read back; the
// image is dilated and halved on the CPU into the texels the GI kit takes as albedo or emission.
// Main thread: it drives the device and changes materials and the global shader properties.

#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class PixelImage;
struct EcmGrid;

// One object to draw: a MeshRenderer or Terrain, the scale and offset that place its lightmap UVs in
// the system's 0..1 space, and the "_MainTex" scale and offset of a terrain's material while it is
// drawn ((1, 1, 0, 0) otherwise).
struct MetaPassEntry
{
    int32_t instanceID;
    float lightmapST[4];
    float terrainST[4];
};

extern const char* const kMetaPassNoDeviceError;
extern const char* const kMetaPassMissingPassFormat;

// Sets the meta globals, then draws each entry's material slots with their meta passes (the default
// material's for those without) into the current target. Emission keeps only the materials that
// emit in a way the flags ask for.
void RenderMetaPassEntries(int flags, const dynamic_array<MetaPassEntry>& entries, int kind);

// Renders the entries, filled and then in wireframe so that thin triangles still cover their texels,
// into a temporary target of the image's size and reads it back as RGBA bytes. False when no target
// could be had or the read-back failed.
bool RenderMetaPassToImage(int kind, const dynamic_array<MetaPassEntry>& entries, int flags, PixelImage& image);
bool RenderMetaPassToNewImage(int kind, int width, int height, const dynamic_array<MetaPassEntry>& entries, int flags,
                              PixelImage& image);

// With post-processing the image's texels are dilated and downsampled into destination (the
// image itself is left as it was); otherwise they are copied whole. False for sizes the processing
// refuses, destination then untouched.
bool CopyOrPostProcessGIImage(const PixelImage& image, uint8_t* destination, int downsampleSteps, int dilationPasses,
                              bool postProcess, const EcmGrid* chartMap);

// Renders one system's albedo or emission at width x height and writes the texels to destination:
// (width >> steps) x (height >> steps) of them with post-processing, width x height without.
// Albedo needs a real graphics device; without one it logs an error and answers false.
bool RenderGIAlbedo(int width, int height, const dynamic_array<MetaPassEntry>& entries, uint8_t* destination,
                    int downsampleSteps, int dilationPasses, int flags, bool postProcess, const EcmGrid* chartMap);
bool RenderGIEmission(int width, int height, const dynamic_array<MetaPassEntry>& entries, uint8_t* destination,
                      int downsampleSteps, int dilationPasses, int flags, bool postProcess, const EcmGrid* chartMap);
