#pragma once
// The reflection-probe face renderer that draws (ReflectionProbeFaceRenderer.h): the cube faces and
// the flat view through the registry's hidden "Reflection Probes Camera", the convolution and the
// copy through the cube filters.
//
// Main thread, with the current device.

#include "Runtime/Camera/Lighting/ReflectionProbeFaceRenderer.h"

// The render manager installs it as the probes' drawing renderer while it exists.
ReflectionProbeFaceRenderer& GetCameraReflectionProbeFaceRenderer();

// Non-zero while a probe renders: the sky is drawn without the sun's colour then.
int GetReflectionProbeRenderNesting();
