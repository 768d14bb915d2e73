#include "Runtime/Terrain/Heightmap.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainMessages.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <type_traits>

namespace
{
constinit TerrainColliderShapeRebuild g_ColliderShapeRebuild = nullptr;

// The single-precision constant nearest 1 / 32766: block reads multiply by it.
const float kSampleToNormalised = 1.0f / 32766.0f;
const int kMaxLevels = 11;
const float kConvexEdgeThreshold = 4.0f;
const uint8_t kTessellationMaterial = 0x80;

inline int Clamp(int value, int low, int high)
{
    return value < low ? low : (value > high ? high : value);
}

inline int PatchesPerSide(const Heightmap& heightmap, int level)
{
    return 1 << (heightmap.m_Levels - level);
}

// offset(L): the patches of the finer levels before level L.
inline int LevelOffset(const Heightmap& heightmap, int level)
{
    int offset = 0;
    for (int k = 0; k < level; ++k)
    {
        const int n = PatchesPerSide(heightmap, k);
        offset += n * n;
    }
    return offset;
}

inline int PatchTableSize(const Heightmap& heightmap)
{
    return LevelOffset(heightmap, heightmap.m_Levels) + 1;
}

inline int Sample(const Heightmap& heightmap, int x, int z)
{
    return heightmap.m_Heights[static_cast<size_t>(x) * static_cast<size_t>(heightmap.m_Height) + static_cast<size_t>(z)];
}

inline float ClampedHeight(const Heightmap& heightmap, int x, int z)
{
    x = Clamp(x, 0, heightmap.m_Width - 1);
    z = Clamp(z, 0, heightmap.m_Height - 1);
    return static_cast<float>(Sample(heightmap, x, z)) * heightmap.m_Scale.y / 32766.0f;
}

// The patch tables and samples agree with the levels: the recomputations only run on such maps.
bool PatchTablesFit(const Heightmap& heightmap)
{
    if (heightmap.m_Levels < 1 || heightmap.m_Levels > kMaxLevels)
        return false;
    const int resolution = 16 * (1 << heightmap.m_Levels) + 1;
    if (heightmap.m_Width != resolution || heightmap.m_Height != resolution)
        return false;
    if (heightmap.m_Heights.size() != static_cast<size_t>(resolution) * static_cast<size_t>(resolution))
        return false;
    const size_t patches = static_cast<size_t>(PatchTableSize(heightmap));
    return heightmap.m_PrecomputedError.size() == patches && heightmap.m_MinMaxPatchHeights.size() == 2 * patches;
}

// The Sobel normal over any height lookup h(i, k) in world units.
template<class HeightAt>
Vector3f SobelNormal(const Heightmap& heightmap, int x, int z, const HeightAt& h)
{
    const float dx = (h(x + 1, z - 1) + 2.0f * h(x + 1, z) + h(x + 1, z + 1) - h(x - 1, z - 1) - 2.0f * h(x - 1, z) -
                      h(x - 1, z + 1)) /
                     heightmap.m_Scale.x;
    const float dz = (h(x - 1, z + 1) + 2.0f * h(x, z + 1) + h(x + 1, z + 1) - h(x - 1, z - 1) - 2.0f * h(x, z - 1) -
                      h(x + 1, z - 1)) /
                     heightmap.m_Scale.z;
    return Normalize(Vector3f(-dx, 8.0f, -dz));
}

// The description of the whole map in a sample buffer of the temporary allocator; null (logged)
// when the buffer cannot be had. The caller frees the buffer.
PhysicsHeightFieldSample* BuildPhysicsDescription(const Heightmap& heightmap, PhysicsHeightFieldDescription& description)
{
    // Stored data may disagree with itself: a field padded or cut to fit would collide with ground
    // that is not there.
    if (heightmap.m_Width < 2 || heightmap.m_Height < 2 ||
        heightmap.m_Heights.size() != static_cast<size_t>(heightmap.m_Width) * static_cast<size_t>(heightmap.m_Height))
    {
        LogTerrainError(heightmap.m_Owner != nullptr ? heightmap.m_Owner->GetInstanceID() : 0,
                        TerrainMessages::kHeightmapUnfitForPhysics, heightmap.m_Width, heightmap.m_Height,
                        static_cast<long long>(heightmap.m_Heights.size()));
        return nullptr;
    }
    const uint64_t count = static_cast<uint64_t>(heightmap.m_Width > 0 ? heightmap.m_Width : 0) *
                           static_cast<uint64_t>(heightmap.m_Height > 0 ? heightmap.m_Height : 0);
    const uint64_t bytes = count * sizeof(PhysicsHeightFieldSample);
    PhysicsHeightFieldSample* samples =
        count == 0 || bytes > SIZE_MAX
            ? nullptr
            : static_cast<PhysicsHeightFieldSample*>(ZANTH_MALLOC_ALIGNED(kMemTempAlloc, static_cast<size_t>(bytes), 16));
    if (samples == nullptr)
    {
        LogTerrainError(heightmap.m_Owner != nullptr ? heightmap.m_Owner->GetInstanceID() : 0,
                        TerrainMessages::kInsufficientPhysicsMemory, static_cast<long long>(bytes));
        return nullptr;
    }
    const size_t stored = heightmap.m_Heights.size();
    for (size_t i = 0; i < count; ++i)
    {
        samples[i].height = i < stored ? heightmap.m_Heights[i] : 0;
        samples[i].materialIndex0 = kTessellationMaterial;
        samples[i].materialIndex1 = 0;
    }
    description.rows = heightmap.m_Width;
    description.columns = heightmap.m_Height;
    description.format = kPhysicsHeightFieldFormatS16TM;
    description.sampleStride = sizeof(PhysicsHeightFieldSample);
    description.samples = samples;
    description.thickness = -heightmap.m_Thickness;
    description.convexEdgeThreshold = kConvexEdgeThreshold;
    description.flags = 0;
    return samples;
}

void ReleasePhysicsHeightfield(Heightmap& heightmap)
{
    if (heightmap.m_PhysicsHeightfield == nullptr)
        return;
    if (PhysicsInterface* physics = GetPhysicsInterface())
        physics->ReleaseKitObject(heightmap.m_PhysicsHeightfield);
    heightmap.m_PhysicsHeightfield = nullptr;
}

void CreatePhysicsHeightfield(Heightmap& heightmap)
{
    PhysicsInterface* physics = GetPhysicsInterface();
    if (physics == nullptr)
        return;
    ReleasePhysicsHeightfield(heightmap);
    PhysicsHeightFieldDescription description;
    PhysicsHeightFieldSample* samples = BuildPhysicsDescription(heightmap, description);
    if (samples == nullptr)
        return;
    heightmap.m_PhysicsHeightfield = physics->CreateKitHeightField(description);
    ZANTH_FREE(kMemTempAlloc, samples);
}

void RecreatePhysicsHeightfield(Heightmap& heightmap)
{
    if (heightmap.m_PhysicsHeightfield != nullptr)
        CreatePhysicsHeightfield(heightmap);
}

void NotifyHeightmapOwner(Heightmap& heightmap, int flags)
{
    if (heightmap.m_Owner != nullptr)
        TerrainDataNotifyUsers(*heightmap.m_Owner, flags);
}

void RecomputePatch(Heightmap& heightmap, int px, int pz, int level, bool delay)
{
    const int index = HeightmapGetPatchIndex(heightmap, px, pz, level);
    if (delay)
        heightmap.m_PrecomputedError[index] = std::numeric_limits<float>::infinity();
    else
        heightmap.m_PrecomputedError[index] = level == 0 ? 0.0f : HeightmapComputeMaximumHeightError(heightmap, px, pz, level);
    HeightmapUpdatePatchMinMax(heightmap, px, pz, level);
}

// Zero samples and tables for the levels (1..11).
void ResetToLevels(Heightmap& heightmap, int levels)
{
    heightmap.m_Levels = levels;
    heightmap.m_Width = heightmap.m_Height = 16 * (1 << levels) + 1;
    const size_t count = static_cast<size_t>(heightmap.m_Width) * static_cast<size_t>(heightmap.m_Height);
    heightmap.m_Heights.free_memory();
    heightmap.m_Heights.resize(count, int16_t(0));
    const size_t patches = static_cast<size_t>(PatchTableSize(heightmap));
    heightmap.m_PrecomputedError.free_memory();
    heightmap.m_PrecomputedError.resize(patches, 0.0f);
    heightmap.m_MinMaxPatchHeights.free_memory();
    heightmap.m_MinMaxPatchHeights.resize(2 * patches, 0.0f);
}
} // namespace

