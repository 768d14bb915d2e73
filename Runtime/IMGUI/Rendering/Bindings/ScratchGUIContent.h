#pragma once
// The content of a managed GUIContent as the native controls and styles read it. The text and
// tooltip refer to the managed strings' characters, so what these fill is valid only during the
// binding call that filled it. Main thread.

#include "Runtime/Mono/ScriptingTypes.h"

struct GUIContent;

// Fills the one process-wide scratch record and returns it. A null content logs "GUIContent is
// null. Use GUIContent.none." as a warning and gives an empty content.
GUIContent* ToScratchGUIContent(ScriptingObjectPtr content);
// The same into the caller's record.
void ToGUIContent(ScriptingObjectPtr content, GUIContent& destination);
