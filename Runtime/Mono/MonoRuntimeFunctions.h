#pragma once
// The runtime function table: the 213 functions of the managed runtime library that the engine
// calls, each entry typed by the runtime's own signature and named after the export it holds, in
// the order the loader resolves them. `LoadMonoRuntimeLibrary` (MonoRuntimeLoader.h) fills it once
// at start-up, before any other thread exists; afterwards any thread reads it without a lock.
// Until then every entry is null: callers that may run without a runtime test the entry first.

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>
#include <cstdarg>

// The runtime's own handles; the engine holds them only through pointers. Managed references
// (objects, strings, arrays, exceptions, threads, reflection objects) are ScriptingObject pointers.
struct MonoDomain;
struct MonoAssembly;
struct MonoAssemblyName;
struct MonoImage;
struct MonoClass;
struct MonoMethod;
struct MonoMethodSignature;
struct MonoClassField;
struct MonoType;
struct MonoVTable;
struct MonoJitInfo;
struct MonoProperty;
struct MonoCustomAttrInfo;
// Published layout of the embedding interface: what a source lookup answers.
struct MonoDebugSourceLocation
{
    char* source_file;
    uint32_t row;
    uint32_t column;
    uint32_t il_offset;
};
struct MonoDlFallbackHandler;
struct MonoError;
struct ScriptingLivenessState;

typedef int32_t mono_bool;

// Host callbacks the runtime calls.
typedef void (*MonoAssemblyForeachFunction)(MonoAssembly* assembly, void* userData);
typedef mono_bool (*MonoStackWalkFunction)(MonoMethod* method, int32_t nativeOffset, int32_t ilOffset,
                                           mono_bool managed, void* userData);
typedef mono_bool (*MonoCoreClrPlatformCallback)(const char* imageName);
typedef const char* (*MonoFindPluginCallback)(const char* pluginName);
typedef int32_t (*MonoBreakPolicyFunction)(MonoMethod* method);
typedef void* (*MonoDlFallbackLoad)(const char* name, int32_t flags, char** error, void* userData);
typedef void* (*MonoDlFallbackSymbol)(void* handle, const char* name, char** error, void* userData);
typedef void* (*MonoDlFallbackClose)(void* handle, void* userData);
typedef int (*MonoVprintfFunction)(const char* format, va_list arguments);
// Liveness: each batch of reached objects of the filter class, and the two hooks around the walk.
typedef void (*ScriptingLivenessBatchCallback)(ScriptingObjectPtr* objects, int32_t count, void* userData);
typedef void (*ScriptingLivenessWorldCallback)();

