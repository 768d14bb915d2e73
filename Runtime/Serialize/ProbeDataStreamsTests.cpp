#include "Runtime/Serialize/ProbeDataStreams.h"

#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> g_Calls;

void CallA()
{
    g_Calls.push_back("A()");
}

void CallB(void* userData)
{
    g_Calls.push_back(std::string("B(") + static_cast<const char*>(userData) + ")");
}

void CallLate()
{
    g_Calls.push_back("late()");
}

// Registers another entry while the list runs.
void CallAndRegister()
{
    g_Calls.push_back("register()");
    GetEngineCallbackLists().lightProbesChanged.Register(&CallLate);
}

// The engine's list is process-wide: each test starts and leaves it empty.
class LightProbesChangedTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GetEngineCallbackLists().lightProbesChanged.Clear();
        g_Calls.clear();
    }
    void TearDown() override { GetEngineCallbackLists().lightProbesChanged.Clear(); }
};

std::vector<uint8_t> WriteNative(const dynamic_array<Vector3f>& array)
{
    dynamic_array<uint8_t> data(kMemTest);
    MemoryCacheWriter cache(data);
    StreamedBinaryWriter writer(0);
    writer.GetCachedWriter().InitWrite(cache);
    WriteVector3Array(writer, array);
    EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    return std::vector<uint8_t>(data.begin(), data.end());
}

// Reverses every 32-bit word: the stream a machine of the other byte order would have written.
std::vector<uint8_t> SwapWords(std::vector<uint8_t> bytes)
{
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
    {
        std::swap(bytes[i], bytes[i + 3]);
        std::swap(bytes[i + 1], bytes[i + 2]);
    }
    return bytes;
}

// Reads the bytes with the swapping reader into array; returns the final position.
uint32_t ReadSwapped(const std::vector<uint8_t>& stream, dynamic_array<Vector3f>& array, MemoryLabel label = kMemTest)
{
    dynamic_array<uint8_t> bytes(stream.begin(), stream.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    StreamedBinaryReaderSwapped reader(0, label);
    reader.GetCachedReader().InitRead(cache, 0, uint32_t(bytes.size()));
    ReadVector3ArraySwapped(reader, array);
    return reader.GetCachedReader().End();
}

TEST_F(LightProbesChangedTest, RunsEveryEntryInRegistrationOrderWithItsUserData)
{
    RunLightProbesChangedCallbacks();
    EXPECT_TRUE(g_Calls.empty());

    static char user[] = "u";
    EngineCallbackLists& lists = GetEngineCallbackLists();
    lists.lightProbesChanged.Register(&CallA);
    lists.lightProbesChanged.Register(&CallB, user);
    lists.lightProbesChanged.Register(&CallAndRegister);
    RunLightProbesChangedCallbacks();
    const std::vector<std::string> expected = {"A()", "B(u)", "register()", "late()"};
    EXPECT_EQ(g_Calls, expected);
    // Nothing is removed by running.
    EXPECT_EQ(lists.lightProbesChanged.GetCount(), 4u);
}

TEST_F(LightProbesChangedTest, AFullListRefusesTheSixtyFifthEntry)
{
    EngineCallbackLists& lists = GetEngineCallbackLists();
    for (int i = 0; i < 64; ++i)
        lists.lightProbesChanged.Register(&CallA);
    LogCapture log;
    lists.lightProbesChanged.Register(&CallLate);
    EXPECT_EQ(log.Count("Callback registration failed. Increase kMaxCallback."), 1);
    RunLightProbesChangedCallbacks();
    EXPECT_EQ(g_Calls.size(), 64u);
    EXPECT_EQ(g_Calls.back(), "A()");
}

TEST(ProbeDataStreams, Vector3ArraysWriteTheirCountAndWordsWithoutPadding)
{
    EXPECT_EQ(WriteNative(dynamic_array<Vector3f>(kMemTest)), std::vector<uint8_t>(4, 0));

    dynamic_array<Vector3f> array({Vector3f(1, 2, 3), Vector3f(-4, 5.5f, 0)}, kMemTest);
    const std::vector<uint8_t> bytes = WriteNative(array);
    ASSERT_EQ(bytes.size(), 4u + 24u);
    int32_t count;
    std::memcpy(&count, bytes.data(), 4);
    EXPECT_EQ(count, 2);
    float words[6];
    std::memcpy(words, bytes.data() + 4, sizeof(words));
    EXPECT_EQ(std::vector<float>(words, words + 6), std::vector<float>({1, 2, 3, -4, 5.5f, 0}));

    // Read back from the other byte order.
    dynamic_array<Vector3f> back(kMemTest);
    EXPECT_EQ(ReadSwapped(SwapWords(bytes), back), 28u);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0], Vector3f(1, 2, 3));
    EXPECT_EQ(back[1], Vector3f(-4, 5.5f, 0));
}

