#include "Runtime/BaseClasses/TagManager.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace ObjectTestFixtures;

namespace
{
// The stored form of a TagManager, laid out by hand: what a data file holds, duplicates and
// surplus entries included.
struct StoredTagManagerData
{
    static const char* GetTypeName() { return "TagManager"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(tags, "tags");
        transfer.Transfer(layers, "layers");
        transfer.Transfer(sortingLayers, "m_SortingLayers");
    }

    dynamic_array<InlineString> tags{kMemTest};
    dynamic_array<InlineString> layers{kMemTest};
    dynamic_array<SortingLayerEntry> sortingLayers{kMemTest};
};

// Class version 1: the layers in 32 fields of their own.
struct StoredTagManagerVersion1
{
    static const char* GetTypeName() { return "TagManager"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(tags, "tags");
        for (int index = 0; index < 32; ++index)
        {
            char name[64];
            snprintf(name, sizeof(name), index < 8 ? "Builtin Layer %d" : "User Layer %d", index);
            transfer.Transfer(layers[index], name);
        }
    }

    dynamic_array<InlineString> tags{kMemTest};
    InlineString layers[32];
};

dynamic_array<InlineString> Names(std::initializer_list<const char*> names)
{
    dynamic_array<InlineString> result(kMemTest);
    for (const char* name : names)
        result.push_back(InlineString(name, kMemTest));
    return result;
}

SortingLayerEntry Layer(const char* name, uint32_t uniqueID)
{
    SortingLayerEntry entry;
    entry.name = name;
    entry.uniqueID = uniqueID;
    return entry;
}

class TagManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = GetGlobalManager(kTagManagerSlot);
        m_Tags = NewManager();
        ASSERT_NE(nullptr, m_Tags);
        SetGlobalManager(kTagManagerSlot, m_Tags);
    }
    void TearDown() override
    {
        DestroyObjectNow(m_Tags);
        SetGlobalManager(kTagManagerSlot, m_Previous);
    }

    static TagManager* NewManager()
    {
        return static_cast<TagManager*>(
            Object::CreateByFactory(&g_TagManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    }

    // Reads the stored data into the manager through its streamed read slot.
    static void Load(TagManager& manager, StoredTagManagerData& data)
    {
        dynamic_array<uint8_t> bytes(kMemTest);
        ASSERT_TRUE(WriteValueToVector(data, bytes, 0));
        ASSERT_TRUE(ReadSerializedDataFromVector(
            &manager,
            [](StreamedBinaryReader& reader, void* object) { static_cast<TagManager*>(object)->SerializeRead(reader); },
            bytes, 0, kMemTest));
    }

    // Writes the manager with the flags and reads it into a fresh one.
    static TagManager* WriteAndReadBack(TagManager& source, uint32_t flags)
    {
        dynamic_array<uint8_t> bytes(kMemTest);
        EXPECT_TRUE(WriteSerializedDataToVector(
            &source,
            [](StreamedBinaryWriter& writer, void* object) { static_cast<TagManager*>(object)->SerializeWrite(writer); },
            bytes, flags));
        TagManager* copy = NewManager();
        EXPECT_TRUE(ReadSerializedDataFromVector(
            copy, [](StreamedBinaryReader& reader, void* object) { static_cast<TagManager*>(object)->SerializeRead(reader); },
            bytes, flags, kMemTest));
        return copy;
    }

    Object* m_Previous = nullptr;
    TagManager* m_Tags = nullptr;
};

TEST_F(TagManagerTest, AFreshManagerHasTheBuiltInTagsLayersAndDefaultSortingLayer)
{
    struct TagCase
    {
        const char* name;
        int tagID;
    };
    const TagCase tags[] = {{"Untagged", 0}, {"Respawn", 1}, {"Finish", 2}, {"EditorOnly", 3},
                            {"MainCamera", 5}, {"Player", 6}, {"GameController", 7}, {"player", -1}, {"Enemy", -1}};
    for (const TagCase& tag : tags)
    {
        EXPECT_EQ(tag.tagID, m_Tags->StringToTag(InlineString(tag.name))) << tag.name;
        if (tag.tagID >= 0)
        {
            EXPECT_EQ(tag.name, m_Tags->TagToString(tag.tagID)) << tag.name;
        }
    }
    EXPECT_TRUE(m_Tags->TagToString(4).empty());
    EXPECT_TRUE(m_Tags->TagToString(20000).empty());

    const char* const layers[32] = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI"};
    for (int index = 0; index < 32; ++index)
    {
        const char* expected = layers[index] != nullptr ? layers[index] : "";
        EXPECT_EQ(expected, m_Tags->LayerToString(index)) << index;
        if (expected[0] != '\0')
        {
            EXPECT_EQ(index, m_Tags->StringToLayer(InlineString(expected)));
        }
    }
    EXPECT_EQ(-1, m_Tags->StringToLayer(InlineString("")));
    EXPECT_EQ(7u, m_Tags->GetNamedTags().size());

    ASSERT_EQ(1, m_Tags->GetSortingLayerCount());
    EXPECT_EQ("Default", m_Tags->GetSortingLayerName(0));
    EXPECT_EQ(0u, m_Tags->GetSortingLayerUniqueID(0));
    EXPECT_EQ(0, m_Tags->GetDefaultSortingLayerIndex());
}

TEST_F(TagManagerTest, LayerIndicesOutsideTheTableLogAndGiveTheEmptyName)
{
    for (int index : {32, -1, 1000})
    {
        SilencedConsole silenced;
        LogCapture log;
        EXPECT_TRUE(m_Tags->LayerToString(index).empty());
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ("Layer index out of bounds", log.Entries()[0].message);
        EXPECT_EQ(kLogModeError, log.Entries()[0].mode);
    }
}

TEST_F(TagManagerTest, StoredDuplicateAndEmptyTagsKeepTheirPositionsAndTheFirstNameWins)
{
    StoredTagManagerData data;
    data.tags = Names({"Enemy", "", "Enemy", "Player"});
    SilencedConsole silenced;
    LogCapture log;
    Load(*m_Tags, data);
    EXPECT_EQ("Enemy", m_Tags->TagToString(20000));
    EXPECT_TRUE(m_Tags->TagToString(20001).empty());
    EXPECT_EQ("Enemy", m_Tags->TagToString(20002));
    EXPECT_EQ("Player", m_Tags->TagToString(20003));
    EXPECT_EQ(20000, m_Tags->StringToTag(InlineString("Enemy")));
    EXPECT_EQ(20001, m_Tags->StringToTag(InlineString("")));
    // A user tag with a built-in name is kept under its id, but the name still finds the built-in tag.
    EXPECT_EQ(6, m_Tags->StringToTag(InlineString("Player")));
    EXPECT_EQ(1, log.Count("Default GameObject Tag: Enemy already registered"));
    EXPECT_EQ(1, log.Count("Default GameObject Tag: Player already registered"));
    for (const CapturedLogEntry& entry : log.Entries())
        EXPECT_EQ(kLogModeLog, entry.mode);
    // The empty user tag is not a named one.
    EXPECT_EQ(7u + 3u, m_Tags->GetNamedTags().size());
}

TEST_F(TagManagerTest, WritingToAFileDropsEmptyUserTagsSoTheyAreNumberedAnew)
{
    StoredTagManagerData data;
    data.tags = Names({"Enemy", "", "Enemy"});
    {
        SilencedConsole silenced;
        LogCapture quiet;
        Load(*m_Tags, data);
    }
    SilencedConsole silenced;
    LogCapture quiet;
    TagManager* fromFile = WriteAndReadBack(*m_Tags, kTransferFlagFileReferences);
    EXPECT_EQ("Enemy", fromFile->TagToString(20000));
    EXPECT_EQ("Enemy", fromFile->TagToString(20001));
    EXPECT_TRUE(fromFile->TagToString(20002).empty());
    DestroyObjectNow(fromFile);

    TagManager* inMemory = WriteAndReadBack(*m_Tags, 0);
    EXPECT_TRUE(inMemory->TagToString(20001).empty());
    EXPECT_EQ("Enemy", inMemory->TagToString(20002));
    DestroyObjectNow(inMemory);
}

TEST_F(TagManagerTest, StoredLayersNameOnlyUserLayersUpToIndex31)
{
    StoredTagManagerData data;
    // Nine names: only index 8 is a user layer.
    data.layers = Names({"Renamed", "b", "c", "d", "e", "f", "g", "h", "Ground"});
    Load(*m_Tags, data);
    EXPECT_EQ("Default", m_Tags->LayerToString(0));
    EXPECT_TRUE(m_Tags->LayerToString(3).empty());
    EXPECT_EQ("Ground", m_Tags->LayerToString(8));
    EXPECT_EQ(8, m_Tags->StringToLayer(InlineString("Ground")));
    EXPECT_EQ(-1, m_Tags->StringToLayer(InlineString("Renamed")));

    StoredTagManagerData eight;
    eight.layers = Names({"a", "b", "c", "d", "e", "f", "g", "h"});
    Load(*m_Tags, eight);
    EXPECT_TRUE(m_Tags->LayerToString(8).empty());
    EXPECT_EQ(-1, m_Tags->StringToLayer(InlineString("Ground")));

    StoredTagManagerData many;
    for (int index = 0; index < 40; ++index)
        many.layers.push_back(InlineString(index == 9 || index == 11 ? "" : ("L" + std::to_string(index)).c_str(), kMemTest));
    Load(*m_Tags, many);
    EXPECT_EQ("L31", m_Tags->LayerToString(31));
    EXPECT_EQ(-1, m_Tags->StringToLayer(InlineString("L32")));
    // Empty stored names leave their layers unnamed; the empty name finds the lowest of them.
    EXPECT_TRUE(m_Tags->LayerToString(9).empty());
    EXPECT_EQ(9, m_Tags->StringToLayer(InlineString("")));
}

TEST_F(TagManagerTest, StoredSortingLayersGetTheDefaultLayerWhenItIsMissing)
{
    StoredTagManagerData noDefault;
    noDefault.sortingLayers.push_back(Layer("Back", 5));
    Load(*m_Tags, noDefault);
    ASSERT_EQ(2, m_Tags->GetSortingLayerCount());
    EXPECT_EQ("Default", m_Tags->GetSortingLayerName(0));
    EXPECT_EQ(0u, m_Tags->GetSortingLayerUniqueID(0));
    EXPECT_EQ(5u, m_Tags->GetSortingLayerUniqueID(1));
    EXPECT_EQ(0, m_Tags->GetDefaultSortingLayerIndex());

    StoredTagManagerData ordered;
    ordered.sortingLayers.push_back(Layer("Back", 5));
    ordered.sortingLayers.push_back(Layer("Default", 0));
    Load(*m_Tags, ordered);
    ASSERT_EQ(2, m_Tags->GetSortingLayerCount());
    EXPECT_EQ("Back", m_Tags->GetSortingLayerName(0));
    EXPECT_EQ(1, m_Tags->GetDefaultSortingLayerIndex());
}

TEST_F(TagManagerTest, StoredTagsBeyondTheSixteenBitTagFieldAreRefused)
{
    StoredTagManagerData data;
    const int storedCount = 65535 - 20000 + 3;
    for (int position = 0; position < storedCount; ++position)
        data.tags.push_back(InlineString(("t" + std::to_string(position)).c_str(), kMemTest));
    SilencedConsole silenced;
    LogCapture log;
    Load(*m_Tags, data);
    EXPECT_EQ("t45535", m_Tags->TagToString(65535));
    EXPECT_EQ(-1, m_Tags->StringToTag(InlineString("t45536")));
    EXPECT_EQ(1, log.Count("2 stored tags were not registered: their ids would lie beyond 65535, the largest tag a "
                           "game object can hold."));
}

TEST_F(TagManagerTest, ByteSwappedDataReadsLikeNativeData)
{
    StoredTagManagerData data;
    data.tags = Names({"Enemy", "Boss"});
    data.layers = Names({"", "", "", "", "", "", "", "", "Ground", "Sky"});
    data.sortingLayers.push_back(Layer("Back", 0x01020304));
    data.sortingLayers.push_back(Layer("Default", 0));

    dynamic_array<uint8_t> bytes(kMemTest);
    {
        MemoryCacheWriter cache(bytes);
        StreamedBinaryWriterSwapped writer(0);
        writer.GetCachedWriter().InitWrite(cache);
        data.Transfer(writer);
        ASSERT_TRUE(writer.GetCachedWriter().CompleteWriting());
    }
    MemoryCacheReader cache(bytes);
    StreamedBinaryReaderSwapped reader(0, kMemTest);
    reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
    m_Tags->SerializeReadSwapped(reader);
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());

    EXPECT_EQ(20001, m_Tags->StringToTag(InlineString("Boss")));
    EXPECT_EQ(9, m_Tags->StringToLayer(InlineString("Sky")));
    EXPECT_EQ(0x01020304u, m_Tags->GetSortingLayerUniqueID(0));
    EXPECT_EQ(1, m_Tags->GetDefaultSortingLayerIndex());
}