void SetTerrainColliderShapeRebuild(TerrainColliderShapeRebuild rebuild)
{
    g_ColliderShapeRebuild = rebuild;
}

Heightmap::Heightmap(TerrainData* owner)
    : m_Owner(owner), m_Heights(kMemTerrain), m_PrecomputedError(kMemTerrain), m_MinMaxPatchHeights(kMemTerrain),
      m_Width(0), m_Height(0), m_Levels(0), m_Thickness(1.0f), m_Scale(1.0f, 1.0f, 1.0f), m_PhysicsHeightfield(nullptr)
{
    m_Colliders.previous = &m_Colliders;
    m_Colliders.next = &m_Colliders;
}

Heightmap::~Heightmap()
{
    TerrainColliderNode* node = m_Colliders.next;
    while (node != &m_Colliders && node != nullptr)
    {
        TerrainColliderNode* next = node->next;
        node->previous = nullptr;
        node->next = nullptr;
        node = next;
    }
    m_Colliders.previous = &m_Colliders;
    m_Colliders.next = &m_Colliders;
    ReleasePhysicsHeightfield(*this);
}

template<class TransferFunction>
void Heightmap::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Heights, "m_Heights");
    transfer.Align();
    transfer.Transfer(m_PrecomputedError, "m_PrecomputedError");
    transfer.Transfer(m_MinMaxPatchHeights, "m_MinMaxPatchHeights");
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Thickness, "m_Thickness");
    transfer.Transfer(m_Levels, "m_Levels");
    transfer.Transfer(m_Scale, "m_Scale");
    if constexpr (std::is_same<TransferFunction, SafeBinaryReader>::value)
    {
        if (transfer.IsStoredVersionAtMost(1))
            HeightmapRecomputePatches(*this, 0, 0, m_Width, m_Height, false);
    }
}

