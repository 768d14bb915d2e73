// The system: the texts of its results, the failing seam and the call trace, the speaker mode, the
// DSP buffer and software format it takes while closed, the debug level, the device list callback,
// and the memory hooks taken before the first system.

#include "Platform/SoundKit/SoundKit.h"
#include "Platform/SoundKit/Testing.h"
#include "Platform/SoundKit/Testing/KitTestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

using namespace SoundKit;
using namespace SoundKitTesting;

namespace
{
TEST(SoundKitResults, TextsCoverEveryCodeAndNameTheKnownOnes)
{
    EXPECT_STREQ("No errors.", ErrorString(kOK));
    EXPECT_STREQ("This command failed because System::init or System::setDriver was not called. ",
                 ErrorString(kErrUninitialized));
    EXPECT_STREQ("Unknown error.", ErrorString(96));
    EXPECT_STREQ("Unknown error.", ErrorString(-1));
    std::vector<std::string> seen;
    for (Result code = 0; code <= 95; ++code)
    {
        const std::string text = ErrorString(code);
        EXPECT_NE("Unknown error.", text) << code;
        for (const std::string& other : seen)
            EXPECT_NE(other, text) << code;
        seen.push_back(text);
    }
    uint32_t level = 1;
    EXPECT_EQ(kErrUnsupported, Debug_GetLevel(&level));
    EXPECT_EQ(kErrUnsupported, Debug_SetLevel(0x09000000));
}

TEST_F(KitTest, FailingSeamAnswersTheArmedResultOnceAndUpdateBeforeInitIsUninitialized)
{
    Testing::FailNextCall("System::getDSPClock", kErrInternal);
    unsigned int high = 0, low = 0;
    EXPECT_EQ(kErrInternal, m_System->getDSPClock(&high, &low));
    EXPECT_EQ(kOK, m_System->getDSPClock(&high, &low));
    System* fresh = nullptr;
    ASSERT_EQ(kOK, System_Create(&fresh));
    EXPECT_EQ(kErrUninitialized, fresh->update());
    Sound* sound = nullptr;
    EXPECT_EQ(kErrUninitialized, fresh->createSound("x.wav", kModeDefault, nullptr, &sound));
    EXPECT_EQ(kOK, fresh->release());
}

TEST_F(KitTest, TheCallTraceRecordsEachCallsOperationInOrderUntilItStops)
{
    Sound* sound = Pcm16Sound(Ramp(100, 2), 2);
    Channel* channel = nullptr;
    ASSERT_EQ(kOK, m_System->playSound(kChannelFree, sound, true, &channel));
    Testing::StartCallTrace();
    channel->setMute(true);
    channel->setPan(0.5f);
    Testing::FailNextCall("Channel::setVolume", kErrInternal);
    EXPECT_EQ(kErrInternal, channel->setVolume(0.5f));
    const std::vector<std::string> calls = Testing::StopCallTrace();
    const std::vector<std::string> expected = {"Channel::setMute", "Channel::setPan", "Channel::setVolume"};
    EXPECT_EQ(expected, calls);
    channel->setPaused(false);
    EXPECT_TRUE(Testing::StopCallTrace().empty());
    bool mute = false;
    channel->getMute(&mute);
    EXPECT_TRUE(mute);

    // A trace holds the first 512 calls.
    for (const size_t made : {511u, 512u, 513u})
    {
        Testing::StartCallTrace();
        for (size_t i = 0; i < made; ++i)
            channel->getMute(&mute);
        const std::vector<std::string> traced = Testing::StopCallTrace();
        EXPECT_EQ(std::min<size_t>(made, 512), traced.size()) << made;
        EXPECT_EQ(traced.size(), static_cast<size_t>(std::count(traced.begin(), traced.end(), "Channel::getMute"))) << made;
    }
}

TEST_F(KitTest, TheSpeakerModeReadsBackAndNeedsAPlaceToGo)
{
    int32_t mode = -1;
    ASSERT_EQ(kOK, m_System->getSpeakerMode(&mode));
    EXPECT_EQ(kSpeakerModeStereo, mode);
    ASSERT_EQ(kOK, m_System->close());
    ASSERT_EQ(kOK, m_System->setSpeakerMode(kSpeakerModeQuad));
    ASSERT_EQ(kOK, m_System->getSpeakerMode(&mode));
    EXPECT_EQ(kSpeakerModeQuad, mode);
    EXPECT_EQ(kErrInvalidParam, m_System->getSpeakerMode(nullptr));
    ASSERT_EQ(kOK, m_System->init(64, kInitNormal, nullptr));
}

// Blocks of 16 to 16384 frames in 2 to 16 buffers, set only while the system is closed: a refused
// pair keeps the one before, and the next init mixes blocks of the length taken.
TEST_F(KitTest, TheDSPBufferTakesTheEndsOfItsRangesOnlyWhileTheSystemIsClosed)
{
    unsigned int length = 0;
    int count = 0;
    ASSERT_EQ(kOK, m_System->getDSPBufferSize(&length, &count));
    EXPECT_EQ(kBlock, length);
    EXPECT_EQ(4, count);
    EXPECT_EQ(kErrAlreadyInitialized, m_System->setDSPBufferSize(512, 4));
    ASSERT_EQ(kOK, m_System->close());
    struct Case
    {
        unsigned int length;
        int count;
        bool taken;
    };
    const Case cases[] = {
        {16, 2, true},    {15, 2, false},     {16384, 16, true}, {16385, 16, false},
        {16384, 17, false}, {16, 1, false}, {0, 4, false},
    };
    unsigned int takenLength = kBlock;
    int takenCount = 4;
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.taken ? kOK : kErrInvalidParam, m_System->setDSPBufferSize(c.length, c.count)) << c.length << " " << c.count;
        if (c.taken)
        {
            takenLength = c.length;
            takenCount = c.count;
        }
        ASSERT_EQ(kOK, m_System->getDSPBufferSize(&length, &count));
        EXPECT_EQ(takenLength, length) << c.length << " " << c.count;
        EXPECT_EQ(takenCount, count) << c.length << " " << c.count;
        if (!c.taken)
            continue;
        ASSERT_EQ(kOK, m_System->init(64, kInitNormal, nullptr));
        EXPECT_EQ(static_cast<size_t>(c.length) * 2, Mix(1).size()) << c.length;
        ASSERT_EQ(kOK, m_System->close());
    }
    ASSERT_EQ(kOK, m_System->setDSPBufferSize(kBlock, 4));
    ASSERT_EQ(kOK, m_System->init(64, kInitNormal, nullptr));
}

