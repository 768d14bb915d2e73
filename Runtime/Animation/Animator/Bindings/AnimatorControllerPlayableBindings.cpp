#include "Runtime/Animation/Animator/Bindings/AnimatorControllerPlayableBindings.h"

#include "Runtime/Animation/Animator/Bindings/AnimatorClipInfoConversion.h"
#include "Runtime/Animation/Animator/Controllers/AnimatorControllerParameter.h"
#include "Runtime/Animation/Animator/Bindings/AnimatorControllerParameterConversion.h"
#include "Runtime/Animation/Animator/Bindings/AnimationPlayableBindings.h"
#include "Runtime/Animation/Animator/Controllers/RuntimeAnimatorController.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Director/DirectorMessages.h"
#include "Runtime/Director/ScriptPlayable.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Utilities/Crc32.h"

#include <cstring>
#include <string>

namespace
{
// Short names are narrowed on the stack; longer ones go through a heap copy.
constexpr size_t kStackNameUnits = 256;

// A script can hand over the handle of another kind of playable (the fields are only two words),
// which is refused rather than read as a controller playable.
AnimatorControllerPlayable& PlayableOrRaise(const PlayableRef* handle)
{
    return PlayableOfClassOrRaise<AnimatorControllerPlayable>(handle, "AnimatorControllerPlayable");
}

uint32_t ParameterID(int32_t id)
{
    return uint32_t(id);
}

// A failed call by id: one warning per result bit, the name shown as its hash.
void ReportByID(const AnimatorControllerPlayable& playable, int32_t result, int32_t id)
{
    if (result != kParameterSucceeded)
        ReportParameterHashError(result, ParameterID(id), playable.GetAnimatorController());
}

// A failed call by name: the name is converted only then.
void ReportByName(const AnimatorControllerPlayable& playable, int32_t result, ScriptingObject* name)
{
    if (result != kParameterSucceeded)
        ReportParameterError(result, ScriptingStringToUtf8(name).c_str(), playable.GetAnimatorController());
}

// The by-id and by-name forms of one parameter call: the native call with the id, then its report.
template<class Call>
int32_t ByID(const PlayableRef* handle, int32_t id, Call call)
{
    AnimatorControllerPlayable& playable = PlayableOrRaise(handle);
    const int32_t result = call(playable, ParameterID(id));
    ReportByID(playable, result, id);
    return result;
}

template<class Call>
int32_t ByName(const PlayableRef* handle, ScriptingObject* name, Call call)
{
    AnimatorControllerPlayable& playable = PlayableOrRaise(handle);
    const int32_t result = call(playable, StringToHash(name));
    ReportByName(playable, result, name);
    return result;
}

// Curve control answers true for "driven" and false for "not driven" without a report; any other
// code is reported.
template<class Report>
bool ControlledByCurve(AnimatorControllerPlayable& playable, uint32_t id, Report report)
{
    const int32_t result = playable.IsParameterControlledByCurve(id);
    if (result == kParameterIsControlledByCurve)
        return true;
    if (result != kParameterSucceeded)
        report(result);
    return false;
}

ScriptingArrayPtr ClipInfoArray(const PlayableRef* handle, int32_t layerIndex, bool current)
{
    AnimatorControllerPlayable& playable = PlayableOrRaise(handle);
    dynamic_array<AnimatorClipInfo> clips(kMemTempAlloc);
    playable.GetAnimatorClipInfo(layerIndex, current, clips);
    return AnimatorClipInfosToManagedArray(clips);
}

AnimatorStateInfo StateInfo(const PlayableRef* handle, int32_t layerIndex, AnimatorStateSlot slot)
{
    AnimatorControllerPlayable& playable = PlayableOrRaise(handle);
    AnimatorStateInfo info{};
    playable.GetAnimatorStateInfo(layerIndex, slot, info);
    return info;
}
} // namespace

uint32_t StringToHash(ScriptingStringPtr name)
{
    if (name == nullptr)
        return 0;
    const int32_t length = ScriptingStringLength(name);
    if (length <= 0)
        return 0;
    const uint16_t* units = ScriptingStringChars(name);
    if (IsUtf16Ascii(units, size_t(length)))
    {
        char stackBytes[kStackNameUnits];
        std::string heapBytes;
        char* bytes = stackBytes;
        if (size_t(length) > kStackNameUnits)
        {
            heapBytes.resize(size_t(length));
            bytes = heapBytes.data();
        }
        CopyUtf16Ascii(bytes, units, size_t(length));
        return Crc32Finish(Crc32Update(Crc32Init(), bytes, size_t(length)));
    }
    const std::string text = ScriptingStringToUtf8(name);
    return Crc32Finish(Crc32Update(Crc32Init(), text.c_str(), strlen(text.c_str())));
}

