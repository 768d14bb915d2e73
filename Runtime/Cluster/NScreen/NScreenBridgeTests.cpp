// The NScreen bridge against a segment the test creates as the host would: the wanted size,
// mouse, buttons and keys into the input manager and event queue, the reset request, and header
// values or segments that would let the player write past its mapping.

#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Cluster/NScreen/NScreenBridge.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Input/Events/InputEvent.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Screen/ScreenManager.h"
#include "Runtime/Utilities/CPUInfo.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kTestScreenId = 198000;
const bool g_InputClassHooksForTests = (AddCoreClassHookInstallerForTests(&InputManager::InstallClassHooks), true);
} // namespace

class RecordingScreen : public ScreenManager
{
public:
    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }
    void RequestResolution(int width, int height, bool fullscreen, int refreshRate) override
    {
        (void)fullscreen, (void)refreshRate;
        requests.push_back({width, height});
    }
    int m_Width = 64;
    int m_Height = 48;
    std::vector<std::pair<int, int>> requests;
};

namespace
{
std::vector<InputEvent> DrainEvents()
{
    std::vector<InputEvent> events;
    InputEvent event(0);
    while (GetInputEventQueue()->PopEvent(event))
        events.push_back(event);
    return events;
}
} // namespace

class NScreenBridgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Input = static_cast<InputManager*>(
            Object::CreateByFactory(&g_InputManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Input);
        m_Input->ResetToDefaults();
        m_PreviousInput = GetGlobalManager(kInputManagerSlot);
        SetGlobalManager(kInputManagerSlot, m_Input);
        m_PreviousScreen = GetScreenManagerIfAny();
        SetScreenManager(&m_Screen);
        ASSERT_TRUE(m_Host.Open());
        m_Host.WriteField(NScreenLayout::kWidth, 64);
        m_Host.WriteField(NScreenLayout::kHeight, 48);
        m_Host.WriteField(NScreenLayout::kMouseButtonAction, 2);
        m_Bridge = static_cast<NScreenBridge*>(NScreenBridge::Produce(kMemBaseObject, kCreateAndRegister));
        m_Bridge->Open(kTestScreenId);
        ASSERT_EQ(kTestScreenId, m_Bridge->GetScreenId());
        DrainEvents();
    }
    void TearDown() override
    {
        if (m_Bridge != nullptr)
            DestroyObjectNow(m_Bridge);
        SetScreenManager(m_PreviousScreen);
        SetGlobalManager(kInputManagerSlot, m_PreviousInput);
        DestroyObjectNow(m_Input);
        DrainEvents();
    }

    NScreenSharedMem m_Host{kTestScreenId, true};
    RecordingScreen m_Screen;
    NScreenBridge* m_Bridge = nullptr;
    InputManager* m_Input = nullptr;
    Object* m_PreviousInput = nullptr;
    ScreenManager* m_PreviousScreen = nullptr;
};

TEST_F(NScreenBridgeTest, AnotherSizeIsRequestedEveryFrameUntilTheScreenHasIt)
{
    m_Host.WriteField(NScreenLayout::kWidth, 32);
    m_Host.WriteField(NScreenLayout::kHeight, 16);
    m_Bridge->Update();
    m_Bridge->Update();
    ASSERT_EQ(2u, m_Screen.requests.size());
    EXPECT_EQ(std::make_pair(32, 16), m_Screen.requests[1]);
    m_Screen.m_Width = 32;
    m_Screen.m_Height = 16;
    m_Bridge->Update();
    EXPECT_EQ(2u, m_Screen.requests.size());
}

TEST_F(NScreenBridgeTest, ASizeThatDiffersInEitherDimensionIsRequested)
{
    // The screen is 64 x 48.
    const std::pair<int, int> sizes[] = {{64, 16}, {32, 48}};
    for (const std::pair<int, int>& size : sizes)
    {
        m_Screen.requests.clear();
        m_Host.WriteField(NScreenLayout::kWidth, size.first);
        m_Host.WriteField(NScreenLayout::kHeight, size.second);
        m_Bridge->Update();
        ASSERT_EQ(1u, m_Screen.requests.size()) << size.first << " x " << size.second;
        EXPECT_EQ(size, m_Screen.requests[0]);
    }
}

