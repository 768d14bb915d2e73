// The one file that speaks to FreeType: the library and its allocator, faces and their caches, glyph
// rendering into 8-bit coverage, line metrics, and the registration of the system's font files.
#include "Runtime/TextRendering/FontEngine.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/SceneManager/Resources/BuiltinResources.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/TextRendering/FontImpl.h"
#include "Runtime/TextRendering/FontMessages.h"
#include "Runtime/TextRendering/OSFonts.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_MODULE_H
#include FT_SYSTEM_H

#include <cmath>
#include <cstring>

namespace font_engine
{
// The process's font engine.
struct FontEngineState
{
    FT_Library library;
    // A copy of the memory record FreeType allocates through; lives as long as the library.
    FT_MemoryRec_* memory;
    // Set by the start whether or not the library could be made.
    bool libraryCreated;
    // The shared target of conversions to 8-bit grey, initialised on first use.
    FT_Bitmap greyBitmap;
    bool greyBitmapInUse;
    // Counts the libraries made, so that a face cache notices faces of a library that is gone.
    uint32_t generation;
};
constinit FontEngineState g_Engine = {};

// FreeType's error for a memory manager that cannot be had.
constexpr FT_Error kUnimplementedFeature = 7;
// The auto-hinter is taken out: hinted glyphs use the font's own instructions.
const char* const kAutoHinterModule = "autofitter";

void* FontEngineAlloc(FT_Memory memory, long size)
{
    (void)memory;
    return MallocWithLabel(static_cast<size_t>(size), 16, kMemFont, 0, __FILE__, __LINE__);
}

void FontEngineFree(FT_Memory memory, void* block)
{
    (void)memory;
    FreeWithLabel(block, kMemFont);
}

void* FontEngineRealloc(FT_Memory memory, long currentSize, long newSize, void* block)
{
    (void)memory;
    (void)currentSize;
    return ReallocWithLabel(block, static_cast<size_t>(newSize), 16, kMemFont, 0, __FILE__, __LINE__);
}

FT_Error CreateFreeTypeLibrary(FT_Library& library, const FT_MemoryRec_& record)
{
    FT_MemoryRec_* block =
        static_cast<FT_MemoryRec_*>(MallocWithLabel(sizeof(FT_MemoryRec_), 16, kMemFont, 1, __FILE__, __LINE__));
    if (block == nullptr)
    {
        LogFontError(FontMessages::kCannotAllocateMemoryManager);
        return kUnimplementedFeature;
    }
    *block = record;
    const FT_Error error = FT_New_Library(block, &library);
    if (error != 0)
    {
        FreeWithLabel(block, kMemFont);
        library = nullptr;
        return error;
    }
    g_Engine.memory = block;
    FT_Add_Default_Modules(library);
    if (FT_Module autoHinter = FT_Get_Module(library, kAutoHinterModule))
        FT_Remove_Module(library, autoHinter);
    return 0;
}

void DestroyFreeTypeLibrary(FT_Library library)
{
    if (library == nullptr)
        return;
    FT_MemoryRec_* memory = g_Engine.memory;
    FT_Done_Library(library);
    FreeWithLabel(memory, kMemFont);
    g_Engine.memory = nullptr;
}

uint32_t StyleOfFlags(FT_Long styleFlags)
{
    return ((styleFlags & FT_STYLE_FLAG_ITALIC) != 0 ? kFontStyleItalic : 0u) |
           ((styleFlags & FT_STYLE_FLAG_BOLD) != 0 ? kFontStyleBold : 0u);
}

// One try of the character search: the face of the key, when it has the character.
FontFaceHandle TryKey(FontFaceCache& cache, const char* name, uint32_t style, const dynamic_array<int32_t>& fallbackFonts,
                      uint32_t character)
{
    FontFaceHandle face = cache.GetFace(FontFaceKey(name, style), fallbackFonts);
    return face != nullptr && FT_Get_Char_Index(face, character) != 0 ? face : nullptr;
}

// The key in the style and, for a styled key, in style 0.
FontFaceHandle TryKeyAndPlain(FontFaceCache& cache, const char* name, uint32_t style,
                              const dynamic_array<int32_t>& fallbackFonts, uint32_t character)
{
    if (FontFaceHandle face = TryKey(cache, name, style, fallbackFonts, character))
        return face;
    return style != 0 ? TryKey(cache, name, 0, fallbackFonts, character) : nullptr;
}

// Removes the first occurrence of the word from the name; true when there was one.
bool RemoveFirst(InlineString& name, const char* word)
{
    const size_t at = name.find(word);
    if (at == InlineString::npos)
        return false;
    const size_t length = strlen(word);
    InlineString rest = name.substr(at + length);
    name.resize(at);
    name.append(rest);
    return true;
}

FT_Int32 LoadFlagsOfMode(int32_t mode)
{
    switch (mode)
    {
    case 0:
    case 3:
        return FT_LOAD_NO_HINTING;
    case 1:
        return FT_LOAD_DEFAULT;
    case 2:
        return FT_LOAD_TARGET_MONO;
    default:
        // Rendered as mode 0, once for every glyph.
        LogFontError(FontMessages::kUnknownRenderingMode);
        return FT_LOAD_NO_HINTING;
    }
}

// The slot's bitmap in 8-bit grey: as it is, or converted into the shared bitmap with its levels
// stretched to 0..255. Null when the conversion fails.
const FT_Bitmap* GreyBitmapOf(const FT_Bitmap& source)
{
    if (source.pixel_mode == FT_PIXEL_MODE_GRAY)
        return &source;
    if (!g_Engine.greyBitmapInUse)
    {
        FT_Bitmap_Init(&g_Engine.greyBitmap);
        g_Engine.greyBitmapInUse = true;
    }
    FT_Bitmap& grey = g_Engine.greyBitmap;
    if (FT_Bitmap_Convert(g_Engine.library, &source, &grey, 4) != 0)
        return nullptr;
    if (grey.num_grays != 256 && grey.num_grays > 1 && grey.buffer != nullptr)
    {
        const float factor = (1.0f / static_cast<float>(grey.num_grays - 1)) * 255.0f;
        // Only each row's pixels: the padding up to the pitch keeps whatever an earlier, already
        // stretched glyph left there, which would not fit a byte once stretched again.
        const size_t pitch = static_cast<size_t>(std::abs(grey.pitch));
        for (size_t row = 0; row < grey.rows; ++row)
            for (size_t i = row * pitch; i < row * pitch + grey.width; ++i)
                grey.buffer[i] = static_cast<uint8_t>(static_cast<float>(grey.buffer[i]) * factor);
    }
    return &grey;
}

// The built-in font, which every font's glyphs and metrics fall back to; null when it is missing.
Font* GetBuiltinFont()
{
    BuiltinResourceManager* manager = GetBuiltinResourceManager();
    if (manager == nullptr)
        return nullptr;
    Object* font = manager->GetResource(&g_FontClassRecord, FontMessages::kBuiltinFontName);
    return font != nullptr && font->IsDerivedFrom(g_FontClassRecord) ? static_cast<Font*>(font) : nullptr;
}
} // namespace font_engine

