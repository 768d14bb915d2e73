#pragma once
// Test support: the humanoid test avatar, built the way the avatar builder builds one. A T-pose
// standing on y = 0, facing +z with its right side at +x and its left at −x: the bone templates'
// rest rotations are turns in the avatar's space, so only a body standing so moves its bones the
// way the muscles' names say (a mirrored one lifts an arm for "Down"). Of 24 body nodes and 30
// finger nodes plus two nodes that are no human bone (the root above the hips and an upper chest
// between the chest and the neck), every node but the root turned by a rotation of its own so that
// no bone frame is the identity. The builder's order: skeletons from AllocSkeleton with the CRC-32
// of each node's path as its identifier, CreateHuman and CreateHand, the bone indices through
// FindSkeletonNodeIndex, SetupHumanFromPose, SetupHandAxes, FoldMissingBoneMasses,
// BuildHumanColliders, CreateAvatarConstant, the name identifiers and the packed blob image the
// Avatar asset keeps (the rig keeps both forms). The human skeleton holds every avatar node in the
// avatar's order; only the human bones own axes records, numbered in node order, so a node's axes
// index is not its node index.
//
// The variant without optional bones drops the chest, neck, shoulders, toes, eyes, jaw and both
// hands' fingers (the head and arms then hang from the upper chest).

#include "Runtime/Animation/Runtime/Constants/AvatarConstant.h"
#include "Runtime/Animation/Runtime/Constants/AvatarConstantBlob.h"
#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/Animation/Runtime/Human/HumanColliders.h"
#include "Runtime/Animation/Runtime/Human/HumanNames.h"
#include "Runtime/Animation/Runtime/Human/HumanSetup.h"
#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"
#include "Runtime/Serialize/BlobArray.h"
#include "Runtime/Serialize/RuntimeAllocator.h"
#include "Runtime/Utilities/Crc32.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>

