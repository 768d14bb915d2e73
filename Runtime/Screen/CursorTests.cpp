#include "Runtime/Screen/Cursor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace CursorTesting
{
// Textures stand in by address: each fake has an instance id, a graphics texture id and a size (0 x
// 0 for one that cannot be read). The window side records what it is asked.
struct FakeTexture
{
    int32_t instanceID;
    uint32_t textureID;
    int width;
    int height;
    bool exists = true;
};

std::vector<FakeTexture*> g_Textures;
std::vector<std::string> g_WindowCalls;
uint32_t g_NextXCursor = 100;

FakeTexture& Fake(Object& texture)
{
    return *reinterpret_cast<FakeTexture*>(&texture);
}

int32_t FakeInstanceID(Object& texture)
{
    return Fake(texture).instanceID;
}

Object* FindFake(int32_t id)
{
    for (FakeTexture* texture : g_Textures)
    {
        if (texture->instanceID == id && texture->exists)
            return reinterpret_cast<Object*>(texture);
    }
    return nullptr;
}

uint32_t FakeTextureID(Object& texture)
{
    return Fake(texture).textureID;
}

bool ReadFakePixels(Object& texture, CursorImage& image)
{
    const FakeTexture& fake = Fake(texture);
    if (fake.width == 0)
        return false;
    image.width = fake.width;
    image.height = fake.height;
    image.bgra.assign(static_cast<size_t>(fake.width) * fake.height * 4, 0);
    return true;
}

uint32_t MakeCursor(const CursorImage& image, uint32_t x, uint32_t y)
{
    const uint32_t cursor = g_NextXCursor++;
    g_WindowCalls.push_back("make " + std::to_string(cursor) + " " + std::to_string(image.width) + "x" +
                            std::to_string(image.height) + " at " + std::to_string(x) + "," + std::to_string(y));
    return cursor;
}

void FreeCursors(const uint32_t* cursors, int count)
{
    std::string call = "free";
    for (int i = 0; i < count; ++i)
        call += " " + std::to_string(cursors[i]);
    g_WindowCalls.push_back(call);
}

void DefineCursor(uint32_t cursor)
{
    g_WindowCalls.push_back("define " + std::to_string(cursor));
}

void HideCursor()
{
    g_WindowCalls.push_back("hide");
}

const CursorTextureHooks kFakeTextureHooks = {&FakeInstanceID, &FindFake, &FakeTextureID, &ReadFakePixels};
const CursorWindowHooks kRecordingWindowHooks = {&MakeCursor, &FreeCursors, &DefineCursor, &HideCursor};
} // namespace CursorTesting

using namespace CursorTesting;

class CursorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetCursorTextureHooks(&kFakeTextureHooks);
        SetCursorWindowHooks(&kRecordingWindowHooks);
        g_Textures = {&red, &blue, &unreadable};
        g_WindowCalls.clear();
        g_NextXCursor = 100;
    }
    void TearDown() override
    {
        CleanupCursors();
        SetCursorWindowHooks(nullptr);
        SetCursorTextureHooks(nullptr);
        g_Textures.clear();
    }
    static Object* AsObject(FakeTexture& texture) { return reinterpret_cast<Object*>(&texture); }
    std::vector<std::string> TakeCalls()
    {
        std::vector<std::string> calls;
        calls.swap(g_WindowCalls);
        return calls;
    }

    FakeTexture red{11, 7, 32, 32};
    FakeTexture blue{12, 3, 16, 8};
    FakeTexture unreadable{13, 9, 0, 0};
};

TEST_F(CursorTest, AHardwareCursorIsMadeOncePerTextureAndHotspot)
{
    SetCursor(AsObject(red), Vector2f(4.0f, 6.0f), kCursorModeHardware);
    SetCursor(AsObject(red), Vector2f(4.0f, 6.0f), kCursorModeHardware);
    EXPECT_EQ((std::vector<std::string>{"make 100 32x32 at 4,6", "define 100", "define 100"}), TakeCalls());
    EXPECT_EQ(100u, GetCurrentXCursor());
    EXPECT_EQ(nullptr, GetCursorTexture());

    // Half a pixel off is another cursor: the old one goes from the cache and from X.
    SetCursor(AsObject(red), Vector2f(4.5f, 6.0f), kCursorModeHardware);
    EXPECT_EQ((std::vector<std::string>{"free 100", "make 101 32x32 at 4,6", "define 101"}), TakeCalls());
    EXPECT_FLOAT_EQ(4.5f, GetCursorHotspot().x);

    // Back and forth between textures costs nothing after the first time.
    SetCursor(AsObject(blue), Vector2f(1.0f, 1.0f), kCursorModeHardware);
    SetCursor(AsObject(red), Vector2f(4.5f, 6.0f), kCursorModeHardware);
    SetCursor(AsObject(blue), Vector2f(1.0f, 1.0f), kCursorModeHardware);
    EXPECT_EQ((std::vector<std::string>{"make 102 16x8 at 1,1", "define 102", "define 101", "define 102"}), TakeCalls());
}

