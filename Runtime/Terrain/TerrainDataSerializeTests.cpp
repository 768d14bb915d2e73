// The stored form of TerrainData: the stream layout and its padding, round trips through every
// transfer kind, the type tree, the three upgrades of older data, reference remapping, and damaged
// streams.
#include "Runtime/Terrain/TerrainData.h"

#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/Persistent/ObjectMemorySerialization.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Terrain/Testing/TerrainTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace TerrainTestSupport;

namespace
{
std::vector<uint8_t> Write(TerrainData& data)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    EXPECT_TRUE(WriteObjectToVector(data, bytes));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<uint8_t> WriteSwapped(TerrainData& data)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cache(bytes);
    StreamedBinaryWriterSwapped writer(kTransferFlagCopyInMemory);
    writer.GetCachedWriter().InitWrite(cache);
    data.Transfer(writer);
    EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

bool Read(TerrainData& data, const std::vector<uint8_t>& stored)
{
    dynamic_array<uint8_t> bytes(stored.begin(), stored.end(), kMemTempAlloc);
    return ReadObjectFromVector(data, bytes);
}

void ReadSwapped(TerrainData& data, const std::vector<uint8_t>& stored)
{
    dynamic_array<uint8_t> bytes(stored.begin(), stored.end(), kMemTempAlloc);
    MemoryCacheReader cache(bytes);
    StreamedBinaryReaderSwapped reader(kTransferFlagCopyInMemory, kMemBaseObject);
    reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
    data.SerializeReadSwapped(reader);
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
}

bool CheckedRead(TerrainData& data, TypeTree& tree, const std::vector<uint8_t>& stored)
{
    dynamic_array<uint8_t> bytes(stored.begin(), stored.end(), kMemTempAlloc);
    MemoryCacheReader cache(bytes);
    return SafeReadObject(data, tree.Root(), cache, 0, static_cast<uint32_t>(bytes.size()), kTransferFlagCopyInMemory);
}

// Reads the written streams into the object by one of the three kinds: native (0), opposite byte
// order (1) or by name against the tree (2).
void ReadByKind(TerrainData& data, int kind, const std::vector<uint8_t>& plain, const std::vector<uint8_t>& swapped,
                TypeTree& tree)
{
    if (kind == 0)
        EXPECT_TRUE(Read(data, plain));
    else if (kind == 1)
        ReadSwapped(data, swapped);
    else
        EXPECT_TRUE(CheckedRead(data, tree, plain));
}

TypeTreeIterator FindNode(TypeTreeIterator node, const std::string& name, const std::string& type = "")
{
    if (node.Name() == name && (type.empty() || node.Type() == type))
        return node;
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
    {
        TypeTreeIterator found = FindNode(child, name, type);
        if (!found.IsNull())
            return found;
    }
    return TypeTreeIterator();
}

int32_t Int32At(const std::vector<uint8_t>& bytes, size_t offset)
{
    int32_t value;
    memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

class TerrainDataSerializeTest : public testing::Test
{
protected:
    void SetUp() override { m_Data = NewTerrainData(); }
    void TearDown() override
    {
        for (TerrainData* data : {m_Data, m_Copy})
            DestroyObjectNow(data);
    }
    TerrainData* Copy()
    {
        DestroyObjectNow(m_Copy);
        m_Copy = NewTerrainData();
        return m_Copy;
    }
    // Something in every stored field.
    void Fill(TerrainData& data)
    {
        data.SetName("Hills");
        SplatPrototype layer;
        layer.texture.instanceID = 777;
        layer.normalMap.instanceID = 771;
        layer.tileSize = Vector2f(3.0f, 4.0f);
        layer.tileOffset = Vector2f(1.0f, 2.0f);
        layer.specularMetallic = ColorRGBA(0.1f, 0.2f, 0.3f, 0.4f);
        layer.smoothness = 0.5f;
        data.m_SplatDatabase.m_Splats.push_back(layer);
        TextureReference alpha;
        alpha.instanceID = 778;
        data.m_SplatDatabase.m_AlphaTextures.push_back(alpha);
        data.m_SplatDatabase.m_AlphamapResolution = 64;
        data.m_SplatDatabase.m_BaseMapResolution = 128;
        data.m_SplatDatabase.m_ColorSpace = 1;
        data.m_SplatDatabase.m_MaterialRequiresSmoothness = false;

        DetailDatabase& details = data.m_DetailDatabase;
        details.SetDetailResolution(2, 4);
        details.m_Patches[1].layerIndices.push_back(1);
        details.m_Patches[1].layerIndices.push_back(0);
        for (int i = 0; i < 32; ++i)
            details.m_Patches[1].numberOfObjects.push_back(uint8_t(i * 7));
        details.m_Patches[3].bounds = AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
        details.m_DetailPrototypes.resize(2);
        details.m_DetailPrototypes[0].prototype.instanceID = 801;
        details.m_DetailPrototypes[0].usePrototypeMesh = 1;
        details.m_DetailPrototypes[1].prototypeTexture.instanceID = 802;
        details.m_DetailPrototypes[1].healthyColor = ColorRGBA(0.1f, 0.2f, 0.3f, 0.4f);
        details.m_DetailPrototypes[1].lightmapFactor = 0.25f;
        details.m_DetailPrototypes[1].renderMode = 0;
        details.m_RandomRotations.push_back(Vector3f(0.5f, 0.25f, 0.125f));
        details.WavingGrassTint = ColorRGBA(0.9f, 0.8f, 0.7f, 0.6f);
        details.m_WavingGrassSpeed = 3.0f;
        TextureReference preload;
        preload.instanceID = 803;
        details.m_PreloadTextureAtlasData.push_back(preload);

        TreeDatabase& trees = data.m_TreeDatabase;
        trees.m_TreePrototypes.resize(2);
        trees.m_TreePrototypes[0].prefab.instanceID = 901;
        trees.m_TreePrototypes[1].bendFactor = 0.75f;
        TreeInstance tree;
        tree.position = Vector3f(0.1f, 0.2f, 0.3f);
        tree.widthScale = 1.5f;
        tree.heightScale = 2.5f;
        tree.rotation = 0.7f;
        tree.color = ColorRGBA32(1, 2, 3, 4);
        tree.lightmapColor = ColorRGBA32(5, 6, 7, 8);
        tree.index = 1;
        trees.m_TreeInstances.push_back(tree);
        tree.index = 0;
        trees.m_TreeInstances.push_back(tree);

        HeightmapSetResolution(data.m_Heightmap, 33);
        std::vector<float> ramp(33 * 33);
        for (size_t i = 0; i < ramp.size(); ++i)
            ramp[i] = float(i % 97) / 97.0f;
        HeightmapSetHeights(data.m_Heightmap, 0, 0, 33, 33, ramp.data(), false);
        data.m_Heightmap.m_Thickness = 2.0f;
        data.m_Heightmap.m_Scale = Vector3f(2.0f, 30.0f, 4.0f);
    }

    TerrainData* m_Data = nullptr;
    TerrainData* m_Copy = nullptr;
};

TEST_F(TerrainDataSerializeTest, TheStreamHoldsTheFieldsWithPaddingOnlyAfterByteAndShortArrays)
{
    const std::vector<uint8_t> empty = Write(*m_Data);
    // Name 4; splat 3 counts and ints 4 x 5, two bools and 2 padding; detail 60; heightmap 40.
    ASSERT_EQ(4u + 24u + 60u + 40u, empty.size());

    m_Data->m_SplatDatabase.m_Splats.resize(1);
    EXPECT_EQ(empty.size() + 60u, Write(*m_Data).size()) << "a splat prototype";
    m_Data->m_SplatDatabase.m_Splats.clear();
    m_Data->m_DetailDatabase.m_DetailPrototypes.resize(1);
    EXPECT_EQ(empty.size() + 92u, Write(*m_Data).size()) << "a detail prototype";
    m_Data->m_DetailDatabase.m_DetailPrototypes.clear();
    m_Data->m_TreeDatabase.m_TreeInstances.resize(1);
    m_Data->m_TreeDatabase.m_TreePrototypes.resize(1);
    EXPECT_EQ(empty.size() + 36u + 16u, Write(*m_Data).size()) << "a tree instance and a tree prototype";
    m_Data->m_TreeDatabase.m_TreeInstances.clear();
    m_Data->m_TreeDatabase.m_TreePrototypes.clear();

    m_Data->m_Heightmap.m_Heights.assign(size_t(33 * 33), int16_t(0x1234));
    DetailPatch patch;
    for (uint8_t layer : {4, 5, 6})
    {
        patch.layerIndices.push_back(layer);
        patch.numberOfObjects.push_back(uint8_t(layer + 10));
    }
    m_Data->m_DetailDatabase.m_Patches.push_back(patch);
    const std::vector<uint8_t> bytes = Write(*m_Data);
    EXPECT_EQ(empty.size() + 40u + 2180u, bytes.size());
    // The patch: count 3, 3 bytes, 1 zero; count 3, 3 bytes, 1 zero.
    const size_t patchStart = 4 + 24 + 4;
    EXPECT_EQ(3, Int32At(bytes, patchStart + 24));
    EXPECT_EQ((std::vector<uint8_t>{4, 5, 6, 0}), std::vector<uint8_t>(bytes.begin() + patchStart + 28, bytes.begin() + patchStart + 32));
    EXPECT_EQ(3, Int32At(bytes, patchStart + 32));
    EXPECT_EQ((std::vector<uint8_t>{14, 15, 16, 0}), std::vector<uint8_t>(bytes.begin() + patchStart + 36, bytes.begin() + patchStart + 40));
    // The heights: 1089 samples, 2178 bytes, then 2 bytes of padding before the error count.
    const size_t heightsStart = 4 + 24 + 60 + 40;
    EXPECT_EQ(1089, Int32At(bytes, heightsStart));
    EXPECT_EQ(0x34, bytes[heightsStart + 4 + 2176]);
    EXPECT_EQ(0, bytes[heightsStart + 4 + 2178]);
    EXPECT_EQ(0, bytes[heightsStart + 4 + 2179]);
    EXPECT_EQ(0, Int32At(bytes, heightsStart + 4 + 2180));
}

TEST_F(TerrainDataSerializeTest, EveryTransferKindRoundTripsBitForBit)
{
    Fill(*m_Data);
    const std::vector<uint8_t> original = Write(*m_Data);

    ASSERT_TRUE(Read(*Copy(), original));
    EXPECT_EQ(original, Write(*m_Copy)) << "streamed";
    EXPECT_STREQ("Hills", m_Copy->GetName());
    EXPECT_EQ(ColorRGBA32(5, 6, 7, 8), m_Copy->m_TreeDatabase.m_TreeInstances[1].lightmapColor);

    ReadSwapped(*Copy(), WriteSwapped(*m_Data));
    EXPECT_EQ(original, Write(*m_Copy)) << "byte-swapped";
    EXPECT_EQ(ColorRGBA32(1, 2, 3, 4), m_Copy->m_TreeDatabase.m_TreeInstances[0].color) << "colour bytes keep their order";

    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*m_Data, tree);
    ASSERT_TRUE(CheckedRead(*Copy(), tree, original));
    EXPECT_EQ(original, Write(*m_Copy)) << "checked";
    EXPECT_FALSE(m_Copy->m_TreeDatabase.m_NeedUpgradeScaledTreePrototypes);
}

TEST_F(TerrainDataSerializeTest, TheTypeTreeNamesVersionsAndAlignsAsStored)
{
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*m_Data, tree);
    EXPECT_STREQ("TerrainData", tree.Root().Type());
    struct Case
    {
        const char* name;
        const char* type;
        int version;
        bool aligned;
    };
    const Case cases[] = {
        {"m_SplatDatabase", "SplatDatabase", 1, false},
        {"m_MaterialRequiresSmoothness", "bool", 1, true},
        {"m_DetailDatabase", "DetailDatabase", 2, false},
        {"WavingGrassTint", "ColorRGBA", 1, false},
        {"m_Heightmap", "Heightmap", 2, false},
        {"m_Heights", "vector", 1, true},
        {"data", "DetailPrototype", 2, false},
        {"color", "ColorRGBA", 2, false},
        {"prefab", "PPtr<GameObject>", 1, false},
    };
    for (const Case& c : cases)
    {
        TypeTreeIterator node = FindNode(tree.Root(), c.name, c.type);
        ASSERT_FALSE(node.IsNull()) << c.name;
        EXPECT_EQ(c.version, node.GetNode().m_Version) << c.name;
        EXPECT_EQ(c.aligned, (node.GetNode().m_MetaFlag & kMetaFlagAlignAfter) != 0) << c.name;
    }
    EXPECT_EQ(1u, FindNode(tree.Root(), "m_DetailDatabase").GetNode().m_MetaFlag & kMetaFlagHidden);
    TypeTreeIterator layers = FindNode(tree.Root(), "layerIndices");
    ASSERT_FALSE(layers.IsNull());
    EXPECT_NE(0u, layers.FirstChild().GetNode().m_MetaFlag & kMetaFlagAlignAfter) << "its Array node is aligned";
    EXPECT_EQ(36, FindNode(tree.Root(), "data", "TreeInstance").GetNode().m_ByteSize);
    EXPECT_EQ(16, FindNode(tree.Root(), "data", "TreePrototype").GetNode().m_ByteSize);
    EXPECT_EQ(60, FindNode(tree.Root(), "data", "SplatPrototype").GetNode().m_ByteSize);
}

