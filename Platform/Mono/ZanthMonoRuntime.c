// The engine's build of the managed runtime: Debian's static Mono runtime linked whole into one
// shared library, plus the exports the engine looks up that Debian's runtime does not offer: the
// engine-specific extensions, the embedding functions that left Mono's public interface, and the
// few that this runtime keeps hidden (renamed in the archive and re-exported here).
//
// This file and the link rules beside it are the only place that knows Mono's own headers and
// internals; the engine sees nothing but the exported names.

#define _GNU_SOURCE

#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/class.h>
#include <mono/metadata/image.h>
#include <mono/metadata/metadata.h>
#include <mono/metadata/object.h>
#include <mono/metadata/threads.h>
#include <mono/metadata/tokentype.h>

#include <dlfcn.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#define ZANTH_EXPORT __attribute__((visibility("default")))

// Internal functions of the archive: hidden from the library's users, reachable inside it.
MonoGenericContainer* mono_class_try_get_generic_container(MonoClass* klass);
void* mono_class_try_get_generic_class(MonoClass* klass);
MonoGenericContainer* mono_method_get_generic_container(MonoMethod* method);
void* mono_method_get_context(MonoMethod* method);
MonoVTable* mono_class_try_get_vtable(MonoDomain* domain, MonoClass* klass);
void* mono_vtable_get_static_field_data(MonoVTable* vtable);
void monoeg_g_free(void* memory);
void* mono_threads_enter_gc_unsafe_region(void** stackData);
void mono_threads_exit_gc_unsafe_region(void* cookie, void** stackData);

// The hidden functions expect to run as managed code would; an embedding call comes from native
// code, so the thread switches modes around them, as the public functions do themselves.
#define ZANTH_ENTER_RUNTIME_MODE \
    void* zanthStackData;        \
    void* zanthCookie = mono_threads_enter_gc_unsafe_region(&zanthStackData)
#define ZANTH_LEAVE_RUNTIME_MODE mono_threads_exit_gc_unsafe_region(zanthCookie, &zanthStackData)

// Renamed in the archive (see CMakeLists.txt): hidden there, or wrapped here.
void zanth_archive_mono_thread_suspend_all_other_threads(void);
void zanth_archive_mono_threads_set_shutting_down(void);
void zanth_archive_mono_verifier_set_mode(int mode);
void zanth_archive_mono_security_set_mode(int mode);
void zanth_archive_mono_runtime_unhandled_exception_policy_set(int policy);
mono_bool zanth_archive_mono_assembly_name_parse(const char* name, MonoAssemblyName* aname);
mono_bool zanth_archive_mono_gchandle_is_in_domain(uint32_t handle, MonoDomain* domain);
void zanth_archive_mono_thread_push_appdomain_ref(MonoDomain* domain);
void zanth_archive_mono_thread_pop_appdomain_ref(void);
MonoDomain* zanth_archive_mono_jit_init_version(const char* domainName, const char* runtimeVersion);
void zanth_archive_mono_set_assemblies_path(const char* path);
MonoThread* zanth_archive_mono_thread_current(void);
void zanth_archive_mono_thread_set_main(MonoThread* thread);
MonoClass* zanth_archive_mono_class_get_nested_types(MonoClass* klass, void** iter);
MonoMethod* zanth_archive_mono_class_get_methods(MonoClass* klass, void** iter);
MonoProperty* zanth_archive_mono_class_get_properties(MonoClass* klass, void** iter);
MonoClass* zanth_archive_mono_class_get_interfaces(MonoClass* klass, void** iter);
uint32_t zanth_archive_mono_field_get_offset(MonoClassField* field);
int32_t zanth_archive_mono_class_instance_size(MonoClass* klass);
int32_t zanth_archive_mono_array_element_size(MonoClass* arrayClass);
MonoClass* zanth_archive_mono_array_class_get(MonoClass* elementClass, uint32_t rank);
MonoClass* zanth_archive_mono_class_from_name_case(MonoImage* image, const char* nameSpace, const char* name);
MonoObject* zanth_archive_mono_object_new_specific(MonoVTable* vtable);
MonoObject* zanth_archive_mono_object_new_alloc_specific(MonoVTable* vtable);
MonoArray* zanth_archive_mono_array_new_full(MonoDomain* domain, MonoClass* arrayClass, uintptr_t* lengths,
                                             intptr_t* lowerBounds);
