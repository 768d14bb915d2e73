#pragma once
// The one cache of managed classes and the one managed method the text subsystem needs, all of
// "ZanthEngine.dll", namespace "ZanthEngine": the value classes the text bindings make arrays of,
// and Font.InvokeTextureRebuilt_Internal, through which scripts hear that a dynamic font's texture
// was rebuilt. Built on first use and again after every domain load, released when a domain
// unloads. Main thread; nothing is locked.

#include "Runtime/Mono/ScriptingAPI.h"

struct TextScriptingClasses
{
    ScriptingClassPtr characterInfo;
    // Static, one argument: the font's managed object.
    ScriptingMethod invokeTextureRebuilt;
    ScriptingClassPtr textGenerator;
    ScriptingClassPtr uiCharInfo;
    ScriptingClassPtr uiLineInfo;
    ScriptingClassPtr uiVertex;
};

// The record, built on the first call (a missing class stays null silently; a missing method logs
// "Unable to find method ..."), with the build and release registered as the scripting runtime's
// init and cleanup callbacks once. Null only when it cannot be allocated.
const TextScriptingClasses* GetTextScriptingClasses();
// The record made again (label ScriptManager), and freed.
void BuildTextScriptingClasses();
void ReleaseTextScriptingClasses();
