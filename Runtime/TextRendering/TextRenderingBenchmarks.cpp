// Character requests of a dynamic font beside their anchors:
// - warm: a 1,000-character text of 60 distinct glyphs that are all in the texture, beside
//   std::lower_bound of each of its characters over a sorted vector of the same keys (goal: within
//   1.5 times);
// - cold: the 95 printable ASCII glyphs at size 32 into a cleared texture, beside FT_Load_Glyph and
//   FT_Render_Glyph of the same glyphs at the same size with each bitmap copied into a buffer (goal:
//   within 1.3 times);
// - layout: a 2,000-character paragraph wrapped at 400 units on the static test font, beside a
//   hand-written loop doing the same advance lookups, kerning searches, word wraps and quad writes
//   (goal: within 2 times);
// - cache hits: 10,000 lookups among 200 cached layouts, beside a linear scan over plain structs
//   comparing the same fields and text (goal: within 1.2 times);
// - script layout: TextGenerator.Populate of 500 characters of a dynamic font with best fit from 10
//   to 40, beside the same search run as direct layout runs, without the results' placement
//   (goal: within 1.1 times).
// goal BM_DynamicFont_WarmRequest1000Characters60Glyphs <= 1.5 x BM_StdLowerBound_1000Characters60Keys
// goal BM_DynamicFont_ColdRequest95AsciiGlyphsAtSize32 <= 1.3 x BM_FreeType_LoadRenderCopy95AsciiGlyphsAtSize32
// goal BM_TextMeshGenerator_LayoutParagraph2000Characters <= 2 x BM_HandWrittenLoop_LayoutParagraph2000Characters
// goal BM_TextMeshCache_10000HitsAmong200Records <= 1.2 x BM_LinearScan_10000HitsAmong200PlainKeys
// goal BM_TextGenerator_PopulateBestFit500Characters <= 1.1 x BM_DirectLayoutRuns_BestFitSearch500Characters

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
#include "Runtime/Mesh/Asset/MeshAssetClasses.h"
#include "Runtime/TextRendering/OSFonts.h"
#include "Runtime/TextRendering/TextGenerator.h"
#include "Runtime/TextRendering/TextMeshCache.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"
#include "Runtime/TextRendering/Testing/StaticTestFontData.h"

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
    InstallMeshAssetClassHooks();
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

// --- Layout and the layout cache ------------------------------------------------------------------

constexpr float kParagraphWrapWidth = 400.0f;