// The software format takes rates of 8000 to 192000, 16-bit or float samples, 0 to 8 output and
// 1 to 8 input channels and either resampler, only while the system is closed; a refused format
// keeps the one before.
TEST_F(KitTest, TheSoftwareFormatTakesTheEndsOfItsRangesOnlyWhileTheSystemIsClosed)
{
    EXPECT_EQ(kErrAlreadyInitialized, m_System->setSoftwareFormat(kRate, kFormatPCMFloat, 0, 8, kResamplerLinear));
    ASSERT_EQ(kOK, m_System->close());
    struct Case
    {
        int rate;
        int32_t format;
        int outputs;
        int inputs;
        int32_t resampler;
        bool taken;
    };
    const Case cases[] = {
        {8000, kFormatPCMFloat, 0, 8, kResamplerLinear, true},
        {7999, kFormatPCMFloat, 0, 8, kResamplerLinear, false},
        {192000, kFormatPCM16, 2, 2, kResamplerLinear, true},
        {192001, kFormatPCM16, 2, 2, kResamplerLinear, false},
        {44100, kFormatPCM8, 2, 2, kResamplerLinear, false},
        {44100, kFormatPCM24, 2, 2, kResamplerLinear, false},
        {44100, kFormatPCMFloat, 8, 1, kResamplerNoInterpolation, true},
        {44100, kFormatPCMFloat, 9, 1, kResamplerNoInterpolation, false},
        {44100, kFormatPCMFloat, -1, 1, kResamplerNoInterpolation, false},
        {44100, kFormatPCMFloat, 2, 0, kResamplerNoInterpolation, false},
        {44100, kFormatPCMFloat, 2, 9, kResamplerNoInterpolation, false},
        {44100, kFormatPCMFloat, 2, 1, kResamplerNoInterpolation - 1, false},
        {44100, kFormatPCMFloat, 2, 1, kResamplerLinear + 1, false},
        {kRate, kFormatPCMFloat, 0, 8, kResamplerLinear, true},
    };
    Case taken = cases[0];
    for (const Case& c : cases)
    {
        const std::string what = std::to_string(c.rate) + " format " + std::to_string(c.format) + " outputs " +
                                 std::to_string(c.outputs) + " inputs " + std::to_string(c.inputs) + " resampler " +
                                 std::to_string(c.resampler);
        EXPECT_EQ(c.taken ? kOK : kErrInvalidParam,
                  m_System->setSoftwareFormat(c.rate, c.format, c.outputs, c.inputs, c.resampler))
            << what;
        if (c.taken)
            taken = c;
        int rate = 0, inputs = 0, bits = 0;
        int32_t format = 0, resampler = -1;
        ASSERT_EQ(kOK, m_System->getSoftwareFormat(&rate, &format, nullptr, &inputs, &resampler, &bits));
        EXPECT_EQ(taken.rate, rate) << what;
        EXPECT_EQ(taken.format, format) << what;
        EXPECT_EQ(taken.inputs, inputs) << what;
        EXPECT_EQ(taken.resampler, resampler) << what;
        EXPECT_EQ(taken.format == kFormatPCM16 ? 16 : 32, bits) << what;
    }
    ASSERT_EQ(kOK, m_System->init(64, kInitNormal, nullptr));
}

