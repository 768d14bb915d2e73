// The system's fonts over a fixture folder in place of "/usr/share/fonts": the walk and the
// extension rule, the table of faces with its replacement rule, the names offered to scripts,
// faces opened from the table, and the fallback family names.
#include "Runtime/TextRendering/Testing/FontFaceNames.h"
#include "Runtime/TextRendering/Testing/FontTestSupport.h"

#include <sys/stat.h>

using namespace FontTestSupport;

namespace os_fonts_tests
{
bool WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && written;
}

bool CopyFile(const char* from, const std::string& to)
{
    return WriteFile(to, ReadWholeFileForTest(from));
}

std::vector<std::string> Strings(const dynamic_array<InlineString>& list)
{
    std::vector<std::string> strings;
    for (const InlineString& entry : list)
        strings.push_back(entry.c_str());
    return strings;
}

// The fixture: the two faces of fonts-dejavu-core, a copy under a capital extension, a copy with a
// further extension, a Type 1 name, a bitmap-only font under a TrueType name, and a subfolder with
// a later copy of the bold face.
class OSFontsTest : public FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        m_Root = MakeTemporaryFolderForTest();
        ASSERT_FALSE(m_Root.empty());
        ASSERT_TRUE(CopyFile(kDejaVuSans, m_Root + "/DejaVuSans.ttf"));
        ASSERT_TRUE(CopyFile(kDejaVuSansBold, m_Root + "/DejaVuSans-Bold.ttf"));
        ASSERT_TRUE(CopyFile(kDejaVuSans, m_Root + "/X.TTF"));
        ASSERT_TRUE(CopyFile(kDejaVuSans, m_Root + "/Y.ttf.bak"));
        ASSERT_TRUE(CopyFile(kDejaVuSans, m_Root + "/Z.pfb"));
        ASSERT_TRUE(WriteFile(m_Root + "/Bitmap.ttf", kBitmapFont));
        ASSERT_EQ(0, mkdir((m_Root + "/sub").c_str(), 0755));
        ASSERT_TRUE(CopyFile(kDejaVuSansBold, m_Root + "/sub/Z-Bold.ttf"));
    }
    void TearDown() override
    {
        FontTest::TearDown();
        RemoveFolderForTest(m_Root);
    }

    std::string m_Root;
};

TEST_F(OSFontsTest, TheWalkTakesFontExtensionsInAnyCaseDirectoryByDirectory)
{
    dynamic_array<InlineString> files(kMemTest);
    FindOSFontFilesUnder(m_Root.c_str(), files);
    const std::vector<std::string> expected = {m_Root + "/Bitmap.ttf", m_Root + "/DejaVuSans-Bold.ttf",
                                               m_Root + "/DejaVuSans.ttf", m_Root + "/X.TTF",
                                               m_Root + "/sub/Z-Bold.ttf"};
    EXPECT_EQ(expected, Strings(files));
    ASSERT_NE(nullptr, GetFontDirectories());
    EXPECT_EQ((std::vector<std::string>{m_Root, m_Root + "/sub"}), Strings(*GetFontDirectories()));

    // A missing folder finds nothing and empties what the list held.
    FindOSFontFilesUnder((m_Root + "/missing").c_str(), files);
    EXPECT_TRUE(files.empty());
    EXPECT_TRUE(GetFontDirectories()->empty());
}

// The first file of a key stays unless a later face's style name is the key's canonical one:
// "Book" does not replace, "Bold" does. The bitmap-only font is never taken.
TEST_F(OSFontsTest, TheTableKeepsTheFirstFaceOfAKeyUnlessALaterOneHasTheCanonicalStyleName)
{
    BuildOSFontTableFrom(m_Root.c_str());
    const OSFontTable* table = GetOSFontTable();
    ASSERT_NE(nullptr, table);
    ASSERT_EQ(2u, table->size());
    const auto regular = table->find(FontFaceKey(kDejaVuFamily, 0));
    const auto bold = table->find(FontFaceKey(kDejaVuFamily, kFontStyleBold));
    ASSERT_NE(table->end(), regular);
    ASSERT_NE(table->end(), bold);
    EXPECT_STREQ((m_Root + "/DejaVuSans.ttf").c_str(), regular->second.path.c_str());
    EXPECT_EQ(0, regular->second.faceIndex);
    EXPECT_STREQ((m_Root + "/sub/Z-Bold.ttf").c_str(), bold->second.path.c_str());

    dynamic_array<InlineString> names(kMemTest);
    names.push_back(InlineString("kept", kMemTest));
    GetOSFontNames(names);
    EXPECT_EQ((std::vector<std::string>{"kept", "DejaVu Sans", "DejaVu Sans Bold"}), Strings(names));

    EXPECT_STREQ("Regular", GetCanonicalStyleName(0));
    EXPECT_STREQ("Bold", GetCanonicalStyleName(1));
    EXPECT_STREQ("Italic", GetCanonicalStyleName(2));
    EXPECT_STREQ("Bold Italic", GetCanonicalStyleName(3));
}