Font* NewStaticTestFont()
{
    Font* font = static_cast<Font*>(Object::CreateByFactory(&g_FontClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    if (font == nullptr)
        return nullptr;
    font->ResetToDefaults();
    FontTestSupport::FillStaticTestFont(*font);
    return font;
}

// 2,000 characters of words of the test font's glyphs, one space between words.
std::vector<uint16_t> Paragraph()
{
    const char* const words[] = {"Vab", "aab", "ba", "Vaa", "bbab", "aVa"};
    std::vector<uint16_t> text;
    for (size_t w = 0; text.size() < 2000; ++w)
    {
        for (const char* c = words[w % 6]; *c != '\0' && text.size() < 2000; ++c)
            text.push_back(static_cast<uint16_t>(*c));
        if (text.size() < 2000)
            text.push_back(' ');
    }
    return text;
}

void BM_TextMeshGenerator_LayoutParagraph2000Characters(benchmark::State& state)
{
    StartOnce();
    Font* font = NewStaticTestFont();
    if (font == nullptr)
    {
        state.SkipWithError("no font");
        return;
    }
    const std::vector<uint16_t> paragraph = Paragraph();
    UTF16Buffer text;
    text.Assign(paragraph.data(), paragraph.size());
    dynamic_array<UIVertex> vertices(kMemTempAlloc);
    vertices.resize(4 * (paragraph.size() + 1));
    // Material 0's indices go into a scratch buffer, as the layout cache gives them.
    std::vector<uint16_t> scratch(6 * paragraph.size());
    size_t lines = 0;
    for (auto _ : state)
    {
        TextMeshGenerator generator(text, font->GetImpl(), ColorRGBA32(255, 255, 255, 255), 0, 1.0f,
                                    Vector2f(kParagraphWrapWidth, 1e30f), false, 0, 1.0f, 0, 4, false, 1.0f, 1.0f,
                                    false, false, false, &vertices);
        generator.Prepare();
        generator.m_MaterialIndices[0].assign_external(scratch.data(), 0, scratch.size());
        generator.Layout(nullptr);
        lines = generator.m_Lines.size();
        benchmark::DoNotOptimize(generator.m_MaterialIndices[0].data());
    }
    if (lines < 20)
        state.SkipWithError("the paragraph did not wrap");
    state.counters["lines"] = static_cast<double>(lines);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(paragraph.size()));
    DestroyObjectNow(font);
}
BENCHMARK(BM_TextMeshGenerator_LayoutParagraph2000Characters);

// The anchor: the same lookups and writes without the generator's bookkeeping.
struct PlainGlyph
{
    uint32_t code;
    float advance;
    Rectf vert;
    Rectf uv;
};
struct PlainPair
{
    uint16_t first;
    uint16_t second;
    float adjustment;
};
// The quads go into the same vertex record the generator writes.
void WriteVertex(UIVertex& vertex, const Vector3f& position, ColorRGBA32 color, const Vector2f& uv)
{
    vertex.position = position;
    vertex.color = color;
    vertex.uv0 = uv;
}

void BM_HandWrittenLoop_LayoutParagraph2000Characters(benchmark::State& state)
{
    StartOnce();
    Font* font = NewStaticTestFont();
    if (font == nullptr)
    {
        state.SkipWithError("no font");
        return;
    }
    std::vector<PlainGlyph> glyphs;
    for (const CharacterInfo& info : font->GetImpl()->m_CharacterLookup)
        if (info.scale == 1.0f)
            glyphs.push_back(PlainGlyph{info.index, info.advance, info.vert, info.uv});
    std::vector<PlainPair> pairs;
    for (const KerningEntry& entry : font->GetImpl()->m_KerningValues)
        pairs.push_back(PlainPair{entry.first, entry.second, entry.adjustment});
    const std::vector<uint16_t> paragraph = Paragraph();
    std::vector<UIVertex> vertices(4 * (paragraph.size() + 1));
    std::vector<uint16_t> indices;
    std::vector<Vector2f> cursors(paragraph.size() + 1);
    const ColorRGBA32 white(255, 255, 255, 255);
    const float lineHeight = 12.0f;
    size_t lines = 0;
    for (auto _ : state)
    {
        indices.clear();
        float x = 0.0f;
        float y = 8.0f;
        float wordStartX = 0.0f;
        size_t wordStart = 0;
        size_t lineStart = 0;
        int32_t previous = -1;
        lines = 1;
        for (size_t i = 0; i < paragraph.size(); ++i)
        {
            const uint16_t c = paragraph[i];
            cursors[i] = Vector2f(x, y - 8.0f);
            auto glyph = std::lower_bound(glyphs.begin(), glyphs.end(), c,
                                          [](const PlainGlyph& g, uint32_t code) { return g.code < code; });
            const PlainGlyph* found = glyph != glyphs.end() && glyph->code == c ? &*glyph : nullptr;
            const float advance = found != nullptr ? found->advance : 0.0f;
            UIVertex* quad = &vertices[4 * i];
            if (c == ' ')
            {
                for (int k = 0; k < 4; ++k)
                    WriteVertex(quad[k], Vector3f(k == 1 || k == 2 ? x + advance : x, y, 0.0f), white, Vector2f(0, 0));
                x += advance;
                wordStart = i + 1;
                wordStartX = x;
                continue;
            }
            if (previous != -1)
            {
                auto pair = std::lower_bound(pairs.begin(), pairs.end(), std::make_pair(uint16_t(previous), c),
                                             [](const PlainPair& p, const std::pair<uint16_t, uint16_t>& key) {
                                                 return p.first != key.first ? p.first < key.first : p.second < key.second;
                                             });
                if (pair != pairs.end() && pair->first == previous && pair->second == c)
                    x += pair->adjustment;
            }
            const Rectf vert = found != nullptr ? found->vert : Rectf(0, 0, advance, 0);
            const Rectf uv = found != nullptr ? found->uv : Rectf(0, 0, 0, 0);
            WriteVertex(quad[0], Vector3f(x + vert.x, y - vert.y, 0.0f), white, Vector2f(uv.x, uv.y + uv.height));
            WriteVertex(quad[1], Vector3f(x + vert.x + vert.width, y - vert.y, 0.0f), white,
                        Vector2f(uv.x + uv.width, uv.y + uv.height));
            WriteVertex(quad[2], Vector3f(x + vert.x + vert.width, y - vert.y - vert.height, 0.0f), white,
                        Vector2f(uv.x + uv.width, uv.y));
            WriteVertex(quad[3], Vector3f(x + vert.x, y - vert.y - vert.height, 0.0f), white, Vector2f(uv.x, uv.y));
            const uint16_t base = static_cast<uint16_t>(4 * i);
            for (uint16_t index : {uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2), uint16_t(base + 3), base})
                indices.push_back(index);
            if (x + advance > kParagraphWrapWidth && wordStart != lineStart)
            {
                // The word moves to the next line.
                for (size_t w = wordStart; w <= i; ++w)
                {
                    for (int k = 0; k < 4; ++k)
                    {
                        vertices[4 * w + k].position.x -= wordStartX;
                        vertices[4 * w + k].position.y += lineHeight;
                    }
                    cursors[w].x -= wordStartX;
                    cursors[w].y += lineHeight;
                }
                x -= wordStartX;
                y += lineHeight;
                wordStartX = 0.0f;
                lineStart = wordStart;
                ++lines;
            }
            previous = c;
            x += advance;
        }
        benchmark::DoNotOptimize(indices.data());
        benchmark::DoNotOptimize(vertices.data());
    }
    if (lines < 20)
        state.SkipWithError("the paragraph did not wrap");
    state.counters["lines"] = static_cast<double>(lines);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(paragraph.size()));
    DestroyObjectNow(font);
}
BENCHMARK(BM_HandWrittenLoop_LayoutParagraph2000Characters);

