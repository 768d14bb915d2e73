#pragma once
// Finding managed classes and methods by name and calling a method found that way, over the
// runtime function table. A call object is a plain value on the caller's stack for one call; an
// exception thrown by the method is caught by the runtime, handed back and, unless the caller
// turns it off, logged against the engine object the call was made for.
//
// Threads attached to the runtime; the engine calls scripts from the main thread.

#include "Runtime/Mono/ScriptingRuntimeFunctions.h"

#include <cstdint>

// A managed method and whether its signature is an instance method's; both zero for none.
struct ScriptingMethod
{
    MonoMethod* method = nullptr;
    bool isInstance = false;

    bool IsNull() const { return method == nullptr; }
};

// The class by assembly, namespace and name: "mscorlib.dll" names the runtime's core library,
// another name an assembly the runtime has loaded (a ".dll" ending is dropped first). Null when the
// assembly or the class is not there, or while no runtime is loaded.
MonoClass* ScriptingFindClass(const char* assemblyName, const char* classNamespace, const char* className);
// The first method of the name in the class, else in its bases, nearest first; a parameter count
// of -1 accepts any count. Generic definitions that are not inflated are passed over. A method whose
// signature cannot be read logs the runtime's loader error as an exception and gives the null handle.
ScriptingMethod ScriptingFindMethod(MonoClass* klass, const char* name, int parameterCount);

// Logs the exception as an Exception entry against the object; the prefix, when given, is put in
// front of the message. Without the engine's managed stack-trace helpers the texts are empty.
void LogManagedException(ScriptingObjectPtr exception, int contextInstanceID, const char* prefix);

// The arguments of a call as the runtime takes them: up to twelve parameter pointers.
struct ManagedArgumentList
{
    enum { kMaxArguments = 12 };

    void* argumentPointers[kMaxArguments] = {};
    int32_t count = 0;
};

struct ManagedMethodCall
{
    // An empty argument list, no target (a static call), context 0, exceptions logged.
    void Init(ScriptingMethod method);
    // Calls the method; a thrown exception lands in the slot (null otherwise), is logged when the
    // flag is set, and gives a null result. A null method or a runtime that is not loaded calls
    // nothing and gives null.
    ScriptingObjectPtr Invoke(ScriptingObjectPtr& exception);

    ManagedArgumentList arguments;
    ScriptingMethod method;
    ScriptingObjectPtr target = nullptr;
    // Raw value data an instance method of a value type runs on, used when there is no target.
    void* rawTarget = nullptr;
    int32_t contextInstanceID = 0;
    bool logException = true;
};
