#pragma once
// The humanoid vocabulary as the avatar asset, the avatar builder, the human pose handler and the
// scripting class HumanTrait see it: 54 bones (24 body bones, then 15 per hand, left first) and 92
// muscles (52 body muscles, then 20 per hand), their names, the required bones, each bone's parent,
// the muscle on each axis of each bone and every muscle's default range. The tables themselves are
// the animation runtime's (HumanNames.h, HumanBones.h); this layer adds the combined numbering and
// the two name lists, which exist from the module's start to its shutdown.
//
// Constant lookups are safe on any thread; the name lists are built and freed on the main thread.

#include "Runtime/Animation/Runtime/Human/HumanBones.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace HumanTrait
{
constexpr int32_t kBoneCount = kCombinedBoneCount;
constexpr int32_t kMuscleCount = kCombinedMuscleCount;
constexpr int32_t kBodyBoneCount = kHumanBoneCount;
constexpr int32_t kBodyMuscleCount = kHumanMuscleCount;
constexpr int32_t kBonesPerHand = kHandBoneCount;
constexpr int32_t kMusclesPerHand = kHandMuscleCount;

// The muscle that drives axis dof (0 twist x, 1 y, 2 z) of the bone; -1 for an axis without one, a
// dof outside 0-2 or a bone outside 0-53.
int32_t MuscleFromBone(int32_t bone, int32_t dof);
// The bone a muscle moves; -1 outside 0-91.
int32_t BoneFromMuscle(int32_t muscle);
// True for the fifteen required body bones; no hand bone is required.
bool RequiredBone(int32_t bone);
// Counted over the body bones on every call (15).
int32_t RequiredBoneCount();
// The parent bone of 0-53 (the hips have none); -1 outside.
int32_t GetParentBone(int32_t bone);
// The default range of a muscle in degrees; 0 outside 0-91.
float GetMuscleDefaultMin(int32_t muscle);
float GetMuscleDefaultMax(int32_t muscle);

// The stored literal of body bone 0-23 and body muscle 0-51; no range check.
const char* BoneName(int32_t bone);
const char* MuscleName(int32_t muscle);
// "Left " or "Right " followed by finger and phalanx of hand bone a (0-14), or by finger and finger
// muscle of hand muscle m (0-19); the prefix alone for an index past the hand.
std::string HandBoneName(int32_t a, bool left);
std::string HandMuscleName(int32_t m, bool left);
inline std::string LeftHandBoneName(int32_t a) { return HandBoneName(a, true); }
inline std::string RightHandBoneName(int32_t a) { return HandBoneName(a, false); }
inline std::string LeftHandMuscleName(int32_t m) { return HandMuscleName(m, true); }
inline std::string RightHandMuscleName(int32_t m) { return HandMuscleName(m, false); }
inline std::string BoneNameString(int32_t bone) { return BoneName(bone); }
inline std::string MuscleNameString(int32_t muscle) { return MuscleName(muscle); }

// Builds the muscle (92) and bone (54) name lists in id order; a second call keeps the first lists.
void InitializeNameLists();
void CleanupNameLists();
// The lists' entries (label String); empty before InitializeNameLists, after CleanupNameLists or
// outside the list.
std::string_view GetMuscleNameListEntry(int32_t muscle);
std::string_view GetBoneNameListEntry(int32_t bone);
} // namespace HumanTrait