TEST_F(TerrainDataSerializeTest, OlderNodesGetFreshLODTablesDerivedMeshSwitchesAndTheTreeUpgradeFlag)
{
    Fill(*m_Data);
    GameObject* prototypeObject = GameObjectTestFixtures::NewGameObject();
    m_Data->m_DetailDatabase.m_DetailPrototypes[0].prototype.instanceID = prototypeObject->GetInstanceID();
    m_Data->m_DetailDatabase.m_DetailPrototypes[0].usePrototypeMesh = 0;
    m_Data->m_DetailDatabase.m_DetailPrototypes[1].usePrototypeMesh = 1;
    const std::vector<float> freshErrors(m_Data->m_Heightmap.m_PrecomputedError.begin(), m_Data->m_Heightmap.m_PrecomputedError.end());
    ASSERT_NE(0.0f, freshErrors[4]);
    for (float& error : m_Data->m_Heightmap.m_PrecomputedError)
        error = 0.0f;
    const std::vector<uint8_t> stale = Write(*m_Data);

    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*m_Data, tree);
    ASSERT_TRUE(CheckedRead(*Copy(), tree, stale));
    EXPECT_EQ(0.0f, m_Copy->m_Heightmap.m_PrecomputedError[4]) << "version 2 keeps the stored tables";
    EXPECT_EQ(0, m_Copy->m_DetailDatabase.m_DetailPrototypes[0].usePrototypeMesh);
    EXPECT_FALSE(m_Copy->m_TreeDatabase.m_NeedUpgradeScaledTreePrototypes);

    FindNode(tree.Root(), "m_Heightmap").GetNode().m_Version = 1;
    FindNode(tree.Root(), "data", "DetailPrototype").GetNode().m_Version = 1;
    FindNode(tree.Root(), "m_DetailDatabase").GetNode().m_Version = 1;
    ASSERT_TRUE(CheckedRead(*Copy(), tree, stale));
    EXPECT_EQ(freshErrors, std::vector<float>(m_Copy->m_Heightmap.m_PrecomputedError.begin(), m_Copy->m_Heightmap.m_PrecomputedError.end()));
    EXPECT_EQ(1, m_Copy->m_DetailDatabase.m_DetailPrototypes[0].usePrototypeMesh) << "its prototype object exists";
    EXPECT_EQ(0, m_Copy->m_DetailDatabase.m_DetailPrototypes[1].usePrototypeMesh) << "no prototype object";
    EXPECT_TRUE(m_Copy->m_TreeDatabase.m_NeedUpgradeScaledTreePrototypes);
    DestroyObjectNow(prototypeObject);
}

