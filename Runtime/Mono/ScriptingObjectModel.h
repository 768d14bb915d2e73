#pragma once
// What the object model asks of the scripting integration about script behaviours, their scripts
// and managed classes: one pointer per service under the integration's own names. The scripting
// runtime's start fills the table; until then every entry is null and the object model treats
// scripts as absent (no MonoScript is found, no script class requires anything, no wrapper exists).
// Filled once before scripts run, read on the main thread afterwards.

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

class Object;
struct ClassRecord;
struct MonoClass;
typedef MonoClass* ScriptingClassPtr;

// The script states MonoScript::GetScriptState answers; any other value: the class does not
// derive from MonoBehaviour.
enum MonoScriptState : int32_t
{
    kScriptStateUsable = 0,
    kScriptStateNotCompiled = -1,
    kScriptStateClassNameMismatch = -3,
    kScriptStateAbstractClass = -4,
    kScriptStateInterface = -5,
    kScriptStateGenericClass = -6,
};

struct ScriptingObjectModelFunctions
{
    // MonoManager: the MonoScript whose class is the given one / whose class name is the text, or
    // null; a new MonoScript for a class that has none.
    Object* (*FindMonoScriptForClass)(ScriptingClassPtr klass);
    Object* (*FindMonoScriptByClassName)(const char* className);
    Object* (*CreateMonoScriptForClass)(ScriptingClassPtr klass);
    // MonoScript.
    ScriptingClassPtr (*MonoScriptGetClass)(Object* script);
    int32_t (*MonoScriptGetScriptState)(Object* script);
    bool (*MonoScriptIsEditorScript)(Object* script);
    const char* (*MonoScriptGetClassName)(Object* script);
    // MonoBehaviour: the managed class of its script or null; the flag its destruction hooks set;
    // setting its script by MonoScript instance id (non-zero) or else by class, which runs managed
    // code that may destroy the behaviour; the clone's script identity taken from its source.
    ScriptingClassPtr (*MonoBehaviourGetScriptClass)(const Object* behaviour);
    bool (*MonoBehaviourIsBeingDestroyed)(const Object* behaviour);
    void (*MonoBehaviourSetScript)(Object* behaviour, int32_t scriptInstanceID, ScriptingClassPtr klass);
    void (*MonoBehaviourSetupForClone)(Object* clone, Object* source);
    // Managed classes.
    const char* (*ScriptingClassGetName)(ScriptingClassPtr klass);
    const char* (*ScriptingClassGetNamespace)(ScriptingClassPtr klass);
    // True for the same class.
    bool (*ScriptingClassIsSubclassOf)(ScriptingClassPtr klass, ScriptingClassPtr base, bool checkInterfaces);
    ScriptingClassPtr (*ScriptingClassFromReflectionType)(ScriptingObjectPtr type);
    ScriptingClassPtr (*ScriptingObjectGetClass)(ScriptingObjectPtr object);
    // The managed class registered for a native class, and the native class a managed class stands
    // for (a script class counts as MonoBehaviour).
    ScriptingClassPtr (*ManagedClassForNativeClass)(const ClassRecord* record);
    const ClassRecord* (*NativeTypeForManagedClass)(ScriptingClassPtr klass);
    // The class of the ancestry flagged as one instance per game object, or null.
    ScriptingClassPtr (*GetSingleInstanceScriptClass)(ScriptingClassPtr klass);
    // Writes up to capacity required component types (entries may be null) and returns how many
    // the class's attributes name.
    size_t (*GetRequireComponentTypes)(ScriptingClassPtr klass, ScriptingClassPtr* out, size_t capacity);
    // The wrapper of a native object, made on first use; null for null.
    ScriptingObjectPtr (*GetManagedWrapper)(Object* object);
    // The UTF-8 form of a managed string; false for a null string or a failed conversion.
    bool (*ScriptingStringToUTF8)(ScriptingObjectPtr string, std::string& out);
    // Raise the managed exception of that kind with the message.
    void (*RaiseArgumentException)(const char* message);
    void (*RaiseNullReferenceException)(const char* message);
    void (*RaiseZanthException)(const char* message);
};

// The one table; all null until the scripting runtime starts.
ScriptingObjectModelFunctions& GetScriptingObjectModelFunctions();

// Fills the entries the scripting runtime facade answers (class names and relations, object
// classes, strings, the raise operations); the domain start-up calls it once the runtime runs.
void InstallScriptingObjectModelServices();