using namespace font_engine;

void LogFontError(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
}

// --- The library ---------------------------------------------------------------------------------

void InitializeFontEngine()
{
    AllocateFontNameLists();
    const FT_MemoryRec_ record = {nullptr, &FontEngineAlloc, &FontEngineFree, &FontEngineRealloc};
    if (CreateFreeTypeLibrary(g_Engine.library, record) != 0)
        LogFontError(FontMessages::kCouldNotInitializeFreeType);
    g_Engine.libraryCreated = true;
    ++g_Engine.generation;
    RegisterRenamedField("CharacterInfo", "width", "advance");
}

void CleanupFontEngine()
{
    if (g_Engine.greyBitmapInUse)
    {
        FT_Bitmap_Done(g_Engine.library, &g_Engine.greyBitmap);
        g_Engine.greyBitmapInUse = false;
    }
    if (g_Engine.libraryCreated)
    {
        DestroyFreeTypeLibrary(g_Engine.library);
        g_Engine.library = nullptr;
        g_Engine.libraryCreated = false;
    }
    ReleaseOSFontTable();
    ReleaseFontNameLists();
}

FT_LibraryRec_* GetFontEngineLibrary()
{
    return g_Engine.library;
}

uint32_t GetFontFaceStyle(FontFaceHandle face)
{
    return face != nullptr ? StyleOfFlags(face->style_flags) : 0u;
}

