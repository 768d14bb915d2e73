#pragma once
// Three facts about a script class that only managed code reads from the attributes scripts put on
// their classes: which base class forbids a second component of its kind on one game object, which
// components the script requires beside it, and its default execution order. Each query calls the
// static method of the same name of the engine assembly's AttributeHelperEngine with the class's
// type object; nothing is cached, every query runs managed code again. A thrown exception is logged
// and the query answers its "nothing" value.
//
// One instance, made by engine initialisation and released by engine cleanup. Main thread.

#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

class ManagedAttributeManager
{
public:
    // The managed class of the returned type; null when the method answers null or throws.
    ScriptingClassPtr GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass) const;
    // The array of managed type objects as returned; null when there are none.
    ScriptingArrayPtr GetRequiredComponents(ScriptingClassPtr klass) const;
    // 0 when the call throws.
    int32_t GetDefaultExecutionOrderFor(ScriptingClassPtr klass) const;
};

// Null outside the span between the two.
ManagedAttributeManager* GetManagedAttributeManager();
void CreateManagedAttributeManager();
void DestroyManagedAttributeManager();
