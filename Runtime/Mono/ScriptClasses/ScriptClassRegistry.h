#pragma once
// What the scripting layer finds again after every domain load (or reload) of the game's
// assemblies: the core library's common classes, the table from native class to managed class, the
// sorted table from managed class to native class record, and the map from managed class to its
// shared script cache. `ScriptClassRegistry` holds them: the base class of the MonoManager, which
// lives in global manager slot 5. Beside it, the init and cleanup callback lists through which
// modules rebuild and clear their own cached managed classes around a domain load, and the
// lookups of managed classes and methods by assembly, namespace and name that those modules use.
//
// Main thread: the domain load and reload fill and clear everything here; the class-to-cache map is
// used by whichever thread resolves scripts. Nothing here is locked.

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Utilities/LabelledString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <functional>
#include <map>

struct ClassRecord;
class MonoScriptCache;

// The core library's classes and methods, all zero before the first domain load and after every
// cleanup; 31 words. Every class comes from "mscorlib.dll" except the engine image.
struct CommonScriptingClasses
{
    // The image of the engine assembly's ZanthEngine.Object.
    ScriptingImagePtr engineImage;
    ScriptingClassPtr enumClass;
    ScriptingClassPtr iEnumerator;
    ScriptingClassPtr systemObject;
    ScriptingClassPtr intPtr;
    ScriptingClassPtr uInt16;
    ScriptingClassPtr uInt32;
    ScriptingClassPtr uInt64;
    ScriptingClassPtr int16;
    ScriptingClassPtr int32;
    ScriptingClassPtr int64;
    ScriptingClassPtr boolean;
    ScriptingClassPtr multicastDelegate;
    ScriptingClassPtr hashtable;
    ScriptingClassPtr arrayList;
    ScriptingClassPtr dateTime;
    ScriptingClassPtr iDictionary;
    ScriptingClassPtr iList;
    ScriptingClassPtr sByte;
    ScriptingClassPtr byte;
    ScriptingClassPtr character;
    ScriptingClassPtr string;
    ScriptingClassPtr single;
    // Single[] of rank 1.
    ScriptingClassPtr singleArray;
    ScriptingClassPtr doubleClass;
    // IEnumerator.MoveNext, IEnumerator.get_Current, IDisposable.Dispose.
    ScriptingMethod moveNext;
    ScriptingMethod getCurrent;
    ScriptingMethod dispose;
};

// One pair of the managed-to-native table.
struct ManagedToNativeClass
{
    ScriptingClassPtr managedClass;
    const ClassRecord* nativeClass;
};

class ScriptClassRegistry : public GlobalGameManager
{
public:
    // Empties every table, zeroes the common classes and stores the new object into slot 5.
    ScriptClassRegistry(MemoryLabel label, ObjectCreationMode mode);
    // Frees the tables; the caches the map points to are not released.
    ~ScriptClassRegistry() override;

    // The registry's one query of its own; the MonoManager keeps its false.
    virtual bool IsEditorRegistry() const { return false; }

    typedef std::map<ScriptingClassPtr, MonoScriptCache*, std::less<ScriptingClassPtr>,
                     StlAllocator<std::pair<ScriptingClassPtr const, MonoScriptCache*>, kMemScriptManager>>
        ScriptCacheMap;

    // The game's MonoScript objects: sorted ascending, no duplicates.
    dynamic_array<int32_t> m_Scripts;
    CommonScriptingClasses m_CommonClasses;
    // The managed class of each native class, by runtime type index; null where there is none.
    dynamic_array<ScriptingClassPtr> m_NativeTypeClasses;
    // One entry per live script cache.
    ScriptCacheMap m_ScriptCaches;
    // Sorted ascending by the managed class's address; no two pairs of one class.
    dynamic_array<ManagedToNativeClass> m_ManagedToNative;
};

// The registry in global manager slot 5, or null while no MonoManager exists.
ScriptClassRegistry* GetScriptClassRegistry();

// Callback lists of 64 entries each. Both functions must be non-null; a full list logs
// "Callback registration failed. Increase kMaxCallback." and does not take the entry (the other
// list still does when it has room).
typedef void (*ScriptingClassesCallback)();
void RegisterInitCleanupCallbacks(ScriptingClassesCallback init, ScriptingClassesCallback cleanup);
// The registered counts, for start-up diagnostics and tests.
int GetScriptingInitCallbackCount();
int GetScriptingCleanupCallbackCount();

// The init list, then the common classes are filled (missing ones logged and left null).
void SetupCommonScriptingClasses(CommonScriptingClasses& classes);
// The cleanup list, then the 31 words are zeroed.
void ClearCommonScriptingClasses(CommonScriptingClasses& classes);

// A class name may name a nested class: enclosing names first, joined with '/'. Null when any part
// is missing.
ScriptingClassPtr LookupManagedClass(const char* assemblyName, const char* classNamespace, const char* className);
// Logs "Unable to find type [%s]%s.%s" when the class is missing.
ScriptingClassPtr GetManagedClassChecked(const char* assemblyName, const char* classNamespace, const char* className);
// The method of the name with any parameter count; the null handle when class or method is missing.
ScriptingMethod LookupManagedMethod(const char* assemblyName, const char* classNamespace, const char* className,
                                    const char* methodName);
// Logs "Unable to find method %s in [%s]%s.%s" when the handle is null.
ScriptingMethod GetManagedMethodChecked(const char* assemblyName, const char* classNamespace, const char* className,
                                        const char* methodName);
// The class of that name in "ZanthEngine.dll", in the first of the engine's namespaces that has it.
ScriptingClassPtr FindEngineManagedClassByName(const char* name);

// Rebuilds the native type class table and the managed-to-native table for the loaded assemblies;
// each native class's own managed class gets its record as user data.
void RebuildScriptClassTables(ScriptClassRegistry& registry);
// Binary search of the managed-to-native table; null when the class has no pair.
const ClassRecord* FindNativeClassForManagedClass(const ScriptClassRegistry& registry, ScriptingClassPtr klass);

// The class-to-cache map of the registry in slot 5; nothing happens without one.
MonoScriptCache* FindScriptCacheForClass(ScriptingClassPtr klass);
// Inserts or overwrites the entry of the key.
void SetScriptCacheForClass(ScriptingClassPtr key, MonoScriptCache* cache);
void EraseScriptCacheForClass(ScriptingClassPtr key);

// Texts the lookups log, kept together.
namespace ScriptClassRegistryMessages
{
constexpr const char* kUnableToFindTypeFormat = "Unable to find type [%s]%s.%s";
constexpr const char* kUnableToFindMethodFormat = "Unable to find method %s in [%s]%s.%s";
constexpr const char* kCallbackRegistrationFailed = "Callback registration failed. Increase kMaxCallback.";
constexpr const char* kCoreLibraryAssembly = "mscorlib.dll";
constexpr const char* kEngineAssembly = "ZanthEngine.dll";
// The mode of the callback-list error.
constexpr uint32_t kCallbackRegistrationFailedMode = 0x11;
}