MonoString* zanth_archive_mono_string_from_utf16(mono_unichar2* data);
void* mono_thread_internal_current(void);
int mini_parse_debug_option(const char* option);
MonoJitInfo* mono_jit_info_table_find_internal(MonoDomain* domain, void* address, mono_bool tryAot,
                                               mono_bool allowTrampolines);

// ---------------------------------------------------------------------------------------------
// Exports this runtime keeps hidden.

ZANTH_EXPORT void mono_thread_suspend_all_other_threads(void)
{
    ZANTH_ENTER_RUNTIME_MODE;
    zanth_archive_mono_thread_suspend_all_other_threads();
    ZANTH_LEAVE_RUNTIME_MODE;
}

ZANTH_EXPORT void mono_threads_set_shutting_down(void)
{
    ZANTH_ENTER_RUNTIME_MODE;
    zanth_archive_mono_threads_set_shutting_down();
    ZANTH_LEAVE_RUNTIME_MODE;
}

ZANTH_EXPORT void mono_verifier_set_mode(int mode)
{
    zanth_archive_mono_verifier_set_mode(mode);
}

ZANTH_EXPORT void mono_security_set_mode(int mode)
{
    zanth_archive_mono_security_set_mode(mode);
}

// Policy 0 keeps the process running when a script thread ends with an unhandled exception.
ZANTH_EXPORT void mono_runtime_unhandled_exception_policy_set(int policy)
{
    zanth_archive_mono_runtime_unhandled_exception_policy_set(policy);
}

ZANTH_EXPORT mono_bool mono_assembly_name_parse(const char* name, MonoAssemblyName* aname)
{
    return zanth_archive_mono_assembly_name_parse(name, aname);
}

ZANTH_EXPORT mono_bool mono_gchandle_is_in_domain(uint32_t handle, MonoDomain* domain)
{
    ZANTH_ENTER_RUNTIME_MODE;
    mono_bool inDomain = zanth_archive_mono_gchandle_is_in_domain(handle, domain);
    ZANTH_LEAVE_RUNTIME_MODE;
    return inDomain;
}

ZANTH_EXPORT void mono_thread_push_appdomain_ref(MonoDomain* domain)
{
    ZANTH_ENTER_RUNTIME_MODE;
    zanth_archive_mono_thread_push_appdomain_ref(domain);
    ZANTH_LEAVE_RUNTIME_MODE;
}

ZANTH_EXPORT void mono_thread_pop_appdomain_ref(void)
{
    ZANTH_ENTER_RUNTIME_MODE;
    zanth_archive_mono_thread_pop_appdomain_ref();
    ZANTH_LEAVE_RUNTIME_MODE;
}

// The engine asks this to learn whether a thread is attached at all; the runtime would stop the
// process for a thread it does not know, so such a thread gets null.
// The runtime's own function expects managed mode, but an attached thread sits in native mode
// between calls: it takes the domain lock, and a contended lock switches the thread to native
// mode, which the runtime refuses for a thread already there and ends the process.
ZANTH_EXPORT MonoThread* mono_thread_current(void)
{
    if (mono_thread_internal_current() == NULL)
        return NULL;
    ZANTH_ENTER_RUNTIME_MODE;
    MonoThread* thread = zanth_archive_mono_thread_current();
    ZANTH_LEAVE_RUNTIME_MODE;
    return thread;
}

// Public functions that take the runtime's locks without switching modes themselves: called from
// native mode, a contended lock switches a thread that is already there and the runtime ends the
// process. Each gets the switch the other public functions make.
#define ZANTH_IN_RUNTIME_MODE(type, name, params, args) \
    ZANTH_EXPORT type name params                    \
    {                                                \
        ZANTH_ENTER_RUNTIME_MODE;                    \
        type result = zanth_archive_##name args;     \
        ZANTH_LEAVE_RUNTIME_MODE;                    \
        return result;                               \
    }

ZANTH_IN_RUNTIME_MODE(MonoClass*, mono_class_get_nested_types, (MonoClass* klass, void** iter), (klass, iter))
ZANTH_IN_RUNTIME_MODE(MonoMethod*, mono_class_get_methods, (MonoClass* klass, void** iter), (klass, iter))
ZANTH_IN_RUNTIME_MODE(MonoProperty*, mono_class_get_properties, (MonoClass* klass, void** iter), (klass, iter))
ZANTH_IN_RUNTIME_MODE(MonoClass*, mono_class_get_interfaces, (MonoClass* klass, void** iter), (klass, iter))
ZANTH_IN_RUNTIME_MODE(uint32_t, mono_field_get_offset, (MonoClassField* field), (field))
ZANTH_IN_RUNTIME_MODE(int32_t, mono_class_instance_size, (MonoClass* klass), (klass))
ZANTH_IN_RUNTIME_MODE(int32_t, mono_array_element_size, (MonoClass* arrayClass), (arrayClass))
ZANTH_IN_RUNTIME_MODE(MonoClass*, mono_array_class_get, (MonoClass* elementClass, uint32_t rank), (elementClass, rank))
ZANTH_IN_RUNTIME_MODE(MonoClass*, mono_class_from_name_case, (MonoImage* image, const char* nameSpace, const char* name),
                      (image, nameSpace, name))
