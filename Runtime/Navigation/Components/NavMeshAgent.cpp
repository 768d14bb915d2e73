#include "Runtime/Navigation/Components/NavMeshAgent.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Camera/SceneCulling/RendererBounds.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/Navigation/NavMesh/Crowd/CrowdSimulator.h"
#include "Runtime/Navigation/Components/ComponentLimits.h"
#include "Runtime/Navigation/NavigationMessages.h"
#include "Runtime/Navigation/NavigationRuntime.h"
#include "Runtime/Navigation/Settings/NavMeshProjectSettings.h"
#include "Runtime/Transform/Transform.h"

#include <cfloat>
#include <cmath>
#include <new>

constinit ClassRecord g_NavMeshAgentClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                   kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace NavMeshAgentDetail
{
const float kMaximumSpeed = 1e15f;
const float kTwoPi = 6.2831855f;
const float kPi = 3.1415927f;
const float kTurnSpeedThresholdSq = 0.001f;
// Rotation order whose second Euler angle is the heading about the vertical axis.
const int kHeadingEulerOrder = 4;

void HandleAgentTransformChanged(Object* receiver, int, MessageData* data)
{
    const int32_t mask = data != nullptr ? data->GetInt() : 3;
    static_cast<NavMeshAgent*>(receiver)->OnTransformChanged(mask);
}


void LogAgentWarning(const char* message, int32_t context)
{
    EmitLogMessage(message, 0, "", 0, kLogModeWarning, context, 0, 0);
}
} // namespace NavMeshAgentDetail

using namespace NavigationComponentLimits;
using namespace NavMeshAgentDetail;

NavMeshAgent::NavMeshAgent(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Radius(0.5f), m_Height(2.0f), m_BaseOffset(0.0f), m_Speed(3.5f), m_AngularSpeed(120.0f),
      m_CachedYaw(INFINITY), m_Acceleration(8.0f), m_StoppingDistance(0.0f), m_AgentHandle(-1),
      m_DeactivatedLinkOwnerID(0), m_DeactivatedLinkRef(0), m_RegistrationHandle(-1), m_ObstacleAvoidanceType(4),
      m_WalkableMask(0xFFFFFFFFu), avoidancePriority(50), m_AutoTraverseOffMeshLink(true), m_AutoBraking(true),
      m_AutoRepath(true), m_UpdateFlags(kUpdatePosition | kUpdateRotation)
{
}

NavMeshAgent::~NavMeshAgent() = default;

Object* NavMeshAgent::Produce(MemoryLabel label, ObjectCreationMode mode)
{
    void* storage = NewWithLabel(sizeof(NavMeshAgent), label, 16, __FILE__, __LINE__);
    if (storage == nullptr)
        return nullptr;
    return new (storage) NavMeshAgent(label, mode);
}

const ClassRecord* NavMeshAgent::GetClassRecord() const
{
    return &g_NavMeshAgentClassRecord;
}

void NavMeshAgent::InitializeClass()
{
    GetMessageTable().RegisterCallback(g_NavMeshAgentClassRecord, kOnTransformChanged, &HandleAgentTransformChanged,
                                       kOnTransformChanged.parameterType);
}

template<class TransferFunction>
void NavMeshAgent::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_Acceleration, "m_Acceleration");
    transfer.Transfer(avoidancePriority, "avoidancePriority");
    transfer.Transfer(m_AngularSpeed, "m_AngularSpeed");
    transfer.Transfer(m_StoppingDistance, "m_StoppingDistance");
    transfer.Transfer(m_AutoTraverseOffMeshLink, "m_AutoTraverseOffMeshLink");
    transfer.Transfer(m_AutoBraking, "m_AutoBraking");
    transfer.Transfer(m_AutoRepath, "m_AutoRepath");
    transfer.Align();
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_BaseOffset, "m_BaseOffset");
    transfer.Transfer(m_WalkableMask, "m_WalkableMask");
    transfer.Transfer(m_ObstacleAvoidanceType, "m_ObstacleAvoidanceType");
}

IMPLEMENT_OBJECT_SERIALIZE(NavMeshAgent);

void NavMeshAgent::AfterLoad(int32_t mode)
{
    Behaviour::AfterLoad(mode);
    CheckConsistency();
    if (m_AgentHandle != -1)
        PushSettings();
}

