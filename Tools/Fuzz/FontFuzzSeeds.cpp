// Writes the starting corpus of the font fuzzer into a folder: a static font with a character table,
// kerning and fallbacks, and a dynamic font over a bitmap font file, each in the native and by-name
// kinds with its truncations and every 32-bit word in turn set to a huge and to a negative count;
// a dynamic font over fonts-dejavu-core's DejaVuSans.ttf (as the sample data folder's built-in font
// has it), whole, cut inside its font file and with the words of that file's table directory
// damaged; and the font as it is made. Usage: font-fuzz-seeds <folder>

#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/FontImpl.h"
#include "Runtime/TextRendering/Testing/DynamicFontSupport.h"
#include "Tools/Fuzz/FuzzSeedFiles.h"
#include "Tools/Fuzz/ObjectFuzzTarget.h"

#include <algorithm>

namespace
{
constexpr const char* kWriter = "font-fuzz-seeds";

// A bitmap font of two 8 x 8 glyphs, which FreeType reads by its content.
constexpr const char* kFontSeedBitmap = "STARTFONT 2.1\n"
                                        "FONT -zanth-fuzzseed-medium-r-normal--8-80-75-75-c-80-iso10646-1\n"
                                        "SIZE 8 75 75\n"
                                        "FONTBOUNDINGBOX 8 8 0 0\n"
                                        "STARTPROPERTIES 3\n"
                                        "FAMILY_NAME \"Fuzz Seed\"\n"
                                        "FONT_ASCENT 8\n"
                                        "FONT_DESCENT 0\n"
                                        "ENDPROPERTIES\n"
                                        "CHARS 2\n"
                                        "STARTCHAR Z\n"
                                        "ENCODING 90\n"
                                        "SWIDTH 1000 0\n"
                                        "DWIDTH 8 0\n"
                                        "BBX 8 8 0 0\n"
                                        "BITMAP\n"
                                        "FF\n02\n04\n08\n10\n20\n40\nFF\n"
                                        "ENDCHAR\n"
                                        "STARTCHAR a\n"
                                        "ENCODING 97\n"
                                        "SWIDTH 750 0\n"
                                        "DWIDTH 6 0\n"
                                        "BBX 6 5 1 0\n"
                                        "BITMAP\n"
                                        "78\n04\n7C\n84\n7C\n"
                                        "ENDCHAR\n"
                                        "ENDFONT\n";

void InstallFontSeedClassHooks()
{
    InstallTextureClassHooks();
    InstallShaderAssetClassHooks();
}

void FontSeedStatic(Font& font)
{
    FontImpl& impl = *font.GetImpl();
    font.m_LineSpacing = 17.5f;
    font.m_FontSize = 12;
    impl.m_AsciiStartOffset = 32;
    impl.m_Tracking = 1.25f;
    impl.m_CharacterSpacing = 2;
    impl.m_CharacterPadding = 3;
    impl.m_ConvertCase = kFontConvertCaseUpper;
    for (uint32_t index = 33; index < 40; ++index)
    {
        CharacterInfo info;
        info.index = index;
        info.uv = Rectf(0.125f * float(index - 33), 0.5f, 0.125f, -0.0625f);
        info.vert = Rectf(1.0f, -2.0f, 9.0f, -11.0f);
        info.advance = 10.5f;
        info.flipped = index % 2 == 0;
        impl.m_CharacterRects.push_back(info);
    }
    impl.m_KerningValues.push_back(KerningEntry{65, 86, -1.5f});
    impl.m_KerningValues.push_back(KerningEntry{84, 111, -0.5f});
    impl.m_Ascent = 11.0f;
    impl.m_Descent = -3.0f;
    impl.m_FallbackFonts.push_back(4321);
}

void FontSeedDynamic(Font& font, const std::vector<char>& file)
{
    FontImpl& impl = *font.GetImpl();
    impl.m_ConvertCase = kFontConvertCaseDynamic;
    impl.m_FontData.assign(file.begin(), file.end());
    impl.m_FontNames.push_back(InlineString("Arial", kMemFont));
    font.m_FontSize = 16;
}

std::vector<uint8_t> FontSeedStream(const std::vector<char>* file)
{
    Font* font = ObjectFuzz::NewObject<Font>(g_FontClassRecord);
    font->ResetToDefaults();
    if (file == nullptr)
        FontSeedStatic(*font);
    else
        FontSeedDynamic(*font, *file);
    const std::vector<uint8_t> stream = FuzzSeedFiles::StreamOf(*font);
    DestroyObjectNow(font);
    return stream;
}

// A large font file: the whole font, cuts inside the file, and the file's first 64 words damaged.
bool FontSeedLargeFile(const std::string& folder, const std::vector<char>& file)
{
    const std::vector<uint8_t> full = FontSeedStream(&file);
    const auto at = std::search(full.begin(), full.end(), file.begin(), file.begin() + std::min<size_t>(file.size(), 64),
                                [](uint8_t stored, char byte) { return stored == static_cast<uint8_t>(byte); });
    if (file.empty() || at == full.end())
        return false;
    const size_t start = size_t(at - full.begin());
    bool ok = FuzzSeedFiles::Write(kWriter, folder, "ttf-full", 0, full);
    ok = FuzzSeedFiles::Write(kWriter, folder, "ttf-full-by-name", 2, full) && ok;
    for (size_t cut : {size_t(12), size_t(300), file.size() / 2, file.size() - 1})
        ok = FuzzSeedFiles::Write(kWriter, folder, "ttf-cut-" + std::to_string(cut), 0,
                                  std::vector<uint8_t>(full.begin(), full.begin() + start + cut)) &&
             ok;
    for (size_t offset = 0; offset < 256; offset += 4)
    {
        std::vector<uint8_t> damaged = full;
        const uint32_t value = offset % 8 == 0 ? 0x7FFFFFF0u : 0xFFFFFFFBu;
        memcpy(damaged.data() + start + offset, &value, sizeof(value));
        ok = FuzzSeedFiles::Write(kWriter, folder, "ttf-word-" + std::to_string(offset), 0, damaged) && ok;
    }
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: font-fuzz-seeds <folder>\n");
        return 2;
    }
    ObjectFuzz::StartUp(RegisterFontClass, InstallFontSeedClassHooks);
    const std::string folder = argv[1];
    const std::vector<uint8_t> made = [] {
        Font* font = ObjectFuzz::NewObject<Font>(g_FontClassRecord);
        font->ResetToDefaults();
        const std::vector<uint8_t> stream = FuzzSeedFiles::StreamOf(*font);
        DestroyObjectNow(font);
        return stream;
    }();
    const std::string bitmap = kFontSeedBitmap;
    const std::vector<char> bitmapFile(bitmap.begin(), bitmap.end());
    bool ok = FuzzSeedFiles::WriteObjectSeeds(kWriter, folder, made, FontSeedStream(nullptr), "static-");
    ok = FuzzSeedFiles::WriteObjectSeeds(kWriter, folder, made, FontSeedStream(&bitmapFile), "bitmap-") && ok;
    const std::vector<char> dejaVu = FontTestSupport::ReadFontFile(FontTestSupport::kDejaVuSans);
    if (!FontSeedLargeFile(folder, dejaVu))
    {
        fprintf(stderr, "%s: %s could not be read into a font\n", kWriter, FontTestSupport::kDejaVuSans);
        return 1;
    }
    return ok ? 0 : 1;
}
