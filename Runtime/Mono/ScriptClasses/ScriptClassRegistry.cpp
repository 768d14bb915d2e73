#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"

#include "Runtime/BaseClasses/ClassRecord.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace ScriptClassRegistryMessages;

namespace
{
// The namespaces FindEngineManagedClassByName tries, in order.
constexpr const char* kEngineNamespaces[] = {
    "ZanthEngine", "ZanthEngine.Audio", "ZanthEngine.Experimental.Director", "ZanthEngine.AI", "ZanthEngine.Profiling",
    "ZanthEngine.VR",
};

// One entry of a callback list; entries made here never carry user data.
struct ScriptingClassesCallbackEntry
{
    ScriptingClassesCallback function;
    void* userData;
    bool hasUserData;
};
enum { kMaxCallback = 64 };
struct ScriptingClassesCallbackList
{
    ScriptingClassesCallbackEntry entries[kMaxCallback];
    int count;
};
constinit ScriptingClassesCallbackList g_InitCallbacks = {};
constinit ScriptingClassesCallbackList g_CleanupCallbacks = {};

void Append(ScriptingClassesCallbackList& list, ScriptingClassesCallback function)
{
    if (list.count >= kMaxCallback)
    {
        EmitLogMessage(kCallbackRegistrationFailed, 0, "", 0, kCallbackRegistrationFailedMode, 0, 0, 0);
        return;
    }
    list.entries[list.count++] = ScriptingClassesCallbackEntry{function, nullptr, false};
}

void Run(const ScriptingClassesCallbackList& list)
{
    for (int i = 0; i < list.count; ++i)
    {
        const ScriptingClassesCallbackEntry& entry = list.entries[i];
        if (entry.hasUserData)
            reinterpret_cast<void (*)(void*)>(entry.function)(entry.userData);
        else
            entry.function();
    }
}

void LogError(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
}

void LogMissingType(const char* assemblyName, const char* classNamespace, const char* className)
{
    char message[1024];
    snprintf(message, sizeof(message), kUnableToFindTypeFormat, assemblyName, classNamespace, className);
    LogError(message);
}

void LogMissingMethod(const char* methodName, const char* assemblyName, const char* classNamespace, const char* className)
{
    char message[1024];
    snprintf(message, sizeof(message), kUnableToFindMethodFormat, methodName, assemblyName, classNamespace, className);
    LogError(message);
}

ScriptingMethod InterfaceMethod(const char* classNamespace, const char* className, const char* methodName)
{
    ScriptingClassPtr klass = LookupManagedClass(kCoreLibraryAssembly, classNamespace, className);
    ScriptingMethod method = klass != nullptr ? ScriptingClassFindMethod(klass, methodName) : ScriptingMethod();
    if (method.IsNull())
        LogMissingMethod(methodName, kCoreLibraryAssembly, classNamespace, className);
    return method;
}

// The managed class of an engine name when it derives from the engine's Object; else null.
ScriptingClassPtr EngineObjectClassNamed(const char* name, ScriptingClassPtr engineObject)
{
    ScriptingClassPtr klass = FindEngineManagedClassByName(name);
    return klass != nullptr && engineObject != nullptr && ScriptingClassIsSubclassOf(klass, engineObject) ? klass : nullptr;
}

bool ClassAddressLess(const ManagedToNativeClass& a, const ManagedToNativeClass& b)
{
    return reinterpret_cast<uintptr_t>(a.managedClass) < reinterpret_cast<uintptr_t>(b.managedClass);
}
} // namespace

// --- The registry --------------------------------------------------------------------------------

