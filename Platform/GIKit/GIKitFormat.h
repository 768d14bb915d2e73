#pragma once
// The records inside the GI kit's data blocks, as Tools/GIDataWriter bakes them and the kit's solver
// reads them. Every record is little-endian and unpadded on disk; each is a plain struct whose size is
// checked below, so a block of N records is N * sizeof(record) bytes. The engine's readers never look
// inside a block: they load blocks whole and the kit checks them when a system is allocated from them.

#include "Platform/GIKit/GIKit.h"

#include <cstdint>

namespace GIKit
{
// Block types: the first 16-bit word of every stored block. A block whose type does not match its
// slot makes the allocation that uses it fail.
enum BlockType : uint16_t
{
    kBlockInputHeader = 0x101,
    kBlockInputPoints = 0x102,
    kBlockInputPointClusters = 0x103,
    kBlockInputPointTexels = 0x104,
    kBlockMaterialHeader = 0x201,
    kBlockMaterialPointInstances = 0x202,
    kBlockFormFactors = 0x301,
    kBlockTexelClusters = 0x302,
    kBlockCoreDebug = 0x303,
    kBlockProbeOffsets = 0x401,
    kBlockProbeEntries = 0x402,
    kBlockProbeDirections = 0x403,
    kBlockProbeWeights = 0x404,
    kBlockProbeSky = 0x405,
};

// Input workspace, block 0: the counts every other block of the system is checked against.
struct InputHeaderRecord
{
    int32_t pointCount;
    int32_t clusterCount;
    // The albedo and emission images are half the output size, rounded up.
    int32_t albedoWidth;
    int32_t albedoHeight;
};

// Input workspace, block 1: one sample point of the system's surfaces.
struct InputPointRecord
{
    float position[3];
    float normal[3];
    float area;
};

// Input workspace, block 3: the point's texel in the half-size albedo image.
struct InputPointTexelRecord
{
    int32_t x;
    int32_t y;
};

// Material data, block 0. Block 1 holds one 64-bit instance hash per point: the renderer the point
// lies on, so that an emissive override of one renderer reaches exactly its points.
struct MaterialHeaderRecord
{
    int32_t pointCount;
    int32_t instanceCount;
};

// System core, block 0: per cluster i, offsets[i] .. offsets[i + 1] index the form-factor entries
// that follow the clusterCount + 1 offsets. `factor` is the view factor from the receiving cluster i
// to cluster `source`, so that i receives the irradiance factor * exitance(source).
struct FormFactorRecord
{
    int32_t source;
    float factor;
};

// System core, block 1: per output texel (rows of outputWidth), four (cluster, weight) pairs; a
// cluster of -1 ends the list early.
struct TexelClusterRecord
{
    int32_t cluster[4];
    float weight[4];
};

// Visibility: a header then one record per input point.
struct VisibilityHeaderRecord
{
    uint32_t pointCount;
    uint32_t directionCount;
};

struct VisibilityPointRecord
{
    // Fraction of the hemisphere above the point that sees the sky.
    float skyVisibility;
    // Bit k set: the sky is blocked along direction k of the 64 (see OcclusionDirectionIndex).
    uint32_t occlusionLow;
    uint32_t occlusionHigh;
};

// The 48-byte fixed part of a system core, after which its three blocks follow.
struct RadSystemCoreHeader
{
    uint8_t guid[16];
    int32_t outputWidth;
    int32_t outputHeight;
    int32_t clusterCount;
    int32_t formFactorCount;
    uint8_t reserved[16];
};

// The 128-byte fixed part of a probe-set core: the GUID of the system whose clusters its entries
// name, and the counts of its five blocks (offsets, entry clusters, entry directions of three floats,
// entry weights, one sky visibility per probe).
struct RadProbeSetCoreHeader
{
    uint8_t guid[16];
    uint8_t systemGuid[16];
    int32_t probeCount;
    int32_t entryCount;
    uint8_t reserved[88];
};

static_assert(sizeof(InputHeaderRecord) == 16 && sizeof(InputPointRecord) == 28 && sizeof(InputPointTexelRecord) == 8,
              "input workspace records are packed");
static_assert(sizeof(FormFactorRecord) == 8 && sizeof(TexelClusterRecord) == 32, "system core records are packed");
static_assert(sizeof(VisibilityHeaderRecord) == 8 && sizeof(VisibilityPointRecord) == 12, "visibility records are packed");
static_assert(sizeof(RadSystemCoreHeader) == 48 && sizeof(RadProbeSetCoreHeader) == 128, "fixed parts keep their sizes");

constexpr int kOcclusionDirectionCount = 64;
} // namespace GIKit
