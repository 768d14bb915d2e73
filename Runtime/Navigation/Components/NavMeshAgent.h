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