TEST_F(TagManagerTest, CheckedReadOfVersion1NamesUserLayersFromTheirOwnFields)
{
    StoredTagManagerVersion1 data;
    data.tags = Names({"Enemy"});
    data.layers[0] = "NotDefault";
    data.layers[8] = "Ground";
    data.layers[31] = "Top";
    StoredObject stored = StoreLikeAFile(data);
    ASSERT_EQ(1, stored.tree.Root().GetNode().m_Version);

    dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    ASSERT_TRUE(SafeReadObject(*m_Tags, stored.tree.Root(), cache, stored.start, stored.size, 0));
    EXPECT_EQ(20000, m_Tags->StringToTag(InlineString("Enemy")));
    EXPECT_EQ("Default", m_Tags->LayerToString(0));
    EXPECT_EQ("Ground", m_Tags->LayerToString(8));
    EXPECT_EQ("Top", m_Tags->LayerToString(31));
    // Unnamed stored user layers register the empty name under the lowest of them.
    EXPECT_EQ(9, m_Tags->StringToLayer(InlineString("")));
    // No sorting layers stored: the reset state.
    EXPECT_EQ(1, m_Tags->GetSortingLayerCount());
}

TEST_F(TagManagerTest, CheckedReadOfTheCurrentLayoutMatchesTheStreamedRead)
{
    StoredTagManagerData data;
    data.tags = Names({"Enemy"});
    data.layers = Names({"", "", "", "", "", "", "", "", "Ground"});
    data.sortingLayers.push_back(Layer("Back", 5));
    data.sortingLayers.push_back(Layer("Default", 0));
    StoredObject stored = StoreLikeAFile(data);
    ASSERT_EQ(2, stored.tree.Root().GetNode().m_Version);

    dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    ASSERT_TRUE(SafeReadObject(*m_Tags, stored.tree.Root(), cache, stored.start, stored.size, 0));
    EXPECT_EQ(20000, m_Tags->StringToTag(InlineString("Enemy")));
    EXPECT_EQ(8, m_Tags->StringToLayer(InlineString("Ground")));
    EXPECT_EQ(1, m_Tags->GetDefaultSortingLayerIndex());
    // Layers 9..31 were not in the stored list: they stay unnamed and unregistered.
    EXPECT_EQ(-1, m_Tags->StringToLayer(InlineString("")));
}

