// The natives of the managed class NavMeshPath: a script's handle on a native path record that the
// handle owns. The managed object's first field holds the record's address from the constructor
// until DestroyNavMeshPath, which clears it: Dispose and then the finalizer both reach the destroy,
// and a cleared handle makes the second one do nothing. The other members raise the empty
// NullReferenceException on a handle without a record rather than read freed memory.
//
// Main thread; DestroyNavMeshPath also runs on the runtime's finalizer thread, and touches only
// its own record there.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Navigation/Bindings/NavMeshPathBindings.h"
#include "Runtime/Navigation/NavMesh/NavMeshPathData.h"
#include "Runtime/Navigation/NavigationRuntime.h"

#include <cstdint>
#include <cstring>

namespace
{
// Managed Vector3 elements are three floats.
static_assert(sizeof(Vector3f) == 12, "Vector3 is three floats");

// Corner buffers of this many bytes or more come from the heap.
constexpr size_t kStackCornerBytes = 2000;

NavMeshPathData** NativePathSlot(ScriptingObject* self)
{
    return reinterpret_cast<NavMeshPathData**>(reinterpret_cast<char*>(self) + GetScriptingObjectLayout().headerSize);
}

NavMeshPathData* NativePath(ScriptingObject* self)
{
    NavMeshPathData* path = nullptr;
    std::memcpy(&path, NativePathSlot(self), sizeof(path));
    return path;
}

NavMeshPathData& PathOrRaise(ScriptingObject* self)
{
    NavMeshPathData* path = self != nullptr ? NativePath(self) : nullptr;
    if (path == nullptr)
        RaiseNullReferenceExceptionEmpty();
    return *path;
}

// Without a runtime (no navigation module) a path has no corners.
int32_t StraightPath(Vector3f* corners, int32_t capacity, const NavMeshPathData& path)
{
    const NavigationRuntime* runtime = GetNavigationRuntime();
    return runtime != nullptr ? runtime->CalculateStraightPath(corners, capacity, path) : 0;
}
} // namespace

NavMeshPathData& PathArgumentOrRaise(ScriptingObject* path)
{
    if (path == nullptr)
        RaiseNullReferenceException("(null)");
    return PathOrRaise(path);
}

void NavMeshPath_CUSTOM_NavMeshPath(ScriptingObject* self)
{
    NavMeshPathData* path = new NavMeshPathData();
    std::memcpy(NativePathSlot(self), &path, sizeof(path));
    void* none = nullptr;
    std::memcpy(reinterpret_cast<char*>(NativePathSlot(self)) + sizeof(path), &none, sizeof(none));
}

void NavMeshPath_CUSTOM_DestroyNavMeshPath(ScriptingObject* self)
{
    NavMeshPathData* path = NativePath(self);
    if (path == nullptr)
        return;
    NavMeshPathData* none = nullptr;
    std::memcpy(NativePathSlot(self), &none, sizeof(none));
    delete path;
}

int32_t NavMeshPath_CUSTOM_GetCornersNonAlloc(ScriptingObject* self, ScriptingObject* results)
{
    const NavMeshPathData& path = PathOrRaise(self);
    const uintptr_t length = results != nullptr ? GetScriptingArraySize(results) : 0;
    // The straight path refuses fewer than two slots, and an empty array has no element 0.
    if (length < 2)
        return 0;
    const int32_t capacity = length > uintptr_t(INT32_MAX) ? INT32_MAX : int32_t(length);
    Vector3f* corners = static_cast<Vector3f*>(GetScriptingArrayElementPtr(results, 0, sizeof(Vector3f)));
    return StraightPath(corners, capacity, path);
}

ScriptingObject* NavMeshPath_CUSTOM_CalculateCornersInternal(ScriptingObject* self)
{
    const NavMeshPathData& path = PathOrRaise(self);
    const size_t capacity = path.m_Polygons.size() + 2;
    const size_t bytes = capacity * sizeof(Vector3f);
    alignas(Vector3f) unsigned char stackBytes[kStackCornerBytes];
    Vector3f* const stackCorners = reinterpret_cast<Vector3f*>(stackBytes);
    Vector3f* corners = stackCorners;
    if (bytes + 3 >= kStackCornerBytes)
    {
        corners = static_cast<Vector3f*>(MallocWithLabel(bytes, 4, kMemTempAlloc, 0, __FILE__, __LINE__));
        if (corners == nullptr)
            return CreateScriptingArray(GetCoreManagedClasses().vector3, int32_t(sizeof(Vector3f)), 0);
    }
    const int32_t count = StraightPath(corners, int32_t(capacity), path);
    ScriptingObject* array = CreateScriptingArray(GetCoreManagedClasses().vector3, int32_t(sizeof(Vector3f)), uintptr_t(count));
    if (array != nullptr && count > 0)
        std::memcpy(GetScriptingArrayElementPtr(array, 0, sizeof(Vector3f)), corners, size_t(count) * sizeof(Vector3f));
    if (corners != stackCorners)
        FreeWithLabel(corners, kMemTempAlloc);
    return array;
}

void NavMeshPath_CUSTOM_ClearCornersInternal(ScriptingObject* self)
{
    PathOrRaise(self).m_Polygons.resize_uninitialized(0);
}

int32_t NavMeshPath_Get_Custom_PropStatus(ScriptingObject* self)
{
    return PathOrRaise(self).m_Status;
}
