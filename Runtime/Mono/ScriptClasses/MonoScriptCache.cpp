#include "Runtime/Mono/ScriptClasses/MonoScriptCache.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ClassRecord.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <vector>

using namespace MonoScriptCacheMessages;

namespace
{
struct ScriptMessageEntry
{
    const char* name;
    ScriptMessageCheck check;
};

ScriptingMethod CheckOnRenderImage(ScriptingMethod method, ScriptingClassPtr klass, Object* context);
ScriptingMethod CheckOnSerializeNetworkView(ScriptingMethod method, ScriptingClassPtr klass, Object* context);
ScriptingMethod CheckOnNetworkInstantiate(ScriptingMethod method, ScriptingClassPtr klass, Object* context);
ScriptingMethod CheckOnAudioFilterRead(ScriptingMethod method, ScriptingClassPtr klass, Object* context);

// MonoBehaviourMessageNames: 22 to 28 are named by the animator module when it registers.
constinit ScriptMessageEntry g_MessageNames[kScriptMessageNameCount] = {
    {"Update", nullptr},
    {"LateUpdate", nullptr},
    {"FixedUpdate", nullptr},
    {"Awake", nullptr},
    {"__internalAwake", nullptr},
    {"Start", nullptr},
    {"Main", nullptr},
    {"OnRenderObject", nullptr},
    {"OnEnable", nullptr},
    {"OnDisable", nullptr},
    {"OnDisableINTERNAL", nullptr},
    {"Start", nullptr},
    {"Main", nullptr},
    {"OnRenderImage", &CheckOnRenderImage},
    {"OnDrawGizmos", nullptr},
    {"OnGUI", nullptr},
    {"OnValidate", nullptr},
    {"OnSerializeNetworkView", &CheckOnSerializeNetworkView},
    {"OnNetworkInstantiate", &CheckOnNetworkInstantiate},
    {"OnDestroy", nullptr},
    {"OnAudioFilterRead", &CheckOnAudioFilterRead},
    {"OnDidApplyAnimationProperties", nullptr},
};

// Entries 5 and 6 leave a coroutine out silently; 11 and 12 take it.
constexpr int kStartIgnoringCoroutine = 5;
constexpr int kMainIgnoringCoroutine = 6;
constexpr int kStartAsCoroutine = 11;
constexpr int kMainAsCoroutine = 12;

constinit RPCMethodHook g_RPCMethodHook = nullptr;
// Set by every build of a serialization record, on whichever thread builds it (the loading thread's
// among them), and read where a cache is freed.
constinit std::atomic<ScriptSerializationRecordFreer> g_SerializationRecordFreer{nullptr};

int ManagerIdentifier()
{
    const ScriptClassRegistry* registry = GetScriptClassRegistry();
    return registry != nullptr ? registry->GetInstanceID() : 0;
}

void LogScriptError(const std::string& message, int line, Object* context)
{
    EmitLogMessage(message.c_str(), 0, kSourceFile, line, kErrorMode, context != nullptr ? context->GetInstanceID() : 0,
                   ManagerIdentifier(), 0);
}

const CommonScriptingClasses& CommonClasses()
{
    static constexpr CommonScriptingClasses kNone = {};
    const ScriptClassRegistry* registry = GetScriptClassRegistry();
    return registry != nullptr ? registry->m_CommonClasses : kNone;
}

ScriptingClassPtr ParameterClass(ScriptingMethod method, int index)
{
    ScriptingTypePtr type = ScriptingMethodGetParamType(method, index);
    return type != nullptr ? ScriptingTypeToClass(type) : nullptr;
}

bool IsSystemObject(ScriptingClassPtr klass)
{
    const CommonScriptingClasses& common = CommonClasses();
    return klass != nullptr && klass == common.systemObject;
}

ScriptingMethod Accept(bool accepted, ScriptingMethod method)
{
    return accepted ? method : ScriptingMethod();
}

ScriptingMethod CheckOnRenderImage(ScriptingMethod method, ScriptingClassPtr klass, Object* context)
{
    ScriptingClassPtr renderTexture = GetCoreManagedClasses().renderTexture;
    return Accept(CheckMethodSignature(method, klass, context, renderTexture, renderTexture), method);
}

ScriptingMethod CheckOnSerializeNetworkView(ScriptingMethod method, ScriptingClassPtr klass, Object* context)
{
    const CoreManagedClasses& core = GetCoreManagedClasses();
    if (ScriptingMethodParamCount(method) == 1)
        return Accept(CheckMethodSignature(method, klass, context, core.bitStream), method);
    return Accept(CheckMethodSignature(method, klass, context, core.bitStream, core.networkMessageInfo), method);
}

ScriptingMethod CheckOnNetworkInstantiate(ScriptingMethod method, ScriptingClassPtr klass, Object* context)
{
    return Accept(CheckMethodSignature(method, klass, context, GetCoreManagedClasses().networkMessageInfo), method);
}

ScriptingMethod CheckOnAudioFilterRead(ScriptingMethod method, ScriptingClassPtr klass, Object* context)
{
    const CommonScriptingClasses& common = CommonClasses();
    return Accept(CheckMethodSignature(method, klass, context, common.singleArray, common.int32), method);
}

// The methods of the class and of each base in turn, up to and including the engine's Object.
void CollectClassChainMethods(ScriptingClassPtr klass, std::vector<ScriptingMethod>& methods)
{
    ScriptingClassPtr engineObject = GetCoreManagedClasses().object;
    for (ScriptingClassPtr current = klass; current != nullptr; current = ScriptingClassGetParent(current))
    {
        ScriptingClassGetMethods(current, methods);
        if (current == engineObject)
            break;
    }
}

struct NameLess
{
    bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
};
typedef std::map<const char*, ScriptingMethod, NameLess> MethodsByName;

ScriptingMethod Lookup(const MethodsByName& byName, const char* name)
{
    MethodsByName::const_iterator found = byName.find(name);
    return found != byName.end() ? found->second : ScriptingMethod();
}

ScriptingMethod CheckFixedMessage(int index, ScriptingMethod method, ScriptingClassPtr klass, Object* context)
{
    const ScriptMessageEntry& entry = g_MessageNames[index];
    if (entry.check != nullptr)
        return entry.check(method, klass, context);
    const std::string className = ScriptingClassGetName(klass);
    if (ScriptingMethodParamCount(method) > 0)
    {
        LogScriptError("Script error (" + className + "): " + entry.name + "() can not take parameters.", kLineCannotTakeParameters,
                       context);
        return ScriptingMethod();
    }
    if (MethodReturnsIEnumerator(method, CommonClasses()))
    {
        if (index == kStartIgnoringCoroutine || index == kMainIgnoringCoroutine)
            return ScriptingMethod();
        if (index == kStartAsCoroutine || index == kMainAsCoroutine)
            return method;
        LogScriptError("Script error (" + className + "): " + entry.name + "() can not be a coroutine.", kLineCannotBeCoroutine,
                       context);
        return ScriptingMethod();
    }
    return method;
}

bool AcceptsMessageParameter(const MessageDescriptor& message, ScriptingClassPtr parameter)
{
    const CommonScriptingClasses& common = CommonClasses();
    const ClassRecord* type = message.parameterType;
    if (message.managedParameterTypeName != nullptr && common.engineImage != nullptr &&
        ScriptingClassFromName(common.engineImage, "ZanthEngine", message.managedParameterTypeName) == parameter)
        return true;
    if (IsSystemObject(parameter))
        return true;
    const ScriptClassRegistry* registry = GetScriptClassRegistry();
    if (type->classID > 99999 && registry != nullptr && FindNativeClassForManagedClass(*registry, parameter) == type)
        return true;
    if (type->classID <= 99999)
    {
        const ClassRecord* native = NativeTypeForManagedClass(parameter);
        if (native != nullptr && native->IsDerivedFrom(*type))
            return true;
    }
    return type->classID == kPseudoTypeIDMonoObject;
}

ScriptingMethod CheckTableMessage(const MessageDescriptor& message, ScriptingMethod method, ScriptingClassPtr klass,
                                  Object* context)
{
    if (strcmp(message.name, "OnLevelWasLoaded") == 0)
    {
        char text[1024];
        snprintf(text, sizeof(text), "%s was found on %s\n%s", message.name, ScriptingClassGetName(klass), kDeprecatedMessage);
        EmitLogMessage(text, 0, "", 0, kLogModeWarning, context != nullptr ? context->GetInstanceID() : 0, 0, 0);
    }
    const std::string prefix = std::string("Script error: ") + message.name + "\n";
    const int32_t count = ScriptingMethodParamCount(method);
    if (count >= 2)
    {
        LogScriptError(prefix + "The message must have 0 or 1 parameters.\nThe message will be ignored.", kLineZeroOrOneParameters,
                       context);
        return ScriptingMethod();
    }
    if (count == 0)
        return method;
    if (message.parameterType == nullptr)
    {
        LogScriptError(prefix + "The message may not have any parameters.\nThe message will be ignored.", kLineNoParameters,
                       context);
        return ScriptingMethod();
    }
    if (AcceptsMessageParameter(message, ParameterClass(method, 0)))
        return method;
    LogScriptError(prefix + "This message parameter has to be of type: " + message.parameterType->className +
                       "\nThe message will be ignored.",
                   kLineParameterType, context);
    return ScriptingMethod();
}

void BuildMessageMethodTable(MonoScriptCache& cache, Object* context)
{
    const MessageTable& table = GetMessageTable();
    const int messageCount = table.GetMessageCount();
    cache.methods.resize(kScriptMessageNameCount + messageCount, ScriptingMethod());

    std::vector<ScriptingMethod> methods;
    CollectClassChainMethods(cache.klass, methods);
    // From the last to the first: the most derived class wins, and within a class the first method.
    MethodsByName byName;
    for (size_t i = methods.size(); i-- > 0;)
    {
        if (!methods[i].isInstance)
            continue;
        byName[ScriptingMethodGetName(methods[i])] = methods[i];
    }

    for (int i = 0; i < kScriptMessageNameCount; ++i)
    {
        if (g_MessageNames[i].name == nullptr)
            continue;
        ScriptingMethod method = Lookup(byName, g_MessageNames[i].name);
        if (!method.IsNull())
            cache.methods[i] = CheckFixedMessage(i, method, cache.klass, context);
    }
    for (int m = 0; m < messageCount; ++m)
    {
        const MessageDescriptor message = table.GetMessage(m);
        if ((message.options & kMessageSendToScripts) == 0 || message.name == nullptr)
            continue;
        ScriptingMethod method = Lookup(byName, message.name);
        if (!method.IsNull())
            cache.methods[kScriptMessageNameCount + m] = CheckTableMessage(message, method, cache.klass, context);
    }
}

void RunRPCHook(const MonoScriptCache& cache)
{
    ScriptingClassPtr rpc = GetCoreManagedClasses().rpc;
    if (g_RPCMethodHook == nullptr || rpc == nullptr)
        return;
    std::vector<ScriptingMethod> methods;
    CollectClassChainMethods(cache.klass, methods);
    for (const ScriptingMethod& method : methods)
    {
        if (method.isInstance && ScriptingMethodHasAttribute(method, rpc))
            g_RPCMethodHook(ScriptingMethodGetName(method));
    }
}

int32_t DefaultExecutionOrder(ScriptingClassPtr klass)
{
    const ScriptingMethod method = GetCoreManagedClasses().attributeHelperEngine_GetDefaultExecutionOrderFor;
    if (method.IsNull())
        return 0;
    ManagedMethodCall call;
    call.Init(method);
    call.arguments.AddObject(ScriptingClassGetTypeObject(klass));
    ScriptingObjectPtr exception = nullptr;
    return call.InvokeInt(exception);
}

int32_t Classify(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return kScriptTypeMissing;
    if (ScriptingClassIsAbstract(klass))
        return kScriptTypeAbstract;
    if (ScriptingClassIsGeneric(klass) || ScriptingClassIsInflated(klass))
        return kScriptTypeGeneric;
    const CoreManagedClasses& core = GetCoreManagedClasses();
    if (core.monoBehaviour != nullptr && ScriptingClassIsSubclassOf(klass, core.monoBehaviour))
        return kScriptTypeMonoBehaviour;
    if (core.scriptableObject != nullptr && ScriptingClassIsSubclassOf(klass, core.scriptableObject))
        return kScriptTypeScriptableObject;
    return kScriptTypeNotDerived;
}

void FreeCache(MonoScriptCache* cache)
{
    const ScriptSerializationRecordFreer freer = g_SerializationRecordFreer.load(std::memory_order_acquire);
    if (cache->serializationRecord != nullptr && freer != nullptr)
        freer(cache->serializationRecord);
    cache->~MonoScriptCache();
    FreeWithLabel(cache, kMemScriptManager);
}
} // namespace

