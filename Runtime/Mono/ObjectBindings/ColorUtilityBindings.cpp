// The native of the managed class ColorUtility: HTML-style colour text to a 32-bit colour. The
// parser never raises; text it refuses leaves opaque white in the script's colour, so a script that
// ignores the verdict still gets a defined value.
//
// Main thread, like every script.

#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>
#include <string>

bool ColorUtility_CUSTOM_DoTryParseHtmlColor(ScriptingObject* htmlString, ColorRGBA32* color)
{
    ScriptingObjectRef holder;
    StoreScriptingObjectRef(holder, htmlString);
    const std::string text = ScriptingStringToCpp(holder); // a null string is the empty text
    ColorRGBA32 parsed;
    const bool ok = ParseHtmlColor(text.c_str(), parsed);
    *color = parsed;
    return ok;
}