ZANTH_IN_RUNTIME_MODE(MonoObject*, mono_object_new_specific, (MonoVTable* vtable), (vtable))
ZANTH_IN_RUNTIME_MODE(MonoObject*, mono_object_new_alloc_specific, (MonoVTable* vtable), (vtable))
ZANTH_IN_RUNTIME_MODE(MonoArray*, mono_array_new_full,
                      (MonoDomain* domain, MonoClass* arrayClass, uintptr_t* lengths, intptr_t* lowerBounds),
                      (domain, arrayClass, lengths, lowerBounds))
ZANTH_IN_RUNTIME_MODE(MonoString*, mono_string_from_utf16, (mono_unichar2* data), (data))

ZANTH_EXPORT void mono_thread_set_main(MonoThread* thread)
{
    ZANTH_ENTER_RUNTIME_MODE;
    zanth_archive_mono_thread_set_main(thread);
    ZANTH_LEAVE_RUNTIME_MODE;
}

// ---------------------------------------------------------------------------------------------
// Start-up deviations.

static char* g_AssembliesPath = NULL;

ZANTH_EXPORT void mono_set_assemblies_path(const char* path)
{
    free(g_AssembliesPath);
    g_AssembliesPath = path != NULL ? strdup(path) : NULL;
    zanth_archive_mono_set_assemblies_path(path);
}

// Mono ends the process when it finds no core library; the host is owed a failed start instead.
static int CoreLibraryIsOnAssembliesPath(void)
{
    if (g_AssembliesPath == NULL)
        return 0;
    const char* start = g_AssembliesPath;
    for (;;)
    {
        const char* end = strchr(start, ':');
        size_t length = end != NULL ? (size_t)(end - start) : strlen(start);
        if (length > 0 && length < 4000)
        {
            char candidate[4096];
            memcpy(candidate, start, length);
            snprintf(candidate + length, sizeof(candidate) - length, "/mscorlib.dll");
            if (access(candidate, R_OK) == 0)
                return 1;
        }
        if (end == NULL)
            return 0;
        start = end + 1;
    }
}

// The host opens this library with local symbols; the runtime's own native helper libraries
// (System.Native, used by file I/O) resolve runtime symbols globally, so the library makes its
// symbols global before the runtime starts.
static void PromoteOwnSymbolsToGlobal(void)
{
    Dl_info info;
    if (dladdr((void*)&PromoteOwnSymbolsToGlobal, &info) == 0 || info.dli_fname == NULL)
        return;
    dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_GLOBAL);
}

ZANTH_EXPORT MonoDomain* mono_jit_init_version(const char* domainName, const char* runtimeVersion)
{
    PromoteOwnSymbolsToGlobal();
    if (!CoreLibraryIsOnAssembliesPath())
        return NULL;
    // The engine asks for the 2.0 profile; this runtime ships only 4.x and warns on anything else.
    if (runtimeVersion != NULL && strcmp(runtimeVersion, "v2.0.50727") == 0)
        runtimeVersion = "v4.0.30319";
    // Compiled methods keep their frame pointers: the runtime's unwind tables are its own, and the
    // host's native stack traces (crash reports among them) walk through generated code by the
    // frame-pointer chain alone, then ask the runtime to name each frame.
    mini_parse_debug_option("disable_omit_fp");
    // The engine's bindings are foreign calls to this runtime, and in its default (hybrid) way of
    // stopping threads for a collection it switches the calling thread into its collector-safe mode
    // around each one: about a hundred nanoseconds a call, more than most bindings' own work. The
    // runtime the engine is written for stops threads with signals and makes no such switch; this
    // one does the same when its setting says so as it starts. A player started with the setting
    // keeps what it asks for.
    setenv("MONO_THREADS_SUSPEND", "preemptive", 0);
    return zanth_archive_mono_jit_init_version(domainName, runtimeVersion);
}

