#pragma once
// The human description of an avatar constant: the nodes of the avatar that take part in it (a
// human skeleton with its local pose), the hands, the handles and collision shapes, the bone tables
// (skeleton node, mass and shape per body bone) and the limb settings. Plain data like every record
// of the constant: made through a RuntimeAllocator or inside one blob image, then only read.
//
// Stored forms (one routine per kind in AvatarConstantTransfer.cpp):
//   "Hand": `m_HandBoneIndex` ("staticvector" of 15 "int");
//   "Handle": `m_X` ("xform"), `m_ParentHumanIndex`, `m_ID` ("unsigned int");
//   "Collider": `m_X`, `m_Type`, `m_XMotionType`, `m_YMotionType`, `m_ZMotionType`
//   ("unsigned int"), `m_MinLimitX`, `m_MaxLimitX`, `m_MaxLimitY`, `m_MaxLimitZ` ("float");
//   "Human": `m_RootX`, `m_Skeleton`, `m_SkeletonPose`, `m_LeftHand`, `m_RightHand` ("OffsetPtr"),
//   `m_Handles`, `m_ColliderArray` ("vector"), `m_HumanBoneIndex`, `m_HumanBoneMass`,
//   `m_ColliderIndex` ("staticvector" of 24), the eight floats, the three "bool" flags, then an
//   alignment to 4.

#include "Runtime/Animation/Runtime/Human/HumanBones.h"
#include "Runtime/Animation/Runtime/Math/Float4.h"
#include "Runtime/Serialize/OffsetPtr.h"

#include <cstdint>

struct Skeleton;
struct SkeletonPose;

struct Hand
{
    // Per finger bone (finger × 3 + phalanx), its node in the human skeleton; -1 when absent.
    int32_t m_HandBoneIndex[kHandBoneCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

    static const char* GetTypeName() { return "Hand"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct alignas(16) Handle
{
    // Relative to its human bone.
    xform m_X = IdentityXform();
    uint32_t m_ParentHumanIndex = 0xFFFFFFFFu;
    uint32_t m_ID = 0xFFFFFFFFu;

    static const char* GetTypeName() { return "Handle"; }
    static constexpr uint32_t kMinimumStoredSize = 48;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// One collision shape of the human description, stored as "Collider". Its C++ name is not the
// physics component's: two global classes of one name in one program share their member-template
// symbols, and the linker keeps one body for both. Readers fill every field; a new one has an
// identity transform, shape type 1 and zeros elsewhere.
struct alignas(16) HumanCollider
{
    xform m_X = IdentityXform();
    uint32_t m_Type = 1;
    uint32_t m_XMotionType = 0;
    uint32_t m_YMotionType = 0;
    uint32_t m_ZMotionType = 0;
    float m_MinLimitX = 0.0f;
    float m_MaxLimitX = 0.0f;
    float m_MaxLimitY = 0.0f;
    float m_MaxLimitZ = 0.0f;

    static const char* GetTypeName() { return "Collider"; }
    static constexpr uint32_t kMinimumStoredSize = 72;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct alignas(16) Human
{
    Human();

    xform m_RootX;
    OffsetPtr<Skeleton> m_Skeleton;
    OffsetPtr<SkeletonPose> m_SkeletonPose;
    // Null when the hand is not described.
    OffsetPtr<Hand> m_LeftHand;
    OffsetPtr<Hand> m_RightHand;
    uint32_t m_HandlesCount;
    OffsetPtr<Handle> m_Handles;
    uint32_t m_ColliderCount;
    OffsetPtr<HumanCollider> m_ColliderArray;
    // Per body bone: its node in the human skeleton (-1 absent), its share of the body mass, its
    // shape in m_ColliderArray (-1 none).
    int32_t m_HumanBoneIndex[kHumanBoneCount];
    float m_HumanBoneMass[kHumanBoneCount];
    int32_t m_ColliderIndex[kHumanBoneCount];
    float m_Scale;
    // Twist distribution factors.
    float m_ArmTwist;
    float m_ForeArmTwist;
    float m_UpperLegTwist;
    float m_LegTwist;
    // Limb stretch allowances.
    float m_ArmStretch;
    float m_LegStretch;
    float m_FeetSpacing;
    bool m_HasLeftHand;
    bool m_HasRightHand;
    // The description carries translation degrees of freedom.
    bool m_HasTDoF;

    static const char* GetTypeName() { return "Human"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
