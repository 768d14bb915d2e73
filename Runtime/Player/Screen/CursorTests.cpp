#include "Runtime/Player/Screen/Cursor.h"

#include <gtest/gtest.h>

namespace
{
// The default cursor's texture stands in by address only.
struct CursorTest : testing::Test
{
    void SetUp() override { SetDefaultCursor(nullptr, Vector2f(0.0f, 0.0f)); }
    void TearDown() override { SetDefaultCursor(nullptr, Vector2f(0.0f, 0.0f)); }

    static void ExpectCurrent(bool isDefault, int32_t texture, float x, float y, int mode)
    {
        const CurrentCursor& current = GetCurrentCursor();
        EXPECT_EQ(isDefault, current.isDefault);
        EXPECT_EQ(texture, current.textureInstanceID);
        EXPECT_EQ(x, current.hotspot.x);
        EXPECT_EQ(y, current.hotspot.y);
        EXPECT_EQ(mode, current.mode);
    }

    char m_DefaultTexture = 0;
};

TEST_F(CursorTest, AScriptTextureBecomesCurrentWithItsHotspotAndMode)
{
    ExpectCurrent(true, 0, 0.0f, 0.0f, kCursorModeHardware);
    SetCursor(42, Vector2f(3.5f, 7.0f), kCursorModeSoftware);
    ExpectCurrent(false, 42, 3.5f, 7.0f, kCursorModeSoftware);
    // Other modes are kept as given.
    SetCursor(43, Vector2f(1.0f, 2.0f), 5);
    ExpectCurrent(false, 43, 1.0f, 2.0f, 5);
}

TEST_F(CursorTest, NoTextureRestoresTheDefaultInTheHardwareMode)
{
    Object* texture = reinterpret_cast<Object*>(&m_DefaultTexture);
    SetDefaultCursor(texture, Vector2f(4.0f, 6.0f));
    ExpectCurrent(true, 0, 4.0f, 6.0f, kCursorModeHardware);
    SetCursor(42, Vector2f(3.5f, 7.0f), kCursorModeSoftware);
    SetCursor(0, Vector2f(9.0f, 9.0f), kCursorModeSoftware);
    ExpectCurrent(true, 0, 4.0f, 6.0f, kCursorModeHardware);
    EXPECT_EQ(texture, GetDefaultCursor().texture);

    // A new default becomes current at once.
    SetCursor(42, Vector2f(3.5f, 7.0f), kCursorModeHardware);
    SetDefaultCursor(nullptr, Vector2f(0.0f, 0.0f));
    ExpectCurrent(true, 0, 0.0f, 0.0f, kCursorModeHardware);
}
} // namespace
