// Character requests of a dynamic font beside their anchors:
// - warm: a 1,000-character text of 60 distinct glyphs that are all in the texture, beside
//   std::lower_bound of each of its characters over a sorted vector of the same keys (goal: within
//   1.5 times);
// - cold: the 95 printable ASCII glyphs at size 32 into a cleared texture, beside FT_Load_Glyph and
//   FT_Render_Glyph of the same glyphs at the same size with each bitmap copied into a buffer (goal:
//   within 1.3 times).
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/TextRendering/CharacterLookup.h"
#include "Runtime/TextRendering/FontImpl.h"
#include "Runtime/TextRendering/OSFonts.h"

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace text_rendering_benchmarks
{
const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int32_t kWarmSize = 16;
constexpr int32_t kColdSize = 32;

std::vector<char> ReadFile(const char* path)
{
    std::vector<char> bytes;
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
        return bytes;
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    fclose(file);
    return bytes;
}

// The object module with textures, shaders and fonts, the font engine running (the class
// callbacks), a system font table of nothing, and a null device that takes 4096 texels.
void StartOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    ExecuteRuntimeInitializations();
    InstallTextureClassHooks();
    InstallShaderAssetClassHooks();
    RegisterCoreClasses();
    RegisterFontClass(*GetTypeRegistry());
    GetTypeRegistry()->InitializeAllTypes();
    GetTypeRegistry()->CallInitializeClassCallbacks();
    BuildOSFontTableFrom("/nonexistent");
    GetGraphicsCaps()->maxTextureSize = 4096;
    GetTextureDeviceCaps().maxTextureSize = 4096;
    static NullGfxDevice device;
    SetGfxDevice(&device);
}