namespace HumanoidRig
{
// A node of the T-pose: its name, its parent's row (-1 for the root), the body bone or finger bone
// it is (-1 for neither), and its global position.
struct RigNodeRow
{
    const char* name;
    int32_t parent;
    int32_t bone;
    int32_t leftFinger;
    int32_t rightFinger;
    float x, y, z;
};

// Rows in parent-before-child order. Right-side rows mirror the left at +x.
enum RigRow : int32_t
{
    kRowRoot,
    kRowHips,
    kRowLeftUpperLeg,
    kRowLeftLowerLeg,
    kRowLeftFoot,
    kRowLeftToes,
    kRowRightUpperLeg,
    kRowRightLowerLeg,
    kRowRightFoot,
    kRowRightToes,
    kRowSpine,
    kRowChest,
    kRowUpperChest,
    kRowNeck,
    kRowHead,
    kRowLeftEye,
    kRowRightEye,
    kRowJaw,
    kRowLeftShoulder,
    kRowLeftUpperArm,
    kRowLeftLowerArm,
    kRowLeftHand,
    kRowLeftFingers,
    kRowRightShoulder = kRowLeftFingers + kHandBoneCount,
    kRowRightUpperArm,
    kRowRightLowerArm,
    kRowRightHand,
    kRowRightFingers,
    kRowCount = kRowRightFingers + kHandBoneCount
};
static_assert(kRowCount == 56, "24 body nodes, 30 finger nodes and two more");

// Finger bone positions of the left hand (finger × 3 + phalanx).
inline const float kLeftFingerPositions[kHandBoneCount][3] = {
    {-0.75f, 1.43f, 0.035f},   {-0.78f, 1.42f, 0.055f},  {-0.80f, 1.41f, 0.07f},  {-0.81f, 1.45f, 0.03f},
    {-0.855f, 1.45f, 0.03f},   {-0.88f, 1.449f, 0.03f},  {-0.815f, 1.45f, 0.008f}, {-0.865f, 1.45f, 0.008f},
    {-0.895f, 1.449f, 0.008f}, {-0.81f, 1.45f, -0.012f}, {-0.855f, 1.45f, -0.012f}, {-0.882f, 1.449f, -0.012f},
    {-0.80f, 1.447f, -0.03f},  {-0.835f, 1.447f, -0.03f}, {-0.857f, 1.446f, -0.03f},
};

inline void FillRigRows(RigNodeRow rows[kRowCount])
{
    const RigNodeRow body[] = {
        {"Root", -1, -1, -1, -1, 0.0f, 0.0f, 0.0f},
        {"Hips", kRowRoot, kHips, -1, -1, 0.0f, 1.0f, 0.0f},
        {"LeftUpperLeg", kRowHips, kLeftUpperLeg, -1, -1, -0.09f, 0.95f, 0.0f},
        {"LeftLowerLeg", kRowLeftUpperLeg, kLeftLowerLeg, -1, -1, -0.09f, 0.53f, 0.015f},
        {"LeftFoot", kRowLeftLowerLeg, kLeftFoot, -1, -1, -0.09f, 0.08f, 0.0f},
        {"LeftToes", kRowLeftFoot, kLeftToes, -1, -1, -0.09f, 0.02f, 0.13f},
        {"RightUpperLeg", kRowHips, kRightUpperLeg, -1, -1, 0.09f, 0.95f, 0.0f},
        {"RightLowerLeg", kRowRightUpperLeg, kRightLowerLeg, -1, -1, 0.09f, 0.53f, 0.015f},
        {"RightFoot", kRowRightLowerLeg, kRightFoot, -1, -1, 0.09f, 0.08f, 0.0f},
        {"RightToes", kRowRightFoot, kRightToes, -1, -1, 0.09f, 0.02f, 0.13f},
        {"Spine", kRowHips, kSpine, -1, -1, 0.0f, 1.1f, 0.0f},
        {"Chest", kRowSpine, kChest, -1, -1, 0.0f, 1.25f, 0.01f},
        {"UpperChest", kRowChest, -1, -1, -1, 0.0f, 1.36f, 0.0f},
        {"Neck", kRowUpperChest, kNeck, -1, -1, 0.0f, 1.5f, -0.01f},
        {"Head", kRowNeck, kHead, -1, -1, 0.0f, 1.6f, 0.0f},
        {"LeftEye", kRowHead, kLeftEye, -1, -1, -0.032f, 1.68f, 0.08f},
        {"RightEye", kRowHead, kRightEye, -1, -1, 0.032f, 1.68f, 0.08f},
        {"Jaw", kRowHead, kJaw, -1, -1, 0.0f, 1.62f, 0.04f},
        {"LeftShoulder", kRowUpperChest, kLeftShoulder, -1, -1, -0.04f, 1.45f, 0.0f},
        {"LeftUpperArm", kRowLeftShoulder, kLeftUpperArm, -1, -1, -0.17f, 1.45f, 0.0f},
        {"LeftLowerArm", kRowLeftUpperArm, kLeftLowerArm, -1, -1, -0.45f, 1.45f, -0.015f},
        {"LeftHand", kRowLeftLowerArm, kLeftHand, -1, -1, -0.72f, 1.45f, 0.0f},
    };
    for (int32_t i = 0; i < kRowLeftFingers; ++i)
        rows[i] = body[i];
    for (int32_t side = 0; side < 2; ++side)
    {
        const float mirror = side == 0 ? 1.0f : -1.0f;
        const int32_t handRow = side == 0 ? kRowLeftHand : kRowRightHand;
        const int32_t first = side == 0 ? kRowLeftFingers : kRowRightFingers;
        for (int32_t f = 0; f < kHandBoneCount; ++f)
        {
            const int32_t phalanx = f % kPhalanxCount;
            const float* p = kLeftFingerPositions[f];
            rows[first + f] = RigNodeRow{nullptr, phalanx == 0 ? handRow : first + f - 1, -1, side == 0 ? f : -1,
                                         side == 0 ? -1 : f, mirror * p[0], p[1], p[2]};
        }
    }
    const int32_t arm[4][2] = {{kRowLeftShoulder, kRowRightShoulder},
                               {kRowLeftUpperArm, kRowRightUpperArm},
                               {kRowLeftLowerArm, kRowRightLowerArm},
                               {kRowLeftHand, kRowRightHand}};
    const char* const rightNames[4] = {"RightShoulder", "RightUpperArm", "RightLowerArm", "RightHand"};
    for (int32_t i = 0; i < 4; ++i)
    {
        RigNodeRow row = rows[arm[i][0]];
        row.name = rightNames[i];
        row.parent = i == 0 ? kRowUpperChest : arm[i - 1][1];
        row.bone = row.bone + 1;
        row.x = -row.x;
        rows[arm[i][1]] = row;
    }
}

inline bool IsOptionalRow(const RigNodeRow& row)
{
    return row.leftFinger >= 0 || row.rightFinger >= 0 || (row.bone >= 0 && !IsHumanBoneRequired(row.bone));
}

// A rotation of the node's own, so that bone frames differ from the skeleton's axes.
inline float4 RowRotation(int32_t row)
{
    if (row == kRowRoot)
        return float4{0.0f, 0.0f, 0.0f, 1.0f};
    const double r = double(row);
    const double x = 0.3 * std::sin(1.3 * r), y = 0.3 * std::cos(0.7 * r), z = 0.3 * std::sin(2.1 * r + 0.5);
    const double length = std::sqrt(x * x + y * y + z * z + 1.0);
    return float4{float(x / length), float(y / length), float(z / length), float(1.0 / length)};
}

struct RigOptions
{
    bool optionalBones = true;
    bool translationOffsets = false;
};

struct Rig
{
    RigOptions options;
    uint32_t nodeCount = 0;
    // The row of each node, and the node of each row (-1 when the variant drops it).
    int32_t nodeRow[kRowCount];
    int32_t rowNode[kRowCount];
    Skeleton* avatarSkeleton = nullptr;
    SkeletonPose* avatarPose = nullptr;
    SkeletonPose* defaultPose = nullptr;
    Skeleton* humanSkeleton = nullptr;
    SkeletonPose* humanPose = nullptr;
    // The T-pose in global space.
    SkeletonPose* referenceGlobal = nullptr;
    Human* human = nullptr;
    Hand* leftHand = nullptr;
    Hand* rightHand = nullptr;
    AvatarConstant* constant = nullptr;
    // The same constant packed into one position-independent block.
    AvatarConstant* blob = nullptr;
    uint32_t blobSize = 0;

