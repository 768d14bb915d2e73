#pragma once
// The script interface of the text subsystem: the natives of ZanthEngine.GUIText, TextMesh, Font and
// TextGenerator (area 76, generated from Bindings/TextRendering.bindings), and the colour
// conversions they share.

#include "Runtime/Math/Color.h"

// Hands area 76's natives to the scripting bridge; the module calls it from the binding
// registration list.
void InstallTextRenderingScriptingBindings();
void RegisterTextBindings();

// A script colour to bytes: each channel held to 0 to 1 (NaN gives 0), times 255, rounded half up.
ColorRGBA32 ScriptColorToBytes(const ColorRGBA& color);
// Bytes to a script colour: each byte over 255.
ColorRGBA ScriptColorFromBytes(ColorRGBA32 color);
