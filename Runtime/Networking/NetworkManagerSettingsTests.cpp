// The network manager's stored settings in every transfer kind, the rebuilt prefab map, the quit
// reset and the network clock.
#include "Runtime/Networking/NetworkManager.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Networking/Testing/NetworkTestSupport.h"
#include "Runtime/Serialize/Persistent/ObjectMemorySerialization.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/Testing/ByteOrderRoundTrip.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace NetworkTestSupport;

namespace
{
struct TreeRow
{
    std::string name;
    std::string type;
    int32_t byteSize;
    uint32_t metaFlags;

    bool operator==(const TreeRow& other) const
    {
        return name == other.name && type == other.type && byteSize == other.byteSize && metaFlags == other.metaFlags;
    }
};

std::ostream& operator<<(std::ostream& stream, const TreeRow& row)
{
    return stream << "{" << row.name << ", " << row.type << ", " << row.byteSize << ", 0x" << std::hex << row.metaFlags
                  << std::dec << "}";
}

void Flatten(TypeTreeIterator node, std::vector<TreeRow>& rows)
{
    rows.push_back(TreeRow{node.Name(), node.Type(), node.GetNode().m_ByteSize, node.GetNode().m_MetaFlag});
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
        Flatten(child, rows);
}

typedef std::vector<std::pair<GUID, int32_t>> Entries;

Entries EntriesOf(const AssetToPrefabMap& map)
{
    Entries entries;
    for (const auto& entry : map)
        entries.push_back(std::make_pair(entry.first, entry.second.instanceID));
    return entries;
}

// The stored form as the plain transfers put it, in either byte order.
ByteWriter StoredSettings(bool swapped, int32_t debugLevel, float sendRate, const Entries& entries,
                          int32_t storedCount = -1)
{
    ByteWriter bytes(swapped);
    bytes.Put(debugLevel).Put(sendRate).Put(storedCount >= 0 ? storedCount : static_cast<int32_t>(entries.size()));
    for (const auto& entry : entries)
    {
        for (uint32_t word : entry.first.data)
            bytes.Put(word);
        bytes.Put(entry.second).Put(static_cast<int64_t>(0));
    }
    return bytes;
}

dynamic_array<uint8_t> BytesOf(const ByteWriter& writer)
{
    StoredObject stored;
    writer.Into(stored, 0);
    return dynamic_array<uint8_t>(stored.stream.begin(), stored.stream.begin() + stored.size, kMemTest);
}

std::vector<uint8_t> Vector(const dynamic_array<uint8_t>& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

class NetworkManagerSettingsTest : public testing::Test
{
protected:
    NetworkManager& Manager() { return *m_Scope.manager; }

    ScriptMessageScope m_Messages;
    ManagerScope m_Scope;
};

TEST_F(NetworkManagerSettingsTest, TheEmptyMapWritesTwelveBytes)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    ASSERT_TRUE(WriteInByteOrder(Manager(), false, bytes));
    EXPECT_EQ(3 * sizeof(int32_t), bytes.size());
    const ByteWriter expected = StoredSettings(false, 0, 15.0f, {});
    EXPECT_EQ(Vector(BytesOf(expected)), Vector(bytes));
}

TEST_F(NetworkManagerSettingsTest, SettingsRoundTripInBothByteOrders)
{
    Manager().SetDebugLevel(2);
    Manager().SetSendRate(30.0f);
    Manager().GetAssetToPrefab()[GUID(9, 0, 0, 1)].instanceID = 88;
    Manager().GetAssetToPrefab()[GUID(1, 2, 3, 4)].instanceID = 77;
    // Map order is by the four words: (1, 2, 3, 4) first.
    const Entries entries = {{GUID(1, 2, 3, 4), 77}, {GUID(9, 0, 0, 1), 88}};
    for (bool swapped : {false, true})
    {
        dynamic_array<uint8_t> bytes(kMemTest);
        ASSERT_TRUE(WriteInByteOrder(Manager(), swapped, bytes));
        EXPECT_EQ(Vector(BytesOf(StoredSettings(swapped, 2, 30.0f, entries))), Vector(bytes)) << swapped;

        ManagerScope other;
        other.manager->GetAssetToPrefab()[GUID(5, 5, 5, 5)].instanceID = 1;
        EXPECT_EQ(bytes.size(), ReadInByteOrder(*other.manager, swapped, bytes, kMemTest)) << swapped;
        EXPECT_EQ(2, other.manager->GetDebugLevel());
        EXPECT_EQ(30.0f, other.manager->GetSendRate());
        EXPECT_EQ(entries, EntriesOf(other.manager->GetAssetToPrefab())) << swapped;
    }
}

TEST_F(NetworkManagerSettingsTest, ARepeatedGUIDKeepsItsFirstPrefab)
{
    const dynamic_array<uint8_t> bytes =
        BytesOf(StoredSettings(false, 1, 15.0f, {{GUID(3, 3, 3, 3), 5}, {GUID(3, 3, 3, 3), 6}, {GUID(1, 0, 0, 0), 7}}));
    EXPECT_EQ(bytes.size(), ReadInByteOrder(Manager(), false, bytes, kMemTest));
    const Entries expected = {{GUID(1, 0, 0, 0), 7}, {GUID(3, 3, 3, 3), 5}};
    EXPECT_EQ(expected, EntriesOf(Manager().GetAssetToPrefab()));
}

TEST_F(NetworkManagerSettingsTest, AMapCountBeyondTheStoredBytesInsertsNothing)
{
    Manager().GetAssetToPrefab()[GUID(5, 5, 5, 5)].instanceID = 1;
    const dynamic_array<uint8_t> bytes = BytesOf(StoredSettings(false, 1, 20.0f, {{GUID(3, 3, 3, 3), 5}}, 1000000));
    ReadInByteOrder(Manager(), false, bytes, kMemTest);
    EXPECT_TRUE(Manager().GetAssetToPrefab().empty());
    EXPECT_EQ(20.0f, Manager().GetSendRate());
}

TEST_F(NetworkManagerSettingsTest, TheTypeTreeNamesTheThreeFieldsUnderNetworkManager)
{
    TypeTree tree(kMemTypeTree);
    TypeTreeGenerator generator(tree, 0);
    Manager().SerializeTypeTree(generator);
    std::vector<TreeRow> rows;
    Flatten(tree.Root(), rows);
    const std::vector<TreeRow> expected = {
        {"Base", "NetworkManager", -1, 0},
        {"m_DebugLevel", "int", 4, 0},
        {"m_Sendrate", "float", 4, 0},
        {"m_AssetToPrefab", "map", -1, 1},
        {"Array", "Array", -1, 1},
        {"size", "int", 4, 1},
        {"data", "pair", 28, 1},
        {"first", "GUID", 16, 1},
        {"data[0]", "unsigned int", 4, 1},
        {"data[1]", "unsigned int", 4, 1},
        {"data[2]", "unsigned int", 4, 1},
        {"data[3]", "unsigned int", 4, 1},
        {"second", "PPtr<GameObject>", 12, 1},
        {"m_FileID", "int", 4, 1},
        {"m_PathID", "SInt64", 8, 1},
    };
    EXPECT_EQ(expected, rows);
}

TEST_F(NetworkManagerSettingsTest, TheCheckedReadTakesWhatIsStoredAndKeepsTheRest)
{
    RegisterSafeReadConversions();
    // Stored in the class's own layout: everything is read.
    {
        Manager().SetDebugLevel(1);
        Manager().SetSendRate(12.0f);
        Manager().GetAssetToPrefab()[GUID(2, 0, 0, 0)].instanceID = 44;
        TypeTree tree(kMemTypeTree);
        GenerateTypeTree(Manager(), tree, 0);
        dynamic_array<uint8_t> bytes(kMemTest);
        ASSERT_TRUE(WriteInByteOrder(Manager(), false, bytes));
        ManagerScope other;
        MemoryCacheReader cache(bytes);
        ASSERT_TRUE(SafeReadObject(*other.manager, tree.Root(), cache, 0, static_cast<uint32_t>(bytes.size()), 0));
        EXPECT_EQ(1, other.manager->GetDebugLevel());
        EXPECT_EQ(12.0f, other.manager->GetSendRate());
        EXPECT_EQ(Entries({{GUID(2, 0, 0, 0), 44}}), EntriesOf(other.manager->GetAssetToPrefab()));
    }
    // Only the send rate stored, swapped: the debug level and the map stay.
    {
        StoredObject stored;
        TreeBuilder builder(stored.tree, "NetworkManager");
        builder.Add(0, "m_Sendrate", "float", 4);
        ByteWriter data(true);
        data.Put(40.0f).Into(stored);
        ManagerScope other;
        other.manager->SetDebugLevel(2);
        other.manager->GetAssetToPrefab()[GUID(1, 1, 1, 1)].instanceID = 3;
        dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
        MemoryCacheReader cache(bytes);
        ASSERT_TRUE(SafeReadObject(*other.manager, stored.tree.Root(), cache, stored.start, stored.size,
                                   kTransferFlagSwapEndian));
        EXPECT_EQ(40.0f, other.manager->GetSendRate());
        EXPECT_EQ(2, other.manager->GetDebugLevel());
        EXPECT_EQ(1u, other.manager->GetAssetToPrefab().size());
    }
    UnregisterSafeReadConversions();
}

TEST_F(NetworkManagerSettingsTest, AwakeFromLoadMapsEveryPrefabToItsFirstGUID)
{
    Manager().GetAssetToPrefab()[GUID(7, 0, 0, 0)].instanceID = 10;
    Manager().GetAssetToPrefab()[GUID(2, 0, 0, 0)].instanceID = 10;
    Manager().GetAssetToPrefab()[GUID(3, 0, 0, 0)].instanceID = 20;
    Manager().AfterLoad(kAfterLoadFromSerializedFile);
    const PrefabToAssetMap& reverse = Manager().GetPrefabToAsset();
    ASSERT_EQ(2u, reverse.size());
    EXPECT_EQ(GUID(2, 0, 0, 0), reverse.at(10));
    EXPECT_EQ(GUID(3, 0, 0, 0), reverse.at(20));
}

TEST_F(NetworkManagerSettingsTest, TheRemapperReachesEveryPrefabReference)
{
    Manager().GetAssetToPrefab()[GUID(1, 0, 0, 0)].instanceID = 10;
    Manager().GetAssetToPrefab()[GUID(2, 0, 0, 0)].instanceID = 20;
    struct Doubling : RemapFunctor
    {
        int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
        {
            seen.push_back(instanceID);
            return instanceID * 2;
        }
        std::vector<int32_t> seen;
    } functor;
    for (bool writeBack : {false, true})
    {
        functor.seen.clear();
        PPtrRemapper remapper(0, writeBack);
        remapper.SetGenerateIDFunctor(&functor);
        Manager().SerializeRemap(remapper);
        EXPECT_EQ(2u, functor.seen.size());
    }
    EXPECT_EQ(Entries({{GUID(1, 0, 0, 0), 20}, {GUID(2, 0, 0, 0), 40}}), EntriesOf(Manager().GetAssetToPrefab()));
}

TEST_F(NetworkManagerSettingsTest, TheQuitResetPutsTheServicesBackToTheirDefaults)
{
    Manager().SetFacilitatorAddress(ServiceAddressAt(1234));
    Manager().SetConnectionTesterAddress(ServiceAddressAt(1235));
    Manager().SetProxyAddress(ServiceAddressAt(1236));
    Manager().SetUseProxy(true);
    Manager().SetProxyPassword("hidden");
    Manager().SetUseNat(true);
    Manager().SetMinimumAllocatableViewIDs(500);
    Manager().SetMaxConnections(8);
    ASSERT_EQ(0, Manager().ConnectToSingleIP("127.0.0.1", 25000, 0, ""));
    Manager().ApplicationQuit();
    EXPECT_EQ(0u, Manager().GetFacilitatorAddress().address);
    EXPECT_EQ(50005, Manager().GetFacilitatorAddress().port);
    EXPECT_EQ(0u, Manager().GetProxyAddress().address);
    EXPECT_EQ(10746, Manager().GetProxyAddress().port);
    EXPECT_EQ(0u, Manager().GetConnectionTesterAddress().address);
    EXPECT_EQ(10737, Manager().GetConnectionTesterAddress().port);
    EXPECT_FALSE(Manager().GetUseProxy());
    EXPECT_EQ("", std::string(Manager().GetProxyPassword().c_str()));
    EXPECT_FALSE(Manager().GetUseNat());
    EXPECT_EQ(100, Manager().GetMinimumAllocatableViewIDs());
    EXPECT_EQ(0, Manager().GetMaxConnections());
    EXPECT_EQ(-1, Manager().GetConnectionTestStatus());
    EXPECT_FALSE(m_Scope.peer->IsActive());
    EXPECT_EQ(100u, m_Scope.peer->shutdownWaits.back());
}

uint64_t g_GivenNetworkTime = 0;
uint64_t GivenNetworkTime()
{
    return g_GivenNetworkTime;
}

// The network time is the network clock's milliseconds in seconds, on a clock the test gives; with
// none given it is the kit's, which never shows the given clock's last time of 2^64 - 1.
TEST(NetworkClock, NetworkTimeIsTheKitsMillisecondsInSeconds)
{
    EXPECT_EQ(1.5, NetworkTimeFromMS(1500));
    EXPECT_EQ(0.0, NetworkTimeFromMS(0));
    // Unsigned all the way: the top bit is a large time, not a negative one.
    EXPECT_EQ(9223372036854775.808, NetworkTimeFromMS(0x8000000000000000ull));
    SetNetworkTimeClock(&GivenNetworkTime);
    for (const uint64_t given : {uint64_t{1500}, uint64_t{0x8000000000000000ull}, ~uint64_t{0}})
    {
        g_GivenNetworkTime = given;
        EXPECT_EQ(given, GetNetworkTimeMS());
        EXPECT_EQ(NetworkTimeFromMS(given), GetNetworkTime());
    }
    SetNetworkTimeClock(nullptr);
    EXPECT_NE(~uint64_t{0}, GetNetworkTimeMS());
}
} // namespace