ZANTH_INSTANTIATE_TRANSFER(Heightmap);
template void Heightmap::Transfer<PPtrRemapper>(PPtrRemapper&);

Vector3f HeightmapGetSize(const Heightmap& heightmap)
{
    return Vector3f(static_cast<float>(heightmap.m_Width - 1) * heightmap.m_Scale.x, heightmap.m_Scale.y,
                    static_cast<float>(heightmap.m_Height - 1) * heightmap.m_Scale.z);
}

float HeightmapGetHeight(const Heightmap& heightmap, int x, int z)
{
    if (heightmap.m_Heights.empty())
        return 0.0f;
    return ClampedHeight(heightmap, x, z);
}

void HeightmapGetHeights(const Heightmap& heightmap, int xBase, int zBase, int countX, int countZ, float* output)
{
    const size_t count = heightmap.m_Heights.size();
    if (count == 0)
        return;
    // A block inside the grid, the one the script interface lets through, needs no clamp per sample:
    // the plain loop is several times faster on whole-grid reads.
    if (xBase >= 0 && zBase >= 0 && countX >= 0 && countZ >= 0 && int64_t(xBase) + countX <= heightmap.m_Width &&
        int64_t(zBase) + countZ <= heightmap.m_Height && size_t(heightmap.m_Width) * size_t(heightmap.m_Height) <= count)
    {
        const size_t stride = size_t(heightmap.m_Height);
        const int16_t* column = heightmap.m_Heights.data() + size_t(xBase) * stride + size_t(zBase);
        for (int j = 0; j < countZ; ++j)
        {
            float* row = output + size_t(j) * size_t(countX);
            const int16_t* sample = column + j;
            for (int i = 0; i < countX; ++i)
                row[i] = static_cast<float>(sample[size_t(i) * stride]) * kSampleToNormalised;
        }
        return;
    }
    for (int j = 0; j < countZ; ++j)
    {
        for (int i = 0; i < countX; ++i)
        {
            // A compare of unsigned values: a negative index lands on the last sample too.
            size_t index = static_cast<size_t>(static_cast<int64_t>(xBase + i) * heightmap.m_Height + zBase + j);
            if (index >= count)
                index = count - 1;
            output[static_cast<size_t>(j) * static_cast<size_t>(countX) + static_cast<size_t>(i)] =
                static_cast<float>(heightmap.m_Heights[index]) * kSampleToNormalised;
        }
    }
}

Vector3f HeightmapComputeSampleNormal(const Heightmap& heightmap, int x, int z)
{
    if (heightmap.m_Heights.empty())
        return Vector3f(0.0f, 1.0f, 0.0f);
    return SobelNormal(heightmap, x, z, [&heightmap](int i, int k) { return ClampedHeight(heightmap, i, k); });
}

