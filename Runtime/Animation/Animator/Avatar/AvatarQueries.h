#pragma once
// What the Animator, the pose handler and the Avatar scripting class ask of an avatar: whether it
// holds data, a human or a root-motion bone, where a human bone lies in the human skeleton, the
// bone's axes (length, pre- and post-rotation, limit signs), muscle-space rotations, and the few
// in-place edits (muscle limits, limb settings). Bones are the combined numbering of HumanTrait.h
// (0-53), muscles 0-91. Every query answers a neutral value (-1, 0, 1, the identity, false) for an
// avatar without the data it needs, never reading past what the constant holds.
//
// Main thread, as the avatar itself.

#include "Runtime/Animation/Animator/Avatar/Avatar.h"
#include "Runtime/Animation/Runtime/Math/Float4.h"

#include <cstdint>
#include <string>

struct Axes;

inline AvatarConstant* AvatarGetConstant(const Avatar& avatar)
{
    return avatar.GetAvatarConstant();
}
inline const AvatarTableOfStrings& AvatarGetTOS(const Avatar& avatar)
{
    return avatar.GetTableOfStrings();
}
inline std::string AvatarLookupPath(const AvatarTableOfStrings& table, uint32_t hash)
{
    return FindNameByHash(table, hash);
}

bool AvatarIsValid(const Avatar& avatar);
// A constant with a human whose skeleton has nodes.
bool AvatarIsHuman(const Avatar& avatar);
bool AvatarHasRootMotion(const Avatar& avatar);
// The human's scale, 1 without a human.
float AvatarGetHumanScale(const Avatar& avatar);
// The axis length of the left or right foot's node; 0 without a human or foot axes.
float AvatarGetFootHeight(const Avatar& avatar, bool left);
// The human skeleton node of bone 0-53; -1 when absent (also for a missing hand).
int32_t AvatarGetHumanBoneSkeletonIndex(const Avatar& avatar, int32_t bone);
// Body bones only; false (-1) for hand bones and avatars without a human.
bool AvatarHasCollider(const Avatar& avatar, int32_t bone);
int32_t AvatarGetColliderIndex(const Avatar& avatar, int32_t bone);
// The bone's axes record in the human skeleton; null when the bone or its axes are absent.
const Axes* AvatarGetBoneAxes(const Avatar& avatar, int32_t bone);
float AvatarGetAxisLength(const Avatar& avatar, int32_t bone);
float4 AvatarGetPreRotation(const Avatar& avatar, int32_t bone);
float4 AvatarGetPostRotation(const Avatar& avatar, int32_t bone);
// The x, y, z of the axes' signs (w 0); (1, 1, 1) when absent.
float4 AvatarGetLimitSign(const Avatar& avatar, int32_t bone);
// The rotation that three muscle values (x twist, y, z; -1 and 1 the limits) give on the bone's
// axes, without its pre- and post-rotation; the identity when the axes are absent.
float4 AvatarGetZYRoll(const Avatar& avatar, int32_t bone, const float4& uvw);
// rotation with the bone's twist taken out: measured in the bone's frame against the parent
// rotation, the twist muscle zeroed and the rest put back; the identity when the axes are absent.
float4 AvatarGetZYPostQ(const Avatar& avatar, int32_t bone, const float4& parentRotation, const float4& rotation);

// Writes the limits (degrees) of the axis the muscle drives into the constant; nothing without a
// human node with axes for the muscle's bone. Users are not told.
void AvatarSetMuscleMinMax(Avatar& avatar, int32_t muscle, float minDegrees, float maxDegrees);
// Kinds 0-6: arm twist, forearm twist, upper-leg twist, leg twist, arm stretch, leg stretch, feet
// spacing; other kinds and avatars without a human do nothing. Users are not told.
void AvatarSetParameter(Avatar& avatar, int32_t kind, float value);
// Replaces the constant by a packed copy of the given one (which may be the avatar's own) and the
// table by a copy of the given table, then tells the users "OnDidModifyAvatar". False, with the
// avatar left empty, when the copy cannot be allocated.
bool AvatarSetAvatarConstant(Avatar& avatar, const AvatarConstant& constant, const AvatarTableOfStrings& table);
// The same, taking the table over instead of copying it (a builder's own table).
bool AvatarSetAvatarConstant(Avatar& avatar, const AvatarConstant& constant, AvatarTableOfStrings&& table);

// A rotation divided by its length, or the identity when its squared length is at most 1e-30.
float4 NormalizeAvatarRotation(const float4& q);
