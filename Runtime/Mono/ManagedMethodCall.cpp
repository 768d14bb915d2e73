#include "Runtime/Mono/ManagedMethodCall.h"

#include "Runtime/Logging/Log.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingMessages.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr const char* kNullMethodMessage = "Failed to call function because it was null";
constexpr const char* kInstanceWithoutTargetFormat = "Failed to call instance function %s because the no object was provided";
constexpr const char* kStaticWithTargetFormat = "Failed to call static function %s because an object was provided";
constexpr const char* kStaticNotFoundFormat = "Couldn't call method %s in class %s because it wasn't found.";
constexpr const char* kClassOrMethodNotFoundFormat = "Couldn't call method %s because the class %s or method couldn't be found.";
constexpr const char* kClassNotFoundFormat = "Couldn't call method %s because the class %s couldn't be found.";
constexpr const char* kTooManyArgumentsMessage = "A managed call takes at most 12 arguments; the argument was not added.";
constexpr const char* kEngineNamespaces[] = {"ZanthEngine", "ZanthEditor", "ZanthEditorInternal"};

void LogCallError(const char* message, int32_t contextInstanceID, uint32_t mode = kLogModeError)
{
    EmitLogMessage(message, 0, "", 0, mode, contextInstanceID, 0, 0);
}

template<class T>
void StoreValue(uint64_t& slot, T value)
{
    static_assert(sizeof(T) <= sizeof(uint64_t), "values fit a slot");
    memcpy(&slot, &value, sizeof(T));
}

template<class T>
T LoadValue(const uint64_t& slot)
{
    T value;
    memcpy(&value, &slot, sizeof(T));
    return value;
}

uint64_t JoinWords(uint32_t low, uint32_t high)
{
    return static_cast<uint64_t>(high) << 32 | low;
}

struct ImageClassSearch
{
    const char* classNamespace;
    const char* className;
    MonoClass* found;
};

void SearchAssemblyForClass(MonoAssembly* assembly, void* userData)
{
    ImageClassSearch* search = static_cast<ImageClassSearch*>(userData);
    if (search->found != nullptr)
        return;
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    MonoImage* image = runtime.mono_assembly_get_image(assembly);
    if (image != nullptr && image != runtime.mono_get_corlib())
        search->found = runtime.mono_class_from_name(image, search->classNamespace, search->className);
}

MonoClass* FindClassInCoreAssemblies(const char* classNamespace, const char* className)
{
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    MonoClass* klass = runtime.mono_class_from_name(runtime.mono_get_corlib(), classNamespace, className);
    if (klass != nullptr)
        return klass;
    ImageClassSearch search = {classNamespace, className, nullptr};
    runtime.mono_assembly_foreach(SearchAssemblyForClass, &search);
    return search.found;
}

// The runtime refuses class and method lookups on a thread it does not know (it ends the process),
// so the thread is checked before the lookup.
bool CallingThreadIsAttached()
{
    if (GetMonoRuntimeFunctions().mono_thread_current() != nullptr)
        return true;
    LogCallError(ScriptingMessages::kThreadNotAttached, 0, ScriptingMessages::kLogModeErrorWithoutStackTrace);
    return false;
}

ScriptingObjectPtr InvokeStatic(MonoMethod* method, void** arguments, ScriptingObjectPtr& exception)
{
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    exception = nullptr;
    ScriptingObjectPtr result = runtime.mono_runtime_invoke(method, nullptr, arguments, &exception);
    if (exception != nullptr)
    {
        LogManagedException(exception, 0, nullptr);
        return nullptr;
    }
    return result;
}

ScriptingObjectPtr ReportNotFound(const char* format, const char* methodName, const char* className)
{
    char message[kScriptingExceptionMessageBytes];
    snprintf(message, sizeof(message), format, methodName, className);
    LogCallError(message, 0);
    return nullptr;
}
} // namespace

// --- Arguments -----------------------------------------------------------------------------------

bool ManagedArgumentList::Reserve(ManagedArgumentKind kind)
{
    if (m_Count >= kMaxArguments)
    {
        LogCallError(kTooManyArgumentsMessage, 0);
        return false;
    }
    m_Kinds[m_Count] = kind;
    return true;
}

