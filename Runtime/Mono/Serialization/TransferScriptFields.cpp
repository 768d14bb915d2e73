#include "Runtime/Mono/Serialization/TransferScriptFields.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Serialize/TransferBase.h"

ScriptingObjectPtr ResolvePPtr(int32_t instanceID, ScriptingClassPtr klass, int32_t unused, uint32_t transferFlags)
{
    (void)unused;
    if (instanceID == 0)
        return nullptr;
    ScriptingObjectPtr wrapper;
    if ((transferFlags & kTransferFlagThreadedLoad) != 0)
        wrapper = GetManagedWrapper(Object::FindByInstanceID(instanceID, true));
    else
        wrapper = GetManagedWrapperFromInstanceID(instanceID);
    // A wrapper of an unrelated class in a typed field would reach bindings that take it for the
    // field's class.
    if (wrapper != nullptr && klass != nullptr && !ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), klass))
        return nullptr;
    return wrapper;
}