Vector3f HeightmapGetInterpolatedNormal(const Heightmap& heightmap, float x, float z)
{
    const float fx = x * static_cast<float>(heightmap.m_Width - 1);
    const float fz = z * static_cast<float>(heightmap.m_Height - 1);
    const int ix = static_cast<int>(fx);
    const int iz = static_cast<int>(fz);
    const float tx = fx - static_cast<float>(ix);
    const float tz = fz - static_cast<float>(iz);
    const Vector3f bottom =
        Lerp(HeightmapComputeSampleNormal(heightmap, ix, iz), HeightmapComputeSampleNormal(heightmap, ix + 1, iz), tx);
    const Vector3f top = Lerp(HeightmapComputeSampleNormal(heightmap, ix, iz + 1),
                              HeightmapComputeSampleNormal(heightmap, ix + 1, iz + 1), tx);
    const Vector3f n = Lerp(bottom, top, tz);
    const float lengthSquared = n.x * n.x + n.y * n.y + n.z * n.z;
    return lengthSquared != 0.0f ? Normalize(n) : n;
}

float HeightmapGetSteepness(const Heightmap& heightmap, float x, float z)
{
    const Vector3f n = HeightmapGetInterpolatedNormal(heightmap, x, z);
    const float y = n.y > 1.0f ? 1.0f : (n.y < -1.0f ? -1.0f : n.y);
    return std::acos(y) * 0.5f / 3.1415927f * 360.0f;
}

int HeightmapGetAdjustedSize(int requested)
{
    const int a = requested / 17;
    uint32_t p = 0;
    if (a > 0)
    {
        uint32_t v = static_cast<uint32_t>(a) - 1;
        v |= v >> 1;
        v |= v >> 2;
        v |= v >> 4;
        v |= v >> 8;
        v |= v >> 16;
        p = v + 1;
    }
    int levels = -1;
    for (uint32_t v = p; v != 0; v >>= 1)
        ++levels;
    if (levels < 1)
        levels = 1;
    return 16 * (1 << levels) + 1;
}

int HeightmapGetPatchIndex(const Heightmap& heightmap, int px, int pz, int level)
{
    return LevelOffset(heightmap, level) + pz * PatchesPerSide(heightmap, level) + px;
}

float HeightmapGetPatchError(const Heightmap& heightmap, int px, int pz, int level)
{
    return heightmap.m_PrecomputedError[HeightmapGetPatchIndex(heightmap, px, pz, level)] * heightmap.m_Scale.y;
}

AABB HeightmapGetPatchBounds(const Heightmap& heightmap, int px, int pz, int level)
{
    const int index = HeightmapGetPatchIndex(heightmap, px, pz, level);
    const float span = static_cast<float>(16 * (1 << level));
    const float xMin = span * static_cast<float>(px) * heightmap.m_Scale.x;
    const float xMax = span * static_cast<float>(px + 1) * heightmap.m_Scale.x;
    const float zMin = span * static_cast<float>(pz) * heightmap.m_Scale.z;
    const float zMax = span * static_cast<float>(pz + 1) * heightmap.m_Scale.z;
    const float yMin = heightmap.m_MinMaxPatchHeights[2 * index] * heightmap.m_Scale.y;
    const float yMax = heightmap.m_MinMaxPatchHeights[2 * index + 1] * heightmap.m_Scale.y;
    AABB bounds;
    bounds.m_Center = Vector3f((xMin + xMax) * 0.5f, (yMin + yMax) * 0.5f, (zMin + zMax) * 0.5f);
    bounds.m_Extent = Vector3f((xMax - xMin) * 0.5f, (yMax - yMin) * 0.5f, (zMax - zMin) * 0.5f);
    if (bounds.m_Extent.y < 0.0001f)
        bounds.m_Extent.y = 0.0001f;
    return bounds;
}

