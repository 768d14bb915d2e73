// Writes the starting corpus of the navigation tile fuzzer into a folder: quad grids with and
// without trees, holes, areas, detail vertices and heights, in native and reversed byte order,
// and one blob for each refusal of AddTile. Usage: navmesh-tile-fuzz-seeds <folder>

#include "Tools/NavMeshDataWriter/NavMeshDataWriter.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace
{
int g_NavSeedsWritten = 0;

bool NavSeedWrite(const std::string& folder, const char* name, const std::vector<uint8_t>& bytes)
{
    const std::string path = folder + "/" + name;
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        fprintf(stderr, "navmesh-tile-fuzz-seeds: cannot write %s\n", path.c_str());
        return false;
    }
    const bool written = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    fclose(file);
    ++g_NavSeedsWritten;
    return written;
}

NavMeshQuadGridOptions NavSeedGrid(int quadsX, int quadsZ, bool tree)
{
    NavMeshQuadGridOptions options;
    options.quadsX = quadsX;
    options.quadsZ = quadsZ;
    options.quadSize = 1.0f;
    options.buildTree = tree;
    return options;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: navmesh-tile-fuzz-seeds <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;

    NavMeshQuadGridOptions plain = NavSeedGrid(3, 2, false);
    ok &= NavSeedWrite(folder, "grid", WriteNavMeshTile(BuildNavMeshQuadGridTile(plain)));
    NavMeshQuadGridOptions rich = NavSeedGrid(4, 4, true);
    rich.areas = {0, 1, 2, 3, 4, NavMeshQuadGridOptions::kHole, 6, 7, 8, 9, 10, 11, 12, 13, 14, 31};
    rich.height = [](float x, float z) { return 0.1f * x - 0.05f * z; };
    rich.centreHeight = [](float x, float z) { return 0.1f * x - 0.05f * z + 0.2f; };
    const NavMeshTileDescription richTile = BuildNavMeshQuadGridTile(rich);
    ok &= NavSeedWrite(folder, "grid-tree-detail", WriteNavMeshTile(richTile));
    ok &= NavSeedWrite(folder, "grid-tree-detail-reversed", WriteNavMeshTile(richTile, NavMeshTileByteOrder::kReversed));
    ok &= NavSeedWrite(folder, "header-only", WriteNavMeshTile(NavMeshTileDescription()));
    NavMeshQuadGridOptions solid = NavSeedGrid(2, 2, true);
    solid.borderPortals = false;
    ok &= NavSeedWrite(folder, "grid-solid-border", WriteNavMeshTile(BuildNavMeshQuadGridTile(solid)));

    // One spoiled field per seed, as AddTile refuses them.
    struct Spoil
    {
        const char* name;
        std::function<void(NavMeshTileDescription&)> apply;
    };
    const Spoil spoils[] = {
        {"bad-vertcount", [](NavMeshTileDescription& d) { d.polys[1].vertCount = 0; }},
        {"bad-vertex-index", [](NavMeshTileDescription& d) { d.polys[2].verts[1] = 999; }},
        {"bad-neighbour", [](NavMeshTileDescription& d) { d.polys[0].neis[2] = 200; }},
        {"bad-side", [](NavMeshTileDescription& d) { d.polys[0].neis[0] = 0x8009; }},
        {"bad-area", [](NavMeshTileDescription& d) { d.polys[3].area = 40; }},
        {"bad-detail-range", [](NavMeshTileDescription& d) { d.detailMeshes[2].triCount = 500; }},
        {"bad-detail-index", [](NavMeshTileDescription& d) { d.detailTris[3].verts[0] = 60; }},
        {"bad-leaf", [](NavMeshTileDescription& d) { d.bvNodes.back().i = 5000; }},
        {"bad-escape", [](NavMeshTileDescription& d) { d.bvNodes[0].i = -100000; }},
        {"bad-bounds", [](NavMeshTileDescription& d) { d.bmax[0] = INFINITY; }},
        {"bad-column", [](NavMeshTileDescription& d) { d.x = 1 << 25; }},
        {"detail-count-differs", [](NavMeshTileDescription& d) { d.detailMeshes.pop_back(); }},
    };
    for (const Spoil& spoil : spoils)
    {
        NavMeshTileDescription tile = richTile;
        spoil.apply(tile);
        ok &= NavSeedWrite(folder, spoil.name, WriteNavMeshTile(tile));
    }
    std::vector<uint8_t> bytes = WriteNavMeshTile(richTile);
    std::vector<uint8_t> magic = bytes;
    magic[3] ^= 0x10;
    ok &= NavSeedWrite(folder, "bad-magic", magic);
    std::vector<uint8_t> version = bytes;
    version[4] = 15;
    ok &= NavSeedWrite(folder, "bad-version", version);
    std::vector<uint8_t> trailing = bytes;
    trailing.resize(trailing.size() + 4, 0);
    ok &= NavSeedWrite(folder, "trailing-bytes", trailing);
    std::vector<uint8_t> negative = bytes;
    const int32_t minusOne = -1;
    memcpy(negative.data() + 24, &minusOne, 4);
    ok &= NavSeedWrite(folder, "negative-count", negative);
    ok &= NavSeedWrite(folder, "truncated", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 50));
    printf("navmesh-tile-fuzz-seeds: %d seeds\n", g_NavSeedsWritten);
    return ok ? 0 : 1;
}
