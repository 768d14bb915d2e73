#pragma once
// The forward loop's choice of lights for one object: at most one main directional light in its base
// pass, a limited number of additional per-pixel lights (one additive pass each), up to four vertex
// lights in the base pass, everything else folded into its spherical harmonics. The result is one
// ForwardLightsBlock appended to the loop's byte array of light blocks; lights near the per-pixel
// limit fade rather than switch, so that a light crossing the limit does not pop.
//
// Render-loop threads; the active lights and the context are only read.

#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

struct ActiveLight;
struct ActiveLights;
struct AABB;
struct LightProbeContext;
struct RenderNode;
class SharedLightData;

// One light of an object's per-object list (PerObjectLights.h): its index among the active lights and
// its importance to the object.
struct PerObjectLightEntry
{
    int32_t lightIndex;
    float importance;
};

enum ForwardLightFlags : uint32_t
{
    kForwardLightsLightmapped = 1,
    kForwardLightsVertexLit = 2,
    kForwardLightsUseProbes = 4,
    // The sub-shader has no additional-light pass.
    kForwardLightsNoAdditionalPass = 8,
    // The sub-shader takes no per-object lights: only the SH part is built.
    kForwardLightsNoPerObjectLights = 16,
};

struct ForwardLightSettings
{
    uint32_t flags;
    // The quality level's pixel light count; 0 on the vertex-lit path.
    int32_t pixelLightLimit;
    const LightProbeContext* probeContext;
};

// Followed in the array by additionalLightCount + vertexLightCount ActiveLight pointers: the
// additional lights in choice order, then the vertex lights.
struct alignas(8) ForwardLightsBlock
{
    SphericalHarmonicsL2 sh;
    const ActiveLight* mainLight;
    int32_t additionalLightCount;
    int32_t vertexLightCount;
    // Fade of the last automatic per-pixel light; 1 when none.
    float lastAdditionalLightFade;
    // Fade of the last vertex light; 1 when none.
    float lastVertexLightFade;
    // The main light's baked occlusion from the light probes; 1 when none.
    float probeOcclusion;

    const ActiveLight* const* GetLights() const { return reinterpret_cast<const ActiveLight* const*>(this + 1); }
    const ActiveLight* GetLight(int index) const { return GetLights()[index]; }
    // The block plus its light pointers.
    size_t GetByteSize() const
    {
        return sizeof(ForwardLightsBlock) + sizeof(const ActiveLight*) * (additionalLightCount + vertexLightCount);
    }
};
static_assert(sizeof(ForwardLightsBlock) % alignof(const ActiveLight*) == 0, "light pointers follow the block aligned");

// 0, +1000 or -1000 for render modes automatic, important and not important.
float RendererLightImportanceBias(int32_t renderMode);

// Appends one block for the object with lights (sorted by importance, highest first) to blocks,
// whose size on entry is the block's offset; the array keeps 8-byte alignment.
void AssignForwardLights(dynamic_array<uint8_t>& blocks, const PerObjectLightEntry* lights, int32_t count,
                         const ActiveLights& activeLights, const RenderNode& node, bool filterOffscreenLights,
                         const ForwardLightSettings& settings);

// Adds one light as seen from an object of the bounds to sh, weighted.
void AddLightToSH(const AABB& bounds, const SharedLightData& light, SphericalHarmonicsL2& sh, float weight);