float HeightmapComputeMaximumHeightError(const Heightmap& heightmap, int px, int pz, int level)
{
    struct CoarseCell
    {
        float a, b, c, d;
    };
    const int s = 1 << level;
    const float fs = static_cast<float>(s);
    const int xStart = px * 16 * s;
    const int zStart = pz * 16 * s;
    CoarseCell cells[16];
    float largest = 0.0f;
    for (int coarseRow = 0; coarseRow < 16; ++coarseRow)
    {
        // The cells of a coarse row serve its s rows, and the last row (fx = s) of the patch too.
        for (int cell = 0; cell < 16; ++cell)
        {
            const int x = xStart + coarseRow * s;
            const int z = zStart + cell * s;
            const float h00 = static_cast<float>(Sample(heightmap, x, z));
            const float h10 = static_cast<float>(Sample(heightmap, x + s, z));
            const float h01 = static_cast<float>(Sample(heightmap, x, z + s));
            const float h11 = static_cast<float>(Sample(heightmap, x + s, z + s));
            cells[cell] = CoarseCell{h00, (h10 - h00) / fs, (h01 - h00) / fs, (h11 - h01 - (h10 - h00)) / (fs * fs)};
        }
        const int lastFx = coarseRow == 15 ? s : s - 1;
        for (int fx = 0; fx <= lastFx; ++fx)
        {
            const int x = xStart + coarseRow * s + fx;
            for (int zOffset = 0; zOffset <= 16 * s; ++zOffset)
            {
                const int cell = zOffset == 16 * s ? 15 : zOffset / s;
                const int fz = zOffset == 16 * s ? s : zOffset % s;
                if (fx == 0 && fz == 0)
                    continue;
                const CoarseCell& c = cells[cell];
                const float ffx = static_cast<float>(fx);
                const float ffz = static_cast<float>(fz);
                const float value = c.a + ffx * c.b + ffz * c.c + ffx * ffz * c.d;
                const float error = std::fabs(value - static_cast<float>(Sample(heightmap, x, zStart + zOffset)));
                if (error > largest)
                    largest = error;
            }
        }
    }
    return largest / 32766.0f;
}

void HeightmapUpdatePatchMinMax(Heightmap& heightmap, int px, int pz, int level)
{
    float low;
    float high;
    if (level == 0)
    {
        int lowest = 32767;
        int highest = -32768;
        for (int x = 16 * px; x <= 16 * px + 16; ++x)
        {
            for (int z = 16 * pz; z <= 16 * pz + 16; ++z)
            {
                const int v = Sample(heightmap, x, z);
                lowest = v < lowest ? v : lowest;
                highest = v > highest ? v : highest;
            }
        }
        low = static_cast<float>(lowest) / 32766.0f;
        high = static_cast<float>(highest) / 32766.0f;
    }
    else
    {
        low = std::numeric_limits<float>::infinity();
        high = -std::numeric_limits<float>::infinity();
        for (int child = 0; child < 4; ++child)
        {
            const int index = HeightmapGetPatchIndex(heightmap, 2 * px + (child & 1), 2 * pz + (child >> 1), level - 1);
            const float childLow = heightmap.m_MinMaxPatchHeights[2 * index];
            const float childHigh = heightmap.m_MinMaxPatchHeights[2 * index + 1];
            low = childLow < low ? childLow : low;
            high = childHigh > high ? childHigh : high;
        }
    }
    const int index = HeightmapGetPatchIndex(heightmap, px, pz, level);
    heightmap.m_MinMaxPatchHeights[2 * index] = low;
    heightmap.m_MinMaxPatchHeights[2 * index + 1] = high;
}

void HeightmapRecomputePatches(Heightmap& heightmap, int xBase, int zBase, int countX, int countZ, bool delay)
{
    if (!PatchTablesFit(heightmap))
    {
        // Stored tables of the wrong size are rebuilt to the levels' size before they are filled.
        if (heightmap.m_Levels < 1 || heightmap.m_Levels > kMaxLevels)
            return;
        const int resolution = 16 * (1 << heightmap.m_Levels) + 1;
        if (heightmap.m_Width != resolution || heightmap.m_Height != resolution ||
            heightmap.m_Heights.size() != static_cast<size_t>(resolution) * static_cast<size_t>(resolution))
            return;
        const size_t patches = static_cast<size_t>(PatchTableSize(heightmap));
        heightmap.m_PrecomputedError.resize(patches, 0.0f);
        heightmap.m_MinMaxPatchHeights.resize(2 * patches, 0.0f);
    }
    const int64_t xLast = static_cast<int64_t>(xBase) + countX;
    const int64_t zLast = static_cast<int64_t>(zBase) + countZ;
    for (int level = 0; level <= heightmap.m_Levels; ++level)
    {
        const int s = 1 << level;
        const int n = PatchesPerSide(heightmap, level);
        for (int pz = 0; pz < n; ++pz)
        {
            const int64_t zMin = static_cast<int64_t>(16) * s * pz;
            if (zMin > zLast || zMin + 17 * s < zBase)
                continue;
            for (int px = 0; px < n; ++px)
            {
                const int64_t xMin = static_cast<int64_t>(16) * s * px;
                if (xMin > xLast || xMin + 17 * s < xBase)
                    continue;
                RecomputePatch(heightmap, px, pz, level, delay);
            }
        }
    }
}