TEST(SoundKitDebug, TheDebugLevelIsUnsupportedAndReadsAsZero)
{
    uint32_t level = 7;
    EXPECT_EQ(kErrUnsupported, Debug_GetLevel(&level));
    EXPECT_EQ(0u, level);
    EXPECT_EQ(kErrUnsupported, Debug_GetLevel(nullptr));
    EXPECT_EQ(kErrUnsupported, Debug_SetLevel(1));
}

Result CountDeviceChanges(System*, int32_t type, void* count, void*)
{
    if (type == kSystemCallbackDeviceListChanged)
        ++*static_cast<int*>(count);
    return kOK;
}

int g_DeviceChanges = 0;

Result CountDeviceChangesGlobal(System* system, int32_t type, void*, void*)
{
    return CountDeviceChanges(system, type, &g_DeviceChanges, nullptr);
}

TEST_F(KitTest, AChangedDriverListRaisesTheDeviceListCallbackAtTheNextUpdate)
{
    g_DeviceChanges = 0;
    ASSERT_EQ(kOK, m_System->setCallback(&CountDeviceChangesGlobal));
    Mix(1);
    EXPECT_EQ(0, g_DeviceChanges);
    Testing::Driver first;
    first.name = "First";
    memset(first.guid.bytes, 1, 16);
    Testing::Driver second = first;
    second.name = "Second";
    memset(second.guid.bytes, 2, 16);
    Testing::SetOutputDrivers(kOutputBufferNRT, {first, second});
    Mix(1);
    EXPECT_EQ(1, g_DeviceChanges);
    int count = 0;
    ASSERT_EQ(kOK, m_System->getNumDrivers(&count));
    EXPECT_EQ(2, count);
    char name[16] = {};
    GUID guid = {};
    ASSERT_EQ(kOK, m_System->getDriverInfo(1, name, sizeof(name), &guid));
    EXPECT_STREQ("Second", name);
    Mix(1);
    EXPECT_EQ(1, g_DeviceChanges);
    Testing::ResetOutputDrivers(kOutputBufferNRT);
}

