#pragma once
// The scripting runtime facade: native code reaches the managed runtime only through these small
// functions over the runtime function table (MonoRuntimeFunctions.h). They add what the engine
// wants on top of the runtime: defined answers for null arguments, engine strings, methods as a
// (method, is-instance) pair, method search with options, the parameterless-constructor call,
// array and field access in place, GC handles with a value that means none, and a counted
// attachment of threads the engine did not create.
//
// Nothing here checks that the runtime is loaded: a successful load fills every entry these use.
// Any thread attached to the runtime may call them; only the attachment table keeps state (with a
// lock of its own). Handles of classes, methods, fields and images belong to the domain that
// loaded them. Native memory keeps a managed object beyond one call only through a GC handle.

#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Object;
typedef MonoImage* ScriptingImagePtr;
typedef MonoMethod* ScriptingMethodPtr;
typedef MonoClassField* ScriptingFieldPtr;
typedef MonoType* ScriptingTypePtr;
typedef MonoDomain* ScriptingDomainPtr;

// A managed method and whether its signature is an instance method's; both zero for none.
struct ScriptingMethod
{
    MonoMethod* method = nullptr;
    bool isInstance = false;

    bool IsNull() const { return method == nullptr; }
};

// ScriptingFindMethodWithFlags.
enum ScriptingMethodSearchFlags : int32_t
{
    kScriptingMethodInstanceOnly = 1,
    kScriptingMethodStaticOnly = 2,
    kScriptingMethodNoParameters = 4,
    kScriptingMethodThisClassOnly = 8,
};

// Where a managed value lies: an object (its fields follow the header; offset -1) or raw value data
// embedded elsewhere, whose fields lie at data + field offset + offset - header size.
struct ScriptingFieldValue
{
    bool isObject = true;
    void* data = nullptr;
    ScriptingClassPtr klass = nullptr;
    int32_t offset = -1;
};

// The one-word holder through which bindings read their managed arguments.
struct ScriptingObjectRef
{
    ScriptingObjectPtr object = nullptr;
};

// Layout numbers of managed objects, read from the runtime when the domain starts: they differ
// between word sizes and runtime versions. All offsets in bytes from the object's start.
struct ScriptingObjectLayout
{
    size_t headerSize;          // where a boxed value (and every object's first field) starts
    size_t stringLengthOffset;  // signed 32-bit length in UTF-16 units
    size_t stringCharsOffset;   // the units, not terminated
    size_t arrayLengthOffset;   // pointer-sized element count
    size_t arrayDataOffset;     // element 0
};
const ScriptingObjectLayout& GetScriptingObjectLayout();
// Reads the layout from the running runtime; false (and the layout left alone) when the core
// library does not show the expected fields.
bool ReadScriptingObjectLayout();

// --- Classes -------------------------------------------------------------------------------------
const char* ScriptingClassGetName(ScriptingClassPtr klass);
const char* ScriptingClassGetNamespace(ScriptingClassPtr klass);
ScriptingImagePtr ScriptingClassGetImage(ScriptingClassPtr klass);
const char* ScriptingClassGetAssemblyName(ScriptingClassPtr klass);
ScriptingClassPtr ScriptingClassGetParent(ScriptingClassPtr klass);
ScriptingClassPtr ScriptingClassGetNestingType(ScriptingClassPtr klass);
ScriptingTypePtr ScriptingClassGetType(ScriptingClassPtr klass);
uint32_t ScriptingClassGetFlags(ScriptingClassPtr klass);
ScriptingTypePtr ScriptingClassEnumBaseType(ScriptingClassPtr klass);
bool ScriptingClassIsValueType(ScriptingClassPtr klass);
bool ScriptingClassIsEnum(ScriptingClassPtr klass);
bool ScriptingClassIsGeneric(ScriptingClassPtr klass);
bool ScriptingClassIsInflated(ScriptingClassPtr klass);
bool ScriptingClassIsAbstract(ScriptingClassPtr klass);
bool ScriptingClassIsInterface(ScriptingClassPtr klass);
// True when the class is the parent, derives from it or (first form only) implements it.
bool ScriptingClassIsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr parent);
bool ScriptingClassIsSubclassOfIgnoringInterfaces(ScriptingClassPtr klass, ScriptingClassPtr parent);
int32_t ScriptingClassInstanceSize(ScriptingClassPtr klass);
int32_t ScriptingClassArrayElementSize(ScriptingClassPtr klass);
ScriptingFieldPtr ScriptingClassGetFieldByName(ScriptingClassPtr klass, const char* name);
bool ScriptingClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attributeClass);
void ScriptingClassSetUserData(ScriptingClassPtr klass, void* userData);
void* ScriptingClassGetUserData(ScriptingClassPtr klass);
ScriptingClassPtr ScriptingClassFromName(ScriptingImagePtr image, const char* classNamespace, const char* name);
// By assembly name ("mscorlib.dll" is the core library), through the installed class finder (the
// scripting manager's, which knows its own assembly list), else among the assemblies the runtime
// has loaded. Null when any name is null or nothing matches.
ScriptingClassPtr ScriptingFindClass(const char* assemblyName, const char* classNamespace, const char* className);
// Steps 1, 3 and 4 of the class lookup by assembly: the core library, else the loaded assembly
// whose name is the given one without its ".dll".
ScriptingClassPtr FindClassInLoadedAssembly(const std::string& assemblyName, const std::string& classNamespace,
                                            const std::string& className);
