#pragma once
// The field and element callbacks of the engine value types (AnimationCurve, Gradient, RectOffset,
// GUIStyle) for the binary and JSON kinds. Each managed object is a shell whose first field holds the address
// of its native value; a callback moves the value through a temporary native value built with the
// type's defaults and copies it into or out of the shell's native value, never allocating, freeing
// or replacing one. A shell whose first field is null after its constructor (the constructor threw,
// or the thread is not attached) is skipped: nothing is copied through it and a read does not store
// it. The kinds' tables take these through InstallEngineValueCallbacks.

#include "Runtime/Mono/Serialization/ScriptFieldCommands.h"

enum ScriptEngineValueKind : int
{
    kEngineValueWrite,
    kEngineValueRead,
    kEngineValueReadSwapped,
    kEngineValueSafeRead,
    kEngineValueTypeTree,
    kEngineValueJsonWrite,
    kEngineValueJsonRead,
};

template<int kCategory, int kKind>
void EngineValueFieldCallback(const ScriptFieldCommand& command, ScriptCommandRunState& state);
template<int kCategory, int kKind>
void EngineValueElementCallback(const ScriptFieldCommand& command, ScriptCommandRunState& state);

template<int kKind>
constexpr void InstallEngineValueCallbacks(ScriptFieldKindCallbacks& kind)
{
    kind.field[kScriptFieldAnimationCurve] = &EngineValueFieldCallback<kScriptFieldAnimationCurve, kKind>;
    kind.field[kScriptFieldGradient] = &EngineValueFieldCallback<kScriptFieldGradient, kKind>;
    kind.field[kScriptFieldRectOffset] = &EngineValueFieldCallback<kScriptFieldRectOffset, kKind>;
    kind.field[kScriptFieldGUIStyle] = &EngineValueFieldCallback<kScriptFieldGUIStyle, kKind>;
    kind.element[kScriptFieldAnimationCurve] = &EngineValueElementCallback<kScriptFieldAnimationCurve, kKind>;
    kind.element[kScriptFieldGradient] = &EngineValueElementCallback<kScriptFieldGradient, kKind>;
    kind.element[kScriptFieldRectOffset] = &EngineValueElementCallback<kScriptFieldRectOffset, kKind>;
    kind.element[kScriptFieldGUIStyle] = &EngineValueElementCallback<kScriptFieldGUIStyle, kKind>;
}

// The managed GUIStyle class of the GUI module (its interface's third operation); null without the
// module, and then no field is classified as a style.
ScriptingClassPtr GetScriptFieldGUIStyleClass();
// The native value of an engine value shell: the address in its first field; null for a null object
// or one too small to hold the field.
void* GetEngineValueShellNative(ScriptingObjectPtr shell);
