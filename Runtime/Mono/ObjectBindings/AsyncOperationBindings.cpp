// The natives of the managed class AsyncOperation (and so of every request derived from it): the
// wrapper's m_Ptr holds one reference to the native operation, taken over from its creator, which
// InternalDestroy (the wrapper's finalizer) gives back.
//
// The queries and settings run on the main thread; InternalDestroy runs on the collector's
// finalizer thread, which the operation's atomic reference count allows.

#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mono/ObjectBindings/SceneManagerBindings.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/SceneManager/AsyncOperation.h"

#include <cstdint>
#include <cstring>

namespace
{
const char* const kAsyncOperationNullMessage = "GetRef";
const char* const kNegativePriorityMessage = "Priority can't be set to negative value";

AsyncOperation& AsyncOperationOrRaise(ScriptingObject* self)
{
    AsyncOperation* operation = GetManagedAsyncOperation(self);
    if (operation == nullptr)
        RaiseNullReferenceException("%s", kAsyncOperationNullMessage);
    return *operation;
}
} // namespace

void AsyncOperation_CUSTOM_InternalDestroy(ScriptingObject* self)
{
    // The pointer is cleared as well, so that a second call (a resurrected wrapper finalized again,
    // a script reaching the method by reflection) cannot give the same reference back twice, and a
    // query on the wrapper afterwards raises instead of reading a freed operation.
    if (AsyncOperation* operation = TakeManagedAsyncOperation(self))
        operation->Release();
}

bool AsyncOperation_Get_Custom_PropIsDone(ScriptingObject* self)
{
    return AsyncOperationOrRaise(self).IsDone();
}

float AsyncOperation_Get_Custom_PropProgress(ScriptingObject* self)
{
    return AsyncOperationOrRaise(self).GetProgress();
}

int32_t AsyncOperation_Get_Custom_PropPriority(ScriptingObject* self)
{
    return AsyncOperationOrRaise(self).GetPriority();
}

void AsyncOperation_Set_Custom_PropPriority(ScriptingObject* self, int32_t value)
{
    if (value < 0)
    {
        EmitLogMessage(kNegativePriorityMessage, 0, "", 0, kLogModeError, 0, 0, 0);
        value = 0;
    }
    AsyncOperationOrRaise(self).SetPriority(value);
}

bool AsyncOperation_Get_Custom_PropAllowSceneActivation(ScriptingObject* self)
{
    return AsyncOperationOrRaise(self).GetAllowSceneActivation();
}

void AsyncOperation_Set_Custom_PropAllowSceneActivation(ScriptingObject* self, uint8_t value)
{
    AsyncOperationOrRaise(self).SetAllowSceneActivation(value != 0);
}
