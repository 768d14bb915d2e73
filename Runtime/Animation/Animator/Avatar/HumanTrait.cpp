#include "Runtime/Animation/Animator/Avatar/HumanTrait.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Animation/Runtime/Human/HumanNames.h"
#include "Runtime/Utilities/LabelledString.h"

namespace HumanTraitDetail
{
// Parent of each body bone; the hand bones' parents follow from their phalanx.
constexpr int32_t kBodyBoneParents[kHumanBoneCount] = {
    -1,     kHips,  kHips,         kLeftUpperLeg,  kRightUpperLeg, kLeftLowerLeg, kRightLowerLeg, kHips,
    kSpine, kChest, kNeck,         kChest,         kChest,         kLeftShoulder, kRightShoulder, kLeftUpperArm,
    kRightUpperArm, kLeftLowerArm, kRightLowerArm, kLeftFoot,      kRightFoot,    kHead,          kHead, kHead,
};

struct NameLists
{
    LabelledString muscles[kCombinedMuscleCount];
    LabelledString bones[kCombinedBoneCount];
};
constinit NameLists* g_NameLists = nullptr;

// Which hand a combined bone (or muscle) id falls in and its index inside the hand; false for a body
// id or one past the right hand.
bool SplitHandId(int32_t id, int32_t leftStart, int32_t perHand, int32_t& local, bool& left)
{
    if (id < leftStart || id >= leftStart + 2 * perHand)
        return false;
    left = id < leftStart + perHand;
    local = id - leftStart - (left ? 0 : perHand);
    return true;
}

const float4* DefaultRange(int32_t muscle, bool maximum)
{
    const int32_t bone = HumanTrait::BoneFromMuscle(muscle);
    if (bone < 0)
        return nullptr;
    int32_t local = 0;
    bool left = false;
    const AxesTemplate& axes = SplitHandId(bone, kCombinedLeftHandBoneStart, kHandBoneCount, local, left)
                                   ? GetFingerBoneAxesTemplate(local)
                                   : GetHumanBoneAxesTemplate(bone);
    return maximum ? &axes.m_Maximum : &axes.m_Minimum;
}

float DefaultLimit(int32_t muscle, bool maximum)
{
    const float4* range = DefaultRange(muscle, maximum);
    if (range == nullptr)
        return 0.0f;
    const int32_t bone = HumanTrait::BoneFromMuscle(muscle);
    const float components[3] = {range->x, range->y, range->z};
    for (int32_t dof = 0; dof < 3; ++dof)
    {
        if (HumanTrait::MuscleFromBone(bone, dof) == muscle)
            return components[dof];
    }
    return 0.0f;
}

std::string SidePrefix(bool left)
{
    return left ? "Left " : "Right ";
}
} // namespace HumanTraitDetail

using namespace HumanTraitDetail;

