#include "Runtime/Camera/Lighting/LightProbes.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Camera/Lighting/SphericalHarmonicsTransfer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ProbeGeometry.h"
#include "Runtime/Math/Matrix3x4.h"
#include "Runtime/Serialize/ProbeDataStreams.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// A stored "staticvector" of one element: the value is written with count 1, and a read takes the
// first stored element (surplus ones are passed over, a count of 0 keeps the value).
template<class T>
struct StaticVectorField
{
    dynamic_array<T>* elements;
};

// A sorted hash vector stored as a "map" of "pair" elements.
template<class Value>
struct StoredHashMap
{
    SortedHashVector<Value>* pairs;
};

// "indices[0]" .. "neighbors[3]".
const char* const kTetrahedronFieldNames[8] = {"indices[0]",   "indices[1]",   "indices[2]",   "indices[3]",
                                               "neighbors[0]", "neighbors[1]", "neighbors[2]", "neighbors[3]"};
// Row by row: the first digit is the row.
const char* const kMatrixFieldNames[12] = {"e00", "e01", "e02", "e03", "e10", "e11",
                                           "e12", "e13", "e20", "e21", "e22", "e23"};

template<class T, class TransferFunction>
void TransferStaticVector(T& value, const char* name, TransferFunction& transfer)
{
    // The single slot is the caller's value, wrapped: a stored count above 1 moves the read into
    // storage of its own (bounded by the bytes that remain), and only the first element is kept.
    T slot = value;
    dynamic_array<T> elements(kMemTempAlloc);
    elements.assign_external(&slot, TransferFunction::kIsReading ? 0 : 1, 1);
    StaticVectorField<T> field{&elements};
    transfer.Transfer(field, name);
    if constexpr (TransferFunction::kIsReading)
    {
        if (!elements.empty())
            value = elements[0];
    }
}

template<class Value>
bool HashKeyLess(const std::pair<Hash128, Value>& a, const std::pair<Hash128, Value>& b)
{
    return a.first < b.first;
}

// The first pair whose key is the hash, or null.
template<class Value>
const std::pair<Hash128, Value>* FindFirstHash(const SortedHashVector<Value>& pairs, const Hash128& hash)
{
    const std::pair<Hash128, Value>* end = pairs.data() + pairs.size();
    const std::pair<Hash128, Value>* found =
        std::lower_bound(pairs.data(), end, hash, [](const std::pair<Hash128, Value>& entry, const Hash128& key) {
            return entry.first < key;
        });
    return found != end && !(hash < found->first) ? found : nullptr;
}

template<class T>
void CopyProbeArray(const dynamic_array<T>& source, dynamic_array<T>& destination)
{
    // The destination keeps its label; capacity grows to exactly the new size when short.
    if (destination.capacity() < source.size())
        destination.reserve(source.size());
    destination.assign(source.begin(), source.end());
}

// The corner with the smallest weight; ties go to the later corner.
int SmallestWeightCorner(const float w[4])
{
    if (w[0] < w[1] && w[0] < w[2] && w[0] < w[3])
        return 0;
    if (w[1] < w[2] && w[1] < w[3])
        return 1;
    if (w[2] < w[3])
        return 2;
    return 3;
}

void ZeroCornerWeights(float weights[4])
{
    for (int k = 0; k < 4; ++k)
        weights[k] = 0.0f;
}

// t for a quadratic outer cell, in single precision.
float SolveOuterQuadratic(float c2, float c1, float c0)
{
    if (std::fabs(c2) < 1e-5f)
        return std::fabs(c1) > 1e-5f ? -c0 / c1 : 0.0f;
    const float discriminant = c1 * c1 - 4.0f * c2 * c0;
    if (discriminant < 0.0f)
        return 0.0f;
    return (sqrtf(discriminant) - c1) * (0.5f / c2);
}