// --- Face caches ---------------------------------------------------------------------------------

FontFaceCache::FontFaceCache() : m_Generation(g_Engine.generation)
{
}

FontFaceCache::~FontFaceCache()
{
    // Faces of a library that is gone went with it.
    if (g_Engine.library != nullptr && m_Generation == g_Engine.generation)
    {
        for (auto& entry : m_Faces)
        {
            if (entry.second != nullptr)
                FT_Done_Face(entry.second);
        }
    }
}

bool FontFaceCache::Find(const FontFaceKey& key, FontFaceHandle& face) const
{
    const auto found = m_Faces.find(key);
    if (found == m_Faces.end())
        return false;
    face = found->second;
    return true;
}

FontFaceHandle& FontFaceCache::Entry(const FontFaceKey& key)
{
    if (m_Generation != g_Engine.generation)
    {
        // The library these faces belonged to was destroyed, and the faces with it.
        m_Faces.clear();
        m_Generation = g_Engine.generation;
    }
    return m_Faces.try_emplace(key, nullptr).first->second;
}

FontFaceHandle FontFaceCache::GetFace(const FontFaceKey& key, const dynamic_array<int32_t>& fallbackFonts)
{
    FontFaceHandle face = nullptr;
    if (Find(key, face))
        return face;
    // Only a fallback font's own faces count: not its fallbacks, not the system's.
    for (int32_t reference : fallbackFonts)
    {
        if (reference == 0)
            continue;
        Object* object = Object::FindByInstanceID(reference);
        if (object == nullptr || !object->IsDerivedFrom(g_FontClassRecord))
            continue;
        const FontImpl* fallback = static_cast<Font*>(object)->GetImpl();
        if (fallback != nullptr && fallback->m_FaceCache != nullptr && fallback->m_FaceCache->Find(key, face))
            return face;
    }
    return OpenOSFace(key);
}

FontFaceHandle FontFaceCache::FindFaceForCharacter(const dynamic_array<InlineString>& names,
                                                   const dynamic_array<int32_t>& fallbackFonts, uint32_t style,
                                                   uint32_t character)
{
    for (const InlineString& name : names)
    {
        if (FontFaceHandle face = TryKeyAndPlain(*this, name.c_str(), style, fallbackFonts, character))
            return face;
        // "Arial Bold Italic" in style 0 is also "Arial" in style 3; the tries run even when the name
        // names no style.
        InlineString second(name, kMemFont);
        uint32_t secondStyle = style;
        if (RemoveFirst(second, " Bold"))
            secondStyle |= kFontStyleBold;
        if (RemoveFirst(second, " Italic"))
            secondStyle |= kFontStyleItalic;
        if (FontFaceHandle face = TryKeyAndPlain(*this, second.c_str(), secondStyle, fallbackFonts, character))
            return face;
    }
    if (const dynamic_array<InlineString>* fallbackNames = GetFallbackFontNames())
    {
        for (const InlineString& name : *fallbackNames)
        {
            if (FontFaceHandle face = TryKeyAndPlain(*this, name.c_str(), style, fallbackFonts, character))
                return face;
        }
    }
    return nullptr;
}

bool FontFaceCache::GetLineMetrics(const dynamic_array<InlineString>& names, int32_t pixelSize,
                                   const dynamic_array<int32_t>& fallbackFonts, float& ascent, float& lineSpacing)
{
    for (const InlineString& name : names)
    {
        FontFaceHandle face = GetFace(FontFaceKey(name.c_str(), 0), fallbackFonts);
        if (face == nullptr)
            continue;
        FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(pixelSize), 0);
        const float ppem = face->size != nullptr ? static_cast<float>(face->size->metrics.y_ppem) : 0.0f;
        // A face without outlines has no units: it gives no metrics rather than infinities.
        const float unitsPerEM = static_cast<float>(face->units_per_EM);
        ascent = unitsPerEM != 0.0f ? static_cast<float>(face->ascender) * ppem / unitsPerEM : 0.0f;
        lineSpacing = unitsPerEM != 0.0f ? static_cast<float>(face->height) * ppem / unitsPerEM : 0.0f;
        return true;
    }
    return false;
}

