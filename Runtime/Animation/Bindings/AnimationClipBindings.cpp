#include "Runtime/Animation/Bindings/AnimationClipBindings.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEventConversion.h"
#include "Runtime/Animation/AnimationMessages.h"
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/ClipSampling.h"
#include "Runtime/BaseClasses/ClassRecord.h"
#include "Runtime/Curves/AnimationCurve.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <new>
#include <string>

namespace
{
constexpr int32_t kClipBindingMonoBehaviourClassID = 114;

std::string ManagedText(ScriptingObject* string)
{
    ScriptingObjectRef holder;
    holder.object = string;
    return ScriptingStringToCpp(holder);
}
} // namespace

float Motion_Get_Custom_PropAverageDuration(Motion& self)
{
    return self.GetAverageDuration();
}

float Motion_Get_Custom_PropAverageAngularSpeed(Motion& self)
{
    return self.GetAverageAngularSpeed();
}

void Motion_CUSTOM_INTERNAL_get_averageSpeed(Motion& self, Vector3f* value)
{
    *value = self.GetAverageSpeed();
}

float Motion_Get_Custom_PropApparentSpeed(Motion& self)
{
    return self.GetApparentSpeed();
}

bool Motion_Get_Custom_PropIsLooping(Motion& self)
{
    return self.IsLooping();
}

bool Motion_Get_Custom_PropLegacy(Motion& self)
{
    return self.IsLegacy();
}

bool Motion_Get_Custom_PropIsHumanMotion(Motion& self)
{
    return self.IsHumanMotion();
}

bool Motion_CUSTOM_ValidateIfRetargetable(ScriptingObject*, uint8_t)
{
    return false;
}

bool Motion_Get_Custom_PropIsAnimatorMotion(ScriptingObject*)
{
    return false;
}

void AnimationClip_CUSTOM_SampleAnimation(AnimationClip& self, GameObject& go, float time)
{
    SampleAnimation(go, self, time, self.m_WrapMode);
}

void AnimationClip_CUSTOM_Internal_CreateAnimationClip(ScriptingObject* self)
{
    AnimationClip* clip = new (NewWithLabel(sizeof(AnimationClip), kMemBaseObject, 16, __FILE__, __LINE__))
        AnimationClip(kMemBaseObject, kCreateAndRegister);
    Object::AssignInstanceID(clip);
    clip->ResetToDefaults();
    BindManagedWrapper(self, clip);
    clip->AfterLoad(kAfterLoadCreatedByCode);
}

float AnimationClip_Get_Custom_PropLength(AnimationClip& self)
{
    return self.GetLength();
}

float AnimationClip_Get_Custom_PropStartTime(AnimationClip& self)
{
    return self.AnimationClipGetRange().first;
}

float AnimationClip_Get_Custom_PropStopTime(AnimationClip& self)
{
    return self.AnimationClipGetRange().second;
}

float AnimationClip_Get_Custom_PropFrameRate(AnimationClip& self)
{
    return self.GetSampleRate();
}

void AnimationClip_Set_Custom_PropFrameRate(AnimationClip& self, float value)
{
    self.SetSampleRate(value);
}

