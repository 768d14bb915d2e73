#pragma once
// Collider (class 56): the abstract base of the 3D colliders. A collider owns at most one kit shape
// and decides which actor carries it: the nearest active Rigidbody on its own game object or an
// ancestor, else a static actor of its own that lives as long as the shape. It gives the shape its
// material, trigger flag, contact offset and filter data (word 0 layer and contact-report code,
// word 1 the collider's identity, word 2 actor and detection bits) and keeps it placed as the game
// object moves. The concrete classes supply the geometry and its scale rule.
//
// Main thread only.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/Component.h"

#include <cstdint>

class Rigidbody;
class Transform;
struct RaycastHit;

enum : uint32_t
{
    // Transform change kinds a collider reacts to, and the bit colliders add for their own changes.
    kColliderChangePosition = 1,
    kColliderChangeRotation = 2,
    kColliderChangeScale = 8,
    kColliderChangeParent = 0x40,
    kColliderChangeOwn = 0x80000000u,
    kColliderChangeAll = 0x80000003u,
    // Contact-report codes of filter word 0 (bits 8 and up).
    kContactReportWithStay = 0x21C,
    kContactReportEnterExit = 0x214,
    // The listener-mask bit of a component handling "OnTriggerStay".
    kListenerTriggerStay = 0x200,
    // The listener-mask bit of a component handling "OnDidVelocityChange".
    kListenerDidVelocityChange = 0x20,
};

class Collider : public Component
{
public:
    Collider(MemoryLabel label, ObjectCreationMode mode);
    ~Collider() override;
    static void InitializeClass();
    const ClassRecord* GetClassRecord() const override;

    // "m_Material" (when supported), "m_IsTrigger" (when supported), "m_Enabled", 4-byte alignment.
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;
    void AfterLoad(int32_t mode) override;
    // Before destruction: other colliders forget this one, the shape goes.
    void WillDestroyComponent() override;
    void MessageInterestChanged(uint32_t combinedMask) override;
    void Deactivate(int mode) override;
    bool SupportsEnabled() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool enabled) override;

    virtual bool SupportsMaterial() const { return true; }
    virtual bool SupportsIsTrigger() const { return true; }
    virtual void SetIsTrigger(bool trigger);
    bool GetIsTrigger() const { return m_IsTrigger; }
    // The user data of the shape's actor; null without a shape or on a static actor. A collider
    // without a shape of its own (a wheel) answers for itself.
    virtual Rigidbody* GetAttachedRigidbody() const;
    bool HasAttachedRigidbody() const { return GetAttachedRigidbody() != nullptr; }
    // World bounds of the shape; a zero box at the transform's position without one.
    virtual void GetWorldBounds(Vector3f& center, Vector3f& extents) const;
    // Releases an existing shape, builds the geometry and places it (ignoring the given body).
    virtual void CreateShape(Rigidbody* ignoredBody) = 0;
    // Re-derives the geometry from the current scale.
    virtual void ScaleChanged() = 0;
    virtual void ReleaseShape();
    void RecreateShape();
    PhysicsKit::KitShape* CreateShapeIfActive();
    // The world pose the shape must have: rotation and translation, no scale.
    virtual PhysicsKit::KitPose GetGlobalPose(const Transform& transform) const;
    virtual void TransformChanged(uint32_t flags);
    // The static actor to the world pose of GetGlobalPose (wakes what touches it).
    virtual void UpdateStaticActorPose();

    // The actor rule: the body found (or a static actor), the shape made on it and placed.
    void CreateShapeAndActor(const PhysicsKit::KitGeometry& geometry, Rigidbody* ignoredBody);
    void CreateShapeOnActor(const PhysicsKit::KitGeometry& geometry, PhysicsKit::KitRigidActor& actor,
                            int32_t detectionMode, bool collisionsDisabled);
    Rigidbody* FindAttachedRigidbody(const Rigidbody* ignoredBody) const;
    // The shape's pose relative to the body; false (with the error) when not finite.
    bool UpdateShapePose(const Transform& bodyTransform, PhysicsKit::KitPose& out) const;
    void UpdateAttachedRigidbodyMass();
    void RecreateIfActive();
    void RecreateIgnoringRigidbody(Rigidbody& body);
    int32_t GetMaterial() const { return m_Material; }
    void SetMaterial(int32_t materialInstanceID);
    // The kit material its shape takes: its material's, else the kit's first.
    PhysicsKit::KitMaterial* KitMaterialOfShape() const;
    // Only with a shape; not greater than 0 logs an error and keeps the old value.
    void SetContactOffset(float offset);
    float GetContactOffset() const { return m_ContactOffset; }
    void SetCollisionsDisabledFlag(bool disabled);
    // Rewrites the layer byte of both filter data.
    void RefreshLayerFilter();
    void SetIgnoring(Collider& other, bool ignore);
    bool IsIgnoring(const Collider& other) const;
    // The point of the world bounds nearest to point (point itself inside) and its squared
    // distance; without a shape the transform's position.
    void ClosestPointOnBounds(const Vector3f& point, Vector3f& closest, float& squaredDistance) const;
    // The ray (unit direction) against this collider's shape alone: true with the hit filled when
    // it hits beyond distance 0 (a ray starting inside or on the surface does not hit).
    bool Raycast(const Vector3f& origin, const Vector3f& direction, float maxDistance, RaycastHit& hit) const;

    PhysicsKit::KitShape* GetShape() const { return m_Shape; }
    uint32_t GetIdentity() const { return m_Identity; }
    // The code of filter word 0 for a listener mask (0x21C with stay, 0x214 with enter or exit).
    static uint32_t ContactReportCode(uint32_t listenerMask);
    // Whether the transform-change handler reaches the colliders (the fixed step's write-back
    // switches it off so that written poses are not pushed back into the kit).
    static void SetTransformMessagesEnabled(bool enabled);
    static bool GetTransformMessagesEnabled();

protected:
    Transform* GetOwnTransform() const;
    // The derived classes' common transform-change sequence after the base step.
    void ApplyTransformChange(uint32_t flags);
    // The shape's local pose relative to the body; false (pose kept) when it is not finite.
    bool PlaceOnBody(const Rigidbody& body);

    int32_t m_Material;
    PhysicsKit::KitShape* m_Shape;
    bool m_IsTrigger;
    bool m_Enabled;
    float m_ContactOffset;
    uint32_t m_Identity;
};

extern ClassRecord g_ColliderClassRecord;
