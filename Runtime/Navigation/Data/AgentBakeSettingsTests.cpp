// The bake settings record: its defaults, its 44-byte stored form in either byte order, its type
// tree (version 2, bools followed by alignment) and the checked read of a record stored without a
// field.
#include "Runtime/Navigation/Data/AgentBakeSettings.h"

#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
std::vector<uint8_t> WriteSettings(AgentBakeSettings& settings, bool swapped)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    MemoryCacheWriter cache(bytes);
    if (swapped)
    {
        StreamedBinaryWriterSwapped writer(0);
        writer.GetCachedWriter().InitWrite(cache);
        settings.Transfer(writer);
        EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    }
    else
    {
        StreamedBinaryWriter writer(0);
        writer.GetCachedWriter().InitWrite(cache);
        settings.SerializeWrite(writer);
        EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    }
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

TEST(AgentBakeSettingsTest, DefaultsAndTheStoredFormInEitherOrder)
{
    AgentBakeSettings settings;
    EXPECT_EQ(settings.agentTypeID, 0);
    EXPECT_EQ(settings.agentRadius, 0.5f);
    EXPECT_EQ(settings.agentHeight, 2.0f);
    EXPECT_EQ(settings.agentSlope, 45.0f);
    EXPECT_EQ(settings.agentClimb, 0.4f);
    EXPECT_EQ(settings.ledgeDropHeight, 0.0f);
    EXPECT_EQ(settings.maxJumpAcrossDistance, 0.0f);
    EXPECT_EQ(settings.minRegionArea, 2.0f);
    EXPECT_FALSE(settings.manualCellSize);
    EXPECT_EQ(settings.cellSize, 1.0f / 6.0f);
    EXPECT_FALSE(settings.accuratePlacement);

    settings.agentTypeID = 7;
    settings.manualCellSize = true;
    settings.cellSize = 0.25f;
    settings.accuratePlacement = true;
    const std::vector<uint8_t> native = WriteSettings(settings, false);
    ASSERT_EQ(native.size(), 44u);
    // The bool, then three zero bytes before the cell size; the last bool likewise.
    EXPECT_EQ(std::vector<uint8_t>(native.begin() + 32, native.begin() + 36), (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(native.begin() + 40, native.end()), (std::vector<uint8_t>{1, 0, 0, 0}));
    float cell;
    memcpy(&cell, native.data() + 36, 4);
    EXPECT_EQ(cell, 0.25f);

    const std::vector<uint8_t> swapped = WriteSettings(settings, true);
    ASSERT_EQ(swapped.size(), 44u);
    EXPECT_EQ(swapped[3], 7);
    EXPECT_EQ(swapped[32], 1);
    dynamic_array<uint8_t> bytes(swapped.begin(), swapped.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    StreamedBinaryReaderSwapped reader(0, kMemTest);
    reader.GetCachedReader().InitRead(cache, 0, 44);
    AgentBakeSettings read;
    read.SerializeReadSwapped(reader);
    EXPECT_EQ(reader.GetCachedReader().End(), 44u);
    EXPECT_EQ(read.agentTypeID, 7);
    EXPECT_EQ(read.cellSize, 0.25f);
    EXPECT_TRUE(read.manualCellSize);
    EXPECT_TRUE(read.accuratePlacement);
    EXPECT_EQ(read.agentSlope, 45.0f);
}

TEST(AgentBakeSettingsTest, TypeTreeDeclaresVersionTwoAndAlignsAfterBools)
{
    AgentBakeSettings settings;
    TypeTree tree(kMemTypeTree);
    tree.Reset();
    TypeTreeGenerator generator(tree, 0);
    settings.GenerateTypeTree(generator);
    const TypeTreeIterator root(&tree, 0);
    EXPECT_STREQ(root.Type(), "AgentBakeSettings");
    EXPECT_EQ(root.GetNode().m_Version, 2);
    EXPECT_EQ(root.ChildCount(), 11);
    for (const char* name : {"manualCellSize", "accuratePlacement"})
    {
        const TypeTreeIterator node = root.FindChildByPath(name);
        ASSERT_FALSE(node.IsNull()) << name;
        EXPECT_STREQ(node.Type(), "bool");
        EXPECT_EQ(node.GetNode().m_ByteSize, 1);
        EXPECT_NE(node.GetNode().m_MetaFlag & kMetaFlagAlignAfter, 0u) << name;
    }
    EXPECT_EQ(root.FindChildByPath("cellSize").GetNode().m_MetaFlag & kMetaFlagAlignAfter, 0u);
}

// Settings stored before the placement flag existed.
struct AgentBakeSettingsWithoutPlacement
{
    static const char* GetTypeName() { return "AgentBakeSettings"; }
    int32_t agentTypeID = 3;
    float agentRadius = 1.5f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(agentTypeID, "agentTypeID");
        transfer.Transfer(agentRadius, "agentRadius");
    }
};

TEST(AgentBakeSettingsTest, CheckedReadKeepsFieldsThatAreNotStored)
{
    for (bool swapped : {false, true})
    {
        AgentBakeSettingsWithoutPlacement older;
        const StoredObject stored = StoreLikeAFile(older, swapped);
        AgentBakeSettings settings;
        settings.accuratePlacement = true;
        ASSERT_TRUE(SafeReadStored(settings, stored, swapped ? uint32_t(kTransferFlagSwapEndian) : 0u)) << swapped;
        EXPECT_EQ(settings.agentTypeID, 3);
        EXPECT_EQ(settings.agentRadius, 1.5f);
        EXPECT_TRUE(settings.accuratePlacement);
        EXPECT_EQ(settings.agentHeight, 2.0f);
    }
}
} // namespace
