#pragma once
// The reflection-probe face renderer that draws (ReflectionProbeFaceRenderer.h): the cube faces and
// the flat view through the registry's hidden "Reflection Probes Camera", the convolution and the
// copy through the cube filters. The capture routines below are what it runs; the registry's
// scheduling decides which faces and levels each frame renders.
//
// Main thread, with the current device.

#include "Runtime/Camera/Lighting/ReflectionProbeFaceRenderer.h"
#include "Runtime/Utilities/Hash128.h"

// What a realtime probe's captures keep between frames: the registry fills the hash and the flags.
struct ReflectionProbeCaptureState
{
    // The settings the capture was made with.
    Hash128 settingsHash;
    // Everything must be captured again.
    bool needsFullUpdate = true;
    // Where the faces are rendered, and where their levels are filtered to.
    RenderTexture* captureTexture = nullptr;
    RenderTexture* filteredTexture = nullptr;
    bool secondFlag = false;
};

// Probe null or a cube probe: the faces of the mask into the state's capture texture; a flat probe:
// its one view (the mask unused); any other type captures nothing.
void RenderReflectionProbe(ReflectionProbeCaptureState& state, ReflectionProbe* probe, int faceMask,
                           bool occlusionCulling);
// The faces of the mask (bit f = face f, 63 all) from the probe's position with its settings; the
// colour of the other faces is kept unless all are drawn. Without a probe, the sky alone from the
// origin (nothing in the scene is drawn). The capture depth is one higher while it renders.
void RenderReflectionProbeCube(ReflectionProbe* probe, RenderTexture* target, int faceMask, bool occlusionCulling);
// One orthographic view back along the probe's forward axis from its near plane, as wide and high
// as the probe's scale (at least 0.01 each).
void RenderReflectionProbeCard(ReflectionProbe& probe, RenderTexture* target, bool occlusionCulling);
// The capture texture's levels filtered into the filtered texture (the arguments as FilterCubemap
// takes them) when it has levels to filter; else nothing and -1.
int FilterReflectionProbeMips(ReflectionProbeCaptureState& state, bool skipPrecopy, int faceMask, int firstLevel,
                              uint32_t lastLevel, bool convolve);
// A cube render's culling override (Camera::CubemapRenderCallback) that leaves nothing visible, so
// that only the camera's clear draws.
void CullNothingCallback(void* userData, void* cullData, void* camera);

// The render manager installs it as the probes' drawing renderer while it exists.
ReflectionProbeFaceRenderer& GetCameraReflectionProbeFaceRenderer();

// Non-zero while a probe's cube renders (flat views leave it alone): the sky is drawn without the
// sun's colour then.
int GetReflectionProbeRenderNesting();
