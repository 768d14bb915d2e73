#pragma once
// NavMeshAgent (class 195): moves its game object over the navigation mesh as one member of the
// crowd. It owns the stored movement settings, joins the navigation runtime while active and
// enabled, creates its crowd agent once a mesh exists, pushes its settings into the crowd when one
// changes, follows transforms that something else moved, and writes the simulated position and
// heading back into its transform once per frame.
//
// Main thread, except WriteBackTransform, which the runtime's write-back jobs call with the crowd
// standing still.
//
// The agent position is the world image of the local point (0, -m_BaseOffset, 0): the transform's
// pivot stands m_BaseOffset local units above the agent's base point.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

struct AABB;
class Transform;
struct TransformHierarchy;
struct CrowdAgentSettings;
struct CrowdAgentRecord;
class NavMeshPathData;
struct NavMeshQueryFilter;
struct NavMeshHit;

// An off-mesh connection as scripts see it: ten 32-bit fields, the layout of the managed struct.
struct OffMeshLinkData
{
    int32_t m_Valid;
    int32_t m_Activated;
    int32_t m_InstanceID;  // the owning OffMeshLink component, 0 for connections without owner
    int32_t m_LinkType;
    Vector3f m_StartPos;
    Vector3f m_EndPos;
};
static_assert(sizeof(OffMeshLinkData) == 40, "OffMeshLinkData is shared with managed code");

class NavMeshAgent : public Behaviour
{
public:
    enum : uint8_t
    {
        kUpdatePosition = 1,
        kUpdateRotation = 2,
    };
    // Kept as class data: the size stored data was made with.
    enum
    {
        kStoredObjectSize = 100,
    };

