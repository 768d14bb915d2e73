#pragma once
// The audio binding tests' scripting: the audio tests' runtime with the binding tests' own assembly
// beside it and the script class tables with the audio natives, set up once per program; and their
// calls into ZanthTests.AudioBindingCalls.

#include "Runtime/Audio/Bindings/Testing/AudioScriptClassTables.h"
#include "Runtime/Audio/Core/Testing/AudioScriptingTestSupport.h"
#include "Runtime/Mono/Testing/ScriptTextCalls.h"

#include <initializer_list>
#include <string>

// The binding tests' own assembly, opened beside the audio tests' runtime; null when either cannot be
// loaded.
inline MonoImage* AudioBindingScriptsImage()
{
    static MonoImage* const image = AudioScriptsImage() != nullptr ? ScriptingTestData::OpenAssembly("AudioScripts.dll") : nullptr;
    return image;
}

// False when the runtime cannot be loaded.
inline bool PrepareAudioBindingScripts()
{
    return AudioBindingScriptsImage() != nullptr && InstallAudioScriptClassTables();
}

inline std::string CallAudioScript(const char* method, std::initializer_list<ScriptingObjectPtr> objects,
                                   std::initializer_list<float> numbers = {})
{
    return CallTestScriptForText("AudioScripts.dll", "AudioBindingCalls", method, objects, numbers);
}
