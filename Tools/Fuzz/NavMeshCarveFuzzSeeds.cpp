// Writes the starting corpus of the tile rebuild fuzzer into a folder: the 4 x 4 quad fixture under
// no shape, one box, two boxes, a turned box and a capsule, a detailed tile, and a reversed blob.
// Usage: navmesh-carve-fuzz-seeds <folder>

#include "Runtime/Navigation/NavMesh/Carving/NavMeshCarveShape.h"
#include "Tools/NavMeshDataWriter/NavMeshDataWriter.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
NavMeshCarveShape CarveSeedShape(int32_t kind, const Vector3f& position, const Vector3f& extents, float turn)
{
    NavMeshCarveShape shape;
    shape.kind = kind;
    shape.position = position;
    shape.extents = extents;
    shape.axisX = Vector3f(turn == 0.0f ? 1.0f : 0.70710677f, 0, turn == 0.0f ? 0.0f : 0.70710677f);
    shape.axisY = Vector3f(0, 1, 0);
    shape.axisZ = Vector3f(turn == 0.0f ? 0.0f : -0.70710677f, 0, turn == 0.0f ? 1.0f : 0.70710677f);
    const Vector3f reach(extents.x + extents.z, extents.y, extents.x + extents.z);
    shape.boundsMin = position - reach;
    shape.boundsMax = position + reach;
    return shape;
}

bool CarveSeedWrite(const std::string& folder, const char* name, const std::vector<NavMeshCarveShape>& shapes,
                    const std::vector<uint8_t>& blob)
{
    std::vector<uint8_t> bytes(1, uint8_t(shapes.size()));
    const size_t offset = bytes.size();
    bytes.resize(offset + shapes.size() * sizeof(NavMeshCarveShape));
    if (!shapes.empty())
        std::memcpy(bytes.data() + offset, shapes.data(), shapes.size() * sizeof(NavMeshCarveShape));
    bytes.insert(bytes.end(), blob.begin(), blob.end());
    const std::string path = folder + "/" + name;
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        fprintf(stderr, "navmesh-carve-fuzz-seeds: cannot write %s\n", path.c_str());
        return false;
    }
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    fclose(file);
    return written;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: navmesh-carve-fuzz-seeds <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    NavMeshQuadGridOptions grid;
    grid.quadsX = 4;
    grid.quadsZ = 4;
    grid.quadSize = 4.0f;
    const std::vector<uint8_t> tile = WriteNavMeshTile(BuildNavMeshQuadGridTile(grid));
    NavMeshQuadGridOptions detailed = grid;
    detailed.centreHeight = [](float x, float z) { return 0.05f * x + 0.02f * z; };
    detailed.height = [](float x, float z) { return 0.05f * x - 0.01f * z; };
    const std::vector<uint8_t> detailTile = WriteNavMeshTile(BuildNavMeshQuadGridTile(detailed));

    const NavMeshCarveShape box = CarveSeedShape(NavMeshCarveShape::kBox, Vector3f(8, 0.5f, 8.5f), Vector3f(1, 0.5f, 1.5f), 0.0f);
    const NavMeshCarveShape second = CarveSeedShape(NavMeshCarveShape::kBox, Vector3f(13, 0.5f, 3), Vector3f(1, 0.5f, 1.5f), 0.0f);
    const NavMeshCarveShape turned = CarveSeedShape(NavMeshCarveShape::kBox, Vector3f(4, 0.5f, 12), Vector3f(1, 0.5f, 1), 1.0f);
    const NavMeshCarveShape capsule = CarveSeedShape(NavMeshCarveShape::kCapsule, Vector3f(10, 1, 10), Vector3f(1, 1, 1), 0.0f);
    bool ok = true;
    ok &= CarveSeedWrite(folder, "no-shape", {}, tile);
    ok &= CarveSeedWrite(folder, "box", {box}, tile);
    ok &= CarveSeedWrite(folder, "two-boxes", {box, second}, tile);
    ok &= CarveSeedWrite(folder, "turned-capsule", {turned, capsule}, tile);
    ok &= CarveSeedWrite(folder, "detailed", {box, turned, capsule}, detailTile);
    ok &= CarveSeedWrite(folder, "reversed", {box}, WriteNavMeshTile(BuildNavMeshQuadGridTile(grid), NavMeshTileByteOrder::kReversed));
    return ok ? 0 : 1;
}