typedef ScriptingClassPtr (*ScriptingClassFinder)(const std::string& assemblyName, const std::string& classNamespace,
                                                  const std::string& className);
void SetScriptingClassFinder(ScriptingClassFinder finder);
// Null-safe (null); null when the class has no type.
ScriptingObjectPtr ScriptingClassGetTypeObject(ScriptingClassPtr klass);
ScriptingClassPtr ScriptingClassFromReflectionType(ScriptingObjectPtr typeObject);
ScriptingClassPtr ScriptingArrayClassGet(ScriptingClassPtr elementClass, int32_t rank);
void ScriptingClassGetMethods(ScriptingClassPtr klass, std::vector<ScriptingMethod>& methods);
void ScriptingClassGetFields(ScriptingClassPtr klass, std::vector<ScriptingFieldPtr>& fields);
void ScriptingClassGetNestedTypes(ScriptingClassPtr klass, std::vector<ScriptingClassPtr>& classes);
bool IsManagedListClass(ScriptingClassPtr klass);
// The list's backing item array field, found by name; null for any other class.
ScriptingFieldPtr GetManagedListItemsField(ScriptingClassPtr klass);
bool IsManagedDictionaryClass(ScriptingClassPtr klass);
std::string FormatUnsupportedEnumTypeMessage(ScriptingFieldPtr field);

// --- Methods -------------------------------------------------------------------------------------
// The most derived method of the name; a parameter count of -1 accepts any count. Open generic
// definitions are passed over; a method whose signature cannot be read logs the loader error and
// gives the null handle.
ScriptingMethod ScriptingFindMethod(ScriptingClassPtr klass, const char* name, int parameterCount);
ScriptingMethod ScriptingClassFindMethod(ScriptingClassPtr klass, const char* name);
ScriptingMethod ScriptingFindMethodWithFlags(ScriptingClassPtr klass, const char* name, int parameterCount, int flags);
ScriptingMethod FindManagedMethodInHierarchy(ScriptingClassPtr klass, const char* name, int flags);
ScriptingMethod ScriptingFindMethodByFullName(const char* assemblyName, const char* classNamespace, const char* className,
                                              const char* methodName);
ScriptingMethod ScriptingFindMethodByFullNameWithFlags(const char* assemblyName, const char* classNamespace,
                                                       const char* className, const char* methodName, int flags);
ScriptingMethod ScriptingFindMethodBelowClass(const char* name, ScriptingClassPtr klass, ScriptingClassPtr stopClass);
ScriptingClassPtr ScriptingClassSkipGenericBases(ScriptingClassPtr klass, ScriptingClassPtr stopClass);
ScriptingMethod ScriptingMethodFromRuntimeMethod(ScriptingMethodPtr method);
ScriptingMethod ScriptingObjectGetVirtualMethod(ScriptingObjectPtr object, ScriptingMethod method);
inline bool ScriptingMethodIsInstance(ScriptingMethod method) { return method.isInstance; }
const char* ScriptingMethodGetName(ScriptingMethod method);
int32_t ScriptingMethodParamCount(ScriptingMethod method);
ScriptingTypePtr ScriptingMethodGetReturnType(ScriptingMethod method);
// Null for a negative index.
ScriptingTypePtr ScriptingMethodGetParamType(ScriptingMethod method, int index);
bool ScriptingMethodHasAttribute(ScriptingMethod method, ScriptingClassPtr attributeClass);
ScriptingClassPtr ScriptingMethodGetClass(ScriptingMethod method);

