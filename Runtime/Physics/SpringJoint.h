#pragma once
// SpringJoint (class 145): ties its body to a connected body, or to the world, through a spring on
// the distance between the two anchors, free within [minimum, maximum]. The kit joint is the kit's
// distance joint with both ends and the spring on. The stored distances keep the order they were
// given; the kit always gets the smaller as its minimum. Main thread only.

#include "Runtime/Physics/Joint.h"

#include <bit>

// The least tolerance (bit pattern 0x1E3CE509, one step above the float nearest 1e-20): a zero
// tolerance would make the spring act on every rounding of the distance.
inline constexpr float kSpringJointMinTolerance = std::bit_cast<float>(0x1E3CE509u);

class SpringJoint final : public Joint
{
public:
    SpringJoint(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    // The anchors without the axis, the five spring values, then the break limits and switches.
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;
    void ResetToDefaults() override;
    void CheckConsistency() override;
    void Create() override;
    void UpdateJointFrames(uint32_t flags) override;

    PhysicsKit::KitDistanceJoint* GetDistanceJoint() const { return static_cast<PhysicsKit::KitDistanceJoint*>(m_Joint); }

    float GetSpring() const { return m_Spring; }
    float GetDamper() const { return m_Damper; }
    float GetMinDistance() const { return m_MinDistance; }
    float GetMaxDistance() const { return m_MaxDistance; }
    float GetTolerance() const { return m_Tolerance; }
    void SetSpring(float spring);
    void SetDamper(float damper);
    void SetMinDistance(float distance);
    void SetMaxDistance(float distance);
    void SetTolerance(float tolerance);

private:
    void ApplyDistances();

    float m_MinDistance;
    float m_MaxDistance;
    float m_Spring;
    float m_Damper;
    float m_Tolerance;
};

extern ClassRecord g_SpringJointClassRecord;
