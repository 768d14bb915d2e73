#pragma once
// The managed classes two of the cloth natives need, looked up by name in ZanthEngine.dll on first
// use and looked up again after every domain reload; a class that is missing stays null.

#include "Runtime/Mono/ScriptingAPI.h"

struct ClothScriptingClasses
{
    ScriptingClassPtr clothSkinningCoefficient;
    ScriptingClassPtr clothSphereColliderPair;
};

// Builds the record when absent (and then registers its rebuild and release with the runtime).
const ClothScriptingClasses& GetClothScriptingClasses();

// A ClothSphereColliderPair element as the managed array holds it.
struct ManagedClothSphereColliderPair
{
    ScriptingObjectPtr first;
    ScriptingObjectPtr second;
};