    NavMeshAgent(MemoryLabel label, ObjectCreationMode mode);
    ~NavMeshAgent() override;
    static Object* Produce(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    // Registers the transform-changed handler.
    static void InitializeClass();

    // Behaviour's fields, then the thirteen settings in their stored order.
    DECLARE_OBJECT_SERIALIZE();
    void AfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    // The second reset step: fits radius, height and base offset to the game object's renderer.
    void PostReset() override;
    // The fit itself, from the renderer's bounds in the game object's space (found false: none).
    void FitToBounds(bool found, const AABB& bounds);

    // --- runtime callbacks ---
    // Creates the crowd agent when there is none.
    void OnNavMeshLoaded();
    // Leaves the crowd; stays registered.
    void RemoveFromCrowd();
    void SetRegistrationHandle(int32_t handle) { m_RegistrationHandle = handle; }
    int32_t GetRegistrationHandle() const { return m_RegistrationHandle; }
    int32_t GetAgentHandle() const { return m_AgentHandle; }
    // The connection the crowd agent is crossing, 0 when none or without a crowd agent.
    uint64_t GetCurrentOffMeshLinkRef() const;
    // Moves a crossing onto another connection; nothing without a crowd agent.
    void SetCurrentOffMeshLinkRef(uint64_t ref);
    // Change mask bits: 1 position, 2 rotation, 8 scale.
    void OnTransformChanged(int32_t mask);
    // The write-back of one frame, without notifications: 1 position written, 2 rotation, 3 both, 0
    // nothing (no crowd agent, both updates off). The transform written goes to *transform.
    int32_t WriteBackTransform(float deltaTime, Transform** transform);
    void RotateTowardsVelocity(Transform& transform, float deltaTime);
    // The hierarchy the write-back writes into; agents of one hierarchy share its change words.
    const TransformHierarchy* GetTransformHierarchy() const;

    // --- operations for scripts and the runtime ---
    // Those that need a crowd agent and have none either log "\"Name\" can only be called on an
    // active agent that has been placed on a NavMesh." and answer their neutral value (the guarded
    // ones) or answer it silently; the neutral values are given beside each.

    // Guarded, false. False also when no polygon is near the target.
    bool SetDestination(const Vector3f& target);
    // Silent, +infinity in every component.
    Vector3f GetDestination() const;
    // Silent, GetNextPosition.
    Vector3f GetPathEndPosition() const;
    // Guarded, +infinity.
    float GetRemainingDistance() const;
    bool HasPath() const;
    bool IsPathPending() const;
    bool IsPathStale() const;
    // 0 complete, 1 partial, 2 invalid (also without crowd agent).
    int32_t GetPathStatus() const;
    bool HasValidPath() const;
    bool IsPathPartial() const;
    void ResetPath();
    // Guarded, false. An empty or invalid path resets the agent's path; true when the corridor now
    // ends where the path ends.
    bool SetPath(const NavMeshPathData& path);
    // Without crowd agent the path becomes empty and invalid.
    void CopyPathTo(NavMeshPathData& path) const;
    // Guarded, false; a non-finite target answers false without a message and leaves the path.
    bool CalculatePolygonPath(const Vector3f& target, NavMeshPathData& path) const;

    // Silent, the transform's position.
    Vector3f GetNextPosition() const;
    // Silent, nothing.
    void SetNextPosition(const Vector3f& position);
    void Move(const Vector3f& offset);
    // Leaves the crowd, puts the transform at the position and tries to join again; true when it
    // did (logging why not otherwise).
    bool Warp(const Vector3f& position);
    Vector3f GetVelocity() const;
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetDesiredVelocity() const;
    // Mesh space: no base offset. Silent, the transform's position.
    Vector3f GetSteeringTarget() const;
    // The base point: the crowd's position, else the transform's image of (0, -m_BaseOffset, 0).
    Vector3f GetAgentPosition() const;
    void Stop();
    void Resume();
    bool IsOnNavMesh() const { return m_AgentHandle != -1; }

    // Guarded, false; hit filled as the runtime's queries fill it.
    bool Raycast(const Vector3f& target, NavMeshHit& hit) const;
    bool DistanceToEdge(NavMeshHit& hit) const;
    // Walks the corners ahead with rays of the agent's filter narrowed to areaMask, up to
    // maxDistance along them; true at the first hit (distance counted along the corners).
    bool SamplePathPosition(int32_t areaMask, float maxDistance, NavMeshHit& hit) const;

    bool IsOnOffMeshLink() const;
    // Silent, a zeroed record and false.
    bool GetCurrentOffMeshLinkData(OffMeshLinkData& data) const;
    bool GetNextOffMeshLinkData(OffMeshLinkData& data) const;
    // Valid, activated, owner and type of a connection; the end points are left. False when the
    // reference names no connection.
    bool FillOffMeshLinkData(uint64_t ref, OffMeshLinkData& data) const;
    // Switching off remembers the connection crossed; switching on re-enables the remembered one.
    void ActivateCurrentOffMeshLink(bool activated);
    void CompleteOffMeshLink();

    // Guarded; areas past 31 (negative ones too) log "Area index out of bounds" and change nothing
    // (the getter answers 0).
    void SetAreaCost(int32_t area, float cost);
    float GetAreaCost(int32_t area) const;
    // The area bit of the polygon under the agent (the crossed connection while on a link). Only
    // with a crowd agent.
    uint32_t GetCurrentPolygonAreaMask() const;
    // Only with a crowd agent.
    const CrowdAgentRecord& GetCrowdAgentRecord() const;
    const NavMeshQueryFilter& GetCrowdAgentFilter() const;

    // --- settings: each stores, clamps and pushes to the crowd agent ---
    void SetRadius(float value);
    void SetHeight(float value);
    void SetSpeed(float value);
    void SetAngularSpeed(float value);
    void SetAcceleration(float value);
    void SetStoppingDistance(float value);
    void SetAvoidancePriority(int32_t value);
    void SetObstacleAvoidanceType(int32_t value);
    void SetWalkableMask(uint32_t value);
    void SetAutoTraverseOffMeshLink(bool value);
    void SetAutoBraking(bool value);
    void SetAutoRepath(bool value);
    // Clamps and pushes without a store.
    void UpdateAgentSettings();
    // Unchecked; with a crowd agent and position updates the game object rises or sinks so that the
    // agent stays put.
    void SetBaseOffset(float value);
    void SetUpdatePosition(bool value);
    // Switching it on makes the next write-back read the heading from the transform.
    void SetUpdateRotation(bool value);

    float GetRadius() const { return m_Radius; }
    float GetHeight() const { return m_Height; }
    float GetBaseOffset() const { return m_BaseOffset; }
    float GetSpeed() const { return m_Speed; }
    float GetAngularSpeed() const { return m_AngularSpeed; }
    float GetAcceleration() const { return m_Acceleration; }
    float GetStoppingDistance() const { return m_StoppingDistance; }
    int32_t GetAvoidancePriority() const { return avoidancePriority; }
    int32_t GetObstacleAvoidanceType() const { return m_ObstacleAvoidanceType; }
    uint32_t GetWalkableMask() const { return m_WalkableMask; }
    bool GetAutoTraverseOffMeshLink() const { return m_AutoTraverseOffMeshLink; }
    bool GetAutoBraking() const { return m_AutoBraking; }
    bool GetAutoRepath() const { return m_AutoRepath; }
    bool GetUpdatePosition() const { return (m_UpdateFlags & kUpdatePosition) != 0; }
    bool GetUpdateRotation() const { return (m_UpdateFlags & kUpdateRotation) != 0; }
    float GetCachedYaw() const { return m_CachedYaw; }
    // Unfloored: m_Radius times the larger horizontal scale, m_Height times the vertical one.
    float GetScaledRadius() const;
    float GetScaledHeight() const;
    void FillAgentSettings(CrowdAgentSettings& settings) const;

protected:
    // Registers with the runtime, then tries to create the crowd agent.
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    void CreateAgentIfPossible();
    void CreateAgent();
    void PushSettings();
    Transform* GetOwnTransform() const;
    Vector3f GetBasePoint(const Transform& transform) const;
    void PlaceTransformOnAgent();
    // False, after the "can only be called" message with the operation's name, without a crowd agent.
    bool CheckOnNavMesh(const char* operation) const;

    float m_Radius;
    float m_Height;
    float m_BaseOffset;
    float m_Speed;
    float m_AngularSpeed;
    // Radians; +infinity: read from the transform at the next rotation write-back.
    float m_CachedYaw;
    float m_Acceleration;
    float m_StoppingDistance;
    int32_t m_AgentHandle;
    int32_t m_DeactivatedLinkOwnerID;
    uint64_t m_DeactivatedLinkRef;
    int32_t m_RegistrationHandle;
    int32_t m_ObstacleAvoidanceType;
    uint32_t m_WalkableMask;
    int32_t avoidancePriority;
    bool m_AutoTraverseOffMeshLink;
    bool m_AutoBraking;
    bool m_AutoRepath;
    uint8_t m_UpdateFlags;
};

extern ClassRecord g_NavMeshAgentClassRecord;
