#pragma once
// The audio binding tests' scripting: the runtime with the audio tests' assembly and the script
// class tables with the audio natives, set up once per program; and their calls into
// ZanthTests.AudioBindingCalls.

#include "Runtime/Audio/Bindings/Testing/AudioScriptClassTables.h"
#include "Runtime/Audio/Testing/AudioScriptingTestSupport.h"
#include "Runtime/Mono/Testing/ScriptTextCalls.h"

#include <initializer_list>
#include <string>

// False when the runtime cannot be loaded.
inline bool PrepareAudioBindingScripts()
{
    return AudioScriptsImage() != nullptr && InstallAudioScriptClassTables();
}

inline std::string CallAudioScript(const char* method, std::initializer_list<ScriptingObjectPtr> objects,
                                   std::initializer_list<float> numbers = {})
{
    return CallTestScriptForText("AudioScripts.dll", "AudioBindingCalls", method, objects, numbers);
}
