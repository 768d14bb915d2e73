#include "Tools/OcclusionDataWriter/OcclusionDataWriter.h"

#include "Platform/Occlusion/OcclusionDataFormat.h"

#include <cstring>

namespace
{
void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

void PutFloat(std::vector<uint8_t>& out, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    Put32(out, bits);
}

void PutBox(std::vector<uint8_t>& out, const MinMaxAABB& box)
{
    for (float value : {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z})
        PutFloat(out, value);
}
}

std::vector<uint8_t> WriteOcclusionData(const std::vector<MinMaxAABB>& clusters, const std::vector<OcclusionFixtureGate>& gates,
                                        const std::vector<OcclusionFixtureObject>& objects)
{
    using namespace OcclusionKit;
    uint32_t size = kHeaderSize + uint32_t(clusters.size()) * kClusterRecordSize + uint32_t(gates.size()) * kGateRecordSize +
                    uint32_t(objects.size()) * kObjectRecordSize;
    std::vector<uint8_t> out(kDataMagic, kDataMagic + 4);
    out.reserve(size);
    Put32(out, kDataVersion);
    Put32(out, size);
    Put32(out, uint32_t(clusters.size()));
    Put32(out, uint32_t(gates.size()));
    Put32(out, uint32_t(objects.size()));
    for (const MinMaxAABB& cluster : clusters)
        PutBox(out, cluster);
    for (const OcclusionFixtureGate& gate : gates)
    {
        Put32(out, uint32_t(gate.userId));
        Put32(out, gate.clusterA);
        Put32(out, gate.clusterB);
        PutBox(out, gate.box);
    }
    for (const OcclusionFixtureObject& object : objects)
    {
        PutBox(out, object.box);
        Put32(out, object.cluster);
        Put32(out, uint32_t(object.userId));
    }
    return out;
}

void PatchOcclusionData(std::vector<uint8_t>& block, uint32_t offset, uint32_t value)
{
    for (uint32_t i = 0; i < 4 && offset + i < block.size(); ++i)
        block[offset + i] = uint8_t(value >> (8 * i));
}