void ManagedArgumentList::AddBoolean(bool value)
{
    if (!Reserve(kManagedArgumentBoolean))
        return;
    m_Values[m_Count] = 0;
    StoreValue<uint8_t>(m_Values[m_Count], value ? 1 : 0);
    m_ArgumentPointers[m_Count] = &m_Values[m_Count];
    ++m_Count;
}

void ManagedArgumentList::AddInt(int32_t value)
{
    if (!Reserve(kManagedArgumentInt))
        return;
    StoreValue(m_Values[m_Count], value);
    m_ArgumentPointers[m_Count] = &m_Values[m_Count];
    ++m_Count;
}

void ManagedArgumentList::AddFloat(float value)
{
    if (!Reserve(kManagedArgumentFloat))
        return;
    StoreValue(m_Values[m_Count], value);
    m_ArgumentPointers[m_Count] = &m_Values[m_Count];
    ++m_Count;
}

void ManagedArgumentList::AddDouble(double value)
{
    if (!Reserve(kManagedArgumentDouble))
        return;
    StoreValue(m_Values[m_Count], value);
    m_ArgumentPointers[m_Count] = &m_Values[m_Count];
    ++m_Count;
}

void ManagedArgumentList::AddString(const char* text)
{
    if (!Reserve(kManagedArgumentString))
        return;
    m_ArgumentPointers[m_Count] = ScriptingStringNew(text);
    ++m_Count;
}

void ManagedArgumentList::AddManagedString(ScriptingStringPtr string)
{
    if (!Reserve(kManagedArgumentString))
        return;
    m_ArgumentPointers[m_Count] = string;
    ++m_Count;
}

void ManagedArgumentList::AddObject(ScriptingObjectPtr object)
{
    if (!Reserve(kManagedArgumentObject))
        return;
    m_ArgumentPointers[m_Count] = object;
    ++m_Count;
}

void ManagedArgumentList::AddPointer(void* address)
{
    if (!Reserve(kManagedArgumentPointer))
        return;
    m_ArgumentPointers[m_Count] = address;
    ++m_Count;
}

void ManagedArgumentList::AddManagedObject(ScriptingObjectPtr object)
{
    if (!Reserve(kManagedArgumentManagedObject))
        return;
    m_ArgumentPointers[m_Count] = object;
    ++m_Count;
}

void ManagedArgumentList::AddEnum(int32_t value)
{
    if (!Reserve(kManagedArgumentEnum))
        return;
    StoreValue(m_Values[m_Count], value);
    m_ArgumentPointers[m_Count] = &m_Values[m_Count];
    ++m_Count;
}

void ManagedArgumentList::AddInt64(uint32_t low, uint32_t high)
{
    if (!Reserve(kManagedArgumentInt64))
        return;
    m_Values[m_Count] = JoinWords(low, high);
    m_ArgumentPointers[m_Count] = &m_Values[m_Count];
    ++m_Count;
}

void ManagedArgumentList::AddPointerSized(uintptr_t value)
{
    if (!Reserve(kManagedArgumentPointerSized))
        return;
    StoreValue(m_Values[m_Count], value);
    m_ArgumentPointers[m_Count] = &m_Values[m_Count];
    ++m_Count;
}

void ManagedArgumentList::AddUInt64(uint32_t low, uint32_t high)
{
    if (!Reserve(kManagedArgumentUInt64))
        return;
    m_Values[m_Count] = JoinWords(low, high);
    m_ArgumentPointers[m_Count] = &m_Values[m_Count];
    ++m_Count;
}

void ManagedArgumentList::AddOutArgument(ScriptingObjectPtr* slot)
{
    if (!Reserve(kManagedArgumentOut))
        return;
    m_ArgumentPointers[m_Count] = slot;
    ++m_Count;
}

void ManagedArgumentList::AddNull()
{
    if (!Reserve(kManagedArgumentNull))
        return;
    m_ArgumentPointers[m_Count] = nullptr;
    ++m_Count;
}

bool ManagedArgumentList::GetBoolean(int index) const
{
    return LoadValue<uint8_t>(m_Values[index]) == 1;
}

int32_t ManagedArgumentList::GetInt(int index) const
{
    return LoadValue<int32_t>(m_Values[index]);
}

uint64_t ManagedArgumentList::GetInt64(int index) const
{
    return m_Values[index];
}

