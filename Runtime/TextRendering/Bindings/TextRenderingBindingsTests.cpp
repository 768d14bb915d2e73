// The text script interface under the real scripting runtime: the area's 78 names in order, the
// GUIText and TextMesh fields as scripts write and read them (the 16-bit fields, the colour
// conversions both ways), the material instance a GUIText hands out, the Font metrics, character
// table, names and creation, the texture-rebuilt event, and TextGenerator's results, lists and
// failures.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/TextRendering/GUIText.h"
#include "Runtime/TextRendering/Testing/StaticTestFont.h"
#include "Runtime/TextRendering/Testing/TextScriptsRuntime.h"
#include "Runtime/TextRendering/TextMesh.h"
#include "Runtime/TextRendering/TextMeshCache.h"
#include "Runtime/TextRendering/TextScriptingClasses.h"

#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

const ScriptingBindingArea& GetTextRenderingNativesArea();

namespace text_rendering_binding_tests
{
using namespace FontTestSupport;

const bool g_TextComponentsForTests = (ObjectTestFixtures::AddTestClassRegistration(&RegisterGUITextClass),
                                       ObjectTestFixtures::AddTestClassRegistration(&RegisterTextMeshClass), true);

MonoImage* BindingScriptsImage()
{
    return TextTestScriptsImage("TextBindingScripts.dll");
}

// Stands for the MonoManager in slot 5, whose class tables give engine objects their wrappers.
class BindingClassRegistry : public ScriptClassRegistry
{
public:
    BindingClassRegistry(MemoryLabel label, ObjectCreationMode mode) : ScriptClassRegistry(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_MonoManagerClassRecord; }
};

class TextBindingsTest : public StaticTestFontTest
{
protected:
    void SetUp() override
    {
        StaticTestFontTest::SetUp();
        ASSERT_NE(nullptr, BindingScriptsImage());
        m_Registry = ObjectFactory<BindingClassRegistry>(kMemBaseObject, kCreateAndRegister);
        ASSERT_NE(nullptr, m_Registry);
        Object::AssignInstanceID(m_Registry);
        ScriptClassRegistry& registry = *static_cast<ScriptClassRegistry*>(m_Registry);
        SetupCommonScriptingClasses(registry.m_CommonClasses);
        RebuildScriptClassTables(registry);
        m_FontMaterial = Make<Material>(g_MaterialClassRecord);
        ASSERT_NE(nullptr, m_FontMaterial);
        m_FontMaterial->SetName("Font Material");
        m_Font->m_DefaultMaterial = m_FontMaterial->GetInstanceID();
        ForgetGUITextDefaultFont();
    }
    void TearDown() override
    {
        TextMeshCache::ReleaseAll();
        StaticTestFontTest::TearDown();
        ForgetGUITextDefaultFont();
        ReleaseTextScriptingClasses();
        if (m_Registry != nullptr)
        {
            ClearCommonScriptingClasses(static_cast<ScriptClassRegistry*>(m_Registry)->m_CommonClasses);
            DestroyObjectNow(m_Registry);
        }
    }

    struct Argument
    {
        Argument(ScriptingObjectPtr o) : object(o) {}
        Argument(Object* native) : object(native != nullptr ? GetManagedWrapper(native) : nullptr) {}
        Argument(const char* s) : text(s) {}
        Argument(int32_t i) : isInt(true), value(i) {}
        ScriptingObjectPtr object = nullptr;
        const char* text = nullptr;
        bool isInt = false;
        int32_t value = 0;
    };

    // A static method of ZanthTextBindingTests.TextBindingChecks.
    static ScriptingObjectPtr Call(const char* method, std::initializer_list<Argument> arguments = {})
    {
        return ScriptingTestData::CallScriptCheck(
            BindingScriptsImage(), "ZanthTextBindingTests", "TextBindingChecks", method, static_cast<int>(arguments.size()),
            [&](ManagedArgumentList& list) {
                for (const Argument& argument : arguments)
                {
                    if (argument.isInt)
                        list.AddInt(argument.value);
                    else if (argument.text != nullptr)
                        list.AddString(argument.text);
                    else if (argument.object == nullptr)
                        list.AddNull();
                    else
                        list.AddManagedObject(argument.object);
                }
            });
    }
    static std::string Text(ScriptingObjectPtr result) { return result != nullptr ? ScriptingStringToUtf8(result) : "(null)"; }