void HeightmapApplyDelayedLOD(Heightmap& heightmap, dynamic_array<int>& output)
{
    output.free_memory();
    if (!PatchTablesFit(heightmap))
        return;
    for (int level = 0; level <= heightmap.m_Levels; ++level)
    {
        const int n = PatchesPerSide(heightmap, level);
        for (int pz = 0; pz < n; ++pz)
        {
            for (int px = 0; px < n; ++px)
            {
                const int index = HeightmapGetPatchIndex(heightmap, px, pz, level);
                if (!(heightmap.m_PrecomputedError[index] > FLT_MAX))
                    continue;
                RecomputePatch(heightmap, px, pz, level, false);
                output.push_back(index);
            }
        }
    }
}

void HeightmapSetHeights(Heightmap& heightmap, int xBase, int zBase, int countX, int countZ, const float* source,
                         bool delayLOD)
{
    if (countX <= 0 || countZ <= 0 || heightmap.m_Heights.empty())
        return;
    // Only the part of the block inside the grid is stored, so that no clamped index receives the
    // values of samples beyond the edge.
    const int x0 = xBase < 0 ? 0 : xBase;
    const int z0 = zBase < 0 ? 0 : zBase;
    const int x1 = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(xBase) + countX, heightmap.m_Width));
    const int z1 = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(zBase) + countZ, heightmap.m_Height));
    const size_t sampleCount = heightmap.m_Heights.size();
    if (x0 < x1 && z0 < z1)
    {
        const int rows = x1 - x0;
        const int columns = z1 - z0;
        PhysicsHeightFieldSample* samples = static_cast<PhysicsHeightFieldSample*>(
            ZANTH_MALLOC(kMemTempAlloc, static_cast<size_t>(rows) * static_cast<size_t>(columns) * sizeof(PhysicsHeightFieldSample)));
        for (int x = x0; x < x1; ++x)
        {
            for (int z = z0; z < z1; ++z)
            {
                const float value = source[static_cast<size_t>(z - zBase) * static_cast<size_t>(countX) + static_cast<size_t>(x - xBase)];
                float scaled = std::floor(value * 32766.0f + 0.5f);
                scaled = scaled < 0.0f ? 0.0f : (scaled > 32766.0f ? 32766.0f : scaled);
                if (!(scaled == scaled))
                    scaled = 0.0f;
                const int16_t v = static_cast<int16_t>(scaled);
                size_t index = static_cast<size_t>(x) * static_cast<size_t>(heightmap.m_Height) + static_cast<size_t>(z);
                if (index >= sampleCount)
                    index = sampleCount - 1;
                heightmap.m_Heights[index] = v;
                if (samples != nullptr)
                {
                    PhysicsHeightFieldSample& sample = samples[static_cast<size_t>(x - x0) * static_cast<size_t>(columns) + static_cast<size_t>(z - z0)];
                    sample.height = v;
                    sample.materialIndex0 = kTessellationMaterial;
                    sample.materialIndex1 = 0;
                }
            }
        }
        PhysicsInterface* physics = GetPhysicsInterface();
        if (heightmap.m_PhysicsHeightfield != nullptr && physics != nullptr && samples != nullptr)
        {
            PhysicsHeightFieldDescription description;
            description.rows = rows;
            description.columns = columns;
            description.format = kPhysicsHeightFieldFormatS16TM;
            description.sampleStride = sizeof(PhysicsHeightFieldSample);
            description.samples = samples;
            description.thickness = -heightmap.m_Thickness;
            description.convexEdgeThreshold = kConvexEdgeThreshold;
            description.flags = 0;
            physics->ModifyKitHeightField(*heightmap.m_PhysicsHeightfield, x0, z0, description);
            HeightmapNotifyColliders(heightmap);
        }
        ZANTH_FREE(kMemTempAlloc, samples);
        HeightmapRecomputePatches(heightmap, x0, z0, rows, columns, delayLOD);
    }
    NotifyHeightmapOwner(heightmap, delayLOD ? 4 : 1);
}

