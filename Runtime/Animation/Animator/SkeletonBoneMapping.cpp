#include "Runtime/Animation/Animator/SkeletonBoneMapping.h"

#include "Runtime/Animation/Animator/ClipBindings/AnimatorMessages.h"
#include "Runtime/Animation/Animator/Avatar/Avatar.h"
#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/Logging/Core/LogCore.h"

#include <cstdio>

bool MapBoneHashesToSkeleton(const Skeleton& skeleton, const uint32_t* boneHashes, int32_t count,
                             uint16_t* outIndices, const Avatar* avatar)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t index = FindSkeletonNodeIndex(skeleton, boneHashes[i]);
        outIndices[i] = static_cast<uint16_t>(index);
        if (index == -1)
        {
            char message[512];
            snprintf(message, sizeof(message), AnimatorMessages::kBonesDoNotMatchAvatarFormat,
                     avatar != nullptr ? avatar->GetName() : "NULL");
            EmitLogMessage(message, 0, "", 0, kLogModeError, avatar != nullptr ? avatar->GetInstanceID() : 0, 0, 0);
            return false;
        }
    }
    return true;
}
