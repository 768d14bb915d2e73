// The natives of the managed class CullingGroup. The wrapper's first field holds the native group,
// made by Init and freed by Dispose (or, for a group the collector found undisposed, by
// FinalizerFailure); the group keeps a pinned handle to the wrapper, through which the culling
// reports state changes to the managed dispatcher. Index checks of negative values come before the
// group is looked at, so scripts see them even on a disposed group.
//
// Main thread, like every script, except FinalizerFailure, which the collector runs on its own
// thread: there the group may be in use by the culling jobs, so it is handed to the main thread.

#include "Runtime/Camera/Culling/CullingGroup.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Camera/Bindings/RenderingBindingSupport.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/SceneManager/BackgroundWorker/BackgroundWorker.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Transform/Transform.h"

#include <cstdint>

namespace
{
const char* const kNotDisposedMessage = "Culling group was not disposed. You have to call Dispose explicitly from the main "
                                        "thread. This will likely result in a crash.";
const char* const kFirstIndexNegativeMessage = "firstIndex must not be negative.";
const char* const kSphereIndexMessage = "Sphere index is out of range.";

CullingGroup& GroupOrRaise(ScriptingObjectPtr self)
{
    return NativeRecordOrRaise<CullingGroup>(self);
}

void DestroyQueuedGroup(void* group)
{
    CullingGroup::Destroy(static_cast<CullingGroup*>(group));
}

// A sphere index a script gives: negative ones are refused before the group, the rest against it.
CullingGroup& GroupForSphereOrRaise(ScriptingObjectPtr self, int32_t index)
{
    if (index < 0)
        RaiseIndexOutOfRangeException("%s", kSphereIndexMessage);
    CullingGroup& group = GroupOrRaise(self);
    if (index >= group.GetSphereCount())
        RaiseIndexOutOfRangeException("%s", kSphereIndexMessage);
    return group;
}
} // namespace

void CullingGroup_CUSTOM_Dispose(ScriptingObject* self)
{
    if (CullingGroup* group = static_cast<CullingGroup*>(GetScriptingRecordPointer(self)))
        CullingGroup::Destroy(group);
    SetScriptingRecordPointer(self, nullptr);
}

bool CullingGroup_Get_Custom_PropEnabled(ScriptingObject* self)
{
    return GroupOrRaise(self).IsEnabled();
}

void CullingGroup_Set_Custom_PropEnabled(ScriptingObject* self, uint8_t value)
{
    GroupOrRaise(self).SetEnabled(value != 0);
}

ScriptingObject* CullingGroup_Get_Custom_PropTargetCamera(ScriptingObject* self)
{
    const int32_t camera = GroupOrRaise(self).GetTargetCamera();
    return GetManagedWrapper(ResolveStoredReference(camera));
}

void CullingGroup_Set_Custom_PropTargetCamera(ScriptingObject* self, ScriptingObject* value)
{
    // The id is taken first; a null or destroyed camera gives 0, and the class is not tested.
    const int32_t camera = GetInstanceIDOfManagedObject(value);
    GroupOrRaise(self).SetTargetCamera(camera);
}

void CullingGroup_CUSTOM_SetBoundingSpheres(ScriptingObject* self, ScriptingObject* array)
{
    GroupOrRaise(self).SetBoundingSpheres(array);
}

void CullingGroup_CUSTOM_SetBoundingSphereCount(ScriptingObject* self, int32_t count)
{
    GroupOrRaise(self).SetBoundingSphereCount(count);
}

void CullingGroup_CUSTOM_EraseSwapBack(ScriptingObject* self, int32_t index)
{
    GroupOrRaise(self).EraseSwapBack(index);
}

int32_t CullingGroup_CUSTOM_QueryIndices(ScriptingObject* self, uint8_t visible, int32_t distanceIndex, int32_t options,
                                         ScriptingObject* result, int32_t firstIndex)
{
    if (firstIndex < 0)
        RaiseIndexOutOfRangeException("%s", kFirstIndexNegativeMessage);
    int32_t* indices = nullptr;
    int32_t capacity = 0;
    if (result != nullptr)
    {
        const uintptr_t length = GetScriptingArraySize(result);
        capacity = length > uintptr_t(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(length);
        if (capacity > 0)
            indices = static_cast<int32_t*>(GetScriptingArrayElementPtr(result, 0, sizeof(int32_t)));
    }
    const CullingGroup& group = GroupOrRaise(self);
    // With an array, at most its length of spheres is examined (none for an empty one, which the
    // group would take for no array and count them all); without one, every sphere from the first
    // index is counted.
    if (result == nullptr)
        return group.QueryIndices(visible != 0, distanceIndex, options, nullptr, firstIndex, group.GetSphereCount());
    if (indices == nullptr)
        return 0;
    return group.QueryIndices(visible != 0, distanceIndex, options, indices, firstIndex, capacity);
}

bool CullingGroup_CUSTOM_IsVisible(ScriptingObject* self, int32_t index)
{
    return GroupForSphereOrRaise(self, index).IsVisible(index);
}

int32_t CullingGroup_CUSTOM_GetDistance(ScriptingObject* self, int32_t index)
{
    return GroupForSphereOrRaise(self, index).GetDistance(index);
}

void CullingGroup_CUSTOM_SetBoundingDistances(ScriptingObject* self, ScriptingObject* distances)
{
    const uintptr_t length = distances != nullptr ? GetScriptingArraySize(distances) : 0;
    const int32_t count = length > uintptr_t(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(length);
    const float* first = count > 0 ? static_cast<const float*>(GetScriptingArrayElementPtr(distances, 0, sizeof(float))) : nullptr;
    GroupOrRaise(self).SetBoundingDistances(first, count);
}

void CullingGroup_CUSTOM_INTERNAL_CALL_SetDistanceReferencePoint(ScriptingObject* self, const Vector3f* point)
{
    GroupOrRaise(self).SetDistanceReferencePoint(*point);
}

void CullingGroup_CUSTOM_SetDistanceReferencePoint(ScriptingObject* self, ScriptingObject* transformPoint)
{
    CullingGroup& group = GroupOrRaise(self);
    group.SetDistanceReferenceTransform(NativeObjectAs<Transform>(transformPoint, g_TransformClassRecord));
}

void CullingGroup_CUSTOM_Init(ScriptingObject* self)
{
    CullingGroup* group = CullingGroup::Construct();
    SetScriptingRecordPointer(self, group);
    group->BindManagedObject(self);
}

void CullingGroup_CUSTOM_FinalizerFailure(ScriptingObject* self)
{
    EmitLogMessage(kNotDisposedMessage, 0, "", 0, kLogModeError, 0, 0, 0);
    CullingGroup* group = static_cast<CullingGroup*>(GetScriptingRecordPointer(self));
    SetScriptingRecordPointer(self, nullptr);
    if (group == nullptr)
        return;
    // Off the main thread the culling jobs may be reading the group: it goes at the next drain.
    if (CurrentThreadIsMainThread())
        CullingGroup::Destroy(group);
    else
        GetBackgroundWorker().QueueMainThreadCallback(&DestroyQueuedGroup, group);
}
