// The natives of the managed class NavMesh's static members: the four queries over the loaded mesh,
// the project's area costs and names, the two crowd-wide settings, two members kept for old scripts
// that do nothing, and the mesh as a triangle list. Queries filter with cost 1 in every area except
// the path query, which walks with the project's costs. None of them raises except the path query,
// which refuses a null path or one whose native record is gone before it reaches the runtime.
//
// The managed class NavMeshTriangulation is looked up once and kept until the scripting domain is
// torn down; the next domain's class is looked up when its assemblies are loaded.
//
// Main thread.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Navigation/Bindings/NavMeshPathBindings.h"
#include "Runtime/Navigation/NavMesh/NavMeshTypes.h"
#include "Runtime/Navigation/NavigationRuntime.h"
#include "Runtime/Navigation/Settings/NavMeshProjectSettings.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

// Scripts receive the hit record field for field.
static_assert(sizeof(NavMeshHit) == 36, "NavMeshHit is nine 32-bit words");
static_assert(offsetof(NavMeshHit, distance) == 24 && offsetof(NavMeshHit, mask) == 28 && offsetof(NavMeshHit, hit) == 32,
              "NavMeshHit matches the managed record");

namespace
{
// Cost 1 everywhere, the caller's mask.
NavMeshQueryFilter MaskFilter(int32_t areaMask)
{
    NavMeshQueryFilter filter;
    filter.SetIncludeFlags(static_cast<uint32_t>(areaMask));
    return filter;
}

// Without the navigation module nothing is found.
bool NoRuntimeAnswer(NavMeshHit* hit)
{
    hit->SetInvalid();
    return false;
}

NavMeshProjectSettings* ProjectSettings()
{
    return GetNavMeshProjectSettings();
}

ScriptingClassPtr Int32Class()
{
    if (ScriptClassRegistry* registry = GetScriptClassRegistry(); registry != nullptr && registry->m_CommonClasses.int32 != nullptr)
        return registry->m_CommonClasses.int32;
    return ScriptingFindClass("mscorlib.dll", "System", "Int32");
}

template<class T>
ScriptingObject* ManagedCopy(ScriptingClassPtr elementClass, const dynamic_array<T>& values)
{
    ScriptingObject* array = CreateScriptingArray(elementClass, int32_t(sizeof(T)), uintptr_t(values.size()));
    if (array != nullptr && !values.empty())
        std::memcpy(GetScriptingArrayElementPtr(array, 0, sizeof(T)), values.data(), values.size() * sizeof(T));
    return array;
}

// The triangulation's class for the current scripting domain; null before the first use and after
// the domain is torn down.
struct TriangulationClassHolder
{
    ScriptingClassPtr klass;
};
TriangulationClassHolder* g_TriangulationClass = nullptr;

void LookupTriangulationClass()
{
    void* storage = NewWithLabel(sizeof(TriangulationClassHolder), kMemScriptManager, 16, __FILE__, __LINE__);
    if (storage == nullptr)
        return;
    g_TriangulationClass = new (storage) TriangulationClassHolder{LookupManagedClass("ZanthEngine.dll", "ZanthEngine.AI", "NavMeshTriangulation")};
}

void NavMeshTriangulationClassInit()
{
    LookupTriangulationClass();
}

void NavMeshTriangulationClassCleanup()
{
    if (g_TriangulationClass != nullptr)
        FreeWithLabel(g_TriangulationClass, kMemScriptManager);
    g_TriangulationClass = nullptr;
}

ScriptingClassPtr GetNavMeshTriangulationClass()
{
    if (g_TriangulationClass == nullptr)
    {
        static bool callbacksRegistered = false;
        LookupTriangulationClass();
        if (!callbacksRegistered)
        {
            callbacksRegistered = true;
            RegisterInitCleanupCallbacks(&NavMeshTriangulationClassInit, &NavMeshTriangulationClassCleanup);
        }
    }
    return g_TriangulationClass != nullptr ? g_TriangulationClass->klass : nullptr;
}

void TriangulateLoadedMesh(NavMeshTriangulationData& data)
{
    if (const NavigationRuntime* runtime = GetNavigationRuntime())
        runtime->Triangulate(data);
}

void StoreFieldReference(ScriptingObject* object, size_t field, ScriptingObject* value)
{
    ScriptingStoreReference(reinterpret_cast<char*>(object) + GetScriptingObjectLayout().headerSize + field * sizeof(void*), value);
}
} // namespace

bool NavMesh_CUSTOM_INTERNAL_CALL_Raycast(const Vector3f* source, const Vector3f* target, NavMeshHit* hit, int32_t areaMask)
{
    const NavigationRuntime* runtime = GetNavigationRuntime();
    return runtime != nullptr ? runtime->Raycast(*hit, *source, *target, MaskFilter(areaMask)) : NoRuntimeAnswer(hit);
}