TEST_F(CursorTest, ASoftwareCursorHidesTheWindowsAndIsRebuiltForTheHardwareMode)
{
    SetCursor(AsObject(red), Vector2f(2.0f, 3.0f), kCursorModeSoftware);
    EXPECT_EQ((std::vector<std::string>{"hide"}), TakeCalls());
    EXPECT_EQ(AsObject(red), GetCursorTexture());
    EXPECT_EQ(0u, GetCurrentXCursor());
    EXPECT_FLOAT_EQ(3.0f, GetCursorHotspot().y);

    // Its record has no X cursor: the hardware mode makes one.
    SetCursor(AsObject(red), Vector2f(2.0f, 3.0f), kCursorModeHardware);
    EXPECT_EQ((std::vector<std::string>{"make 100 32x32 at 2,3", "define 100"}), TakeCalls());
    EXPECT_EQ(nullptr, GetCursorTexture());

    // Other modes make an X cursor but hide the window's, and reuse any record.
    SetCursor(AsObject(red), Vector2f(2.0f, 3.0f), 5);
    EXPECT_EQ((std::vector<std::string>{"hide"}), TakeCalls());
    SetCursor(AsObject(blue), Vector2f(0.0f, 0.0f), 7);
    EXPECT_EQ((std::vector<std::string>{"make 101 16x8 at 0,0", "hide"}), TakeCalls());

    // A software record whose texture is gone is made again.
    SetCursor(AsObject(blue), Vector2f(0.0f, 0.0f), kCursorModeSoftware);
    blue.exists = false;
    EXPECT_EQ(nullptr, GetCursorTexture());
    blue.exists = true;
    TakeCalls();
}

TEST_F(CursorTest, NullRestoresTheDefaultOrTheSystemCursor)
{
    SetCursor(AsObject(red), Vector2f(0.0f, 0.0f), kCursorModeHardware);
    SetCursor(nullptr, Vector2f(9.0f, 9.0f), kCursorModeSoftware);
    EXPECT_EQ((std::vector<std::string>{"make 100 32x32 at 0,0", "define 100", "define 0"}), TakeCalls());
    EXPECT_EQ(0u, GetCurrentXCursor());

    SetDefaultCursor(AsObject(blue), Vector2f(3.0f, 4.0f));
    EXPECT_EQ((std::vector<std::string>{"make 101 16x8 at 3,4", "define 101"}), TakeCalls());
    EXPECT_EQ(AsObject(blue), GetDefaultCursor().texture);
    SetCursor(AsObject(red), Vector2f(0.0f, 0.0f), kCursorModeHardware);
    SetCursor(nullptr, Vector2f(0.0f, 0.0f), kCursorModeHardware);
    EXPECT_EQ((std::vector<std::string>{"define 100", "define 101"}), TakeCalls());
    EXPECT_FLOAT_EQ(4.0f, GetCursorHotspot().y);

    // A new default replaces the old one on the window first, then frees it.
    SetDefaultCursor(nullptr, Vector2f(0.0f, 0.0f));
    EXPECT_EQ((std::vector<std::string>{"define 0", "free 101"}), TakeCalls());
    EXPECT_EQ(nullptr, GetDefaultCursor().texture);
}

TEST_F(CursorTest, HotspotsAreClampedIntoTheImageAndAnUnreadableTextureMakesNoCursor)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float x, y;
        const char* made;
    } cases[] = {
        {-3.0f, 1e9f, "at 0,31"},
        {1e9f, -3.0f, "at 31,0"},
        {nan, 5.9f, "at 0,5"},
        {31.5f, 0.5f, "at 31,0"},
    };
    for (const auto& c : cases)
    {
        const CursorRecord record = CreateCursorFromTexture(AsObject(red), Vector2f(c.x, c.y), kCursorModeHardware);
        EXPECT_NE(0u, record.xCursor);
        const std::vector<std::string> calls = TakeCalls();
        ASSERT_EQ(1u, calls.size());
        EXPECT_NE(std::string::npos, calls[0].find(c.made)) << calls[0];
    }

    // The window shows the system cursor, not the one before.
    SetCursor(AsObject(red), Vector2f(0.0f, 0.0f), kCursorModeHardware);
    TakeCalls();
    SetCursor(AsObject(unreadable), Vector2f(0.0f, 0.0f), kCursorModeHardware);
    EXPECT_EQ((std::vector<std::string>{"define 0"}), TakeCalls());
    EXPECT_EQ(0u, GetCurrentXCursor());
}

TEST_F(CursorTest, CleanupFreesTheDefaultThenTheCachedCursorsInKeyOrderInOneList)
{
    SetDefaultCursor(AsObject(unreadable), Vector2f(0.0f, 0.0f));
    SetCursor(AsObject(red), Vector2f(0.0f, 0.0f), kCursorModeHardware);
    SetCursor(AsObject(blue), Vector2f(0.0f, 0.0f), kCursorModeHardware);
    SetCursor(AsObject(unreadable), Vector2f(0.0f, 0.0f), kCursorModeSoftware);
    SetDefaultCursor(AsObject(blue), Vector2f(1.0f, 1.0f));
    TakeCalls();
    CleanupCursors();
    // Red (texture id 7) made 100, blue (3) 101, the default 102.
    EXPECT_EQ((std::vector<std::string>{"free 102 101 100"}), TakeCalls());
    // Nothing is left to free: a new state starts empty.
    CleanupCursors();
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(0u, GetCurrentXCursor());
}