TEST_F(TerrainDataSerializeTest, RemappingVisitsTheReferencesInStoredOrderUnderMetaFlagOne)
{
    Fill(*m_Data);
    struct Recorder : RemapFunctor
    {
        int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) override
        {
            visited.push_back(instanceID);
            flags.push_back(metaFlags);
            return instanceID + 1;
        }
        std::vector<int32_t> visited;
        std::vector<uint32_t> flags;
    } recorder;
    PPtrRemapper remapper(0, true);
    remapper.SetGenerateIDFunctor(&recorder);
    m_Data->SerializeRemap(remapper);
    EXPECT_EQ((std::vector<int32_t>{777, 771, 778, 801, 0, 0, 802, 901, 0, 803}), recorder.visited);
    for (uint32_t flags : recorder.flags)
        EXPECT_EQ(1u, flags & kMetaFlagHidden);
    EXPECT_EQ(1u, remapper.GetMetaFlagDepth());
    EXPECT_EQ(778, m_Data->m_SplatDatabase.m_Splats[0].texture.instanceID);
    EXPECT_EQ(902, m_Data->m_TreeDatabase.m_TreePrototypes[0].prefab.instanceID);
}

// The base maps and the alphamaps a file lacks are made at the stored sides as soon as the data is
// loaded: one stored word must not ask gigabytes of them. Each side is held to the limits scripts
// are told, with one message naming the stored side (an error for the base map, a warning for the
// alphamaps), and leaves the other side as stored.
TEST_F(TerrainDataSerializeTest, AStoredResolutionOutsideTheScriptLimitsIsHeldToThemWithOneMessage)
{
    const struct
    {
        int32_t stored;
        int32_t read;
    } cases[] = {{16384, 2048}, {8192, 2048}, {2049, 2048}, {2048, 2048}, {16, 16}, {15, 16}, {0, 16}, {INT32_MIN, 16}};
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*m_Data, tree);
    SplatDatabase& written = m_Data->m_SplatDatabase;
    for (const bool alphamap : {false, true})
    {
        for (const auto& c : cases)
        {
            written.m_AlphamapResolution = alphamap ? c.stored : 512;
            written.m_BaseMapResolution = alphamap ? 256 : c.stored;
            const std::vector<uint8_t> plain = Write(*m_Data);
            const std::vector<uint8_t> swapped = WriteSwapped(*m_Data);
            char message[128];
            snprintf(message, sizeof(message), "Terrain %s resolution %d is outside 16 to 2048: it is set to %d",
                     alphamap ? "alphamap" : "base map", c.stored, c.read);
            const int logged = c.stored == c.read ? 0 : 1;
            for (int kind = 0; kind < 3; ++kind)
            {
                SCOPED_TRACE(testing::Message() << (alphamap ? "alphamap " : "base map ") << c.stored << " kind " << kind);
                TerrainData* read = Copy();
                LogCapture log;
                ReadByKind(*read, kind, plain, swapped, tree);
                const SplatDatabase& splats = read->m_SplatDatabase;
                EXPECT_EQ(alphamap ? c.read : 512, splats.m_AlphamapResolution);
                EXPECT_EQ(alphamap ? 256 : c.read, splats.m_BaseMapResolution);
                EXPECT_EQ(logged, log.Count(message));
                const std::vector<CapturedLogEntry> entries = log.Entries();
                EXPECT_EQ(logged, int(entries.size()));
                if (logged == 1 && entries.size() == 1)
                {
                    EXPECT_EQ(alphamap ? uint32_t(kLogModeWarning) : uint32_t(kLogModeError),
                              entries[0].mode & (kLogModeWarning | kLogModeError));
                }
            }
        }
    }
}