FontFaceHandle FontFaceCache::OpenOSFace(const FontFaceKey& key)
{
    const OSFontTable* table = GetOSFontTable();
    if (table == nullptr)
        return nullptr;
    const auto found = table->find(key);
    if (found == table->end() || found->second.path.empty())
        return nullptr;
    FontFaceHandle& entry = Entry(key);
    if (entry != nullptr)
        return entry;
    FT_Face face = nullptr;
    if (FT_New_Face(g_Engine.library, found->second.path.c_str(), found->second.faceIndex, &face) != 0)
        face = nullptr;
    entry = face;
    return entry;
}

// --- The system's font files ---------------------------------------------------------------------

void RegisterFontFileFaces(const char* path)
{
    OSFontTable* table = GetOSFontTableForRegistration();
    if (table == nullptr)
        return;
    FT_Long faceCount = 1;
    for (FT_Long index = 0; index < faceCount; ++index)
    {
        FT_Face face = nullptr;
        if (FT_New_Face(g_Engine.library, path, index, &face) != 0 || face == nullptr)
            continue;
        faceCount = face->num_faces;
        const bool named = face->family_name != nullptr;
        const bool scalable = (face->face_flags & FT_FACE_FLAG_SCALABLE) != 0;
        FontFaceKey key;
        InlineString styleName(kMemFont);
        if (named)
        {
            key = FontFaceKey(face->family_name, StyleOfFlags(face->style_flags));
            if (face->style_name != nullptr)
                styleName.assign(face->style_name);
        }
        FT_Done_Face(face);
        // Bitmap-only fonts are never offered.
        if (!named || !scalable)
            continue;

        const auto existing = table->find(key);
        if (existing == table->end())
        {
            OSFontLocation& location = (*table)[key];
            location.path.assign(path);
            location.faceIndex = static_cast<int32_t>(index);
            continue;
        }
        OSFontLocation& location = existing->second;
        if (location.path == path && location.faceIndex == index)
            continue;
        // Among faces without the canonical style name the first file in scan order wins.
        if (styleName == GetCanonicalStyleName(key.style))
        {
            location.path.assign(path);
            location.faceIndex = static_cast<int32_t>(index);
        }
    }
}

// --- Glyphs and faces of a font ------------------------------------------------------------------