// --- The cache -----------------------------------------------------------------------------------

void MonoScriptCache::Retain()
{
    __atomic_add_fetch(&referenceCount, 1, __ATOMIC_ACQ_REL);
    SetScriptCacheForClass(mapKey, this);
}

void MonoScriptCache::Release()
{
    const int32_t before = __atomic_fetch_sub(&referenceCount, 1, __ATOMIC_ACQ_REL);
    if (before == 1)
    {
        FreeCache(this);
        return;
    }
    // The map's own reference: when it is the last one left, the entry goes and the cache with it.
    MonoScriptCache* recorded = FindScriptCacheForClass(mapKey);
    if (recorded == nullptr)
    {
        // No map holds the class (there is no script manager to keep one, or it forgot the class):
        // the reference the cache started with is nobody's, and the last holder's release frees it.
        if (before == 2)
            FreeCache(this);
        return;
    }
    if (recorded->GetReferenceCount() > 1)
        return;
    EraseScriptCacheForClass(mapKey);
    recorded->Release();
}

MonoScriptCache* GetOrCreateScriptCache(ScriptingClassPtr klass, bool isEditorScript, Object* context, int32_t executionOrder)
{
    (void)isEditorScript;
    if (MonoScriptCache* found = FindScriptCacheForClass(klass))
    {
        if (executionOrder != 0)
            found->executionOrder = executionOrder;
        return found;
    }
    void* storage = NewWithLabel(sizeof(MonoScriptCache), kMemScriptManager, alignof(MonoScriptCache), __FILE__, __LINE__);
    if (storage == nullptr)
        return nullptr;
    MonoScriptCache* cache = new (storage) MonoScriptCache{1, klass, dynamic_array<ScriptingMethod>(kMemDynamicArray),
                                                           kScriptTypeNotInitialized, klass, false, false, executionOrder,
                                                           nullptr};
    cache->scriptType = Classify(klass);
    if (cache->scriptType != kScriptTypeMonoBehaviour && cache->scriptType != kScriptTypeScriptableObject)
        return cache;

    BuildMessageMethodTable(*cache, context);
    RunRPCHook(*cache);
    if (cache->executionOrder == 0)
        cache->executionOrder = DefaultExecutionOrder(klass);
    const CoreManagedClasses& core = GetCoreManagedClasses();
    cache->isStateMachineBehaviour = core.stateMachineBehaviour != nullptr && ScriptingClassIsSubclassOf(klass, core.stateMachineBehaviour);
    cache->sharedBetweenAnimators = core.sharedBetweenAnimatorsAttribute != nullptr &&
                                    ScriptingClassHasAttribute(klass, core.sharedBetweenAnimatorsAttribute);
    return cache;
}