namespace HumanTrait
{
int32_t MuscleFromBone(int32_t bone, int32_t dof)
{
    if (bone < 0 || dof < 0 || dof > 2)
        return -1;
    if (bone < kHumanBoneCount)
        return GetMuscleFromBone(bone, dof);
    int32_t local = 0;
    bool left = false;
    if (!SplitHandId(bone, kCombinedLeftHandBoneStart, kHandBoneCount, local, left))
        return -1;
    const int32_t m = GetFingerMuscleFromBone(local, dof);
    return m < 0 ? -1 : m + (left ? kCombinedLeftHandMuscleStart : kCombinedRightHandMuscleStart);
}

int32_t BoneFromMuscle(int32_t muscle)
{
    if (muscle < 0)
        return -1;
    if (muscle < kHumanMuscleCount)
        return GetBoneFromMuscle(muscle);
    int32_t local = 0;
    bool left = false;
    if (!SplitHandId(muscle, kCombinedLeftHandMuscleStart, kHandMuscleCount, local, left))
        return -1;
    return GetFingerBoneFromMuscle(local) + (left ? kCombinedLeftHandBoneStart : kCombinedRightHandBoneStart);
}

bool RequiredBone(int32_t bone)
{
    return IsHumanBoneRequired(bone) != 0;
}

int32_t RequiredBoneCount()
{
    int32_t count = 0;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
        count += RequiredBone(bone) ? 1 : 0;
    return count;
}

int32_t GetParentBone(int32_t bone)
{
    if (bone < 0)
        return -1;
    if (bone < kHumanBoneCount)
        return kBodyBoneParents[bone];
    int32_t local = 0;
    bool left = false;
    if (!SplitHandId(bone, kCombinedLeftHandBoneStart, kHandBoneCount, local, left))
        return -1;
    // A proximal phalanx hangs from the hand, the others from the phalanx before them.
    if (local % kPhalanxCount == kProximal)
        return left ? kLeftHand : kRightHand;
    return bone - 1;
}

float GetMuscleDefaultMin(int32_t muscle)
{
    return DefaultLimit(muscle, false);
}

float GetMuscleDefaultMax(int32_t muscle)
{
    return DefaultLimit(muscle, true);
}

const char* BoneName(int32_t bone)
{
    return GetHumanBoneName(bone);
}

const char* MuscleName(int32_t muscle)
{
    return ::GetMuscleName(muscle);
}

std::string HandBoneName(int32_t a, bool left)
{
    std::string name = SidePrefix(left);
    if (a < 0 || a >= kHandBoneCount)
        return name;
    name += GetFingerName(a / kPhalanxCount);
    name += ' ';
    name += GetPhalanxName(a % kPhalanxCount);
    return name;
}

std::string HandMuscleName(int32_t m, bool left)
{
    std::string name = SidePrefix(left);
    if (m < 0 || m >= kHandMuscleCount)
        return name;
    name += GetFingerName(m / kMusclesPerFinger);
    name += ' ';
    name += GetFingerMuscleName(m % kMusclesPerFinger);
    return name;
}

void InitializeNameLists()
{
    if (g_NameLists != nullptr)
        return;
    NameLists* lists = ZANTH_NEW(NameLists, kMemAnimation)();
    if (lists == nullptr)
        return;
    for (int32_t i = 0; i < kCombinedMuscleCount; ++i)
    {
        if (i < kCombinedLeftHandMuscleStart)
            lists->muscles[i] = MuscleName(i);
        else if (i < kCombinedRightHandMuscleStart)
            lists->muscles[i] = HandMuscleName(i - kCombinedLeftHandMuscleStart, true).c_str();
        else
            lists->muscles[i] = HandMuscleName(i - kCombinedRightHandMuscleStart, false).c_str();
    }
    for (int32_t i = 0; i < kCombinedBoneCount; ++i)
    {
        if (i < kCombinedLeftHandBoneStart)
            lists->bones[i] = BoneName(i);
        else if (i < kCombinedRightHandBoneStart)
            lists->bones[i] = HandBoneName(i - kCombinedLeftHandBoneStart, true).c_str();
        else
            lists->bones[i] = HandBoneName(i - kCombinedRightHandBoneStart, false).c_str();
    }
    g_NameLists = lists;
}

void CleanupNameLists()
{
    ZANTH_DELETE(g_NameLists, kMemAnimation);
    g_NameLists = nullptr;
}

std::string_view GetMuscleNameListEntry(int32_t muscle)
{
    if (g_NameLists == nullptr || muscle < 0 || muscle >= kCombinedMuscleCount)
        return std::string_view();
    const LabelledString& name = g_NameLists->muscles[muscle];
    return std::string_view(name.data(), name.size());
}

std::string_view GetBoneNameListEntry(int32_t bone)
{
    if (g_NameLists == nullptr || bone < 0 || bone >= kCombinedBoneCount)
        return std::string_view();
    const LabelledString& name = g_NameLists->bones[bone];
    return std::string_view(name.data(), name.size());
}
} // namespace HumanTrait
