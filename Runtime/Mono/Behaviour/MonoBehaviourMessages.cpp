// Engine messages and direct method calls on script behaviours: the class-wide handler of the
// message table, the conversion of a message's value into the script method's argument, and the
// call of a script method with one optional argument that SendMessage, Invoke and the starts by
// name go through.
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptClasses/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Physics2D/Interface/Physics2DInterface.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

using namespace MonoBehaviourMessages;

namespace
{
// The runtime's element type codes of a parameter.
enum : int32_t
{
    kTypeBoolean = 0x02,
    kTypeInt32 = 0x08,
    kTypeSingle = 0x0c,
    kTypeDouble = 0x0d,
    kTypeString = 0x0e,
    kTypeValueType = 0x11,
    kTypeClass = 0x12,
    kTypeObject = 0x1c,
};

void LogErrorAgainst(const Object& context, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogErrorAgainst(const Object& context, const char* format, ...)
{
    char text[5120];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    EmitLogMessage(text, 0, "", 0, kLogModeError, context.GetInstanceID(), 0, 0);
}

// Truncation toward zero as the x86 conversion does it: NaN and values outside the int range give
// the "integer indefinite" value instead of undefined behaviour.
int32_t TruncateToInt32(double value)
{
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

int32_t ElementTypeOfClass(ScriptingClassPtr klass)
{
    return klass != nullptr ? ScriptingTypeGetType(ScriptingClassGetType(klass)) : 0;
}

// Storage for a converted number that the argument list points at until the call is made.
union ConvertedNumber
{
    int32_t asInt;
    float asFloat;
    double asDouble;
};

// Adds the argument for a one-parameter method, converting numbers; adds nothing when the value
// does not fit the parameter.
void AddConvertedArgument(ManagedMethodCall& call, ScriptingMethod method, ScriptingObjectPtr argument,
                          ConvertedNumber& converted)
{
    ScriptingTypePtr parameter = ScriptingMethodGetParamType(method, 0);
    const int32_t code = ScriptingTypeGetType(parameter);
    ScriptingClassPtr argumentClass = ScriptingObjectGetClass(argument);
    const int32_t argumentCode = ElementTypeOfClass(argumentClass);
    if (code >= kTypeBoolean && code <= kTypeDouble)
    {
        if (argumentCode == code)
        {
            call.arguments.AddPointer(ScriptingObjectUnbox(argument));
            return;
        }
        // Only boxed numbers have a value to read: a string or any other object meant for the
        // managed call by name must not be unboxed.
        if (argumentCode != kTypeInt32 && argumentCode != kTypeSingle && argumentCode != kTypeDouble)
            return;
        const void* value = ScriptingObjectUnbox(argument);
        if (code == kTypeInt32 && argumentCode == kTypeSingle)
            converted.asInt = TruncateToInt32(*static_cast<const float*>(value));
        else if (code == kTypeInt32 && argumentCode == kTypeDouble)
            converted.asInt = TruncateToInt32(*static_cast<const double*>(value));
        else if (code == kTypeSingle && argumentCode == kTypeInt32)
            converted.asFloat = static_cast<float>(*static_cast<const int32_t*>(value));
        else if (code == kTypeSingle && argumentCode == kTypeDouble)
            converted.asFloat = static_cast<float>(*static_cast<const double*>(value));
        else if (code == kTypeDouble && argumentCode == kTypeInt32)
            converted.asDouble = static_cast<double>(*static_cast<const int32_t*>(value));
        else if (code == kTypeDouble && argumentCode == kTypeSingle)
            converted.asDouble = static_cast<double>(*static_cast<const float*>(value));
        else
            return;
        call.arguments.AddPointer(&converted);
        return;
    }
    switch (code)
    {
    case kTypeValueType:
        if (argumentClass == ScriptingTypeGetClass(parameter))
            call.arguments.AddPointer(ScriptingObjectUnbox(argument));
        break;
    case kTypeClass:
        if (ScriptingClassIsSubclassOf(argumentClass, ScriptingTypeGetClass(parameter)))
            call.arguments.AddObject(argument);
        break;
    case kTypeString:
        if (argumentCode == kTypeString)
            call.arguments.AddObject(argument);
        break;
    case kTypeObject:
        call.arguments.AddObject(argument);
        break;
    default:
        break;
    }
}
}

void MonoBehaviour::RegisterMessageHandler()
{
    GetMessageTable().SetFallbackHandler(g_MonoBehaviourClassRecord, &MonoBehaviour::HandleEngineMessage,
                                         &MonoBehaviour::WillHandleMessage);
}

bool MonoBehaviour::WillHandleMessage(Object* receiver, int messageID, MessageData* data)
{
    (void)data;
    const MonoBehaviour* behaviour = static_cast<const MonoBehaviour*>(receiver);
    return behaviour->GetCachedScriptingObject() != nullptr && behaviour->HasMethod(kMonoBehaviourMessageMethodBase + messageID);
}

void MonoBehaviour::HandleEngineMessage(Object* receiver, int messageID, MessageData* data)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(receiver);
    if (behaviour->IsStateMachineBehaviour() || behaviour->GetCachedScriptingObject() == nullptr)
        return;
    behaviour->DispatchMessage(messageID, data != nullptr ? *data : MessageData());
}

void MonoBehaviour::DispatchMessage(int messageID, const MessageData& data)
{
    const ScriptingMethod method = GetMethod(kMonoBehaviourMessageMethodBase + messageID);
    if (method.IsNull())
        return;
    const MessageTable& table = GetMessageTable();
    if (!GetEnabled() && (table.GetMessage(messageID).options & kMessageEnabledReceiversOnly) != 0)
        return;

    ManagedMethodCall call;
    call.InitWithTarget(GetCachedScriptingObject(), method);
    call.contextInstanceID = GetInstanceID();
    const ClassRecord* type = table.GetMessageParameterType(messageID);
    if (type == nullptr)
    {
    }
    else if (type == &g_IntClassRecord)
    {
        call.arguments.AddInt(data.GetInt());
    }
    else if (type == &g_FloatClassRecord)
    {
        call.arguments.AddFloat(data.GetFloat());
    }
    else if (type == &g_BoolClassRecord)
    {
        call.arguments.AddBoolean(data.data != 0);
    }
    else if (type == &g_Collision2DClassRecord)
    {
        // Every receiving method gets a collision of its own, made only when it takes one.
        Physics2DInterface* physics = GetPhysics2DInterface();
        const ContactReport2D* report = data.GetPointer<const ContactReport2D>();
        const bool wanted = physics != nullptr && report != nullptr && ScriptingMethodParamCount(method) > 0;
        call.arguments.AddObject(wanted ? physics->CreateCollision2DObject(*report) : nullptr);
    }
    else if (type == &g_CollisionClassRecord)
    {
        // Made for each receiving method that takes one; the record lives only for this delivery.
        PhysicsInterface* physics = GetPhysicsInterface();
        const Collision* collision = data.GetPointer<const Collision>();
        const bool wanted = physics != nullptr && collision != nullptr && ScriptingMethodParamCount(method) > 0;
        call.arguments.AddObject(wanted ? physics->CreateManagedCollision(*collision) : nullptr);
    }
    else if (type == &g_MonoObjectClassRecord)
    {
        ScriptingObjectPtr object = data.scriptingObject;
        if (object != nullptr && ScriptingMethodParamCount(method) > 0)
        {
            ScriptingClassPtr expected = ScriptingTypeGetClass(ScriptingMethodGetParamType(method, 0));
            ScriptingClassPtr actual = ScriptingObjectGetClass(object);
            if (!ScriptingClassIsSubclassOf(actual, expected))
            {
                LogErrorAgainst(*this, kParameterMismatchFormat, ScriptingMethodGetName(method),
                                ScriptingClassGetName(expected), ScriptingClassGetName(actual));
                return;
            }
        }
        call.arguments.AddObject(object);
    }
    else
    {
        call.arguments.AddObject(GetManagedWrapper(data.GetPointer<Object>()));
    }
    // A method may be declared without the message's parameter: it receives no argument.
    call.AdjustArgumentCount();
    const ScriptingObjectPtr instance = GetCachedScriptingObject();
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = call.Invoke(exception);
    // A message method that is a coroutine starts one on each delivery, unless it unbound itself.
    if (exception == nullptr && result != nullptr && IsManagedObjectBound(instance))
        StartCoroutineFromResult(method, result);
}

ScriptingObjectPtr MonoBehaviour::CallMethodWithArgument(ScriptingMethod method, ScriptingObjectPtr argument,
                                                         ScriptingObjectPtr& exception)
{
    const int32_t count = ScriptingMethodParamCount(method);
    ManagedMethodCall call;
    call.InitWithTarget(GetCachedScriptingObject(), method);
    call.logException = false;
    ConvertedNumber converted;
    converted.asDouble = 0.0;
    if (count != 0)
    {
        if (argument == nullptr || count > 1)
        {
            const char* name = ScriptingMethodGetName(method);
            char first[5120];
            snprintf(first, sizeof(first), kFailedToCallFormat, name, GetScriptClassName().c_str());
            char second[5120];
            snprintf(second, sizeof(second), argument == nullptr ? kNoParametersFormat : kOneParameterFormat, name,
                     static_cast<int>(count));
            LogErrorAgainst(*this, "%s%s", first, second);
            return nullptr;
        }
        AddConvertedArgument(call, method, argument, converted);
        if (call.arguments.GetCount() != 1)
        {
            // The managed side converts what the native side does not.
            call.Init(GetCoreManagedClasses().setupCoroutine_InvokeMember);
            call.logException = false;
            call.arguments.AddObject(GetCachedScriptingObject());
            call.arguments.AddManagedString(ScriptingStringNew(ScriptingMethodGetName(method)));
            call.arguments.AddObject(argument);
        }
    }
    return call.Invoke(exception);
}

Coroutine* MonoBehaviour::CallMethodAndStartCoroutine(ScriptingMethod method, ScriptingObjectPtr argument)
{
    ScriptingObjectPtr exception = nullptr;
    const int32_t instanceID = GetInstanceID();
    const ScriptingObjectPtr instance = GetCachedScriptingObject();
    ScriptingObjectPtr result = CallMethodWithArgument(method, argument, exception);
    if (exception != nullptr)
    {
        LogManagedException(exception, instanceID, nullptr);
        return nullptr;
    }
    // A receiver that destroyed itself starts nothing.
    return IsManagedObjectBound(instance) ? StartCoroutineFromResult(method, result) : nullptr;
}

bool MonoBehaviour::CallMethod(ScriptingMethod method)
{
    ManagedMethodCall call;
    call.InitWithTarget(GetCachedScriptingObject(), method);
    call.contextInstanceID = GetInstanceID();
    call.logException = true;
    call.AdjustArgumentCount();
    ScriptingObjectPtr exception = nullptr;
    call.InvokeChecked(&exception);
    return exception == nullptr;
}

bool MonoBehaviour::CallMethodByName(const char* name)
{
    const ScriptingMethod method = FindManagedMethodInHierarchy(GetScriptClass(), name, kScriptingMethodNoParameters);
    if (method.IsNull())
        return false;
    CallMethod(method);
    return true;
}

ScriptingMethod MonoBehaviour::FindMethod(const char* name) const
{
    if (GetCachedScriptingObject() == nullptr)
        return ScriptingMethod();
    return FindManagedMethodInHierarchy(GetScriptClass(), name, kScriptingMethodInstanceOnly);
}
