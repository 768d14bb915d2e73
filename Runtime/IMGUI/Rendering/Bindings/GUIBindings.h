#pragma once
// The natives of area 77 (the immediate-mode GUI): Event over its native input record, and the GUI,
// GUISettings and GUIUtility rows over the state of the current display. The generated table
// declares each native; this header gives the generated source the types its declarations name.
// Main thread, inside or outside OnGUI: outside the module's life the state rows read defaults and
// store nothing.

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

// Installs area 77 into the scripting bridge (generated from GUI.bindings).
void InstallIMGUIScriptingBindings();

// The block the managed Internal_DrawWithTextSelectionArguments lays out, in this order: the
// style's record address, the rectangle, the selection, the two colours, then the four interaction
// flags and the composition switch as 32-bit integers, non-zero for true.
struct GUIStyleSelectionArguments
{
    intptr_t style;
    float rect[4];
    int32_t first;
    int32_t last;
    float cursorColor[4];
    float selectionColor[4];
    int32_t isHover;
    int32_t isActive;
    int32_t on;
    int32_t hasKeyboardFocus;
    int32_t drawSelectionAsComposition;
};
