// The natives of the managed class NavMeshAgent's steering, path and query members: its parameters
// read in place and set through the agent (which clamps and hands them to the crowd), the path
// state and operations, queries from the agent's position and its own area costs. The agent
// answers for itself when it is not placed on the mesh: it logs which operation needs a placed
// agent and returns false, 0 or nothing. Managed bools arrive as a byte, any non-zero one meaning
// true.
//
// SetPath and CopyPathTo test the path before the agent, so a null path reads "(null)" even on a
// destroyed agent. Main thread.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Navigation/Bindings/NavMeshPathBindings.h"
#include "Runtime/Navigation/Components/NavMeshAgent.h"
#include "Runtime/Navigation/NavigationRuntime.h"

#include <cstdint>

bool NavMeshAgent_Get_Custom_PropAutoBraking(NavMeshAgent& self)
{
    return self.GetAutoBraking();
}

void NavMeshAgent_Set_Custom_PropAutoBraking(NavMeshAgent& self, uint8_t value)
{
    self.SetAutoBraking(value != 0);
}

bool NavMeshAgent_Get_Custom_PropAutoRepath(NavMeshAgent& self)
{
    return self.GetAutoRepath();
}

void NavMeshAgent_Set_Custom_PropAutoRepath(NavMeshAgent& self, uint8_t value)
{
    self.SetAutoRepath(value != 0);
}

bool NavMeshAgent_Get_Custom_PropHasPath(NavMeshAgent& self)
{
    return self.HasPath();
}

bool NavMeshAgent_Get_Custom_PropPathPending(NavMeshAgent& self)
{
    return self.IsPathPending();
}

bool NavMeshAgent_Get_Custom_PropIsPathStale(NavMeshAgent& self)
{
    return self.IsPathStale();
}

int32_t NavMeshAgent_Get_Custom_PropPathStatus(NavMeshAgent& self)
{
    return self.GetPathStatus();
}

void NavMeshAgent_CUSTOM_INTERNAL_get_pathEndPosition(NavMeshAgent& self, Vector3f* value)
{
    *value = self.GetPathEndPosition();
}

bool NavMeshAgent_CUSTOM_INTERNAL_CALL_Warp(NavMeshAgent& self, const Vector3f* newPosition)
{
    return self.Warp(*newPosition);
}

void NavMeshAgent_CUSTOM_INTERNAL_CALL_Move(NavMeshAgent& self, const Vector3f* offset)
{
    self.Move(*offset);
}

void NavMeshAgent_CUSTOM_StopInternal(NavMeshAgent& self)
{
    self.Stop();
}

void NavMeshAgent_CUSTOM_Resume(NavMeshAgent& self)
{
    self.Resume();
}

void NavMeshAgent_CUSTOM_ResetPath(NavMeshAgent& self)
{
    self.ResetPath();
}

bool NavMeshAgent_CUSTOM_SetPath(ScriptingObject* self, ScriptingObject* path)
{
    const NavMeshPathData& record = PathArgumentOrRaise(path);
    return NativeObjectOrRaise<NavMeshAgent>(self).SetPath(record);
}

void NavMeshAgent_CUSTOM_CopyPathTo(ScriptingObject* self, ScriptingObject* path)
{
    NavMeshPathData& record = PathArgumentOrRaise(path);
    NativeObjectOrRaise<NavMeshAgent>(self).CopyPathTo(record);
}

bool NavMeshAgent_CUSTOM_FindClosestEdge(NavMeshAgent& self, NavMeshHit* hit)
{
    return self.DistanceToEdge(*hit);
}

bool NavMeshAgent_CUSTOM_INTERNAL_CALL_Raycast(NavMeshAgent& self, const Vector3f* targetPosition, NavMeshHit* hit)
{
    return self.Raycast(*targetPosition, *hit);
}

bool NavMeshAgent_CUSTOM_INTERNAL_CALL_CalculatePathInternal(NavMeshAgent& self, const Vector3f* targetPosition,
                                                             ScriptingObject* path)
{
    return self.CalculatePolygonPath(*targetPosition, PathArgumentOrRaise(path));
}

bool NavMeshAgent_CUSTOM_SamplePathPosition(NavMeshAgent& self, int32_t areaMask, float maxDistance, NavMeshHit* hit)
{
    return self.SamplePathPosition(areaMask, maxDistance, *hit);
}

