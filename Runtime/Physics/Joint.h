#pragma once
// Joint (class 57), the abstract base of the 3D joint components, and FixedJoint (class 138). A
// joint ties the Rigidbody of its own game object to a connected Rigidbody, or to the world, through
// one kit joint that it owns: it keeps the anchor, the axis and the connected anchor and turns them
// into the kit joint's two local frames, and hands the kit the break limits and the two switches.
// Once the kit reports the joint broken, no write reaches the kit joint until it is made anew.
// Main thread only.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>

class Rigidbody;
class Transform;

// A stored reference to a body ("PPtr<Rigidbody>"), an instance id in memory.
struct RigidbodyReference
{
    int32_t instanceID = 0;
};

template<>
struct SerializeTraits<RigidbodyReference>
{
    static const char* GetTypeName() { return "PPtr<Rigidbody>"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    // A 32-bit file id and a 64-bit path id.
    static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(RigidbodyReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

enum : uint32_t
{
    // Which parts of the two local frames a frame update recomputes.
    kJointFrameRotation = 1,
    kJointFramePosition = 2,
    kJointFrameAll = 3,
};

// The largest finite float: what the kit receives for an infinite break limit.
constexpr float kJointLimitMax = 3.40282347e38f;
// The least response a joint's rows still solve with preprocessing off.
constexpr float kJointMinResponseWithoutPreprocessing = 1e-8f;

class Joint : public Component
{
public:
    Joint(MemoryLabel label, ObjectCreationMode mode);
    ~Joint() override;
    const ClassRecord* GetClassRecord() const override;

    void ResetToDefaults() override;
    // A stored connected body that is the joint's own body is dropped, without a message.
    void CheckConsistency() override;
    void AfterLoad(int32_t mode) override;
    void WillDestroyComponent() override;
    void Deactivate(int kind) override;

    virtual void SetAxis(const Vector3f& axis);
    virtual void SetAnchor(const Vector3f& anchor);
    virtual void SetConnectedAnchor(const Vector3f& anchor);
    virtual void SetAutoConfigureConnectedAnchor(bool value);
    virtual void SetEnableCollision(bool value);
    // The world anchor, primary axis and secondary axis the frames are built from.
    virtual void GetWorldAnchorAndAxes(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const;
    // Makes the kit joint when there is none (after releasing a broken one), then SetupJoint.
    virtual void Create() = 0;
    // With an active game object and an unbroken kit joint, CalculateJointFrames(flags).
    virtual void UpdateJointFrames(uint32_t flags) = 0;

    Vector3f GetAxis() const { return m_Axis; }
    Vector3f GetAnchor() const { return m_Anchor; }
    Vector3f GetConnectedAnchor() const { return m_ConnectedAnchor; }
    bool GetAutoConfigureConnectedAnchor() const { return m_AutoConfigureConnectedAnchor; }
    bool GetEnableCollision() const { return m_EnableCollision; }
    bool GetEnablePreprocessing() const { return m_EnablePreprocessing; }
    float GetBreakForce() const { return m_BreakForce; }
    float GetBreakTorque() const { return m_BreakTorque; }
    int32_t GetConnectedBody() const { return m_ConnectedBody; }
    PhysicsKit::KitJoint* GetKitJoint() const { return m_Joint; }

    // Refuses the own body ("A joint can't connect the body to itself."); then, on an active game
    // object, Create, whether the reference changed or not.
    void SetConnectedBody(int32_t bodyInstanceID);
    void SetBreakForce(float force);
    void SetBreakTorque(float torque);
    void SetEnablePreprocessing(bool value);
    // The kit's force and torque of the last step (also of a broken joint); zeros without one.
    void GetCurrentForces(Vector3f& force, Vector3f& torque) const;
    static void WakeUpConnectedActors(PhysicsKit::KitJoint& joint);

    void ReleaseJoint();
    void SetupJoint(bool swapBodies);
    void CalculateJointFrames(uint32_t flags);
    // With auto-configure, m_ConnectedAnchor is derived from the world anchor first.
    Vector3f GetWorldConnectedAnchor(bool autoConfigure);
    bool HasUnbrokenKitJoint() const;

    // Break limits as the kit takes them: only +infinity changes.
    static float ClampedLimit(float value) { return value > kJointLimitMax ? kJointLimitMax : value; }

protected:
    Rigidbody* OwnBody() const;
    // The connected body the reference names, or null (also for an object of another class).
    Rigidbody* ConnectedBody() const;
    bool IsGameObjectActive() const;
    template<class TransferFunction>
    void TransferConnectedBody(TransferFunction& transfer);
    template<class TransferFunction>
    void TransferAnchors(TransferFunction& transfer);
    template<class TransferFunction>
    void TransferLimits(TransferFunction& transfer);
    void RemapConnectedBody(PPtrRemapper& transfer);
    // What a new kit joint joins: the kit, the own body's actor and the connected body's (null for
    // the world, or when it is the own one); false without an own body or the kit.
    bool ActorsForNewKitJoint(PhysicsKit::KitSdk*& sdk, PhysicsKit::KitRigidActor*& own,
                              PhysicsKit::KitRigidActor*& other) const;
    // The local anchor and the two local axes in world space (as they are without a transform).
    void ToWorld(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const;

    PhysicsKit::KitJoint* m_Joint;
    bool m_AutoConfigureConnectedAnchor;
    Vector3f m_Anchor;
    Vector3f m_ConnectedAnchor;
    Vector3f m_Axis;
    bool m_FramesDirty;
    float m_BreakForce;
    float m_BreakTorque;
    bool m_EnableCollision;
    bool m_EnablePreprocessing;
    int32_t m_ConnectedBody;
};

class FixedJoint final : public Joint
{
public:
    FixedJoint(MemoryLabel label, ObjectCreationMode mode);
    static Object* Produce(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    // Component's fields, "m_ConnectedBody", "m_BreakForce", "m_BreakTorque", "m_EnableCollision",
    // "m_EnablePreprocessing": the anchors and the axis are not stored.
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;
    void ResetToDefaults() override;
    void Create() override;
    void UpdateJointFrames(uint32_t flags) override;
};

// The object of the id: in memory, else read from its file; null for none.
Object* ResolveObjectReference(int32_t instanceID);

extern ClassRecord g_JointClassRecord;
extern ClassRecord g_FixedJointClassRecord;