void AnimationClip_CUSTOM_SetCurve(ScriptingObject* self, ScriptingObject* relativePath, ScriptingObject* type,
                                   ScriptingObject* propertyName, ScriptingObject* curve)
{
    if (type == nullptr)
        RaiseNullReferenceException("(null)");
    ScriptingClassPtr klass = ScriptingClassFromReflectionType(type);
    const ClassRecord* native = klass != nullptr ? NativeTypeForManagedClass(klass) : nullptr;
    const int32_t classID = native != nullptr ? native->classID : -1;
    int32_t script = 0;
    if (classID == kClipBindingMonoBehaviourClassID)
    {
        Object* monoScript = FindMonoScriptForClass(klass);
        if (monoScript == nullptr)
        {
            EmitLogMessage(AnimationMessages::kScriptClassNotFound, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
            return;
        }
        script = monoScript->GetInstanceID();
    }
    const AnimationCurve* nativeCurve = static_cast<const AnimationCurve*>(GetScriptingRecordPointer(curve));
    const std::string attribute = ManagedText(propertyName);
    const std::string path = ManagedText(relativePath);
    AnimationClip& clip = NativeObjectOrRaise<AnimationClip>(self);
    clip.SetCurve(path.c_str(), classID, script, attribute.c_str(), nativeCurve);
}

void AnimationClip_CUSTOM_INTERNAL_CALL_EnsureQuaternionContinuity(AnimationClip& self)
{
    self.EnsureQuaternionContinuity();
}

void AnimationClip_CUSTOM_INTERNAL_CALL_ClearCurves(AnimationClip& self)
{
    self.ClearCurves();
}

int32_t AnimationClip_Get_Custom_PropWrapMode(AnimationClip& self)
{
    return self.m_WrapMode;
}

void AnimationClip_Set_Custom_PropWrapMode(AnimationClip& self, int32_t value)
{
    self.m_WrapMode = value;
}

void AnimationClip_CUSTOM_INTERNAL_get_localBounds(AnimationClip& self, AABB* value)
{
    *value = self.m_Bounds;
}

void AnimationClip_CUSTOM_INTERNAL_set_localBounds(AnimationClip& self, const AABB* value)
{
    self.m_Bounds = *value;
}

bool AnimationClip_Get_Custom_PropLegacy(AnimationClip& self)
{
    return self.IsLegacy();
}

void AnimationClip_Set_Custom_PropLegacy(AnimationClip& self, uint8_t value)
{
    self.SetLegacy(value != 0);
}

bool AnimationClip_Get_Custom_PropHumanMotion(AnimationClip& self)
{
    return self.IsHumanMotion();
}

void AnimationClip_CUSTOM_AddEventInternal(ScriptingObject* self, ScriptingObject* event)
{
    // Nothing of a null event can be read.
    if (event == nullptr)
        RaiseNullReferenceExceptionEmpty();
    AnimationEvent added;
    AnimationEventFromManaged(event, added);
    AnimationClip& clip = NativeObjectOrRaise<AnimationClip>(self);
    clip.AddEvent(added);
}

void AnimationClip_CUSTOM_SetEventsInternal(ScriptingObject* self, ScriptingArrayPtr events)
{
    const uintptr_t count = events != nullptr ? GetScriptingArraySize(events) : 0;
    for (uintptr_t i = 0; i < count; ++i)
    {
        // Checked before anything is allocated, so that the raise leaves nothing behind.
        if (GetScriptingArrayElementRef(events, i) == nullptr)
            RaiseNullReferenceException(AnimationMessages::kEventElementIsNull, static_cast<int>(i));
    }
    AnimationClip& clip = NativeObjectOrRaise<AnimationClip>(self);
    dynamic_array<AnimationEvent> list(kMemAnimation);
    list.resize(count);
    for (uintptr_t i = 0; i < count; ++i)
        AnimationEventFromManaged(GetScriptingArrayElementRef(events, i), list[i]);
    clip.SetEvents(list.data(), list.size());
}

ScriptingArrayPtr AnimationClip_CUSTOM_GetEventsInternal(ScriptingObject* self)
{
    AnimationScriptingClasses* classes = GetAnimationScriptingClasses();
    ScriptingClassPtr eventClass = classes != nullptr ? classes->animationEvent : nullptr;
    AnimationClip& clip = NativeObjectOrRaise<AnimationClip>(self);
    const dynamic_array<AnimationEvent>& stored = clip.GetEvents();
    ScriptingArrayPtr array = CreateScriptingArray(eventClass, sizeof(ScriptingObjectPtr), stored.size());
    for (size_t i = 0; i < stored.size(); ++i)
        SetScriptingArrayElementRef(array, i, AnimationEventToManaged(stored[i]));
    return array;
}
