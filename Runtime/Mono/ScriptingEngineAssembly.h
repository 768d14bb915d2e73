#pragma once
// What the scripting layer needs of the engine assembly ("ZanthEngine.dll") once it is loaded: its
// image (where ZanthException lives), the two StackTraceUtility methods that turn an exception into
// text, and ZanthEngine.Object, whose first field is where every wrapper of an engine object keeps
// its native pointer. The scripting manager binds it after it loads the assembly and clears it
// before the domain goes away; until then exception texts are empty and engine exceptions are
// raised as System.Exception. Main thread.

#include "Runtime/Mono/ScriptingAPI.h"

struct ScriptingEngineAssembly
{
    ScriptingImagePtr image = nullptr;
    ScriptingClassPtr objectClass = nullptr;
    // StackTraceUtility.ExtractStringFromExceptionInternal(exception, out message, out stackTrace).
    ScriptingMethod extractStringFromException;
    // StackTraceUtility.PostprocessStacktrace(stackTrace, flag) -> processed text.
    ScriptingMethod postprocessStacktrace;
};

// Binds the image: finds the classes and methods above (a missing one stays null) and records the
// native pointer's offset from Object's first field. False when the image lacks Object.
bool BindScriptingEngineAssembly(ScriptingImagePtr image);
void ClearScriptingEngineAssembly();
// Null while no engine assembly is bound.
const ScriptingEngineAssembly* GetScriptingEngineAssembly();

// StackTraceUtility.PostprocessStacktrace(text, 1) into `processed`; unchanged without the method,
// empty when it throws or answers null.
void PostprocessManagedStackTrace(const std::string& stackTrace, std::string& processed);