void HeightmapSetResolution(Heightmap& heightmap, int requested)
{
    const int resolution = HeightmapGetAdjustedSize(requested);
    int levels = 0;
    while ((16 << levels) + 1 < resolution)
        ++levels;
    ResetToLevels(heightmap, levels);
    RecreatePhysicsHeightfield(heightmap);
    HeightmapNotifyColliders(heightmap);
    NotifyHeightmapOwner(heightmap, 1);
}

void HeightmapSetSize(Heightmap& heightmap, const Vector3f& size)
{
    heightmap.m_Scale.x = size.x / static_cast<float>(heightmap.m_Width - 1);
    heightmap.m_Scale.y = size.y;
    heightmap.m_Scale.z = size.z / static_cast<float>(heightmap.m_Height - 1);
    RecreatePhysicsHeightfield(heightmap);
    HeightmapNotifyColliders(heightmap);
    NotifyHeightmapOwner(heightmap, 1);
}

void HeightmapSetThickness(Heightmap& heightmap, float thickness)
{
    if (thickness == heightmap.m_Thickness)
        return;
    heightmap.m_Thickness = thickness;
    RecreatePhysicsHeightfield(heightmap);
    HeightmapNotifyColliders(heightmap);
}

void HeightmapCheckConsistency(Heightmap& heightmap)
{
    if (heightmap.m_Levels < 1 || heightmap.m_Levels > kMaxLevels)
    {
        // The size is 16 x 2^levels + 1: a level count beyond these would shift past the integer.
        LogTerrainError(heightmap.m_Owner != nullptr ? heightmap.m_Owner->GetInstanceID() : 0,
                        TerrainMessages::kHeightmapLevelsOutOfRange, heightmap.m_Levels);
        ResetToLevels(heightmap, 1);
        return;
    }
    heightmap.m_Width = heightmap.m_Height = 16 * (1 << heightmap.m_Levels) + 1;
    const size_t count = static_cast<size_t>(heightmap.m_Width) * static_cast<size_t>(heightmap.m_Height);
    const size_t patches = static_cast<size_t>(PatchTableSize(heightmap));
    const bool samplesFit = heightmap.m_Heights.size() == count;
    const bool tablesFit =
        heightmap.m_PrecomputedError.size() == patches && heightmap.m_MinMaxPatchHeights.size() == 2 * patches;
    if (!samplesFit && !tablesFit)
    {
        // Heights of 0 have no error and a range of 0 in every patch: the zero tables are what the
        // recompute would give, without its walk of the whole map per level (15 s for 16385 x 16385).
        ResetToLevels(heightmap, heightmap.m_Levels);
        return;
    }
    if (!samplesFit)
    {
        heightmap.m_Heights.free_memory();
        heightmap.m_Heights.resize(count, int16_t(0));
    }
    if (!tablesFit)
    {
        heightmap.m_PrecomputedError.resize(patches, 0.0f);
        heightmap.m_MinMaxPatchHeights.resize(2 * patches, 0.0f);
        HeightmapRecomputePatches(heightmap, 0, 0, heightmap.m_Width, heightmap.m_Height, false);
    }
}

PhysicsMeshShape* HeightmapGetPhysicsHeightfield(Heightmap& heightmap)
{
    if (heightmap.m_PhysicsHeightfield == nullptr)
        CreatePhysicsHeightfield(heightmap);
    return heightmap.m_PhysicsHeightfield;
}

void HeightmapInitPhysics(Heightmap& heightmap)
{
    CreatePhysicsHeightfield(heightmap);
    HeightmapNotifyColliders(heightmap);
}

void HeightmapNotifyColliders(Heightmap& heightmap)
{
    TerrainColliderShapeRebuild rebuild = g_ColliderShapeRebuild;
    if (rebuild == nullptr)
        return;
    // The next node is taken before each call: a collider relinks itself at the front while it
    // rebuilds, and must still be visited once.
    TerrainColliderNode* node = heightmap.m_Colliders.next;
    while (node != &heightmap.m_Colliders && node != nullptr)
    {
        TerrainColliderNode* next = node->next;
        if (node->owner != nullptr)
            rebuild(*node->owner);
        node = next;
    }
}

