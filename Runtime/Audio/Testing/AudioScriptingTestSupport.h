#pragma once
// The scripting tests' runtime for the audio tests: the engine assembly bound and the audio tests'
// own assembly opened, loaded by the first test that asks and kept until the program ends.

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Mono/Testing/ScriptingRuntimeTestEnvironment.h"

// Null when the runtime cannot be loaded.
inline MonoImage* AudioScriptsImage()
{
    static bool tried = false;
    static MonoImage* image = nullptr;
    if (tried)
        return image;
    tried = true;
    if (!HasFileSystem())
        CreateFileSystem();
    QuietConsole quiet;
    if (!ScriptingTestData::LoadRuntime(ScriptingTestData::ManagedFolder(), ScriptingTestData::RuntimeFolder(),
                                        ScriptingTestData::ConfigurationFolder()))
        return nullptr;
    MonoImage* engine = ScriptingTestData::OpenAssembly("ZanthEngine.dll");
    if (engine == nullptr || !BindScriptingEngineAssembly(engine))
        return nullptr;
    image = ScriptingTestData::OpenAssembly("AudioScripts.dll");
    return image;
}