void AnimatorControllerPlayable_CUSTOM_InternalCreate(ScriptingObject* controller, PlayableRef* handle)
{
    AnimatorControllerPlayable* playable = CreateAnimatorControllerPlayable(nullptr);
    if (playable == nullptr)
    {
        *handle = PlayableRef();
        return;
    }
    *handle = playable->GetRef();
    RuntimeAnimatorController* native =
        controller != nullptr ? dynamic_cast<RuntimeAnimatorController*>(GetScriptingObjectNativePointer(controller)) : nullptr;
    playable->SetAnimatorController(native);
    playable->SetSourceReference(native);
}

ScriptingObject* AnimatorControllerPlayable_CUSTOM_GetAnimatorControllerInternal(const PlayableRef* handle)
{
    RuntimeAnimatorController* controller = PlayableOrRaise(handle).GetAnimatorController();
    return controller != nullptr ? GetManagedWrapper(controller) : nullptr;
}

int32_t AnimatorControllerPlayable_CUSTOM_StringToHash(ScriptingObject* name)
{
    return int32_t(StringToHash(name));
}

ScriptingObject* AnimatorControllerPlayable_CUSTOM_ResolveHashInternal(const PlayableRef* handle, int32_t hash)
{
    return ScriptingStringNewFromStdString(PlayableOrRaise(handle).ResolveHash(uint32_t(hash)));
}

ScriptingArrayPtr AnimatorControllerPlayable_CUSTOM_GetParametersArrayInternal(const PlayableRef* handle)
{
    return AnimatorControllerParametersToManagedArray(PlayableOrRaise(handle).GetParameters());
}

int32_t AnimatorControllerPlayable_CUSTOM_GetParameterCountInternal(const PlayableRef* handle)
{
    return int32_t(PlayableOrRaise(handle).GetParameters().size());
}

void AnimatorControllerPlayable_CUSTOM_SetFloatString(const PlayableRef* handle, ScriptingObject* name, float value)
{
    ByName(handle, name, [&](AnimatorControllerPlayable& p, uint32_t id) { return p.SetFloat(id, value); });
}

void AnimatorControllerPlayable_CUSTOM_SetFloatID(const PlayableRef* handle, int32_t id, float value)
{
    ByID(handle, id, [&](AnimatorControllerPlayable& p, uint32_t i) { return p.SetFloat(i, value); });
}

float AnimatorControllerPlayable_CUSTOM_GetFloatString(const PlayableRef* handle, ScriptingObject* name)
{
    float value = 0.0f;
    ByName(handle, name, [&](AnimatorControllerPlayable& p, uint32_t id) { return p.GetFloat(id, value); });
    return value;
}

float AnimatorControllerPlayable_CUSTOM_GetFloatID(const PlayableRef* handle, int32_t id)
{
    float value = 0.0f;
    ByID(handle, id, [&](AnimatorControllerPlayable& p, uint32_t i) { return p.GetFloat(i, value); });
    return value;
}

void AnimatorControllerPlayable_CUSTOM_SetBoolString(const PlayableRef* handle, ScriptingObject* name, uint8_t value)
{
    const uint8_t normalized = value != 0 ? 1 : 0;
    ByName(handle, name, [&](AnimatorControllerPlayable& p, uint32_t id) { return p.SetBool(id, normalized); });
}

void AnimatorControllerPlayable_CUSTOM_SetBoolID(const PlayableRef* handle, int32_t id, uint8_t value)
{
    const uint8_t normalized = value != 0 ? 1 : 0;
    ByID(handle, id, [&](AnimatorControllerPlayable& p, uint32_t i) { return p.SetBool(i, normalized); });
}

bool AnimatorControllerPlayable_CUSTOM_GetBoolString(const PlayableRef* handle, ScriptingObject* name)
{
    uint8_t value = 0;
    ByName(handle, name, [&](AnimatorControllerPlayable& p, uint32_t id) { return p.GetBool(id, value); });
    return value != 0;
}

