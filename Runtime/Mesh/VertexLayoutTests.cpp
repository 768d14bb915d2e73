// Shared vertex layouts and their device declarations, on a recording device installed through the
// layouts' device hooks: the registry's sharing and ids, the declaration entries (own, second
// layout, repeated texture coordinates, defaults), the cache under concurrent lookups, and the
// per-stream type descriptions with their messages.
#include "Runtime/Mesh/VertexLayout.h"

#include "Runtime/Mesh/StaticVertexFormats.h"
#include "Runtime/Mesh/VertexData.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace
{
typedef std::array<VertexChannelLayout, kVertexChannelCount> DeviceChannels;

// The device side: every declaration is a record of the entries it was made from and the device it
// was asked of; the default-channel mask is the test's.
struct RecordedDeclaration
{
    DeviceChannels channels;
    bool onRealDevice;
};

struct DeclarationRecorder
{
    std::mutex mutex;
    std::vector<std::unique_ptr<RecordedDeclaration>> made;
    std::atomic<uint32_t> defaultMask{134};
};

DeclarationRecorder* g_Recorder = nullptr;

VertexDeclaration* RecordDeclaration(const VertexChannelLayout channels[kVertexChannelCount], bool onRealDevice)
{
    auto record = std::make_unique<RecordedDeclaration>();
    memcpy(record->channels.data(), channels, sizeof(record->channels));
    record->onRealDevice = onRealDevice;
    std::lock_guard<std::mutex> lock(g_Recorder->mutex);
    g_Recorder->made.push_back(std::move(record));
    return reinterpret_cast<VertexDeclaration*>(g_Recorder->made.back().get());
}

uint32_t RecordedDefaultMask()
{
    return g_Recorder->defaultMask.load();
}

const VertexLayoutDeviceHooks kRecordingHooks = {&RecordDeclaration, &RecordedDefaultMask};

const RecordedDeclaration& Recorded(VertexDeclaration* declaration)
{
    return *reinterpret_cast<const RecordedDeclaration*>(declaration);
}

bool SameChannel(const VertexChannelLayout& a, const VertexChannelLayout& b)
{
    return a.stream == b.stream && a.offset == b.offset && a.format == b.format && a.dimension == b.dimension;
}

class VertexLayoutsOnRecordingDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Recorder = &recorder;
        SetVertexLayoutDeviceHooks(&kRecordingHooks);
        registry = CreateMeshVertexFormatManager();
    }
    void TearDown() override
    {
        DestroyMeshVertexFormatManager(registry);
        SetVertexLayoutDeviceHooks(nullptr);
        g_Recorder = nullptr;
    }
    VertexLayout* LayoutOf(std::initializer_list<std::pair<int, VertexChannelLayout>> present)
    {
        VertexChannelLayout channels[kVertexChannelCount] = {};
        for (const auto& entry : present)
            channels[entry.first] = entry.second;
        return FindOrCreateVertexLayout(registry, channels);
    }

    DeclarationRecorder recorder;
    MeshVertexFormatManager* registry = nullptr;
};

const VertexChannelLayout kFloat3At0 = {0, 0, kVertexFormatFloat, 3};

TEST_F(VertexLayoutsOnRecordingDevice, EqualDescriptorsShareOneLayoutAndAChangedByteGetsTheNextId)
{
    VertexChannelLayout cube[kVertexChannelCount] = {};
    EXPECT_EQ(32u, BuildChannelLayout(0x0B, GetDefaultVertexChannelFormats(), cube));
    VertexLayout* first = FindOrCreateVertexLayout(registry, cube);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(1u, first->GetID());
    EXPECT_EQ(0x0Bu, first->GetChannelMask());
    EXPECT_FALSE(first->UsesRealDevice());
    VertexChannelLayout again[kVertexChannelCount];
    memcpy(again, cube, sizeof(again));
    EXPECT_EQ(first, FindOrCreateVertexLayout(registry, again));
    EXPECT_EQ(first, FindOrCreateVertexLayoutForMask(registry, 0x0B));

    again[kVertexChannelTexCoord0].offset = 28;
    VertexLayout* changed = FindOrCreateVertexLayout(registry, again);
    EXPECT_NE(first, changed);
    EXPECT_EQ(2u, changed->GetID());
    EXPECT_EQ(changed, FindOrCreateVertexLayout(registry, again));
    EXPECT_EQ(nullptr, FindOrCreateVertexLayout(nullptr, again));

    // A copy is the same layout with a lock of its own.
    VertexLayout copy(*changed);
    EXPECT_EQ(2u, copy.GetID());
    EXPECT_EQ(0, memcmp(copy.GetChannels(), again, sizeof(again)));
}

