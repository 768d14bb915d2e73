// The natives of the managed class JsonUtility and the operations behind them. The text is copied
// once into a private buffer that the reader parses in place, so strings are not copied again.
#include "Runtime/Mono/ObjectBindings/JsonUtilityBindings.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ClassRecord.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/Serialization/JsonScriptFields.h"
#include "Runtime/Serialize/JsonReader.h"
#include "Runtime/Serialize/JsonWriter.h"
#include "Runtime/Startup/GlobalCallbacks.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace
{
// The copy-within-memory transfer bit every JsonUtility transfer carries.
constexpr uint32_t kJsonUtilityTransferFlags = 0x4000;
constexpr int32_t kMonoBehaviourClassID = 114;
// Longer than any message raised here; the parse texts are below 64 characters.
constexpr size_t kErrorTextSize = 256;

const char* const kParseErrorMessages[] = {
    "No error.",
    "The document is empty.",
    "The document root must not follow by other values.",
    "Invalid value.",
    "Missing a name for object member.",
    "Missing a colon after a name of object member.",
    "Missing a comma or '}' after an object member.",
    "Missing a comma or ']' after an array element.",
    "Incorrect hex digit after \\u escape in string.",
    "The surrogate pair in string is invalid.",
    "Invalid escape character in string.",
    "Missing a closing quotation mark in string.",
    "Invalid encoding in string.",
    "Number too big to be stored in double.",
    "Miss fraction part in number.",
    "Miss exponent in number.",
    "Terminate parsing due to Handler error.",
    "Unspecific syntax error.",
};

bool DerivesFromEngineObject(ScriptingClassPtr klass)
{
    ScriptingClassPtr object = GetCoreManagedClasses().object;
    return klass != nullptr && object != nullptr && ScriptingClassIsSubclassOf(klass, object);
}

// Engine classes are refused unless they stand for script components or scriptable objects.
bool IsRefusedEngineType(ScriptingClassPtr klass)
{
    if (!DerivesFromEngineObject(klass))
        return false;
    const ClassRecord* native = NativeTypeForManagedClass(klass);
    return native == nullptr || native->classID != kMonoBehaviourClassID;
}

// The work of FromJson and FromJsonOverwrite with every temporary inside: the error text, if any,
// lands in `error` for the caller to raise once this has returned.
ScriptingObjectPtr FromJsonWork(ScriptingObjectPtr json, ScriptingObjectPtr object, ScriptingClassPtr klass,
                                char (&error)[kErrorTextSize])
{
    error[0] = '\0';
    const std::string utf8 = ScriptingStringToUtf8(json);
    // The reader parses in place: the private copy is changed, never the script's string.
    dynamic_array<char> text(kMemTempAlloc);
    text.resize_uninitialized(utf8.size() + 1);
    memcpy(text.data(), utf8.c_str(), utf8.size() + 1);
    InlineString message(kMemTempAlloc);
    ScriptingObjectPtr result = nullptr;
    char* buffer = text.data();
    if (object != nullptr)
        FromJsonOverwriteObject(buffer, object, message);
    else
        result = FromJsonToNewObject(buffer, klass, message);
    snprintf(error, kErrorTextSize, "%s", message.c_str());
    return result;
}

ScriptingObjectPtr FromJsonInternal(ScriptingObjectPtr json, ScriptingObjectPtr object, ScriptingClassPtr klass)
{
    char error[kErrorTextSize];
    ScriptingObjectPtr result = FromJsonWork(json, object, klass, error);
    if (error[0] != '\0')
        RaiseArgumentException("%s", error);
    return result;
}

void AddJsonCommandListBuilders()
{
    RegisterJsonScriptTransfers();
}

void RemoveJsonCommandListBuilders()
{
    UnregisterJsonScriptTransfers();
}
} // namespace

// --- Operations ----------------------------------------------------------------------------------

const char* JsonParseErrorMessage(int code)
{
    const int count = static_cast<int>(sizeof(kParseErrorMessages) / sizeof(kParseErrorMessages[0]));
    return code >= 0 && code < count ? kParseErrorMessages[code] : "Unknown error.";
}

void ToJsonString(ScriptingObjectPtr object, InlineString& output, bool pretty, uint32_t transferFlags)
{
    JsonWriter writer(transferFlags | kJsonUtilityTransferFlags);
    TransferScriptFieldsJsonWrite(writer, object, ScriptingObjectGetClass(object), nullptr);
    writer.JsonWriterToString(output, pretty);
}

