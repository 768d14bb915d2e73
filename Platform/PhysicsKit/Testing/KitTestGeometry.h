#pragma once
// Geometry that tests of several parts of the kit build on: a stream of cooked bytes kept in
// memory, a unit cube's hull and a ground square (as a mesh or its bytes) cooked through it, and
// height-field samples that slope along the rows.

#include "Platform/PhysicsKit/PhysicsKit.h"

#include <cstring>
#include <vector>

namespace PhysicsKitTesting
{
using namespace PhysicsKit;

// A field whose sample (r, c) has height rowHeight * r (plus 0 along the columns).
inline std::vector<KitHeightFieldSample> RowSlopedSamples(uint32_t rows, uint32_t columns, int16_t rowHeight)
{
    std::vector<KitHeightFieldSample> samples(rows * columns);
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < columns; ++c)
            samples[r * columns + c] = KitHeightFieldSample{static_cast<int16_t>(rowHeight * static_cast<int>(r)),
                                                            static_cast<uint8_t>(c)};
    return samples;
}

inline KitHeightFieldDesc FieldDesc(uint32_t rows, uint32_t columns, const std::vector<KitHeightFieldSample>& samples)
{
    KitHeightFieldDesc desc;
    desc.nbRows = rows;
    desc.nbColumns = columns;
    desc.samples = samples.data();
    return desc;
}

class ByteBuffer final : public KitOutputStream, public KitInputStream
{
public:
    uint32_t write(const void* source, uint32_t count) override
    {
        m_Bytes.insert(m_Bytes.end(), static_cast<const char*>(source), static_cast<const char*>(source) + count);
        return count;
    }
    uint32_t read(void* destination, uint32_t count) override
    {
        const uint32_t left = uint32_t(m_Bytes.size()) - m_Read;
        const uint32_t taken = count < left ? count : left;
        std::memcpy(destination, m_Bytes.data() + m_Read, taken);
        m_Read += taken;
        return taken;
    }
    std::vector<char> m_Bytes;
    uint32_t m_Read = 0;
};

// The corners of the box [-0.5, 0.5]^3.
inline std::vector<Vector3f> UnitCubeCorners()
{
    std::vector<Vector3f> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back(Vector3f(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f));
    return corners;
}

inline KitConvexMesh* CookUnitCubeHull(KitSdk& sdk)
{
    KitCooking* cooking = CreateCooking(kKitVersion, sdk, KitCookingParams(sdk.getTolerancesScale()));
    const std::vector<Vector3f> corners = UnitCubeCorners();
    KitConvexMeshDesc desc;
    desc.points = KitBoundedData{uint32_t(corners.size()), uint32_t(sizeof(Vector3f)), corners.data()};
    desc.flags = kConvexComputeConvex;
    ByteBuffer bytes;
    const bool cooked = cooking->cookConvexMesh(desc, bytes);
    cooking->release();
    return cooked ? sdk.createConvexMesh(bytes) : nullptr;
}

// The square [-1, 1] x [-1, 1] of the xz plane at y 0, facing up (4 points, 2 triangles), cooked
// into bytes; false when the cooking refused it.
inline bool CookGroundSquareBytes(KitSdk& sdk, ByteBuffer& bytes)
{
    KitCooking* cooking = CreateCooking(kKitVersion, sdk, KitCookingParams(sdk.getTolerancesScale()));
    const Vector3f points[] = {Vector3f(-1, 0, -1), Vector3f(1, 0, -1), Vector3f(1, 0, 1), Vector3f(-1, 0, 1)};
    const uint16_t triangles[] = {0, 2, 1, 0, 3, 2};
    KitTriangleMeshDesc desc;
    desc.points = KitBoundedData{4, uint32_t(sizeof(Vector3f)), points};
    desc.triangles = KitBoundedData{2, 3 * uint32_t(sizeof(uint16_t)), triangles};
    desc.flags = kMesh16BitIndices;
    const bool cooked = cooking->cookTriangleMesh(desc, bytes);
    cooking->release();
    return cooked;
}

// The same square as a mesh.
inline KitTriangleMesh* CookGroundSquare(KitSdk& sdk)
{
    ByteBuffer bytes;
    return CookGroundSquareBytes(sdk, bytes) ? sdk.createTriangleMesh(bytes) : nullptr;
}
} // namespace PhysicsKitTesting