TEST(ProbeDataStreams, SwappedReadsSizeTheArrayToTheStoredCount)
{
    // 00 00 00 01, then 1.0, 2.0, 3.0 as the other byte order stores them.
    const std::vector<uint8_t> one = {0, 0, 0, 1, 0x3F, 0x80, 0, 0, 0x40, 0, 0, 0, 0x40, 0x40, 0, 0};
    dynamic_array<Vector3f> fresh(kMemDefault);
    EXPECT_EQ(ReadSwapped(one, fresh, kMemTest), 16u);
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0], Vector3f(1, 2, 3));
    // Without storage it took the reader's label.
    EXPECT_EQ(fresh.get_memory_label(), kMemTest);

    // A longer stored array grows the storage to exactly its count.
    dynamic_array<Vector3f> small({Vector3f(9, 9, 9)}, kMemTest);
    dynamic_array<Vector3f> three({Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)}, kMemTest);
    ReadSwapped(SwapWords(WriteNative(three)), small);
    ASSERT_EQ(small.size(), 3u);
    EXPECT_EQ(small.capacity(), 3u);
    EXPECT_EQ(small[2], Vector3f(0, 0, 1));

    // Count 0 empties it and keeps the storage.
    const size_t capacity = small.capacity();
    ReadSwapped(std::vector<uint8_t>(4, 0), small);
    EXPECT_TRUE(small.empty());
    EXPECT_EQ(small.capacity(), capacity);
}

TEST(ProbeDataStreams, StoredCountsThatCannotFitAreDamageAndAllocateNothing)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> stream;
    };
    // Count 0x7FFFFFFF with 8 bytes behind it; count -1; count 1 with 8 of its 12 bytes.
    const Case cases[] = {
        {"huge", {0x7F, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"negative", {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}},
        {"short", {0, 0, 0, 1, 0x3F, 0x80, 0, 0, 0x40, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<Vector3f> fresh(kMemTest);
        LogCapture log;
        ReadSwapped(c.stream, fresh);
        EXPECT_TRUE(fresh.empty());
        EXPECT_EQ(fresh.capacity(), 0u);
        EXPECT_TRUE(log.Contains(kSafeReadMemoryCorruption));

        dynamic_array<Vector3f> held({Vector3f(1, 1, 1)}, kMemTest);
        ReadSwapped(c.stream, held);
        EXPECT_TRUE(held.empty());
        EXPECT_EQ(held.capacity(), 1u);
    }
}

// The verified leaf reads over {m_Offset int, m_Scale float, m_Small SInt16, m_Last int}, stored in
// the other byte order.
TEST_F(SafeReadConversionTest, VerifiedLeafReadsSwapSkipAbsentFieldsAndConvert)
{
    StoredObject stored;
    TreeBuilder tree(stored.tree, "ProbeSetIndex");
    tree.Add(0, "m_Offset", "int", 4);
    tree.Add(0, "m_Scale", "float", 4);
    tree.Add(0, "m_Small", "SInt16", 2, kMetaFlagAlignAfter);
    tree.Add(0, "m_Last", "int", 4);
    ByteWriter(true).Put<int32_t>(7).Put(1.0f).Put<int16_t>(-2).Align().Put<int32_t>(99).Into(stored);
    // The float's stored bytes are 3F 80 00 00.
    EXPECT_EQ(stored.stream[stored.start + 4], 0x3F);
    EXPECT_EQ(stored.stream[stored.start + 5], 0x80);

    dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    SafeBinaryReader reader;
    reader.Setup(stored.tree.Root(), stored.start, stored.size, kTransferFlagSwapEndian, kMemTest)
        .InitRead(cache, stored.start, stored.size);
    ASSERT_EQ(int(kSafeReadByParts), reader.BeginField("Base", "ProbeSetIndex", nullptr, true));
    int32_t offset = 0;
    int32_t size = -5;
    float scale = 0;
    int32_t small = 0;
    int32_t last = 0;
    ReadNamedIntChecked(reader, offset, "m_Offset");
    // "m_Size" is not stored: the value stays and the fields after it are still read.
    ReadNamedIntChecked(reader, size, "m_Size");
    reader.TransferFloat(scale, "m_Scale");
    ReadNamedIntChecked(reader, small, "m_Small");
    ReadNamedIntChecked(reader, last, "m_Last");
    float absent = 2.5f;
    reader.TransferFloat(absent, "m_Missing");
    reader.EndField();
    reader.GetCachedReader().End();
    EXPECT_FALSE(reader.IsDamaged());
    EXPECT_EQ(offset, 7);
    EXPECT_EQ(size, -5);
    EXPECT_EQ(scale, 1.0f);
    EXPECT_EQ(small, -2);
    EXPECT_EQ(last, 99);
    EXPECT_EQ(absent, 2.5f);
}
}