// --- Script types --------------------------------------------------------------------------------

std::string GetScriptTypeMessage(int32_t scriptType, const char* className)
{
    const char* format = nullptr;
    switch (scriptType)
    {
    case kScriptTypeNotInitialized: format = "The class named '%s' is not yet initialized!"; break;
    case kScriptTypeNotDerived: format = "The class named '%s' is not derived from MonoBehaviour or ScriptableObject!"; break;
    case kScriptTypeClassNotFound: format = "The class named '%s' does not exist!"; break;
    case kScriptTypeAbstract: format = "The class named '%s' is abstract. The script class can't be abstract!"; break;
    case kScriptTypeInterface: format = "The class named '%s' is an interface. The script can't be an interface!"; break;
    case kScriptTypeGeneric: format = "The class named '%s' is generic. Generic MonoBehaviours are not supported!"; break;
    case kScriptTypeMissing: return "The referenced script on this Behaviour is missing!";
    default: return std::string();
    }
    const char* name = className != nullptr && className[0] != '\0' ? className : "Unknown";
    char text[1024];
    snprintf(text, sizeof(text), format, name);
    return text;
}

bool IsValidScriptType(int32_t scriptType)
{
    return scriptType == kScriptTypeMonoBehaviour || scriptType == kScriptTypeScriptableObject ||
           scriptType == kScriptTypeEditorScriptableObject;
}