TEST_F(VertexLayoutsOnRecordingDevice, StreamCountIsOnePastTheLargestStreamOfAPresentChannel)
{
    EXPECT_EQ(1, LayoutOf({})->GetStreamCount());
    EXPECT_EQ(1, LayoutOf({{0, kFloat3At0}})->GetStreamCount());
    // An absent descriptor's stream byte does not count.
    EXPECT_EQ(3, LayoutOf({{0, kFloat3At0}, {1, {2, 0, 0, 3}}, {2, {3, 0, 2, 0}}})->GetStreamCount());
}

TEST_F(VertexLayoutsOnRecordingDevice, AMissingNormalReadsKindBAfterTheLayoutsStreams)
{
    // Position in stream 0, texcoord0 in stream 2: the first free stream is 3.
    VertexLayout* layout = LayoutOf({{0, kFloat3At0}, {3, {2, 0, kVertexFormatFloat, 2}}});
    VertexDeclaration* declaration = layout->GetDeviceDeclaration(0x0B, nullptr);
    ASSERT_NE(nullptr, declaration);
    const DeviceChannels& entries = Recorded(declaration).channels;
    EXPECT_TRUE(SameChannel(kFloat3At0, entries[kVertexChannelVertex]));
    EXPECT_TRUE(SameChannel(VertexChannelLayout{3, 0, kVertexFormatUNorm8, 4}, entries[kVertexChannelNormal]));
    EXPECT_TRUE(SameChannel(VertexChannelLayout{2, 0, kVertexFormatFloat, 2}, entries[kVertexChannelTexCoord0]));
    EXPECT_EQ(declaration, layout->GetDeviceDeclaration(0x0B, nullptr));
    EXPECT_EQ(1u, recorder.made.size());

    // Position and normal from defaults: the first kind needed, in channel order, gets the lower stream.
    recorder.defaultMask = 0x03;
    VertexLayout* colours = LayoutOf({{2, {0, 0, kVertexFormatUNorm8, 4}}});
    const DeviceChannels& both = Recorded(colours->GetDeviceDeclaration(0x07, nullptr)).channels;
    EXPECT_TRUE(SameChannel(VertexChannelLayout{1, 4, kVertexFormatUNorm8, 4}, both[kVertexChannelVertex]));
    EXPECT_TRUE(SameChannel(VertexChannelLayout{2, 0, kVertexFormatUNorm8, 4}, both[kVertexChannelNormal]));
    EXPECT_TRUE(SameChannel(VertexChannelLayout{0, 0, kVertexFormatUNorm8, 4}, both[kVertexChannelColor]));

    // A channel neither present, nor a texture coordinate, nor defaulted stays empty and leaves the key:
    // asking with and without it hits one entry.
    recorder.defaultMask = 0;
    VertexDeclaration* positions = layout->GetDeviceDeclaration(0x01, nullptr);
    EXPECT_EQ(positions, layout->GetDeviceDeclaration(0x81, nullptr));
    EXPECT_EQ(0, Recorded(positions).channels[kVertexChannelTangent].dimension);
}