// ---------------------------------------------------------------------------------------------
// Functions that left Mono's public interface.

ZANTH_EXPORT void g_free(void* memory)
{
    monoeg_g_free(memory);
}

// Thread-pool shutdown is part of the runtime's own cleanup now.
ZANTH_EXPORT void mono_thread_pool_cleanup(void)
{
}

ZANTH_EXPORT void mono_set_commandline_arguments(int argc, const char* argv[], const char* baseDirectory)
{
    (void)baseDirectory;
    mono_runtime_set_main_args(argc, (char**)argv);
}

// Loader errors travel in error records now; no thread keeps a last error.
ZANTH_EXPORT void* mono_loader_get_last_error(void)
{
    return NULL;
}

ZANTH_EXPORT MonoException* mono_loader_error_prepare_exception(void* error)
{
    (void)error;
    return NULL;
}

typedef const char* (*ZanthFindPluginCallback)(const char* name);
static ZanthFindPluginCallback g_FindPluginCallback = NULL;
static int g_IgnoreVersionAndKey = 0;

ZANTH_EXPORT void mono_set_find_plugin_callback(ZanthFindPluginCallback callback)
{
    g_FindPluginCallback = callback;
}

ZANTH_EXPORT void mono_set_ignore_version_and_key_when_finding_assemblies_already_loaded(mono_bool value)
{
    g_IgnoreVersionAndKey = value;
}

mono_bool mono_class_is_generic(MonoClass* klass);
mono_bool mono_class_is_inflated(MonoClass* klass);

// A generic type definition (open, with parameters of its own).
ZANTH_EXPORT mono_bool mono_class_is_generic(MonoClass* klass)
{
    return klass != NULL && mono_class_try_get_generic_container(klass) != NULL;
}

// A generic type instance (List<int>).
ZANTH_EXPORT mono_bool mono_class_is_inflated(MonoClass* klass)
{
    return klass != NULL && mono_class_try_get_generic_class(klass) != NULL;
}

// Class user data: this runtime's class records have no slot for it, so a side table keyed by
// class keeps it, guarded by one lock. There is no offset to read it at directly.
typedef struct
{
    MonoClass* klass;
    void* userData;
} ClassUserDataEntry;

static pthread_mutex_t g_ClassUserDataLock = PTHREAD_MUTEX_INITIALIZER;
static ClassUserDataEntry* g_ClassUserData = NULL;
static size_t g_ClassUserDataCapacity = 0; // a power of two, or 0
static size_t g_ClassUserDataCount = 0;

static size_t ClassSlot(MonoClass* klass, size_t capacity)
{
    uintptr_t key = (uintptr_t)klass;
    key ^= key >> 17;
    key *= 0x9E3779B97F4A7C15ull;
    return (size_t)(key >> 20) & (capacity - 1);
}

static ClassUserDataEntry* FindClassEntry(MonoClass* klass)
{
    if (g_ClassUserDataCapacity == 0)
        return NULL;
    for (size_t i = ClassSlot(klass, g_ClassUserDataCapacity);; i = (i + 1) & (g_ClassUserDataCapacity - 1))
    {
        if (g_ClassUserData[i].klass == klass)
            return &g_ClassUserData[i];
        if (g_ClassUserData[i].klass == NULL)
            return NULL;
    }
}

static int GrowClassUserData(void)
{
    size_t capacity = g_ClassUserDataCapacity == 0 ? 64 : g_ClassUserDataCapacity * 2;
    ClassUserDataEntry* entries = calloc(capacity, sizeof(ClassUserDataEntry));
    if (entries == NULL)
        return 0;
    for (size_t i = 0; i < g_ClassUserDataCapacity; ++i)
    {
        if (g_ClassUserData[i].klass == NULL)
            continue;
        size_t slot = ClassSlot(g_ClassUserData[i].klass, capacity);
        while (entries[slot].klass != NULL)
            slot = (slot + 1) & (capacity - 1);
        entries[slot] = g_ClassUserData[i];
    }
    free(g_ClassUserData);
    g_ClassUserData = entries;
    g_ClassUserDataCapacity = capacity;
    return 1;
}

ZANTH_EXPORT int mono_class_get_userdata_offset(void)
{
    return -1;
}

ZANTH_EXPORT void* mono_class_get_userdata(MonoClass* klass)
{
    pthread_mutex_lock(&g_ClassUserDataLock);
    ClassUserDataEntry* entry = FindClassEntry(klass);
    void* userData = entry != NULL ? entry->userData : NULL;
    pthread_mutex_unlock(&g_ClassUserDataLock);
    return userData;
}