bool MethodReturnsIEnumerator(ScriptingMethod method, const CommonScriptingClasses& classes)
{
    ScriptingTypePtr returned = method.IsNull() ? nullptr : ScriptingMethodGetReturnType(method);
    return returned != nullptr && classes.iEnumerator != nullptr && ScriptingTypeToClass(returned) == classes.iEnumerator;
}

// --- Signatures ----------------------------------------------------------------------------------

bool CheckMethodSignature(ScriptingMethod method, ScriptingClassPtr klass, const ScriptingClassPtr* expected, int count,
                          Object* context)
{
    const std::string className = ScriptingClassGetName(klass);
    const std::string methodName = ScriptingMethodGetName(method);
    if (ScriptingMethodParamCount(method) != count)
    {
        char text[1024];
        snprintf(text, sizeof(text), "Script error (%s): %s.\nThe function must have exactly %i parameters.\n%s", className.c_str(),
                 methodName.c_str(), count, "The function will be ignored.");
        LogScriptError(text, kLineExactParameterCount, context);
        return false;
    }
    for (int i = 0; i < count; ++i)
    {
        ScriptingClassPtr parameter = ParameterClass(method, i);
        if (IsSystemObject(parameter) ||
            (parameter != nullptr && expected[i] != nullptr && ScriptingClassIsSubclassOf(expected[i], parameter)))
            continue;
        std::string text = "Script error(" + className + "): " + methodName + ".\nThe function parameters have to be of type: ";
        for (int k = 0; k < count; ++k)
        {
            if (k > 0)
                text += " and ";
            text += expected[k] != nullptr ? ScriptingClassGetName(expected[k]) : "";
        }
        text += ".\nThe function will be ignored.";
        LogScriptError(text, kLineParameterTypes, context);
        return false;
    }
    return true;
}