// Reads back a frame whose bytes count up from 0, alpha included.
class CountingFrameDevice : public NullGfxDevice
{
public:
    bool CaptureScreenshot(int, int, int width, int height, uint8_t* rgba32) override
    {
        for (int i = 0; i < width * height * 4; ++i)
            rgba32[i] = static_cast<uint8_t>(i);
        return true;
    }
};

TEST_F(NScreenBridgeTest, AFrameOfTheScreensSizeIsCopiedWithEveryAlphaOpaque)
{
    // 7 x 3 pixels: each alpha pass ends with a remainder (five pixels after thirty-two-byte steps,
    // one after sixteen-byte ones); the narrow pass serves processors without the wide one.
    CountingFrameDevice device;
    GfxDevice* previousDevice = GetGfxDevice();
    SetGfxDevice(&device);
    m_Screen.m_Width = 7;
    m_Screen.m_Height = 3;
    m_Host.WriteField(NScreenLayout::kWidth, 7);
    m_Host.WriteField(NScreenLayout::kHeight, 3);
    const bool hasAVX2 = gCPUInfo.hasAVX2;
    for (bool wide : {true, false})
    {
        SCOPED_TRACE(wide ? "wide pass" : "narrow pass");
        gCPUInfo.hasAVX2 = wide && hasAVX2;
        memset(m_Host.GetPixels(), 0, 7 * 3 * 4);
        // The pixel after the frame, its alpha byte among it, stays as it was.
        memset(m_Host.GetPixels() + 7 * 3 * 4, 9, 4);
        m_Bridge->Update();
        for (int i = 0; i < 7 * 3 * 4; ++i)
            ASSERT_EQ(i % 4 == 3 ? 255 : i, m_Host.GetPixels()[i]) << "byte " << i;
        for (int i = 7 * 3 * 4; i < 7 * 3 * 4 + 4; ++i)
            EXPECT_EQ(9, m_Host.GetPixels()[i]) << "byte " << i << " past the frame was written";
    }
    gCPUInfo.hasAVX2 = hasAVX2;
    SetGfxDevice(previousDevice);
    EXPECT_TRUE(m_Screen.requests.empty());
}

TEST_F(NScreenBridgeTest, SizesThePixelAreaCannotHoldChangeNothing)
{
    const int sizes[][2] = {{2000, 2000}, {0, 10}, {10, -1}, {1281, 720}, {0x40000000, 4}};
    m_Host.GetPixels()[0] = 7;
    for (const auto& size : sizes)
    {
        m_Host.WriteField(NScreenLayout::kWidth, size[0]);
        m_Host.WriteField(NScreenLayout::kHeight, size[1]);
        m_Bridge->Update();
        EXPECT_TRUE(m_Screen.requests.empty()) << size[0] << " x " << size[1];
    }
    EXPECT_EQ(7, m_Host.GetPixels()[0]);
}

TEST_F(NScreenBridgeTest, SizesThatFillThePixelAreaExactlyAreRequestedAndOnePixelMoreIsNot)
{
    // The pixel area holds 1280 x 720 RGBA pixels, 3686400 bytes.
    struct Case
    {
        int width;
        int height;
        bool requested;
    };
    const Case cases[] = {
        {1280, 720, true}, {720, 1280, true}, {921600, 1, true}, {1, 921600, true},
        {921601, 1, false}, {1, 921601, false}, {1280, 721, false},
    };
    for (const Case& c : cases)
    {
        m_Screen.requests.clear();
        m_Host.WriteField(NScreenLayout::kWidth, c.width);
        m_Host.WriteField(NScreenLayout::kHeight, c.height);
        m_Bridge->Update();
        if (c.requested)
        {
            ASSERT_EQ(1u, m_Screen.requests.size()) << c.width << " x " << c.height;
            EXPECT_EQ(std::make_pair(c.width, c.height), m_Screen.requests[0]);
        }
        else
            EXPECT_TRUE(m_Screen.requests.empty()) << c.width << " x " << c.height;
    }
}

