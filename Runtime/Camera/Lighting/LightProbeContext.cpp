#include "Runtime/Camera/Lighting/LightProbeContext.h"

#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/Lighting/ProbeSetTetrahedralization.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Math/Vector3.h"

#include <cstring>

namespace
{
// The cell of the coordinates, or null when the index is outside the probe data.
const Tetrahedron* FindCell(const LightProbeContext& context, const LightProbeSamplingCoordinates& coordinates)
{
    if (context.probeData == nullptr || coordinates.cellIndex < 0)
        return nullptr;
    const dynamic_array<Tetrahedron>& cells = context.probeData->m_Tetrahedralization.m_Tetrahedra;
    if (static_cast<uint32_t>(coordinates.cellIndex) >= cells.size())
        return nullptr;
    return &cells[coordinates.cellIndex];
}

// Outer cells have three probes; their fourth index is negative.
int CornerCount(const Tetrahedron& cell)
{
    return cell.indices[3] < 0 ? 3 : 4;
}
} // namespace

void LightProbeContext::GetProbeSH(int32_t probe, SphericalHarmonicsL2& out) const
{
    out.SetZero();
    // Probe indices compare unsigned: a negative one is past every array.
    const uint32_t index = static_cast<uint32_t>(probe);
    if (baked != nullptr && index < bakedCount)
        out = baked[index];
    if (realtime != nullptr && index < realtimeCount)
        out.AddWeighted(realtime[index], indirectScale);
}

void LightProbeContext::InterpolateSH(const LightProbeSamplingCoordinates& coordinates, SphericalHarmonicsL2& out) const
{
    out.SetZero();
    const Tetrahedron* cell = FindCell(*this, coordinates);
    if (cell == nullptr)
        return;
    const int count = CornerCount(*cell);
    for (int k = 0; k < count; ++k)
    {
        SphericalHarmonicsL2 corner;
        GetProbeSH(cell->indices[k], corner);
        out.AddWeighted(corner, coordinates.weights[k]);
    }
}

void LightProbeContext::GetSH(const LightProbeSamplingCoordinates& coordinates, SphericalHarmonicsL2& out) const
{
    if (probeData != nullptr && !probeData->m_Tetrahedralization.m_Tetrahedra.empty())
        InterpolateSH(coordinates, out);
    else
        out = ambient;
}

float LightProbeContext::InterpolateOcclusion(const LightProbeSamplingCoordinates& coordinates,
                                              const SharedLightData* light) const
{
    if (occlusion == nullptr || occlusionCount == 0)
        return 1.0f;
    const Tetrahedron* cell = FindCell(*this, coordinates);
    if (cell == nullptr)
        return 1.0f;
    const int count = CornerCount(*cell);
    float sum = 0.0f;
    for (int k = 0; k < count; ++k)
    {
        if (light == nullptr)
        {
            sum += coordinates.weights[k];
            continue;
        }
        sum += coordinates.weights[k] * GetProbeOcclusion(cell->indices[k], light);
    }
    return sum;
}

float LightProbeContext::GetProbeOcclusion(int32_t probe, const SharedLightData* light) const
{
    // A renderer's preset probe index can outrun a swapped probe asset: outside the array is no
    // occlusion.
    const uint32_t index = static_cast<uint32_t>(probe);
    if (occlusion == nullptr || light == nullptr || index >= occlusionCount)
        return 1.0f;
    const LightProbeOcclusion& entry = occlusion[index];
    return entry.m_BakedLightIndex == light->m_BakedIndex ? entry.m_Occlusion : 1.0f;
}

void FillRenderNodeLighting(LightProbeContext& context)
{
    FillRenderNodeLighting(context, GetLightmapSettingsPtr(), GetRenderSettings());
}

void FillRenderNodeLighting(LightProbeContext& context, const LightmapSettings* lightmapSettings,
                            const RenderSettings* renderSettings)
{
    std::memset(static_cast<void*>(&context), 0, sizeof(context));
    context.indirectScale = 1.0f;
    if (renderSettings != nullptr)
        context.ambient = renderSettings->GetEffectiveAmbientProbe();
    if (lightmapSettings == nullptr)
        return;
    context.indirectScale = lightmapSettings->GetGISettings().m_IndirectOutputScale;
    const LightProbes* probes = lightmapSettings->GetLightProbes();
    if (probes == nullptr || probes->GetData().GetProbeCount() == 0)
        return;
    const LightProbeData& data = probes->GetData();
    context.probeData = &data;
    context.baked = probes->GetBakedCoefficients().data();
    context.bakedCount = static_cast<uint32_t>(probes->GetBakedCoefficients().size());
    context.occlusion = probes->GetBakedLightOcclusion().data();
    context.occlusionCount = static_cast<uint32_t>(probes->GetBakedLightOcclusion().size());
    if (const dynamic_array<SphericalHarmonicsL2>* realtime = probes->GetRealtimeCoefficients())
    {
        context.realtime = realtime->data();
        context.realtimeCount = static_cast<uint32_t>(realtime->size());
    }
    context.flags = 1;
    if (!data.m_Tetrahedralization.m_Tetrahedra.empty())
        context.flags |= 2;
}

bool FindLightProbeSamplingCoordinates(const LightProbeContext& context, const Vector3f& position, int32_t hint,
                                       LightProbeSamplingCoordinates& out)
{
    if (context.probeData == nullptr || context.probeData->m_Tetrahedralization.m_Tetrahedra.empty())
    {
        out.cellIndex = -1;
        return false;
    }
    context.probeData->FindTetrahedron(position, hint, out.weights, out.t);
    out.cellIndex = hint;
    return true;
}

void ResetLightProbeSamplingCoordinates(int32_t index, LightProbeSamplingCoordinates& out)
{
    for (float& weight : out.weights)
        weight = 0.0f;
    out.t = 0.0f;
    out.cellIndex = index;
}
