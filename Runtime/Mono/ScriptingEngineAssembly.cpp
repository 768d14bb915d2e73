#include "Runtime/Mono/ScriptingEngineAssembly.h"
#include "Runtime/Mono/ScriptingMessages.h"

#include "Runtime/Mono/ManagedMethodCall.h"

namespace
{
constexpr const char* kObjectClassName = "Object";
constexpr const char* kStackTraceUtilityClassName = "StackTraceUtility";
constexpr const char* kExtractStringMethodName = "ExtractStringFromExceptionInternal";
constexpr const char* kPostprocessMethodName = "PostprocessStacktrace";

constinit ScriptingEngineAssembly g_EngineAssembly = {};
constinit bool g_EngineAssemblyBound = false;
}

bool BindScriptingEngineAssembly(ScriptingImagePtr image)
{
    if (image == nullptr)
        return false;
    ScriptingClassPtr objectClass = ScriptingClassFromName(image, ScriptingMessages::kEngineNamespace, kObjectClassName);
    if (objectClass == nullptr)
        return false;
    // The first instance field of Object holds the native pointer of every wrapper.
    void* iterator = nullptr;
    MonoClassField* first = GetMonoRuntimeFunctions().mono_class_get_fields(objectClass, &iterator);
    if (first == nullptr)
        return false;
    SetScriptingObjectNativePointerOffset(ScriptingFieldGetOffset(first));

    ScriptingEngineAssembly bound;
    bound.image = image;
    bound.objectClass = objectClass;
    ScriptingClassPtr stackTraceUtility = ScriptingClassFromName(image, ScriptingMessages::kEngineNamespace, kStackTraceUtilityClassName);
    if (stackTraceUtility != nullptr)
    {
        bound.extractStringFromException = ScriptingFindMethodWithFlags(
            stackTraceUtility, kExtractStringMethodName, 3, kScriptingMethodStaticOnly | kScriptingMethodThisClassOnly);
        bound.postprocessStacktrace = ScriptingFindMethodWithFlags(
            stackTraceUtility, kPostprocessMethodName, 2, kScriptingMethodStaticOnly | kScriptingMethodThisClassOnly);
    }
    g_EngineAssembly = bound;
    g_EngineAssemblyBound = true;
    return true;
}

void ClearScriptingEngineAssembly()
{
    g_EngineAssembly = ScriptingEngineAssembly();
    g_EngineAssemblyBound = false;
}

const ScriptingEngineAssembly* GetScriptingEngineAssembly()
{
    return g_EngineAssemblyBound ? &g_EngineAssembly : nullptr;
}

void PostprocessManagedStackTrace(const std::string& stackTrace, std::string& processed)
{
    const ScriptingEngineAssembly* engine = GetScriptingEngineAssembly();
    if (engine == nullptr || engine->postprocessStacktrace.IsNull())
        return;
    ManagedMethodCall call;
    call.Init(engine->postprocessStacktrace);
    call.logException = false;
    call.arguments.AddManagedString(ScriptingStringNewFromStdString(stackTrace));
    call.arguments.AddInt(1);
    ScriptingObjectPtr exception = nullptr;
    ScriptingStringPtr result = call.Invoke(exception);
    processed = exception == nullptr && result != nullptr ? ScriptingStringToUtf8(result) : std::string();
}
