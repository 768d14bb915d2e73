#include "Runtime/Animation/Runtime/Constants/Human.h"

Human::Human()
    : m_RootX(IdentityXform()), m_HandlesCount(0), m_ColliderCount(0), m_Scale(1.0f), m_ArmTwist(0.5f),
      m_ForeArmTwist(0.5f), m_UpperLegTwist(0.5f), m_LegTwist(0.5f), m_ArmStretch(0.05f), m_LegStretch(0.05f),
      m_FeetSpacing(0.0f), m_HasLeftHand(false), m_HasRightHand(false), m_HasTDoF(false)
{
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        m_HumanBoneIndex[bone] = -1;
        m_HumanBoneMass[bone] = kHumanBoneDefaultMass[bone] / kHumanBoneDefaultMassSum;
        m_ColliderIndex[bone] = -1;
    }
}
