#pragma once
// Every call from native code into a script method: a `ManagedArgumentList` of up to twelve
// arguments in the form the runtime takes, and a `ManagedMethodCall` that pairs it with a method,
// a target and the diagnostics of the call. A thrown managed exception never reaches native code:
// it comes back in the caller's exception slot and, unless the caller turns that off, is logged
// against the engine object the call was made for. A call object is a plain value built on the
// caller's stack for one call; it owns nothing and allocates nothing (string arguments make a
// managed string).
//
// The calling thread must be attached to the runtime; the engine calls scripts on the main thread.

#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

enum ManagedArgumentKind : int32_t
{
    kManagedArgumentBoolean = 0,
    kManagedArgumentInt = 1,
    kManagedArgumentFloat = 2,
    kManagedArgumentDouble = 3,
    kManagedArgumentString = 4,
    kManagedArgumentObject = 5,
    kManagedArgumentPointer = 6,
    kManagedArgumentManagedObject = 7,
    kManagedArgumentEnum = 8,
    kManagedArgumentInt64 = 9,
    kManagedArgumentPointerSized = 10,
    kManagedArgumentUInt64 = 11,
    kManagedArgumentOut = 12,
    kManagedArgumentNull = -1,
};

class ManagedArgumentList
{
public:
    enum { kMaxArguments = 12 };

    // Each add writes the next entry. The list holds twelve: a thirteenth is refused (logged) and
    // leaves the list as it was.
    void AddBoolean(bool value);
    void AddInt(int32_t value);
    void AddFloat(float value);
    void AddDouble(double value);
    // A new managed string made from the UTF-8 text.
    void AddString(const char* text);
    void AddManagedString(ScriptingStringPtr string);
    // The only kind the argument check tests against the parameter's class.
    void AddObject(ScriptingObjectPtr object);
    // A value-type structure held by the caller, passed by address.
    void AddPointer(void* address);
    // A ready managed object such as an array; not tested against the parameter type.
    void AddManagedObject(ScriptingObjectPtr object);
    void AddEnum(int32_t value);
    void AddInt64(uint32_t low, uint32_t high);
    void AddPointerSized(uintptr_t value);
    void AddUInt64(uint32_t low, uint32_t high);
    // The address of a caller variable that the method fills with a managed reference.
    void AddOutArgument(ScriptingObjectPtr* slot);
    void AddNull();

    bool GetBoolean(int index) const;
    int32_t GetInt(int index) const;
    uint64_t GetInt64(int index) const;
    float GetFloat(int index) const;
    double GetDouble(int index) const;
    void* GetArgumentPointer(int index) const { return m_ArgumentPointers[index]; }
    ManagedArgumentKind GetKind(int index) const { return m_Kinds[index]; }
    int32_t GetCount() const { return m_Count; }
    void** GetArgumentPointers() { return m_ArgumentPointers; }

    // The method's parameter count must equal the argument count, and each non-null object argument
    // must be of the parameter's class or derive from it (interfaces are not considered).
    bool MatchesMethod(ScriptingMethod method) const;
    // Keeps only as many leading arguments as the method declares.
    void TruncateToParameterCount(ScriptingMethod method);

private:
    bool Reserve(ManagedArgumentKind kind);

    // Slots and kinds are written as arguments are added; a new list clears only the pointers.
    uint64_t m_Values[kMaxArguments];
    void* m_ArgumentPointers[kMaxArguments] = {};
    ManagedArgumentKind m_Kinds[kMaxArguments];
    int32_t m_Count = 0;
};

struct ManagedMethodCall
{
    // Each starts an empty argument list, context 0 and exceptions logged.
    void InitEmpty();
    void Init(ScriptingMethod calledMethod);
    void InitWithTarget(ScriptingObjectPtr object, ScriptingMethod calledMethod);
    void InitWithRawTarget(void* raw, ScriptingMethod calledMethod);
    // The method of the name on the object's class (any parameter count).
    void InitByName(ScriptingObjectPtr object, const char* methodName);
    void InitByFullName(const char* assemblyName, const char* classNamespace, const char* className,
                        const char* methodName);
    void InitByClassAndName(ScriptingClassPtr klass, const char* methodName);
    void InitFromMethod(ScriptingMethodPtr runtimeMethod);
    // Method, target, raw target, context and flag back to the defaults; the arguments stay.
    void ResetCallState();

    // The result object; null for no result or a thrown exception (which lands in the slot and is
    // logged unless the flag is off). Checks neither the thread nor the arguments.
    ScriptingObjectPtr Invoke(ScriptingObjectPtr& exception);
    // The boxed result's payload; false or 0 for a thrown exception or no result.
    bool InvokeBoolean(ScriptingObjectPtr& exception);
    int32_t InvokeInt(ScriptingObjectPtr& exception);
    // Check first; null without invoking when it fails. A null slot pointer uses a local slot.
    ScriptingObjectPtr InvokeChecked(ScriptingObjectPtr* exception = nullptr);
    // A null method, mismatched arguments (silent) or a target that does not fit the method's kind
    // fail; the logged failures name the method and go against the context object.
    bool Check() const;
    void AdjustArgumentCount() { arguments.TruncateToParameterCount(method); }

    ManagedArgumentList arguments;
    ScriptingMethod method;
    ScriptingObjectPtr target = nullptr;
    // Raw value data an instance method of a value type runs on, used when there is no target.
    void* rawTarget = nullptr;
    int32_t contextInstanceID = 0;
    bool logException = true;
};

// Static calls by name: the argument pointers come as a plain array; the result object or null.
// A method that is not found, or a thread the runtime does not know, logs an error and calls
// nothing; a thrown exception is logged (no context) and gives null.
ScriptingObjectPtr CallStaticMethod(ScriptingClassPtr klass, const char* methodName, void** arguments);
ScriptingObjectPtr CallStaticMethod(ScriptingClassPtr klass, const char* methodName, void** arguments,
                                    ScriptingObjectPtr& exception);
ScriptingObjectPtr CallEngineStaticMethod(const char* className, const char* methodName, void** arguments);
ScriptingObjectPtr CallEngineStaticMethod(const char* className, const char* methodName, void** arguments,
                                          ScriptingObjectPtr& exception);
ScriptingObjectPtr CallStaticMethodByName(const char* className, const char* classNamespace, const char* methodName,
                                          void** arguments);
ScriptingObjectPtr CallStaticMethodByName(const char* className, const char* classNamespace, const char* methodName,
                                          void** arguments, ScriptingObjectPtr& exception);

// The class search of the static calls: the core library first, then every loaded assembly.
ScriptingMethodPtr FindMethodInCoreAssemblies(const char* classNamespace, const char* className, const char* methodName);
// The same in the namespace ZanthEngine, then ZanthEditor, then ZanthEditorInternal.
ScriptingMethodPtr FindEngineMethod(const char* className, const char* methodName);