TEST_F(OSFontsTest, AFolderWithoutFontsGivesAnEmptyTableAndNoNames)
{
    BuildOSFontTableFrom((m_Root + "/missing").c_str());
    ASSERT_NE(nullptr, GetOSFontTable());
    EXPECT_TRUE(GetOSFontTable()->empty());
    dynamic_array<InlineString> names(kMemTest);
    GetOSFontNames(names);
    EXPECT_TRUE(names.empty());
}

// A system face opens into the asking cache once; a failed open is remembered as a null face and
// not tried again; a key the table lacks stores nothing.
TEST_F(OSFontsTest, SystemFacesOpenIntoTheCacheOnceAndFailuresAreRemembered)
{
    BuildOSFontTableFrom(m_Root.c_str());
    FontFaceCache cache;
    FontFaceHandle regular = cache.OpenOSFace(FontFaceKey(kDejaVuFamily, 0));
    ASSERT_NE(nullptr, regular);
    EXPECT_STREQ(kDejaVuFamily, GetFontFaceFamilyName(regular));
    EXPECT_EQ(regular, cache.GetFace(FontFaceKey(kDejaVuFamily, 0), dynamic_array<int32_t>(kMemTest)));
    EXPECT_EQ(nullptr, cache.OpenOSFace(FontFaceKey("Bitmap Fixture", 0)));
    EXPECT_EQ(1u, cache.GetCount());

    ASSERT_EQ(0, unlink((m_Root + "/sub/Z-Bold.ttf").c_str()));
    const FontFaceKey bold(kDejaVuFamily, kFontStyleBold);
    EXPECT_EQ(nullptr, cache.OpenOSFace(bold));
    FontFaceHandle stored = regular;
    ASSERT_TRUE(cache.Find(bold, stored));
    EXPECT_EQ(nullptr, stored);
    // The file is back, but the cache remembers the failure.
    ASSERT_TRUE(CopyFile(kDejaVuSansBold, m_Root + "/sub/Z-Bold.ttf"));
    EXPECT_EQ(nullptr, cache.GetFace(bold, dynamic_array<int32_t>(kMemTest)));
}

// A dynamic font without a face of its own renders from the system's faces.
TEST_F(OSFontsTest, AFontWithoutDataRendersFromTheSystemsFaces)
{
    BuildOSFontTableFrom(m_Root.c_str());
    Font* font = MakeFont();
    FontImpl& impl = *font->GetImpl();
    impl.m_ConvertCase = kFontConvertCaseDynamic;
    impl.m_FontNames.push_back(InlineString("DejaVu Sans Bold", kMemFont));
    font->m_FontSize = 16;
    impl.LoadFaces();
    EXPECT_GT(impl.m_Ascent, 10.0f);
    uint32_t width = 0, height = 0, pitch = 0;
    Rectf placement;
    float advance = 0.0f;
    EXPECT_NE(nullptr, impl.RenderGlyph(width, height, pitch, placement, advance, 'A', 16, 1.0f, 0));
    FontFaceHandle face = nullptr;
    ASSERT_TRUE(impl.m_FaceCache->Find(FontFaceKey(kDejaVuFamily, kFontStyleBold), face));
    EXPECT_EQ(kFontStyleBold, GetFontFaceStyle(face));
}

TEST_F(OSFontsTest, TheFallbackNamesAreTheEighteenFamiliesInOrder)
{
    const std::vector<std::string> expected = {
        "Arial",      "Arial Unicode MS", "Helvetica Neue", "Microsoft Sans Serif", "Microsoft YaHei",     "Gulim",
        "Malgun Gothic", "MS Gothic",     "Nirmala UI",     "FreeSans",             "Droid Sans",          "DejaVu Sans",
        "Liberation Sans", "WenQuanYi Micro Hei", "HYSong", "NanumGothic",          "TakaoGothic",         "LastResort"};
    const dynamic_array<InlineString>* first = GetFallbackFontNames();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(expected, Strings(*first));
    EXPECT_EQ(first, GetFallbackFontNames());
    EXPECT_EQ(expected, Strings(*GetFallbackFontNames()));
}
} // namespace os_fonts_tests
