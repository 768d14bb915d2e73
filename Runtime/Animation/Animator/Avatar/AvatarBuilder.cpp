#include "Runtime/Animation/Animator/Avatar/AvatarBuilder.h"

#include "Runtime/Animation/Animator/ClipBindings/AnimatorMessages.h"
#include "Runtime/Animation/Animator/Avatar/Avatar.h"
#include "Runtime/Animation/Animator/Avatar/AvatarQueries.h"
#include "Runtime/Animation/Animator/Avatar/HumanTrait.h"
#include "Runtime/Animation/ClipBlockAllocator.h"
#include "Runtime/Animation/Runtime/Constants/AvatarConstant.h"
#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/Animation/Runtime/Human/HumanColliders.h"
#include "Runtime/Animation/Runtime/Human/HumanSetup.h"
#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/BlobArray.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Crc32.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace AvatarBuilderDetail
{
using namespace AvatarBuilder;

constexpr float kLimitDegreesToRadians = 0.017453292f;

template<class... Args>
std::string Format(const char* format, Args... args)
{
    char text[1024];
    snprintf(text, sizeof(text), format, args...);
    return text;
}

uint32_t PathHash(std::string_view path)
{
    return path.empty() ? 0u : Crc32Finish(Crc32Update(Crc32Init(), path.data(), path.size()));
}

// The name of the description's bone that plays the human bone of that name; null when none does.
const HumanBoneDescription* FindHumanBone(const HumanDescription& description, const std::string& humanName)
{
    for (const HumanBoneDescription& bone : description.m_Human)
    {
        if (bone.m_HumanName == humanName)
            return &bone;
    }
    return nullptr;
}

const NamedTransform* FindEntry(const NamedTransformList& list, const std::string& name)
{
    for (const NamedTransform& entry : list)
    {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

std::string CombinedBoneName(int32_t bone)
{
    if (bone < kHumanBoneCount)
        return HumanTrait::BoneName(bone);
    if (bone < kCombinedRightHandBoneStart)
        return HumanTrait::LeftHandBoneName(bone - kCombinedLeftHandBoneStart);
    return HumanTrait::RightHandBoneName(bone - kCombinedRightHandBoneStart);
}

// The transform that plays human bone 0-53: through the description's bone of that human name,
// then the first list entry of its transform name.
Transform* FindBoneTransform(const HumanDescription& description, const NamedTransformList& list, int32_t bone)
{
    const HumanBoneDescription* mapped = FindHumanBone(description, CombinedBoneName(bone));
    if (mapped == nullptr)
        return nullptr;
    const NamedTransform* entry = FindEntry(list, mapped->m_BoneName);
    return entry != nullptr ? entry->transform : nullptr;
}

void Collect(Transform& transform, std::string path, const std::vector<std::string>* filter,
             NamedTransformList& out)
{
    std::string name = transform.GetName();
    bool listed = filter == nullptr;
    if (!listed)
    {
        for (const std::string& allowed : *filter)
            listed = listed || allowed == name;
    }
    if (listed)
        out.push_back(NamedTransform{std::move(name), path, &transform});
    for (Transform* child : transform.GetChildren())
    {
        const char* childName = child->GetName();
        Collect(*child, path.empty() ? std::string(childName) : path + "/" + childName, filter, out);
    }
}

xform LocalXform(const Transform& transform)
{
    const Vector3f t = transform.GetLocalPosition();
    const Quaternionf q = transform.GetLocalRotation();
    const Vector3f s = transform.GetLocalScale();
    xform x;
    x.t = float3(t.x, t.y, t.z, 0.0f);
    x.q = float4{q.x, q.y, q.z, q.w};
    x.s = float3(s.x, s.y, s.z, 0.0f);
    return x;
}

xform SkeletonBoneXform(const SkeletonBone& bone)
{
    xform x;
    x.t = float3(bone.m_Position.x, bone.m_Position.y, bone.m_Position.z, 0.0f);
    x.q = float4{bone.m_Rotation.x, bone.m_Rotation.y, bone.m_Rotation.z, bone.m_Rotation.w};
    x.s = float3(bone.m_Scale.x, bone.m_Scale.y, bone.m_Scale.z, 0.0f);
    return x;
}

void SetLimits(Axes& axes, const HumanLimit& limit)
{
    axes.m_Limit.m_Min = float3(limit.m_Min.x * kLimitDegreesToRadians, limit.m_Min.y * kLimitDegreesToRadians,
                                limit.m_Min.z * kLimitDegreesToRadians, 0.0f);
    axes.m_Limit.m_Max = float3(limit.m_Max.x * kLimitDegreesToRadians, limit.m_Max.y * kLimitDegreesToRadians,
                                limit.m_Max.z * kLimitDegreesToRadians, 0.0f);
}

void ApplyLimit(Skeleton& skeleton, const HumanBoneDescription* bone, int32_t node)
{
    if (bone == nullptr || node < 0 || !bone->m_Limit.m_Modified || static_cast<uint32_t>(node) >= skeleton.m_Count)
        return;
    const int32_t axesId = skeleton.m_Node[node].m_AxesId;
    if (axesId < 0 || static_cast<uint32_t>(axesId) >= skeleton.m_AxesCount)
        return;
    SetLimits(skeleton.m_AxesArray[axesId], bone->m_Limit);
}

int32_t FindIdIn(const Skeleton& skeleton, uint32_t count, uint32_t id)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (skeleton.m_ID[i] == id)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// The human part over the avatar skeleton: maps, selection, the human skeleton and its set-up.
Human* BuildHuman(const Skeleton& avatarSkeleton, const SkeletonPose& referencePose, const NamedTransformList& list,
                  const HumanDescription& description, RuntimeAllocator& arena)
{
    const uint32_t n = avatarSkeleton.m_Count;
    std::vector<int32_t> body(n, -1), left(n, -1), right(n, -1);
    uint32_t leftCount = 0, rightCount = 0, mapped = 0;
    for (int32_t b = 0; b < kHumanBoneCount; ++b)
    {
        const HumanBoneDescription* bone = FindHumanBone(description, HumanTrait::BoneName(b));
        for (uint32_t i = 0; bone != nullptr && i < n; ++i)
        {
            if (list[i].name == bone->m_BoneName)
                body[i] = b;
        }
    }
    for (int32_t a = 0; a < kHandBoneCount; ++a)
    {
        const HumanBoneDescription* l = FindHumanBone(description, HumanTrait::LeftHandBoneName(a));
        const HumanBoneDescription* r = FindHumanBone(description, HumanTrait::RightHandBoneName(a));
        for (uint32_t i = 0; i < n; ++i)
        {
            if (l != nullptr && list[i].name == l->m_BoneName)
            {
                left[i] = a;
                ++leftCount;
            }
            if (r != nullptr && list[i].name == r->m_BoneName)
            {
                right[i] = a;
                ++rightCount;
            }
        }
    }
    int32_t hipsNode = -1;
    for (uint32_t i = 0; i < n; ++i)
    {
        if (body[i] == kHips)
            hipsNode = static_cast<int32_t>(i);
        mapped += (body[i] >= 0 ? 1 : 0) + (left[i] >= 0 ? 1 : 0) + (right[i] >= 0 ? 1 : 0);
    }
    if (hipsNode < 0)
        return nullptr;

    std::vector<uint8_t> selected(n, 0);
    uint32_t selectedCount = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        if (body[i] < 0 && left[i] < 0 && right[i] < 0)
            continue;
        for (int32_t node = static_cast<int32_t>(i); node >= 0; node = avatarSkeleton.m_Node[node].m_ParentId)
        {
            if (!selected[node])
            {
                selected[node] = 1;
                ++selectedCount;
            }
            if (node == hipsNode)
                break;
        }
    }

    Skeleton* skeleton = AllocSkeleton(selectedCount + 1, mapped, arena);
    if (skeleton == nullptr)
        return nullptr;
    const int32_t hipsParent = avatarSkeleton.m_Node[hipsNode].m_ParentId;
    skeleton->m_ID[0] = hipsParent >= 0 ? avatarSkeleton.m_ID[hipsParent] : 0u;
    skeleton->m_Node[0].m_ParentId = -1;
    skeleton->m_Node[0].m_AxesId = -1;
    uint32_t next = 1;
    int32_t nextAxes = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        if (!selected[i])
            continue;
        skeleton->m_ID[next] = avatarSkeleton.m_ID[i];
        const int32_t parent = avatarSkeleton.m_Node[i].m_ParentId;
        skeleton->m_Node[next].m_ParentId = parent >= 0 ? FindIdIn(*skeleton, next, avatarSkeleton.m_ID[parent]) : -1;
        const bool hasValue = body[i] >= 0 || left[i] >= 0 || right[i] >= 0;
        skeleton->m_Node[next].m_AxesId = hasValue ? nextAxes++ : -1;
        ++next;
    }

    SkeletonPose* humanPose = AllocSkeletonPose(*skeleton, arena);
    uint32_t presentBodyBones = 0;
    for (uint32_t i = 0; i < n; ++i)
        presentBodyBones += body[i] >= 0 ? 1 : 0;
    Human* human = humanPose != nullptr ? CreateHuman(skeleton, humanPose, 0, presentBodyBones, arena) : nullptr;
    if (human == nullptr)
        return nullptr;
    Hand* leftHand = leftCount > 0 ? CreateHand(arena) : nullptr;
    Hand* rightHand = rightCount > 0 ? CreateHand(arena) : nullptr;
    human->m_LeftHand.Set(leftHand);
    human->m_RightHand.Set(rightHand);
    human->m_HasLeftHand = leftHand != nullptr;
    human->m_HasRightHand = rightHand != nullptr;
    // In node order, so that of several nodes of one name the last one is recorded.
    for (uint32_t i = 0; i < n; ++i)
    {
        const int32_t node = FindIdIn(*skeleton, skeleton->m_Count, avatarSkeleton.m_ID[i]);
        if (body[i] >= 0)
            human->m_HumanBoneIndex[body[i]] = node;
        if (left[i] >= 0 && leftHand != nullptr)
            leftHand->m_HandBoneIndex[left[i]] = node;
        if (right[i] >= 0 && rightHand != nullptr)
            rightHand->m_HandBoneIndex[right[i]] = node;
    }
    human->m_ArmTwist = description.m_ArmTwist;
    human->m_ForeArmTwist = description.m_ForeArmTwist;
    human->m_UpperLegTwist = description.m_UpperLegTwist;
    human->m_LegTwist = description.m_LegTwist;
    human->m_ArmStretch = description.m_ArmStretch;
    human->m_LegStretch = description.m_LegStretch;
    human->m_FeetSpacing = description.m_FeetSpacing;
    human->m_HasTDoF = description.m_HasTranslationDoF;

    SkeletonPose* avatarGlobal = AllocSkeletonPose(avatarSkeleton, arena);
    SkeletonPose* humanGlobal = AllocSkeletonPose(*skeleton, arena);
    if (avatarGlobal == nullptr || humanGlobal == nullptr)
        return nullptr;
    ComposeSkeletonGlobalPoseAll(avatarSkeleton, referencePose, *avatarGlobal);
    CopySkeletonPoseByID(avatarSkeleton, *avatarGlobal, *skeleton, *humanGlobal);
    humanGlobal->m_X[0] = IdentityXform();
    FoldMissingBoneMasses(*human);
    SetupHumanFromPose(*human, *humanGlobal);
    BuildHumanColliders(*human, *humanGlobal);
    if (leftHand != nullptr)
        SetupHandAxes(*leftHand, *humanGlobal, *skeleton, true);
    if (rightHand != nullptr)
        SetupHandAxes(*rightHand, *humanGlobal, *skeleton, false);
    ApplyHumanLimits(*human, description);
    return human;
}
} // namespace AvatarBuilderDetail

