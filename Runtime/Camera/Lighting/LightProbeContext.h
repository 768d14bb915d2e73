#pragma once
// The light-probe sampling context of one render: the scene's ambient probe and views of the current
// light probe asset's data (its tetrahedra, baked coefficients, baked occlusion and real-time
// coefficients). Render-node fills find each node's cell and weights through it, render loops blend
// the probes of a node's cell, the forward light choice asks for a light's baked occlusion, and the
// proxy volumes sample their grids with it.
//
// Built on the main thread; read from any thread while the probe data stays unchanged (the asset
// waits for the device's render jobs before it swaps its real-time array).

#include "Runtime/Camera/SceneCulling/RendererBase.h"
#include "Runtime/Math/SphericalHarmonics.h"

#include <cstdint>

class LightmapSettings;
class RenderSettings;
class SharedLightData;
struct LightProbeData;
struct LightProbeOcclusion;
struct Tetrahedron;
struct Vector3f;

struct LightProbeContext
{
    SphericalHarmonicsL2 ambient;
    float indirectScale;
    // Null when there is no probe data with probes; the arrays below are null then too.
    const LightProbeData* probeData;
    const SphericalHarmonicsL2* baked;
    uint32_t bakedCount;
    const LightProbeOcclusion* occlusion;
    uint32_t occlusionCount;
    const SphericalHarmonicsL2* realtime;
    uint32_t realtimeCount;
    // Bit 0: the scene's light probes have probes; bit 1: they also have tetrahedra.
    uint8_t flags;

    // The cell's three or four probes blended by its weights; zero SH for a cell outside the data.
    void InterpolateSH(const LightProbeSamplingCoordinates& coordinates, SphericalHarmonicsL2& out) const;
    // InterpolateSH with probe data and tetrahedra, else the ambient probe.
    void GetSH(const LightProbeSamplingCoordinates& coordinates, SphericalHarmonicsL2& out) const;
    // The coefficients of probe b: baked (zero past the baked array) plus indirectScale x real-time.
    void GetProbeSH(int32_t probe, SphericalHarmonicsL2& out) const;
    // The weighted occlusion of the light by the cell's probes; without a light the sum of the
    // weights; 1 without occlusion data or for a cell outside the data.
    float InterpolateOcclusion(const LightProbeSamplingCoordinates& coordinates, const SharedLightData* light) const;
    // The probe's occlusion of the light when it is the probe's baked light; 1 in every other case,
    // also for a probe index outside the occlusion array.
    float GetProbeOcclusion(int32_t probe, const SharedLightData* light) const;
};

// The context of the current scene: the active render settings' effective ambient probe (zero
// without them), the lightmap settings' indirect output scale (1 without them) and their light
// probe asset's arrays when it has probes.
void FillRenderNodeLighting(LightProbeContext& context);
// The same from the given settings; either may be null.
void FillRenderNodeLighting(LightProbeContext& context, const LightmapSettings* lightmapSettings,
                            const RenderSettings* renderSettings);
// Cell index -1 and false without probe data or tetrahedra; else the tetrahedron walk from the hint
// fills the weights and t, and the cell index is where it ended.
bool FindLightProbeSamplingCoordinates(const LightProbeContext& context, const Vector3f& position, int32_t hint,
                                       LightProbeSamplingCoordinates& out);
// Zero weights and t, the given index.
void ResetLightProbeSamplingCoordinates(int32_t index, LightProbeSamplingCoordinates& out);