// Every stored layer is a quarter of an alphamap texture and a byte per alphamap texel once the
// data is loaded, whether or not the file holds its weights: a file keeps the 32 layers its
// materials' eight passes draw, says once how many it stored, and keeps the first 32 in order.
TEST_F(TerrainDataSerializeTest, StoredLayersPastThoseThePassesDrawAreDroppedWithOneWarning)
{
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*m_Data, tree);
    for (const size_t stored : {size_t(31), size_t(32), size_t(33), size_t(400)})
    {
        m_Data->m_SplatDatabase.m_Splats.resize(stored);
        for (size_t i = 0; i < stored; ++i)
            m_Data->m_SplatDatabase.m_Splats[i].smoothness = float(i);
        const std::vector<uint8_t> plain = Write(*m_Data);
        const std::vector<uint8_t> swapped = WriteSwapped(*m_Data);
        const size_t kept = stored < 32 ? stored : 32;
        const std::string message = "Terrain has " + std::to_string(stored) +
                                    " splat layers, more than the 32 its passes draw: only those are kept";
        for (int kind = 0; kind < 3; ++kind)
        {
            SCOPED_TRACE(testing::Message() << stored << " layers, kind " << kind);
            TerrainData* read = Copy();
            LogCapture log;
            ReadByKind(*read, kind, plain, swapped, tree);
            const SplatDatabase& splats = read->m_SplatDatabase;
            ASSERT_EQ(kept, splats.m_Splats.size());
            EXPECT_EQ(float(kept - 1), splats.m_Splats[kept - 1].smoothness);
            EXPECT_EQ(512, splats.m_AlphamapResolution) << "the fields after the layers read as stored";
            EXPECT_EQ(stored > 32 ? 1 : 0, log.Count(message.c_str()));
            EXPECT_EQ(stored > 32 ? 1 : 0, int(log.Entries().size()));
        }
    }
}

TEST_F(TerrainDataSerializeTest, TruncatedStreamsAndInflatedCountsAreReportedAndAllocateNothing)
{
    Fill(*m_Data);
    const std::vector<uint8_t> original = Write(*m_Data);
    LogCapture log;
    for (size_t cut : {size_t(1), size_t(50), original.size() / 2, original.size() - 4})
    {
        std::vector<uint8_t> truncated(original.begin(), original.end() - cut);
        EXPECT_FALSE(Read(*Copy(), truncated)) << cut;
    }
    // Every 32-bit word in turn set to a huge count.
    for (size_t offset = 0; offset + 4 <= original.size(); offset += 4)
    {
        std::vector<uint8_t> inflated = original;
        const int32_t huge = 0x7FFFFFF0;
        memcpy(inflated.data() + offset, &huge, sizeof(huge));
        Read(*Copy(), inflated);
        EXPECT_LT(m_Copy->m_Heightmap.m_Heights.size(), size_t(1) << 20) << offset;
        m_Copy->CheckConsistency();
    }
}
} // namespace