TEST_F(NScreenBridgeTest, MouseAndKeysReachTheInputManagerAndAReleasePostsTwoMouseUps)
{
    m_Host.WriteField(NScreenLayout::kMouseX, 10);
    m_Host.WriteField(NScreenLayout::kMouseY, 8);
    m_Host.WriteField(NScreenLayout::kMouseButton, 0);
    m_Host.WriteField(NScreenLayout::kMouseButtonAction, 0);
    m_Host.WriteField(NScreenLayout::kKeyEventCount, 2);
    m_Host.WriteField(NScreenLayout::kKeyCodes, 'a');
    m_Host.WriteField(NScreenLayout::kKeyEventTypes, 4);
    m_Host.WriteField(NScreenLayout::kKeyCodes + 4, 'b');
    m_Host.WriteField(NScreenLayout::kKeyEventTypes + 4, 5);
    m_Bridge->Update();
    EXPECT_TRUE(m_Input->GetKey('a'));
    EXPECT_TRUE(m_Input->GetMouseButton(0));
    EXPECT_EQ(10.0f, m_Input->mousePosition[0]);
    EXPECT_EQ(8.0f, m_Input->mousePosition[1]);
    EXPECT_EQ(0, m_Host.ReadField(NScreenLayout::kKeyEventCount));
    std::vector<InputEvent> events = DrainEvents();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(InputEvent::kMouseMove, events[0].type);
    EXPECT_EQ(InputEvent::kMouseDown, events[1].type);
    EXPECT_EQ(40.0f, events[1].mousePosition[1]) << "events measure y from the other edge";
    EXPECT_EQ(1.0f, events[1].pressure);

    m_Input->InputEndFrame();
    m_Host.WriteField(NScreenLayout::kMouseButtonAction, 1);
    m_Bridge->Update();
    events = DrainEvents();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(InputEvent::kMouseUp, events[0].type);
    EXPECT_EQ(10.0f, events[0].mousePosition[0]);
    EXPECT_EQ(InputEvent::kMouseUp, events[1].type);
    EXPECT_EQ(FLT_MAX, events[1].mousePosition[0]);
    EXPECT_EQ(FLT_MAX, events[1].mousePosition[1]);
}

// A move while buttons stay held is a drag of the held button, the second one winning over the
// first; a move with none held, or with a button pressed only in the move's frame, is a plain move.
TEST_F(NScreenBridgeTest, AMoveWithAButtonHeldDragsThatButtonAndTheSecondWins)
{
    struct Case
    {
        std::vector<int> held;
        int32_t type;
        int32_t button;
    };
    const Case cases[] = {
        {{}, InputEvent::kMouseMove, 0},
        {{0}, InputEvent::kMouseDrag, 0},
        {{1}, InputEvent::kMouseDrag, 1},
        {{0, 1}, InputEvent::kMouseDrag, 1},
    };
    const auto frame = [&](int button, int action) {
        m_Host.WriteField(NScreenLayout::kMouseButton, button);
        m_Host.WriteField(NScreenLayout::kMouseButtonAction, action);
        m_Bridge->Update();
        m_Input->InputEndFrame();
    };
    int x = 10;
    m_Host.WriteField(NScreenLayout::kMouseX, x);
    frame(0, 2);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.held.size() == 2 ? "both held" : c.held.empty() ? "none held" : c.held[0] == 0 ? "0 held" : "1 held");
        for (int button : c.held)
            frame(button, 0);
        DrainEvents();
        x += 5;
        m_Host.WriteField(NScreenLayout::kMouseX, x);
        frame(0, 2);
        const std::vector<InputEvent> events = DrainEvents();
        ASSERT_EQ(1u, events.size());
        EXPECT_EQ(c.type, events[0].type);
        EXPECT_EQ(c.button, events[0].button);
        for (int button : c.held)
            frame(button, 1);
        DrainEvents();
    }

    // A button pressed in the frame of the move was not held before it: a move, then the press.
    for (int button : {0, 1})
    {
        SCOPED_TRACE(button);
        x += 5;
        m_Host.WriteField(NScreenLayout::kMouseX, x);
        frame(button, 0);
        const std::vector<InputEvent> events = DrainEvents();
        ASSERT_EQ(2u, events.size());
        EXPECT_EQ(InputEvent::kMouseMove, events[0].type);
        EXPECT_EQ(InputEvent::kMouseDown, events[1].type);
        frame(button, 1);
        DrainEvents();
    }
}