TEST_F(VertexLayoutsOnRecordingDevice, MissingTexCoordsRepeatTheLastPresentOneAndSecondLayoutsFollowTheStreams)
{
    VertexLayout* layout = LayoutOf({{0, kFloat3At0}, {3, {0, 12, kVertexFormatFloat, 2}}});
    VertexDeclaration* declaration = layout->GetDeviceDeclaration(0x29, nullptr);
    const DeviceChannels& entries = Recorded(declaration).channels;
    EXPECT_TRUE(SameChannel(entries[kVertexChannelTexCoord0], entries[kVertexChannelTexCoord2]));

    // A second layout's channels move past this layout's streams; its texcoord1 serves texcoord2.
    VertexLayout* extra = LayoutOf({{4, {0, 0, kVertexFormatFloat, 4}}, {1, {1, 0, kVertexFormatFloat, 3}}});
    VertexDeclaration* withSecond = layout->GetDeviceDeclaration(0x29, extra);
    EXPECT_NE(declaration, withSecond);
    const DeviceChannels& shifted = Recorded(withSecond).channels;
    EXPECT_TRUE(SameChannel(VertexChannelLayout{1, 0, kVertexFormatFloat, 4}, shifted[kVertexChannelTexCoord2]));
    const DeviceChannels& normals = Recorded(layout->GetDeviceDeclaration(0x02, extra)).channels;
    EXPECT_TRUE(SameChannel(VertexChannelLayout{2, 0, kVertexFormatFloat, 3}, normals[kVertexChannelNormal]));
    // Defaults come after both layouts' streams: 1 + 2.
    const DeviceChannels& tangents = Recorded(layout->GetDeviceDeclaration(0x80, extra)).channels;
    EXPECT_TRUE(SameChannel(VertexChannelLayout{3, 4, kVertexFormatUNorm8, 4}, tangents[kVertexChannelTangent]));
    EXPECT_EQ(4u, layout->GetDeclarationCacheSize());

    // The cache may be emptied: the next lookup asks the device again.
    ClearDeclarationCaches(registry);
    EXPECT_EQ(0u, layout->GetDeclarationCacheSize());
    const size_t made = recorder.made.size();
    layout->GetDeviceDeclaration(0x29, nullptr);
    EXPECT_EQ(made + 1, recorder.made.size());
}

TEST_F(VertexLayoutsOnRecordingDevice, NoDeviceMeansNoDeclarationAndNothingCached)
{
    VertexLayout* layout = LayoutOf({{0, kFloat3At0}});
    SetVertexLayoutDeviceHooks(nullptr);
    EXPECT_EQ(0u, GetDefaultVertexChannelMask());
    EXPECT_EQ(nullptr, layout->GetDeviceDeclaration(0x01, nullptr));
    EXPECT_EQ(0u, layout->GetDeclarationCacheSize());
    SetVertexLayoutDeviceHooks(&kRecordingHooks);
    EXPECT_NE(nullptr, layout->GetDeviceDeclaration(0x01, nullptr));
}

