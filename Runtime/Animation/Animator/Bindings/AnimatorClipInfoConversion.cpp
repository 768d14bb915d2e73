#include "Runtime/Animation/Animator/Bindings/AnimatorClipInfoConversion.h"

#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManagedList.h"

#include <cstring>

namespace
{
ScriptingClassPtr ClipInfoClass()
{
    const AnimationScriptingClasses* classes = GetAnimationScriptingClasses();
    return classes != nullptr ? classes->animatorClipInfo : nullptr;
}

bool ClipExists(int32_t instanceID)
{
    if (instanceID == 0)
        return false;
    return Object::FindByInstanceID(instanceID) != nullptr || ReadObjectByInstanceID(instanceID) != nullptr;
}

void WriteElements(ScriptingArrayPtr items, const dynamic_array<AnimatorClipInfo>& clips)
{
    for (size_t i = 0; i < clips.size(); ++i)
    {
        AnimatorClipInfo scripting;
        ConvertAnimatorClipInfoToScripting(clips[i], scripting);
        memcpy(GetScriptingArrayElementPtr(items, i, sizeof(AnimatorClipInfo)), &scripting, sizeof(scripting));
    }
}

void WriteListElements(ScriptingArrayPtr items, int32_t, void* userData)
{
    WriteElements(items, *static_cast<const dynamic_array<AnimatorClipInfo>*>(userData));
}
} // namespace

void ConvertAnimatorClipInfoToScripting(const AnimatorClipInfo& clip, AnimatorClipInfo& scripting)
{
    scripting.m_ClipInstanceID = ClipExists(clip.m_ClipInstanceID) ? clip.m_ClipInstanceID : 0;
    scripting.m_Weight = clip.m_Weight;
}

ScriptingArrayPtr AnimatorClipInfosToManagedArray(const dynamic_array<AnimatorClipInfo>& clips)
{
    ScriptingArrayPtr array = CreateScriptingArray(ClipInfoClass(), int32_t(sizeof(AnimatorClipInfo)), clips.size());
    if (array != nullptr)
        WriteElements(array, clips);
    return array;
}

bool AnimatorClipInfosToManagedList(ScriptingObjectPtr list, const dynamic_array<AnimatorClipInfo>& clips)
{
    // The records are only read through the writer.
    void* records = const_cast<dynamic_array<AnimatorClipInfo>*>(&clips);
    return FillScriptingList(list, ClipInfoClass(), int32_t(clips.size()), &WriteListElements, records);
}
