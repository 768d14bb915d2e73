#pragma once
// Joint2D (class 230): the abstract base of the 2D joint components. A joint ties the Rigidbody2D of
// its own game object to a second body (the named Rigidbody2D, else the world's static ground body)
// with exactly one solver joint. The solver joint is transient: it is rebuilt from the component's
// fields whenever anything that shapes it changes, and destroyed whenever the component, its game
// object or either body goes away. The base owns the connection rules, the collide-connected flag,
// the break thresholds the fixed step compares reaction forces with, and the lifecycle; a kind
// supplies only CreateJoint.
//
// AnchoredJoint2D (class 229) adds the two anchor points and their automatic placement for the
// kinds that pin a point of each body together.
//
// Main thread only.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Physics2D/Rigidbody2DLinks.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>

class b2Body;
class b2Joint;
class Rigidbody2D;
struct b2JointDef;
struct b2Vec2;

// A stored reference to a Rigidbody2D ("PPtr<Rigidbody2D>"), an instance id in memory.
struct Rigidbody2DReference
{
    int32_t instanceID = 0;
};

template<>
struct SerializeTraits<Rigidbody2DReference>
{
    static const char* GetTypeName() { return "PPtr<Rigidbody2D>"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    // A 32-bit file id and a 64-bit path id.
    static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(Rigidbody2DReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

// The motor setting of hinge, slider and wheel joints.
struct JointMotor2D
{
    // Degrees per second for hinges and wheels, world units per second for sliders.
    float m_MotorSpeed = 0.0f;
    float m_MaximumMotorForce = 10000.0f;
};

template<>
struct SerializeTraits<JointMotor2D>
{
    static const char* GetTypeName() { return "JointMotor2D"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = true;
    static constexpr uint32_t kMinimumStoredSize = 8;

    template<class TransferFunction>
    static void Transfer(JointMotor2D& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_MotorSpeed, "m_MotorSpeed");
        transfer.Transfer(data.m_MaximumMotorForce, "m_MaximumMotorForce");
    }
};

class Joint2D : public Behaviour
{
public:
    Joint2D(MemoryLabel label, ObjectCreationMode mode);
    // Leaves the manager's joint list; the solver joint is gone by then (deactivation took it).
    ~Joint2D() override;
    const ClassRecord* GetClassRecord() const override;
    // The old field name "m_CollideConnected".
    static void InitializeClass();

    void AfterLoad(int32_t mode) override;
    // Negative break thresholds become 0.
    void CheckConsistency() override;
    void ResetToDefaults() override;
    void Deactivate(int mode) override;
    // Version 4: "m_EnableCollision", an alignment, "m_ConnectedRigidBody", "m_BreakForce",
    // "m_BreakTorque".
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;

    // ---- The kinds' hooks ---------------------------------------------------------------------
    // Builds the kind's definition and hands it to PrepareJointBodies.
    virtual void CreateJoint() = 0;
    // Destroys the solver joint; kinds that keep a reference angle across re-creation store it
    // first unless told to forget it.
    virtual void DestroyJoint(bool forgetStoredState);
    // Whether the connected body is the solver's body A (the own body is A otherwise).
    virtual bool IsConnectedBodyA() const { return false; }
    virtual bool CanEditConnection() const { return true; }

    // ---- Script-facing settings ---------------------------------------------------------------
    // Only where the connection is editable; else a warning and nothing changes. The same body
    // again re-creates the joint all the same, forgetting kept state.
    void SetConnectedBody(int32_t rigidbodyInstanceID);
    int32_t GetConnectedBody() const { return m_ConnectedRigidBody.instanceID; }
    Rigidbody2D* GetConnectedRigidbody() const;
    void SetEnableCollision(bool enable);
    bool GetEnableCollision() const { return m_EnableCollision; }
    // Negative values are stored as 0; no solver joint is touched.
    void SetBreakForce(float force);
    float GetBreakForce() const { return m_BreakForce; }
    void SetBreakTorque(float torque);
    float GetBreakTorque() const { return m_BreakTorque; }
    // Zero without a solver joint or for a time step below 0.0001.
    Vector2f GetReactionForce(float timeStep) const;
    float GetReactionTorque(float timeStep) const;

    // ---- Lifecycle ----------------------------------------------------------------------------
    // Destroy, then create again while the game object is active and the joint enabled.
    void RecreateIfActive(bool forgetStoredState);
    // The solver body of the own game object's Rigidbody2D, made on demand; null without one.
    b2Body* GetOwnSolverBody() const;
    // The connected Rigidbody2D's solver body, made on demand; the ground body when none resolves.
    b2Body* GetConnectedSolverBody() const;
    b2Joint* GetSolverJoint() const { return m_Joint; }
    bool GetConfigured() const { return m_Configured; }
    // Whether the break check runs for this joint: in the manager's joint list.
    bool IsListedForBreaking() const { return m_BreakListNode.IsLinked(); }
    Rigidbody2DListLink& GetBreakListNode() { return m_BreakListNode; }
    // The fixed step's test for a step long enough to have reactions, given as its inverse, which
    // the step's check over every listed joint takes once: whether the reaction force or torque
    // passes a threshold.
    bool ShouldBreakForInverseStep(float inverseStep) const;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;
    // Active game object and enabled joint.
    bool IsLive() const;
    // Steps 1 and 2 of every creation: an active game object, and a connected body that, when it
    // resolves, sits on an active game object.
    bool CanCreate() const;
    // Completes the kind's definition with the bodies, user data and collide flag, and creates it.
    void PrepareJointBodies(b2JointDef& def);
    // In the manager's joint list unless both thresholds are +infinity.
    void UpdateBreakList();

    Rigidbody2DReference m_ConnectedRigidBody;
    bool m_EnableCollision;
    float m_BreakForce;
    float m_BreakTorque;
    bool m_Configured;
    int32_t m_LastConnectedRigidBody;
    b2Joint* m_Joint;
    Rigidbody2DListLink m_BreakListNode;
};

class AnchoredJoint2D : public Joint2D
{
public:
    AnchoredJoint2D(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    void ResetToDefaults() override;
    // An anchor with a non-finite component becomes (0, 0), each on its own.
    void CheckConsistency() override;
    // Joint2D's fields, then "m_AutoConfigureConnectedAnchor", an alignment, "m_Anchor" and
    // "m_ConnectedAnchor"; data older than version 4 read by the checked reader turns the
    // automatic connected anchor off.
    DECLARE_OBJECT_SERIALIZE();

    // Each rebuilds an existing solver joint, keeping stored state.
    virtual void SetAnchor(const Vector2f& anchor);
    virtual void SetConnectedAnchor(const Vector2f& anchor);
    void SetAutoConfigureConnectedAnchor(bool enable);
    const Vector2f& GetAnchor() const { return m_Anchor; }
    const Vector2f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    bool GetAutoConfigureConnectedAnchor() const { return m_AutoConfigureConnectedAnchor; }

    // The two body-local anchors of a definition; under automatic configuration also the
    // connected anchor, placed where the own anchor stands now.
    void ConfigureAnchors(b2Vec2& localAnchorA, b2Vec2& localAnchorB);
    // World distance between the two local anchors as the bodies stand.
    float GetAnchorSeparation(const b2Vec2& localAnchorA, const b2Vec2& localAnchorB) const;

protected:
    // The reference angle that hinge, fixed and slider joints keep across re-creation: forgetting
    // drops it, else a live joint's angle is kept (nothing changes without a live joint).
    void KeepReferenceAngle(bool forgetStoredState, float liveReferenceAngle, bool& valid, float& stored) const;
    // The kept angle when there is one, else the connected body's angle less the own body's now;
    // false without the bodies.
    bool ChooseReferenceAngle(bool valid, float stored, float& referenceAngle) const;

    Vector2f m_Anchor;
    Vector2f m_ConnectedAnchor;
    bool m_AutoConfigureConnectedAnchor;
};

extern ClassRecord g_AnchoredJoint2DClassRecord;

// The joints' single-precision angle conversions.
constexpr float kJoint2DDegreesToRadians = 0.017453292f;
// Steps shorter than this have no reactions: they read zero and break nothing.
constexpr float kJoint2DMinimumReactionStep = 0.0001f;
constexpr float kJoint2DRadiansToDegrees = 57.29578f;
// The kinds' value ranges: below low becomes low, above high becomes high (NaN stays).
inline float ClampJoint2DValue(float value, float low, float high)
{
    if (value < low)
        return low;
    return value > high ? high : value;
}
// Whether a component is infinite or NaN (tested on the exponent bits).
bool HasNonFiniteJoint2DComponent(const Vector2f& value);
bool IsNonFiniteJoint2DValue(float value);
