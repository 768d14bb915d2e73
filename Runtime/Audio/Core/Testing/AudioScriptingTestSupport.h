#pragma once
// The scripting tests' runtime for the audio tests: the engine assembly bound and the audio core
// tests' own assembly opened (the programs above open theirs beside it), loaded by the first test
// that asks and kept until the program ends.

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Mono/Testing/ScriptingRuntimeTestEnvironment.h"

// Null when the runtime cannot be loaded.
inline MonoImage* AudioScriptsImage()
{
    static MonoImage* const image = ScriptingTestData::LoadRuntimeWithScripts("AudioCoreScripts.dll");
    return image;
}