    Object* m_Registry = nullptr;
    Material* m_FontMaterial = nullptr;
};

TEST(TextRenderingBindingArea, HoldsTheSeventyEightBindingsInRegistrationOrder)
{
    const ScriptingBindingArea& area = GetTextRenderingNativesArea();
    EXPECT_EQ(76, area.number);
    EXPECT_STREQ("TextRendering", area.name);
    std::vector<std::string> names;
    for (int i = 0; area.names[i] != nullptr; ++i)
    {
        names.push_back(area.names[i]);
        EXPECT_NE(nullptr, area.functions[i]) << area.names[i];
    }
    ASSERT_EQ(78u, names.size());
    // Positions counted from 1: each class's first and last, and a few between.
    const std::vector<std::pair<size_t, const char*>> expected = {
        {1, "GUIText::get_text"}, {5, "GUIText::Internal_GetPixelOffset"}, {6, "GUIText::INTERNAL_CALL_Internal_SetPixelOffset"},
        {24, "GUIText::INTERNAL_set_color"}, {25, "TextMesh::get_text"}, {33, "TextMesh::get_offsetZ"},
        {48, "TextMesh::INTERNAL_set_color"}, {49, "Font::GetOSInstalledFontNames"}, {54, "Font::HasCharacter"},
        {59, "Font::RequestCharactersInTexture"}, {64, "Font::get_fontSize"}, {65, "TextGenerator::Init"},
        {67, "TextGenerator::INTERNAL_CALL_Populate_Internal_cpp"}, {70, "TextGenerator::GetVerticesInternal"},
        {78, "TextGenerator::get_fontSizeUsedForBestFit"},
    };
    for (const auto& [position, name] : expected)
        EXPECT_EQ(std::string("ZanthEngine.") + name, names[position - 1]) << position;
}

TEST_F(TextBindingsTest, ScriptsWriteAndReadTheScreenTextsAndTextMeshesFields)
{
    GUIText* text = Make<GUIText>(g_GUITextClassRecord);
    TextMesh* mesh = Make<TextMesh>(g_TextMeshClassRecord);
    ASSERT_TRUE(text != nullptr && mesh != nullptr);
    mesh->ResetToDefaults();
    EXPECT_EQ("h\xC3\xA9llo 1 -1 1.5 7 33 Italic False 3.5 -2 True ''", Text(Call("GUITextFields", {text, m_Font})));
    EXPECT_EQ(1, text->m_Alignment);
    EXPECT_EQ(-1, text->m_Anchor);
    EXPECT_EQ(0, text->m_Font) << "a null font is id 0";
    EXPECT_EQ("ab -1 4 0.25 2 3 -1 12 Bold False True", Text(Call("TextMeshFields", {mesh, m_Font})));
    EXPECT_EQ(m_Font->GetInstanceID(), mesh->GetFontReference());

    Call("SetColors", {text, mesh});
    EXPECT_EQ(128, text->m_Color.r);
    EXPECT_EQ(255, text->m_Color.g);
    EXPECT_EQ(0, text->m_Color.b);
    EXPECT_EQ(255, text->m_Color.a);
    const ColorRGBA32 meshColor = mesh->GetColor();
    EXPECT_EQ(0, meshColor.r) << "not a number is 0";
    EXPECT_EQ(64, meshColor.g);
    EXPECT_EQ(255, meshColor.b);
    EXPECT_EQ(0, meshColor.a);
    // 128 / 255 is not 0.5.
    EXPECT_EQ("(0.5019608, 1, 0, 1) (0, 0.2509804, 1, 0)", Text(Call("ReadColors", {text, mesh})));
}

TEST_F(TextBindingsTest, TheScreenTextsMaterialIsItsOwnCopyFromThenOn)
{
    GUIText* text = Make<GUIText>(g_GUITextClassRecord);
    ASSERT_NE(nullptr, text);
    text->SetFont(m_Font->GetInstanceID());
    Object* instance = GetScriptingObjectNativePointer(Call("Material", {text}));
    ASSERT_NE(nullptr, instance) << "the second call hands out the same material";
    EXPECT_EQ(instance->GetInstanceID(), text->m_Material);
    EXPECT_NE(m_FontMaterial, instance);
    EXPECT_STREQ("Font Material (Instance)", static_cast<Material*>(instance)->GetName());
    EXPECT_EQ(m_Font->m_DefaultMaterial, m_FontMaterial->GetInstanceID()) << "the font keeps its own";
    m_Objects.push_back(instance->GetInstanceID());
}

// A script's material becomes the screen text's own; a null one takes it away again.
TEST_F(TextBindingsTest, AScriptSetsTheScreenTextsMaterialAndNullClearsIt)
{
    GUIText* text = Make<GUIText>(g_GUITextClassRecord);
    ASSERT_NE(nullptr, text);
    Call("SetMaterial", {text, m_FontMaterial});
    EXPECT_EQ(m_FontMaterial->GetInstanceID(), text->m_Material);
    Call("SetMaterial", {text, static_cast<Object*>(nullptr)});
    EXPECT_EQ(0, text->m_Material);
}

TEST_F(TextBindingsTest, BindingsOnGoneObjectsRaiseTheEmptyNullReferenceException)
{
    GUIText* text = Make<GUIText>(g_GUITextClassRecord);
    TextMesh* mesh = Make<TextMesh>(g_TextMeshClassRecord);
    Font* font = MakeFont();
    ASSERT_TRUE(text != nullptr && mesh != nullptr && font != nullptr);
    const ScriptingObjectPtr wrappers[] = {GetManagedWrapper(text), GetManagedWrapper(mesh), GetManagedWrapper(font)};
    DestroyObjectNow(text);
    DestroyObjectNow(mesh);
    DestroyObjectNow(font);
    const std::string raised = "NullReferenceException ''";
    EXPECT_EQ(raised + " " + raised + " " + raised + " " + raised + " " + raised + " " + raised,
              Text(Call("UseDestroyed", {wrappers[0], wrappers[1], wrappers[2]})));
}

TEST_F(TextBindingsTest, FontMetricsAreTruncatedAndDynamicMeansConvertCaseMinusTwo)
{
    m_Font->m_LineSpacing = 15.9f;
    Impl().m_Ascent = -3.7f;
    m_Font->m_DefaultMaterial = 0;
    EXPECT_EQ("15 -3 10 False TrueFalse True", Text(Call("FontMetrics", {m_Font})));
    for (const int32_t convertCase : {0, 1, 2, -1, -2})
    {
        Impl().m_ConvertCase = convertCase;
        EXPECT_EQ(convertCase == -2, Text(Call("FontMetrics", {m_Font})).find(" True ") != std::string::npos) << convertCase;
    }
}

TEST_F(TextBindingsTest, TheCharacterTableReadsStoredIndicesWhileTheLookupWritesTheCode)
{
    FontImpl& impl = Impl();
    impl.m_CharacterRects.clear();
    impl.m_AsciiStartOffset = 32;
    impl.m_CharacterRects.push_back(StaticGlyph('A' - 32, 7.0f, Rectf(0.0f, 8.0f, 7.0f, -8.0f), Rectf(0.0f, 0.0f, 0.25f, 0.5f)));
    impl.m_CharacterRects.push_back(StaticGlyph('b' - 32, 6.0f, Rectf(0.0f, 8.0f, 4.0f, -10.0f), Rectf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, true));
    impl.RebuildCharacterLookup();
    EXPECT_EQ("2 33:7:0.25:10:0 66:6:0:10:1 | True 65 7 8 | False 77", Text(Call("CharacterTable", {m_Font})));
}

TEST_F(TextBindingsTest, AScriptWrittenCharacterTableIsNumberedAndSizedByTheFont)
{
    EXPECT_EQ("0:4:10:Normal:True 66:6:9:Bold:False 0", Text(Call("ReplaceCharacterTable", {m_Font})));
    EXPECT_TRUE(Impl().m_CharacterRects.empty());
    EXPECT_TRUE(Impl().m_CharacterLookup.empty());
}

TEST_F(TextBindingsTest, NamesAreSetOnlyForDynamicFontsAndScriptsMakeFonts)
{
    LogCapture log;
    EXPECT_EQ("0 0", Text(Call("FontNames", {m_Font})));
    EXPECT_EQ(1, log.Count("Font.names can only be set for dynamic fonts."));

    ScriptingObjectPtr dynamic = Call("MakeDynamicFont");
    Font* font = static_cast<Font*>(GetScriptingObjectNativePointer(dynamic));
    ASSERT_NE(nullptr, font);
    m_Objects.push_back(font->GetInstanceID());
    EXPECT_TRUE(font->IsDynamic());
    EXPECT_EQ(500, font->m_FontSize) << "held to the largest size";
    ASSERT_EQ(2u, font->GetImpl()->m_FontNames.size());
    EXPECT_STREQ("", font->GetImpl()->m_FontNames[1].c_str());
    EXPECT_EQ("2 3 Fixture One||Fixture Two", Text(Call("FontNames", {font})));

    ScriptingArrayPtr fonts = Call("MakeFonts");
    ASSERT_EQ(2u, GetScriptingArraySize(fonts));
    for (uintptr_t i = 0; i < 2; ++i)
    {
        Object* made = GetScriptingObjectNativePointer(GetScriptingArrayElementRef(fonts, i));
        ASSERT_NE(nullptr, made);
        m_Objects.push_back(made->GetInstanceID());
        ASSERT_TRUE(made->IsDerivedFrom(g_FontClassRecord));
        EXPECT_EQ(GetScriptingArrayElementRef(fonts, i), made->GetCachedScriptingObject());
        EXPECT_FALSE(static_cast<Font*>(made)->IsDynamic());
        EXPECT_STREQ(i == 0 ? "Script Font" : "", static_cast<Font*>(made)->GetName());
    }
    // The system's font table is empty here.
    ScriptingObjectPtr count = Call("OSFontCount");
    ASSERT_NE(nullptr, count);
    EXPECT_EQ(0, *static_cast<int32_t*>(ScriptingObjectUnbox(count)));
}

TEST_F(TextBindingsTest, ScriptsHearOfARebuiltTextureOncePerRequest)
{
    Font* font = MakeDynamicFont(kDejaVuSans, 16);
    ASSERT_NE(nullptr, font);
    Call("ListenForRebuilds", {font});
    // Enough large glyphs to outgrow the first texture.
    Call("Request", {font, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 120});
    EXPECT_EQ("1 1 True", Text(Call("Rebuilds", {font})));
    Call("Request", {font, "ABC", 120});
    EXPECT_EQ("1 1 True", Text(Call("Rebuilds", {font}))) << "glyphs already there rebuild nothing";
}

TEST_F(TextBindingsTest, AGeneratorLaysTextOutAndHandsOutItsRecords)
{
    EXPECT_EQ("0 0 0 0 0 0 0", Text(Call("NewGenerator")));
    // Colour (2, 0.5, -1, 0.25) gives the bytes (255, 128, 0, 64); "ab" then the final break, one line
    // of spacing 12; the extents are the given ones with their slack.
    EXPECT_EQ("True 12 12 3 1 5 6 12 255,128,0,64 -1 -1 0 0 100.0001 40.0001 0", Text(Call("Populate", {m_Font})));
}

TEST_F(TextBindingsTest, ResultListsKeepAnArrayWithRoomAndGetOneOfExactlyTheCountOtherwise)
{
    // Twelve characters and the break: 52 vertices on one line; "b"'s quad starts 1 past its pen.
    EXPECT_EQ("52:100:kept:1 52:52:new:1 13 1 6 5", Text(Call("Lists", {m_Font})));
}

TEST_F(TextBindingsTest, GeneratorFailuresRaiseInTheirOrder)
{
    Font* gone = MakeFont();
    ASSERT_NE(nullptr, gone);
    ScriptingObjectPtr goneWrapper = GetManagedWrapper(gone);
    DestroyObjectNow(gone);
    const std::string list = "ArgumentException 'The results list cannot be null'";
    const std::string empty = "NullReferenceException ''";
    const std::string getRef = "NullReferenceException 'GetRef'";
    EXPECT_EQ(list + " " + list + " " + empty + " " + empty + " " + getRef + " " + getRef + " " + list + " " + getRef + " none",
              Text(Call("Failures", {m_Font, goneWrapper})));
}
} // namespace text_rendering_binding_tests