TEST_F(TagManagerTest, AStoredCountBeyondTheDataIsReportedAndReadsNothing)
{
    // "tags" claims a million strings in 8 bytes.
    dynamic_array<uint8_t> bytes(kMemTest);
    const int32_t words[] = {1000000, 0};
    bytes.resize_uninitialized(sizeof(words));
    memcpy(bytes.data(), words, sizeof(words));
    SilencedConsole quiet;
    LogCapture log;
    EXPECT_FALSE(ReadSerializedDataFromVector(
        m_Tags, [](StreamedBinaryReader& reader, void* object) { static_cast<TagManager*>(object)->SerializeRead(reader); },
        bytes, 0, kMemTest));
    EXPECT_EQ(-1, m_Tags->StringToTag(InlineString("")));
    EXPECT_EQ(6, m_Tags->StringToTag(InlineString("Player")));
    EXPECT_EQ(1, m_Tags->GetSortingLayerCount());
}

TEST_F(TagManagerTest, SortingLayerQueriesOnAFreshManager)
{
    EXPECT_EQ(0u, SortingLayerIDForName(InlineString("Default")));
    EXPECT_EQ("Default", SortingLayerNameForID(0));
    EXPECT_TRUE(m_Tags->FindLayerByID(0));
    EXPECT_FALSE(m_Tags->FindLayerByID(7));
    EXPECT_EQ("<unknown layer>", SortingLayerNameForID(7));
    EXPECT_EQ(kMemString, SortingLayerNameForID(7).get_memory_label());
}