void NavMeshAgent::CheckConsistency()
{
    Behaviour::CheckConsistency();
    if (avoidancePriority > 99)
        avoidancePriority = 99;
    if (avoidancePriority < 0)
        avoidancePriority = 0;
    // A NaN speed would reach the crowd and spread to every neighbour's avoidance.
    if (!(m_Speed > 0.0f))
        m_Speed = 0.0f;
    if (m_Speed > kMaximumSpeed)
        m_Speed = kMaximumSpeed;
    m_StoppingDistance = AtLeast(m_StoppingDistance, 0.0f);
    m_Acceleration = AtLeast(m_Acceleration, 0.0f);
    m_AngularSpeed = AtLeast(m_AngularSpeed, 0.0f);
    m_Height = AtLeast(m_Height, kMinimumSize);
    m_Radius = AtLeast(m_Radius, kMinimumSize);
}

void NavMeshAgent::ResetToDefaults()
{
    m_Radius = 0.5f;
    m_Height = 2.0f;
    m_BaseOffset = 0.0f;
    m_Speed = 3.5f;
    m_AngularSpeed = 120.0f;
    m_Acceleration = 8.0f;
    m_StoppingDistance = 0.0f;
    m_ObstacleAvoidanceType = 4;
    m_WalkableMask = 0xFFFFFFFFu;
    avoidancePriority = 50;
    m_AutoTraverseOffMeshLink = true;
    m_AutoBraking = true;
    m_AutoRepath = true;
    m_CachedYaw = INFINITY;
    m_DeactivatedLinkOwnerID = 0;
    m_DeactivatedLinkRef = 0;
    m_UpdateFlags = kUpdatePosition | kUpdateRotation;
}

void NavMeshAgent::PostReset()
{
    AABB bounds;
    const bool found = GetRendererLocalBounds(GetGameObject(), bounds);
    FitToBounds(found, bounds);
}

void NavMeshAgent::FitToBounds(bool found, const AABB& bounds)
{
    if (found)
    {
        const Vector3f& c = bounds.m_Center;
        const Vector3f& e = bounds.m_Extent;
        // The top of the box, not its extent alone, sets both the height and the pivot's offset.
        SetRadius(c.z + e.z > c.x + e.x ? c.z + e.z : c.x + e.x);
        SetHeight(2.0f * (c.y + e.y));
        m_BaseOffset = c.y + e.y;
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(2.0f);
        m_BaseOffset = 0.0f;
    }
    PlaceTransformOnAgent();
}

// --- joining the runtime and the crowd ---

// Without the navigation module's runtime (a program that registers the class but never starts the
// module) the agent stays detached.
void NavMeshAgent::AddToManager()
{
    if (GetNavigationRuntime() == nullptr)
        return;
    GetNavigationRuntime()->RegisterAgent(this, m_RegistrationHandle);
    CreateAgentIfPossible();
}

void NavMeshAgent::RemoveFromManager()
{
    NavigationRuntime* runtime = GetNavigationRuntime();
    if (runtime == nullptr || m_RegistrationHandle == -1)
        return;
    if (m_AgentHandle != -1)
        runtime->GetCrowd()->RemoveAgent(m_AgentHandle);
    runtime->UnregisterAgent(m_RegistrationHandle);
}

void NavMeshAgent::OnNavMeshLoaded()
{
    if (m_AgentHandle == -1)
        CreateAgentIfPossible();
}

void NavMeshAgent::RemoveFromCrowd()
{
    if (m_AgentHandle != -1)
        GetNavigationRuntime()->GetCrowd()->RemoveAgent(m_AgentHandle);
}

uint64_t NavMeshAgent::GetCurrentOffMeshLinkRef() const
{
    if (m_AgentHandle == -1)
        return 0;
    return GetNavigationRuntime()->GetCrowd()->GetLinkRecord(m_AgentHandle).link;
}

void NavMeshAgent::SetCurrentOffMeshLinkRef(uint64_t ref)
{
    if (m_AgentHandle != -1)
        GetNavigationRuntime()->GetCrowd()->SetAgentLink(m_AgentHandle, ref);
}

void NavMeshAgent::CreateAgentIfPossible()
{
    if (!GetPlayingFlag() || !IsAddedToManager())
        return;
    if (GetNavigationRuntime()->GetNavMesh() == nullptr)
    {
        LogAgentWarning(kAgentNoNavMeshMessage, 0);
        return;
    }
    CreateAgent();
}

