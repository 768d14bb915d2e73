#pragma once
// The font engine: the layer between dynamic fonts and FreeType. It owns the process's one FreeType
// library (made with the engine's allocator under label Font, without the auto-hinter, so that
// hinted glyphs use the font's own instructions), keeps each font's open faces in that font's face
// cache, finds a face that has a glyph for a character (the font's names, their style variants and
// a fixed list of fallback names), and renders glyphs into 8-bit coverage (FontImpl::RenderGlyph).
// FreeType itself is seen only by FontEngine.cpp: faces travel as opaque handles.
//
// Main thread only: the library, every face and the shared conversion bitmap are used without locks.

#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/LabelledString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <map>

struct FT_FaceRec_;
struct FT_LibraryRec_;
typedef FT_FaceRec_* FontFaceHandle;

// A family name and style bits: the key of face caches and of the system's font table. Names
// compare byte by byte as unsigned bytes, the shorter first when one is a prefix of the other, then
// styles ascending.
struct FontFaceKey
{
    FontFaceKey() : name(kMemFont), style(0) {}
    FontFaceKey(const char* family, uint32_t styleBits) : name(family, kMemFont), style(styleBits) {}

    InlineString name;
    uint32_t style;
};
struct FontFaceKeyLess
{
    bool operator()(const FontFaceKey& a, const FontFaceKey& b) const
    {
        const int names = a.name.compare(b.name);
        return names != 0 ? names < 0 : a.style < b.style;
    }
};

// The open faces of one font. A stored handle may be null: opening that face failed once and is
// never tried again. The cache owns its faces and closes them when destroyed; it only grows.
class FontFaceCache
{
public:
    FontFaceCache();
    ~FontFaceCache();
    FontFaceCache(const FontFaceCache&) = delete;
    FontFaceCache& operator=(const FontFaceCache&) = delete;

    bool IsEmpty() const { return m_Faces.empty(); }
    size_t GetCount() const { return m_Faces.size(); }
    // The stored handle (possibly null) and true, or false when the key is absent.
    bool Find(const FontFaceKey& key, FontFaceHandle& face) const;
    // The key's entry, added with a null face when absent.
    FontFaceHandle& Entry(const FontFaceKey& key);

    // The face under the key: this cache's (even a null one), else the first fallback font's own
    // cache that holds the key, else the system's face (opened into this cache).
    FontFaceHandle GetFace(const FontFaceKey& key, const dynamic_array<int32_t>& fallbackFonts);
    // The first face that has a glyph for the character: each name in style, in style 0, without
    // " Bold"/" Italic" in the style they stand for and in style 0; then the fallback family names.
    FontFaceHandle FindFaceForCharacter(const dynamic_array<InlineString>& names, const dynamic_array<int32_t>& fallbackFonts,
                                        uint32_t style, uint32_t character);
    // Ascent and line spacing at the pixel size from the first name with a face in style 0; false,
    // leaving both alone, when no name has one.
    bool GetLineMetrics(const dynamic_array<InlineString>& names, int32_t pixelSize,
                        const dynamic_array<int32_t>& fallbackFonts, float& ascent, float& lineSpacing);
    // The system's face of the key (the font table built first when absent), stored in this cache
    // even when it fails to open; null, storing nothing, when the table lacks the key.
    FontFaceHandle OpenOSFace(const FontFaceKey& key);

private:
    typedef std::map<FontFaceKey, FontFaceHandle, FontFaceKeyLess,
                     StlAllocator<std::pair<const FontFaceKey, FontFaceHandle>, kMemFont>>
        FaceMap;
    FaceMap m_Faces;
    // The library generation the faces were opened in: faces outlive no library.
    uint32_t m_Generation;
};

// The class callbacks of Font: the name lists and the library (with "Could not initialize
// FreeType" when it cannot be made), and at the end the conversion bitmap, the library, the
// system's font table and the name lists.
void InitializeFontEngine();
void CleanupFontEngine();
// Null before the engine starts, after it stops, or when the library could not be made.
FT_LibraryRec_* GetFontEngineLibrary();

// The style bits of an open face (bold bit 0, italic bit 1); 0 for null.
uint32_t GetFontFaceStyle(FontFaceHandle face);

// Adds every scalable face of the font file to the system's font table (see OSFonts.h).
void RegisterFontFileFaces(const char* path);