// t for a cubic outer cell: the one real root, else the smallest non-negative of three, else the
// largest.
float SolveOuterCubic(float c2, float c1, float c0)
{
    double roots[3];
    if (SolveCubic(c2, c1, c0, roots) == 1)
        return static_cast<float>(roots[0]);
    double smallestNonNegative = 0.0;
    bool found = false;
    double largest = roots[0];
    for (double root : roots)
    {
        if (root >= 0.0 && (!found || root < smallestNonNegative))
        {
            smallestNonNegative = root;
            found = true;
        }
        largest = std::max(largest, root);
    }
    return static_cast<float>(found ? smallestNonNegative : largest);
}
} // namespace

template<class T>
struct SerializeTraits<StaticVectorField<T>>
{
    static const char* GetTypeName() { return "staticvector"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 4;

    template<class TransferFunction>
    static void Transfer(StaticVectorField<T>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(*data.elements);
    }
};

template<class Value>
struct SerializeTraits<StoredHashMap<Value>>
{
    static const char* GetTypeName() { return "map"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 4;

    template<class TransferFunction>
    static void Transfer(StoredHashMap<Value>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(*data.pairs);
    }
};

template<>
struct SerializeTraits<Matrix3x4f>
{
    static const char* GetTypeName() { return "Matrix3x4f"; }
    static constexpr bool kIsBasicType = false;
    // Stored row by row, held column by column.
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 48;

