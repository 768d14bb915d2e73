#include "Runtime/Mono/ManagedMethodCall.h"

#include "Runtime/Logging/Log.h"
#include "Runtime/Utilities/PathUtilities.h"

#include <cstring>
#include <string>

namespace
{
constexpr const char* kCoreLibraryAssemblyName = "mscorlib.dll";
// Log type Exception, laid out with file name and line.
constexpr uint32_t kManagedExceptionLogMode = 0x20104;

MonoImage* FindAssemblyImage(const ScriptingRuntimeFunctionTable& runtime, const char* assemblyName)
{
    if (strcmp(assemblyName, kCoreLibraryAssemblyName) == 0)
        return runtime.mono_get_corlib != nullptr ? runtime.mono_get_corlib() : nullptr;
    if (runtime.mono_assembly_name_new == nullptr || runtime.mono_assembly_loaded == nullptr ||
        runtime.mono_assembly_get_image == nullptr)
        return nullptr;
    std::string name(assemblyName);
    if (GetPathExtension(name) == "dll")
        name = StripPathExtension(name);
    MonoAssemblyName* parsed = runtime.mono_assembly_name_new(name.c_str());
    if (parsed == nullptr)
        return nullptr;
    MonoAssembly* assembly = runtime.mono_assembly_loaded(parsed);
    if (runtime.mono_assembly_name_free != nullptr)
        runtime.mono_assembly_name_free(parsed);
    return assembly != nullptr ? runtime.mono_assembly_get_image(assembly) : nullptr;
}

bool CanSearchMethods(const ScriptingRuntimeFunctionTable& runtime)
{
    return runtime.mono_class_get_methods != nullptr && runtime.mono_method_get_name != nullptr &&
           runtime.mono_method_signature != nullptr && runtime.mono_signature_get_param_count != nullptr &&
           runtime.mono_signature_is_instance != nullptr && runtime.mono_class_get_parent != nullptr;
}

bool IsOpenGenericDefinition(const ScriptingRuntimeFunctionTable& runtime, MonoMethod* method)
{
    if (runtime.zanth_mono_method_is_generic == nullptr || runtime.zanth_mono_method_is_generic(method) == 0)
        return false;
    return runtime.zanth_mono_method_is_inflated == nullptr || runtime.zanth_mono_method_is_inflated(method) == 0;
}

void LogLoaderError(const ScriptingRuntimeFunctionTable& runtime)
{
    if (runtime.mono_loader_get_last_error == nullptr || runtime.mono_loader_error_prepare_exception == nullptr)
        return;
    MonoLoaderError* error = runtime.mono_loader_get_last_error();
    if (error != nullptr)
        LogManagedException(runtime.mono_loader_error_prepare_exception(error), 0, nullptr);
}
}

MonoClass* ScriptingFindClass(const char* assemblyName, const char* classNamespace, const char* className)
{
    const ScriptingRuntimeFunctionTable& runtime = GetScriptingRuntimeFunctionTable();
    if (assemblyName == nullptr || classNamespace == nullptr || className == nullptr ||
        runtime.mono_class_from_name == nullptr)
        return nullptr;
    MonoImage* image = FindAssemblyImage(runtime, assemblyName);
    return image != nullptr ? runtime.mono_class_from_name(image, classNamespace, className) : nullptr;
}

ScriptingMethod ScriptingFindMethod(MonoClass* klass, const char* name, int parameterCount)
{
    const ScriptingRuntimeFunctionTable& runtime = GetScriptingRuntimeFunctionTable();
    if (name == nullptr || !CanSearchMethods(runtime))
        return ScriptingMethod();
    for (MonoClass* searched = klass; searched != nullptr; searched = runtime.mono_class_get_parent(searched))
    {
        void* iterator = nullptr;
        while (MonoMethod* method = runtime.mono_class_get_methods(searched, &iterator))
        {
            const char* methodName = runtime.mono_method_get_name(method);
            if (methodName == nullptr || methodName[0] != name[0] || strcmp(methodName, name) != 0)
                continue;
            if (IsOpenGenericDefinition(runtime, method))
                continue;
            MonoMethodSignature* signature = runtime.mono_method_signature(method);
            if (signature == nullptr)
            {
                LogLoaderError(runtime);
                return ScriptingMethod();
            }
            if (parameterCount != -1 &&
                runtime.mono_signature_get_param_count(signature) != static_cast<uint32_t>(parameterCount))
                continue;
            ScriptingMethod found;
            found.method = method;
            found.isInstance = runtime.mono_signature_is_instance(signature) != 0;
            return found;
        }
    }
    return ScriptingMethod();
}

void LogManagedException(ScriptingObjectPtr exception, int contextInstanceID, const char* prefix)
{
    (void)exception;
    // The message and stack traces come from the engine assembly's stack-trace helpers, which the
    // scripting manager provides; without them the entry carries empty texts.
    const char* message = prefix != nullptr ? prefix : "";
    EmitLogMessage(message, 0, "", -1, kManagedExceptionLogMode, contextInstanceID, 0, 0);
}

void ManagedMethodCall::Init(ScriptingMethod calledMethod)
{
    arguments = ManagedArgumentList();
    method = calledMethod;
    target = nullptr;
    rawTarget = nullptr;
    contextInstanceID = 0;
    logException = true;
}

ScriptingObjectPtr ManagedMethodCall::Invoke(ScriptingObjectPtr& exception)
{
    exception = nullptr;
    const ScriptingRuntimeFunctionTable& runtime = GetScriptingRuntimeFunctionTable();
    if (method.IsNull() || runtime.mono_runtime_invoke == nullptr)
        return nullptr;
    void* object = target != nullptr ? static_cast<void*>(target) : rawTarget;
    ScriptingObjectPtr result = runtime.mono_runtime_invoke(method.method, object, arguments.argumentPointers, &exception);
    if (exception != nullptr)
    {
        if (logException)
            LogManagedException(exception, contextInstanceID, nullptr);
        return nullptr;
    }
    return result;
}
