#pragma once
// A loaded face's family name as the font library reports it, for tests that check which file the
// system's font lookup opened.

#include "Runtime/TextRendering/FontEngine.h"

#include <ft2build.h>
#include FT_FREETYPE_H

// The face's family name; "" for null or a face without one.
inline const char* GetFontFaceFamilyName(FontFaceHandle face)
{
    return face != nullptr && face->family_name != nullptr ? face->family_name : "";
}