constexpr int kCachedRecords = 200;
constexpr int kCacheLookups = 10000;

// The text of record n: "ab" then n in letters a and b, so that texts differ in their last units.
std::vector<uint16_t> RecordText(int n)
{
    std::vector<uint16_t> text = {'a', 'b', ' '};
    for (int bit = 0; bit < 8; ++bit)
        text.push_back((n >> bit) & 1 ? 'b' : 'a');
    return text;
}

void BM_TextMeshCache_10000HitsAmong200Records(benchmark::State& state)
{
    StartOnce();
    Font* font = NewStaticTestFont();
    if (font == nullptr)
    {
        state.SkipWithError("no font");
        return;
    }
    std::vector<std::vector<uint16_t>> texts;
    for (int n = 0; n < kCachedRecords; ++n)
        texts.push_back(RecordText(n));
    const ColorRGBA32 white(255, 255, 255, 255);
    for (const std::vector<uint16_t>& text : texts)
        TextMeshCache::Get(text.data(), static_cast<int32_t>(text.size()), font->GetImpl(), 0, 0, 0.0f, 4.0f, 1.0f,
                           true, false, white, 1.0f, 0, 0);
    if (TextMeshCache::GetRecordCount() != static_cast<size_t>(kCachedRecords))
        state.SkipWithError("the records were not all made");
    for (auto _ : state)
    {
        for (int k = 0; k < kCacheLookups; ++k)
        {
            const std::vector<uint16_t>& text = texts[(k * 7) % kCachedRecords];
            CachedTextMesh* record = TextMeshCache::Get(text.data(), static_cast<int32_t>(text.size()),
                                                        font->GetImpl(), 0, 0, 0.0f, 4.0f, 1.0f, true, false, white,
                                                        1.0f, 0, 0);
            benchmark::DoNotOptimize(record);
        }
    }
    if (TextMeshCache::GetRecordCount() != static_cast<size_t>(kCachedRecords))
        state.SkipWithError("a lookup missed");
    state.SetItemsProcessed(int64_t(state.iterations()) * kCacheLookups);
    TextMeshCache::ReleaseAll();
    DestroyObjectNow(font);
}
BENCHMARK(BM_TextMeshCache_10000HitsAmong200Records);

// The anchor: the same keys in plain structs, compared field by field and then the text.
struct PlainCacheKey
{
    int32_t fontID;
    int32_t anchor;
    int32_t alignment;
    float wrapWidth;
    float tabSize;
    float lineSpacing;
    int32_t fontSize;
    float renderScale;
    int32_t fontStyle;
    bool richText;
    bool pixelCorrect;
    uint32_t color;
    std::vector<uint16_t> text;
    int32_t lastUsed;
};

void BM_LinearScan_10000HitsAmong200PlainKeys(benchmark::State& state)
{
    std::vector<PlainCacheKey*> keys;
    std::vector<std::vector<uint16_t>> texts;
    for (int n = 0; n < kCachedRecords; ++n)
    {
        texts.push_back(RecordText(n));
        keys.push_back(new PlainCacheKey{-4, 0, 0, 0.0f, 4.0f, 1.0f, 0, 1.0f, 0, true, false, 0xFFFFFFFFu, texts.back(), 0});
    }
    int32_t frame = 0;
    for (auto _ : state)
    {
        for (int k = 0; k < kCacheLookups; ++k)
        {
            const std::vector<uint16_t>& text = texts[(k * 7) % kCachedRecords];
            PlainCacheKey* hit = nullptr;
            for (PlainCacheKey* key : keys)
            {
                if (key->fontID != -4 || key->anchor != 0 || key->alignment != 0)
                    continue;
                if (!(key->wrapWidth == 0.0f && key->tabSize == 4.0f && key->lineSpacing == 1.0f))
                    continue;
                if (key->fontSize != 0 || !(key->renderScale == 1.0f) || key->fontStyle != 0 || !key->richText ||
                    key->pixelCorrect || key->color != 0xFFFFFFFFu)
                    continue;
                if (key->text.size() != text.size() ||
                    memcmp(key->text.data(), text.data(), sizeof(uint16_t) * text.size()) != 0)
                    continue;
                hit = key;
                break;
            }
            if (hit != nullptr)
                hit->lastUsed = frame;
            benchmark::DoNotOptimize(hit);
        }
        ++frame;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCacheLookups);
    for (PlainCacheKey* key : keys)
        delete key;
}
BENCHMARK(BM_LinearScan_10000HitsAmong200PlainKeys);

