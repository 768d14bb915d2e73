#pragma once
// Keeps a render feature's own material in step with its built-in shader setting (GraphicsSettings):
// deferred shading and reflections, screen-space shadows, legacy deferred lighting, motion vectors,
// halos and lens flares each hold a material slot that starts null and call this before drawing.
//
// Main thread: it may load the shader and create the material.

#include <cstdint>

class Material;

extern const char* const kCustomRenderPathPassesMessage;

// The setting's shader (instance id, 0 for none) into the caller's slot: nothing while the id is 0
// or resolves to no shader, so the slot keeps what it held (null, or a material made for an earlier
// shader). A shader whose active sub-shader has at least `minimumPassCount` passes becomes the
// slot's material's shader, or a new material (hide flags 61) in an empty slot. A shader with fewer
// passes, or none, logs "This custom render path shader needs to have at least %i passes." with the
// shader as context, on every call, and leaves the slot alone.
void UpdateBuiltinShaderMaterial(int32_t shaderInstanceID, Material*& slot, int32_t minimumPassCount);
