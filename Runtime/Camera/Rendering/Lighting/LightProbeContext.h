#pragma once
// The light-probe sampling context of one render, as far as it exists before the lighting settings
// and the light probe asset land: a scene without probes. Every interpolation answers "no cell"
// (index -1), which is what renderers see in a scene that has no light probes.
//
// Read from render-node fill jobs; built on the main thread.

#include "Runtime/Camera/Rendering/RendererBase.h"

#include <cstdint>

struct Vector3f;

struct LightProbeContext
{
    // Bit 0: the scene's light probes have probes; bit 1: they also have tetrahedra.
    uint8_t flags;
};

// The context of the current scene: no probes until the lighting settings exist.
void FillRenderNodeLighting(LightProbeContext& context);
// Cell index -1 and false when there are no tetrahedra; the hint is where the walk would start.
bool FindLightProbeSamplingCoordinates(const LightProbeContext& context, const Vector3f& position, int32_t hint,
                                       LightProbeSamplingCoordinates& out);
// Zero weights and t, the given index.
void ResetLightProbeSamplingCoordinates(int32_t index, LightProbeSamplingCoordinates& out);