// --- Script layout with best fit -------------------------------------------------------------------

constexpr int32_t kBestFitMin = 10;
constexpr int32_t kBestFitMax = 40;
const Vector2f kBestFitExtents(400.0f, 300.0f);

// 500 characters of words, one space between them.
std::string BestFitText()
{
    const char* const words[] = {"The", "quick", "brown", "fox", "jumps", "over", "the", "lazy", "dog", "again"};
    std::string text;
    for (size_t w = 0; text.size() < 500; ++w)
    {
        text += words[w % 10];
        text += ' ';
    }
    text.resize(500);
    return text;
}

TextGenerationSettings BestFitSettings()
{
    TextGenerationSettings settings;
    settings.fontSize = kBestFitMax;
    settings.bestFit = true;
    settings.bestFitMinSize = kBestFitMin;
    settings.bestFitMaxSize = kBestFitMax;
    settings.extents = kBestFitExtents;
    settings.pivot = Vector2f(0.5f, 0.5f);
    settings.anchor = 4;
    return settings;
}

void BM_TextGenerator_PopulateBestFit500Characters(benchmark::State& state)
{
    StartOnce();
    Font* font = NewDynamicFont(kBestFitMax);
    if (font == nullptr)
    {
        state.SkipWithError("no font");
        return;
    }
    const std::string text = BestFitText();
    const TextGenerationSettings settings = BestFitSettings();
    TextGeneratorOutput output;
    for (auto _ : state)
    {
        TextGenerator::Populate(output, text.c_str(), font->GetImpl(), settings, nullptr);
        benchmark::DoNotOptimize(output.m_Vertices.data());
    }
    state.counters["size"] = static_cast<double>(output.m_FontSizeUsedForBestFit);
    if (!output.m_IsValid || output.m_FontSizeUsedForBestFit <= kBestFitMin || output.m_FontSizeUsedForBestFit >= kBestFitMax)
        state.SkipWithError("the search did not land inside its range");
    DestroyFont(font);
}
BENCHMARK(BM_TextGenerator_PopulateBestFit500Characters);

// The same passes as layout runs alone: each at the size the search asks for, into an output sized
// as the engine sizes it.
void BM_DirectLayoutRuns_BestFitSearch500Characters(benchmark::State& state)
{
    StartOnce();
    Font* font = NewDynamicFont(kBestFitMax);
    if (font == nullptr)
    {
        state.SkipWithError("no font");
        return;
    }
    const std::string text = BestFitText();
    UTF16Buffer units;
    units.SetText(text.c_str());
    dynamic_array<UIVertex> vertices(kMemDynamicArray);
    const Vector2f limits(kBestFitExtents.x + 0.0001f, kBestFitExtents.y + 0.0001f);
    int32_t size = 0;
    for (auto _ : state)
    {
        int32_t lo = kBestFitMin;
        int32_t hi = kBestFitMax;
        int32_t current = kBestFitMax;
        for (;;)
        {
            vertices.resize(4 * (text.size() + 1));
            TextMeshGenerator generator(units, font->GetImpl(), ColorRGBA32(255, 255, 255, 255), kBestFitMax, 1.0f,
                                        limits, false, 0, 1.0f, 1, 4, true, 1.0f,
                                        static_cast<float>(current) / static_cast<float>(kBestFitMax), false, false,
                                        false, &vertices);
            generator.Prepare();
            const bool fits = generator.Layout(nullptr);
            benchmark::DoNotOptimize(generator.m_WritePointer);
            if (lo >= hi)
                break;
            if (fits)
                lo = current;
            else
                hi = current - 1;
            current = (lo + hi + 1) / 2;
        }
        size = current;
    }
    state.counters["size"] = static_cast<double>(size);
    DestroyFont(font);
}
BENCHMARK(BM_DirectLayoutRuns_BestFitSearch500Characters);
} // namespace text_rendering_benchmarks
