#pragma once
// Every text the font runtime and the text generator log or name, kept together: logs and tools
// match them, typos included ("Unreadeable").

// Logs one of them as an error (no file, no context object).
void LogFontError(const char* message);

namespace FontMessages
{
constexpr const char* kCouldNotInitializeFreeType = "Could not initialize FreeType";
constexpr const char* kCannotAllocateMemoryManager = "FT_Init_FreeType: cannot allocate memory manager";
constexpr const char* kFailedToLoadFontFromMemory = "Failed to load font from memory";
constexpr const char* kUnknownRenderingMode = "Unknown font rendering mode.";
constexpr const char* kUnrenderableGlyphFormat =
    "Font '%s' has a glyph with a size and no bitmap; the glyphs it cannot render are left out.";
constexpr const char* kUnreadableFontName = "Unreadeable font name.";
constexpr const char* kFontWithoutNames = "Font does not contain font names!";
constexpr const char* kNamesOnlyForDynamicFonts = "Font.names can only be set for dynamic fonts.";
constexpr const char* kTextureDoesNotFitFormat =
    "Failed to update dynamic font (%s) texture; all the needed characters do not fit onto a single texture (max "
    "size %i). Try using less text or a smaller font size.";

// The text generator's.
constexpr const char* kTooManyMaterialsFormat = "Only %d materials are allowed per TextMesh.";
constexpr const char* kStringTooLong = "String too long for TextMeshGenerator. Cutting off characters.";
constexpr const char* kOverridesOnlyForDynamicFonts = "Font size and style overrides are only supported for dynamic fonts.";

// The names fonts are given or looked up under.
constexpr const char* kBuiltinFontName = "Arial.ttf";
constexpr const char* kFontShaderName = "Font.shader";
constexpr const char* kDefaultFamilyName = "Arial";
constexpr const char* kMainTexturePropertyName = "_MainTex";
} // namespace FontMessages