ZANTH_EXPORT void mono_class_set_userdata(MonoClass* klass, void* userData)
{
    if (klass == NULL)
        return;
    pthread_mutex_lock(&g_ClassUserDataLock);
    ClassUserDataEntry* entry = FindClassEntry(klass);
    if (entry != NULL)
        entry->userData = userData;
    else if ((g_ClassUserDataCount + 1) * 2 <= g_ClassUserDataCapacity || GrowClassUserData())
    {
        size_t slot = ClassSlot(klass, g_ClassUserDataCapacity);
        while (g_ClassUserData[slot].klass != NULL)
            slot = (slot + 1) & (g_ClassUserDataCapacity - 1);
        g_ClassUserData[slot].klass = klass;
        g_ClassUserData[slot].userData = userData;
        ++g_ClassUserDataCount;
    }
    pthread_mutex_unlock(&g_ClassUserDataLock);
}

// ---------------------------------------------------------------------------------------------
// Engine-specific extensions.

enum
{
    kTypeAttributeInterface = 0x20,
    kTypeAttributeAbstract = 0x80,
    kFieldAttributeStatic = 0x10,
    kFieldAttributeLiteral = 0x40,
    kFieldAttributeHasFieldRVA = 0x100,
};

ZANTH_EXPORT mono_bool mono_zanth_class_is_abstract(MonoClass* klass)
{
    return (mono_class_get_flags(klass) & kTypeAttributeAbstract) != 0;
}

ZANTH_EXPORT mono_bool mono_zanth_class_is_interface(MonoClass* klass)
{
    return (mono_class_get_flags(klass) & kTypeAttributeInterface) != 0;
}

ZANTH_EXPORT mono_bool zanth_mono_method_is_generic(MonoMethod* method)
{
    return method != NULL && mono_method_get_generic_container(method) != NULL;
}

ZANTH_EXPORT mono_bool zanth_mono_method_is_inflated(MonoMethod* method)
{
    return method != NULL && mono_method_get_context(method) != NULL;
}

static char* g_EmbeddingHostName = NULL;
static int g_SocketSecurityEnabled = 1;
typedef int (*ZanthVprintfFunction)(const char* format, va_list arguments);
static ZanthVprintfFunction g_VprintfFunction = NULL;

ZANTH_EXPORT void mono_zanth_set_embeddinghostname(const char* name)
{
    free(g_EmbeddingHostName);
    g_EmbeddingHostName = name != NULL ? strdup(name) : NULL;
}

ZANTH_EXPORT void mono_zanth_socket_security_enabled_set(mono_bool enabled)
{
    g_SocketSecurityEnabled = enabled;
}

ZANTH_EXPORT void mono_zanth_set_vprintf_func(ZanthVprintfFunction function)
{
    g_VprintfFunction = function;
}

// Whether an instruction lies in code the runtime compiled (a method or a trampoline), asked by a
// fault handler on the faulting thread: the table lookup the runtime's own fault handlers make, which
// takes no lock. A thread the runtime does not know runs no compiled code and has no domain, nor a
// slot for the table's hazard pointers (the lookup would warn through the logger, which no handler
// may call): it is answered without looking.
ZANTH_EXPORT mono_bool mono_zanth_address_in_compiled_code(void* address)
{
    MonoDomain* domain = mono_domain_get();
    if (domain == NULL)
        return 0;
    return mono_jit_info_table_find_internal(domain, address, 1, 1) != NULL;
}

// A reflection method object lays out its runtime method right after the object header.
ZANTH_EXPORT MonoMethod* zanth_mono_reflection_method_get_method(MonoObject* reflectionMethod)
{
    if (reflectionMethod == NULL)
        return NULL;
    return ((MonoMethod**)reflectionMethod)[2];
}

// ---------------------------------------------------------------------------------------------
// Liveness: which objects of a class managed memory still reaches, from given roots and from the
// static fields of every loaded class. Every object the walk reaches is pinned by a GC handle
// until the walk ends, so a collection on another thread cannot move what the walk has recorded,
// and each batch handed to the callback stays valid while the callback runs.

typedef void (*ZanthLivenessBatchCallback)(void** objects, int count, void* userData);
typedef void (*ZanthLivenessWorldCallback)(void);

