#pragma once
// Turns a game object's transform hierarchy into an avatar's data at run time. A generic build
// records every transform (or, restricted, those the description's skeleton names) as a skeleton
// with the scene pose and a reference pose, and optionally a root-motion chain; a human build first
// checks the description (required and duplicate bones, the hierarchy between mapped transforms),
// then adds the human skeleton, axes, hands, colliders and limits. A failed build changes nothing
// and answers "AvatarBuilder '<game object>': <first error>".
//
// Main thread: it reads the scene and writes the avatar.

#include "Runtime/Animation/Animator/Avatar/HumanDescription.h"

#include <cstdint>
#include <string>
#include <vector>

class Avatar;
class GameObject;
class Transform;
struct AvatarConstant;
struct Human;

namespace AvatarBuilder
{
enum AvatarType : int32_t
{
    kGeneric = 2,
    kHuman = 3,
};
// List only the transforms that the description's skeleton names.
constexpr uint32_t kRestrictToSkeleton = 0x100;

// One transform of the hierarchy: its name, its path below the root ("" for the root) and itself.
struct NamedTransform
{
    std::string name;
    std::string path;
    Transform* transform = nullptr;
};
// Depth-first pre-order from the root: a parent always comes before its children.
typedef std::vector<NamedTransform> NamedTransformList;

// Empty on success; otherwise the builder's message, and the avatar is left as it was.
std::string BuildAvatar(Avatar& avatar, GameObject& gameObject, const HumanDescription& description, int32_t type,
                        uint32_t options);

// The steps, each false with the first error in `error`.
bool ValidateHumanBones(const HumanDescription& description, std::string& error);
bool CollectTransforms(GameObject& gameObject, NamedTransformList& skeleton, NamedTransformList& human,
                       const HumanDescription& description, int32_t type, bool restrict, std::string& error);
bool ValidateHumanHierarchy(const HumanDescription& description, const NamedTransformList& human,
                            const Transform& root, std::string& error);
bool ValidateSkeletonParents(const NamedTransformList& list, const HumanDescription& description, std::string& error);
// Keeps the mapped transforms and the listed ancestors of kept entries.
void PruneHumanTransforms(NamedTransformList& human, const HumanDescription& description);
// Builds the constant from the listed transforms and gives it to the avatar; false (the avatar
// untouched) when scratch memory runs out.
bool BuildAvatarConstant(Avatar& avatar, const NamedTransformList& skeleton, const HumanDescription& description,
                         int32_t type);
// The description's own limits (degrees) into the axes of the bones that flag them.
void ApplyHumanLimits(Human& human, const HumanDescription& description);
// Whether the human's reference pose still matches the avatar's default pose at every mapped body
// and finger bone: a bone more than 1 mm (in the human's scale) or 0.05 degrees off appends a line
// naming its transform (from the skeleton list) to `report`. True for a constant without a human.
// Offered beside the build, which does not call it.
bool CheckPose(const AvatarConstant& constant, const NamedTransformList& skeleton, std::string& report);
} // namespace AvatarBuilder
