#include "Runtime/Animation/AnimationClasses.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

void RegisterMotionClass(TypeRegistry& registry)
{
    RegisterClass(registry, ClassRegistration{&g_NamedObjectClassRecord, nullptr, "Motion", "", 207,
                                              static_cast<int32_t>(sizeof(Motion)), kClassRecordUnnumbered, 0, true,
                                              false, false, false, false, &g_MotionClassRecord, nullptr, nullptr,
                                              nullptr});
}

void RegisterAnimationClipClass(TypeRegistry& registry)
{
    RegisterClass(registry, ClassRegistration{&g_MotionClassRecord, &ObjectFactory<AnimationClip>, "AnimationClip", "",
                                              74, static_cast<int32_t>(sizeof(AnimationClip)), kClassRecordUnnumbered,
                                              0, false, false, false, false, false, &g_AnimationClipClassRecord, nullptr,
                                              nullptr, nullptr});
    RegisterAnimationClipRenamedFields();
}

void RegisterAnimationClass(TypeRegistry& registry)
{
    // The recorded size is the class's stored figure; the factory allocates the real one.
    constexpr int32_t kAnimationRecordedSize = 300;
    RegisterClass(registry, ClassRegistration{&g_BehaviourClassRecord, &Animation::Produce, "Animation", "", 111,
                                              kAnimationRecordedSize, kClassRecordUnnumbered, 0, false, true, false,
                                              false, false, &g_AnimationClassRecord, &Animation::InitializeClass,
                                              nullptr, &Animation::CleanupClass});
}
