#include "Runtime/Navigation/NavMesh/NavMeshTileData.h"

#include "Runtime/Navigation/NavMesh/NavMesh.h"
#include "Runtime/Navigation/NavMesh/NavMeshQuery.h"
#include "Runtime/Navigation/NavMesh/Testing/NavMeshTestSupport.h"
#include "Tools/NavMeshDataWriter/NavMeshDataWriter.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace NavMeshTesting;

namespace
{
NavMeshTileDescription TileDataTwoQuadsWithTree()
{
    NavMeshQuadGridOptions options = QuadGrid(2, 1);
    options.areas = {3, 5};
    options.centreHeight = [](float x, float) { return x * 0.25f; };
    options.buildTree = true;
    return BuildNavMeshQuadGridTile(options);
}

uint32_t TileDataWord(const std::vector<uint8_t>& blob, size_t offset)
{
    uint32_t word;
    memcpy(&word, blob.data() + offset, 4);
    return word;
}
} // namespace

TEST(NavMeshTileData, RecordSizesAndSectionOffsetsFollowTheCounts)
{
    NavMeshTileHeader header = {};
    header.vertCount = 3;
    header.polyCount = 2;
    header.detailMeshCount = 2;
    header.detailVertCount = 5;
    header.detailTriCount = 7;
    header.bvNodeCount = 3;
    NavMeshTileLayout layout;
    ASSERT_TRUE(ComputeNavMeshTileLayout(header, &layout));
    EXPECT_EQ(72, layout.vertsOffset);
    EXPECT_EQ(72 + 36, layout.polysOffset);
    EXPECT_EQ(72 + 36 + 64, layout.detailMeshesOffset);
    EXPECT_EQ(72 + 36 + 64 + 24, layout.detailVertsOffset);
    EXPECT_EQ(72 + 36 + 64 + 24 + 60, layout.detailTrisOffset);
    EXPECT_EQ(72 + 36 + 64 + 24 + 60 + 56, layout.bvTreeOffset);
    EXPECT_EQ(72 + 36 + 64 + 24 + 60 + 56 + 48, layout.totalSize);

    // Counts at the int32 limit sum exactly in 64 bits; a negative one is refused.
    header.polyCount = INT32_MAX;
    ASSERT_TRUE(ComputeNavMeshTileLayout(header, &layout));
    EXPECT_EQ(int64_t(INT32_MAX) * 32, layout.detailMeshesOffset - layout.polysOffset);
    header.detailTriCount = -1;
    EXPECT_FALSE(ComputeNavMeshTileLayout(header, &layout));
}

TEST(NavMeshTileData, WriterLaysOutTheHeaderAndSectionsInNativeOrder)
{
    const NavMeshTileDescription tile = TileDataTwoQuadsWithTree();
    const std::vector<uint8_t> blob = WriteNavMeshTile(tile);
    // A little-endian blob starts with the bytes of "VAND".
    EXPECT_EQ(0x56, blob[0]);
    EXPECT_EQ(0x41, blob[1]);
    EXPECT_EQ(0x4E, blob[2]);
    EXPECT_EQ(0x44, blob[3]);
    NavMeshTileHeader header;
    memcpy(&header, blob.data(), sizeof(header));
    EXPECT_EQ(16, header.version);
    EXPECT_EQ(2, header.polyCount);
    EXPECT_EQ(6, header.vertCount);
    EXPECT_EQ(2, header.detailVertCount);
    EXPECT_EQ(8, header.detailTriCount);
    EXPECT_EQ(3, header.bvNodeCount);
    NavMeshTileLayout layout;
    ASSERT_TRUE(ComputeNavMeshTileLayout(header, &layout));
    EXPECT_EQ(int64_t(blob.size()), layout.totalSize);
    NavMeshPoly second;
    memcpy(&second, blob.data() + layout.polysOffset + 32, sizeof(second));
    EXPECT_EQ(5, second.area);
    EXPECT_EQ(1u << 5, second.flags);
    EXPECT_EQ(4, second.vertCount);
    // The first polygon's +x edge leads to polygon 1 (code 2); the second's to the tile at side 0.
    NavMeshPoly firstPoly;
    memcpy(&firstPoly, blob.data() + layout.polysOffset, sizeof(firstPoly));
    EXPECT_EQ(2, firstPoly.neis[2]);
    EXPECT_EQ(0x8000, second.neis[2]);
    // Depth-first: the root spans all three nodes, the last node is a leaf.
    NavMeshBVNode nodes[3];
    memcpy(nodes, blob.data() + layout.bvTreeOffset, sizeof(nodes));
    EXPECT_EQ(-3, nodes[0].i);
    EXPECT_GE(nodes[2].i, 0);
}

