#pragma once
// The layout of the kit's data block, for the loader and the fixture writer. Little-endian, every
// field four bytes, so the block is 4-byte aligned throughout:
//   header   "ZOCC", version, block size, cluster count, gate count, object count (uint32 each)
//   clusters count x { min xyz, max xyz }                          (float)
//   gates    count x { user id (int32), cluster a, cluster b (uint32), min xyz, max xyz }
//   objects  count x { min xyz, max xyz, cluster (uint32), user id (int32) }
// The block size is the whole block's, header included, and must equal the bytes given.

#include <cstdint>

namespace OcclusionKit
{
constexpr char kDataMagic[4] = {'Z', 'O', 'C', 'C'};
constexpr uint32_t kDataVersion = 1;

constexpr uint32_t kHeaderSize = 24;
constexpr uint32_t kVersionOffset = 4;
constexpr uint32_t kBlockSizeOffset = 8;
constexpr uint32_t kClusterCountOffset = 12;
constexpr uint32_t kGateCountOffset = 16;
constexpr uint32_t kObjectCountOffset = 20;

constexpr uint32_t kClusterRecordSize = 24;
constexpr uint32_t kGateRecordSize = 36;
constexpr uint32_t kObjectRecordSize = 32;

// Field offsets inside a record.
constexpr uint32_t kGateUserIdOffset = 0;
constexpr uint32_t kGateClusterAOffset = 4;
constexpr uint32_t kGateClusterBOffset = 8;
constexpr uint32_t kGateBoxOffset = 12;
constexpr uint32_t kObjectClusterOffset = 24;
constexpr uint32_t kObjectUserIdOffset = 28;
}
