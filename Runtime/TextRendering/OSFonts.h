#pragma once
// The fonts installed on the system and the fallback family names. The system's font table maps a
// family name and style to a font file and a face index; it is built once, on the first system
// font lookup or name listing, from a walk of "/usr/share/fonts", and stays as it is until the font
// engine stops (fonts installed later are seen by the next run). The fallback names are the family
// names the font engine tries when a font's own names have no face for a character or for metrics.
//
// Main thread only, like the rest of the font engine: the table, the lists and the walk's state are
// shared without locks.

#include "Runtime/TextRendering/FontEngine.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/LabelledString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <map>

// Where a face of the table lives.
struct OSFontLocation
{
    OSFontLocation() : path(kMemFont), faceIndex(0) {}

    InlineString path;
    // The face's position within its file; 0 for single-face files.
    int32_t faceIndex;
};
typedef std::map<FontFaceKey, OSFontLocation, FontFaceKeyLess,
                 StlAllocator<std::pair<const FontFaceKey, OSFontLocation>, kMemFont>>
    OSFontTable;

// The folder the system's fonts are walked from.
extern const char* const kOSFontFolder;
enum
{
    // Directories the walk may hold open at once.
    kOSFontWalkDescriptors = 16,
    kFallbackFontNameCount = 18,
};

// The font directory list and the fallback name list, created empty together (label Font) when the
// font engine starts and destroyed together when it stops.
void AllocateFontNameLists();
void ReleaseFontNameLists();
// The 18 fallback family names, from "Arial" to "LastResort", filled on first use; null while the
// font engine is stopped.
const dynamic_array<InlineString>* GetFallbackFontNames();
// The directories the last walk found, the root first and each before the directories inside it;
// null while the font engine is stopped.
const dynamic_array<InlineString>* GetFontDirectories();

// The font files below the system's font folder: every directory's entries in ascending byte order,
// taken when their extension is "ttf", "ttc", "otf" or "dfont" ignoring ASCII case. Empty when the
// folder does not exist.
void FindOSFontFiles(dynamic_array<InlineString>& out);
// The same below another root (tests scan fixture folders).
void FindOSFontFilesUnder(const char* root, dynamic_array<InlineString>& out);

// Makes the table from the system's font files; the lookups below do it when the table is absent.
void BuildOSFontTable();
// The same from the files below another root.
void BuildOSFontTableFrom(const char* root);
// The table, built first when absent; null while the font engine is stopped.
const OSFontTable* GetOSFontTable();
// Frees the table; the next lookup builds it again.
void ReleaseOSFontTable();
// The table's entry to fill or keep, for RegisterFontFileFaces; null while the engine is stopped.
OSFontTable* GetOSFontTableForRegistration();

// Appends the family name of every table entry in key order, with " Bold", " Italic" or
// " Bold Italic" after the name for styles 1 to 3.
void GetOSFontNames(dynamic_array<InlineString>& names);

// "Regular", "Bold", "Italic", "Bold Italic" for styles 0 to 3: the style name that lets a later
// face replace an earlier one of the same key.
const char* GetCanonicalStyleName(uint32_t style);