bool AnimatorControllerPlayable_CUSTOM_GetBoolID(const PlayableRef* handle, int32_t id)
{
    uint8_t value = 0;
    ByID(handle, id, [&](AnimatorControllerPlayable& p, uint32_t i) { return p.GetBool(i, value); });
    return value != 0;
}

void AnimatorControllerPlayable_CUSTOM_SetIntegerString(const PlayableRef* handle, ScriptingObject* name, int32_t value)
{
    ByName(handle, name, [&](AnimatorControllerPlayable& p, uint32_t id) { return p.SetInteger(id, value); });
}

void AnimatorControllerPlayable_CUSTOM_SetIntegerID(const PlayableRef* handle, int32_t id, int32_t value)
{
    ByID(handle, id, [&](AnimatorControllerPlayable& p, uint32_t i) { return p.SetInteger(i, value); });
}

int32_t AnimatorControllerPlayable_CUSTOM_GetIntegerString(const PlayableRef* handle, ScriptingObject* name)
{
    int32_t value = 0;
    ByName(handle, name, [&](AnimatorControllerPlayable& p, uint32_t id) { return p.GetInteger(id, value); });
    return value;
}

int32_t AnimatorControllerPlayable_CUSTOM_GetIntegerID(const PlayableRef* handle, int32_t id)
{
    int32_t value = 0;
    ByID(handle, id, [&](AnimatorControllerPlayable& p, uint32_t i) { return p.GetInteger(i, value); });
    return value;
}

void AnimatorControllerPlayable_CUSTOM_SetTriggerString(const PlayableRef* handle, ScriptingObject* name)
{
    ByName(handle, name, [](AnimatorControllerPlayable& p, uint32_t id) { return p.SetTrigger(id); });
}

void AnimatorControllerPlayable_CUSTOM_SetTriggerID(const PlayableRef* handle, int32_t id)
{
    ByID(handle, id, [](AnimatorControllerPlayable& p, uint32_t i) { return p.SetTrigger(i); });
}

void AnimatorControllerPlayable_CUSTOM_ResetTriggerString(const PlayableRef* handle, ScriptingObject* name)
{
    ByName(handle, name, [](AnimatorControllerPlayable& p, uint32_t id) { return p.ResetTrigger(id); });
}

void AnimatorControllerPlayable_CUSTOM_ResetTriggerID(const PlayableRef* handle, int32_t id)
{
    ByID(handle, id, [](AnimatorControllerPlayable& p, uint32_t i) { return p.ResetTrigger(i); });
}

bool AnimatorControllerPlayable_CUSTOM_IsParameterControlledByCurveString(const PlayableRef* handle, ScriptingObject* name)
{
    AnimatorControllerPlayable& playable = PlayableOrRaise(handle);
    return ControlledByCurve(playable, StringToHash(name),
                             [&](int32_t result) { ReportByName(playable, result, name); });
}

bool AnimatorControllerPlayable_CUSTOM_IsParameterControlledByCurveID(const PlayableRef* handle, int32_t id)
{
    AnimatorControllerPlayable& playable = PlayableOrRaise(handle);
    return ControlledByCurve(playable, ParameterID(id), [&](int32_t result) { ReportByID(playable, result, id); });
}

int32_t AnimatorControllerPlayable_CUSTOM_GetLayerCountInternal(const PlayableRef* handle)
{
    return PlayableOrRaise(handle).GetLayerCount();
}

ScriptingObject* AnimatorControllerPlayable_CUSTOM_GetLayerNameInternal(const PlayableRef* handle, int32_t layerIndex)
{
    return ScriptingStringNewFromStdString(PlayableOrRaise(handle).GetLayerName(layerIndex));
}

int32_t AnimatorControllerPlayable_CUSTOM_GetLayerIndexInternal(const PlayableRef* handle, ScriptingObject* layerName)
{
    AnimatorControllerPlayable& playable = PlayableOrRaise(handle);
    return playable.GetLayerIndex(ScriptingStringToUtf8(layerName).c_str());
}

float AnimatorControllerPlayable_CUSTOM_GetLayerWeightInternal(const PlayableRef* handle, int32_t layerIndex)
{
    return PlayableOrRaise(handle).GetLayerWeight(layerIndex);
}

void AnimatorControllerPlayable_CUSTOM_SetLayerWeightInternal(const PlayableRef* handle, int32_t layerIndex, float weight)
{
    PlayableOrRaise(handle).SetLayerWeight(layerIndex, weight);
}