void NavMeshAgent::CreateAgent()
{
    NavigationRuntime* runtime = GetNavigationRuntime();
    CrowdSimulator* crowd = runtime->GetCrowd();
    Transform* transform = GetOwnTransform();
    const Vector3f start = GetBasePoint(*transform);
    CrowdAgentSettings settings;
    FillAgentSettings(settings);
    if (!crowd->AddAgent(m_AgentHandle, start, settings))
    {
        LogAgentWarning(kAgentNotCloseEnoughMessage, GetInstanceID());
        return;
    }
    m_CachedYaw = INFINITY;
    // Without project settings every area costs what the crowd's default filter says (1 each).
    const NavMeshProjectSettings* project = GetNavMeshProjectSettings();
    const NavMeshQueryFilter& defaults = crowd->GetDefaultFilter();
    float costs[kNavMeshAreaCount];
    for (int32_t i = 0; i < kNavMeshAreaCount; ++i)
        costs[i] = project != nullptr ? project->GetAreaCost(static_cast<uint32_t>(i)) : defaults.GetAreaCost(i);
    crowd->SetAgentAreaCosts(m_AgentHandle, costs, kNavMeshAreaCount);
}

Transform* NavMeshAgent::GetOwnTransform() const
{
    return static_cast<Transform*>(GetGameObject()->GetTransformComponent());
}

const TransformHierarchy* NavMeshAgent::GetTransformHierarchy() const
{
    return GetOwnTransform()->GetHierarchy();
}

Vector3f NavMeshAgent::GetBasePoint(const Transform& transform) const
{
    return transform.TransformPoint(Vector3f(0.0f, -m_BaseOffset, 0.0f));
}

void NavMeshAgent::PlaceTransformOnAgent()
{
    if (m_AgentHandle == -1 || !GetUpdatePosition())
        return;
    const Vector3f& position = GetNavigationRuntime()->GetCrowd()->GetAgent(m_AgentHandle).position;
    GetOwnTransform()->SetPositionWithLocalOffset(position, Vector3f(0.0f, -m_BaseOffset, 0.0f));
}

// --- settings ---

float NavMeshAgent::GetScaledRadius() const
{
    const Vector3f scale = GetOwnTransform()->GetLossyScale();
    const float horizontal = fabsf(scale.x) > fabsf(scale.z) ? fabsf(scale.x) : fabsf(scale.z);
    return m_Radius * horizontal;
}

float NavMeshAgent::GetScaledHeight() const
{
    return m_Height * fabsf(GetOwnTransform()->GetLossyScale().y);
}

void NavMeshAgent::FillAgentSettings(CrowdAgentSettings& settings) const
{
    settings = CrowdAgentSettings();
    settings.radius = AtLeast(GetScaledRadius(), kMinimumSize);
    settings.height = AtLeast(GetScaledHeight(), kMinimumSize);
    settings.acceleration = m_Acceleration;
    settings.speed = m_Speed;
    settings.stoppingDistance = m_StoppingDistance;
    settings.areaMask = m_WalkableMask;
    settings.avoidanceRank = static_cast<uint8_t>(99 - avoidancePriority);
    uint8_t flags = 0;
    if (m_ObstacleAvoidanceType != 0)
        flags |= kCrowdBehaviourAvoid;
    if (m_AutoTraverseOffMeshLink)
        flags |= kCrowdBehaviourTraverseLinks;
    if (m_AutoBraking)
        flags |= kCrowdBehaviourAutoBrake;
    if (m_AutoRepath)
        flags |= kCrowdBehaviourAutoRepath;
    settings.behaviourFlags = flags;
    // Stored as it is: the crowd samples indices past its presets with the last one.
    settings.avoidancePreset = static_cast<uint8_t>(m_ObstacleAvoidanceType);
}

void NavMeshAgent::PushSettings()
{
    CrowdAgentSettings settings;
    FillAgentSettings(settings);
    GetNavigationRuntime()->GetCrowd()->SetAgentSettings(m_AgentHandle, settings);
}

void NavMeshAgent::UpdateAgentSettings()
{
    CheckConsistency();
    if (m_AgentHandle != -1)
        PushSettings();
}