float ManagedArgumentList::GetFloat(int index) const
{
    return LoadValue<float>(m_Values[index]);
}

double ManagedArgumentList::GetDouble(int index) const
{
    return LoadValue<double>(m_Values[index]);
}

bool ManagedArgumentList::MatchesMethod(ScriptingMethod method) const
{
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    MonoMethodSignature* signature = runtime.mono_method_signature(method.method);
    if (signature == nullptr || runtime.mono_signature_get_param_count(signature) != static_cast<uint32_t>(m_Count))
        return false;
    void* iterator = nullptr;
    for (int i = 0; i < m_Count; ++i)
    {
        MonoType* parameter = runtime.mono_signature_get_params(signature, &iterator);
        if (m_Kinds[i] != kManagedArgumentObject || m_ArgumentPointers[i] == nullptr)
            continue;
        MonoClass* given = runtime.mono_object_get_class(static_cast<ScriptingObjectPtr>(m_ArgumentPointers[i]));
        MonoClass* expected = runtime.mono_class_from_mono_type(parameter);
        if (given != expected && runtime.mono_class_is_subclass_of(given, expected, 0) == 0)
            return false;
    }
    return true;
}

void ManagedArgumentList::TruncateToParameterCount(ScriptingMethod method)
{
    const int32_t declared = ScriptingMethodParamCount(method);
    if (declared < m_Count)
        m_Count = declared;
}

// --- Calls ---------------------------------------------------------------------------------------

