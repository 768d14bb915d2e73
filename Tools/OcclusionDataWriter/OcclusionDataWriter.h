#pragma once
// OcclusionDataWriter: lays out the occlusion kit's data block (Platform/Occlusion/
// OcclusionDataFormat.h) from clusters, gates and objects, for tests, benchmarks and fixtures.
// Nothing is checked, so tests can write blocks whose indices point past their tables; damaging the
// header or cutting the block is left to the caller, on the bytes. One thread per call.

#include "Runtime/Math/AABB.h"

#include <cstdint>
#include <vector>

struct OcclusionFixtureGate
{
    int32_t userId;
    uint32_t clusterA;
    uint32_t clusterB;
    MinMaxAABB box;
};

struct OcclusionFixtureObject
{
    MinMaxAABB box;
    uint32_t cluster;
    int32_t userId;
};

std::vector<uint8_t> WriteOcclusionData(const std::vector<MinMaxAABB>& clusters, const std::vector<OcclusionFixtureGate>& gates,
                                        const std::vector<OcclusionFixtureObject>& objects);

// Rewrites the uint32 at offset (a header field or a record's), as a damaged block would hold it.
void PatchOcclusionData(std::vector<uint8_t>& block, uint32_t offset, uint32_t value);
