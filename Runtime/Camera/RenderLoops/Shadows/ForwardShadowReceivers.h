#pragma once
// The forward loop's shadowed lights: one record per light whose shadows its objects receive, with
// the bounds of those receivers (what the light's shadow map must cover), the map once it is
// rendered or found in the camera's cache, and the values shadow-receiving shaders read of it.
//
// Records are made on the thread that prepares the forward loop; the receiver parameters are
// written by each render job into its own device and shader state.

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/dynamic_array.h"

struct ActiveLight;
struct CachedShadowMap;
class GfxDevice;
class RenderTexture;
class ShadowMapJob;
class SharedLightData;
struct ShaderPassContext;

struct ForwardShadowedLight
{
    const ActiveLight* light;
    // Texture id 0 until the map is rendered or found.
    ShaderTextureBinding texture;
    Matrix4x4f worldToShadow;
    MinMaxAABB receiverBounds;
    CachedShadowMap* cached;
    ShadowMapJob* job;
    // The texture the binding describes; returned to the pool by the pass when it owns it.
    RenderTexture* shadowMap;
    bool ownsTexture;
    // The texture is the light's screen-space shadow term, read at the pixel, not the map itself.
    bool screenSpace;
};

// What the loop's shadow fade reads of the camera (GetShadowFadeCenterAndType gave the last two).
struct ForwardShadowFade
{
    float cameraFar;
    float shadowDistance;
    float fadeRadius;
};

// Appends a record for the light with the receiver's bounds, unless the light is not directional
// and everything it reaches lies beyond the shadow distance (its view depth less its range above
// it). Answers the record or null.
ForwardShadowedLight* AddShadowedLightJob(const Vector3f& center, const Vector3f& extent, const ActiveLight& light,
                                          const Matrix4x4f& worldToCamera, float shadowDistance,
                                          dynamic_array<ForwardShadowedLight>& records);

// zanth_WorldToShadow0, "_ShadowMapTexture", for point lights _LightPositionRange, the fade values
// into zanth_LightmapFade and _LightShadowData, and the four _ShadowOffsets half a texel apart.
void SetForwardShadowReceiverParams(GfxDevice& device, const ForwardShadowFade& fade, const SharedLightData& light,
                                    const ShaderTextureBinding& texture, const Matrix4x4f& worldToShadow,
                                    ShaderPassContext& state);