void ManagedMethodCall::InitEmpty()
{
    Init(ScriptingMethod());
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

void ManagedMethodCall::InitWithTarget(ScriptingObjectPtr object, ScriptingMethod calledMethod)
{
    Init(calledMethod);
    target = object;
}

void ManagedMethodCall::InitWithRawTarget(void* raw, ScriptingMethod calledMethod)
{
    Init(calledMethod);
    rawTarget = raw;
}

void ManagedMethodCall::InitByName(ScriptingObjectPtr object, const char* methodName)
{
    InitWithTarget(object, ScriptingFindMethod(ScriptingObjectGetClass(object), methodName, -1));
}

void ManagedMethodCall::InitByFullName(const char* assemblyName, const char* classNamespace, const char* className,
                                       const char* methodName)
{
    Init(ScriptingFindMethodByFullName(assemblyName, classNamespace, className, methodName));
}

void ManagedMethodCall::InitByClassAndName(ScriptingClassPtr klass, const char* methodName)
{
    Init(ScriptingFindMethod(klass, methodName, -1));
}

void ManagedMethodCall::InitFromMethod(ScriptingMethodPtr runtimeMethod)
{
    Init(ScriptingMethodFromRuntimeMethod(runtimeMethod));
}

void ManagedMethodCall::ResetCallState()
{
    method = ScriptingMethod();
    target = nullptr;
    rawTarget = nullptr;
    contextInstanceID = 0;
    logException = true;
}

ScriptingObjectPtr ManagedMethodCall::Invoke(ScriptingObjectPtr& exception)
{
    exception = nullptr;
    void* object = target != nullptr ? static_cast<void*>(target) : rawTarget;
    ScriptingObjectPtr result =
        GetMonoRuntimeFunctions().mono_runtime_invoke(method.method, object, arguments.GetArgumentPointers(), &exception);
    if (exception != nullptr)
    {
        if (logException)
            LogManagedException(exception, contextInstanceID, nullptr);
        return nullptr;
    }
    return result;
}

bool ManagedMethodCall::InvokeBoolean(ScriptingObjectPtr& exception)
{
    ScriptingObjectPtr result = Invoke(exception);
    return result != nullptr && *static_cast<const uint8_t*>(ScriptingObjectUnbox(result)) != 0;
}

int32_t ManagedMethodCall::InvokeInt(ScriptingObjectPtr& exception)
{
    ScriptingObjectPtr result = Invoke(exception);
    if (result == nullptr)
        return 0;
    int32_t value = 0;
    memcpy(&value, ScriptingObjectUnbox(result), sizeof(value));
    return value;
}

ScriptingObjectPtr ManagedMethodCall::InvokeChecked(ScriptingObjectPtr* exception)
{
    ScriptingObjectPtr local = nullptr;
    ScriptingObjectPtr& slot = exception != nullptr ? *exception : local;
    if (!Check())
    {
        slot = nullptr;
        return nullptr;
    }
    return Invoke(slot);
}

bool ManagedMethodCall::Check() const
{
    if (method.IsNull())
    {
        LogCallError(kNullMethodMessage, contextInstanceID);
        return false;
    }
    if (!arguments.MatchesMethod(method))
        return false;
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    const bool isInstance = runtime.mono_signature_is_instance(runtime.mono_method_signature(method.method)) != 0;
    const char* format = nullptr;
    if (isInstance && target == nullptr)
        format = kInstanceWithoutTargetFormat;
    else if (!isInstance && target != nullptr)
        format = kStaticWithTargetFormat;
    if (format == nullptr)
        return true;
    char message[kScriptingExceptionMessageBytes];
    snprintf(message, sizeof(message), format, runtime.mono_method_get_name(method.method));
    LogCallError(message, contextInstanceID);
    return false;
}

// --- Static calls by name ------------------------------------------------------------------------

ScriptingMethodPtr FindMethodInCoreAssemblies(const char* classNamespace, const char* className, const char* methodName)
{
    MonoClass* klass = FindClassInCoreAssemblies(classNamespace, className);
    return klass != nullptr ? GetMonoRuntimeFunctions().mono_class_get_method_from_name(klass, methodName, -1) : nullptr;
}

ScriptingMethodPtr FindEngineMethod(const char* className, const char* methodName)
{
    for (const char* space : kEngineNamespaces)
    {
        MonoClass* klass = FindClassInCoreAssemblies(space, className);
        if (klass != nullptr)
            return GetMonoRuntimeFunctions().mono_class_get_method_from_name(klass, methodName, -1);
    }
    return nullptr;
}

ScriptingObjectPtr CallStaticMethod(ScriptingClassPtr klass, const char* methodName, void** arguments)
{
    ScriptingObjectPtr exception = nullptr;
    return CallStaticMethod(klass, methodName, arguments, exception);
}

ScriptingObjectPtr CallStaticMethod(ScriptingClassPtr klass, const char* methodName, void** arguments,
                                    ScriptingObjectPtr& exception)
{
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    exception = nullptr;
    if (!CallingThreadIsAttached())
        return nullptr;
    MonoMethod* method = runtime.mono_class_get_method_from_name(klass, methodName, -1);
    if (method == nullptr)
        return ReportNotFound(kStaticNotFoundFormat, methodName, runtime.mono_class_get_name(klass));
    return InvokeStatic(method, arguments, exception);
}

ScriptingObjectPtr CallEngineStaticMethod(const char* className, const char* methodName, void** arguments)
{
    ScriptingObjectPtr exception = nullptr;
    return CallEngineStaticMethod(className, methodName, arguments, exception);
}

ScriptingObjectPtr CallEngineStaticMethod(const char* className, const char* methodName, void** arguments,
                                          ScriptingObjectPtr& exception)
{
    exception = nullptr;
    if (!CallingThreadIsAttached())
        return nullptr;
    MonoMethod* method = FindEngineMethod(className, methodName);
    if (method == nullptr)
        return ReportNotFound(kClassOrMethodNotFoundFormat, methodName, className);
    return InvokeStatic(method, arguments, exception);
}

ScriptingObjectPtr CallStaticMethodByName(const char* className, const char* classNamespace, const char* methodName,
                                          void** arguments)
{
    if (!CallingThreadIsAttached())
        return nullptr;
    MonoMethod* method = FindMethodInCoreAssemblies(classNamespace, className, methodName);
    if (method == nullptr)
        return ReportNotFound(kClassOrMethodNotFoundFormat, methodName, className);
    ScriptingObjectPtr exception = nullptr;
    return InvokeStatic(method, arguments, exception);
}

ScriptingObjectPtr CallStaticMethodByName(const char* className, const char* classNamespace, const char* methodName,
                                          void** arguments, ScriptingObjectPtr& exception)
{
    exception = nullptr;
    if (!CallingThreadIsAttached())
        return nullptr;
    MonoMethod* method = FindMethodInCoreAssemblies(classNamespace, className, methodName);
    if (method == nullptr)
        return ReportNotFound(kClassNotFoundFormat, methodName, className);
    return InvokeStatic(method, arguments, exception);
}