bool NavMesh_CUSTOM_INTERNAL_CALL_CalculatePathInternal(const Vector3f* source, const Vector3f* target, int32_t areaMask,
                                                        ScriptingObject* path)
{
    NavMeshPathData& record = PathArgumentOrRaise(path);
    const NavigationRuntime* runtime = GetNavigationRuntime();
    if (runtime == nullptr)
        return false;
    NavMeshQueryFilter filter = MaskFilter(areaMask);
    if (const NavMeshProjectSettings* settings = ProjectSettings())
    {
        for (uint32_t area = 0; area < NavMeshProjectSettings::kAreaCount; ++area)
            filter.SetAreaCost(int(area), settings->GetAreaCost(area));
    }
    return runtime->CalculatePolygonPath(record, *source, *target, filter) > 0;
}

bool NavMesh_CUSTOM_INTERNAL_CALL_FindClosestEdge(const Vector3f* source, NavMeshHit* hit, int32_t areaMask)
{
    const NavigationRuntime* runtime = GetNavigationRuntime();
    return runtime != nullptr ? runtime->FindClosestEdge(*hit, *source, MaskFilter(areaMask)) : NoRuntimeAnswer(hit);
}

bool NavMesh_CUSTOM_INTERNAL_CALL_SamplePosition(const Vector3f* source, NavMeshHit* hit, float maxDistance, int32_t areaMask)
{
    const NavigationRuntime* runtime = GetNavigationRuntime();
    return runtime != nullptr ? runtime->SamplePosition(*hit, *source, MaskFilter(areaMask), maxDistance) : NoRuntimeAnswer(hit);
}

void NavMesh_CUSTOM_SetAreaCost(int32_t areaIndex, float cost)
{
    if (NavMeshProjectSettings* settings = ProjectSettings())
        settings->SetAreaCost(static_cast<uint32_t>(areaIndex), cost);
}

float NavMesh_CUSTOM_GetAreaCost(int32_t areaIndex)
{
    const NavMeshProjectSettings* settings = ProjectSettings();
    return settings != nullptr ? settings->GetAreaCost(static_cast<uint32_t>(areaIndex)) : 0.0f;
}

int32_t NavMesh_CUSTOM_GetAreaFromName(ScriptingObject* areaName)
{
    // A null name names no area, not the first unnamed one.
    const NavMeshProjectSettings* settings = ProjectSettings();
    if (settings == nullptr || areaName == nullptr)
        return -1;
    const std::string name = ScriptingStringToUtf8(areaName);
    return settings->GetAreaFromName(name.c_str());
}

void NavMesh_CUSTOM_SetLayerCost(int32_t layer, float cost)
{
    NavMesh_CUSTOM_SetAreaCost(layer, cost);
}

float NavMesh_CUSTOM_GetLayerCost(int32_t layer)
{
    return NavMesh_CUSTOM_GetAreaCost(layer);
}

int32_t NavMesh_CUSTOM_GetNavMeshLayerFromName(ScriptingObject* layerName)
{
    return NavMesh_CUSTOM_GetAreaFromName(layerName);
}

ScriptingObject* NavMesh_CUSTOM_TriangulateInternal()
{
    NavMeshTriangulationData data;
    TriangulateLoadedMesh(data);
    ScriptingClassPtr triangulationClass = GetNavMeshTriangulationClass();
    if (triangulationClass == nullptr)
        return nullptr;
    ScriptingObject* vertices = ManagedCopy(GetCoreManagedClasses().vector3, data.vertices);
    ScriptingObject* indices = ManagedCopy(Int32Class(), data.indices);
    ScriptingObject* areas = ManagedCopy(Int32Class(), data.areas);
    ScriptingObject* triangulation = ScriptingObjectNew(triangulationClass);
    if (triangulation == nullptr)
        return nullptr;
    StoreFieldReference(triangulation, 0, vertices);
    StoreFieldReference(triangulation, 1, indices);
    StoreFieldReference(triangulation, 2, areas);
    return triangulation;
}

void NavMesh_CUSTOM_Triangulate(ScriptingObject** vertices, ScriptingObject** indices)
{
    NavMeshTriangulationData data;
    TriangulateLoadedMesh(data);
    ScriptingStoreReference(vertices, ManagedCopy(GetCoreManagedClasses().vector3, data.vertices));
    ScriptingStoreReference(indices, ManagedCopy(Int32Class(), data.indices));
}

// Kept so that old scripts still bind: links and the mesh are restored by the runtime itself.
void NavMesh_CUSTOM_AddOffMeshLinks()
{
}

void NavMesh_CUSTOM_RestoreNavMesh()
{
}

void NavMesh_CUSTOM_SetAvoidancePredictionTime(float seconds)
{
    if (NavigationRuntime* runtime = GetNavigationRuntime())
        runtime->SetAvoidancePredictionTime(seconds);
}

float NavMesh_CUSTOM_GetAvoidancePredictionTime()
{
    const NavigationRuntime* runtime = GetNavigationRuntime();
    return runtime != nullptr ? runtime->GetAvoidancePredictionTime() : 0.0f;
}

void NavMesh_CUSTOM_SetPathfindingIterationsPerFrame(int32_t iterations)
{
    if (NavigationRuntime* runtime = GetNavigationRuntime())
        runtime->SetPathfindingIterationsPerFrame(iterations);
}

int32_t NavMesh_CUSTOM_GetPathfindingIterationsPerFrame()
{
    const NavigationRuntime* runtime = GetNavigationRuntime();
    return runtime != nullptr ? runtime->GetPathfindingIterationsPerFrame() : 0;
}