TEST_F(TagManagerTest, SortingLayerPositionsAndValuesAroundTheDefaultLayer)
{
    StoredTagManagerData data;
    data.sortingLayers.push_back(Layer("Back", 5));
    data.sortingLayers.push_back(Layer("Default", 0));
    data.sortingLayers.push_back(Layer("Front", 9));
    data.sortingLayers.push_back(Layer("Front", 12));
    Load(*m_Tags, data);

    struct IdCase
    {
        uint32_t uniqueID;
        int layerValue;
    };
    for (const IdCase& c : {IdCase{5, -1}, IdCase{0, 0}, IdCase{9, 1}, IdCase{12, 2}, IdCase{77, 0}})
        EXPECT_EQ(c.layerValue, m_Tags->LayerToIndex(c.uniqueID)) << c.uniqueID;

    struct ValueCase
    {
        int layerValue;
        int position;
        uint32_t uniqueID;
    };
    for (const ValueCase& c : {ValueCase{-1, 0, 5}, ValueCase{0, 1, 0}, ValueCase{1, 2, 9}, ValueCase{3, 0, 0},
                               ValueCase{-2, 0, 0}, ValueCase{2147483647, 0, 0}})
    {
        EXPECT_EQ(c.position, m_Tags->GetSortingLayerIndexFromValue(c.layerValue)) << c.layerValue;
        EXPECT_EQ(c.uniqueID, m_Tags->GetSortingLayerUniqueIDFromValue(c.layerValue)) << c.layerValue;
    }
    // Names resolve to the first entry of that name.
    EXPECT_EQ(9u, SortingLayerIDForName(InlineString("Front")));
    EXPECT_EQ(1, m_Tags->GetSortingLayerValueFromName(InlineString("Front")));
    EXPECT_EQ(-1, m_Tags->GetSortingLayerValueFromName(InlineString("Back")));
    EXPECT_EQ(0, m_Tags->GetSortingLayerValueFromName(InlineString("Nowhere")));
    EXPECT_EQ(0u, SortingLayerIDForName(InlineString("")));
    EXPECT_EQ("Front", SortingLayerNameForID(12));
    EXPECT_TRUE(m_Tags->GetSortingLayerName(4).empty());
    EXPECT_TRUE(m_Tags->GetSortingLayerName(-1).empty());
}

