#pragma once
// NavMeshObstacle (class 208): makes its game object an obstacle for navigation, a vertical capsule
// or an oriented box around its transform. Registered with the navigation runtime while active and
// enabled; each obstacle pass it measures how far it moved since its last snapshot and decides
// whether it counts as moving. A carving obstacle that stands still is cut out of the mesh by the
// carving manager (which rebuilds its shape when m_CarveVersion changes); any other one is avoided
// by the crowd as a moving shape. Main thread.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/NavMesh/Carving/NavMeshCarveShape.h"

#include <cstdint>

struct AABB;
class Transform;

enum NavMeshObstacleShape : int32_t
{
    kObstacleShapeCapsule = 0,
    kObstacleShapeBox = 1,
};

class NavMeshObstacle : public Behaviour
{
public:
    enum : uint32_t
    {
        kObstaclePositionChanged = 1,
        kObstacleRotationChanged = 2,
        kObstacleScaleChanged = 4,
        kObstacleShapeChanged = 8,
    };
    // Kept as class data: the size stored data was made with.
    enum
    {
        kStoredObjectSize = 148,
    };
    // The interest bit that makes the physics report a body's velocity.
    static constexpr uint32_t kVelocityMessageInterest = 32;

    NavMeshObstacle(MemoryLabel label, ObjectCreationMode mode);
    ~NavMeshObstacle() override;
    static Object* Produce(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    // Registers the transform-changed and velocity handlers.
    static void InitializeClass();

    // Behaviour's fields, then shape, extents, threshold, the two carve flags, centre and time.
    DECLARE_OBJECT_SERIALIZE();
    void AfterLoad(int32_t mode) override;
    // Replaces Component's: clamps shape, extents, threshold and time.
    void CheckConsistency() override;
    void ResetToDefaults() override;
    // The second reset step: fits the shape to the renderer.
    void PostReset() override;
    uint32_t GetMessageInterest() const override { return kVelocityMessageInterest; }

    // Fits centre and extents to the renderer's bounds in the transform's space; an unknown shape is
    // refused with an error.
    void FitExtents();
    void FitToBounds(bool found, const AABB& bounds);

    // --- the runtime's side ---
    void OnNavMeshCreated() {}
    void OnNavMeshCleanup() {}
    // Mask bits: 1 position, 2 rotation, 8 scale.
    void OnTransformChanged(int32_t mask);
    void OnDidVelocityChange(const Vector3f& velocity) { m_Velocity = velocity; }
    // Once per obstacle pass: new carve versions, snapshots and the moving state.
    void UpdateCarveState();
    // Only the flagged parts are measured against the snapshot; strict comparisons.
    bool HasMovedBeyond(float threshold) const;
    void SnapshotTransform();
    Vector3f GetWorldExtents() const;
    void GetWorldCenterAndAxes(Vector3f& center, Vector3f axes[3]) const;
    void GetCarveShape(NavMeshCarveShape& shape) const;
    void SetRegistrationHandle(int32_t handle) { m_RegistrationHandle = handle; }
    int32_t GetRegistrationHandle() const { return m_RegistrationHandle; }

    // --- settings ---
    void SetShape(int32_t shape);
    void SetCenter(const Vector3f& center);
    void SetExtents(const Vector3f& extents);
    void SetRadius(float radius);
    void SetHeight(float height);
    void SetCarving(bool carve);
    void SetCarveOnlyStationary(bool carveOnlyStationary);
    void SetMoveThreshold(float threshold);
    void SetTimeToStationary(float seconds);
    void SetVelocity(const Vector3f& velocity) { m_Velocity = velocity; }

    int32_t GetShape() const { return m_Shape; }
    const Vector3f& GetCenter() const { return m_Center; }
    const Vector3f& GetExtents() const { return m_Extents; }
    bool GetCarving() const { return m_Carve; }
    bool GetCarveOnlyStationary() const { return m_CarveOnlyStationary; }
    float GetMoveThreshold() const { return m_MoveThreshold; }
    float GetTimeToStationary() const { return m_TimeToStationary; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    bool IsMoving() const { return m_Moving != 0; }
    uint32_t GetCarveVersion() const { return m_CarveVersion; }
    uint32_t GetChangeFlags() const { return m_ChangeFlags; }
    float GetStationaryTime() const { return m_StationaryTime; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    Transform& GetOwnTransform() const;
    void SetDefaultShape();

    int32_t m_RegistrationHandle;
    int32_t m_Shape;
    Vector3f m_Center;
    Vector3f m_Extents;
    bool m_Carve;
    bool m_CarveOnlyStationary;
    float m_MoveThreshold;
    float m_TimeToStationary;
    Vector3f m_Velocity;

    // The world pose the movement is measured from.
    Vector3f m_LastPosition;
    Quaternionf m_LastRotation;
    Vector3f m_LastScale;
    float m_LastExtentsSqr;
    uint32_t m_ChangeFlags;
    int32_t m_Moving;
    float m_StationaryTime;
    uint32_t m_CarveVersion;
};

extern ClassRecord g_NavMeshObstacleClassRecord;
