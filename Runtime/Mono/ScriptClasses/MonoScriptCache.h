#pragma once
// MonoScriptCache: the record every MonoScript and every script behaviour of one managed class
// shares. It classifies the class (the script type), holds its table of message methods (29 fixed
// message names, then one entry per message of the message table that scripts may implement), the
// execution order, two flags of the animator and the slot of managed object serialization's class
// record. Caches are found by class through the scripting manager's class-to-cache map and live as
// long as something holds them: the map's own reference keeps a cache while any holder has it, and
// the last holder's release frees it. Building the table is where script authors learn, through the
// log, that a message method has the wrong signature.
//
// The reference count changes atomically; creation, the table and the map are used by the thread
// that resolves a script and are not locked.

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <string>

class Object;
struct CommonScriptingClasses;

// The script types; 0, 1 and 2 are usable.
enum ScriptType : int32_t
{
    kScriptTypeMonoBehaviour = 0,
    kScriptTypeScriptableObject = 1,
    kScriptTypeEditorScriptableObject = 2,
    kScriptTypeNotInitialized = -1,
    kScriptTypeNotDerived = -2,
    kScriptTypeClassNotFound = -3,
    kScriptTypeAbstract = -4,
    kScriptTypeInterface = -5,
    kScriptTypeGeneric = -6,
    kScriptTypeMissing = -7,
};

enum
{
    kScriptMessageNameCount = 29,
};

class MonoScriptCache
{
public:
    // Atomically one more holder; records the cache under its map key (insert or overwrite).
    void Retain();
    // One holder fewer; the last one frees the cache and its map entry.
    void Release();

    int32_t GetReferenceCount() const { return __atomic_load_n(&referenceCount, __ATOMIC_ACQUIRE); }
    // Entry i of the message table, the null handle outside it.
    ScriptingMethod GetMethod(int index) const
    {
        return index >= 0 && static_cast<size_t>(index) < methods.size() ? methods[index] : ScriptingMethod();
    }

    int32_t referenceCount;
    ScriptingClassPtr klass;
    dynamic_array<ScriptingMethod> methods;
    int32_t scriptType;
    ScriptingClassPtr mapKey;
    bool isStateMachineBehaviour;
    bool sharedBetweenAnimators;
    int32_t executionOrder;
    // Made and freed by managed object serialization.
    void* serializationRecord;
};

// The cache recorded for the class (its order replaced by a non-zero order), or a new one,
// classified and filled; a null class gives the shared cache of missing scripts (type -7). Not
// retained: the caller retains. Null only when no memory could be had.
MonoScriptCache* GetOrCreateScriptCache(ScriptingClassPtr klass, bool isEditorScript, Object* context, int32_t executionOrder);

// The text of an unusable script type ('%s' the class name, "Unknown" for an empty one); "" for any
// other value.
std::string GetScriptTypeMessage(int32_t scriptType, const char* className);
bool IsValidScriptType(int32_t scriptType);
// False when the method has no return type.
bool MethodReturnsIEnumerator(ScriptingMethod method, const CommonScriptingClasses& classes);

// True when the method takes exactly `count` parameters, each the expected class or a base or
// interface of it (System.Object takes anything); otherwise logs why against the context and false.
bool CheckMethodSignature(ScriptingMethod method, ScriptingClassPtr klass, const ScriptingClassPtr* expected, int count,
                          Object* context);
bool CheckMethodSignature(ScriptingMethod method, ScriptingClassPtr klass, Object* context, ScriptingClassPtr first);
bool CheckMethodSignature(ScriptingMethod method, ScriptingClassPtr klass, Object* context, ScriptingClassPtr first,
                          ScriptingClassPtr second);

// The check of a fixed message: the method to store, or the null handle to reject it.
typedef ScriptingMethod (*ScriptMessageCheck)(ScriptingMethod method, ScriptingClassPtr klass, Object* context);
// Names entry `index` (below 29) with its check; false for another index, a null name or a null
// check. Entries must be named before the first cache is built to take part.
bool RegisterScriptMessageMethod(int index, ScriptMessageCheck check, const char* name);
// The fixed name of entry index, or null.
const char* GetScriptMessageName(int index);

// The one receiver of RPC method names; null removes it.
typedef void (*RPCMethodHook)(const char* methodName);
void SetRPCMethodHook(RPCMethodHook hook);

// How managed object serialization frees the record it stored in a cache.
typedef void (*ScriptSerializationRecordFreer)(void* record);
void SetScriptSerializationRecordFreer(ScriptSerializationRecordFreer freer);

namespace MonoScriptCacheMessages
{
constexpr const char* kSourceFile = "Runtime/Mono/MonoScriptCache";
constexpr uint32_t kErrorMode = 0x804;
constexpr int kLineCannotTakeParameters = 472;
constexpr int kLineCannotBeCoroutine = 482;
constexpr int kLineZeroOrOneParameters = 180;
constexpr int kLineNoParameters = 193;
constexpr int kLineParameterType = 249;
constexpr int kLineExactParameterCount = 90;
constexpr int kLineParameterTypes = 119;
constexpr const char* kDeprecatedMessage = "This message has been deprecated and will be removed in a later version of Zanth";
}