TEST(NavMeshTileData, HeaderSwapIsItsOwnInverseAndRefusesMixedOrders)
{
    std::vector<uint8_t> blob = WriteNavMeshTile(TileDataTwoQuadsWithTree());
    const std::vector<uint8_t> original = blob;
    ASSERT_TRUE(dtNavMeshHeaderSwapEndian(blob.data(), blob.size()));
    EXPECT_EQ(0x56414E44u, TileDataWord(blob, 0));
    EXPECT_EQ(0x10000000u, TileDataWord(blob, 4));
    EXPECT_TRUE(std::equal(blob.begin() + 72, blob.end(), original.begin() + 72));
    ASSERT_TRUE(dtNavMeshHeaderSwapEndian(blob.data(), blob.size()));
    EXPECT_EQ(original, blob);

    struct MixedCase
    {
        uint32_t magic;
        uint32_t version;
    };
    const MixedCase mixed[] = {{0x56414E44u, 16u}, {0x444E4156u, 0x10000000u}, {0x444E4157u, 16u}, {0x444E4156u, 15u}};
    for (const MixedCase& c : mixed)
    {
        std::vector<uint8_t> spoiled = original;
        memcpy(spoiled.data(), &c.magic, 4);
        memcpy(spoiled.data() + 4, &c.version, 4);
        const std::vector<uint8_t> before = spoiled;
        EXPECT_FALSE(dtNavMeshHeaderSwapEndian(spoiled.data(), spoiled.size())) << std::hex << c.magic << " " << c.version;
        EXPECT_EQ(before, spoiled);
    }
    // Fewer than 72 bytes are not a header.
    std::vector<uint8_t> shortBlob(original.begin(), original.begin() + 71);
    EXPECT_FALSE(dtNavMeshHeaderSwapEndian(shortBlob.data(), shortBlob.size()));
    EXPECT_TRUE(std::equal(shortBlob.begin(), shortBlob.end(), original.begin()));
}

TEST(NavMeshTileData, DataSwapRefusesReversedHeadersAndWrongSizesWithoutChanges)
{
    const std::vector<uint8_t> native = WriteNavMeshTile(TileDataTwoQuadsWithTree());

    std::vector<uint8_t> reversedHeader = native;
    ASSERT_TRUE(dtNavMeshHeaderSwapEndian(reversedHeader.data(), reversedHeader.size()));
    const std::vector<uint8_t> before = reversedHeader;
    EXPECT_FALSE(dtNavMeshDataSwapEndian(reversedHeader.data(), reversedHeader.size()));
    EXPECT_EQ(before, reversedHeader);

    for (int delta : {-1, 1, 4})
    {
        std::vector<uint8_t> blob = native;
        blob.resize(native.size() + 4, 0xAB);
        const std::vector<uint8_t> kept = blob;
        EXPECT_FALSE(dtNavMeshDataSwapEndian(blob.data(), size_t(int64_t(native.size()) + delta))) << delta;
        EXPECT_EQ(kept, blob) << delta;
    }
    std::vector<uint8_t> shortBlob(native.begin(), native.begin() + 40);
    EXPECT_FALSE(dtNavMeshDataSwapEndian(shortBlob.data(), shortBlob.size()));
}