// --- Fields and types ----------------------------------------------------------------------------
const char* ScriptingFieldGetName(ScriptingFieldPtr field);
// Includes the object header.
uint32_t ScriptingFieldGetOffset(ScriptingFieldPtr field);
ScriptingTypePtr ScriptingFieldGetType(ScriptingFieldPtr field);
uint32_t ScriptingFieldGetFlags(ScriptingFieldPtr field);
ScriptingClassPtr ScriptingFieldGetParent(ScriptingFieldPtr field);
ScriptingClassPtr ScriptingFieldGetTypeClass(ScriptingFieldPtr field);
bool ScriptingFieldHasAttribute(ScriptingClassPtr klass, ScriptingFieldPtr field, ScriptingClassPtr attributeClass);
inline bool ScriptingFieldFlagsArePublic(uint32_t flags) { return (flags & 0xF) == 6; }
inline bool ScriptingFieldFlagsArePrivate(uint32_t flags) { return (flags & 0xF) == 1; }
inline bool ScriptingFieldFlagsAreProtected(uint32_t flags) { return (flags & 0xF) == 4; }
bool ScriptingFieldIsPublic(ScriptingFieldPtr field);
bool ScriptingFieldIsPrivate(ScriptingFieldPtr field);
bool ScriptingFieldIsProtected(ScriptingFieldPtr field);
int32_t ScriptingTypeGetType(ScriptingTypePtr type);
ScriptingClassPtr ScriptingTypeToClass(ScriptingTypePtr type);
ScriptingClassPtr ScriptingTypeGetClass(ScriptingTypePtr type);
// The caller releases the text with g_free.
char* ScriptingTypeGetName(ScriptingTypePtr type);

// --- Objects -------------------------------------------------------------------------------------
// Fields zeroed, no constructor run.
ScriptingObjectPtr ScriptingObjectNew(ScriptingClassPtr klass);
ScriptingObjectPtr ScriptingObjectNewAndConstruct(ScriptingClassPtr klass, ScriptingObjectPtr& exception);
// Runs the class's own parameterless constructor; a thrown exception lands in the slot. Without
// such a constructor the slot is set to null; on a thread the runtime does not know, an error is
// logged and the slot left as it was.
void ScriptingObjectCallDefaultConstructor(ScriptingObjectPtr object, ScriptingObjectPtr& exception);
// Null-safe; logs a thrown exception.
void ScriptingObjectInvokeDefaultConstructor(ScriptingObjectPtr object);
ScriptingFieldValue GetOrCreateManagedFieldObject(ScriptingFieldPtr field, const ScriptingFieldValue& container, bool store);
ScriptingClassPtr ScriptingObjectGetClass(ScriptingObjectPtr object);
uint32_t ScriptingObjectGetSize(ScriptingObjectPtr object);
ScriptingObjectPtr ScriptingBoxValue(ScriptingClassPtr valueClass, void* value);
void* ScriptingObjectUnbox(ScriptingObjectPtr object);
void ScriptingRuntimeObjectInit(ScriptingObjectPtr object);
inline ScriptingObjectPtr ScriptingNull() { return nullptr; }
// Stores a managed reference into managed memory (a field or array slot) with the collector's
// write barrier.
void ScriptingStoreReference(void* slot, ScriptingObjectPtr value);

