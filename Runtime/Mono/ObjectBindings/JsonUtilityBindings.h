#pragma once
// JsonUtility: the serialized fields of script objects as JSON text and back. Plain serializable
// classes and script classes of the MonoBehaviour native type (script components, scriptable
// objects) are accepted; every other engine type is refused with an argument exception. Each call
// builds the class's JSON command list for itself, makes its own writer or reader and keeps nothing.
//
// The thread of the calling script. Errors are raised after every temporary is released.

#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Utilities/InlineString.h"

#include <cstdint>

class JsonReader;

// The object's fields as text, compact or indented with four spaces.
void ToJsonString(ScriptingObjectPtr object, InlineString& output, bool pretty, uint32_t transferFlags);
// A reader over the text parsed in place (the text must outlive it), or null with the error text set.
JsonReader* CreateJsonReaderFromText(char* text, InlineString& error, uint32_t transferFlags);
void DestroyJsonReader(JsonReader* reader);
// A new constructed object of the class read from the text; null with the error set when it does
// not parse into an object.
ScriptingObjectPtr FromJsonToNewObject(char* text, ScriptingClassPtr klass, InlineString& error);
// False with the error set when the text does not parse into an object (the object is untouched).
bool FromJsonOverwriteObject(char* text, ScriptingObjectPtr object, InlineString& error);
// The parser's English text of an error code; "Unknown error." beyond the table.
const char* JsonParseErrorMessage(int code);

// Puts the JSON command list builders into engine initialisation and cleanup and the bindings into
// the binding registration (the module's callback lists).
void RegisterJsonUtilityCallbacks();
// Registers the three bindings with the scripting runtime.
void RegisterJsonUtilityBindings();