// A dynamic font over DejaVuSans.ttf's bytes with its own texture, ready.
Font* NewDynamicFont(int32_t size)
{
    Font* font = static_cast<Font*>(Object::CreateByFactory(&g_FontClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    Texture2D* texture = static_cast<Texture2D*>(Object::CreateByFactory(&g_Texture2DClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    if (font == nullptr || texture == nullptr)
        return nullptr;
    font->ResetToDefaults();
    texture->ResetToDefaults();
    FontImpl& impl = *font->GetImpl();
    impl.m_ConvertCase = kFontConvertCaseDynamic;
    const std::vector<char> bytes = ReadFile(kFontFile);
    impl.m_FontData.assign(bytes.begin(), bytes.end());
    impl.m_FontNames.push_back(InlineString("Arial", kMemFont));
    font->m_FontSize = size;
    font->m_Texture = texture->GetInstanceID();
    font->AfterLoad(1);
    return font;
}

void DestroyFont(Font* font)
{
    if (font == nullptr)
        return;
    DestroyObjectNow(Object::FindByInstanceID(font->m_Texture));
    DestroyObjectNow(font);
}

// 1,000 characters cycling through 60 distinct ones, shuffled by a fixed stride.
std::vector<uint16_t> WarmText()
{
    std::vector<uint16_t> text;
    text.reserve(1000);
    for (int i = 0; i < 1000; ++i)
        text.push_back(static_cast<uint16_t>('A' + (i * 37) % 60));
    return text;
}

std::vector<uint16_t> PrintableAscii()
{
    std::vector<uint16_t> text;
    for (uint16_t c = 32; c < 127; ++c)
        text.push_back(c);
    return text;
}

void BM_DynamicFont_WarmRequest1000Characters60Glyphs(benchmark::State& state)
{
    StartOnce();
    Font* font = NewDynamicFont(kWarmSize);
    if (font == nullptr)
    {
        state.SkipWithError("no font");
        return;
    }
    FontImpl& impl = *font->GetImpl();
    const std::vector<uint16_t> text = WarmText();
    impl.RequestCharacters(text.data(), static_cast<int32_t>(text.size()), kWarmSize, 1.0f, 0, nullptr);
    const size_t glyphs = impl.m_CharacterRects.size();
    for (auto _ : state)
    {
        const bool requested = impl.RequestCharacters(text.data(), static_cast<int32_t>(text.size()), kWarmSize, 1.0f, 0, nullptr);
        benchmark::DoNotOptimize(requested);
    }
    if (impl.m_CharacterRects.size() != glyphs || glyphs != 60)
        state.SkipWithError("the warm request rendered glyphs");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    DestroyFont(font);
}
BENCHMARK(BM_DynamicFont_WarmRequest1000Characters60Glyphs);

void BM_StdLowerBound_1000Characters60Keys(benchmark::State& state)
{
    const std::vector<uint16_t> text = WarmText();
    std::vector<CharacterInfo> keys;
    for (uint16_t c : text)
    {
        CharacterInfo key;
        key.index = c;
        key.size = kWarmSize;
        keys.push_back(key);
    }
    std::sort(keys.begin(), keys.end(), CharacterKeyOrder());
    keys.erase(std::unique(keys.begin(), keys.end(), [](const CharacterInfo& a, const CharacterInfo& b) {
                   return !CharacterKeyLess(a, b) && !CharacterKeyLess(b, a);
               }),
               keys.end());
    for (auto _ : state)
    {
        uint32_t found = 0;
        for (uint16_t c : text)
        {
            CharacterInfo key;
            key.index = c;
            key.size = kWarmSize;
            found += static_cast<uint32_t>(std::lower_bound(keys.begin(), keys.end(), key, CharacterKeyOrder()) - keys.begin());
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_StdLowerBound_1000Characters60Keys);

void BM_DynamicFont_ColdRequest95AsciiGlyphsAtSize32(benchmark::State& state)
{
    StartOnce();
    Font* font = NewDynamicFont(kColdSize);
    if (font == nullptr)
    {
        state.SkipWithError("no font");
        return;
    }
    FontImpl& impl = *font->GetImpl();
    const std::vector<uint16_t> text = PrintableAscii();
    for (auto _ : state)
    {
        state.PauseTiming();
        impl.ResetTexture();
        state.ResumeTiming();
        const bool requested = impl.RequestCharacters(text.data(), static_cast<int32_t>(text.size()), kColdSize, 1.0f, 0, nullptr);
        benchmark::DoNotOptimize(requested);
    }
    if (impl.m_CharacterRects.size() != text.size())
        state.SkipWithError("the glyphs did not fit the texture");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    DestroyFont(font);
}
BENCHMARK(BM_DynamicFont_ColdRequest95AsciiGlyphsAtSize32);

void BM_FreeType_LoadRenderCopy95AsciiGlyphsAtSize32(benchmark::State& state)
{
    const std::vector<char> bytes = ReadFile(kFontFile);
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 ||
        FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()), static_cast<FT_Long>(bytes.size()), 0, &face) != 0)
    {
        state.SkipWithError("no face");
        return;
    }
    FT_Set_Char_Size(face, 0, kColdSize * 64, 72, 72);
    const std::vector<uint16_t> text = PrintableAscii();
    std::vector<FT_UInt> glyphs;
    for (uint16_t c : text)
        glyphs.push_back(FT_Get_Char_Index(face, c));
    std::vector<uint8_t> buffer(256 * 256);
    for (auto _ : state)
    {
        size_t at = 0;
        for (FT_UInt glyph : glyphs)
        {
            if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING) != 0 || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
                continue;
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            for (unsigned row = 0; row < bitmap.rows; ++row)
            {
                const size_t bytesOfRow = bitmap.width;
                if (at + bytesOfRow > buffer.size())
                    at = 0;
                memcpy(buffer.data() + at, bitmap.buffer + row * bitmap.pitch, bytesOfRow);
                at += bytesOfRow;
            }
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeType_LoadRenderCopy95AsciiGlyphsAtSize32);
} // namespace text_rendering_benchmarks
