#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"

#include "Runtime/BaseClasses/Object.h"

ScriptingObjectPtr BindManagedWrapper(ScriptingObjectPtr wrapper, Object* object)
{
    LockObjectMutex();
    ScriptingObjectPtr kept = object->GetCachedScriptingObject();
    if (kept == nullptr)
    {
        SetScriptingObjectNativePointer(wrapper, object);
        object->SetCachedScriptingObject(wrapper);
        kept = wrapper;
    }
    UnlockObjectMutex();
    return kept;
}

ScriptingObjectPtr CreateScriptingWrapperForObject(ScriptingClassPtr klass, Object* object)
{
    ScriptingObjectPtr wrapper = ScriptingObjectNew(klass);
    return wrapper != nullptr ? BindManagedWrapper(wrapper, object) : nullptr;
}

ScriptingObjectPtr CreateScriptingWrapperAndConstruct(ScriptingClassPtr klass, Object* object, ScriptingObjectPtr& exception)
{
    exception = nullptr;
    ScriptingObjectPtr wrapper = ScriptingObjectNew(klass);
    if (wrapper == nullptr)
        return nullptr;
    BindManagedWrapper(wrapper, object);
    ScriptingObjectCallDefaultConstructor(wrapper, exception);
    return wrapper;
}
