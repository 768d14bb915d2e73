// What scripts and the runtime ask of an agent: destinations and paths, moving and warping, its
// motion, queries from where it stands, off-mesh links and its own area costs. Each operation works
// on the crowd agent behind m_AgentHandle and passes values through unchanged; without a crowd
// agent the guarded ones say so and all answer a neutral value.
#include "Runtime/Navigation/Components/NavMeshAgent.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Navigation/Components/OffMeshLink.h"
#include "Runtime/Navigation/NavMesh/Crowd/CrowdSimulator.h"
#include "Runtime/Navigation/NavMesh/NavMesh.h"
#include "Runtime/Navigation/NavMesh/NavMeshPathData.h"
#include "Runtime/Navigation/NavigationMessages.h"
#include "Runtime/Navigation/NavigationRuntime.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace NavMeshAgentOperationsDetail
{
CrowdSimulator& AgentCrowd()
{
    return *GetNavigationRuntime()->GetCrowd();
}

void LogAgentError(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
}

bool IsFiniteTarget(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

float SegmentLength(const Vector3f& v)
{
    return sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Unsigned, so that negative indices are past the end too.
bool IsAreaInRange(int32_t area)
{
    return static_cast<uint32_t>(area) < static_cast<uint32_t>(kNavMeshAreaCount);
}

void SetStandingHit(NavMeshHit& hit, const Vector3f& position, uint32_t areaMask, int32_t found)
{
    hit.position = position;
    hit.normal = Vector3f(0.0f, 0.0f, 0.0f);
    hit.distance = 0.0f;
    hit.mask = static_cast<int32_t>(areaMask);
    hit.hit = found;
}
} // namespace NavMeshAgentOperationsDetail

using namespace NavMeshAgentOperationsDetail;

bool NavMeshAgent::CheckOnNavMesh(const char* operation) const
{
    if (m_AgentHandle != -1)
        return true;
    char message[160];
    snprintf(message, sizeof(message), kAgentNotOnNavMeshFormat, operation);
    LogAgentError(message);
    return false;
}

const CrowdAgentRecord& NavMeshAgent::GetCrowdAgentRecord() const
{
    return AgentCrowd().GetAgent(m_AgentHandle);
}

const NavMeshQueryFilter& NavMeshAgent::GetCrowdAgentFilter() const
{
    return AgentCrowd().GetAgentFilter(m_AgentHandle);
}

// --- destination and path ---

bool NavMeshAgent::SetDestination(const Vector3f& target)
{
    if (!CheckOnNavMesh("SetDestination"))
        return false;
    return AgentCrowd().SetDestination(m_AgentHandle, target);
}

Vector3f NavMeshAgent::GetDestination() const
{
    if (m_AgentHandle == -1)
        return Vector3f(INFINITY, INFINITY, INFINITY);
    return AgentCrowd().GetRequestedTarget(m_AgentHandle);
}

Vector3f NavMeshAgent::GetPathEndPosition() const
{
    if (m_AgentHandle == -1)
        return GetNextPosition();
    return GetCrowdAgentRecord().corridor.GetTarget();
}

float NavMeshAgent::GetRemainingDistance() const
{
    if (!CheckOnNavMesh("GetRemainingDistance"))
        return INFINITY;
    return AgentCrowd().GetRemainingDistance(m_AgentHandle);
}

bool NavMeshAgent::HasPath() const
{
    return m_AgentHandle != -1 && AgentCrowd().HasPath(m_AgentHandle);
}

bool NavMeshAgent::IsPathPending() const
{
    return m_AgentHandle != -1 && (GetCrowdAgentRecord().flags & kCrowdAgentRequestPending) != 0;
}

bool NavMeshAgent::IsPathStale() const
{
    return m_AgentHandle != -1 && GetCrowdAgentRecord().corridor.IsStale();
}

int32_t NavMeshAgent::GetPathStatus() const
{
    if (!HasValidPath())
        return NavMeshPathData::kPathInvalid;
    return IsPathPartial() ? NavMeshPathData::kPathPartial : NavMeshPathData::kPathComplete;
}

bool NavMeshAgent::HasValidPath() const
{
    return m_AgentHandle != -1 && GetCrowdAgentRecord().corridor.IsValid();
}

bool NavMeshAgent::IsPathPartial() const
{
    return m_AgentHandle != -1 && GetCrowdAgentRecord().corridor.IsPartial();
}

void NavMeshAgent::ResetPath()
{
    if (CheckOnNavMesh("ResetPath"))
        AgentCrowd().ResetAgentPath(m_AgentHandle);
}

bool NavMeshAgent::SetPath(const NavMeshPathData& path)
{
    if (!CheckOnNavMesh("SetPath"))
        return false;
    CrowdSimulator& crowd = AgentCrowd();
    const int32_t count = static_cast<int32_t>(path.m_Polygons.size());
    if (count == 0 || path.m_Status == NavMeshPathData::kPathInvalid)
    {
        crowd.ResetAgentPath(m_AgentHandle);
        return false;
    }
    crowd.SetAgentPath(m_AgentHandle, path.m_Start, path.m_End, path.m_Polygons.data(), count,
                       path.m_Status == NavMeshPathData::kPathPartial);
    const AgentCorridor& corridor = GetCrowdAgentRecord().corridor;
    return corridor.GetCount() > 0 && corridor.GetLastPolygon() == path.m_Polygons[count - 1];
}

void NavMeshAgent::CopyPathTo(NavMeshPathData& path) const
{
    if (m_AgentHandle == -1)
    {
        path.m_Polygons.resize_uninitialized(0);
        path.m_Status = NavMeshPathData::kPathInvalid;
        return;
    }
    const AgentCorridor& corridor = GetCrowdAgentRecord().corridor;
    const int32_t count = corridor.GetCount();
    // Out of memory the path keeps what fits: it reports no polygons rather than unwritten ones.
    if (!path.ReservePolygons(static_cast<size_t>(count)))
    {
        path.m_Polygons.resize_uninitialized(0);
        path.m_Status = NavMeshPathData::kPathInvalid;
        return;
    }
    path.m_Polygons.resize_uninitialized(static_cast<size_t>(count));
    if (count > 0)
        memcpy(path.m_Polygons.data(), corridor.GetPolygons(), sizeof(NavMeshPolyRef) * static_cast<size_t>(count));
    path.m_End = corridor.GetTarget();
    path.m_Start = corridor.GetPosition();
    if (!corridor.IsValid())
        path.m_Status = NavMeshPathData::kPathInvalid;
    else
        path.m_Status = corridor.IsPartial() ? NavMeshPathData::kPathPartial : NavMeshPathData::kPathComplete;
}

bool NavMeshAgent::CalculatePolygonPath(const Vector3f& target, NavMeshPathData& path) const
{
    if (!CheckOnNavMesh("CalculatePolygonPath"))
        return false;
    if (!IsFiniteTarget(target))
        return false;
    return GetNavigationRuntime()->CalculatePolygonPath(path, GetCrowdAgentRecord().corridor.GetPosition(), target,
                                                        GetCrowdAgentFilter()) != 0;
}

// --- movement ---

Vector3f NavMeshAgent::GetNextPosition() const
{
    const Transform& transform = *GetOwnTransform();
    if (m_AgentHandle == -1)
        return transform.GetPosition();
    return transform.ComputePositionForLocalOffset(GetCrowdAgentRecord().position, Vector3f(0.0f, -m_BaseOffset, 0.0f));
}

void NavMeshAgent::SetNextPosition(const Vector3f& position)
{
    if (m_AgentHandle == -1)
        return;
    const Vector3f meshPoint = GetOwnTransform()->ComputePositionForLocalOffset(position, Vector3f(0.0f, m_BaseOffset, 0.0f));
    AgentCrowd().MoveAgent(m_AgentHandle, meshPoint);
    PlaceTransformOnAgent();
}

void NavMeshAgent::Move(const Vector3f& offset)
{
    if (!CheckOnNavMesh("Move"))
        return;
    AgentCrowd().MoveAgent(m_AgentHandle, GetCrowdAgentRecord().position + offset);
    PlaceTransformOnAgent();
}

bool NavMeshAgent::Warp(const Vector3f& position)
{
    if (m_AgentHandle != -1)
        AgentCrowd().RemoveAgent(m_AgentHandle);
    GetOwnTransform()->SetPosition(position);
    CreateAgentIfPossible();
    return m_AgentHandle != -1;
}

Vector3f NavMeshAgent::GetVelocity() const
{
    if (m_AgentHandle == -1)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return GetCrowdAgentRecord().actualVelocity;
}

void NavMeshAgent::SetVelocity(const Vector3f& velocity)
{
    if (m_AgentHandle != -1)
        AgentCrowd().SetAgentVelocity(m_AgentHandle, velocity);
}

Vector3f NavMeshAgent::GetDesiredVelocity() const
{
    if (m_AgentHandle == -1)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return GetCrowdAgentRecord().plannedVelocity;
}

Vector3f NavMeshAgent::GetSteeringTarget() const
{
    if (m_AgentHandle == -1)
        return GetOwnTransform()->GetPosition();
    return AgentCrowd().GetSteeringTarget(m_AgentHandle);
}

Vector3f NavMeshAgent::GetAgentPosition() const
{
    if (m_AgentHandle == -1)
        return GetBasePoint(*GetOwnTransform());
    return GetCrowdAgentRecord().position;
}

void NavMeshAgent::Stop()
{
    if (CheckOnNavMesh("Stop"))
        AgentCrowd().SetAgentStopped(m_AgentHandle, true);
}

void NavMeshAgent::Resume()
{
    if (CheckOnNavMesh("Resume"))
        AgentCrowd().SetAgentStopped(m_AgentHandle, false);
}

// --- queries from the agent's position ---

bool NavMeshAgent::Raycast(const Vector3f& target, NavMeshHit& hit) const
{
    if (!CheckOnNavMesh("Raycast"))
        return false;
    return GetNavigationRuntime()->Raycast(hit, GetCrowdAgentRecord().corridor.GetPosition(), target, GetCrowdAgentFilter());
}

bool NavMeshAgent::DistanceToEdge(NavMeshHit& hit) const
{
    if (!CheckOnNavMesh("DistanceToEdge"))
        return false;
    return GetNavigationRuntime()->FindClosestEdge(hit, GetCrowdAgentRecord().corridor.GetPosition(), GetCrowdAgentFilter());
}

bool NavMeshAgent::SamplePathPosition(int32_t areaMask, float maxDistance, NavMeshHit& hit) const
{
    if (!CheckOnNavMesh("SamplePathPosition"))
        return false;
    const CrowdAgentRecord& agent = GetCrowdAgentRecord();
    // Written so that a NaN distance takes this branch too.
    if (agent.cornerCount == 0 || !(maxDistance > 0.0f))
    {
        SetStandingHit(hit, agent.position, GetCurrentPolygonAreaMask(), 0);
        return false;
    }
    NavMeshQueryFilter filter = GetCrowdAgentFilter();
    filter.SetIncludeFlags(filter.GetIncludeFlags() & static_cast<uint32_t>(areaMask));
    const NavigationRuntime& runtime = *GetNavigationRuntime();
    Vector3f start = agent.corridor.GetPosition();
    if ((runtime.GetNavMesh()->GetPolygonUserData(agent.corridor.GetFirstPolygon()) & filter.GetIncludeFlags()) == 0)
    {
        SetStandingHit(hit, start, GetCurrentPolygonAreaMask(), 1);
        return true;
    }
    float travelled = 0.0f;
    for (int32_t i = 0; i < agent.cornerCount; ++i)
    {
        const Vector3f corner = agent.cornerPositions[i];
        Vector3f segmentEnd = corner;
        const float length = SegmentLength(segmentEnd - start);
        float left = maxDistance - travelled;
        if (length >= left)
        {
            segmentEnd = start + (corner - start) * (left / length);
            left = 0.0f;
        }
        if (runtime.Raycast(hit, start, segmentEnd, filter))
        {
            hit.distance += travelled;
            return true;
        }
        if (left == 0.0f)
        {
            hit.distance = maxDistance;
            return false;
        }
        start = segmentEnd;
        travelled += length;
    }
    return false;
}

// --- off-mesh links ---

bool NavMeshAgent::IsOnOffMeshLink() const
{
    return m_AgentHandle != -1 && GetCrowdAgentRecord().motionState == kCrowdMotionOnLink;
}

bool NavMeshAgent::FillOffMeshLinkData(uint64_t ref, OffMeshLinkData& data) const
{
    const NavMeshOffMeshConnection* connection = GetNavigationRuntime()->GetNavMesh()->GetOffMeshConnection(ref);
    if (connection == nullptr)
        return false;
    data.m_Valid = 1;
    data.m_Activated = connection->flags != 0 ? 1 : 0;
    data.m_InstanceID = static_cast<int32_t>(connection->userId);
    data.m_LinkType = connection->linkType;
    return true;
}

bool NavMeshAgent::GetCurrentOffMeshLinkData(OffMeshLinkData& data) const
{
    memset(&data, 0, sizeof(data));
    if (m_AgentHandle == -1 || GetCrowdAgentRecord().motionState != kCrowdMotionOnLink)
        return false;
    const LinkTraversalRecord& link = AgentCrowd().GetLinkRecord(m_AgentHandle);
    if (!FillOffMeshLinkData(link.link, data))
        return false;
    data.m_StartPos = link.linkStart;
    data.m_EndPos = link.linkEnd;
    return true;
}

bool NavMeshAgent::GetNextOffMeshLinkData(OffMeshLinkData& data) const
{
    memset(&data, 0, sizeof(data));
    if (m_AgentHandle == -1)
        return false;
    const AgentCorridor& corridor = GetCrowdAgentRecord().corridor;
    if (!corridor.IsValid())
        return false;
    const NavMeshPolyRef* polygons = corridor.GetPolygons();
    const NavMesh& mesh = *GetNavigationRuntime()->GetNavMesh();
    // The first polygon is where the agent stands, never a link ahead of it.
    for (int32_t i = 1; i < corridor.GetCount(); ++i)
    {
        if (!FillOffMeshLinkData(polygons[i], data))
            continue;
        if (NavMeshStatusSucceeded(mesh.GetOffMeshConnectionEndPoints(polygons[i - 1], polygons[i], &data.m_StartPos, &data.m_EndPos)))
            return true;
        memset(&data, 0, sizeof(data));
        return false;
    }
    return false;
}

void NavMeshAgent::ActivateCurrentOffMeshLink(bool activated)
{
    if (m_AgentHandle == -1 || GetCrowdAgentRecord().motionState != kCrowdMotionOnLink)
        return;
    NavigationRuntime& runtime = *GetNavigationRuntime();
    if (!activated)
    {
        m_DeactivatedLinkRef = AgentCrowd().GetLinkRecord(m_AgentHandle).link;
        uint32_t owner = 0;
        if (NavMeshStatusSucceeded(runtime.GetNavMesh()->GetOffMeshConnectionUserId(m_DeactivatedLinkRef, &owner)))
            m_DeactivatedLinkOwnerID = static_cast<int32_t>(owner);
    }
    // A link component keeps its own activated flag, and rebuilds its connection from it; switching
    // only the connection would be undone by its next rebuild.
    Object* owner = nullptr;
    if (m_DeactivatedLinkOwnerID != 0)
    {
        // Run-time ids are negative, which the loader refuses: the table first.
        owner = Object::FindByInstanceID(m_DeactivatedLinkOwnerID);
        if (owner == nullptr)
            owner = ReadObjectByInstanceID(m_DeactivatedLinkOwnerID);
    }
    if (owner != nullptr && owner->IsDerivedFrom(g_OffMeshLinkClassRecord))
        static_cast<OffMeshLink*>(owner)->SetActivated(activated);
    else
        runtime.SetOffMeshConnectionActive(m_DeactivatedLinkRef, activated);
    if (activated)
    {
        m_DeactivatedLinkOwnerID = 0;
        m_DeactivatedLinkRef = 0;
    }
}

void NavMeshAgent::CompleteOffMeshLink()
{
    if (CheckOnNavMesh("CompleteOffMeshLink"))
        AgentCrowd().CompleteLink(m_AgentHandle, true);
}

// --- area costs ---

void NavMeshAgent::SetAreaCost(int32_t area, float cost)
{
    if (!CheckOnNavMesh("SetAreaCost"))
        return;
    if (!IsAreaInRange(area))
    {
        LogAgentError(kAgentAreaIndexOutOfBoundsMessage);
        return;
    }
    AgentCrowd().SetAgentAreaCost(m_AgentHandle, area, cost);
}

float NavMeshAgent::GetAreaCost(int32_t area) const
{
    if (!CheckOnNavMesh("GetAreaCost"))
        return 0.0f;
    if (!IsAreaInRange(area))
    {
        LogAgentError(kAgentAreaIndexOutOfBoundsMessage);
        return 0.0f;
    }
    return GetCrowdAgentFilter().GetAreaCost(area);
}

uint32_t NavMeshAgent::GetCurrentPolygonAreaMask() const
{
    const NavMesh& mesh = *GetNavigationRuntime()->GetNavMesh();
    if (GetCrowdAgentRecord().motionState == kCrowdMotionOnLink)
        return mesh.GetPolygonUserData(AgentCrowd().GetLinkRecord(m_AgentHandle).link);
    return mesh.GetPolygonUserData(GetCrowdAgentRecord().corridor.GetFirstPolygon());
}