typedef struct
{
    MonoClass* filter;
    ZanthLivenessBatchCallback callback;
    void* userData;
    ZanthLivenessWorldCallback onWorldStopped;
    ZanthLivenessWorldCallback onWorldStarted;

    // Reached objects (open addressing), with the handles that pin them.
    MonoObject** visited;
    size_t visitedCapacity;
    size_t visitedCount;
    uint32_t* handles;
    size_t handleCount;
    size_t handleCapacity;

    MonoObject** pending;
    size_t pendingCount;
    size_t pendingCapacity;

    void** batch;
    int batchCount;
    int batchCapacity;
} ZanthLivenessState;

static int GrowArray(void** items, size_t* capacity, size_t itemSize)
{
    size_t grown = *capacity == 0 ? 256 : *capacity * 2;
    void* bigger = realloc(*items, grown * itemSize);
    if (bigger == NULL)
        return 0;
    *items = bigger;
    *capacity = grown;
    return 1;
}

static size_t ObjectSlot(MonoObject* object, size_t capacity)
{
    return ClassSlot((MonoClass*)object, capacity);
}

static int InsertVisited(ZanthLivenessState* state, MonoObject* object)
{
    if ((state->visitedCount + 1) * 2 > state->visitedCapacity)
    {
        size_t capacity = state->visitedCapacity == 0 ? 1024 : state->visitedCapacity * 2;
        MonoObject** table = calloc(capacity, sizeof(MonoObject*));
        if (table == NULL)
            return 0;
        for (size_t i = 0; i < state->visitedCapacity; ++i)
        {
            MonoObject* kept = state->visited[i];
            if (kept == NULL)
                continue;
            size_t slot = ObjectSlot(kept, capacity);
            while (table[slot] != NULL)
                slot = (slot + 1) & (capacity - 1);
            table[slot] = kept;
        }
        free(state->visited);
        state->visited = table;
        state->visitedCapacity = capacity;
    }
    size_t slot = ObjectSlot(object, state->visitedCapacity);
    while (state->visited[slot] != NULL)
    {
        if (state->visited[slot] == object)
            return 0;
        slot = (slot + 1) & (state->visitedCapacity - 1);
    }
    state->visited[slot] = object;
    ++state->visitedCount;
    return 1;
}

static void FlushBatch(ZanthLivenessState* state)
{
    if (state->batchCount == 0)
        return;
    if (state->callback != NULL)
        state->callback(state->batch, state->batchCount, state->userData);
    state->batchCount = 0;
}

static void Reach(ZanthLivenessState* state, MonoObject* object)
{
    if (object == NULL || !InsertVisited(state, object))
        return;
    if (state->handleCount == state->handleCapacity &&
        !GrowArray((void**)&state->handles, &state->handleCapacity, sizeof(uint32_t)))
        return;
    state->handles[state->handleCount++] = mono_gchandle_new(object, 1);
    if (state->pendingCount == state->pendingCapacity &&
        !GrowArray((void**)&state->pending, &state->pendingCapacity, sizeof(MonoObject*)))
        return;
    state->pending[state->pendingCount++] = object;
}

static int ClassIsPlainValue(MonoClass* klass)
{
    return mono_class_is_enum(klass) || mono_class_instance_size(klass) <= (int32_t)sizeof(MonoObject);
}

// Reads the references held in the instance fields of a class laid out at `data`; `headerBias` is
// what the runtime's field offsets count that `data` does not (the object header for an embedded
// value, 0 for an object).
static void ReachFields(ZanthLivenessState* state, MonoClass* klass, const char* data, int headerBias, int depth)
{
    if (depth > 32)
        return;
    for (MonoClass* level = klass; level != NULL; level = mono_class_get_parent(level))
    {
        void* iterator = NULL;
        MonoClassField* field;
        while ((field = mono_class_get_fields(level, &iterator)) != NULL)
        {
            if (mono_field_get_flags(field) & kFieldAttributeStatic)
                continue;
            MonoType* type = mono_field_get_type(field);
            const char* address = data + mono_field_get_offset(field) - headerBias;
            if (mono_type_is_reference(type))
            {
                Reach(state, *(MonoObject* const*)address);
                continue;
            }
            int code = mono_type_get_type(type);
            if (code != MONO_TYPE_VALUETYPE && code != MONO_TYPE_GENERICINST)
                continue;
            MonoClass* valueClass = mono_class_from_mono_type(type);
            if (valueClass != NULL && mono_class_is_valuetype(valueClass) && !ClassIsPlainValue(valueClass))
                ReachFields(state, valueClass, address, (int)sizeof(MonoObject), depth + 1);
        }
        // A value type's fields are its own; its base (System.ValueType) holds none.
        if (mono_class_is_valuetype(level))
            break;
    }
}