// X(result, name, parameters): the entries in resolution order.
#define ZANTH_MONO_RUNTIME_FUNCTIONS(X) \
    X(void, mono_thread_suspend_all_other_threads, ()) \
    X(void, mono_thread_pool_cleanup, ()) \
    X(void, mono_threads_set_shutting_down, ()) \
    X(void, mono_runtime_set_shutting_down, ()) \
    X(mono_bool, mono_runtime_is_shutting_down, ()) \
    X(mono_bool, mono_domain_finalize, (MonoDomain* domain, uint32_t timeout)) \
    X(void, mono_runtime_cleanup, (MonoDomain* domain)) \
    X(MonoMethod*, mono_object_get_virtual_method, (ScriptingObjectPtr object, MonoMethod* method)) \
    X(void, mono_verifier_set_mode, (int32_t mode)) \
    X(void, mono_security_set_mode, (int32_t mode)) \
    X(void, mono_add_internal_call, (const char* name, const void* function)) \
    X(void, mono_jit_cleanup, (MonoDomain* domain)) \
    X(MonoDomain*, mono_jit_init, (const char* file)) \
    X(MonoDomain*, mono_jit_init_version, (const char* domainName, const char* runtimeVersion)) \
    X(int32_t, mono_jit_exec, (MonoDomain* domain, MonoAssembly* assembly, int32_t argc, char** argv)) \
    X(void*, mono_jit_info_get_code_start, (MonoJitInfo* info)) \
    X(int32_t, mono_jit_info_get_code_size, (MonoJitInfo* info)) \
    X(MonoClass*, mono_class_from_name, (MonoImage* image, const char* classNamespace, const char* name)) \
    X(MonoClass*, mono_class_from_name_case, (MonoImage* image, const char* classNamespace, const char* name)) \
    X(MonoAssembly*, mono_domain_assembly_open, (MonoDomain* domain, const char* name)) \
    X(MonoDomain*, mono_domain_create_appdomain, (char* friendlyName, char* configurationFile)) \
    X(void, mono_domain_unload, (MonoDomain* domain)) \
    X(ScriptingObjectPtr, mono_object_new, (MonoDomain* domain, MonoClass* klass)) \
    X(void, mono_runtime_object_init, (ScriptingObjectPtr object)) \
    X(ScriptingObjectPtr, mono_runtime_invoke, (MonoMethod* method, void* object, void** parameters, ScriptingObjectPtr* exception)) \
    X(void, mono_field_set_value, (ScriptingObjectPtr object, MonoClassField* field, void* value)) \
    X(void, mono_field_get_value, (ScriptingObjectPtr object, MonoClassField* field, void* value)) \
    X(uint32_t, mono_field_get_offset, (MonoClassField* field)) \
    X(MonoClassField*, mono_class_get_fields, (MonoClass* klass, void** iterator)) \
    X(MonoClass*, mono_class_get_nested_types, (MonoClass* klass, void** iterator)) \
    X(MonoMethod*, mono_class_get_methods, (MonoClass* klass, void** iterator)) \
    X(int32_t, mono_class_get_userdata_offset, ()) \
    X(void*, mono_class_get_userdata, (MonoClass* klass)) \
    X(void, mono_class_set_userdata, (MonoClass* klass, void* userData)) \
    X(MonoDomain*, mono_domain_get, ()) \
    X(MonoDomain*, mono_get_root_domain, ()) \
    X(int32_t, mono_domain_get_id, (MonoDomain* domain)) \
    X(void, mono_assembly_foreach, (MonoAssemblyForeachFunction function, void* userData)) \
    X(void, mono_image_close, (MonoImage* image)) \
    X(void, mono_zanth_socket_security_enabled_set, (mono_bool enabled)) \
    X(const char*, mono_image_get_name, (MonoImage* image)) \
    X(MonoClass*, mono_get_object_class, ()) \
    X(void, mono_set_signal_chaining, (mono_bool chain)) \
    X(void, mono_set_commandline_arguments, (int32_t argc, const char** argv, const char* baseDirectory)) \
    X(ScriptingObjectPtr, mono_runtime_invoke_array, (MonoMethod* method, void* object, ScriptingObjectPtr parameters, ScriptingObjectPtr* exception)) \
    X(char*, mono_array_addr_with_size, (ScriptingObjectPtr array, int32_t elementSize, uintptr_t index)) \
    X(const char*, mono_field_get_name, (MonoClassField* field)) \
    X(MonoClass*, mono_field_get_parent, (MonoClassField* field)) \
    X(MonoType*, mono_field_get_type, (MonoClassField* field)) \
    X(int32_t, mono_type_get_type, (MonoType* type)) \
    X(const char*, mono_method_get_name, (MonoMethod* method)) \
    X(char*, mono_method_full_name, (MonoMethod* method, mono_bool withSignature)) \
    X(MonoImage*, mono_assembly_get_image, (MonoAssembly* assembly)) \
    X(MonoClass*, mono_method_get_class, (MonoMethod* method)) \
    X(MonoClass*, mono_object_get_class, (ScriptingObjectPtr object)) \
    X(ScriptingObjectPtr, mono_object_isinst, (ScriptingObjectPtr object, MonoClass* klass)) \
    X(mono_bool, mono_class_is_valuetype, (MonoClass* klass)) \
    X(uint32_t, mono_signature_get_param_count, (MonoMethodSignature* signature)) \
    X(char*, mono_string_to_utf8, (ScriptingStringPtr string)) \
    X(ScriptingStringPtr, mono_string_new_wrapper, (const char* text)) \
    X(ScriptingStringPtr, mono_string_new_len, (MonoDomain* domain, const char* text, uint32_t length)) \
    X(ScriptingStringPtr, mono_string_from_utf16, (const uint16_t* units)) \
    X(MonoClass*, mono_class_get_parent, (MonoClass* klass)) \
    X(const char*, mono_class_get_namespace, (MonoClass* klass)) \
    X(mono_bool, mono_class_is_subclass_of, (MonoClass* klass, MonoClass* parent, mono_bool checkInterfaces)) \
    X(const char*, mono_class_get_name, (MonoClass* klass)) \
    X(char*, mono_type_get_name, (MonoType* type)) \
    X(MonoClass*, mono_type_get_class, (MonoType* type)) \
    X(ScriptingObjectPtr, mono_exception_from_name_msg, (MonoImage* image, const char* classNamespace, const char* name, const char* message)) \
    X(ScriptingObjectPtr, mono_exception_from_name_two_strings, (MonoImage* image, const char* classNamespace, const char* name, ScriptingStringPtr first, ScriptingStringPtr second)) \
    X(ScriptingObjectPtr, mono_get_exception_argument_null, (const char* argument)) \
    X(void, mono_raise_exception, (ScriptingObjectPtr exception)) \
    X(MonoClass*, mono_get_exception_class, ()) \
    X(MonoClass*, mono_get_array_class, ()) \
    X(MonoClass*, mono_get_string_class, ()) \
    X(MonoClass*, mono_get_boolean_class, ()) \
    X(MonoClass*, mono_get_byte_class, ()) \
    X(MonoClass*, mono_get_char_class, ()) \
    X(MonoClass*, mono_get_int16_class, ()) \
    X(MonoClass*, mono_get_int32_class, ()) \
    X(MonoClass*, mono_get_int64_class, ()) \
    X(MonoClass*, mono_get_single_class, ()) \
    X(MonoClass*, mono_get_double_class, ()) \
    X(ScriptingArrayPtr, mono_array_new, (MonoDomain* domain, MonoClass* elementClass, uintptr_t length)) \
    X(ScriptingArrayPtr, mono_array_new_full, (MonoDomain* domain, MonoClass* arrayClass, uintptr_t* lengths, intptr_t* lowerBounds)) \
    X(MonoClass*, mono_array_class_get, (MonoClass* elementClass, uint32_t rank)) \
    X(int32_t, mono_class_array_element_size, (MonoClass* klass)) \
    X(ScriptingObjectPtr, mono_type_get_object, (MonoDomain* domain, MonoType* type)) \
    X(mono_bool, mono_class_is_generic, (MonoClass* klass)) \
    X(mono_bool, mono_class_is_inflated, (MonoClass* klass)) \
    X(mono_bool, zanth_mono_method_is_generic, (MonoMethod* method)) \
    X(mono_bool, zanth_mono_method_is_inflated, (MonoMethod* method)) \
    X(ScriptingObjectPtr, mono_thread_attach, (MonoDomain* domain)) \
    X(void, mono_thread_detach, (ScriptingObjectPtr thread)) \
    X(void, mono_thread_exit, ()) \
    X(ScriptingObjectPtr, mono_thread_current, ()) \
    X(void, mono_thread_set_main, (ScriptingObjectPtr thread)) \
    X(void, mono_set_find_plugin_callback, (MonoFindPluginCallback callback)) \
    X(void, mono_security_enable_core_clr, ()) \
    X(void, mono_security_set_core_clr_platform_callback, (MonoCoreClrPlatformCallback callback)) \
    X(void, mono_runtime_unhandled_exception_policy_set, (int32_t policy)) \
    X(MonoClass*, mono_class_get_nesting_type, (MonoClass* klass)) \
    X(MonoVTable*, mono_class_vtable, (MonoDomain* domain, MonoClass* klass)) \
    X(ScriptingObjectPtr, mono_method_get_object, (MonoDomain* domain, MonoMethod* method, MonoClass* refClass)) \
    X(MonoMethodSignature*, mono_method_signature, (MonoMethod* method)) \
    X(MonoType*, mono_signature_get_params, (MonoMethodSignature* signature, void** iterator)) \
    X(MonoType*, mono_signature_get_return_type, (MonoMethodSignature* signature)) \
    X(MonoType*, mono_class_get_type, (MonoClass* klass)) \
    X(void, mono_set_ignore_version_and_key_when_finding_assemblies_already_loaded, (mono_bool value)) \
    X(void, mono_debug_init, (int32_t format)) \
    X(mono_bool, mono_is_debugger_attached, ()) \
    X(void, mono_debug_open_image_from_memory, (MonoImage* image, const uint8_t* contents, int32_t size)) \
    X(uint32_t, mono_field_get_flags, (MonoClassField* field)) \
    X(MonoImage*, mono_image_open_from_data_full, (char* data, uint32_t length, mono_bool copy, int32_t* status, mono_bool referenceOnly)) \
    X(MonoImage*, mono_image_open_from_data_with_name, (char* data, uint32_t length, mono_bool copy, int32_t* status, mono_bool referenceOnly, const char* name)) \
    X(MonoAssembly*, mono_assembly_load_from, (MonoImage* image, const char* fileName, int32_t* status)) \
    X(mono_bool, mono_assembly_fill_assembly_name, (MonoImage* image, MonoAssemblyName* name)) \
    X(char*, mono_stringify_assembly_name, (MonoAssemblyName* name)) \
    X(mono_bool, mono_assembly_name_parse, (const char* text, MonoAssemblyName* name)) \
    X(MonoAssembly*, mono_assembly_loaded, (MonoAssemblyName* name)) \
    X(int32_t, mono_image_get_table_rows, (MonoImage* image, int32_t tableID)) \
    X(MonoClass*, mono_class_get, (MonoImage* image, uint32_t typeToken)) \
    X(mono_bool, mono_metadata_signature_equal, (MonoMethodSignature* first, MonoMethodSignature* second)) \
    X(ScriptingObjectPtr, mono_value_box, (MonoDomain* domain, MonoClass* klass, void* value)) \
    X(MonoImage*, mono_class_get_image, (MonoClass* klass)) \
    X(mono_bool, mono_signature_is_instance, (MonoMethodSignature* signature)) \
    X(MonoMethod*, mono_method_get_last_managed, ()) \
    X(MonoClass*, mono_get_enum_class, ()) \
    X(MonoType*, mono_class_get_byref_type, (MonoClass* klass)) \
    X(void, mono_field_static_get_value, (MonoVTable* vtable, MonoClassField* field, void* value)) \
    X(void, mono_zanth_set_embeddinghostname, (const char* name)) \
    X(void, mono_set_assemblies_path, (const char* path)) \
    X(uint32_t, mono_gchandle_new, (ScriptingObjectPtr object, mono_bool pinned)) \
    X(ScriptingObjectPtr, mono_gchandle_get_target, (uint32_t handle)) \
    X(uint32_t, mono_gchandle_new_weakref, (ScriptingObjectPtr object, mono_bool trackResurrection)) \
    X(mono_bool, mono_gchandle_is_in_domain, (uint32_t handle, MonoDomain* domain)) \
    X(ScriptingObjectPtr, mono_assembly_get_object, (MonoDomain* domain, MonoAssembly* assembly)) \
    X(void, mono_gchandle_free, (uint32_t handle)) \
    X(void, mono_stack_walk, (MonoStackWalkFunction function, void* userData)) \
    X(char*, mono_pmip, (void* address)) \
    X(ScriptingObjectPtr, mono_runtime_delegate_invoke, (ScriptingObjectPtr delegate, void** parameters, ScriptingObjectPtr* exception)) \
    X(MonoJitInfo*, mono_jit_info_table_find, (MonoDomain* domain, void* address)) \
    X(MonoDebugSourceLocation*, mono_debug_lookup_source_location, (MonoMethod* method, uint32_t address, MonoDomain* domain)) \
    X(void, mono_debug_free_source_location, (MonoDebugSourceLocation* location)) \
    X(MonoProperty*, mono_class_get_properties, (MonoClass* klass, void** iterator)) \
    X(MonoMethod*, mono_property_get_get_method, (MonoProperty* property)) \
    X(ScriptingObjectPtr, mono_object_new_alloc_specific, (MonoVTable* vtable)) \
    X(ScriptingObjectPtr, mono_object_new_specific, (MonoVTable* vtable)) \
    X(void, mono_gc_collect, (int32_t generation)) \
    X(int32_t, mono_gc_max_generation, ()) \
    X(int64_t, mono_gc_get_used_size, ()) \
    X(int64_t, mono_gc_get_heap_size, ()) \
    X(void, mono_gc_wbarrier_generic_store, (void* slot, ScriptingObjectPtr value)) \
    X(MonoAssembly*, mono_image_get_assembly, (MonoImage* image)) \
    X(MonoAssembly*, mono_assembly_open, (const char* fileName, int32_t* status)) \
    X(mono_bool, mono_class_is_enum, (MonoClass* klass)) \
    X(MonoType*, mono_class_enum_basetype, (MonoClass* klass)) \
    X(int32_t, mono_class_instance_size, (MonoClass* klass)) \
    X(uint32_t, mono_object_get_size, (ScriptingObjectPtr object)) \
    X(uint32_t, mono_class_get_type_token, (MonoClass* klass)) \
    X(const char*, mono_image_get_filename, (MonoImage* image)) \
    X(MonoAssembly*, mono_assembly_load_from_full, (MonoImage* image, const char* fileName, int32_t* status, mono_bool referenceOnly)) \
    X(MonoClass*, mono_class_get_interfaces, (MonoClass* klass, void** iterator)) \
    X(void, mono_assembly_close, (MonoAssembly* assembly)) \
    X(MonoProperty*, mono_class_get_property_from_name, (MonoClass* klass, const char* name)) \
    X(MonoMethod*, mono_class_get_method_from_name, (MonoClass* klass, const char* name, int32_t parameterCount)) \
    X(MonoClass*, mono_class_from_mono_type, (MonoType* type)) \
    X(int32_t, mono_class_get_rank, (MonoClass* klass)) \
    X(MonoClass*, mono_class_get_element_class, (MonoClass* klass)) \
    X(mono_bool, mono_zanth_class_is_interface, (MonoClass* klass)) \
    X(mono_bool, mono_zanth_class_is_abstract, (MonoClass* klass)) \
    X(int32_t, mono_array_element_size, (MonoClass* arrayClass)) \
    X(mono_bool, mono_domain_set, (MonoDomain* domain, mono_bool force)) \
    X(void, mono_thread_push_appdomain_ref, (MonoDomain* domain)) \
    X(void, mono_thread_pop_appdomain_ref, ()) \
    X(int32_t, mono_runtime_exec_main, (MonoMethod* method, ScriptingArrayPtr arguments, ScriptingObjectPtr* exception)) \
    X(MonoImage*, mono_get_corlib, ()) \
    X(MonoClassField*, mono_class_get_field_from_name, (MonoClass* klass, const char* name)) \
    X(uint32_t, mono_class_get_flags, (MonoClass* klass)) \
    X(uint32_t, mono_parse_default_optimizations, (const char* text)) \
    X(void, mono_set_defaults, (int32_t verboseLevel, uint32_t optimizations)) \
    X(void, mono_config_parse, (const char* fileName)) \
    X(void, mono_set_dirs, (const char* assemblyFolder, const char* configurationFolder)) \
    X(void, mono_set_break_policy, (MonoBreakPolicyFunction policy)) \
    X(void, mono_jit_parse_options, (int32_t argc, char** argv)) \
    X(void*, mono_object_unbox, (ScriptingObjectPtr object)) \
    X(ScriptingObjectPtr, mono_custom_attrs_get_attr, (MonoCustomAttrInfo* attributes, MonoClass* attributeClass)) \
    X(ScriptingArrayPtr, mono_custom_attrs_construct, (MonoCustomAttrInfo* attributes)) \
    X(mono_bool, mono_custom_attrs_has_attr, (MonoCustomAttrInfo* attributes, MonoClass* attributeClass)) \
    X(MonoCustomAttrInfo*, mono_custom_attrs_from_field, (MonoClass* klass, MonoClassField* field)) \
    X(MonoCustomAttrInfo*, mono_custom_attrs_from_method, (MonoMethod* method)) \
    X(MonoCustomAttrInfo*, mono_custom_attrs_from_class, (MonoClass* klass)) \
    X(MonoCustomAttrInfo*, mono_custom_attrs_from_assembly, (MonoAssembly* assembly)) \
    X(ScriptingArrayPtr, mono_reflection_get_custom_attrs_by_type, (ScriptingObjectPtr object, MonoClass* attributeClass, MonoError* error)) \
    X(void, mono_custom_attrs_free, (MonoCustomAttrInfo* attributes)) \
    X(void*, mono_loader_get_last_error, ()) \
    X(ScriptingObjectPtr, mono_loader_error_prepare_exception, (void* error)) \
    X(MonoDlFallbackHandler*, mono_dl_fallback_register, (MonoDlFallbackLoad load, MonoDlFallbackSymbol symbol, MonoDlFallbackClose close, void* userData)) \
    X(void, mono_dl_fallback_unregister, (MonoDlFallbackHandler* handler)) \
    X(void, mono_zanth_set_vprintf_func, (MonoVprintfFunction function)) \
    X(ScriptingLivenessState*, mono_zanth_liveness_allocate_struct, (MonoClass* filter, int32_t maxCount, ScriptingLivenessBatchCallback callback, void* userData)) \
    X(void, mono_zanth_liveness_stop_gc_world, ()) \
    X(void, mono_zanth_liveness_finalize, (ScriptingLivenessState* state)) \
    X(void, mono_zanth_liveness_start_gc_world, ()) \
    X(void, mono_zanth_liveness_free_struct, (ScriptingLivenessState* state)) \
    X(ScriptingLivenessState*, mono_zanth_liveness_calculation_begin, (MonoClass* filter, int32_t maxCount, ScriptingLivenessBatchCallback callback, void* userData, ScriptingLivenessWorldCallback onWorldStopped, ScriptingLivenessWorldCallback onWorldStarted)) \
    X(void, mono_zanth_liveness_calculation_end, (ScriptingLivenessState* state)) \
    X(void, mono_zanth_liveness_calculation_from_root, (ScriptingObjectPtr root, ScriptingLivenessState* state)) \
    X(void, mono_zanth_liveness_calculation_from_statics, (ScriptingLivenessState* state)) \
    X(MonoMethod*, zanth_mono_reflection_method_get_method, (ScriptingObjectPtr reflectionMethod)) \
    X(void, g_free, (void* memory)) \
    X(void, mono_trace_set_level_string, (const char* level)) \
    X(void, mono_trace_set_mask_string, (const char* mask))

struct MonoRuntimeFunctions
{
    // Null while no library is loaded, and again after a failed load or an unload.
    void* libraryHandle;
#define ZANTH_MONO_RUNTIME_ENTRY(result, name, parameters) result(*name) parameters;
    ZANTH_MONO_RUNTIME_FUNCTIONS(ZANTH_MONO_RUNTIME_ENTRY)
#undef ZANTH_MONO_RUNTIME_ENTRY
};

enum { kMonoRuntimeFunctionCount = 213 };

// The one table.
MonoRuntimeFunctions& GetMonoRuntimeFunctions();

// The exported names in resolution order, and the address of the entry for name i in a table.
const char* GetMonoRuntimeFunctionName(int index);
void** GetMonoRuntimeFunctionEntry(MonoRuntimeFunctions& table, int index);
