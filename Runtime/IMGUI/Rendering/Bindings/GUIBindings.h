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