    template<class TransferFunction>
    static void Transfer(Matrix3x4f& data, TransferFunction& transfer)
    {
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(data.Get(row, column), kMatrixFieldNames[row * 4 + column]);
    }
};

template<>
struct SerializeTraits<Tetrahedron>
{
    static const char* GetTypeName() { return "Tetrahedron"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 80;

    template<class TransferFunction>
    static void Transfer(Tetrahedron& data, TransferFunction& transfer)
    {
        for (int k = 0; k < 4; ++k)
            transfer.Transfer(data.indices[k], kTetrahedronFieldNames[k]);
        for (int k = 0; k < 4; ++k)
            transfer.Transfer(data.neighbors[k], kTetrahedronFieldNames[4 + k]);
        transfer.Transfer(data.matrix, "matrix");
    }
};

template<>
struct SerializeTraits<ProbeSetIndex>
{
    static const char* GetTypeName() { return "ProbeSetIndex"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 24;

    template<class TransferFunction>
    static void Transfer(ProbeSetIndex& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Hash, "m_Hash");
        transfer.Transfer(data.m_Offset, "m_Offset");
        transfer.Transfer(data.m_Size, "m_Size");
    }
};

template<>
struct SerializeTraits<LightProbeOcclusion>
{
    static const char* GetTypeName() { return "LightProbeOcclusion"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 8;

    template<class TransferFunction>
    static void Transfer(LightProbeOcclusion& data, TransferFunction& transfer)
    {
        TransferStaticVector(data.m_BakedLightIndex, "m_BakedLightIndex", transfer);
        TransferStaticVector(data.m_Occlusion, "m_Occlusion", transfer);
    }
};

template<>
struct SerializeTraits<ProbeSetTetrahedralization>
{
    static const char* GetTypeName() { return "ProbeSetTetrahedralization"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 8;

    template<class TransferFunction>
    static void Transfer(ProbeSetTetrahedralization& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Tetrahedra, "m_Tetrahedra");
        transfer.Transfer(data.m_HullRays, "m_HullRays");
    }
};

template<>
struct SerializeTraits<LightProbeData>
{
    static const char* GetTypeName() { return "LightProbeData"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 20;

    template<class TransferFunction>
    static void Transfer(LightProbeData& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Tetrahedralization, "m_Tetrahedralization");
        transfer.Transfer(data.m_ProbeSets, "m_ProbeSets");
        transfer.Transfer(data.m_Positions, "m_Positions");
        StoredHashMap<int32_t> map{&data.m_NonTetrahedralizedProbeSetIndexMap};
        transfer.Transfer(map, "m_NonTetrahedralizedProbeSetIndexMap");
        if constexpr (TransferFunction::kIsReading)
        {
            // Lookups are binary searches: a map stored out of order is put in order rather than
            // searched wrongly.
            SortedHashVector<int32_t>& pairs = data.m_NonTetrahedralizedProbeSetIndexMap;
            std::stable_sort(pairs.begin(), pairs.end(), HashKeyLess<int32_t>);
        }
    }
};

// ---- LightProbeData ----

LightProbeData::LightProbeData()
    : m_ProbeSets(kMemGI), m_Positions(kMemGI), m_NonTetrahedralizedProbeSetIndexMap(kMemGI)
{
    m_Tetrahedralization.m_Tetrahedra.set_memory_label(kMemDynamicArray);
    m_Tetrahedralization.m_HullRays.set_memory_label(kMemDynamicArray);
}

bool LightProbeData::GetProbePosition(uint32_t index, const Vector3f** position) const
{
    if (index >= m_Positions.size())
        return false;
    *position = &m_Positions[index];
    return true;
}

void LightProbeData::ClearArrays()
{
    m_Tetrahedralization.Clear();
    m_ProbeSets.free_memory();
    m_Positions.free_memory();
}

void LightProbeData::FindTetrahedron(const Vector3f& position, int32_t& hint, float weights[4], float& t) const
{
    const uint32_t cellCount = static_cast<uint32_t>(m_Tetrahedralization.m_Tetrahedra.size());
    if (hint < 0 || static_cast<uint32_t>(hint) >= cellCount)
        hint = 0;
    if (cellCount == 0)
        return;
    const uint32_t probeCount = static_cast<uint32_t>(m_Positions.size());
    const uint32_t rayCount = static_cast<uint32_t>(m_Tetrahedralization.m_HullRays.size());
    int32_t previous = -1;
    int32_t beforePrevious = -1;
    for (uint32_t pass = 0; pass < cellCount; ++pass)
    {
        const int32_t current = hint;
        const Tetrahedron& cell = m_Tetrahedralization.m_Tetrahedra[current];
        const bool outer = cell.indices[3] < 0;
        // Stored data is never checked: a corner that is no probe, or an outer corner without a
        // hull ray, ends the walk here with nothing to blend.
        const int corners = outer ? 3 : 4;
        for (int k = 0; k < corners; ++k)
        {
            const uint32_t probe = static_cast<uint32_t>(cell.indices[k]);
            if (probe >= probeCount || (outer && probe >= rayCount))
            {
                ZeroCornerWeights(weights);
                return;
            }
        }
        if (outer)
            GetOuterCellWeights(position, cell, weights, t);
        else
        {
            const Vector3f d = position - m_Positions[cell.indices[3]];
            const Matrix3x4f& m = cell.matrix;
            weights[0] = m.Get(0, 0) * d.x + m.Get(0, 1) * d.y + m.Get(0, 2) * d.z;
            weights[1] = m.Get(1, 0) * d.x + m.Get(1, 1) * d.y + m.Get(1, 2) * d.z;
            weights[2] = m.Get(2, 0) * d.x + m.Get(2, 1) * d.y + m.Get(2, 2) * d.z;
            weights[3] = 1.0f - weights[0] - weights[1] - weights[2];
        }
        if (weights[0] >= 0.0f && weights[1] >= 0.0f && weights[2] >= 0.0f && weights[3] >= 0.0f)
            return;
        if (current == beforePrevious)
            return;
        const int32_t next = cell.neighbors[SmallestWeightCorner(weights)];
        if (next < 0 || static_cast<uint32_t>(next) >= cellCount)
        {
            ZeroCornerWeights(weights);
            return;
        }
        // The last pass keeps the hint on the cell its weights belong to.
        if (pass + 1 == cellCount)
            return;
        hint = next;
        beforePrevious = previous;
        previous = current;
    }
}

void LightProbeData::GetOuterCellWeights(const Vector3f& position, const Tetrahedron& cell, float weights[4],
                                         float& t) const
{
    const Vector3f& v0 = m_Positions[cell.indices[0]];
    const Vector3f& v1 = m_Positions[cell.indices[1]];
    const Vector3f& v2 = m_Positions[cell.indices[2]];
    const float side = Dot(Cross(v2 - v0, v1 - v0), position - v0);
    if (side < 0.0f)
    {
        weights[0] = 0.0f;
        weights[1] = 0.0f;
        weights[2] = 0.0f;
        weights[3] = -1.0f;
        t = side;
        return;
    }
    const Matrix3x4f& m = cell.matrix;
    const float c2 = m.Get(0, 0) * position.x + m.Get(0, 1) * position.y + m.Get(0, 2) * position.z + m.Get(0, 3);
    const float c1 = m.Get(1, 0) * position.x + m.Get(1, 1) * position.y + m.Get(1, 2) * position.z + m.Get(1, 3);
    const float c0 = m.Get(2, 0) * position.x + m.Get(2, 1) * position.y + m.Get(2, 2) * position.z + m.Get(2, 3);
    const float parameter = cell.indices[3] == -1 ? SolveOuterCubic(c2, c1, c0) : SolveOuterQuadratic(c2, c1, c0);
    t = parameter;
    const dynamic_array<Vector3f>& rays = m_Tetrahedralization.m_HullRays;
    const Vector3f triangle[3] = {v0 + parameter * rays[cell.indices[0]], v1 + parameter * rays[cell.indices[1]],
                                  v2 + parameter * rays[cell.indices[2]]};
    const Vector3f barycentric = ComputeTriangleBarycentrics(triangle, position);
    weights[0] = barycentric.x;
    weights[1] = barycentric.y;
    weights[2] = barycentric.z;
    weights[3] = 0.0f;
}

int SolveCubic(double c2, double c1, double c0, double roots[3])
{
    const double third = 0.3333333333333333;
    const double a = c2 * third;
    const double q = a * a * a - a * c1 * 0.5 + 0.5 * c0;
    const double p = c1 * third - a * a;
    const double discriminant = q * q + p * p * p;
    if (discriminant > 0.0)
    {
        const double s = std::sqrt(discriminant) - q;
        const double e = s > 0.0 ? std::pow(s, third) : -std::pow(-s, third);
        roots[0] = e - p / e - a;
        return 1;
    }
    const double r = std::sqrt(-p * p * p);
    const double theta = std::acos(-q / r);
    const double m = std::pow(r, third);
    const double f = m - p / m;
    // 2 pi and 4 pi as the single-precision constants they were computed from.
    roots[0] = std::cos(theta * third) * f - a;
    roots[1] = std::cos((theta + 6.2831854820251465) * third) * f - a;
    roots[2] = std::cos((theta + 12.566370964050293) * third) * f - a;
    return 3;
}

// ---- LightProbes ----

LightProbes::LightProbes(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_ProbeSetTable(kMemNewDelete), m_BakedCoefficients(kMemDynamicArray),
      m_BakedLightOcclusion(kMemDynamicArray), m_RealtimeCoefficients(nullptr)
{
}

LightProbes::~LightProbes() {}

const ClassRecord* LightProbes::GetClassRecord() const
{
    return &g_LightProbesClassRecord;
}

void LightProbes::InstallClassHooks()
{
    InstallCoreClassHooks(g_LightProbesClassRecord, CoreClassHooks{&ObjectFactory<LightProbes>, nullptr, nullptr, nullptr});
}

template<class TransferFunction>
void LightProbes::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_Data, "m_Data");
    transfer.Transfer(m_BakedCoefficients, "m_BakedCoefficients");
    transfer.Transfer(m_BakedLightOcclusion, "m_BakedLightOcclusion");
    // Every kind announces, the type-tree generation and the write included.
    RunLightProbesChangedCallbacks();
}

IMPLEMENT_OBJECT_SERIALIZE(LightProbes);

void LightProbes::SetData(const LightProbeData& data)
{
    if (&data != &m_Data)
    {
        CopyProbeArray(data.m_Tetrahedralization.m_Tetrahedra, m_Data.m_Tetrahedralization.m_Tetrahedra);
        CopyProbeArray(data.m_Tetrahedralization.m_HullRays, m_Data.m_Tetrahedralization.m_HullRays);
        CopyProbeArray(data.m_ProbeSets, m_Data.m_ProbeSets);
        CopyProbeArray(data.m_Positions, m_Data.m_Positions);
        CopyProbeArray(data.m_NonTetrahedralizedProbeSetIndexMap, m_Data.m_NonTetrahedralizedProbeSetIndexMap);
    }
    const size_t probeCount = m_Data.m_Positions.size();
    m_BakedCoefficients.resize_uninitialized(probeCount);
    m_BakedLightOcclusion.resize_uninitialized(probeCount);
    for (SphericalHarmonicsL2& coefficients : m_BakedCoefficients)
        coefficients.SetZero();
    RunLightProbesChangedCallbacks();
    ResetBakedOcclusion();
}

void LightProbes::SetBakedCoefficients(const SphericalHarmonicsL2* coefficients, int32_t count)
{
    const size_t size = count > 0 ? static_cast<size_t>(count) : 0;
    if (m_BakedCoefficients.capacity() < size)
        m_BakedCoefficients.reserve(size);
    m_BakedCoefficients.resize_uninitialized(size);
    if (size != 0)
        std::memcpy(static_cast<void*>(m_BakedCoefficients.data()), coefficients, size * sizeof(SphericalHarmonicsL2));
    RunLightProbesChangedCallbacks();
}

void LightProbes::ClearBakedCoefficients()
{
    for (SphericalHarmonicsL2& coefficients : m_BakedCoefficients)
        coefficients.SetZero();
    RunLightProbesChangedCallbacks();
}

void LightProbes::SetBakedOcclusion(const LightProbeOcclusion* occlusion, int32_t count)
{
    const size_t size = count > 0 ? static_cast<size_t>(count) : 0;
    m_BakedLightOcclusion.assign(occlusion, occlusion + size);
}

void LightProbes::ResetBakedOcclusion()
{
    for (LightProbeOcclusion& entry : m_BakedLightOcclusion)
        entry = LightProbeOcclusion();
}

void LightProbes::SetRealtimeCoefficients(const dynamic_array<SphericalHarmonicsL2>* coefficients)
{
    const size_t size = coefficients != nullptr ? coefficients->size() : 0;
    if (size != m_Data.m_Positions.size())
        return;
    if (GfxDevice* device = GetGfxDevice())
        device->SyncRenderJobs();
    m_RealtimeCoefficients = coefficients;
    RunLightProbesChangedCallbacks();
}

void LightProbes::RebuildProbeSetTable()
{
    m_ProbeSetTable.clear();
    for (const ProbeSetIndex& set : m_Data.m_ProbeSets)
        m_ProbeSetTable.push_back(std::make_pair(set.m_Hash, set));
    std::sort(m_ProbeSetTable.begin(), m_ProbeSetTable.end(), HashKeyLess<ProbeSetIndex>);
}

int32_t LightProbes::GetProbeSetOffset(const Hash128& hash) const
{
    const std::pair<Hash128, ProbeSetIndex>* found = FindFirstHash(m_ProbeSetTable, hash);
    return found != nullptr ? found->second.m_Offset : -1;
}

std::pair<int32_t, int32_t> LightProbes::GetNonTetrahedralizedProbeSet(const Hash128& hash) const
{
    const std::pair<Hash128, int32_t>* found = FindFirstHash(m_Data.m_NonTetrahedralizedProbeSetIndexMap, hash);
    if (found == nullptr || static_cast<uint32_t>(found->second) >= m_Data.m_ProbeSets.size())
        return std::make_pair(-1, 0);
    const ProbeSetIndex& set = m_Data.m_ProbeSets[found->second];
    return std::make_pair(set.m_Offset, set.m_Size);
}