float HeightmapGetHeightAcrossNeighbors(const Heightmap& heightmap, int x, int z, const TerrainNeighborLinks* renderer)
{
    const Heightmap* current = &heightmap;
    const TerrainNeighborLinks* links = renderer;
    // One step per axis: each follows the links of the renderer reached so far.
    auto step = [&current, &links](const TerrainNeighborLinks* TerrainNeighborLinks::*side) -> bool {
        if (links == nullptr)
            return false;
        const TerrainNeighborLinks* neighbor = links->*side;
        if (neighbor == nullptr || neighbor->m_TerrainDataID == 0)
            return false;
        Object* object = Object::FindByInstanceID(neighbor->m_TerrainDataID);
        if (object == nullptr || !object->IsDerivedFrom(g_TerrainDataClassRecord))
            return false;
        current = &static_cast<TerrainData*>(object)->m_Heightmap;
        links = neighbor;
        return true;
    };
    if (x < 0)
    {
        if (step(&TerrainNeighborLinks::m_LeftNeighbor))
            x += current->m_Width - 1;
    }
    else if (x >= current->m_Width)
    {
        const int width = current->m_Width;
        if (step(&TerrainNeighborLinks::m_RightNeighbor))
            x -= width - 1;
    }
    if (z < 0)
    {
        if (step(&TerrainNeighborLinks::m_BottomNeighbor))
            z += current->m_Height - 1;
    }
    else if (z >= current->m_Height)
    {
        const int height = current->m_Height;
        if (step(&TerrainNeighborLinks::m_TopNeighbor))
            z -= height - 1;
    }
    if (current->m_Heights.empty())
        return 0.0f;
    return ClampedHeight(*current, x, z);
}

Vector3f HeightmapComputeNormalAcrossNeighbors(const Heightmap& heightmap, int x, int z,
                                               const TerrainNeighborLinks* renderer)
{
    return SobelNormal(heightmap, x, z, [&heightmap, renderer](int i, int k) {
        return HeightmapGetHeightAcrossNeighbors(heightmap, i, k, renderer);
    });
}

void HeightmapFillPatchVertices(const Heightmap& heightmap, Vector3f* positions, size_t positionStride, Vector3f* normals,
                                size_t normalStride, Vector2f* uvs, size_t uvStride, int px, int pz, int level,
                                const TerrainNeighborLinks* renderer)
{
    const int s = 1 << level;
    // Samples whose 3 x 3 neighbourhood lies on this map read it directly: the same values the
    // clamped and across-neighbour lookups give there, without their tests per sample.
    const int16_t* samples = heightmap.m_Heights.empty() ? nullptr : heightmap.m_Heights.data();
    const size_t columns = static_cast<size_t>(heightmap.m_Height);
    const float scaleY = heightmap.m_Scale.y;
    auto direct = [samples, columns, scaleY](int i, int k) {
        return static_cast<float>(samples[static_cast<size_t>(i) * columns + static_cast<size_t>(k)]) * scaleY / 32766.0f;
    };
    for (int r = 0; r <= 16; ++r)
    {
        for (int c = 0; c <= 16; ++c)
        {
            const int k = r * 17 + c;
            const int x = (16 * px + r) * s;
            const int z = (16 * pz + c) * s;
            const bool interior = samples != nullptr && x >= 1 && z >= 1 && x + 1 < heightmap.m_Width && z + 1 < heightmap.m_Height;
            if (positions != nullptr)
            {
                Vector3f* position = reinterpret_cast<Vector3f*>(reinterpret_cast<uint8_t*>(positions) + k * positionStride);
                *position = Vector3f(static_cast<float>(x) * heightmap.m_Scale.x,
                                     interior ? direct(x, z) : HeightmapGetHeight(heightmap, x, z),
                                     static_cast<float>(z) * heightmap.m_Scale.z);
            }
            if (uvs != nullptr)
            {
                Vector2f* uv = reinterpret_cast<Vector2f*>(reinterpret_cast<uint8_t*>(uvs) + k * uvStride);
                *uv = Vector2f(static_cast<float>(x) / static_cast<float>(heightmap.m_Width - 1),
                               static_cast<float>(z) / static_cast<float>(heightmap.m_Height - 1));
            }
            if (normals != nullptr)
            {
                Vector3f* normal = reinterpret_cast<Vector3f*>(reinterpret_cast<uint8_t*>(normals) + k * normalStride);
                *normal = interior ? SobelNormal(heightmap, x, z, direct)
                                   : HeightmapComputeNormalAcrossNeighbors(heightmap, x, z, renderer);
            }
        }
    }
}

void HeightmapFillPatchPositions(const Heightmap& heightmap, Vector3f* positions, size_t positionStride, int px, int pz,
                                 int level)
{
    HeightmapFillPatchVertices(heightmap, positions, positionStride, nullptr, 0, nullptr, 0, px, pz, level, nullptr);
}
