// The project's area table: its reset names and costs, the accessors' bounds, the name lookup with
// its obsolete first name, and the stored list in every transfer kind (the renamed first area, long
// and short stored lists, counts the data cannot hold).
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Navigation/NavigationMessages.h"
#include "Runtime/Navigation/Settings/NavMeshProjectSettings.h"
#include "Runtime/Navigation/Testing/NavigationRuntimeTest.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Tools/Testing/LogCapture.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The stored form written from outside the class: any number of entries under the class's name.
struct StoredProjectSettings
{
    dynamic_array<NavMeshAreaData> areas{kMemTest};

    static const char* GetTypeName() { return "NavMeshProjectSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(areas, "areas");
    }
};

// Data whose root holds something else, as a stored settings object without its table would.
struct StoredWithoutAreas
{
    int32_t other = 5;

    static const char* GetTypeName() { return "NavMeshProjectSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(other, "other");
    }
};

enum class ReadKind
{
    kPlain,
    kSwapped,
    kTypeTreeVerified,
};
constexpr ReadKind kReadKinds[] = {ReadKind::kPlain, ReadKind::kSwapped, ReadKind::kTypeTreeVerified};

const char* NameOf(ReadKind kind)
{
    return kind == ReadKind::kPlain ? "plain" : kind == ReadKind::kSwapped ? "swapped" : "type tree";
}

StoredProjectSettings StoredAreas(int count)
{
    StoredProjectSettings stored;
    for (int i = 0; i < count; ++i)
    {
        NavMeshAreaData area;
        area.name = ("Area " + std::to_string(i)).c_str();
        area.cost = 10.0f + float(i);
        stored.areas.push_back(area);
    }
    return stored;
}

class NavMeshProjectSettingsTest : public NavigationRuntimeTest
{
protected:
    void TearDown() override
    {
        for (Object* settings : m_Made)
            DestroyObjectNow(settings);
        NavigationRuntimeTest::TearDown();
    }

