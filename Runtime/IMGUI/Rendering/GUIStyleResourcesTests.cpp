#include "Runtime/IMGUI/Rendering/GUIStyleResources.h"

#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/TextRendering/Testing/FontTestSupport.h"

#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <limits>

// The built-in font tests leave a fresh resource manager behind: one emptied after its table was read
// still allows lookups, and every later test that asks for a built-in shader would log it missing.
class GUIBuiltinFontTest : public FontTestSupport::BuiltinFontTest
{
protected:
    void TearDown() override
    {
        BuiltinFontTest::TearDown();
        DestroyBuiltinResourceManager(nullptr);
        CreateBuiltinResourceManager(nullptr);
    }
};

TEST_F(GUIBuiltinFontTest, AStyleFallsBackFromItsFontToTheDefaultFontToTheBuiltinOne)
{
    Font* own = MakeFont();
    Font* fallback = MakeFont();
    ASSERT_NE(nullptr, own);
    ASSERT_NE(nullptr, fallback);
    GUIStyle style;
    style.m_Font.instanceID = own->GetInstanceID();
    SetGUIStyleDefaultFont(fallback);
    EXPECT_EQ(own, GetGUIStyleCurrentFont(style));

    DestroyObjectNow(own);
    EXPECT_EQ(fallback, GetGUIStyleCurrentFont(style));

    SetGUIStyleDefaultFont(nullptr);
    EXPECT_EQ(nullptr, GetGUIStyleDefaultFont());
    Font* builtin = BuiltinFont();
    ASSERT_NE(nullptr, builtin);
    EXPECT_EQ(builtin, GetGUIStyleCurrentFont(style));
    EXPECT_EQ(builtin, GetBuiltinGUIFont());
    DestroyObjectNow(fallback);
}

// A style's font reference that names an object of another class is no font: the style falls back
// as if it named nothing, and the same object is found under its own class.
TEST_F(GUIBuiltinFontTest, AFontReferenceNamingAnotherClassFallsBackToTheDefaultFont)
{
    Font* own = MakeFont();
    Font* fallback = MakeFont();
    Texture2D* texture = Make<Texture2D>(g_Texture2DClassRecord);
    ASSERT_NE(nullptr, own);
    ASSERT_NE(nullptr, fallback);
    ASSERT_NE(nullptr, texture);
    SetGUIStyleDefaultFont(fallback);
    GUIStyle style;
    style.m_Font.instanceID = texture->GetInstanceID();
    EXPECT_EQ(fallback, GetGUIStyleCurrentFont(style));
    EXPECT_EQ(nullptr, ResolveGUIReference(texture->GetInstanceID(), g_FontClassRecord));
    EXPECT_EQ(texture, ResolveGUIReference(texture->GetInstanceID(), g_Texture2DClassRecord));
    style.m_Font.instanceID = own->GetInstanceID();
    EXPECT_EQ(own, GetGUIStyleCurrentFont(style));
    EXPECT_EQ(nullptr, ResolveGUIReference(0, g_FontClassRecord));
    SetGUIStyleDefaultFont(nullptr);
}

// Every measuring and drawing call falls back to the built-in font: a font that stops resolving is
// asked for once more, and a table that cannot give it is not asked again until its rows change.
TEST_F(GUIBuiltinFontTest, AMissingBuiltinFontIsAskedForOnceForEachTable)
{
    ASSERT_NE(nullptr, GetBuiltinGUIFont());
    GetBuiltinResourceManager()->DestroyAllResources();
    LogCapture log;
    EXPECT_EQ(nullptr, GetBuiltinGUIFont());
    EXPECT_EQ(nullptr, GetBuiltinGUIFont());
    EXPECT_EQ(1, log.Count("Couldn't load default font or font material!"));
    EXPECT_EQ(1, log.Count("The resource Arial.ttf could not be loaded from the resource file!"));

    // A row registered again makes another table, which is asked in its turn, once.
    GetBuiltinResourceManager()->RegisterResource(10102, "Arial.ttf", &g_FontClassRecord, true);
    EXPECT_EQ(nullptr, GetBuiltinGUIFont());
    EXPECT_EQ(nullptr, GetBuiltinGUIFont());
    EXPECT_EQ(2, log.Count("Couldn't load default font or font material!"));
}

TEST(RectOffsetTest, AddGrowsAndRemoveShrinksARectangle)
{
    RectOffset offset{3, 4, 5, 6};
    EXPECT_EQ(7, offset.Horizontal());
    EXPECT_EQ(11, offset.Vertical());
    const Rectf added = offset.Add(Rectf(10, 10, 100, 50));
    EXPECT_FLOAT_EQ(7.0f, added.x);
    EXPECT_FLOAT_EQ(5.0f, added.y);
    EXPECT_FLOAT_EQ(107.0f, added.width);
    EXPECT_FLOAT_EQ(61.0f, added.height);
    const Rectf removed = offset.Remove(Rectf(10, 10, 100, 50));
    EXPECT_FLOAT_EQ(13.0f, removed.x);
    EXPECT_FLOAT_EQ(15.0f, removed.y);
    EXPECT_FLOAT_EQ(93.0f, removed.width);
    EXPECT_FLOAT_EQ(39.0f, removed.height);
}

TEST_F(GUIBuiltinFontTest, OnlySkinSlotZeroIsEverFilledInThePlayer)
{
    // The skin loads without its script here, which the loader reports: not this test's concern.
    LogCapture log;
    Object* skin = GetBuiltinSkin(0);
    ASSERT_NE(nullptr, skin);
    EXPECT_EQ(skin, GetDefaultSkin());
    // Any index a script passes: the far ones too, which name no memory of the table.
    for (int slot : {1, 2, -1, 3, -2, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()})
        EXPECT_EQ(nullptr, GetBuiltinSkin(slot)) << slot;
}