JsonReader* CreateJsonReaderFromText(char* text, InlineString& error, uint32_t transferFlags)
{
    void* storage = NewWithLabel(sizeof(JsonReader), kMemTempAlloc, alignof(JsonReader), __FILE__, __LINE__);
    if (storage == nullptr)
    {
        error = "JSON parse error: Unknown error.";
        return nullptr;
    }
    JsonReader* reader = new (storage) JsonReader();
    if (!reader->JsonReaderInit(text, transferFlags | kJsonUtilityTransferFlags, kMemDefault, true))
    {
        const int code = reader->GetParseErrorCode();
        DestroyJsonReader(reader);
        error = "JSON parse error: ";
        error += JsonParseErrorMessage(code);
        return nullptr;
    }
    if (!reader->GetRoot().IsObject())
    {
        DestroyJsonReader(reader);
        error = "JSON must represent an object type.";
        return nullptr;
    }
    return reader;
}

void DestroyJsonReader(JsonReader* reader)
{
    if (reader == nullptr)
        return;
    reader->~JsonReader();
    FreeWithLabel(reader, kMemTempAlloc);
}

ScriptingObjectPtr FromJsonToNewObject(char* text, ScriptingClassPtr klass, InlineString& error)
{
    JsonReader* reader = CreateJsonReaderFromText(text, error, 0);
    if (reader == nullptr)
        return nullptr;
    // A constructor that throws is logged; the object is still filled.
    ScriptingObjectPtr object = ScriptingObjectNew(klass);
    if (object != nullptr)
    {
        ScriptingObjectInvokeDefaultConstructor(object);
        TransferScriptFieldsJsonRead(*reader, object, klass, nullptr);
    }
    DestroyJsonReader(reader);
    return object;
}

bool FromJsonOverwriteObject(char* text, ScriptingObjectPtr object, InlineString& error)
{
    JsonReader* reader = CreateJsonReaderFromText(text, error, 0);
    if (reader == nullptr)
        return false;
    TransferScriptFieldsJsonRead(*reader, object, ScriptingObjectGetClass(object), nullptr);
    DestroyJsonReader(reader);
    return true;
}

// --- Bindings ------------------------------------------------------------------------------------

ScriptingObject* JsonUtility_CUSTOM_ToJson(ScriptingObject* obj, uint8_t prettyPrint)
{
    if (obj == nullptr)
        return ScriptingStringNew("");
    if (IsRefusedEngineType(ScriptingObjectGetClass(obj)))
        RaiseArgumentException("JsonUtility.ToJson does not support engine types.");
    ScriptingStringPtr result;
    {
        InlineString text(kMemTempAlloc);
        ToJsonString(obj, text, prettyPrint != 0, 0);
        result = ScriptingStringNewLength(text.c_str(), text.size());
    }
    return result;
}

ScriptingObject* JsonUtility_CUSTOM_FromJson(ScriptingObject* json, ScriptingObject* type)
{
    if (json == nullptr || ScriptingStringLength(json) == 0)
        return nullptr;
    if (type == nullptr)
        RaiseArgumentNullException("type");
    ScriptingClassPtr klass = ScriptingClassFromReflectionType(type);
    if (klass == nullptr || ScriptingClassIsAbstract(klass) || DerivesFromEngineObject(klass))
    {
        const char* name = klass != nullptr ? ScriptingClassGetName(klass) : nullptr;
        RaiseArgumentException("Cannot deserialize JSON to new instances of type '%s.'", name != nullptr ? name : "");
    }
    return FromJsonInternal(json, nullptr, klass);
}

void JsonUtility_CUSTOM_FromJsonOverwrite(ScriptingObject* json, ScriptingObject* objectToOverwrite)
{
    if (json == nullptr || ScriptingStringLength(json) == 0)
        return;
    if (objectToOverwrite == nullptr)
        RaiseArgumentNullException("objectToOverwrite");
    ScriptingClassPtr klass = ScriptingObjectGetClass(objectToOverwrite);
    if (IsRefusedEngineType(klass))
        RaiseArgumentException("Engine types cannot be overwritten from JSON outside of the Editor.");
    FromJsonInternal(json, objectToOverwrite, klass);
}

void RegisterJsonUtilityBindings()
{
    static const char* const kNames[] = {"ZanthEngine.JsonUtility::ToJson", "ZanthEngine.JsonUtility::FromJson",
                                         "ZanthEngine.JsonUtility::FromJsonOverwrite", nullptr};
    static const void* const kFunctions[] = {reinterpret_cast<const void*>(&JsonUtility_CUSTOM_ToJson),
                                             reinterpret_cast<const void*>(&JsonUtility_CUSTOM_FromJson),
                                             reinterpret_cast<const void*>(&JsonUtility_CUSTOM_FromJsonOverwrite),
                                             nullptr};
    RegisterScriptingBindingArray(kNames, kFunctions);
}

void RegisterJsonUtilityCallbacks()
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.moduleRegisterBindings.Register(&RegisterJsonUtilityBindings);
    callbacks.moduleInitialize.Register(&AddJsonCommandListBuilders);
    callbacks.moduleCleanup.Register(&RemoveJsonCommandListBuilders);
}