void NavMeshAgent::SetRadius(float value)
{
    m_Radius = value;
    UpdateAgentSettings();
}
void NavMeshAgent::SetHeight(float value)
{
    m_Height = value;
    UpdateAgentSettings();
}
void NavMeshAgent::SetSpeed(float value)
{
    m_Speed = value;
    UpdateAgentSettings();
}
void NavMeshAgent::SetAngularSpeed(float value)
{
    m_AngularSpeed = value;
    UpdateAgentSettings();
}
void NavMeshAgent::SetAcceleration(float value)
{
    m_Acceleration = value;
    UpdateAgentSettings();
}
void NavMeshAgent::SetStoppingDistance(float value)
{
    m_StoppingDistance = value;
    UpdateAgentSettings();
}
void NavMeshAgent::SetAvoidancePriority(int32_t value)
{
    avoidancePriority = value;
    UpdateAgentSettings();
}
void NavMeshAgent::SetObstacleAvoidanceType(int32_t value)
{
    m_ObstacleAvoidanceType = value;
    UpdateAgentSettings();
}
void NavMeshAgent::SetWalkableMask(uint32_t value)
{
    m_WalkableMask = value;
    UpdateAgentSettings();
}
void NavMeshAgent::SetAutoTraverseOffMeshLink(bool value)
{
    m_AutoTraverseOffMeshLink = value;
    UpdateAgentSettings();
}
void NavMeshAgent::SetAutoBraking(bool value)
{
    m_AutoBraking = value;
    UpdateAgentSettings();
}
void NavMeshAgent::SetAutoRepath(bool value)
{
    m_AutoRepath = value;
    UpdateAgentSettings();
}

void NavMeshAgent::SetBaseOffset(float value)
{
    m_BaseOffset = value;
    PlaceTransformOnAgent();
}

void NavMeshAgent::SetUpdatePosition(bool value)
{
    if (value)
        m_UpdateFlags |= kUpdatePosition;
    else
        m_UpdateFlags &= static_cast<uint8_t>(~kUpdatePosition);
}

void NavMeshAgent::SetUpdateRotation(bool value)
{
    if (value == GetUpdateRotation())
        return;
    if (value)
    {
        m_UpdateFlags |= kUpdateRotation;
        m_CachedYaw = INFINITY;
    }
    else
    {
        m_UpdateFlags &= static_cast<uint8_t>(~kUpdateRotation);
    }
}

// --- following the transform and writing back ---

void NavMeshAgent::OnTransformChanged(int32_t mask)
{
    if (m_AgentHandle == -1)
        return;
    if (GetUpdatePosition() && (mask & 1) != 0)
        GetNavigationRuntime()->GetCrowd()->SetAgentPosition(m_AgentHandle, GetBasePoint(*GetOwnTransform()));
    if (GetUpdateRotation() && (mask & 2) != 0)
        m_CachedYaw = INFINITY;
    if ((mask & 8) != 0)
    {
        CheckConsistency();
        if (m_AgentHandle != -1)
            PushSettings();
    }
}

int32_t NavMeshAgent::WriteBackTransform(float deltaTime, Transform** transformOut)
{
    if (m_AgentHandle == -1)
        return 0;
    Transform& transform = *GetOwnTransform();
    *transformOut = &transform;
    int32_t flags = 0;
    if (GetUpdatePosition())
    {
        const Vector3f& position = GetNavigationRuntime()->GetCrowd()->GetAgent(m_AgentHandle).position;
        transform.SetPositionWithoutNotification(
            transform.ComputePositionForLocalOffset(position, Vector3f(0.0f, -m_BaseOffset, 0.0f)));
        flags |= 1;
    }
    if (GetUpdateRotation())
    {
        RotateTowardsVelocity(transform, deltaTime);
        flags |= 2;
    }
    return flags;
}

void NavMeshAgent::RotateTowardsVelocity(Transform& transform, float deltaTime)
{
    if (m_CachedYaw > FLT_MAX)
        m_CachedYaw = QuaternionToEuler(transform.GetRotation(), kHeadingEulerOrder).y;
    const Vector3f& velocity = GetNavigationRuntime()->GetCrowd()->GetAgent(m_AgentHandle).velocity;
    const float horizontalSq = velocity.x * velocity.x + velocity.z * velocity.z;
    if (horizontalSq > kTurnSpeedThresholdSq)
    {
        const float target = atan2f(velocity.x, velocity.z);
        float delta = target - m_CachedYaw;
        delta = delta - floorf(delta / kTwoPi) * kTwoPi;
        if (delta > kPi)
            delta -= kTwoPi;
        const float rate = (m_AngularSpeed / 360.0f) * 2.0f * kPi;
        const float speed = sqrtf(horizontalSq);
        const float remaining = fabsf(delta);
        float step = (speed + 1.0f) * remaining;
        if (rate < step)
            step = rate;
        step *= deltaTime;
        if (step > remaining)
            step = remaining;
        m_CachedYaw = delta >= 0.0f ? m_CachedYaw + step : m_CachedYaw - step;
    }
    const float half = m_CachedYaw * 0.5f;
    transform.SetRotationWithoutNotification(Quaternionf(0.0f, sinf(half), 0.0f, cosf(half)));
}