TEST_F(VertexLayoutsOnRecordingDevice, ConcurrentLookupsOverManyLayoutsAgreeWithTheirDeclarations)
{
    // 64 layouts: position plus a distinct pattern of the other channels.
    std::vector<VertexLayout*> layouts;
    for (uint32_t pattern = 0; pattern < 64; ++pattern)
    {
        VertexChannelLayout channels[kVertexChannelCount] = {};
        BuildChannelLayout(1u | pattern << 1, GetDefaultVertexChannelFormats(), channels);
        layouts.push_back(FindOrCreateVertexLayout(registry, channels));
    }
    std::atomic<int> disagreements{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back([&, t] {
            std::mt19937 random(1234 + t);
            for (int i = 0; i < 10000; ++i)
            {
                VertexLayout* layout = layouts[random() % layouts.size()];
                const uint32_t mask = random() & 0xFF;
                VertexDeclaration* declaration = layout->GetDeviceDeclaration(mask, nullptr);
                VertexChannelLayout expected[kVertexChannelCount];
                const uint32_t reduced = mask & (layout->GetChannelMask() | 134u | 0x78u);
                layout->BuildDeviceChannels(reduced, nullptr, expected);
                if (declaration == nullptr ||
                    memcmp(Recorded(declaration).channels.data(), expected, sizeof(expected)) != 0)
                    ++disagreements;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, disagreements.load());

    // Each (layout, reduced mask) is cached once, however many threads raced to create it.
    for (VertexLayout* layout : layouts)
    {
        std::map<uint32_t, VertexDeclaration*> distinct;
        for (uint32_t mask = 0; mask < 256; ++mask)
            distinct[mask & (layout->GetChannelMask() | 134u | 0x78u)] = nullptr;
        EXPECT_LE(layout->GetDeclarationCacheSize(), distinct.size());
        for (auto& entry : distinct)
            entry.second = layout->GetDeviceDeclaration(entry.first, nullptr);
        EXPECT_EQ(distinct.size(), layout->GetDeclarationCacheSize());
        for (const auto& entry : distinct)
            EXPECT_EQ(entry.second, layout->GetDeviceDeclaration(entry.first, nullptr));
    }
}

TEST_F(VertexLayoutsOnRecordingDevice, DeclarationMemoAnswersAsItsLayoutAndForgetsEmptiedCaches)
{
    VertexLayout* positions = LayoutOf({{0, kFloat3At0}});
    VertexLayout* withNormals = LayoutOf({{0, kFloat3At0}, {1, {0, 12, kVertexFormatFloat, 3}}});
    VertexLayout* extra = LayoutOf({{4, {0, 0, kVertexFormatFloat, 4}}});
    // Repeats, then a change of each part of the key in turn: request, second layout, layout, and
    // a default-channel mask that widens the reduced request.
    const struct
    {
        VertexLayout* layout;
        uint32_t requested;
        VertexLayout* second;
        uint32_t defaultMask;
    } draws[] = {
        {positions, 0x01, nullptr, 134},   {positions, 0x01, nullptr, 134}, {positions, 0x03, nullptr, 134},
        {positions, 0x03, nullptr, 0},     {positions, 0x03, extra, 0},     {positions, 0x03, extra, 0},
        {withNormals, 0x03, extra, 0},     {withNormals, 0x03, nullptr, 0}, {positions, 0x01, nullptr, 134},
        {positions, 0x81, nullptr, 0x80},  {positions, 0x81, nullptr, 0},
    };
    VertexDeclarationMemo memo;
    for (size_t i = 0; i < sizeof(draws) / sizeof(draws[0]); ++i)
    {
        recorder.defaultMask = draws[i].defaultMask;
        VertexDeclaration* expected = draws[i].layout->GetDeviceDeclaration(draws[i].requested, draws[i].second);
        ASSERT_NE(nullptr, expected) << i;
        EXPECT_EQ(expected, memo.Get(*draws[i].layout, draws[i].requested, draws[i].defaultMask, draws[i].second)) << i;
    }

    // Emptied caches may have had their declarations freed by the device: the memo asks again and
    // answers what the layout now holds, never the declaration it remembered.
    recorder.defaultMask = 0;
    VertexDeclaration* before = memo.Get(*positions, 0x01, 0, nullptr);
    EXPECT_EQ(before, memo.Get(*positions, 0x01, 0, nullptr));
    ClearDeclarationCaches(registry);
    VertexDeclaration* after = memo.Get(*positions, 0x01, 0, nullptr);
    EXPECT_NE(before, after);
    EXPECT_EQ(after, positions->GetDeviceDeclaration(0x01, nullptr));
    positions->ClearDeclarationCache();
    EXPECT_NE(after, memo.Get(*positions, 0x01, 0, nullptr));

    // Without a device there is nothing to remember; the next device's declaration is answered.
    positions->ClearDeclarationCache();
    SetVertexLayoutDeviceHooks(nullptr);
    EXPECT_EQ(nullptr, memo.Get(*positions, 0x01, 0, nullptr));
    SetVertexLayoutDeviceHooks(&kRecordingHooks);
    VertexDeclaration* made = memo.Get(*positions, 0x01, 0, nullptr);
    EXPECT_NE(nullptr, made);
    EXPECT_EQ(made, positions->GetDeviceDeclaration(0x01, nullptr));
}

TEST_F(VertexLayoutsOnRecordingDevice, OneDeclarationMemoSharedByThreadsAnswersEachItsOwnRequest)
{
    std::vector<VertexLayout*> layouts;
    for (uint32_t pattern = 0; pattern < 4; ++pattern)
    {
        VertexChannelLayout channels[kVertexChannelCount] = {};
        BuildChannelLayout(1u | pattern << 1, GetDefaultVertexChannelFormats(), channels);
        layouts.push_back(FindOrCreateVertexLayout(registry, channels));
    }
    VertexDeclarationMemo memo;
    std::atomic<int> disagreements{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back([&, t] {
            std::mt19937 random(4321 + t);
            for (int i = 0; i < 20000; ++i)
            {
                // Runs of one request, as draws of one mesh by one pass come, broken by the others.
                VertexLayout* layout = layouts[(i / 64 + t) % layouts.size()];
                const uint32_t mask = (i / 64) % 3 == 0 ? 0x01u : random() & 0xFF;
                VertexDeclaration* declaration = memo.Get(*layout, mask, 134u, nullptr);
                VertexChannelLayout expected[kVertexChannelCount];
                layout->BuildDeviceChannels(mask & (layout->GetChannelMask() | 134u | 0x78u), nullptr, expected);
                if (declaration == nullptr ||
                    memcmp(Recorded(declaration).channels.data(), expected, sizeof(expected)) != 0)
                    ++disagreements;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, disagreements.load());
}

TEST(VertexDataTypes, CodesAndFormatsConvertBothWaysAndSayWhatTheyCannotName)
{
    const struct
    {
        uint32_t code;
        uint8_t format;
        uint8_t dimension;
    } table[] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 0, 4}, {5, 1, 2}, {6, 1, 4}, {7, 2, 4}};
    LogCapture log;
    for (const auto& row : table)
    {
        const VertexChannelFormatInfo format = VertexDataTypeToFormat(row.code);
        EXPECT_EQ(row.format, format.format) << row.code;
        EXPECT_EQ(row.dimension, format.dimension) << row.code;
        EXPECT_EQ(row.code, FormatToVertexDataType(row.format, row.dimension)) << row.code;
    }
    EXPECT_EQ(kVertexDataTypeByte4, FormatToVertexDataType(kVertexFormatUNorm8, 1));
    EXPECT_TRUE(log.Entries().empty());

    const VertexChannelFormatInfo unknown = VertexDataTypeToFormat(9);
    EXPECT_EQ(0, unknown.format + unknown.dimension);
    EXPECT_EQ(1, log.Count("Unknown VertexDataType"));
    EXPECT_EQ(0, FormatToVertexDataType(kVertexFormatSNorm8, 4));
    EXPECT_EQ(0, FormatToVertexDataType(kVertexFormatFloat16, 3));
    EXPECT_EQ(2, log.Count("Format does not match a VertexDataType"));
}

TEST(VertexDataTypes, StreamDescriptionsBuildALayoutOrFailWithTheirMessage)
{
    typedef uint8_t Streams[4][kVertexChannelCount];
    const struct
    {
        const char* name;
        Streams types;
        int streamCount;
        const char* message;
    } cases[] = {
        {"no streams", {{3}}, 0, "Invalid number of vertex streams"},
        {"five streams", {{3}}, 5, "Invalid number of vertex streams"},
        {"normal twice", {{3, 3}, {0, 3}}, 2, "Channel was already defined in another vertex stream: normal"},
        {"unknown code", {{3, 0, 8}}, 1, "Unknown VertexDataType"},
        {"half positions", {{5, 3}}, 1, "Vertex layout requires Float3 or Float4 positions"},
        {"no positions", {{0, 3}}, 1, "Vertex layout requires Float3 or Float4 positions"},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        uint32_t masks[4];
        VertexChannelFormatInfo formats[kVertexChannelCount];
        EXPECT_FALSE(BuildLayoutFromStreamTypes(c.types, c.streamCount, masks, formats)) << c.name;
        ASSERT_EQ(1u, log.Entries().size()) << c.name;
        EXPECT_EQ(c.message, log.Entries()[0].message) << c.name;
        EXPECT_EQ(kLogModeError, log.Entries()[0].mode & kLogModeError) << c.name;
    }

    // Position and colour in stream 0, half texture coordinates in stream 1, and back again.
    const uint8_t types[2][kVertexChannelCount] = {{4, 0, 7}, {0, 0, 0, 5}};
    uint32_t masks[4];
    VertexChannelFormatInfo formats[kVertexChannelCount];
    ASSERT_TRUE(BuildLayoutFromStreamTypes(types, 2, masks, formats));
    EXPECT_EQ((std::vector<uint32_t>{0x05, 0x08, 0, 0}), std::vector<uint32_t>(masks, masks + 4));
    VertexData data;
    ASSERT_TRUE(data.ComputeLayout(4, 0x0D, 0, masks, formats));
    uint8_t back[4][kVertexChannelCount] = {};
    int streamCount = -1;
    GetStreamTypesFromLayout(data.GetChannels(), back, streamCount);
    EXPECT_EQ(2, streamCount);
    EXPECT_EQ(0, memcmp(back[0], types[0], kVertexChannelCount));
    EXPECT_EQ(0, memcmp(back[1], types[1], kVertexChannelCount));
    const VertexChannelLayout none[kVertexChannelCount] = {};
    GetStreamTypesFromLayout(none, back, streamCount);
    EXPECT_EQ(0, streamCount);
}

// The program's registry comes from the runtime initialisation table, as at start-up.
VertexLayout* g_TestParticleFormat = reinterpret_cast<VertexLayout*>(1);
VertexLayout* g_TestGUIFormat = nullptr;
VertexLayout* g_TestOtherParticleFormat = nullptr;
const int g_TestFormatsRegistered = [] {
    RegisterStaticVertexFormat(&g_TestParticleFormat, 13);
    RegisterStaticVertexFormat(&g_TestGUIFormat, 141);
    RegisterStaticVertexFormat(&g_TestOtherParticleFormat, 13);
    return 3;
}();

// Resolving binds the handles for the rest of the process; the test hands them back as
// registration left them, so that a second run starts where the program did.
class StaticVertexFormatResolution : public testing::Test
{
protected:
    void TearDown() override
    {
        g_TestParticleFormat = nullptr;
        g_TestGUIFormat = nullptr;
        g_TestOtherParticleFormat = nullptr;
    }
};

TEST_F(StaticVertexFormatResolution, HandlesGetTheRegistrysLayoutOfTheirMaskInDefaultFormats)
{
    EXPECT_EQ(nullptr, g_TestParticleFormat) << "registration clears the handle";
    ExecuteRuntimeInitializations();
    ASSERT_NE(nullptr, GetVertexLayoutRegistry());
    ResolveStaticVertexFormats();
    ASSERT_NE(nullptr, g_TestParticleFormat);
    EXPECT_EQ(g_TestParticleFormat, g_TestOtherParticleFormat);
    EXPECT_EQ(13u, g_TestParticleFormat->GetChannelMask());
    const VertexChannelLayout* particle = g_TestParticleFormat->GetChannels();
    EXPECT_TRUE(SameChannel(VertexChannelLayout{0, 12, kVertexFormatUNorm8, 4}, particle[kVertexChannelColor]));
    EXPECT_TRUE(SameChannel(VertexChannelLayout{0, 16, kVertexFormatFloat, 2}, particle[kVertexChannelTexCoord0]));
    ASSERT_NE(nullptr, g_TestGUIFormat);
    EXPECT_TRUE(SameChannel(VertexChannelLayout{0, 24, kVertexFormatFloat, 4}, g_TestGUIFormat->GetChannels()[7]));
    EXPECT_EQ(g_TestGUIFormat, FindOrCreateVertexLayoutForMask(GetVertexLayoutRegistry(), 141));
}
} // namespace

namespace
{
// The cleanup pass ends the state of every subsystem in the program, so it runs in a child process.
TEST(VertexLayoutRegistryDeathTest, TheRegistryReadsNullAgainAfterTheCleanupPass)
{
    EXPECT_EXIT(
        {
            ExecuteRuntimeInitializations();
            const bool made = GetVertexLayoutRegistry() != nullptr;
            ExecuteRuntimeCleanups();
            std::_Exit(made && GetVertexLayoutRegistry() == nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
} // namespace