void NavMeshAgent_CUSTOM_SetAreaCost(NavMeshAgent& self, int32_t areaIndex, float areaCost)
{
    self.SetAreaCost(areaIndex, areaCost);
}

float NavMeshAgent_CUSTOM_GetAreaCost(NavMeshAgent& self, int32_t areaIndex)
{
    return self.GetAreaCost(areaIndex);
}

void NavMeshAgent_CUSTOM_SetLayerCost(NavMeshAgent& self, int32_t layer, float cost)
{
    self.SetAreaCost(layer, cost);
}

float NavMeshAgent_CUSTOM_GetLayerCost(NavMeshAgent& self, int32_t layer)
{
    return self.GetAreaCost(layer);
}

int32_t NavMeshAgent_Get_Custom_PropWalkableMask(NavMeshAgent& self)
{
    return static_cast<int32_t>(self.GetWalkableMask());
}

void NavMeshAgent_Set_Custom_PropWalkableMask(NavMeshAgent& self, int32_t value)
{
    self.SetWalkableMask(static_cast<uint32_t>(value));
}

int32_t NavMeshAgent_Get_Custom_PropAreaMask(NavMeshAgent& self)
{
    return static_cast<int32_t>(self.GetWalkableMask());
}

void NavMeshAgent_Set_Custom_PropAreaMask(NavMeshAgent& self, int32_t value)
{
    self.SetWalkableMask(static_cast<uint32_t>(value));
}

float NavMeshAgent_Get_Custom_PropSpeed(NavMeshAgent& self)
{
    return self.GetSpeed();
}

void NavMeshAgent_Set_Custom_PropSpeed(NavMeshAgent& self, float value)
{
    self.SetSpeed(value);
}

float NavMeshAgent_Get_Custom_PropAngularSpeed(NavMeshAgent& self)
{
    return self.GetAngularSpeed();
}

void NavMeshAgent_Set_Custom_PropAngularSpeed(NavMeshAgent& self, float value)
{
    self.SetAngularSpeed(value);
}

float NavMeshAgent_Get_Custom_PropAcceleration(NavMeshAgent& self)
{
    return self.GetAcceleration();
}

void NavMeshAgent_Set_Custom_PropAcceleration(NavMeshAgent& self, float value)
{
    self.SetAcceleration(value);
}

bool NavMeshAgent_Get_Custom_PropUpdatePosition(NavMeshAgent& self)
{
    return self.GetUpdatePosition();
}

// Only the flag: the crowd keeps moving the agent, scripts move the transform.
void NavMeshAgent_Set_Custom_PropUpdatePosition(NavMeshAgent& self, uint8_t value)
{
    self.SetUpdatePosition(value != 0);
}

bool NavMeshAgent_Get_Custom_PropUpdateRotation(NavMeshAgent& self)
{
    return self.GetUpdateRotation();
}

void NavMeshAgent_Set_Custom_PropUpdateRotation(NavMeshAgent& self, uint8_t value)
{
    self.SetUpdateRotation(value != 0);
}

float NavMeshAgent_Get_Custom_PropRadius(NavMeshAgent& self)
{
    return self.GetRadius();
}

void NavMeshAgent_Set_Custom_PropRadius(NavMeshAgent& self, float value)
{
    self.SetRadius(value);
}

float NavMeshAgent_Get_Custom_PropHeight(NavMeshAgent& self)
{
    return self.GetHeight();
}

void NavMeshAgent_Set_Custom_PropHeight(NavMeshAgent& self, float value)
{
    self.SetHeight(value);
}

// Stored as given; the crowd takes a value past its presets as the last preset.
int32_t NavMeshAgent_Get_Custom_PropObstacleAvoidanceType(NavMeshAgent& self)
{
    return self.GetObstacleAvoidanceType();
}

void NavMeshAgent_Set_Custom_PropObstacleAvoidanceType(NavMeshAgent& self, int32_t value)
{
    self.SetObstacleAvoidanceType(value);
}

int32_t NavMeshAgent_Get_Custom_PropAvoidancePriority(NavMeshAgent& self)
{
    return self.GetAvoidancePriority();
}

void NavMeshAgent_Set_Custom_PropAvoidancePriority(NavMeshAgent& self, int32_t value)
{
    self.SetAvoidancePriority(value);
}
