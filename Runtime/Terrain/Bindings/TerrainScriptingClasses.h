#pragma once
// The managed classes of the terrain records that bindings make arrays of, looked up once and
// again after each reload of the scripting domain.

#include "Runtime/Mono/ScriptingTypes.h"

struct TerrainScriptingClasses
{
    ScriptingClassPtr detailPrototype = nullptr;
    ScriptingClassPtr splatPrototype = nullptr;
    ScriptingClassPtr terrain = nullptr;
    ScriptingClassPtr treeInstance = nullptr;
    ScriptingClassPtr treePrototype = nullptr;
};

// Built on first use, which also puts its building and releasing on the domain's init and
// cleanup lists; a class the engine assembly lacks stays null.
const TerrainScriptingClasses& GetTerrainScriptingClasses();
void BuildTerrainScriptingClasses();
void ReleaseTerrainScriptingClasses();
// Null until built and after the release.
const TerrainScriptingClasses* FindTerrainScriptingClasses();
// The class of the cache's field, or a NullReferenceException "(null)" raised in the calling
// script when the engine assembly lacks it, so that no array of no class is made.
ScriptingClassPtr TerrainScriptingClassOrRaise(ScriptingClassPtr TerrainScriptingClasses::*field);
