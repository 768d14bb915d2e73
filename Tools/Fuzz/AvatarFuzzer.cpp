// libFuzzer target of the avatar's read kinds: avatars come from serialized files and bundles, and a
// damaged one must read as a corrupted file or an avatar without data, never crash, allocate what
// its counts claim without the bytes behind them, or keep a constant whose skeleton, human and
// index tables the Animator would index past. The first byte picks the kind (native, opposite byte
// order, or by name against the class's own tree in either order); the rest is the object's stream.
// What was read goes through the consistency check and every bone's queries.

#include "Runtime/Animation/Animator/Avatar/Avatar.h"
#include "Runtime/Animation/Animator/Avatar/AvatarQueries.h"
#include "Runtime/Animation/Animator/Avatar/HumanTrait.h"
#include "Runtime/Utilities/Crc32.h"
#include "Tools/Fuzz/ObjectFuzzTarget.h"

namespace
{
TypeTree* g_AvatarFuzzTree = nullptr;

void AvatarFuzzQuery(Avatar& avatar)
{
    avatar.CheckConsistency();
    if (!AvatarIsValid(avatar))
        return;
    (void)AvatarIsHuman(avatar);
    (void)AvatarHasRootMotion(avatar);
    (void)AvatarGetHumanScale(avatar);
    (void)AvatarGetFootHeight(avatar, true);
    (void)AvatarGetFootHeight(avatar, false);
    (void)AvatarLookupPath(AvatarGetTOS(avatar), 0);
    const float4 identity{0.0f, 0.0f, 0.0f, 1.0f};
    const float4 muscles{0.5f, -1.0f, 1.0f, 0.0f};
    for (int32_t bone = 0; bone < HumanTrait::kBoneCount; ++bone)
    {
        (void)AvatarGetHumanBoneSkeletonIndex(avatar, bone);
        (void)AvatarHasCollider(avatar, bone);
        (void)AvatarGetColliderIndex(avatar, bone);
        (void)AvatarGetAxisLength(avatar, bone);
        (void)AvatarGetPreRotation(avatar, bone);
        (void)AvatarGetPostRotation(avatar, bone);
        (void)AvatarGetLimitSign(avatar, bone);
        (void)AvatarGetZYRoll(avatar, bone, muscles);
        (void)AvatarGetZYPostQ(avatar, bone, identity, identity);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ObjectFuzz::StartUp(RegisterAvatarClass);
    BuildCrcTable();
    g_AvatarFuzzTree = ObjectFuzz::GenerateTypeTree<Avatar>(g_AvatarClassRecord);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return ObjectFuzz::ReadAndQuery<Avatar>(g_AvatarClassRecord, *g_AvatarFuzzTree, data, size, AvatarFuzzQuery);
}