bool CheckMethodSignature(ScriptingMethod method, ScriptingClassPtr klass, Object* context, ScriptingClassPtr first)
{
    const ScriptingClassPtr expected[] = {first};
    return CheckMethodSignature(method, klass, expected, 1, context);
}

bool CheckMethodSignature(ScriptingMethod method, ScriptingClassPtr klass, Object* context, ScriptingClassPtr first,
                          ScriptingClassPtr second)
{
    const ScriptingClassPtr expected[] = {first, second};
    return CheckMethodSignature(method, klass, expected, 2, context);
}

// --- Registrations -------------------------------------------------------------------------------

bool RegisterScriptMessageMethod(int index, ScriptMessageCheck check, const char* name)
{
    if (index < 0 || index >= kScriptMessageNameCount || check == nullptr || name == nullptr)
        return false;
    g_MessageNames[index] = ScriptMessageEntry{name, check};
    return true;
}

const char* GetScriptMessageName(int index)
{
    return index >= 0 && index < kScriptMessageNameCount ? g_MessageNames[index].name : nullptr;
}

void SetRPCMethodHook(RPCMethodHook hook)
{
    g_RPCMethodHook = hook;
}

void SetScriptSerializationRecordFreer(ScriptSerializationRecordFreer freer)
{
    g_SerializationRecordFreer.store(freer, std::memory_order_release);
}
