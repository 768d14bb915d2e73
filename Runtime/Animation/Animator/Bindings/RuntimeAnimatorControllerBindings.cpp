#include "Runtime/Animation/Animator/Bindings/RuntimeAnimatorControllerBindings.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/Controllers/RuntimeAnimatorController.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

ScriptingArrayPtr RuntimeAnimatorController_Get_Custom_PropAnimationClips(RuntimeAnimatorController& self)
{
    // A copy: resolving a clip may load objects, and an override controller refills its list on
    // every ask.
    const dynamic_array<int32_t> clips(self.GetClipReferences(), kMemTempAlloc);
    return ClipListToManaged(clips);
}

ScriptingArrayPtr ClipListToManaged(const dynamic_array<int32_t>& clips)
{
    ScriptingArrayPtr array =
        CreateScriptingArray(ManagedClassForNativeType(&g_AnimationClipClassRecord), int32_t(sizeof(void*)), clips.size());
    for (size_t i = 0; array != nullptr && i < clips.size(); ++i)
        SetScriptingArrayElementRef(array, i, GetManagedWrapperFromInstanceID(clips[i]));
    return array;
}
