// Writes the starting corpus of the navigation mesh asset fuzzer into a folder: a full asset in
// each read kind, the empty asset, every truncation step of the full one and each list count
// damaged (negative, past the end). Usage: navmesh-data-fuzz-seeds <folder>

#include "Tools/NavMeshDataWriter/NavMeshDataWriter.h"

#include <cstdio>
#include <string>

namespace
{
bool NavDataSeedWrite(const std::string& folder, const std::string& name, uint8_t kind, const std::vector<uint8_t>& bytes)
{
    const std::string path = folder + "/" + name;
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        fprintf(stderr, "navmesh-data-fuzz-seeds: cannot write %s\n", path.c_str());
        return false;
    }
    bool written = fwrite(&kind, 1, 1, file) == 1;
    written = written && (bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
    fclose(file);
    return written;
}

NavMeshDataDescription NavDataSeedAsset(NavMeshTileByteOrder order)
{
    NavMeshDataDescription asset;
    asset.name = "Seed";
    NavMeshQuadGridOptions options;
    options.quadsX = 2;
    options.quadsZ = 2;
    options.buildTree = true;
    asset.tiles = {WriteNavMeshTile(BuildNavMeshQuadGridTile(options), order), {}, {1, 2, 3, 4, 5}};
    asset.params[0] = 2.0f;
    asset.params[3] = 0.4f;
    asset.params[4] = 0.1f;
    asset.heightmaps = {{Vector3f(0, 0, 0), 3, 0}};
    NavMeshDataDescription::HeightMesh mesh;
    mesh.vertices = {Vector3f(0, 0, 0), Vector3f(0, 0, 2), Vector3f(2, 0.5f, 2)};
    mesh.indices = {0, 1, 2};
    mesh.center = Vector3f(1, 0.25f, 1);
    mesh.extent = Vector3f(1, 0.25f, 1);
    mesh.nodes = {{Vector3f(0, 0, 0), Vector3f(2, 0.5f, 2), 0, 1}};
    asset.heightMeshes = {mesh};
    asset.links = {{Vector3f(0, 0, 0), Vector3f(1, 0, 1), 0.5f, 1, 2, 1}};
    return asset;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: navmesh-data-fuzz-seeds <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;
    const struct
    {
        const char* name;
        NavMeshTileByteOrder order;
        uint8_t kind;  // 0 native, 1 swapped, 2 by name, 3 by name swapped
    } kinds[] = {{"native", NavMeshTileByteOrder::kNative, 0},
                 {"swapped", NavMeshTileByteOrder::kReversed, 1},
                 {"checked", NavMeshTileByteOrder::kNative, 2},
                 {"checked-swapped", NavMeshTileByteOrder::kReversed, 3}};
    for (const auto& kind : kinds)
    {
        NavMeshDataLayout layout;
        const std::vector<uint8_t> whole = WriteNavMeshDataObject(NavDataSeedAsset(kind.order), kind.order, &layout);
        ok &= NavDataSeedWrite(folder, std::string(kind.name) + "-full", kind.kind, whole);
        ok &= NavDataSeedWrite(folder, std::string(kind.name) + "-empty", kind.kind,
                               WriteNavMeshDataObject(NavMeshDataDescription(), kind.order));
        for (size_t cut = 0; cut < whole.size(); cut += 37)
            ok &= NavDataSeedWrite(folder, std::string(kind.name) + "-cut-" + std::to_string(cut), kind.kind,
                                   std::vector<uint8_t>(whole.begin(), whole.begin() + cut));
        const size_t counts[] = {layout.tileCountOffset, layout.heightmapCountOffset, layout.heightMeshCountOffset,
                                 layout.linkCountOffset};
        for (size_t c = 0; c < 4; ++c)
        {
            for (int32_t damaged : {-1, 0x7FFFFFFF})
            {
                std::vector<uint8_t> bytes = whole;
                PatchNavMeshDataCount(bytes, counts[c], damaged, kind.order);
                ok &= NavDataSeedWrite(folder, std::string(kind.name) + "-count-" + std::to_string(c) + "-" +
                                                   std::to_string(damaged), kind.kind, bytes);
            }
        }
    }
    return ok ? 0 : 1;
}