TEST(NavMeshTileData, ReversedBlobConvertsToTheNativeBlob)
{
    const NavMeshTileDescription tile = TileDataTwoQuadsWithTree();
    const std::vector<uint8_t> native = WriteNavMeshTile(tile);
    std::vector<uint8_t> reversed = WriteNavMeshTile(tile, NavMeshTileByteOrder::kReversed);
    ASSERT_EQ(native.size(), reversed.size());
    EXPECT_NE(native, reversed);
    // Header first, then the sections.
    ASSERT_TRUE(dtNavMeshHeaderSwapEndian(reversed.data(), reversed.size()));
    ASSERT_TRUE(dtNavMeshDataSwapEndian(reversed.data(), reversed.size()));
    EXPECT_EQ(native, reversed);

    // And back: sections first, then the header.
    std::vector<uint8_t> again = native;
    ASSERT_TRUE(dtNavMeshDataSwapEndian(again.data(), again.size()));
    ASSERT_TRUE(dtNavMeshHeaderSwapEndian(again.data(), again.size()));
    EXPECT_EQ(WriteNavMeshTile(tile, NavMeshTileByteOrder::kReversed), again);
}

TEST(NavMeshTileData, ReversedDetailRecordSwapsItsCountsAsOneWord)
{
    NavMeshTileDescription tile = TileDataTwoQuadsWithTree();
    tile.bvNodes.clear();
    std::vector<uint8_t> reversed = WriteNavMeshTile(tile, NavMeshTileByteOrder::kReversed);
    ASSERT_TRUE(dtNavMeshHeaderSwapEndian(reversed.data(), reversed.size()));
    NavMeshTileHeader header;
    memcpy(&header, reversed.data(), sizeof(header));
    NavMeshTileLayout layout;
    ASSERT_TRUE(ComputeNavMeshTileLayout(header, &layout));
    // The opposite order holds triangleCount at 8 and vertexCount at 10, each big-endian.
    uint8_t* counts = reversed.data() + layout.detailMeshesOffset + 8;
    const uint8_t stored[4] = {0x00, 0x02, 0x00, 0x05};
    memcpy(counts, stored, 4);
    ASSERT_TRUE(dtNavMeshDataSwapEndian(reversed.data(), reversed.size()));
    NavMeshDetailMesh detail;
    memcpy(&detail, reversed.data() + layout.detailMeshesOffset, sizeof(detail));
    EXPECT_EQ(5, detail.vertCount);
    EXPECT_EQ(2, detail.triCount);
}

TEST(NavMeshTileData, HeaderOnlyBlobIsATileWithoutPolygons)
{
    ScopedNavAllocationHooks hooks;
    NavMeshTileDescription empty;
    std::vector<uint8_t> blob = WriteNavMeshTile(empty);
    ASSERT_EQ(72u, blob.size());
    std::vector<uint8_t> swapped = blob;
    EXPECT_TRUE(dtNavMeshDataSwapEndian(swapped.data(), swapped.size()));
    EXPECT_EQ(blob, swapped);

    MeshFixture fixture;
    NavMeshPolyRef tileRef = 0;
    ASSERT_EQ(kNavMeshSuccess, fixture.Add(blob, 1, &tileRef));
    const NavMeshTile* tile = fixture.Mesh().GetTileFromRef(tileRef);
    ASSERT_NE(nullptr, tile);
    EXPECT_EQ(0, tile->header->polyCount);
    EXPECT_EQ(nullptr, tile->bvTree);
}

TEST(NavMeshTileData, DetailIndexEqualToVertCountNamesTheFirstDetailVertex)
{
    ScopedNavAllocationHooks hooks;
    // One quad whose only detail vertex (index 4 = vertCount) lifts the centre to 2.
    NavMeshQuadGridOptions options = QuadGrid(1, 1, 2.0f);
    options.centreHeight = [](float, float) { return 2.0f; };
    MeshFixture fixture;
    NavMeshPolyRef tileRef = 0;
    ASSERT_EQ(kNavMeshSuccess, fixture.AddGrid(options, 1, &tileRef));
    NavMeshQuery* query = NavMeshQuery::Create(&fixture.Mesh(), 0);
    ASSERT_NE(nullptr, query);
    float height = 0.0f;
    EXPECT_EQ(kNavMeshSuccess, query->GetPolygonHeight(tileRef, Vector3f(1.0f, 0.0f, 1.0f), &height));
    EXPECT_FLOAT_EQ(2.0f, height);
    // Halfway from the centre to the -x edge's midpoint.
    EXPECT_EQ(kNavMeshSuccess, query->GetPolygonHeight(tileRef, Vector3f(0.5f, 0.0f, 1.0f), &height));
    EXPECT_NEAR(1.0f, height, 1e-5f);
    NavMeshQuery::Destroy(query);
}