TEST_F(TagManagerTest, TheDefaultLayerAnswersToItsFixedNameWhateverItIsCalled)
{
    StoredTagManagerData data;
    data.sortingLayers.push_back(Layer("Background", 0));
    Load(*m_Tags, data);
    EXPECT_EQ("Default", SortingLayerNameForID(0));
    EXPECT_EQ(0u, SortingLayerIDForName(InlineString("Default")));
    EXPECT_EQ(0u, SortingLayerIDForName(InlineString("Background")));
    EXPECT_EQ(1, m_Tags->GetSortingLayerCount());
}
}

namespace
{
TEST_F(TagManagerTest, DuplicateRegistrationsKeepTheFirstAndSayWhichPartWasTaken)
{
    SilencedConsole silenced;
    LogCapture log;
    m_Tags->RegisterDefaultTag(5, InlineString("Other"));
    // The name is new, the id is not: the name now finds the id, the id keeps its old name.
    EXPECT_EQ(5, m_Tags->StringToTag(InlineString("Other")));
    EXPECT_EQ("MainCamera", m_Tags->TagToString(5));
    m_Tags->RegisterDefaultLayer(0, InlineString("Water"));
    EXPECT_EQ(4, m_Tags->StringToLayer(InlineString("Water")));
    EXPECT_EQ("Default", m_Tags->LayerToString(0));
    // An empty name already taken is not reported; an id already taken is, whatever the name.
    m_Tags->RegisterDefaultTag(20000, InlineString(""));
    m_Tags->RegisterDefaultTag(20001, InlineString(""));
    m_Tags->RegisterDefaultTag(20001, InlineString(""));

    const std::vector<std::string> expected = {
        "Default GameObject Tag for name: Other already registered",
        "Default GameObject BitMask: Water already registered",
        "Default GameObject BitMask for name: Water already registered",
        "Default GameObject Tag for name:  already registered",
    };
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(expected.size(), entries.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(expected[i], entries[i].message);
        EXPECT_EQ(kLogModeLog, entries[i].mode);
    }
}

TEST_F(TagManagerTest, TagIdsOutsideTheGameObjectTagFieldAreRefused)
{
    SilencedConsole quiet;
    LogCapture log;
    m_Tags->RegisterDefaultTag(65536, InlineString("TooHigh"));
    m_Tags->RegisterDefaultTag(-1, InlineString("Negative"));
    m_Tags->RegisterDefaultTag(65535, InlineString("Highest"));
    EXPECT_EQ(-1, m_Tags->StringToTag(InlineString("TooHigh")));
    EXPECT_EQ(-1, m_Tags->StringToTag(InlineString("Negative")));
    EXPECT_EQ(65535, m_Tags->StringToTag(InlineString("Highest")));
    ASSERT_EQ(2u, log.Entries().size());
    EXPECT_EQ(kLogModeError, log.Entries()[0].mode);
}

TEST_F(TagManagerTest, TheTypeTreeDeclaresVersion2AndTheStoredFields)
{
    TypeTree tree(kMemTypeTree);
    tree.Reset();
    {
        TypeTreeGenerator generator(tree, 0, m_Tags, sizeof(TagManager));
        m_Tags->SerializeTypeTree(generator);
    }
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("TagManager", root.Type());
    EXPECT_EQ(2, root.GetNode().m_Version);
    struct NodeCase
    {
        const char* path;
        const char* type;
    };
    const NodeCase cases[] = {
        {"tags", "vector"},
        {"tags.Array.data", "string"},
        {"layers", "vector"},
        {"layers.Array.data", "string"},
        {"m_SortingLayers", "vector"},
        {"m_SortingLayers.Array.data", "SortingLayerEntry"},
        {"m_SortingLayers.Array.data.name", "string"},
        {"m_SortingLayers.Array.data.uniqueID", "unsigned int"},
    };
    for (const NodeCase& c : cases)
    {
        TypeTreeIterator node = root.FindChildByPath(c.path);
        ASSERT_FALSE(node.IsNull()) << c.path;
        EXPECT_STREQ(c.type, node.Type()) << c.path;
    }
    EXPECT_NE(0u, root.FindChildByPath("m_SortingLayers.Array.data.uniqueID").GetNode().m_MetaFlag & kMetaFlagAlignAfter);
    EXPECT_EQ(3, root.ChildCount());
}
}
