#pragma once
// The effectors that work on the solver contacts of their colliders. PlatformEffector2D (class 251)
// judges each contact once, when it begins: outside an arc around the platform's up direction a
// one-way platform disables the contact for its whole life, so bodies pass through from below;
// side contacts lose their friction and bounce unless asked to keep them. It keeps no contact list
// and is never stepped. SurfaceEffector2D (class 252) is a conveyor belt: each fixed step it moves
// the tangential speed of every dynamic body touching its colliders towards a target speed, and on
// request takes friction and bounce out of those contacts.
//
// Main thread only: the begin hooks inside the solver step, the drive after it.

#include "Runtime/Physics2D/Effectors/Effector2D.h"

class PlatformEffector2D : public Effector2D
{
public:
    PlatformEffector2D(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    // The old field names "m_OneWay", "m_SideFriction", "m_SideBounce" and "m_SideAngleVariance".
    static void InitializeClass();
    void ResetToDefaults() override;
    // Non-finite arcs and offset become 0, finite ones are clamped as the setters clamp.
    void CheckConsistency() override;
    DECLARE_OBJECT_SERIALIZE();

    // The one-way and side test.
    void OnContactBegin(EffectorContact& contact) override;
    void OnContactPreSolve(EffectorContact&) override {}
    void UpdateForces(float) override {}
    bool GetTracksContacts() const override { return false; }
    bool GetDesignedForTrigger() const override { return false; }
    bool GetDesignedForNonTrigger() const override { return true; }

    // Each stores (arcs into 0 .. 360 and 0 .. 180, the offset into +-359.9999), then
    // RefreshContacts: contacts that still pass the filter keep the verdict they began with.
    void SetUseOneWay(bool use);
    void SetUseOneWayGrouping(bool use);
    void SetUseSideFriction(bool use);
    void SetUseSideBounce(bool use);
    void SetSurfaceArc(float degrees);
    void SetSideArc(float degrees);
    void SetRotationalOffset(float degrees);
    bool GetUseOneWay() const { return m_UseOneWay; }
    bool GetUseOneWayGrouping() const { return m_UseOneWayGrouping; }
    bool GetUseSideFriction() const { return m_UseSideFriction; }
    bool GetUseSideBounce() const { return m_UseSideBounce; }
    float GetSurfaceArc() const { return m_SurfaceArc; }
    float GetSideArc() const { return m_SideArc; }
    float GetRotationalOffset() const { return m_RotationalOffset; }

private:
    // Whether a contact of the other body that is already disabled for its life belongs to this
    // effector: a body passing with one collider passes with all of them.
    bool IsGroupDisabled(b2Body& otherBody) const;

    bool m_UseOneWay;
    bool m_UseOneWayGrouping;
    bool m_UseSideFriction;
    bool m_UseSideBounce;
    float m_SurfaceArc;
    float m_SideArc;
    float m_RotationalOffset;
};

class SurfaceEffector2D : public Effector2D
{
public:
    SurfaceEffector2D(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    void ResetToDefaults() override;
    // Speed and variation into +-1e6, the force scale into 0 .. 1.
    void CheckConsistency() override;
    DECLARE_OBJECT_SERIALIZE();

    // Friction and bounce out of the new contact unless kept.
    void OnContactBegin(EffectorContact& contact) override;
    void OnContactPreSolve(EffectorContact&) override {}
    // The drive: one random draw per record, a velocity impulse along each contact's tangent.
    void UpdateForces(float timeStep) override;
    bool GetTracksContacts() const override { return true; }
    bool GetDesignedForTrigger() const override { return false; }
    bool GetDesignedForNonTrigger() const override { return true; }

    void SetSpeed(float speed);
    void SetSpeedVariation(float variation);
    void SetForceScale(float scale);
    void SetUseContactForce(bool use) { m_UseContactForce = use; }
    // Both re-mix every contact of the list, enabled or not.
    void SetUseFriction(bool use);
    void SetUseBounce(bool use);
    float GetSpeed() const { return m_Speed; }
    float GetSpeedVariation() const { return m_SpeedVariation; }
    float GetForceScale() const { return m_ForceScale; }
    bool GetUseContactForce() const { return m_UseContactForce; }
    bool GetUseFriction() const { return m_UseFriction; }
    bool GetUseBounce() const { return m_UseBounce; }

    // Every record's contact gets the solver's mixed friction and restitution, or 0 where the
    // flag is off.
    void RemixContacts();

private:
    XorshiftRandom m_Random;
    float m_Speed;
    float m_SpeedVariation;
    float m_ForceScale;
    bool m_UseContactForce;
    bool m_UseFriction;
    bool m_UseBounce;
};

extern ClassRecord g_PlatformEffector2DClassRecord;
extern ClassRecord g_SurfaceEffector2DClassRecord;

// The solver's mixing rules a contact is created with.
float MixEffector2DFriction(const b2Contact& contact);
float MixEffector2DRestitution(const b2Contact& contact);
