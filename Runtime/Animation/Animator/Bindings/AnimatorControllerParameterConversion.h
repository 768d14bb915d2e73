#pragma once
// A controller parameter record between its native form and the script's
// ZanthEngine.AnimatorControllerParameter object: the name (a new managed string one way, UTF-8 the
// other) and the type and three defaults; the record's controller is not carried. Field offsets
// come from the running runtime. Main thread: it reads and creates managed objects.

#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <vector>

class AnimatorControllerParameter;

// A new managed object; null when the engine assembly lacks the class or one of its fields.
ScriptingObjectPtr AnimatorControllerParameterToManaged(const AnimatorControllerParameter& parameter);
// False (the record untouched) for a null object or an unreadable layout.
bool AnimatorControllerParameterFromManaged(ScriptingObjectPtr managed, AnimatorControllerParameter& parameter);
// A managed array of the records in order (scripts' "parameters"); an empty array for none, null
// only when the class cannot be had.
ScriptingArrayPtr AnimatorControllerParametersToManagedArray(const std::vector<AnimatorControllerParameter>& parameters);
