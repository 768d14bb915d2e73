#include "Runtime/Navigation/NavMesh/NavMeshTileData.h"

#include <cstring>

namespace
{
inline uint32_t NavTileSwap(uint32_t value)
{
    return __builtin_bswap32(value);
}

inline uint16_t NavTileSwap(uint16_t value)
{
    return __builtin_bswap16(value);
}

// Fields are converted through memcpy so that the routines never depend on the blob's alignment.
template<class Word>
void NavTileSwapWords(uint8_t* at, int64_t wordCount)
{
    for (int64_t i = 0; i < wordCount; ++i, at += sizeof(Word))
    {
        Word word;
        memcpy(&word, at, sizeof(Word));
        word = NavTileSwap(word);
        memcpy(at, &word, sizeof(Word));
    }
}

bool NavTileHeaderReadsNatively(const uint8_t* data)
{
    int32_t magic, version;
    memcpy(&magic, data, 4);
    memcpy(&version, data + 4, 4);
    return magic == kNavMeshTileMagic && version == kNavMeshTileVersion;
}
} // namespace

bool ComputeNavMeshTileLayout(const NavMeshTileHeader& header, NavMeshTileLayout* layout)
{
    if (header.vertCount < 0 || header.polyCount < 0 || header.detailMeshCount < 0 || header.detailVertCount < 0 ||
        header.detailTriCount < 0 || header.bvNodeCount < 0)
        return false;
    layout->vertsOffset = int64_t(sizeof(NavMeshTileHeader));
    layout->polysOffset = layout->vertsOffset + int64_t(header.vertCount) * 12;
    layout->detailMeshesOffset = layout->polysOffset + int64_t(header.polyCount) * int64_t(sizeof(NavMeshPoly));
    layout->detailVertsOffset = layout->detailMeshesOffset + int64_t(header.detailMeshCount) * int64_t(sizeof(NavMeshDetailMesh));
    layout->detailTrisOffset = layout->detailVertsOffset + int64_t(header.detailVertCount) * 12;
    layout->bvTreeOffset = layout->detailTrisOffset + int64_t(header.detailTriCount) * int64_t(sizeof(NavMeshDetailTriangle));
    layout->totalSize = layout->bvTreeOffset + int64_t(header.bvNodeCount) * int64_t(sizeof(NavMeshBVNode));
    return true;
}

bool dtNavMeshHeaderSwapEndian(uint8_t* data, size_t dataSize)
{
    if (data == nullptr || dataSize < sizeof(NavMeshTileHeader))
        return false;
    uint32_t magic, version;
    memcpy(&magic, data, 4);
    memcpy(&version, data + 4, 4);
    const bool native = magic == uint32_t(kNavMeshTileMagic) && version == uint32_t(kNavMeshTileVersion);
    const bool reversed = magic == NavTileSwap(uint32_t(kNavMeshTileMagic)) && version == NavTileSwap(uint32_t(kNavMeshTileVersion));
    if (!native && !reversed)
        return false;
    NavTileSwapWords<uint32_t>(data, sizeof(NavMeshTileHeader) / 4);
    return true;
}

bool dtNavMeshDataSwapEndian(uint8_t* data, size_t dataSize)
{
    if (data == nullptr || dataSize < sizeof(NavMeshTileHeader) || !NavTileHeaderReadsNatively(data))
        return false;
    NavMeshTileHeader header;
    memcpy(&header, data, sizeof(header));
    NavMeshTileLayout layout;
    if (!ComputeNavMeshTileLayout(header, &layout) || uint64_t(layout.totalSize) != uint64_t(dataSize))
        return false;

    NavTileSwapWords<uint32_t>(data + layout.vertsOffset, int64_t(header.vertCount) * 3);
    for (int64_t i = 0; i < header.polyCount; ++i)
    {
        uint8_t* poly = data + layout.polysOffset + i * int64_t(sizeof(NavMeshPoly));
        NavTileSwapWords<uint16_t>(poly, 2 * kNavMeshMaxPolygonVertices);
        NavTileSwapWords<uint32_t>(poly + offsetof(NavMeshPoly, flags), 1);
    }
    // vertBase, triBase and the word that holds both 16-bit counts.
    NavTileSwapWords<uint32_t>(data + layout.detailMeshesOffset, int64_t(header.detailMeshCount) * 3);
    NavTileSwapWords<uint32_t>(data + layout.detailVertsOffset, int64_t(header.detailVertCount) * 3);
    NavTileSwapWords<uint16_t>(data + layout.detailTrisOffset, int64_t(header.detailTriCount) * 4);
    for (int64_t i = 0; i < header.bvNodeCount; ++i)
    {
        uint8_t* node = data + layout.bvTreeOffset + i * int64_t(sizeof(NavMeshBVNode));
        NavTileSwapWords<uint16_t>(node, 6);
        NavTileSwapWords<uint32_t>(node + offsetof(NavMeshBVNode, i), 1);
    }
    return true;
}