    NavMeshProjectSettings& Make()
    {
        auto* settings = static_cast<NavMeshProjectSettings*>(
            Object::CreateByFactory(&g_NavMeshProjectSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        EXPECT_NE(nullptr, settings);
        m_Made.push_back(settings);
        return *settings;
    }

    // Reads data stored in the given layout into the settings in one kind. False when the read did
    // not end exactly at the data's end or found it damaged.
    template<class Layout>
    bool ReadStored(NavMeshProjectSettings& settings, Layout& layout, ReadKind kind)
    {
        const StoredObject stored = StoreLikeAFile(layout, kind == ReadKind::kSwapped);
        dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
        MemoryCacheReader cache(bytes);
        if (kind == ReadKind::kTypeTreeVerified)
            return SafeReadObject(settings, stored.tree.Root(), cache, stored.start, stored.size, 0);
        if (kind == ReadKind::kSwapped)
        {
            StreamedBinaryReaderSwapped reader(0, kMemTest);
            reader.GetCachedReader().InitRead(cache, stored.start, stored.size);
            settings.SerializeReadSwapped(reader);
            return reader.GetCachedReader().End() == stored.start + stored.size &&
                   !reader.GetCachedReader().IsOutOfBounds();
        }
        StreamedBinaryReader reader(0, kMemTest);
        reader.GetCachedReader().InitRead(cache, stored.start, stored.size);
        settings.SerializeRead(reader);
        return reader.GetCachedReader().End() == stored.start + stored.size && !reader.GetCachedReader().IsOutOfBounds();
    }

    // The table as the class writes it, read back through the stored layout.
    StoredProjectSettings WrittenAreas(NavMeshProjectSettings& settings)
    {
        dynamic_array<uint8_t> bytes(kMemTest);
        {
            MemoryCacheWriter cache(bytes);
            StreamedBinaryWriter writer(0);
            writer.GetCachedWriter().InitWrite(cache);
            settings.SerializeWrite(writer);
            EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
        }
        StoredProjectSettings stored;
        MemoryCacheReader cache(bytes);
        StreamedBinaryReader reader(0, kMemTest);
        reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
        stored.Transfer(reader);
        EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
        return stored;
    }

    std::vector<Object*> m_Made;
};

void ExpectAreasEqual(const StoredProjectSettings& want, const StoredProjectSettings& got, const char* what)
{
    SCOPED_TRACE(what);
    ASSERT_EQ(want.areas.size(), got.areas.size());
    for (size_t i = 0; i < want.areas.size(); ++i)
    {
        EXPECT_STREQ(want.areas[i].name.c_str(), got.areas[i].name.c_str()) << i;
        EXPECT_EQ(want.areas[i].cost, got.areas[i].cost) << i;
    }
}

TEST_F(NavMeshProjectSettingsTest, ResetNamesTheFirstThreeAreasAndLookupIsExactAndCaseSensitive)
{
    NavMeshProjectSettings& settings = Make();
    settings.ResetToDefaults();
    const dynamic_array<InlineString> names = settings.GetAreaNames();
    ASSERT_EQ(3u, names.size());
    EXPECT_STREQ("Walkable", names[0].c_str());
    EXPECT_STREQ("Not Walkable", names[1].c_str());
    EXPECT_STREQ("Jump", names[2].c_str());
    EXPECT_EQ(2.0f, settings.GetAreaCost(2));
    EXPECT_EQ(1.0f, settings.GetAreaCost(31));

    LogCapture log;
    const struct
    {
        const char* name;
        int32_t area;
    } lookups[] = {{"Walkable", 0}, {"Not Walkable", 1}, {"Jump", 2}, {"", 3}, {"walkable", -1}, {"Jump ", -1}};
    for (const auto& lookup : lookups)
        EXPECT_EQ(lookup.area, settings.GetAreaFromName(lookup.name)) << lookup.name;
    EXPECT_TRUE(log.Entries().empty());

    EXPECT_EQ(0, settings.GetAreaFromName("Default"));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ(kObsoleteDefaultAreaNameMessage, log.Entries()[0].message);
    EXPECT_EQ(uint32_t(kLogModeWarning), log.Entries()[0].mode & kLogModeWarning);
}

TEST_F(NavMeshProjectSettingsTest, IndicesPastTheTableLogAndLeaveItUnchanged)
{
    NavMeshProjectSettings& settings = Make();
    settings.ResetToDefaults();
    settings.SetAreaCost(5, 0.5f);
    const StoredProjectSettings before = WrittenAreas(settings);
    EXPECT_EQ(0.5f, before.areas[5].cost);
    for (uint32_t index : {32u, static_cast<uint32_t>(-1)})
    {
        LogCapture log;
        settings.SetAreaCost(index, 7.0f);
        EXPECT_EQ(0.0f, settings.GetAreaCost(index));
        ASSERT_EQ(2u, log.Entries().size()) << index;
        for (const CapturedLogEntry& entry : log.Entries())
        {
            EXPECT_EQ(kIndexOutOfBoundsMessage, entry.message);
            EXPECT_EQ(uint32_t(kLogModeError), entry.mode & kLogModeError);
        }
    }
    ExpectAreasEqual(before, WrittenAreas(settings), "after the refused indices");
}

TEST_F(NavMeshProjectSettingsTest, WrittenTableReadsBackEqualInEveryKind)
{
    NavMeshProjectSettings& source = Make();
    source.ResetToDefaults();
    source.SetAreaCost(7, 3.25f);
    StoredProjectSettings written = WrittenAreas(source);
    ASSERT_EQ(32u, written.areas.size());
    written.areas[9].name = "A name longer than the inline text";
    for (ReadKind kind : kReadKinds)
    {
        NavMeshProjectSettings& read = Make();
        ASSERT_TRUE(ReadStored(read, written, kind)) << NameOf(kind);
        ExpectAreasEqual(written, WrittenAreas(read), NameOf(kind));
        EXPECT_EQ(9, read.GetAreaFromName("A name longer than the inline text"));
    }
}

TEST_F(NavMeshProjectSettingsTest, TypeTreeIsTheListOfNamedCostsAtVersionTwo)
{
    TypeTree tree(kMemTypeTree);
    TypeTreeGenerator generator(tree, 0);
    Make().SerializeTypeTree(generator);
    struct Row
    {
        int depth;
        const char* name;
        const char* type;
        bool hidden;
    };
    const Row want[] = {{0, "Base", "NavMeshProjectSettings", false}, {1, "areas", "vector", false},
                        {2, "Array", "Array", false},                 {3, "size", "int", false},
                        {3, "data", "NavMeshAreaData", false},        {4, "name", "string", false},
                        {5, "Array", "Array", true},                  {6, "size", "int", true},
                        {6, "data", "char", true},                    {4, "cost", "float", false}};
    ASSERT_EQ(int(std::size(want)), tree.GetNodeCount());
    for (int i = 0; i < tree.GetNodeCount(); ++i)
    {
        const TypeTreeIterator node(&tree, i);
        EXPECT_EQ(want[i].depth, tree.GetNode(i).m_Depth) << i;
        EXPECT_STREQ(want[i].name, node.Name()) << i;
        EXPECT_STREQ(want[i].type, node.Type()) << i;
        EXPECT_EQ(want[i].hidden, (tree.GetNode(i).m_MetaFlag & kMetaFlagHidden) != 0) << i;
    }
    EXPECT_EQ(2, tree.GetNode(0).m_Version);
}

TEST_F(NavMeshProjectSettingsTest, StoredDefaultFirstAreaBecomesWalkableInEveryKind)
{
    StoredProjectSettings stored = StoredAreas(32);
    stored.areas[0].name = "Default";
    stored.areas[0].cost = 4.0f;
    for (ReadKind kind : kReadKinds)
    {
        NavMeshProjectSettings& read = Make();
        ASSERT_TRUE(ReadStored(read, stored, kind)) << NameOf(kind);
        EXPECT_EQ(0, read.GetAreaFromName("Walkable")) << NameOf(kind);
        EXPECT_EQ(4.0f, read.GetAreaCost(0)) << NameOf(kind);
    }
    // The writer renames it too.
    NavMeshProjectSettings& writer = Make();
    ASSERT_TRUE(ReadStored(writer, stored, ReadKind::kPlain));
    EXPECT_STREQ("Walkable", WrittenAreas(writer).areas[0].name.c_str());
}

TEST_F(NavMeshProjectSettingsTest, LongListsKeepTheFirstThirtyTwoAndShortOnesLeaveTheRest)
{
    for (ReadKind kind : kReadKinds)
    {
        StoredProjectSettings forty = StoredAreas(40);
        NavMeshProjectSettings& longRead = Make();
        ASSERT_TRUE(ReadStored(longRead, forty, kind)) << NameOf(kind);
        StoredProjectSettings firstThirtyTwo = StoredAreas(32);
        ExpectAreasEqual(firstThirtyTwo, WrittenAreas(longRead), NameOf(kind));

        StoredProjectSettings two = StoredAreas(2);
        NavMeshProjectSettings& shortRead = Make();
        shortRead.ResetToDefaults();
        ASSERT_TRUE(ReadStored(shortRead, two, kind)) << NameOf(kind);
        EXPECT_EQ(0, shortRead.GetAreaFromName("Area 0"));
        EXPECT_EQ(11.0f, shortRead.GetAreaCost(1));
        EXPECT_EQ(2, shortRead.GetAreaFromName("Jump"));
        EXPECT_EQ(2.0f, shortRead.GetAreaCost(2));
    }
}

TEST_F(NavMeshProjectSettingsTest, DataWithoutTheListKeepsTheTable)
{
    StoredWithoutAreas stored;
    NavMeshProjectSettings& read = Make();
    read.ResetToDefaults();
    read.SetAreaCost(4, 9.0f);
    ASSERT_TRUE(ReadStored(read, stored, ReadKind::kTypeTreeVerified));
    EXPECT_EQ(9.0f, read.GetAreaCost(4));
    EXPECT_EQ(1, read.GetAreaFromName("Not Walkable"));
}

TEST_F(NavMeshProjectSettingsTest, CountsTheDataCannotHoldAreRefusedBeforeSizing)
{
    StoredProjectSettings stored = StoredAreas(2);
    for (ReadKind kind : {ReadKind::kPlain, ReadKind::kSwapped})
    {
        StoredObject object = StoreLikeAFile(stored, kind == ReadKind::kSwapped);
        // Two entries of 16 bytes leave 32 after the count: four entries of at least 8 would fit,
        // five cannot.
        int32_t count = 5;
        if (kind == ReadKind::kSwapped)
            count = int32_t(__builtin_bswap32(uint32_t(count)));
        memcpy(object.stream.data() + object.start, &count, sizeof(count));
        dynamic_array<uint8_t> bytes(object.stream.begin(), object.stream.end(), kMemTest);
        MemoryCacheReader cache(bytes);
        NavMeshProjectSettings& read = Make();
        read.ResetToDefaults();
        LogCapture log;
        ObjectTestFixtures::SilencedConsole quiet;
        if (kind == ReadKind::kSwapped)
        {
            StreamedBinaryReaderSwapped reader(0, kMemTest);
            reader.GetCachedReader().InitRead(cache, object.start, object.size);
            read.SerializeReadSwapped(reader);
        }
        else
        {
            StreamedBinaryReader reader(0, kMemTest);
            reader.GetCachedReader().InitRead(cache, object.start, object.size);
            read.SerializeRead(reader);
        }
        EXPECT_FALSE(log.Entries().empty()) << NameOf(kind);
        // Nothing was taken from the refused list.
        EXPECT_EQ(0, read.GetAreaFromName("Walkable")) << NameOf(kind);
        EXPECT_EQ(-1, read.GetAreaFromName("Area 0")) << NameOf(kind);
    }
}
} // namespace