// --- Strings -------------------------------------------------------------------------------------
// Bytes that are not valid UTF-8 give the empty string "" (never null), except in the format form.
ScriptingStringPtr ScriptingStringNew(const char* text);
ScriptingStringPtr ScriptingStringNewFromStdString(const std::string& text);
ScriptingStringPtr ScriptingStringNewLength(const char* bytes, size_t length);
ScriptingStringPtr ScriptingStringNewUtf16(const uint16_t* units);
// As ScriptingStringNewLength, for texts of any size: null, never the end of the process, when no
// string can hold the text (a gibibyte of units or more, or no memory for it or its scratch).
// The bytes are decoded as the runtime decodes them for ScriptingStringNewLength, so that a text
// reads the same either way.
ScriptingStringPtr ScriptingStringTryNewLength(const char* bytes, size_t length);
// Formatted into 5120 bytes; longer text is cut.
ScriptingStringPtr ScriptingStringNewFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "" for null. Up to 256 units below 0x80 are narrowed without asking the runtime.
std::string ScriptingStringToUtf8(ScriptingStringPtr string);
// The held string's text up to its first NUL.
std::string ScriptingStringToCpp(const ScriptingObjectRef& string);
inline std::string MonoStringToCpp(const ScriptingObjectRef& string) { return ScriptingStringToCpp(string); }
int32_t ScriptingStringLength(ScriptingStringPtr string);
inline int32_t ScriptingStringLength(const ScriptingObjectRef& string) { return ScriptingStringLength(string.object); }
uint16_t* ScriptingStringChars(ScriptingStringPtr string);
inline uint16_t* ScriptingStringChars(const ScriptingObjectRef& string) { return ScriptingStringChars(string.object); }
bool IsUtf16Ascii(const uint16_t* units, size_t count);
// Narrows units below 0x80; false at the first other unit (the ones before it written).
bool CopyUtf16Ascii(char* destination, const uint16_t* units, size_t count);

// --- Arrays --------------------------------------------------------------------------------------
ScriptingArrayPtr CreateScriptingArray(ScriptingClassPtr elementClass, int32_t elementSize, uintptr_t length);
ScriptingArrayPtr CreateScriptingArrayFromObjects(const ScriptingObjectPtr* references, uintptr_t count,
                                                  ScriptingClassPtr elementClass);
ScriptingArrayPtr CreateScriptingArray2D(ScriptingClassPtr elementClass, int32_t elementSize, uintptr_t length0,
                                         uintptr_t length1);
ScriptingArrayPtr CreateScriptingArray3D(ScriptingClassPtr elementClass, int32_t elementSize, uintptr_t length0,
                                         uintptr_t length1, uintptr_t length2);
// 0 for null.
uintptr_t GetScriptingArraySize(ScriptingArrayPtr array);
uintptr_t ScriptingArrayLength(ScriptingArrayPtr array);
// No bounds checks: callers check indices against GetScriptingArraySize.
void* GetScriptingArrayElementPtr(ScriptingArrayPtr array, uintptr_t index, size_t elementSize);
ScriptingObjectPtr* GetScriptingArrayRefElementPtr(ScriptingArrayPtr array, uintptr_t index);
void* GetScriptingArrayFirstElementPtr(ScriptingArrayPtr array);
ScriptingObjectPtr GetScriptingArrayElementRef(ScriptingArrayPtr array, uintptr_t index);
ScriptingStringPtr GetScriptingArrayStringElement(ScriptingArrayPtr array, uintptr_t index);
int32_t GetScriptingArrayElementInt(ScriptingArrayPtr array, uintptr_t index);
// Reference stores go through the collector's write barrier.
ScriptingObjectPtr* SetScriptingArrayElementRef(ScriptingArrayPtr array, uintptr_t index, ScriptingObjectPtr value);
int32_t* SetScriptingArrayElementInt(ScriptingArrayPtr array, uintptr_t index, int32_t value);
int32_t ScriptingArrayElementSize(ScriptingArrayPtr array);
// Second names the bindings use for the same operations.
inline ScriptingObjectPtr* GetScriptingArrayRefElementPtr2(ScriptingArrayPtr array, uintptr_t index)
{
    return GetScriptingArrayRefElementPtr(array, index);
}
inline ScriptingObjectPtr* SetScriptingArrayElementRef2(ScriptingArrayPtr array, uintptr_t index, ScriptingObjectPtr value)
{
    return SetScriptingArrayElementRef(array, index, value);
}
inline int32_t GetScriptingArrayElement(ScriptingArrayPtr array, uintptr_t index)
{
    return GetScriptingArrayElementInt(array, index);
}