std::atomic<int> g_HookedAllocations{0};

void* HookAlloc(unsigned int size, uint32_t, const char*)
{
    ++g_HookedAllocations;
    return malloc(size);
}

void* HookRealloc(void* pointer, unsigned int size, uint32_t, const char*)
{
    return realloc(pointer, size);
}

void HookFree(void* pointer, uint32_t, const char*)
{
    free(pointer);
}

// Memory hooks come as a whole: an allocator needs its free and its realloc, a free its allocator;
// none at all keeps the kit's own. Accepted ones take the kit's allocations; after the first
// system, no more hooks are taken. Earlier tests have made systems: this runs in a fresh run of
// the program, which starts this test anew up to the statement below.
TEST(SoundKitMemory, HooksAreTakenOnlyAsAWholeAndOnlyBeforeTheFirstSystem)
{
    const auto body = []() {
        if (Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, 0) != kOK)
            return 1;
        if (Memory_Initialize(nullptr, 0, &HookAlloc, nullptr, &HookFree, 0xffffffffu) != kErrInvalidParam)
            return 2;
        if (Memory_Initialize(nullptr, 0, &HookAlloc, &HookRealloc, nullptr, 0xffffffffu) != kErrInvalidParam)
            return 3;
        if (Memory_Initialize(nullptr, 0, nullptr, nullptr, &HookFree, 0xffffffffu) != kErrInvalidParam)
            return 4;
        if (Memory_Initialize(nullptr, 0, &HookAlloc, &HookRealloc, &HookFree, 0xffffffffu) != kOK)
            return 5;
        System* system = nullptr;
        if (System_Create(&system) != kOK || system->setOutput(kOutputBufferNRT) != kOK ||
            system->init(8, kInitNormal, nullptr) != kOK)
            return 6;
        const int hooked = g_HookedAllocations.load();
        system->release();
        if (hooked == 0)
            return 7;
        if (Memory_Initialize(nullptr, 0, &HookAlloc, &HookRealloc, &HookFree, 0xffffffffu) != kErrAlreadyInitialized)
            return 8;
        return 0;
    };
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(body()), testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style.c_str());
}

// An allocator that refuses exactly one size, to make one text copy fail.
constexpr unsigned int kRefusedSize = 3001;

void* RefusingAlloc(unsigned int size, uint32_t type, const char* source)
{
    return size == kRefusedSize ? nullptr : HookAlloc(size, type, source);
}

// A text copy that cannot be allocated ends the program after naming the bytes it asked for: the
// text and its terminator. A group name one character longer or shorter is copied and read back.
// Each case runs in a fresh run of the program, as hooks are taken only before the first system.
TEST(SoundKitMemory, ATextCopyThatCannotBeAllocatedNamesItsLengthWithTheTerminatorAndAborts)
{
    const auto body = [](size_t length) {
        if (Memory_Initialize(nullptr, 0, &RefusingAlloc, &HookRealloc, &HookFree, 0xffffffffu) != kOK)
            return 1;
        System* system = nullptr;
        if (System_Create(&system) != kOK || system->setOutput(kOutputBufferNRT) != kOK ||
            system->init(8, kInitNormal, nullptr) != kOK)
            return 2;
        const std::string name(length, 'g');
        ChannelGroup* group = nullptr;
        if (system->createChannelGroup(name.c_str(), &group) != kOK)
            return 3;
        std::vector<char> read(length + 8, 'x');
        group->getName(read.data(), static_cast<int>(read.size()));
        const bool same = name == read.data();
        group->release();
        system->release();
        return same ? 0 : 4;
    };
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(body(kRefusedSize - 1)), testing::KilledBySignal(SIGABRT),
                "SoundKit: out of memory allocating 3001 bytes");
    EXPECT_EXIT(_exit(body(kRefusedSize - 2)), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(_exit(body(kRefusedSize)), testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style.c_str());
}
} // namespace
