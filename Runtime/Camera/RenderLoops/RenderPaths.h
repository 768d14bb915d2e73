#pragma once
// The render loops' entry: the passes of each rendering path that a camera's render runs (the
// forward loop, the light pre-pass and deferred shading with their leftovers drawn forward, the
// skybox, motion vectors, the opaque image effects and the transparent objects), installed into the
// camera's render loop; and what the passes share of the camera.
//
// Main thread.

class Camera;
class RenderLoopContext;
class RenderTexture;
class ShadowMapJob;
struct ShaderPassContext;

// Installs the passes into the camera's render loop (RenderLoop.h). The engine's class registration
// calls it; programs that render cameras without it call it themselves.
void InstallRenderLoops();

// The job's shadow map. Both eyes of a stereo camera share one cull, so while the map renders the
// camera holds the view and projection of that cull instead of the current eye's, and gets its own
// matrices back afterwards.
RenderTexture* RenderShadowMapForCamera(Camera& camera, const RenderLoopContext& context, bool stereo, ShadowMapJob& job,
                                        ShaderPassContext& state);
