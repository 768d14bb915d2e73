#pragma once
// LightProbes (class 258): a scene's baked light probes: their positions, the tetrahedralization
// between them (inner tetrahedra and open outer cells past the hull), the baked lighting and baked
// occlusion of every probe, and the probe sets (runs of probes of one baked group, by hash). The
// scene's LightmapSettings references it. Render-node fills and proxy volumes search its cells
// (LightProbeData::FindTetrahedron) and blend its coefficients through a LightProbeContext; the GI
// runtime rebuilds its probe-set table and installs real-time coefficients.
//
// Every change of the data runs the engine's light-probes-changed list, so dependent caches
// rebuild. Changes happen on the main thread (a read transfer on the loading thread); render jobs
// read the arrays meanwhile only through the context, which is why swapping the real-time array
// waits for the device's render jobs.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Camera/Lighting/ProbeSetTetrahedralization.h"
#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <utility>

// The baked occlusion of one probe by one baked light.
struct LightProbeOcclusion
{
    int32_t m_BakedLightIndex = -2;
    float m_Occlusion = 1.0f;
};

struct ProbeSetIndex
{
    Hash128 m_Hash;
    // The set's first probe and its number of probes.
    int32_t m_Offset;
    int32_t m_Size;
};

// A vector of (key, value) pairs kept in ascending key order, searched by lower bound.
template<class Value>
using SortedHashVector = dynamic_array<std::pair<Hash128, Value>>;

// Positions, tetrahedralization and probe sets; none of the relations between them is checked on
// load, so the search and every reader test indices against the arrays they index.
struct LightProbeData
{
    LightProbeData();

    ProbeSetTetrahedralization m_Tetrahedralization;
    dynamic_array<ProbeSetIndex> m_ProbeSets;
    dynamic_array<Vector3f> m_Positions;
    // Probe sets outside the tetrahedralization: hash to index into m_ProbeSets.
    SortedHashVector<int32_t> m_NonTetrahedralizedProbeSetIndexMap;

    int32_t GetProbeCount() const { return static_cast<int32_t>(m_Positions.size()); }
    // False for an index not below the probe count; else *position points at it.
    bool GetProbePosition(uint32_t index, const Vector3f** position) const;
    // Frees the four arrays; the map is kept.
    void ClearArrays();

    // Walks from the hint's cell across the face opposite its smallest weight until every weight
    // is non-negative, a two-cell alternation starts, or every cell was tried; the hint comes back
    // as the cell the weights belong to. An invalid hint starts at cell 0; with no cells the hint
    // becomes 0 and nothing else is written. A neighbour, corner or hull-ray index outside its
    // array ends the walk at the current cell with zero weights. t is written only by outer cells.
    void FindTetrahedron(const Vector3f& position, int32_t& hint, float weights[4], float& t) const;
    // The weights of the position in the outer cell (whose corners 0-2 and their hull rays the
    // caller checked), fourth weight 0; (0, 0, 0, -1) on the hull's inner side.
    void GetOuterCellWeights(const Vector3f& position, const Tetrahedron& cell, float weights[4], float& t) const;
};

// The real roots of t^3 + c2 t^2 + c1 t + c0 in double precision: returns 1 or 3.
int SolveCubic(double c2, double c1, double c0, double roots[3]);

class LightProbes : public NamedObject
{
public:
    LightProbes(MemoryLabel label, ObjectCreationMode mode);
    ~LightProbes() override;
    const ClassRecord* GetClassRecord() const override;
    static void InstallClassHooks();
    DECLARE_OBJECT_SERIALIZE();

    const LightProbeData& GetData() const { return m_Data; }
    const dynamic_array<SphericalHarmonicsL2>& GetBakedCoefficients() const { return m_BakedCoefficients; }
    const dynamic_array<LightProbeOcclusion>& GetBakedLightOcclusion() const { return m_BakedLightOcclusion; }
    // Null while the GI runtime has installed none.
    const dynamic_array<SphericalHarmonicsL2>* GetRealtimeCoefficients() const { return m_RealtimeCoefficients; }

    // Copies the data unless it is this asset's own, then sizes the baked arrays to the probe
    // count, zeroes the coefficients, notifies and resets the occlusion.
    void SetData(const LightProbeData& data);
    // n is not compared with the probe count (the script binding checks it). Notifies.
    void SetBakedCoefficients(const SphericalHarmonicsL2* coefficients, int32_t count);
    void ClearBakedCoefficients();
    // Neither notifies.
    void SetBakedOcclusion(const LightProbeOcclusion* occlusion, int32_t count);
    void ResetBakedOcclusion();
    // Ignored (no wait, no notice) unless the array's size, 0 for null, is the probe count; else
    // waits for the device's render jobs, which read through the old pointer, installs it
    // (not owned) and notifies.
    void SetRealtimeCoefficients(const dynamic_array<SphericalHarmonicsL2>* coefficients);

    // The probe-set table is built only on request: lookups find nothing before.
    void RebuildProbeSetTable();
    // The first set with the hash in the table, -1 when absent.
    int32_t GetProbeSetOffset(const Hash128& hash) const;
    // (offset, size) of the set the map names; (-1, 0) when absent or when the stored value is
    // not an index of m_ProbeSets.
    std::pair<int32_t, int32_t> GetNonTetrahedralizedProbeSet(const Hash128& hash) const;

    LightProbeData m_Data;

private:
    SortedHashVector<ProbeSetIndex> m_ProbeSetTable;
    dynamic_array<SphericalHarmonicsL2> m_BakedCoefficients;
    dynamic_array<LightProbeOcclusion> m_BakedLightOcclusion;
    const dynamic_array<SphericalHarmonicsL2>* m_RealtimeCoefficients;
};

// The asset of the current lightmap settings; null without settings or reference.
LightProbes* GetLightProbes();
