#pragma once
// Writing a light's values where a lit pass reads them: the device's built-in shader vectors and
// matrices, the keyword bits of the pass context and the "_LightTexture0" binding of its sheet. The
// forward loop lights an object one per-pixel light per additional pass, and its base pass with the
// main directional light; the deferred loops share the light-type keywords. Also the scissor
// rectangle of a light on screen.
//
// The calling thread's device; render jobs call it on their own devices with their own contexts.

#include "Runtime/Math/Vector4.h"

#include <cstdint>

class GfxDevice;
class Light;
class SharedLightData;
struct GpuLightData;
struct ActiveLight;
struct ForwardLightsBlock;
struct Rectf;
struct ShaderKeywordSet;
struct ShaderPassContext;
struct ShaderTextureBinding;

// The built-in slots light set-up writes, by the names the shaders see.
enum LightBuiltinSlot : int32_t
{
    kBuiltinVectorLightColorFirst = 0,           // "zanth_LightColor0".."zanth_LightColor7"
    kBuiltinVectorSpotDirectionFirst = 16,       // "zanth_SpotDirection0"..
    kBuiltinVectorLightAttenFirst = 24,          // "zanth_LightAtten0"..
    kBuiltinVectorVertexLightParams = 32,        // "zanth_VertexLightParams"
    kBuiltinVectorLightModelAmbient = 33,        // "glstate_lightmodel_ambient"
    kBuiltinVectorWorldSpaceLightPos0 = 34,      // "_WorldSpaceLightPos0"
    kBuiltinVectorLightColor0 = 35,              // "_LightColor0"
    kBuiltinVector4LightPosX0 = 75,              // "zanth_4LightPosX0"
    kBuiltinVector4LightPosY0 = 76,              // "zanth_4LightPosY0"
    kBuiltinVector4LightPosZ0 = 77,              // "zanth_4LightPosZ0"
    kBuiltinVector4LightAtten0 = 78,             // "zanth_4LightAtten0"
    kBuiltinMatrixWorldToLight = 15,             // "zanth_WorldToLight"
};

enum
{
    // Vertex lights of a forward base pass, and lights of a vertex-lit pass.
    kMaxForwardVertexLightCount = 4,
    kMaxVertexLitLightCount = 8,
};

// 25 / range².
float LightAttenuationFactor(float range);
// 25 / v in each lane.
Vector4f LightAttenuationFactor4(const Vector4f& values);
// 1 / (25 / r² x d² + 1) in each lane: how much of a light reaches an object, for ranking lights.
Vector4f LightAttenuation4(const Vector4f& distancesSquared, const Vector4f& rangesSquared);

// Clears "SPOT", "DIRECTIONAL", "DIRECTIONAL_COOKIE", "POINT", "POINT_COOKIE", then sets the one of
// the light's type (the cookie variants with a cookie; a spot light keeps "SPOT" with one).
void SetLightTypeKeywords(const SharedLightData& light, bool hasCookie, ShaderKeywordSet& keywords);

// "zanth_WorldToLight" of the device for spot and point lights, and directional lights with a
// cookie; other lights leave it as it was.
void ComputeLightMatrix(const SharedLightData& light, bool hasCookie, GfxDevice& device);

// "_LightColor0" = the shader colour x fade; the cookie, the default spot cookie or the attenuation
// texture bound as "_LightTexture0" on the context's sheet by type. Null textures bind nothing.
void SetupLightColorAndTexture(const ActiveLight& light, float fade, ShaderPassContext& context,
                               const ShaderTextureBinding* defaultSpotCookie,
                               const ShaderTextureBinding* attenuationTexture, GfxDevice& device);

// One per-pixel light of an additional pass.
void SetupAdditionalLight(const ActiveLight& light, float fade, ShaderPassContext& context,
                          const ShaderTextureBinding* defaultSpotCookie,
                          const ShaderTextureBinding* attenuationTexture, GfxDevice& device);

// The base pass: the block's vertex lights into the four-light vectors with "VERTEXLIGHT_ON" set
// (without vertex lights the keyword is cleared and the vectors keep their values), then the main
// light, or zero light colour and position without one (keywords then untouched).
void SetupBaseLights(const ForwardLightsBlock& block, ShaderPassContext& context,
                     const ShaderTextureBinding* defaultSpotCookie, const ShaderTextureBinding* attenuationTexture,
                     GfxDevice& device);

// Up to eight lights in view space (the device's "zanth_MatrixV"), the rest of the eight slots
// emptied, "zanth_VertexLightParams" and the spot or point keyword. count above eight counts as 8.
void SetupVertexLitLights(int32_t count, const GpuLightData* lights, ShaderKeywordSet& keywords, GfxDevice& device);
// The same for active lights, each colour scaled by its record's fade (alpha 1).
void SetupVertexLitActiveLights(int32_t count, const ActiveLight* const* lights, ShaderKeywordSet& keywords,
                                GfxDevice& device);
// For scripts: half the scene's sky colour (linear in a linear project) as the ambient, then the
// first eight non-null lights of the list.
void SetupVertexLightsForScript(const Light* const* lights, int32_t count, ShaderKeywordSet& keywords,
                                GfxDevice& device);

// The light's rectangle (of the device's stereo eye with perEye) scaled into the viewport in pixels,
// offset by its corner unless noOffset, rounded, as the device's scissor.
void SetLightScissorRect(const Rectf* screenRects, bool perEye, const Rectf& viewport, bool noOffset,
                         GfxDevice& device);
void SetOrDisableScissor(bool enable, const Rectf& rect, GfxDevice& device);