using namespace AvatarBuilderDetail;

namespace AvatarBuilder
{
std::string BuildAvatar(Avatar& avatar, GameObject& gameObject, const HumanDescription& description, int32_t type,
                        uint32_t options)
{
    std::string error;
    NamedTransformList skeleton, human;
    bool built = true;
    if (type == kHuman && !ValidateHumanBones(description, error))
        built = false;
    else if (!CollectTransforms(gameObject, skeleton, human, description, type, (options & kRestrictToSkeleton) != 0,
                                error))
        built = false;
    else if (!BuildAvatarConstant(avatar, skeleton, description, type))
    {
        error = "Cannot allocate the avatar's data";
        built = false;
    }
    if (built)
        return std::string();
    return Format(AnimatorMessages::kAvatarBuilderFormat, gameObject.GetName(), error.c_str());
}

bool ValidateHumanBones(const HumanDescription& description, std::string& error)
{
    for (int32_t b = 0; b < kHumanBoneCount; ++b)
    {
        if (HumanTrait::RequiredBone(b) && FindHumanBone(description, HumanTrait::BoneName(b)) == nullptr)
        {
            error = Format(AnimatorMessages::kRequiredHumanBoneNotFoundFormat, HumanTrait::BoneName(b));
            return false;
        }
    }
    const std::vector<HumanBoneDescription>& bones = description.m_Human;
    for (size_t j = 0; j < bones.size(); ++j)
    {
        if (bones[j].m_BoneName.empty())
            continue;
        for (size_t k = j + 1; k < bones.size(); ++k)
        {
            if (bones[k].m_HumanName == bones[j].m_HumanName)
            {
                error = Format(AnimatorMessages::kDuplicateHumanBoneFormat, bones[j].m_HumanName.c_str(),
                               bones[k].m_BoneName.c_str(), bones[j].m_BoneName.c_str());
                return false;
            }
        }
    }
    for (size_t j = 0; j < bones.size(); ++j)
    {
        if (bones[j].m_BoneName.empty())
            continue;
        for (size_t k = j + 1; k < bones.size(); ++k)
        {
            if (bones[k].m_BoneName == bones[j].m_BoneName)
            {
                error = Format(AnimatorMessages::kDuplicateTransformFormat, bones[j].m_BoneName.c_str(),
                               bones[k].m_HumanName.c_str(), bones[j].m_HumanName.c_str());
                return false;
            }
        }
    }
    return true;
}

bool CollectTransforms(GameObject& gameObject, NamedTransformList& skeleton, NamedTransformList& human,
                       const HumanDescription& description, int32_t type, bool restrict, std::string& error)
{
    Transform* root = static_cast<Transform*>(gameObject.GetTransformComponent());
    if (root == nullptr)
    {
        error = Format(AnimatorMessages::kNotTopMostParentFormat, gameObject.GetName(), gameObject.GetName());
        return false;
    }
    if (root->GetParent() != nullptr)
    {
        const Transform* top = root;
        while (top->GetParent() != nullptr)
            top = top->GetParent();
        error = Format(AnimatorMessages::kNotTopMostParentFormat, root->GetName(), top->GetName());
        return false;
    }
    NamedTransformList full;
    Collect(*root, std::string(), nullptr, full);
    if (type == kGeneric && !description.m_RootMotionBoneName.empty())
    {
        const NamedTransform* entry = FindEntry(full, description.m_RootMotionBoneName);
        if (entry == nullptr || entry->transform == nullptr)
        {
            error = Format(AnimatorMessages::kRootMotionTransformNotFoundFormat, description.m_RootMotionBoneName.c_str());
            return false;
        }
    }
    std::vector<std::string> filter;
    if (restrict)
    {
        for (const SkeletonBone& bone : description.m_Skeleton)
            filter.push_back(bone.m_Name);
    }
    const std::vector<std::string>* names = filter.empty() ? nullptr : &filter;
    skeleton.clear();
    Collect(*root, std::string(), names, skeleton);
    if (type != kHuman)
        return true;
    human = skeleton;
    PruneHumanTransforms(human, description);
    return ValidateHumanHierarchy(description, human, *root, error);
}

void PruneHumanTransforms(NamedTransformList& human, const HumanDescription& description)
{
    for (size_t i = human.size(); i-- > 0;)
    {
        bool keep = false;
        for (const HumanBoneDescription& bone : description.m_Human)
            keep = keep || bone.m_BoneName == human[i].name;
        for (size_t k = i; !keep && k < human.size(); ++k)
        {
            for (Transform* child : human[i].transform->GetChildren())
            {
                if (human[k].name == child->GetName())
                {
                    keep = true;
                    break;
                }
            }
        }
        if (!keep)
            human.erase(human.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

bool ValidateHumanHierarchy(const HumanDescription& description, const NamedTransformList& human,
                            const Transform& root, std::string& error)
{
    for (int32_t b = 0; b < kHumanBoneCount; ++b)
    {
        const HumanBoneDescription* bone = FindHumanBone(description, HumanTrait::BoneName(b));
        if (bone != nullptr && FindEntry(human, bone->m_BoneName) == nullptr)
        {
            error = Format(AnimatorMessages::kHumanBoneTransformNotFoundFormat, bone->m_BoneName.c_str(),
                           bone->m_HumanName.c_str());
            return false;
        }
    }
    if (Transform* hips = FindBoneTransform(description, human, kHips))
    {
        Transform* parent = hips->GetParent();
        if (parent == nullptr)
        {
            error = Format(AnimatorMessages::kHipsWithoutParentFormat, hips->GetName());
            return false;
        }
        if (FindEntry(human, parent->GetName()) == nullptr)
        {
            error = Format(AnimatorMessages::kHipsParentNotInSkeletonFormat, parent->GetName());
            return false;
        }
    }
    for (int32_t b = 0; b < HumanTrait::kBoneCount; ++b)
    {
        Transform* transform = FindBoneTransform(description, human, b);
        if (transform == nullptr)
            continue;
        int32_t ancestor = HumanTrait::GetParentBone(b);
        while (ancestor >= 0 && !HumanTrait::RequiredBone(ancestor))
            ancestor = HumanTrait::GetParentBone(ancestor);
        if (ancestor < 0)
            continue;
        Transform* ancestorTransform = FindBoneTransform(description, human, ancestor);
        if (ancestorTransform == nullptr)
            continue;
        if (ancestorTransform != transform && !transform->IsChildOf(ancestorTransform))
        {
            error = Format(AnimatorMessages::kNotAnAncestorFormat, ancestorTransform->GetName(), transform->GetName());
            return false;
        }
    }
    for (const NamedTransform& entry : human)
    {
        const Transform* parent = entry.transform->GetParent();
        if (entry.transform == &root || parent == &root || parent == human.front().transform)
            continue;
        bool listed = false;
        for (size_t k = 1; k < human.size() && !listed; ++k)
            listed = human[k].transform == parent;
        if (!listed)
        {
            error = Format(AnimatorMessages::kParentNotInSkeletonFormat, entry.name.c_str(),
                           parent != nullptr ? parent->GetName() : "");
            return false;
        }
    }
    if (description.m_SkeletonParentCheck)
        return ValidateSkeletonParents(human, description, error);
    return error.empty();
}

bool ValidateSkeletonParents(const NamedTransformList& list, const HumanDescription& description, std::string& error)
{
    for (const NamedTransform& entry : list)
    {
        const Transform* parent = entry.transform->GetParent();
        if (parent == nullptr)
            continue;
        const SkeletonBone* bone = nullptr;
        for (const SkeletonBone& candidate : description.m_Skeleton)
        {
            if (candidate.m_Name == entry.name)
            {
                bone = &candidate;
                break;
            }
        }
        if (bone == nullptr)
        {
            error = Format(AnimatorMessages::kTransformNotInDescriptionFormat, entry.name.c_str());
            return false;
        }
        if (bone->m_ParentName.empty())
            continue;
        // A parent named after the skeleton's root stands for whatever the root is called here.
        if (!description.m_Skeleton.empty() && bone->m_ParentName == description.m_Skeleton.front().m_Name)
            continue;
        if (bone->m_ParentName != parent->GetName())
        {
            error = Format(AnimatorMessages::kParentDiffersFormat, entry.name.c_str(), parent->GetName(),
                           bone->m_ParentName.c_str());
            return false;
        }
    }
    return error.empty();
}

bool BuildAvatarConstant(Avatar& avatar, const NamedTransformList& list, const HumanDescription& description,
                         int32_t type)
{
    ClipBlockAllocator arena;
    const uint32_t n = static_cast<uint32_t>(list.size());
    if (n == 0)
        return false;
    Skeleton* skeleton = AllocSkeleton(n, 0, arena);
    if (skeleton == nullptr)
        return false;
    // Each transform is listed once, so the entry found by address is the first that matches; a
    // sorted lookup keeps large hierarchies from a search over the whole list per node.
    std::vector<std::pair<const Transform*, int32_t>> entryOf(n);
    for (uint32_t i = 0; i < n; ++i)
        entryOf[i] = {list[i].transform, static_cast<int32_t>(i)};
    std::sort(entryOf.begin(), entryOf.end());
    AvatarTableOfStrings table;
    for (uint32_t i = 0; i < n; ++i)
    {
        const Transform* parent = list[i].transform->GetParent();
        int32_t parentIndex = -1;
        if (parent != nullptr)
        {
            auto found = std::lower_bound(entryOf.begin(), entryOf.end(), std::make_pair(parent, INT32_MIN));
            if (found != entryOf.end() && found->first == parent)
                parentIndex = found->second;
        }
        skeleton->m_Node[i].m_ParentId = parentIndex;
        skeleton->m_Node[i].m_AxesId = -1;
        skeleton->m_ID[i] = HashAndStoreName(table, list[i].path);
    }

    SkeletonPose* scenePose = AllocSkeletonPose(*skeleton, arena);
    SkeletonPose* referencePose = AllocSkeletonPose(*skeleton, arena);
    uint32_t* nameIds = NewBlobElements<uint32_t>(&arena, n);
    if (scenePose == nullptr || referencePose == nullptr || nameIds == nullptr)
        return false;
    for (uint32_t i = 0; i < n; ++i)
        scenePose->m_X[i] = LocalXform(*list[i].transform);
    CopySkeletonPose(*scenePose, *referencePose);
    for (size_t b = 0; b < description.m_Skeleton.size(); ++b)
    {
        const SkeletonBone& bone = description.m_Skeleton[b];
        if (b == 0)
        {
            referencePose->m_X[0] = SkeletonBoneXform(bone);
            continue;
        }
        for (uint32_t i = 1; i < n; ++i)
        {
            if (list[i].name == bone.m_Name)
            {
                referencePose->m_X[i] = SkeletonBoneXform(bone);
                break;
            }
        }
    }
    for (uint32_t i = 0; i < n; ++i)
    {
        const std::string& path = list[i].path;
        const size_t slash = path.rfind('/');
        nameIds[i] = PathHash(slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1));
    }

    Human* human = nullptr;
    Skeleton* rootMotionSkeleton = nullptr;
    int32_t rootMotionIndex = -1;
    xform rootMotionX = IdentityXform();
    if (type == kHuman)
    {
        human = BuildHuman(*skeleton, *referencePose, list, description, arena);
        if (human == nullptr)
            return false;
    }
    else
    {
        for (uint32_t i = 0; i < n && rootMotionIndex < 0; ++i)
        {
            if (list[i].name == description.m_RootMotionBoneName)
                rootMotionIndex = static_cast<int32_t>(i);
        }
        if (rootMotionIndex >= 0)
        {
            std::vector<int32_t> chain;
            for (int32_t node = rootMotionIndex; node >= 0; node = skeleton->m_Node[node].m_ParentId)
                chain.insert(chain.begin(), node);
            rootMotionSkeleton = AllocSkeleton(static_cast<uint32_t>(chain.size()), 0, arena);
            if (rootMotionSkeleton == nullptr)
                return false;
            for (size_t k = 0; k < chain.size(); ++k)
            {
                rootMotionSkeleton->m_ID[k] = skeleton->m_ID[chain[k]];
                rootMotionSkeleton->m_Node[k].m_ParentId = static_cast<int32_t>(k) - 1;
            }
            const Quaternionf& q = description.m_RootMotionBoneRotation;
            rootMotionX.q = float4{q.x, q.y, q.z, q.w};
        }
    }

    AvatarConstant* constant = CreateAvatarConstant(skeleton, referencePose, scenePose, human, rootMotionSkeleton,
                                                    rootMotionIndex, rootMotionX, arena);
    if (constant == nullptr)
        return false;
    if (rootMotionSkeleton != nullptr)
    {
        SkeletonPose* chainPose = AllocSkeletonPose(*rootMotionSkeleton, arena);
        if (chainPose == nullptr)
            return false;
        CopySkeletonPoseByID(*skeleton, *referencePose, *rootMotionSkeleton, *chainPose);
        constant->m_RootMotionSkeletonPose.Set(chainPose);
    }
    constant->m_SkeletonNameIDCount = n;
    constant->m_SkeletonNameIDArray.Set(nameIds);
    return AvatarSetAvatarConstant(avatar, *constant, std::move(table));
}

void ApplyHumanLimits(Human& human, const HumanDescription& description)
{
    if (human.m_Skeleton.IsNull())
        return;
    Skeleton& skeleton = *human.m_Skeleton;
    for (int32_t b = 0; b < kHumanBoneCount; ++b)
        ApplyLimit(skeleton, FindHumanBone(description, HumanTrait::BoneName(b)), human.m_HumanBoneIndex[b]);
    if (human.m_HasLeftHand && !human.m_LeftHand.IsNull())
    {
        for (int32_t a = 0; a < kHandBoneCount; ++a)
            ApplyLimit(skeleton, FindHumanBone(description, HumanTrait::LeftHandBoneName(a)),
                       human.m_LeftHand->m_HandBoneIndex[a]);
    }
    if (human.m_HasRightHand && !human.m_RightHand.IsNull())
    {
        for (int32_t a = 0; a < kHandBoneCount; ++a)
            ApplyLimit(skeleton, FindHumanBone(description, HumanTrait::RightHandBoneName(a)),
                       human.m_RightHand->m_HandBoneIndex[a]);
    }
}
} // namespace AvatarBuilder
