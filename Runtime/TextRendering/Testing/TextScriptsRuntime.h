#pragma once
// The scripting runtime of the text tests, loaded once per program: the engine assembly bound, the
// text binding area installed and the tests' assemblies opened on demand. Null when it cannot load.

#include "Runtime/Mono/Testing/ScriptingRuntimeTestEnvironment.h"
#include "Runtime/TextRendering/Bindings/TextRenderingBindings.h"

namespace FontTestSupport
{
inline MonoImage* TextTestScriptsImage(const char* assembly)
{
    static const bool loaded =
        ScriptingTestData::LoadRuntimeWithScripts("TextRenderingScripts.dll", &InstallTextRenderingScriptingBindings) != nullptr;
    return loaded ? ScriptingTestData::OpenAssembly(assembly) : nullptr;
}
} // namespace FontTestSupport