    int32_t Node(int32_t bone) const { return human->m_HumanBoneIndex[bone]; }
};

inline std::string RowPath(const RigNodeRow* rows, const Rig& rig, int32_t row)
{
    if (rows[row].parent == -1)
        return std::string();
    // Dropped parents do not appear in the path.
    int32_t parent = rows[row].parent;
    while (parent != -1 && rig.rowNode[parent] == -1)
        parent = rows[parent].parent;
    const std::string head = RowPath(rows, rig, parent);
    return head.empty() ? std::string(rows[row].name) : head + "/" + rows[row].name;
}

inline uint32_t Crc(const std::string& text)
{
    return Crc32Finish(Crc32Update(Crc32Init(), text.data(), text.size()));
}

inline const char* RowName(const RigNodeRow& row, int32_t index, char* buffer, size_t size)
{
    if (row.name != nullptr)
        return row.name;
    const int32_t f = row.leftFinger >= 0 ? row.leftFinger : row.rightFinger;
    snprintf(buffer, size, "%s%s%s", row.leftFinger >= 0 ? "Left" : "Right", GetFingerName(f / kPhalanxCount),
             GetPhalanxName(f % kPhalanxCount));
    (void)index;
    return buffer;
}

inline void BuildHumanoidRig(Rig& rig, RuntimeAllocator& allocator, const RigOptions& options = RigOptions())
{
    rig.options = options;
    RigNodeRow rows[kRowCount];
    FillRigRows(rows);
    char names[kRowCount][40];
    for (int32_t r = 0; r < kRowCount; ++r)
        rows[r].name = RowName(rows[r], r, names[r], sizeof(names[r]));

    rig.nodeCount = 0;
    for (int32_t r = 0; r < kRowCount; ++r)
    {
        const bool kept = options.optionalBones || !IsOptionalRow(rows[r]);
        rig.rowNode[r] = kept ? int32_t(rig.nodeCount) : -1;
        if (kept)
            rig.nodeRow[rig.nodeCount++] = r;
    }
    uint32_t axesCount = 0;
    for (uint32_t n = 0; n < rig.nodeCount; ++n)
    {
        const RigNodeRow& row = rows[rig.nodeRow[n]];
        axesCount += (row.bone >= 0 || row.leftFinger >= 0 || row.rightFinger >= 0) ? 1 : 0;
    }

    rig.avatarSkeleton = AllocSkeleton(rig.nodeCount, 0, allocator);
    rig.humanSkeleton = AllocSkeleton(rig.nodeCount, axesCount, allocator);
    int32_t nextAxes = 0;
    for (uint32_t n = 0; n < rig.nodeCount; ++n)
    {
        const int32_t r = rig.nodeRow[n];
        int32_t parent = rows[r].parent;
        while (parent != -1 && rig.rowNode[parent] == -1)
            parent = rows[parent].parent;
        const int32_t parentNode = parent == -1 ? -1 : rig.rowNode[parent];
        const uint32_t id = Crc(RowPath(rows, rig, r));
        for (Skeleton* skeleton : {rig.avatarSkeleton, rig.humanSkeleton})
        {
            skeleton->m_Node[n].m_ParentId = parentNode;
            skeleton->m_ID[n] = id;
        }
        if (rows[r].bone >= 0 || rows[r].leftFinger >= 0 || rows[r].rightFinger >= 0)
            rig.humanSkeleton->m_Node[n].m_AxesId = nextAxes++;
    }

    rig.referenceGlobal = AllocSkeletonPose(*rig.humanSkeleton, allocator);
    for (uint32_t n = 0; n < rig.nodeCount; ++n)
    {
        const RigNodeRow& row = rows[rig.nodeRow[n]];
        rig.referenceGlobal->m_X[n] = xform{float3(row.x, row.y, row.z, 0.0f), RowRotation(rig.nodeRow[n]),
                                            float3(1.0f, 1.0f, 1.0f, 1.0f)};
    }
    rig.avatarPose = AllocSkeletonPose(*rig.avatarSkeleton, allocator);
    rig.defaultPose = AllocSkeletonPose(*rig.avatarSkeleton, allocator);
    DecomposeSkeletonLocalPoseAll(*rig.avatarSkeleton, *rig.referenceGlobal, *rig.avatarPose);
    CopySkeletonPose(*rig.avatarPose, *rig.defaultPose);
    rig.humanPose = AllocSkeletonPose(*rig.humanSkeleton, allocator);

    uint32_t presentBones = 0;
    for (uint32_t n = 0; n < rig.nodeCount; ++n)
        presentBones += rows[rig.nodeRow[n]].bone >= 0 ? 1 : 0;
    rig.human = CreateHuman(rig.humanSkeleton, rig.humanPose, 0, presentBones, allocator);
    rig.leftHand = CreateHand(allocator);
    rig.rightHand = CreateHand(allocator);
    for (int32_t r = 0; r < kRowCount; ++r)
    {
        if (rig.rowNode[r] == -1)
            continue;
        const int32_t node = FindSkeletonNodeIndex(*rig.humanSkeleton, Crc(RowPath(rows, rig, r)));
        if (rows[r].bone >= 0)
            rig.human->m_HumanBoneIndex[rows[r].bone] = node;
        if (rows[r].leftFinger >= 0)
            rig.leftHand->m_HandBoneIndex[rows[r].leftFinger] = node;
        if (rows[r].rightFinger >= 0)
            rig.rightHand->m_HandBoneIndex[rows[r].rightFinger] = node;
    }
    rig.human->m_LeftHand.Set(rig.leftHand);
    rig.human->m_RightHand.Set(rig.rightHand);
    rig.human->m_HasLeftHand = options.optionalBones;
    rig.human->m_HasRightHand = options.optionalBones;
    rig.human->m_HasTDoF = options.translationOffsets;

    SetupHumanFromPose(*rig.human, *rig.referenceGlobal);
    SetupHandAxes(*rig.leftHand, *rig.referenceGlobal, *rig.humanSkeleton, true);
    SetupHandAxes(*rig.rightHand, *rig.referenceGlobal, *rig.humanSkeleton, false);
    FoldMissingBoneMasses(*rig.human);
    BuildHumanColliders(*rig.human, *rig.referenceGlobal);

    rig.constant = CreateAvatarConstant(rig.avatarSkeleton, rig.avatarPose, rig.defaultPose, rig.human, nullptr, -1,
                                        IdentityXform(), allocator);
    uint32_t* nameIds = NewBlobElements<uint32_t>(&allocator, rig.nodeCount);
    for (uint32_t n = 0; n < rig.nodeCount; ++n)
    {
        const std::string name = rows[rig.nodeRow[n]].name;
        nameIds[n] = Crc(name);
    }
    rig.constant->m_SkeletonNameIDCount = rig.nodeCount;
    rig.constant->m_SkeletonNameIDArray.Set(nameIds);
    rig.blob = CreateAvatarConstantBlob(*rig.constant, allocator, rig.blobSize);
}

inline void FreeHumanoidRig(Rig& rig, RuntimeAllocator& allocator)
{
    allocator.Deallocate(rig.blob);
    allocator.Deallocate(rig.constant->m_SkeletonNameIDArray.Get());
    FreeAvatarConstant(rig.constant, allocator);
    DestroyHand(rig.leftHand, allocator);
    DestroyHand(rig.rightHand, allocator);
    DestroyHuman(rig.human, allocator);
    for (SkeletonPose* pose : {rig.avatarPose, rig.defaultPose, rig.humanPose, rig.referenceGlobal})
        FreeSkeletonPose(pose, allocator);
    FreeSkeleton(rig.avatarSkeleton, allocator);
    FreeSkeleton(rig.humanSkeleton, allocator);
    rig = Rig();
}

// Work poses of the human skeleton, released with the holder.
struct WorkPoses
{
    RuntimeAllocator& allocator;
    SkeletonPose* poses[6];

    WorkPoses(const Rig& rig, RuntimeAllocator& runtimeAllocator) : allocator(runtimeAllocator)
    {
        for (SkeletonPose*& pose : poses)
            pose = AllocSkeletonPose(*rig.humanSkeleton, allocator);
    }
    ~WorkPoses()
    {
        for (SkeletonPose* pose : poses)
            FreeSkeletonPose(pose, allocator);
    }
    WorkPoses(const WorkPoses&) = delete;
    WorkPoses& operator=(const WorkPoses&) = delete;
    SkeletonPose& operator[](int i) { return *poses[i]; }
};
}
