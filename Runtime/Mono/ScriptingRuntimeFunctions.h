#pragma once
// The runtime function table: one pointer per function of the managed runtime that the engine
// calls, each under the name of the runtime export it holds. The runtime loader fills it by name
// when it opens the runtime library; until then every entry is null and the scripting calls built
// on it find nothing and call nothing. Filled before scripts run and only read afterwards; any
// thread attached to the runtime reads it.

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

// The runtime's own types; the engine holds them only through pointers.
struct MonoImage;
struct MonoClass;
struct MonoMethod;
struct MonoMethodSignature;
struct MonoAssembly;
struct MonoAssemblyName;
struct MonoLoaderError;

struct ScriptingRuntimeFunctionTable
{
    MonoImage* (*mono_get_corlib)();
    MonoAssemblyName* (*mono_assembly_name_new)(const char* name);
    void (*mono_assembly_name_free)(MonoAssemblyName* name);
    MonoAssembly* (*mono_assembly_loaded)(MonoAssemblyName* name);
    MonoImage* (*mono_assembly_get_image)(MonoAssembly* assembly);
    MonoClass* (*mono_class_from_name)(MonoImage* image, const char* classNamespace, const char* name);
    MonoClass* (*mono_class_get_parent)(MonoClass* klass);
    // Walks the class's own methods: *iterator starts null; null ends the walk.
    MonoMethod* (*mono_class_get_methods)(MonoClass* klass, void** iterator);
    const char* (*mono_method_get_name)(MonoMethod* method);
    // Null when the signature cannot be read (the loader error tells why).
    MonoMethodSignature* (*mono_method_signature)(MonoMethod* method);
    uint32_t (*mono_signature_get_param_count)(MonoMethodSignature* signature);
    int32_t (*mono_signature_is_instance)(MonoMethodSignature* signature);
    int32_t (*zanth_mono_method_is_generic)(MonoMethod* method);
    int32_t (*zanth_mono_method_is_inflated)(MonoMethod* method);
    ScriptingObjectPtr (*mono_runtime_invoke)(MonoMethod* method, void* object, void** parameters,
                                              ScriptingObjectPtr* exception);
    // A new managed string in the current domain from UTF-8 text.
    ScriptingObjectPtr (*mono_string_new_wrapper)(const char* text);
    MonoLoaderError* (*mono_loader_get_last_error)();
    ScriptingObjectPtr (*mono_loader_error_prepare_exception)(MonoLoaderError* error);
    void (*g_free)(void* memory);
};

// The one table; all null until the runtime is loaded.
ScriptingRuntimeFunctionTable& GetScriptingRuntimeFunctionTable();