// --- GC handles, domain, threads, collection -----------------------------------------------------
// A strong pinned handle; kScriptingGCHandleNone for null.
ScriptingGCHandle ScriptingGCHandleNew(ScriptingObjectPtr object);
// A weak handle that tracks resurrection; kScriptingGCHandleNone for null.
ScriptingGCHandle ScriptingGCHandleNewWeak(ScriptingObjectPtr object);
// kScriptingGCHandleNone is ignored.
void ScriptingGCHandleFree(ScriptingGCHandle handle);
// Null for kScriptingGCHandleNone, or once a weak target is gone.
ScriptingObjectPtr ScriptingGCHandleGetTarget(ScriptingGCHandle handle);
ScriptingDomainPtr ScriptingDomainGet();
ScriptingImagePtr ScriptingGetCorlib();
ScriptingObjectPtr ScriptingThreadCurrent();
ScriptingObjectPtr ScriptingThreadAttach(ScriptingDomainPtr domain);
void ScriptingThreadDetach(ScriptingObjectPtr thread);
// Counted attachment of threads the engine did not create (four at a time): the thread's id, or 0
// when four other threads hold every slot (or the runtime has not started). Detach answers 1 for
// an attached thread, 0 otherwise; the last detach of a thread detaches it from the runtime.
uintptr_t AttachCurrentThreadToScripting(ScriptingDomainPtr domain);
int DetachCurrentThreadFromScripting();
// The attachment table lives from domain start-up (or the facade's runtime initialisation entry)
// to runtime shutdown.
void CreateScriptingThreadAttachments();
void DestroyScriptingThreadAttachments();
// The scripting thread-local slot: one pointer per thread, null at first. The persistent object
// manager saves it, clears it while it awakens loaded objects and restores it; nothing else writes
// it. Without the slot's key (before the facade's initialisation entry) reads give null and writes
// do nothing.
void* GetScriptingThreadLocalValue();
void SetScriptingThreadLocalValue(void* value);
// The facade's runtime initialisation entry (order 0): the slot's key and the attachment table;
// its cleanup deletes both at the very end.
void CreateScriptingStatics(void* userData);
void DestroyScriptingStatics(void* userData);
bool HasScriptingThreadLocalSlot();
bool ScriptingIsDebuggerAttached();
int32_t ScriptingGCMaxGeneration();
void ScriptingGCCollect(int32_t generation);
int64_t ScriptingGCGetUsedSize();
int64_t ScriptingGCGetHeapSize();
ScriptingLivenessState* ScriptingLivenessBegin(ScriptingClassPtr filter, int32_t maxCount,
                                               ScriptingLivenessBatchCallback callback, void* userData,
                                               ScriptingLivenessWorldCallback onWorldStopped,
                                               ScriptingLivenessWorldCallback onWorldStarted);
void ScriptingLivenessEnd(ScriptingLivenessState* state);
void ScriptingLivenessFromRoot(ScriptingObjectPtr root, ScriptingLivenessState* state);
void ScriptingLivenessFromStatics(ScriptingLivenessState* state);

// --- Holders -------------------------------------------------------------------------------------
inline ScriptingObjectRef& StoreScriptingObjectRef(ScriptingObjectRef& holder, ScriptingObjectPtr object)
{
    holder.object = object;
    return holder;
}
inline ScriptingObjectPtr ScriptingObjectRefGet(const ScriptingObjectRef& holder) { return holder.object; }
inline bool IsScriptingNull(ScriptingObjectPtr object) { return object == nullptr; }
inline bool IsScriptingNull(const ScriptingObjectRef& holder) { return holder.object == nullptr; }
void ScriptingObjectRefNewEmptyString(ScriptingObjectRef& holder);

// --- Engine-object wrappers ----------------------------------------------------------------------
// Stores the native object in the wrapper's first field (null detaches the wrapper). Does nothing
// for a null wrapper, or while the field's position is unknown (logged).
void SetScriptingObjectNativePointer(ScriptingObjectPtr wrapper, Object* native);
namespace ScriptingWrapperLayout
{
// Written only by SetScriptingObjectNativePointerOffset; read in line by every binding's entry,
// where a call per argument would cost as much as the native work it guards.
extern size_t g_NativePointerOffset;
}
// The native object in the wrapper's first field; null for a null wrapper, a detached one, or while
// the field's position is unknown.
inline Object* GetScriptingObjectNativePointer(ScriptingObjectPtr wrapper)
{
    const size_t offset = ScriptingWrapperLayout::g_NativePointerOffset;
    if (wrapper == nullptr || offset == 0)
        return nullptr;
    Object* native;
    __builtin_memcpy(&native, reinterpret_cast<const unsigned char*>(wrapper) + offset, sizeof(native));
    return native;
}
// The byte offset of a wrapper's first field, taken from the engine assembly's Object class when
// it loads; 0 while unknown.
void SetScriptingObjectNativePointerOffset(size_t offset);
size_t GetScriptingObjectNativePointerOffset();