TEST_F(NScreenBridgeTest, KeyCountsAndCodesOutsideTheirRangesAreIgnored)
{
    m_Host.WriteField(NScreenLayout::kKeyEventCount, 1000);
    for (int i = 0; i < 32; ++i)
    {
        m_Host.WriteField(NScreenLayout::kKeyCodes + 4 * i, i == 0 ? 'c' : kKeyCodeCount + i);
        m_Host.WriteField(NScreenLayout::kKeyEventTypes + 4 * i, 4);
    }
    m_Host.WriteField(NScreenLayout::kKeyCodes + 4 * 31, -5);
    m_Host.WriteField(NScreenLayout::kMouseButton, 1000);
    m_Host.WriteField(NScreenLayout::kMouseButtonAction, 0);
    // Entry 39's type would be the first pixel and its code the eighth type (a 4).
    const int32_t keyDown = 4;
    memcpy(m_Host.GetPixels(), &keyDown, sizeof(keyDown));
    m_Bridge->Update();
    EXPECT_TRUE(m_Input->GetKey('c'));
    EXPECT_EQ(0, m_Host.ReadField(NScreenLayout::kKeyEventCount));
    EXPECT_FALSE(m_Input->GetKey(4));
}

// The first and the last key code of the input manager's range are keys like the others: a down
// event presses them and an up event in a later frame releases them.
TEST_F(NScreenBridgeTest, TheFirstAndLastKeyCodesGoDownAndUp)
{
    for (const int32_t code : {0, static_cast<int32_t>(kKeyCodeCount) - 1})
    {
        SCOPED_TRACE(code);
        for (const bool down : {true, false})
        {
            m_Host.WriteField(NScreenLayout::kKeyEventCount, 1);
            m_Host.WriteField(NScreenLayout::kKeyCodes, code);
            m_Host.WriteField(NScreenLayout::kKeyEventTypes, down ? 4 : 5);
            m_Bridge->Update();
            EXPECT_EQ(down, m_Input->GetKeyDown(code));
            EXPECT_EQ(!down, m_Input->GetKeyUp(code));
            m_Input->InputEndFrame();
            EXPECT_EQ(down, m_Input->GetKey(code));
        }
    }
}

TEST_F(NScreenBridgeTest, AResetRequestClearsTheInputAndTheRequest)
{
    m_Input->SetKeyState('x', true);
    m_Host.WriteField(NScreenLayout::kResetRequest, 1);
    m_Host.WriteField(NScreenLayout::kMouseButtonAction, 5);
    m_Host.WriteField(NScreenLayout::kKeyEventCount, 0);
    m_Bridge->Update();
    EXPECT_FALSE(m_Input->GetKey('x'));
    EXPECT_EQ(0, m_Host.ReadField(NScreenLayout::kResetRequest));
    EXPECT_EQ(2, m_Host.ReadField(NScreenLayout::kMouseButtonAction));
}

TEST_F(NScreenBridgeTest, CloseTwiceLeavesTheBridgeClosed)
{
    m_Bridge->Close();
    m_Bridge->Close();
    EXPECT_EQ(-1, m_Bridge->GetScreenId());
    m_Bridge->Update();
    EXPECT_TRUE(m_Screen.requests.empty());
}