static void ReachFromObject(ZanthLivenessState* state, MonoObject* object)
{
    MonoClass* klass = mono_object_get_class(object);
    if (state->filter == NULL || mono_class_is_subclass_of(klass, state->filter, 0))
    {
        state->batch[state->batchCount++] = object;
        if (state->batchCount == state->batchCapacity)
            FlushBatch(state);
    }
    if (mono_class_get_rank(klass) > 0)
    {
        MonoArray* array = (MonoArray*)object;
        MonoClass* element = mono_class_get_element_class(klass);
        uintptr_t length = mono_array_length(array);
        if (!mono_class_is_valuetype(element))
        {
            for (uintptr_t i = 0; i < length; ++i)
                Reach(state, *(MonoObject**)mono_array_addr_with_size(array, (int)sizeof(MonoObject*), i));
        }
        else if (!ClassIsPlainValue(element))
        {
            int size = mono_class_array_element_size(element);
            for (uintptr_t i = 0; i < length; ++i)
                ReachFields(state, element, mono_array_addr_with_size(array, size, i), (int)sizeof(MonoObject), 0);
        }
        return;
    }
    ReachFields(state, klass, (const char*)object, 0, 0);
}

static void DrainPending(ZanthLivenessState* state)
{
    while (state->pendingCount > 0)
    {
        MonoObject* object = state->pending[--state->pendingCount];
        ReachFromObject(state, object);
    }
}

ZANTH_EXPORT ZanthLivenessState* mono_zanth_liveness_allocate_struct(MonoClass* filter, int maxCount,
                                                                     ZanthLivenessBatchCallback callback,
                                                                     void* userData)
{
    ZanthLivenessState* state = calloc(1, sizeof(ZanthLivenessState));
    if (state == NULL)
        return NULL;
    state->filter = filter;
    state->callback = callback;
    state->userData = userData;
    state->batchCapacity = maxCount > 0 ? maxCount : 1024;
    state->batch = calloc((size_t)state->batchCapacity, sizeof(void*));
    if (state->batch == NULL)
    {
        free(state);
        return NULL;
    }
    return state;
}

ZANTH_EXPORT void mono_zanth_liveness_free_struct(ZanthLivenessState* state)
{
    if (state == NULL)
        return;
    for (size_t i = 0; i < state->handleCount; ++i)
        mono_gchandle_free(state->handles[i]);
    free(state->handles);
    free(state->visited);
    free(state->pending);
    free(state->batch);
    free(state);
}

// The walk pins what it reaches instead of stopping other threads; these stay for the hooks only.
ZANTH_EXPORT void mono_zanth_liveness_stop_gc_world(void)
{
}

ZANTH_EXPORT void mono_zanth_liveness_start_gc_world(void)
{
}

ZANTH_EXPORT void mono_zanth_liveness_finalize(ZanthLivenessState* state)
{
    if (state != NULL)
        FlushBatch(state);
}

ZANTH_EXPORT ZanthLivenessState* mono_zanth_liveness_calculation_begin(MonoClass* filter, int maxCount,
                                                                       ZanthLivenessBatchCallback callback,
                                                                       void* userData,
                                                                       ZanthLivenessWorldCallback onWorldStopped,
                                                                       ZanthLivenessWorldCallback onWorldStarted)
{
    ZanthLivenessState* state = mono_zanth_liveness_allocate_struct(filter, maxCount, callback, userData);
    if (state == NULL)
        return NULL;
    state->onWorldStopped = onWorldStopped;
    state->onWorldStarted = onWorldStarted;
    if (onWorldStopped != NULL)
        onWorldStopped();
    return state;
}

ZANTH_EXPORT void mono_zanth_liveness_calculation_end(ZanthLivenessState* state)
{
    if (state == NULL)
        return;
    mono_zanth_liveness_finalize(state);
    if (state->onWorldStarted != NULL)
        state->onWorldStarted();
    mono_zanth_liveness_free_struct(state);
}

ZANTH_EXPORT void mono_zanth_liveness_calculation_from_root(MonoObject* root, ZanthLivenessState* state)
{
    if (state == NULL)
        return;
    Reach(state, root);
    DrainPending(state);
}

