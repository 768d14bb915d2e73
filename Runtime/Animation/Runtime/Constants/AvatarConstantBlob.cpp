#include "Runtime/Animation/Runtime/Constants/AvatarConstantBlob.h"

#include "Runtime/Animation/Runtime/Constants/AvatarConstant.h"
#include "Runtime/Animation/Runtime/Constants/RecordBlob.h"

#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"

#include <cstddef>

// The image holds every record in its memory layout, so these layouts are facts of the image: the
// records without links are the same on every platform, those with links follow the links' width.
static_assert(sizeof(Node) == 8 && alignof(Node) == 4, "a node is two words");
static_assert(sizeof(Limit) == 32 && alignof(Limit) == 16, "a limit is two vector slots");
static_assert(sizeof(Axes) == 96 && alignof(Axes) == 16, "axes: three vector slots, a limit and two words, padded");
static_assert(sizeof(xform) == 48 && alignof(xform) == 16, "a transform is three vector slots");
static_assert(sizeof(Hand) == 60 && alignof(Hand) == 4, "a hand is its fifteen indices");
static_assert(sizeof(Handle) == 64 && alignof(Handle) == 16, "a handle is a transform and two words, padded");
static_assert(sizeof(HumanCollider) == 80 && alignof(HumanCollider) == 16, "a shape is a transform and eight words");
static_assert(alignof(Human) == 16 && sizeof(Human) % 16 == 0, "a human description starts and ends on 16");
static_assert(alignof(AvatarConstant) == 16 && sizeof(AvatarConstant) % 16 == 0, "the root starts and ends on 16");
static_assert(offsetof(AvatarConstant, m_RootMotionBoneX) % 16 == 0, "the root-motion transform is one aligned slot");
static_assert(offsetof(Human, m_RootX) == 0, "the human description starts with its root transform");
static_assert(sizeof(Skeleton) % alignof(Skeleton) == 0 && sizeof(SkeletonPose) % alignof(SkeletonPose) == 0,
              "skeleton records are whole blocks");

uint32_t AvatarConstantBlobSize()
{
    return RecordBlobSize<AvatarConstant>();
}

void WriteAvatarConstantBlob(const AvatarConstant& constant, dynamic_array<uint8_t>& image, uint32_t flags)
{
    WriteRecordBlob(constant, image, flags);
}

AvatarConstant* CreateAvatarConstantBlob(const AvatarConstant& constant, RuntimeAllocator& allocator, uint32_t& imageSize)
{
    return CreateRecordBlob(constant, allocator, imageSize);
}