const uint8_t* FontImpl::RenderGlyph(uint32_t& width, uint32_t& height, uint32_t& pitch, Rectf& placement,
                                     float& advance, uint32_t character, int32_t size, float scale, uint32_t style)
{
    if (size == 0)
        size = m_Owner->m_FontSize;
    if (m_FaceCache == nullptr)
        return nullptr;
    FontFaceHandle face = m_FaceCache->FindFaceForCharacter(m_FontNames, m_FallbackFonts, style, character);
    if (face == nullptr)
    {
        Font* builtin = GetBuiltinFont();
        if (builtin == nullptr)
            return nullptr;
        FontImpl& other = *builtin->GetImpl();
        if (other.m_FaceCache == nullptr)
            return nullptr;
        face = other.m_FaceCache->FindFaceForCharacter(other.m_FontNames, other.m_FallbackFonts, style, character);
        if (face == nullptr)
            return nullptr;
    }

    // Synthetic bold stretches by 1.25 and synthetic italic slants by 0.25, only where the face
    // itself lacks the style.
    const uint32_t faceStyle = StyleOfFlags(face->style_flags);
    FT_Matrix transform;
    transform.xx = (style & kFontStyleBold) != 0 && (faceStyle & kFontStyleBold) == 0 ? 0x14000 : 0x10000;
    transform.xy = (style & kFontStyleItalic) != 0 && (faceStyle & kFontStyleItalic) == 0 ? 0x4000 : 0;
    transform.yx = 0;
    transform.yy = 0x10000;
    FT_Set_Transform(face, &transform, nullptr);

    const float height26 = static_cast<float>(size) * scale * 64.0f;
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(height26), 72, 72);

    const FT_UInt glyphIndex = FT_Get_Char_Index(face, character);
    if (glyphIndex == 0)
        return nullptr;
    const FT_Int32 loadFlags = LoadFlagsOfMode(m_FontRenderingMode);
    if (FT_Load_Glyph(face, glyphIndex, loadFlags) != 0)
        return nullptr;
    FT_GlyphSlot slot = face->glyph;
    // An embedded bitmap is used as it loads.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(slot, static_cast<FT_Render_Mode>(static_cast<uint32_t>(loadFlags) >> 16)) != 0)
        return nullptr;
    // A damaged face can give a glyph a size and no pixels, which the grey conversion would read
    // through: such a glyph is left out as a missing character is.
    if (slot->bitmap.buffer == nullptr && slot->bitmap.rows != 0 && slot->bitmap.width != 0)
    {
        if (!m_WarnedOfUnrenderableGlyph)
        {
            m_WarnedOfUnrenderableGlyph = true;
            EmitLogMessage(FormatString(FontMessages::kUnrenderableGlyphFormat, m_Owner->GetName()).c_str(), 0, "", 0,
                           kLogModeWarning, 0, 0, 0);
        }
        return nullptr;
    }
    const FT_Bitmap* bitmap = GreyBitmapOf(slot->bitmap);
    if (bitmap == nullptr)
        return nullptr;

    width = bitmap->width;
    height = bitmap->rows;
    pitch = static_cast<uint32_t>(std::abs(bitmap->pitch));
    const float inverse = 1.0f / scale;
    placement = Rectf(static_cast<float>(slot->bitmap_left) * inverse, static_cast<float>(slot->bitmap_top) * inverse,
                      static_cast<float>(bitmap->width) * inverse, -(static_cast<float>(bitmap->rows) * inverse));
    advance = floorf(static_cast<float>(slot->metrics.horiAdvance) * 0.015625f * inverse + 0.5f);
    return bitmap->rows * bitmap->width != 0 ? bitmap->buffer : nullptr;
}

void FontImpl::LoadFaces()
{
    if (m_FaceCache == nullptr)
        return;
    if (!m_FontData.empty() && m_FaceCache->IsEmpty())
    {
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(g_Engine.library, reinterpret_cast<const FT_Byte*>(m_FontData.data()), static_cast<FT_Long>(m_FontData.size()), 0, &face) != 0 ||
            face == nullptr)
            LogFontError(FontMessages::kFailedToLoadFontFromMemory);
        else
        {
            const char* family = face->family_name != nullptr ? face->family_name : FontMessages::kUnreadableFontName;
            if (m_FontNames.empty() || strcmp(m_FontNames[0].c_str(), family) != 0)
                m_FontNames.insert(m_FontNames.begin(), InlineString(family, kMemFont));
            const uint32_t style = StyleOfFlags(face->style_flags);
            // The key is copied before the face could go: the family name belongs to the face.
            const FontFaceKey key(family, style);
            m_FaceCache->Entry(key) = face;
            if (style != 0)
            {
                FT_Face plain = nullptr;
                if (FT_New_Memory_Face(g_Engine.library, reinterpret_cast<const FT_Byte*>(m_FontData.data()), static_cast<FT_Long>(m_FontData.size()), 0,
                                       &plain) == 0 &&
                    plain != nullptr)
                    m_FaceCache->Entry(FontFaceKey(key.name.c_str(), 0)) = plain;
            }
        }
    }

    // A non-zero or NaN ascent is kept, with the line spacing.
    if (!(m_Ascent == 0.0f))
        return;
    if (m_FaceCache->GetLineMetrics(m_FontNames, m_Owner->m_FontSize, m_FallbackFonts, m_Ascent, m_Owner->m_LineSpacing))
        return;
    if (const dynamic_array<InlineString>* fallbackNames = GetFallbackFontNames())
    {
        if (m_FaceCache->GetLineMetrics(*fallbackNames, m_Owner->m_FontSize, m_FallbackFonts, m_Ascent,
                                        m_Owner->m_LineSpacing))
            return;
    }
    if (Font* builtin = GetBuiltinFont())
    {
        m_Ascent = builtin->GetImpl()->m_Ascent;
        m_Owner->m_LineSpacing = builtin->m_LineSpacing;
    }
}