AnimatorStateInfo AnimatorControllerPlayable_CUSTOM_GetCurrentAnimatorStateInfoInternal(const PlayableRef* handle,
                                                                                       int32_t layerIndex)
{
    return StateInfo(handle, layerIndex, kCurrentAnimatorState);
}

AnimatorStateInfo AnimatorControllerPlayable_CUSTOM_GetNextAnimatorStateInfoInternal(const PlayableRef* handle,
                                                                                    int32_t layerIndex)
{
    return StateInfo(handle, layerIndex, kNextAnimatorState);
}

AnimatorTransitionInfo AnimatorControllerPlayable_CUSTOM_GetAnimatorTransitionInfoInternal(const PlayableRef* handle,
                                                                                          int32_t layerIndex)
{
    AnimatorControllerPlayable& playable = PlayableOrRaise(handle);
    AnimatorTransitionInfo info{};
    playable.GetAnimatorTransitionInfo(layerIndex, info);
    return info;
}

bool AnimatorControllerPlayable_CUSTOM_IsInTransitionInternal(const PlayableRef* handle, int32_t layerIndex)
{
    return PlayableOrRaise(handle).IsInTransition(layerIndex);
}

bool AnimatorControllerPlayable_CUSTOM_HasStateInternal(int32_t, int32_t, const PlayableRef* handle, int32_t layerIndex,
                                                        int32_t stateID)
{
    return PlayableOrRaise(handle).HasState(layerIndex, uint32_t(stateID));
}

int32_t AnimatorControllerPlayable_CUSTOM_GetAnimatorClipInfoCountInternal(int32_t, int32_t, const PlayableRef* handle,
                                                                          int32_t layerIndex, uint8_t current)
{
    return PlayableOrRaise(handle).GetAnimatorClipInfoCount(layerIndex, current != 0);
}

ScriptingArrayPtr AnimatorControllerPlayable_CUSTOM_GetCurrentAnimatorClipInfoInternal(const PlayableRef* handle,
                                                                                      int32_t layerIndex)
{
    return ClipInfoArray(handle, layerIndex, true);
}

ScriptingArrayPtr AnimatorControllerPlayable_CUSTOM_GetNextAnimatorClipInfoInternal(const PlayableRef* handle,
                                                                                   int32_t layerIndex)
{
    return ClipInfoArray(handle, layerIndex, false);
}

void AnimatorControllerPlayable_CUSTOM_GetAnimatorClipInfoInternal(int32_t, int32_t, const PlayableRef* handle,
                                                                  int32_t layerIndex, uint8_t isCurrent,
                                                                  ScriptingObject* clips)
{
    AnimatorControllerPlayable& playable = PlayableOrRaise(handle);
    if (clips == nullptr)
        RaiseArgumentNullException("clips");
    dynamic_array<AnimatorClipInfo> infos(kMemTempAlloc);
    playable.GetAnimatorClipInfo(layerIndex, isCurrent != 0, infos);
    AnimatorClipInfosToManagedList(clips, infos);
}

void AnimatorControllerPlayable_CUSTOM_CrossFadeInFixedTimeInternal(const PlayableRef* handle, int32_t stateNameHash,
                                                                   float transitionDuration, int32_t layer,
                                                                   float fixedTime)
{
    PlayableOrRaise(handle).CrossFadeInFixedTime(uint32_t(stateNameHash), transitionDuration, layer, fixedTime);
}

void AnimatorControllerPlayable_CUSTOM_CrossFadeInternal(const PlayableRef* handle, int32_t stateNameHash,
                                                        float transitionDuration, int32_t layer, float normalizedTime)
{
    PlayableOrRaise(handle).CrossFade(uint32_t(stateNameHash), transitionDuration, layer, normalizedTime);
}

void AnimatorControllerPlayable_CUSTOM_PlayInFixedTimeInternal(const PlayableRef* handle, int32_t stateNameHash,
                                                              int32_t layer, float fixedTime)
{
    PlayableOrRaise(handle).PlayInFixedTime(uint32_t(stateNameHash), layer, fixedTime);
}

void AnimatorControllerPlayable_CUSTOM_PlayInternal(int32_t, int32_t, const PlayableRef* handle, int32_t stateNameHash,
                                                   int32_t layer, float normalizedTime)
{
    PlayableOrRaise(handle).Play(uint32_t(stateNameHash), layer, normalizedTime);
}
