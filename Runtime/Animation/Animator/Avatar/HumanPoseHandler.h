#pragma once
// Reads and writes a humanoid's pose in muscle space directly on its transforms, without an
// Animator: the transforms under a root are read into the avatar's skeleton and retargeted to a
// body position, a body rotation and the 92 muscle values (52 body, then 20 per hand, left first),
// or the reverse is done and the transforms under the root (not the root itself) are written.
//
// The handler keeps the constant the avatar held when it was made, with the avatar's id and its
// constant version: once the avatar is gone or has taken another constant since (a rebuild, a
// reload, also one placed at the old one's address), or for an avatar without a human, Get and Set
// answer false and touch nothing rather than read memory the avatar has let go.
//
// The bound bones are watched: one destroyed since is skipped by reads and writes.
//
// Main thread: it moves transforms.

#include "Runtime/Animation/Runtime/Math/Float4.h"
#include "Runtime/Serialize/RuntimeAllocator.h"

#include <cstdint>

class Avatar;
class Transform;
struct AvatarConstant;
struct SkeletonPose;
struct SkeletonTransformBindings;

class alignas(16) HumanPoseHandler
{
public:
    static constexpr uint32_t kMuscleCount = 92;

    // Whether a handler made for the avatar could answer: a human avatar with a built constant whose
    // human has nodes.
    static bool CanHandle(const Avatar& avatar);

    HumanPoseHandler(Avatar& avatar, Transform& root);
    virtual ~HumanPoseHandler();
    HumanPoseHandler(const HumanPoseHandler&) = delete;
    HumanPoseHandler& operator=(const HumanPoseHandler&) = delete;

    // The transforms' pose; false (nothing written) when the handler cannot answer or muscles holds
    // fewer than 92 values.
    bool GetHumanPose(float4& bodyPosition, float4& bodyRotation, float* muscles, uint32_t muscleCount);
    // Poses the transforms below the root; the same refusals.
    bool SetHumanPose(const float4& bodyPosition, const float4& bodyRotation, const float* muscles,
                      uint32_t muscleCount);

private:
    bool IsUsable(uint32_t muscleCount) const;
    void Release();

    LabelRuntimeAllocator m_Allocator;
    const AvatarConstant* m_Constant = nullptr;
    int32_t m_AvatarID = 0;
    uint32_t m_ConstantVersion = 0;
    Transform* m_Root = nullptr;
    int32_t m_RootID = 0;
    SkeletonTransformBindings* m_Bindings = nullptr;
    SkeletonPose* m_AvatarLocal = nullptr;
    SkeletonPose* m_AvatarGlobal = nullptr;
    SkeletonPose* m_HumanPoses[5] = {};
};