// Static fields are read from the class's static storage only when the class's run-time record
// exists already: a class nobody has used holds no references, and nothing here may run a class
// constructor.
static void ReachStaticsOfClass(ZanthLivenessState* state, MonoDomain* domain, MonoClass* klass)
{
    if (mono_class_try_get_generic_container(klass) != NULL)
        return;
    MonoVTable* vtable = mono_class_try_get_vtable(domain, klass);
    if (vtable == NULL)
        return;
    const char* statics = mono_vtable_get_static_field_data(vtable);
    if (statics == NULL)
        return;
    void* iterator = NULL;
    MonoClassField* field;
    while ((field = mono_class_get_fields(klass, &iterator)) != NULL)
    {
        uint32_t flags = mono_field_get_flags(field);
        if (!(flags & kFieldAttributeStatic) || (flags & (kFieldAttributeLiteral | kFieldAttributeHasFieldRVA)))
            continue;
        int offset = mono_field_get_offset(field);
        if (offset < 0)
            continue; // thread and context statics live elsewhere
        MonoType* type = mono_field_get_type(field);
        if (mono_type_is_reference(type))
            Reach(state, *(MonoObject* const*)(statics + offset));
        else if (mono_type_get_type(type) == MONO_TYPE_VALUETYPE || mono_type_get_type(type) == MONO_TYPE_GENERICINST)
        {
            MonoClass* valueClass = mono_class_from_mono_type(type);
            if (valueClass != NULL && mono_class_is_valuetype(valueClass) && !ClassIsPlainValue(valueClass))
                ReachFields(state, valueClass, statics + offset, (int)sizeof(MonoObject), 0);
        }
    }
}

typedef struct
{
    ZanthLivenessState* state;
    MonoDomain* domain;
} StaticsWalk;

static void ReachStaticsOfAssembly(void* assembly, void* userData)
{
    StaticsWalk* walk = userData;
    MonoImage* image = mono_assembly_get_image((MonoAssembly*)assembly);
    if (image == NULL)
        return;
    int rows = mono_image_get_table_rows(image, MONO_TABLE_TYPEDEF);
    for (int row = 1; row <= rows; ++row)
    {
        MonoClass* klass = mono_class_get(image, MONO_TOKEN_TYPE_DEF | (uint32_t)row);
        if (klass != NULL)
            ReachStaticsOfClass(walk->state, walk->domain, klass);
    }
}

ZANTH_EXPORT void mono_zanth_liveness_calculation_from_statics(ZanthLivenessState* state)
{
    if (state == NULL)
        return;
    StaticsWalk walk = {state, mono_domain_get()};
    mono_assembly_foreach(ReachStaticsOfAssembly, &walk);
    DrainPending(state);
}

// ---------------------------------------------------------------------------------------------
// The runtime's allocations (linked with --wrap, see CMakeLists.txt)
//
// When an ask of the runtime's allocator is refused, the runtime words an error and then stops for
// good; without memory it cannot even word the error (the text needs the heap too), and no logger
// ever hears of it. A reserve of address space, made on the first ask and given back at the first
// refusal, leaves room for that text, so that the host's logger sees the error and ends the process.

#define ZANTH_RESERVE_BYTES ((size_t)4 << 20)

void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* memory, size_t size);

// 0 until made, MAP_FAILED when it could not be made or has been given back.
static void* g_ZanthReserve = 0;

static void ZanthKeepReserve(void)
{
    if (__atomic_load_n(&g_ZanthReserve, __ATOMIC_ACQUIRE) != 0)
        return;
    void* reserve = mmap(0, ZANTH_RESERVE_BYTES, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    void* none = 0;
    if (!__atomic_compare_exchange_n(&g_ZanthReserve, &none, reserve, 0, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE) &&
        reserve != MAP_FAILED)
        munmap(reserve, ZANTH_RESERVE_BYTES);
}

static void* ZanthAnswer(void* memory, size_t size)
{
    if (memory != 0 || size == 0)
    {
        ZanthKeepReserve();
        return memory;
    }
    void* reserve = __atomic_exchange_n(&g_ZanthReserve, MAP_FAILED, __ATOMIC_ACQ_REL);
    if (reserve != 0 && reserve != MAP_FAILED)
        munmap(reserve, ZANTH_RESERVE_BYTES);
    return 0;
}

void* __wrap_malloc(size_t size)
{
    return ZanthAnswer(__real_malloc(size), size);
}

void* __wrap_calloc(size_t count, size_t size)
{
    return ZanthAnswer(__real_calloc(count, size), count * size);
}

void* __wrap_realloc(void* memory, size_t size)
{
    return ZanthAnswer(__real_realloc(memory, size), size);
}
