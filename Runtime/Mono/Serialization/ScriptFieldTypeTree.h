#pragma once
// The type-tree kind's shared pieces: the type names of script object references and the node of
// an array or list of a script class, which readers of stored trees match against.

#include "Runtime/Mono/ScriptingAPI.h"

#include <cstddef>

class TypeTreeGenerator;
struct ScriptFieldCommand;
struct ScriptCommandRunState;

enum
{
    // "PPtr<$", at most this many characters of class name, ">" and the terminating zero.
    kScriptPPtrTypeNameMaxClassName = 120,
    kScriptPPtrTypeNameBufferSize = 128,
};

// "PPtr<$" + the class name without namespace (cut to 120 characters) + ">" in the buffer of
// kScriptPPtrTypeNameBufferSize bytes, which is returned; "PPtr<$>" for a null buffer or class.
const char* FormatScriptPPtrTypeName(char* buffer, ScriptingClassPtr klass);

// The node of a reference field: the PPtr type name, "m_FileID" ("int") and "m_PathID" ("SInt64").
void TransferScriptPPtrTypeTree(TypeTreeGenerator& generator, const char* name, char* buffer, ScriptingClassPtr klass,
                                uint32_t metaFlags);

// The node of an array or list of a script class or struct: field > "Array" > "data" (typed by the
// element class, "Generic Mono" without one) > the element class's fields, described once.
void TransferManagedClassArrayTypeTree(const ScriptFieldCommand& command, ScriptCommandRunState& state);