// The id -1 is the closed bridge's: a segment a host made under it opens, yet no frame is taken
// from it or given to it. The same host's values under a real id are taken at once.
TEST_F(NScreenBridgeTest, UnderTheClosedIdAnOpenSegmentIsLeftAlone)
{
    struct Case
    {
        int screenId;
        bool exchanged;
    };
    NScreenSharedMem closedIdHost(-1, true);
    ASSERT_TRUE(closedIdHost.Open());
    for (const Case c : {Case{-1, false}, Case{kTestScreenId, true}})
    {
        SCOPED_TRACE(c.screenId);
        NScreenSharedMem& host = c.screenId == -1 ? closedIdHost : m_Host;
        host.WriteField(NScreenLayout::kWidth, 32);
        host.WriteField(NScreenLayout::kHeight, 16);
        host.WriteField(NScreenLayout::kMouseButtonAction, 2);
        host.WriteField(NScreenLayout::kKeyEventCount, 1);
        m_Screen.requests.clear();
        m_Bridge->Open(c.screenId);
        ASSERT_EQ(c.screenId, m_Bridge->GetScreenId());
        m_Bridge->Update();
        EXPECT_EQ(c.exchanged ? 1u : 0u, m_Screen.requests.size());
        EXPECT_EQ(c.exchanged ? 0 : 1, host.ReadField(NScreenLayout::kKeyEventCount));
        m_Bridge->Close();
    }
}

TEST(NScreenSharedMem, AShortSegmentIsRefusedLikeAFailedMap)
{
    const char name[] = "/ZanthRemoteGameNScreen198001";
    const int descriptor = shm_open(name, O_CREAT | O_RDWR, 0600);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(0, ftruncate(descriptor, 100));
    NScreenSharedMem player(198001, false);
    ConsoleCapture console;
    EXPECT_FALSE(player.Open());
    EXPECT_FALSE(player.IsOpen());
    EXPECT_NE(std::string::npos, console.Output().find("NScreenSharedMem: Unable to map shared memory: "));
    close(descriptor);
    shm_unlink(name);
}

TEST(NScreenSharedMem, ASegmentOfTheHostsSizeOpensAndOneByteLessIsRefused)
{
    // A host sizes its segment to the 320-byte header and 1280 x 720 RGBA pixels.
    const char name[] = "/ZanthRemoteGameNScreen198002";
    const off_t hostSize = 320 + 1280 * 720 * 4;
    for (const off_t size : {hostSize, hostSize - 1})
    {
        const int descriptor = shm_open(name, O_CREAT | O_RDWR, 0600);
        ASSERT_GE(descriptor, 0);
        ASSERT_EQ(0, ftruncate(descriptor, size));
        NScreenSharedMem player(198002, false);
        ConsoleCapture console;
        const bool opened = player.Open();
        EXPECT_EQ(size == hostSize, opened) << size;
        EXPECT_EQ(opened, player.IsOpen()) << size;
        EXPECT_EQ(opened, console.Output().empty()) << console.Output();
        if (opened)
        {
            // The player's last pixel byte is the host's last byte of the segment.
            void* host = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, descriptor, 0);
            ASSERT_NE(MAP_FAILED, host);
            player.GetPixels()[1280 * 720 * 4 - 1] = 0x5A;
            EXPECT_EQ(0x5A, static_cast<const uint8_t*>(host)[hostSize - 1]);
            munmap(host, static_cast<size_t>(size));
        }
        player.Close();
        close(descriptor);
        shm_unlink(name);
    }
}

TEST(NScreenSharedMem, AHostWhoseSegmentGotDescriptorZeroClosesAndRemovesIt)
{
    // A host started with its standard input closed gets descriptor 0 for the segment.
    const char name[] = "/ZanthRemoteGameNScreen198003";
    RunChecksInChildProcess([&] {
        close(STDIN_FILENO);
        NScreenSharedMem host(198003, true);
        ASSERT_TRUE(host.Open());
        ASSERT_NE(-1, fcntl(STDIN_FILENO, F_GETFD)) << "the segment holds descriptor 0";
        host.Close();
        EXPECT_EQ(-1, fcntl(STDIN_FILENO, F_GETFD)) << "descriptor 0 is closed";
        const int again = shm_open(name, O_RDWR, 0600);
        EXPECT_EQ(-1, again) << "the name is removed";
        if (again >= 0)
            close(again);
    });
    shm_unlink(name);
}
