#pragma once
// The screen-space collection of a directional light's cascaded shadow map: one full-screen pass of
// the screen-space shadow shader (the graphics settings' built-in shader of that feature) turns the
// camera's depth and the map into a screen-sized shadow term, "Screenspace ShadowMap", which the
// lighting passes then read under SHADOWS_SCREEN.
//
// Main thread, inside a camera's render: it draws on the current device and takes textures from
// the temporary pool.

#include <cstdint>

class Camera;
class RenderTexture;
class Shader;
class SharedLightData;
struct ShaderPassContext;

extern const char* const kScreenSpaceShadowsDisabledMessage;
extern const char* const kScreenSpaceShadowMapName;

// The pool's screen-sized texture holding the light's shadow term, or null: without the feature's
// material (the message once, the cascaded map back to the pool outside stereo) or without a pool
// texture (the cascaded map back to the pool the same way). Outside stereo the cascaded map goes
// back to the pool once drawn from; the keywords are left as the lighting passes read them.
RenderTexture* RenderScreenSpaceShadowMap(Camera& camera, SharedLightData& light, RenderTexture* cascadedShadowMap,
                                          int32_t shadowType, int32_t projection, ShaderPassContext& state);

// The filter passes, by the value of the "ShadowmapFilter" tag: PCF with the inverse projection in
// the fragment stage, PCF, hard shadows with the inverse projection; -1 means pass 0.
int ChooseScreenSpaceShadowPass(const Shader& shader, bool usePCF, bool forceInverseProjection);

// Destroys the feature's material (engine clean-up; the next collection makes it again).
void CleanupScreenSpaceShadowMaterial();