ScriptClassRegistry::ScriptClassRegistry(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Scripts(kMemScriptManager), m_CommonClasses(),
      m_NativeTypeClasses(kMemScriptManager), m_ManagedToNative(kMemScriptManager)
{
    SetGlobalManager(kMonoManagerSlot, this);
}

ScriptClassRegistry::~ScriptClassRegistry() = default;

ScriptClassRegistry* GetScriptClassRegistry()
{
    Object* manager = GetGlobalManagerOrNull(kMonoManagerSlot);
    return manager != nullptr && manager->IsDerivedFrom(g_MonoManagerClassRecord) ? static_cast<ScriptClassRegistry*>(manager)
                                                                                   : nullptr;
}

// --- Callback lists ------------------------------------------------------------------------------

void RegisterInitCleanupCallbacks(ScriptingClassesCallback init, ScriptingClassesCallback cleanup)
{
    if (init == nullptr || cleanup == nullptr)
        return;
    Append(g_InitCallbacks, init);
    Append(g_CleanupCallbacks, cleanup);
}

int GetScriptingInitCallbackCount()
{
    return g_InitCallbacks.count;
}

int GetScriptingCleanupCallbackCount()
{
    return g_CleanupCallbacks.count;
}

// --- Common classes ------------------------------------------------------------------------------

void SetupCommonScriptingClasses(CommonScriptingClasses& classes)
{
    Run(g_InitCallbacks);

    ScriptingClassPtr engineObject = GetCoreManagedClasses().object;
    classes.engineImage = engineObject != nullptr ? ScriptingClassGetImage(engineObject) : nullptr;

    struct Member
    {
        ScriptingClassPtr CommonScriptingClasses::*member;
        const char* classNamespace;
        const char* name;
    };
    static constexpr Member kMembers[] = {
        {&CommonScriptingClasses::iEnumerator, "System.Collections", "IEnumerator"},
        {&CommonScriptingClasses::systemObject, "System", "Object"},
        {&CommonScriptingClasses::intPtr, "System", "IntPtr"},
        {&CommonScriptingClasses::uInt16, "System", "UInt16"},
        {&CommonScriptingClasses::uInt32, "System", "UInt32"},
        {&CommonScriptingClasses::uInt64, "System", "UInt64"},
        {&CommonScriptingClasses::int16, "System", "Int16"},
        {&CommonScriptingClasses::int32, "System", "Int32"},
        {&CommonScriptingClasses::int64, "System", "Int64"},
        {&CommonScriptingClasses::boolean, "System", "Boolean"},
        {&CommonScriptingClasses::multicastDelegate, "System", "MulticastDelegate"},
        {&CommonScriptingClasses::hashtable, "System.Collections", "Hashtable"},
        {&CommonScriptingClasses::arrayList, "System.Collections", "ArrayList"},
        {&CommonScriptingClasses::dateTime, "System", "DateTime"},
        {&CommonScriptingClasses::iDictionary, "System.Collections", "IDictionary"},
        {&CommonScriptingClasses::iList, "System.Collections", "IList"},
        {&CommonScriptingClasses::sByte, "System", "SByte"},
        {&CommonScriptingClasses::byte, "System", "Byte"},
        {&CommonScriptingClasses::character, "System", "Char"},
        {&CommonScriptingClasses::string, "System", "String"},
        {&CommonScriptingClasses::single, "System", "Single"},
        {&CommonScriptingClasses::doubleClass, "System", "Double"},
    };
    for (const Member& member : kMembers)
        classes.*member.member = GetManagedClassChecked(kCoreLibraryAssembly, member.classNamespace, member.name);

    classes.moveNext = InterfaceMethod("System.Collections", "IEnumerator", "MoveNext");
    classes.getCurrent = InterfaceMethod("System.Collections", "IEnumerator", "get_Current");
    classes.dispose = InterfaceMethod("System", "IDisposable", "Dispose");

    classes.enumClass = GetMonoRuntimeFunctions().mono_get_enum_class();
    classes.singleArray = classes.single != nullptr ? ScriptingArrayClassGet(classes.single, 1) : nullptr;
}

void ClearCommonScriptingClasses(CommonScriptingClasses& classes)
{
    Run(g_CleanupCallbacks);
    classes = CommonScriptingClasses();
}

// --- Lookups -------------------------------------------------------------------------------------

ScriptingClassPtr LookupManagedClass(const char* assemblyName, const char* classNamespace, const char* className)
{
    if (className == nullptr || strchr(className, '/') == nullptr)
        return ScriptingFindClass(assemblyName, classNamespace, className);

    // The outer class by name, then each nested class among the nested types of the one before.
    const TempLabelledString path(className);
    size_t end = path.find('/');
    ScriptingClassPtr current = ScriptingFindClass(assemblyName, classNamespace, path.substr(0, end).c_str());
    std::vector<ScriptingClassPtr> nested;
    while (current != nullptr && end != TempLabelledString::npos)
    {
        const size_t begin = end + 1;
        end = path.find('/', begin);
        const TempLabelledString segment = path.substr(begin, end == TempLabelledString::npos ? TempLabelledString::npos : end - begin);
        nested.clear();
        ScriptingClassGetNestedTypes(current, nested);
        ScriptingClassPtr found = nullptr;
        for (ScriptingClassPtr candidate : nested)
        {
            if (strcmp(ScriptingClassGetName(candidate), segment.c_str()) == 0)
            {
                found = candidate;
                break;
            }
        }
        current = found;
    }
    return current;
}

ScriptingClassPtr GetManagedClassChecked(const char* assemblyName, const char* classNamespace, const char* className)
{
    ScriptingClassPtr klass = LookupManagedClass(assemblyName, classNamespace, className);
    if (klass == nullptr)
        LogMissingType(assemblyName, classNamespace, className);
    return klass;
}

ScriptingMethod LookupManagedMethod(const char* assemblyName, const char* classNamespace, const char* className,
                                    const char* methodName)
{
    ScriptingClassPtr klass = LookupManagedClass(assemblyName, classNamespace, className);
    return klass != nullptr ? ScriptingClassFindMethod(klass, methodName) : ScriptingMethod();
}

ScriptingMethod GetManagedMethodChecked(const char* assemblyName, const char* classNamespace, const char* className,
                                        const char* methodName)
{
    ScriptingMethod method = LookupManagedMethod(assemblyName, classNamespace, className, methodName);
    if (method.IsNull())
        LogMissingMethod(methodName, assemblyName, classNamespace, className);
    return method;
}

ScriptingClassPtr FindEngineManagedClassByName(const char* name)
{
    for (const char* classNamespace : kEngineNamespaces)
    {
        if (ScriptingClassPtr klass = ScriptingFindClass(kEngineAssembly, classNamespace, name))
            return klass;
    }
    return nullptr;
}

// --- Class tables --------------------------------------------------------------------------------

void RebuildScriptClassTables(ScriptClassRegistry& registry)
{
    dynamic_array<const ClassRecord*> records(kMemTempAlloc);
    CollectDerivedClasses(&g_ObjectClassRecord, records, false);

    TypeRegistry* types = GetTypeRegistry();
    const uint32_t typeCount = types != nullptr ? types->GetRuntimeTypeTable().count : 0;
    registry.m_NativeTypeClasses.clear();
    registry.m_NativeTypeClasses.resize(typeCount, nullptr);
    registry.m_ManagedToNative.clear();

    ScriptingClassPtr engineObject = ScriptingFindClass(kEngineAssembly, "ZanthEngine", "Object");
    for (const ClassRecord* record : records)
    {
        ScriptingClassPtr mapped = nullptr;
        for (const ClassRecord* base = record; base != nullptr; base = base->base)
        {
            mapped = EngineObjectClassNamed(base->className, engineObject);
            if (mapped != nullptr || base == &g_ObjectClassRecord)
                break;
        }
        if (record->runtimeTypeIndex < typeCount)
            registry.m_NativeTypeClasses[record->runtimeTypeIndex] = mapped;

        if (ScriptingClassPtr own = EngineObjectClassNamed(record->className, engineObject))
        {
            registry.m_ManagedToNative.push_back(ManagedToNativeClass{own, record});
            ScriptingClassSetUserData(own, const_cast<ClassRecord*>(record));
        }
    }

    if (ScriptingClassPtr collision = FindEngineManagedClassByName("Collision"))
        registry.m_ManagedToNative.push_back(ManagedToNativeClass{collision, &g_CollisionClassRecord});
    if (ScriptingClassPtr collision2D = FindEngineManagedClassByName("Collision2D"))
        registry.m_ManagedToNative.push_back(ManagedToNativeClass{collision2D, &g_Collision2DClassRecord});
    const CommonScriptingClasses& common = registry.m_CommonClasses;
    if (common.boolean != nullptr)
        registry.m_ManagedToNative.push_back(ManagedToNativeClass{common.boolean, &g_BoolClassRecord});
    if (common.int32 != nullptr)
        registry.m_ManagedToNative.push_back(ManagedToNativeClass{common.int32, &g_IntClassRecord});
    if (common.single != nullptr)
        registry.m_ManagedToNative.push_back(ManagedToNativeClass{common.single, &g_FloatClassRecord});

    dynamic_array<ManagedToNativeClass>& pairs = registry.m_ManagedToNative;
    std::stable_sort(pairs.begin(), pairs.end(), ClassAddressLess);
    ManagedToNativeClass* kept = std::unique(pairs.begin(), pairs.end(), [](const ManagedToNativeClass& a, const ManagedToNativeClass& b) {
        return a.managedClass == b.managedClass;
    });
    pairs.resize(static_cast<size_t>(kept - pairs.begin()));
}

const ClassRecord* FindNativeClassForManagedClass(const ScriptClassRegistry& registry, ScriptingClassPtr klass)
{
    const dynamic_array<ManagedToNativeClass>& pairs = registry.m_ManagedToNative;
    const ManagedToNativeClass probe = {klass, nullptr};
    const ManagedToNativeClass* found = std::lower_bound(pairs.begin(), pairs.end(), probe, ClassAddressLess);
    return found != pairs.end() && found->managedClass == klass ? found->nativeClass : nullptr;
}

// --- Class-to-cache map --------------------------------------------------------------------------

MonoScriptCache* FindScriptCacheForClass(ScriptingClassPtr klass)
{
    ScriptClassRegistry* registry = GetScriptClassRegistry();
    if (registry == nullptr)
        return nullptr;
    ScriptClassRegistry::ScriptCacheMap::const_iterator found = registry->m_ScriptCaches.find(klass);
    return found != registry->m_ScriptCaches.end() ? found->second : nullptr;
}

void SetScriptCacheForClass(ScriptingClassPtr key, MonoScriptCache* cache)
{
    if (ScriptClassRegistry* registry = GetScriptClassRegistry())
        registry->m_ScriptCaches[key] = cache;
}

void EraseScriptCacheForClass(ScriptingClassPtr key)
{
    if (ScriptClassRegistry* registry = GetScriptClassRegistry())
        registry->m_ScriptCaches.erase(key);
}
