// One update pass: light every sample point, gather it per cluster, run one Jacobi bounce, write the
// texels and the probes. Each phase is cut into units that write disjoint outputs, so the same
// inputs give the same bytes on any number of threads.

#include "Platform/GIKit/GIKitInternal.h"

#include <cmath>

namespace GIKit
{
namespace
{
constexpr int32_t kClustersPerUnit = 64;
constexpr int32_t kRowsPerUnit = 8;
constexpr int32_t kProbesPerUnit = 64;
// Irradiance convolution of the L2 bands (cosine lobe).
const float kBandScale[9] = {3.1415927f, 2.0943951f, 2.0943951f, 2.0943951f, 0.7853982f,
                             0.7853982f, 0.7853982f, 0.7853982f, 0.7853982f};

// What the probe output holds per band: the radiance's projection convolved with the cosine lobe,
// over pi, times the band's basis constant. That is the engine's coefficient form, whose shader
// evaluation (constant, linear and quadratic terms of the normal) gives the irradiance over pi.
const float kProbeOutputScale[9] = {0.2820948f, 0.3257350f, 0.3257350f, 0.3257350f, 0.2731371f,
                                    0.2731371f, 0.0788479f, 0.2731371f, 0.1365686f};

float Dot(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

float Luminance(const float c[3])
{
    return c[0] * 0.2126f + c[1] * 0.7152f + c[2] * 0.0722f;
}

float Falloff(const SolverState& state, float distanceSquared, float range)
{
    const float x = distanceSquared / (range * range);
    int index = static_cast<int>(x * static_cast<float>(kFalloffTableSize - 1) + 0.5f);
    index = index < 0 ? 0 : (index >= kFalloffTableSize ? kFalloffTableSize - 1 : index);
    return state.m_Falloff[index];
}

bool Occluded(const VisibilityPointRecord& vis, const float towardsLight[3])
{
    const int bin = OcclusionDirectionIndex(towardsLight[0], towardsLight[1], towardsLight[2]);
    const uint32_t word = bin < 32 ? vis.occlusionLow : vis.occlusionHigh;
    return (word >> (bin & 31)) & 1u;
}

// Light arriving at one point from the light set and the sky; `weighted` gathers the direction the
// lights' luminance comes from.
void LightPoint(const SolverState& state, const InputPointRecord& point, const VisibilityPointRecord& vis, float light[3],
                float weighted[4])
{
    light[0] = light[1] = light[2] = 0.0f;
    weighted[0] = weighted[1] = weighted[2] = weighted[3] = 0.0f;
    const float scale = state.m_Worker.m_DirectScale;
    for (int32_t i = 0; i < state.m_Lights.Size(); ++i)
    {
        const LightRecord& l = state.m_Lights[i];
        float towards[3];
        float strength = 0.0f;
        if (l.m_Type == kLightDirectional)
        {
            towards[0] = -l.m_Direction[0];
            towards[1] = -l.m_Direction[1];
            towards[2] = -l.m_Direction[2];
            const float ndl = Dot(point.normal, towards);
            if (ndl <= 0.0f || Occluded(vis, towards))
                continue;
            strength = ndl;
        }
        else
        {
            float v[3] = {l.m_Position[0] - point.position[0], l.m_Position[1] - point.position[1],
                          l.m_Position[2] - point.position[2]};
            const float d2 = Dot(v, v);
            if (!(l.m_Range > 0.0f) || d2 >= l.m_Range * l.m_Range || d2 <= 0.0f)
                continue;
            const float d = std::sqrt(d2);
            towards[0] = v[0] / d;
            towards[1] = v[1] / d;
            towards[2] = v[2] / d;
            const float ndl = Dot(point.normal, towards);
            if (ndl <= 0.0f)
                continue;
            strength = ndl * Falloff(state, d2, l.m_Range);
            if (l.m_Type == kLightSpot)
            {
                const float cosAngle = -Dot(towards, l.m_Direction);
                const float width = l.m_SpotCosInner - l.m_SpotCosOuter;
                float cone = width > 0.0f ? (cosAngle - l.m_SpotCosOuter) / width : (cosAngle >= l.m_SpotCosOuter ? 1.0f : 0.0f);
                cone = cone < 0.0f ? 0.0f : (cone > 1.0f ? 1.0f : cone);
                strength = strength * cone;
            }
        }
        float contribution[3];
        for (int k = 0; k < 3; ++k)
        {
            contribution[k] = l.m_Colour[k] * scale * strength;
            light[k] += contribution[k];
        }
        const float lum = Luminance(contribution);
        for (int k = 0; k < 3; ++k)
            weighted[k] += towards[k] * lum;
        weighted[3] += lum;
    }
    if (state.m_Environment.m_Valid && vis.skyVisibility > 0.0f)
    {
        float basis[9];
        EvaluateSHBasis(point.normal, basis);
        const float sky = vis.skyVisibility * state.m_Worker.m_EnvironmentScale;
        for (int c = 0; c < 3; ++c)
        {
            float e = 0.0f;
            for (int k = 0; k < 9; ++k)
                e += kBandScale[k] * state.m_Environment.m_SH[c * 9 + k] * basis[k];
            light[c] += (e > 0.0f ? e : 0.0f) * sky;
        }
    }
}

void LightClusters(SolverState& state, CpuSystem& s, const PassUnit& unit, const InputPointRecord* points,
                   const VisibilityPointRecord* vis, const int32_t* offsets, const int32_t* members, const float* area,
                   float* pointLight, float* irradiance, float* direction, float* directionWeight)
{
    for (int32_t c = unit.m_Begin; c < unit.m_End; ++c)
    {
        float sum[3] = {0.0f, 0.0f, 0.0f}, dir[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int32_t m = offsets[c]; m < offsets[c + 1]; ++m)
        {
            const int32_t p = members[m];
            float light[3], weighted[4];
            LightPoint(state, points[p], vis[p], light, weighted);
            for (int k = 0; k < 3; ++k)
            {
                pointLight[p * 3 + k] = light[k];
                sum[k] += light[k] * points[p].area;
            }
            for (int k = 0; k < 4; ++k)
                dir[k] += weighted[k] * points[p].area;
        }
        const float inv = area[c] > 0.0f ? 1.0f / area[c] : 0.0f;
        for (int k = 0; k < 3; ++k)
        {
            irradiance[c * 3 + k] = sum[k] * inv;
            direction[c * 3 + k] = dir[k] * inv;
        }
        directionWeight[c] = dir[3] * inv;
    }
    (void)s;
}

bool BounceClusters(const SolverState& state, const PassUnit& unit, const RadSystemCoreHeader& header,
                    const DataBlock& formFactors, const float* irradiance, const float* previous, float* bounced,
                    float* next, const float* albedo, const float* emission)
{
    const int32_t* offsets = static_cast<const int32_t*>(formFactors.m_Data);
    const FormFactorRecord* entries = reinterpret_cast<const FormFactorRecord*>(
        static_cast<const uint8_t*>(formFactors.m_Data) + (static_cast<size_t>(header.clusterCount) + 1) * 4);
    const float bounceScale = state.m_Worker.m_BounceScale;
    bool changed = false;
    for (int32_t c = unit.m_Begin; c < unit.m_End; ++c)
    {
        float gathered[3] = {0.0f, 0.0f, 0.0f};
        for (int32_t e = offsets[c]; e < offsets[c + 1]; ++e)
            for (int k = 0; k < 3; ++k)
                gathered[k] += entries[e].factor * previous[entries[e].source * 3 + k];
        for (int k = 0; k < 3; ++k)
        {
            const float incoming = irradiance[c * 3 + k] + bounceScale * gathered[k];
            const float rho = albedo != nullptr ? albedo[c * 3 + k] : 0.0f;
            const float exitance = rho * incoming + (emission != nullptr ? emission[c * 3 + k] : 0.0f);
            changed = changed || bounced[c * 3 + k] != incoming || previous[c * 3 + k] != exitance;
            bounced[c * 3 + k] = incoming;
            next[c * 3 + k] = exitance;
        }
    }
    return changed;
}

void EncodeRGBM(const float rgb[3], bool gamma, uint8_t out[4])
{
    float value[3] = {rgb[0], rgb[1], rgb[2]};
    if (gamma)
        for (int k = 0; k < 3; ++k)
            value[k] = value[k] > 0.0f ? std::pow(value[k], 1.0f / 2.2f) : 0.0f;
    float m = value[0];
    m = value[1] > m ? value[1] : m;
    m = value[2] > m ? value[2] : m;
    m = m / kRGBMRange;
    m = m > 1.0f ? 1.0f : m;
    // NaN (a host light of a NaN colour) stores black, as no light does.
    if (!(m > 0.0f))
    {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    // The gamma decode raises the stored multiplier to 1/2.2, so it is stored raised to 2.2.
    if (gamma)
        m = std::pow(m, 2.2f);
    const int alpha = static_cast<int>(std::ceil(m * 255.0f));
    if (!(alpha > 0))
    {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    const float stored = static_cast<float>(alpha) / 255.0f;
    const float multiplier = (gamma ? std::pow(stored, 1.0f / 2.2f) : stored) * kRGBMRange;
    for (int k = 0; k < 3; ++k)
    {
        float v = value[k] / multiplier * 255.0f + 0.5f;
        v = v >= 0.0f ? (v > 255.0f ? 255.0f : v) : 0.0f;
        out[k] = static_cast<uint8_t>(v);
    }
    out[3] = static_cast<uint8_t>(alpha);
}

uint8_t UnitToByte(float v)
{
    float b = (v * 0.5f + 0.5f) * 255.0f + 0.5f;
    b = b >= 0.0f ? (b > 255.0f ? 255.0f : b) : 0.0f;
    return static_cast<uint8_t>(b);
}

void WriteTexels(const SolverState& state, CpuSystem& s, const PassUnit& unit, int32_t width,
                 const TexelClusterRecord* texels, const float* bounced, const float* direction,
                 const float* directionWeight, IGpuTextureUpdater* irradianceTarget, IGpuTextureUpdater* directionTarget,
                 const GeoRGBXTexture* fallback, int32_t height)
{
    uint8_t* irradianceBase = static_cast<uint8_t*>(irradianceTarget->GetTexelData(0));
    const int irradiancePitch = irradianceTarget->GetRowPitch();
    uint8_t* directionBase = directionTarget != nullptr ? static_cast<uint8_t*>(directionTarget->GetTexelData(0)) : nullptr;
    const int directionPitch = directionTarget != nullptr ? directionTarget->GetRowPitch() : 0;
    const bool useFallback = fallback != nullptr && fallback->GetWidth() == width && fallback->GetHeight() == height;
    const bool gamma = irradianceTarget->GetColorSpace() == kColorSpaceGamma;
    for (int32_t y = unit.m_Begin; y < unit.m_End; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            const TexelClusterRecord& t = texels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            float rgb[3] = {0.0f, 0.0f, 0.0f}, dir[3] = {0.0f, 0.0f, 0.0f};
            float weight = 0.0f;
            for (int k = 0; k < 4 && t.cluster[k] >= 0; ++k)
            {
                const int32_t c = t.cluster[k];
                for (int j = 0; j < 3; ++j)
                {
                    rgb[j] += t.weight[k] * bounced[c * 3 + j];
                    dir[j] += t.weight[k] * direction[c * 3 + j];
                }
                weight += t.weight[k] * directionWeight[c];
            }
            EncodeRGBM(rgb, gamma, irradianceBase + static_cast<size_t>(y) * static_cast<size_t>(irradiancePitch) + static_cast<size_t>(x) * 4);
            if (directionBase == nullptr || state.m_Worker.m_UpdateDirectionality == 0)
                continue;
            uint8_t* out = directionBase + static_cast<size_t>(y) * static_cast<size_t>(directionPitch) + static_cast<size_t>(x) * 4;
            const float length = std::sqrt(Dot(dir, dir));
            if (length > 1e-6f && weight > 0.0f)
            {
                float strength = length / weight;
                strength = strength > 1.0f ? 1.0f : strength;
                for (int j = 0; j < 3; ++j)
                    out[j] = UnitToByte(dir[j] / length);
                out[3] = static_cast<uint8_t>(strength * 255.0f + 0.5f);
            }
            else if (useFallback)
            {
                const uint8_t* f = fallback->GetTexels() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
                out[0] = f[0];
                out[1] = f[1];
                out[2] = f[2];
                out[3] = 0;
            }
            else
            {
                out[0] = out[1] = 128;
                out[2] = 255;
                out[3] = 0;
            }
        }
    (void)s;
}

CpuSystem* FindSystemIn(const SolverState& state, GeoGuid guid)
{
    const int32_t at = LowerBoundByGuid(state.m_Systems, guid);
    return at < state.m_Systems.Size() && state.m_Systems[at]->GetGuid() == guid ? state.m_Systems[at] : nullptr;
}

void* AllocateZeroed(size_t bytes, const char* description)
{
    void* p = GIKIT_ALLOC(bytes == 0 ? 16 : bytes, 16, description);
    if (p != nullptr)
        std::memset(p, 0, bytes == 0 ? 16 : bytes);
    return p;
}
} // namespace

float LightFalloffSamplePosition(int index)
{
    const int n = index + 1;
    return std::sqrt(static_cast<float>(kLightFalloffSampleCount - n) / static_cast<float>(kLightFalloffSampleCount * (n + 1)));
}

void InitialiseLightFalloffTable(LightFalloffTable& table)
{
    table.m_Reserved[0] = table.m_Reserved[1] = 0;
    for (int i = 0; i < kLightFalloffSampleCount; ++i)
    {
        const float s = LightFalloffSamplePosition(i);
        table.m_Samples[i] = (1.0f - s) / (1.0f + 25.0f * s);
    }
}

void ExpandLightFalloffTable(const LightFalloffTable& table, float out[kFalloffTableSize])
{
    for (int k = 0; k < kFalloffTableSize; ++k)
    {
        const float s = static_cast<float>(k) / static_cast<float>(kFalloffTableSize - 1);
        // Sample positions fall as the index grows: find the pair around s, the range's edge (0 at
        // x = 1) standing before the first.
        float outerPosition = 1.0f;
        float outerValue = 0.0f;
        float value = table.m_Samples[kLightFalloffSampleCount - 1];
        for (int i = 0; i < kLightFalloffSampleCount; ++i)
        {
            const float innerPosition = LightFalloffSamplePosition(i);
            const float innerValue = table.m_Samples[i];
            if (s >= innerPosition)
            {
                const float t = (s - innerPosition) / (outerPosition - innerPosition);
                value = innerValue + (outerValue - innerValue) * t;
                break;
            }
            outerPosition = innerPosition;
            outerValue = innerValue;
        }
        out[k] = value;
    }
}

bool SolverAccess::PrepareSystem(CpuSystem& s, const InputWorkspace* workspace, const void* visibility)
{
    const InputHeaderRecord& header = *static_cast<const InputHeaderRecord*>(workspace->m_Blocks[0].m_Data);
    const int32_t n = header.pointCount, clusters = header.clusterCount;
    const size_t c3 = static_cast<size_t>(clusters) * 3 * sizeof(float);
    s.m_PointLight = static_cast<float*>(AllocateZeroed(static_cast<size_t>(n) * 3 * sizeof(float), "CpuSystem points"));
    s.m_Irradiance = static_cast<float*>(AllocateZeroed(c3, "CpuSystem irradiance"));
    s.m_Bounced = static_cast<float*>(AllocateZeroed(c3, "CpuSystem bounced"));
    s.m_Exitance = static_cast<float*>(AllocateZeroed(c3, "CpuSystem exitance"));
    s.m_PreviousExitance = static_cast<float*>(AllocateZeroed(c3, "CpuSystem exitance"));
    s.m_Direction = static_cast<float*>(AllocateZeroed(c3, "CpuSystem direction"));
    s.m_DirectionWeight = static_cast<float*>(AllocateZeroed(static_cast<size_t>(clusters) * sizeof(float), "CpuSystem direction"));
    s.m_ClusterOffsets = static_cast<int32_t*>(AllocateZeroed((static_cast<size_t>(clusters) + 1) * sizeof(int32_t), "CpuSystem clusters"));
    s.m_ClusterPoints = static_cast<int32_t*>(AllocateZeroed(static_cast<size_t>(n) * sizeof(int32_t), "CpuSystem clusters"));
    s.m_ClusterArea = static_cast<float*>(AllocateZeroed(static_cast<size_t>(clusters) * sizeof(float), "CpuSystem clusters"));
    if (s.m_PointLight == nullptr || s.m_Irradiance == nullptr || s.m_Bounced == nullptr || s.m_Exitance == nullptr ||
        s.m_PreviousExitance == nullptr || s.m_Direction == nullptr || s.m_DirectionWeight == nullptr ||
        s.m_ClusterOffsets == nullptr || s.m_ClusterPoints == nullptr || s.m_ClusterArea == nullptr)
    {
        FreeSystem(s);
        return false;
    }
    // The points of each cluster, in point order: a counting sort over the checked cluster indices.
    const int32_t* pointClusters = static_cast<const int32_t*>(workspace->m_Blocks[2].m_Data);
    const InputPointRecord* points = static_cast<const InputPointRecord*>(workspace->m_Blocks[1].m_Data);
    for (int32_t p = 0; p < n; ++p)
    {
        ++s.m_ClusterOffsets[pointClusters[p] + 1];
        s.m_ClusterArea[pointClusters[p]] += points[p].area;
    }
    for (int32_t c = 0; c < clusters; ++c)
        s.m_ClusterOffsets[c + 1] += s.m_ClusterOffsets[c];
    KitArray<int32_t> fill;
    if (!fill.Resize(clusters))
    {
        FreeSystem(s);
        return false;
    }
    std::memcpy(fill.Data(), s.m_ClusterOffsets, static_cast<size_t>(clusters) * sizeof(int32_t));
    for (int32_t p = 0; p < n; ++p)
        s.m_ClusterPoints[fill[pointClusters[p]]++] = p;
    s.m_Workspace = workspace;
    s.m_Visibility = static_cast<const uint8_t*>(visibility);
    s.m_Guid = GetGuid(*workspace);
    s.m_PointCount = n;
    s.m_ClusterCount = clusters;
    s.m_Changed = true;
    return true;
}

void SolverAccess::FreeSystem(CpuSystem& s)
{
    void* arrays[] = {s.m_PointLight, s.m_Irradiance, s.m_Bounced, s.m_Exitance, s.m_PreviousExitance,
                      s.m_Direction, s.m_DirectionWeight, s.m_ClusterOffsets, s.m_ClusterPoints, s.m_ClusterArea};
    for (void* p : arrays)
        if (p != nullptr)
            GIKIT_FREE(p, "CpuSystem arrays");
    s.m_PointLight = s.m_Irradiance = s.m_Bounced = s.m_Exitance = s.m_PreviousExitance = nullptr;
    s.m_Direction = s.m_DirectionWeight = s.m_ClusterArea = nullptr;
    s.m_ClusterOffsets = s.m_ClusterPoints = nullptr;
}

void SolverAccess::BuildUnits(SolverState& state, int phase)
{
    state.m_Units.Resize(0);
    if (phase == kPhaseProbes)
    {
        if (state.m_Worker.m_UpdateProbes == 0)
            return;
        for (int32_t i = 0; i < state.m_ProbeSets.Size(); ++i)
            for (int32_t b = 0; b < state.m_ProbeSets[i]->m_ProbeCount; b += kProbesPerUnit)
            {
                const int32_t e = b + kProbesPerUnit < state.m_ProbeSets[i]->m_ProbeCount ? b + kProbesPerUnit : state.m_ProbeSets[i]->m_ProbeCount;
                state.m_Units.PushBack(PassUnit{state.m_ProbeSets[i], b, e});
            }
        return;
    }
    for (int32_t i = 0; i < state.m_Systems.Size(); ++i)
    {
        CpuSystem& s = *state.m_Systems[i];
        if (phase == kPhaseOutput)
        {
            if (!s.m_Changed && s.m_ForcedUpdateCount <= 0 && state.m_RefreshPasses == 0)
                continue;
            RadSystemCoreHeader header;
            std::memcpy(&header, s.m_Core->m_Fixed, sizeof(header));
            for (int32_t b = 0; b < header.outputHeight; b += kRowsPerUnit)
                state.m_Units.PushBack(PassUnit{&s, b, b + kRowsPerUnit < header.outputHeight ? b + kRowsPerUnit : header.outputHeight});
            continue;
        }
        for (int32_t b = 0; b < s.m_ClusterCount; b += kClustersPerUnit)
            state.m_Units.PushBack(PassUnit{&s, b, b + kClustersPerUnit < s.m_ClusterCount ? b + kClustersPerUnit : s.m_ClusterCount});
    }
}

void SolverAccess::RunUnit(SolverState& state, int phase, const PassUnit& unit)
{
    if (phase == kPhaseProbes)
    {
        RadProbeSet& set = *static_cast<RadProbeSet*>(unit.m_Target);
        RadProbeSetCoreHeader header;
        std::memcpy(&header, set.m_Core->m_Fixed, sizeof(header));
        const int32_t* offsets = static_cast<const int32_t*>(set.m_Core->m_Blocks[0].m_Data);
        const int32_t* clusters = static_cast<const int32_t*>(set.m_Core->m_Blocks[1].m_Data);
        const float* directions = static_cast<const float*>(set.m_Core->m_Blocks[2].m_Data);
        const float* weights = static_cast<const float*>(set.m_Core->m_Blocks[3].m_Data);
        const float* sky = static_cast<const float*>(set.m_Core->m_Blocks[4].m_Data);
        const CpuSystem* source = FindSystemIn(state, set.m_SystemGuid);
        bool changed = false;
        for (int32_t p = unit.m_Begin; p < unit.m_End; ++p)
        {
            float sh[27] = {};
            if (source != nullptr)
                for (int32_t e = offsets[p]; e < offsets[p + 1]; ++e)
                {
                    // An entry naming a cluster the system does not have is never followed.
                    if (clusters[e] >= source->m_ClusterCount)
                        continue;
                    float basis[9];
                    EvaluateSHBasis(directions + static_cast<size_t>(e) * 3, basis);
                    for (int c = 0; c < 3; ++c)
                    {
                        const float radiance = weights[e] * source->m_Exitance[clusters[e] * 3 + c];
                        for (int k = 0; k < 9; ++k)
                            sh[c * 9 + k] += radiance * basis[k];
                    }
                }
            if (state.m_Environment.m_Valid)
            {
                const float skyScale = sky[p] * state.m_Worker.m_EnvironmentScale;
                for (int k = 0; k < 27; ++k)
                    sh[k] += skyScale * state.m_Environment.m_SH[k];
            }
            for (int k = 0; k < 27; ++k)
                sh[k] *= kProbeOutputScale[k % 9];
            float* out = set.m_Output + static_cast<size_t>(p) * 27;
            if (std::memcmp(out, sh, sizeof(sh)) != 0)
            {
                std::memcpy(out, sh, sizeof(sh));
                changed = true;
            }
        }
        if (changed)
            __atomic_store_n(&set.m_Changed, true, __ATOMIC_RELAXED);
        return;
    }

    CpuSystem& s = *static_cast<CpuSystem*>(unit.m_Target);
    const InputWorkspace* w = s.m_Workspace;
    if (phase == kPhaseLight)
    {
        LightClusters(state, s, unit, static_cast<const InputPointRecord*>(w->m_Blocks[1].m_Data),
                      reinterpret_cast<const VisibilityPointRecord*>(s.m_Visibility + sizeof(VisibilityHeaderRecord)),
                      s.m_ClusterOffsets, s.m_ClusterPoints, s.m_ClusterArea, s.m_PointLight, s.m_Irradiance,
                      s.m_Direction, s.m_DirectionWeight);
        return;
    }
    RadSystemCoreHeader header;
    std::memcpy(&header, s.m_Core->m_Fixed, sizeof(header));
    if (phase == kPhaseBounce)
    {
        // Only a system whose lighting moved rewrites its texels.
        if (BounceClusters(state, unit, header, s.m_Core->m_Blocks[0], s.m_Irradiance, s.m_Exitance, s.m_Bounced,
                           s.m_PreviousExitance, s.m_Albedo != nullptr ? s.m_Albedo->GetValues() : nullptr,
                           s.m_Emission != nullptr ? s.m_Emission->GetValues() : nullptr))
            __atomic_store_n(&s.m_Changed, true, __ATOMIC_RELAXED);
        return;
    }
    IGpuTexture* direction = s.m_Solution->GetTexture(1);
    WriteTexels(state, s, unit, header.outputWidth, static_cast<const TexelClusterRecord*>(s.m_Core->m_Blocks[1].m_Data),
                s.m_Bounced, s.m_Direction, s.m_DirectionWeight, s.m_Solution->GetTexture(0)->GetUpdater(),
                direction != nullptr ? direction->GetUpdater() : nullptr, s.m_DirectionTexture, header.outputHeight);
}

void SolverAccess::FinishPass(SolverState& state)
{
    for (int32_t i = 0; i < state.m_Systems.Size(); ++i)
    {
        CpuSystem& s = *state.m_Systems[i];
        if (s.m_ForcedUpdateCount > 0)
            --s.m_ForcedUpdateCount;
        s.m_Changed = false;
        s.m_Solved = true;
    }
    if (state.m_RefreshPasses > 0)
        --state.m_RefreshPasses;
}

void SolverAccess::ProjectEnvironment(int32_t faceSize, const float* texels, float sh[27])
{
    for (int k = 0; k < 27; ++k)
        sh[k] = 0.0f;
    const float step = 2.0f / static_cast<float>(faceSize);
    for (int face = 0; face < 6; ++face)
        for (int32_t y = 0; y < faceSize; ++y)
            for (int32_t x = 0; x < faceSize; ++x)
            {
                const float u = (static_cast<float>(x) + 0.5f) * step - 1.0f;
                const float v = (static_cast<float>(y) + 0.5f) * step - 1.0f;
                float d[3];
                switch (face)
                {
                case 0: d[0] = 1.0f; d[1] = -v; d[2] = -u; break;
                case 1: d[0] = -1.0f; d[1] = -v; d[2] = u; break;
                case 2: d[0] = u; d[1] = 1.0f; d[2] = v; break;
                case 3: d[0] = u; d[1] = -1.0f; d[2] = -v; break;
                case 4: d[0] = u; d[1] = -v; d[2] = 1.0f; break;
                default: d[0] = -u; d[1] = -v; d[2] = -1.0f; break;
                }
                const float len2 = 1.0f + u * u + v * v;
                const float len = std::sqrt(len2);
                // The solid angle a texel of the unit cube subtends.
                const float solidAngle = step * step / (len2 * len);
                for (int k = 0; k < 3; ++k)
                    d[k] /= len;
                float basis[9];
                EvaluateSHBasis(d, basis);
                const float* texel = texels + ((static_cast<size_t>(face) * static_cast<size_t>(faceSize) + static_cast<size_t>(y)) *
                                                   static_cast<size_t>(faceSize) + static_cast<size_t>(x)) * 4;
                for (int c = 0; c < 3; ++c)
                    for (int k = 0; k < 9; ++k)
                        sh[c * 9 + k] += texel[c] * basis[k] * solidAngle;
            }
}

bool CpuSystem::GetLitPoint(int32_t index, float colour[3]) const
{
    if (m_PointLight == nullptr || index < 0 || index >= m_PointCount)
        return false;
    std::memcpy(colour, m_PointLight + static_cast<size_t>(index) * 3, sizeof(float) * 3);
    return true;
}

bool ExecuteTask(void* workItem, void*)
{
    PassWork* work = static_cast<PassWork*>(workItem);
    const int32_t index = work->m_NextUnit.fetch_add(1, std::memory_order_relaxed);
    if (index >= work->m_UnitCount)
        return false;
    SolverAccess::RunUnit(*work->m_State, work->m_Phase, work->m_Units[index]);
    return true;
}
} // namespace GIKit
