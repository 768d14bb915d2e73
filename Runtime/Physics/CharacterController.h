#pragma once
// CharacterController (class 143): the collider that moves a character by explicit displacement,
// an upright capsule that slides along walls, climbs steps and walks slopes up to a limit. It holds
// the capsule's settings, their stored form, the checks that explain a refused kit description,
// the kit controller whose capsule shape is the collider's shape, and the moves with their hit
// messages ("OnControllerColliderHit"). Main thread only.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Physics/Collider.h"

namespace PhysicsKit
{
struct KitCapsuleControllerDesc;
class KitController;
class KitControllerManager;
} // namespace PhysicsKit
struct RootMotionData;
class CharacterController;

// The pre-filter of one controller's moves: never its own shape, nothing on an ignored layer pair
// or ignored collider, nothing of its own game object or its descendants.
class CharacterControllerQueryFilter final : public PhysicsKit::QueryFilterCallback
{
public:
    explicit CharacterControllerQueryFilter(CharacterController& owner) : m_Owner(owner) {}
    void SetShape(const PhysicsKit::KitShape* shape) { m_Shape = shape; }
    PhysicsKit::KitQueryHitType preFilter(const PhysicsKit::KitFilterData& filterData, const PhysicsKit::KitShape* shape,
                                          const PhysicsKit::KitRigidActor* actor, uint16_t& queryFlags) override;
    // Moves ask for no post-filtering.
    PhysicsKit::KitQueryHitType postFilter(const PhysicsKit::KitFilterData&, const PhysicsKit::KitQueryHit&) override
    {
        return PhysicsKit::kHitBlock;
    }

private:
    CharacterController& m_Owner;
    const PhysicsKit::KitShape* m_Shape = nullptr;
};

enum : int32_t
{
    kCollisionFlagSides = 1,
    kCollisionFlagAbove = 2,
    kCollisionFlagBelow = 4,
};

class CharacterController : public Collider
{
public:
    // The capsule after the lossy scale: radius and the cylinder part's height, both at least 1e-5.
    struct ScaledCapsule
    {
        float radius;
        float height;
    };

    CharacterController(MemoryLabel label, ObjectCreationMode mode);
    ~CharacterController() override;
    static Object* Produce(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    // Version 2: the Collider fields, then "m_Height", "m_Radius", "m_SlopeLimit", "m_StepOffset",
    // "m_SkinWidth", "m_MinMoveDistance", "m_Center"; stored values are taken as they are.
    DECLARE_OBJECT_SERIALIZE();
    void ResetToDefaults() override;
    // A new controller wraps the game object's renderer (local bounds), else radius 0.5, height 2.
    void PostReset() override;
    void AfterLoad(int32_t mode) override;

    // A character controller is never a trigger.
    void SetIsTrigger(bool trigger) override;
    void GetWorldBounds(Vector3f& center, Vector3f& extents) const override;
    void CreateShape(Rigidbody* ignoredBody) override;
    void ReleaseShape() override;
    void ScaleChanged() override;
    void TransformChanged(uint32_t flags) override;
    // Registers the root-motion handler.
    static void InitializeClass();

    // Sweeps the capsule by motion (world units) and answers the collision flags; 0 without a kit
    // controller. Scripts hear of every touched collider after the sweep.
    int32_t Move(const Vector3f& motion);
    // Walks at speed (y ignored) under gravity; whether the controller is then grounded.
    bool SimpleMove(const Vector3f& speed);
    void OnAnimatorMove(RootMotionData& motion);
    PhysicsKit::KitController* GetKitController() const { return m_Controller; }
    // The kit radius and cylinder height from the scaled capsule.
    void ApplyCapsuleSize();
    Transform* GetControllerTransform() const { return GetOwnTransform(); }

    ScaledCapsule GetScaledCapsule() const;
    // The kit description the component's fields and transform give.
    void FillDescription(PhysicsKit::KitCapsuleControllerDesc& desc) const;
    // Explains a refused description in the log; true when nothing was found wrong.
    bool ValidateParameters() const;

    void SetRadius(float radius);
    float GetRadius() const { return m_Radius; }
    void SetHeight(float height);
    float GetHeight() const { return m_Height; }
    void SetCenter(const Vector3f& center);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetSlopeLimit(float degrees);
    float GetSlopeLimit() const { return m_SlopeLimit; }
    // Negative becomes 0, above the unscaled height becomes the height (each with an error).
    void SetStepOffset(float offset);
    float GetStepOffset() const { return m_StepOffset; }
    // Negative becomes 0 with an error.
    void SetSkinWidth(float width);
    float GetSkinWidth() const { return m_SkinWidth; }
    float GetMinMoveDistance() const { return m_MinMoveDistance; }
    void SetMinMoveDistance(float distance) { m_MinMoveDistance = distance; }
    void SetDetectCollisions(bool detect);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetEnableOverlapRecovery(bool enable);
    bool GetEnableOverlapRecovery() const { return m_EnableOverlapRecovery; }
    bool IsGrounded() const { return (m_CollisionFlags & kCollisionFlagBelow) != 0; }
    int32_t GetCollisionFlags() const { return m_CollisionFlags; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    float GetVerticalSpeed() const { return m_VerticalSpeed; }
    Vector3f GetWorldCenter() const;

private:
    // The kit controller to the transform's point at the centre, in double precision.
    void PlaceKitController();

    PhysicsKit::KitController* m_Controller;
    CharacterControllerQueryFilter m_QueryFilter;
    float m_MinMoveDistance;
    float m_SkinWidth;
    float m_SlopeLimit;
    float m_StepOffset;
    float m_Height;
    float m_Radius;
    Vector3f m_Center;
    bool m_DetectCollisions;
    float m_VerticalSpeed;
    Vector3f m_Velocity;
    Vector3f m_SimpleMoveVelocity;
    int32_t m_CollisionFlags;
    double m_LastMoveTime;
    bool m_EnableOverlapRecovery;
    // Set while a move writes the transform, so that the write does not teleport the kit controller.
    bool m_PlacingOwnTransform;
};

// The process-wide controller manager over the physics scene, with the hit report and the
// controller filter every controller uses.
void CreateControllerManager();
void ReleaseControllerManager();
// After the physics scene was made anew: a manager on the new scene.
void RecreateControllerManager();
PhysicsKit::KitControllerManager* GetControllerManager();

extern ClassRecord g_CharacterControllerClassRecord;
