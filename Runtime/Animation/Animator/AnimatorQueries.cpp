// The Animator's script queries: the avatar's flags and measures, the controller playables of the
// driving tree and what is forwarded to them, the speed, the clips in use and their statistics.
#include "Runtime/Animation/Animator/Animator.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/ClipBindings/AnimatorBindingSet.h"
#include "Runtime/Animation/Animator/Controllers/AnimatorControllerParameter.h"
#include "Runtime/Animation/Animator/ClipBindings/AnimatorMessages.h"
#include "Runtime/Animation/Animator/Avatar/Avatar.h"
#include "Runtime/Animation/Animator/Avatar/AvatarQueries.h"
#include "Runtime/Animation/Animator/Playables/AnimationPlayable.h"
#include "Runtime/Animation/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Animator/Controllers/RuntimeAnimatorController.h"
#include "Runtime/Animation/Runtime/Controller/ControllerMemory.h"
#include "Runtime/Animation/Runtime/Values/ParameterDamping.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cmath>
#include <cstdio>

namespace
{
void AddClipStats(AnimationClipStats& sum, const AnimationClipStats& clip)
{
    sum.size += clip.size;
    sum.positionCurves += clip.positionCurves;
    sum.rotationCurves += clip.rotationCurves;
    sum.eulerCurves += clip.eulerCurves;
    sum.scaleCurves += clip.scaleCurves;
    sum.muscleCurves += clip.muscleCurves;
    sum.genericCurves += clip.genericCurves;
    sum.pptrCurves += clip.pptrCurves;
    sum.totalCurves += clip.totalCurves;
    sum.constantCurves += clip.constantCurves;
    sum.denseCurves += clip.denseCurves;
    sum.streamedCurves += clip.streamedCurves;
}

// The share first, then scaled: in single precision 29 of 2000 prints 1.4, not 1.5.
float Percentage(int32_t count, int32_t total)
{
    return total < 1 ? 0.0f : static_cast<float>(count) / static_cast<float>(total) * 100.0f;
}
// The list holds controller playables only (their CollectControllerPlayables adds itself alone).
AnimatorControllerPlayable* ControllerAt(const dynamic_array<Playable*>& controllers, size_t index)
{
    return static_cast<AnimatorControllerPlayable*>(controllers[index]);
}

AnimatorControllerPlayable* FirstController(const dynamic_array<Playable*>& controllers)
{
    return controllers.empty() ? nullptr : ControllerAt(controllers, 0);
}

// A parameter write on every controller playable, their results ORed: 64 while nothing valid drives
// the Animator, 0 when what drives it holds no controller playable.
template<class Write>
int32_t WriteEveryController(bool handleValid, const dynamic_array<Playable*>& controllers, Write write)
{
    if (!handleValid)
        return kParameterNoControllerPlayable;
    int32_t result = 0;
    for (size_t i = 0; i < controllers.size(); ++i)
        result |= write(*ControllerAt(controllers, i));
    return result;
}

template<class Call>
void CallEveryController(const dynamic_array<Playable*>& controllers, Call call)
{
    for (size_t i = 0; i < controllers.size(); ++i)
        call(*ControllerAt(controllers, i));
}
} // namespace

bool Animator::IsOptimizable() const
{
    const Avatar* avatar = GetAvatar();
    return avatar != nullptr && AvatarIsValid(*avatar);
}

bool Animator::IsHuman() const
{
    const Avatar* avatar = GetAvatar();
    return avatar != nullptr && AvatarIsHuman(*avatar);
}

bool Animator::HasRootMotion() const
{
    const Avatar* avatar = GetAvatar();
    return avatar != nullptr && AvatarHasRootMotion(*avatar);
}

float Animator::GetHumanScale() const
{
    const Avatar* avatar = GetAvatar();
    return avatar != nullptr ? AvatarGetHumanScale(*avatar) : 1.0f;
}

float Animator::GetLeftFeetBottomHeight() const
{
    const Avatar* avatar = GetAvatar();
    return avatar != nullptr ? AvatarGetFootHeight(*avatar, true) : 0.0f;
}

float Animator::GetRightFeetBottomHeight() const
{
    const Avatar* avatar = GetAvatar();
    return avatar != nullptr ? AvatarGetFootHeight(*avatar, false) : 0.0f;
}

bool Animator::IsRootPositionOrRotationControlledByCurves() const
{
    return m_BindingSet != nullptr && (m_BindingSet->m_RootPositionIndex != -1 || m_BindingSet->m_RootRotationIndex != -1);
}

Playable* Animator::GetDrivingPlayable() const
{
    return m_PlayableHandle.Resolve();
}

const dynamic_array<Playable*>& Animator::GetControllerPlayables() const
{
    // A stale handle leaves the list unread: its playables may be gone with the driving one.
    static const dynamic_array<Playable*> s_None;
    AnimationPlayable* driving = GetEvaluatedPlayable();
    if (!m_PlayableHandle.IsValid() || driving == nullptr)
        return s_None;
    if (m_ControllerPlayables.empty())
        driving->CollectControllerPlayables(m_ControllerPlayables);
    return m_ControllerPlayables;
}

int32_t Animator::GetLayerCount() const
{
    AnimatorControllerPlayable* first = FirstController(GetControllerPlayables());
    return first == nullptr ? 0 : first->GetLayerCount();
}

std::string Animator::GetLayerName(int32_t layer) const
{
    AnimatorControllerPlayable* first = FirstController(GetControllerPlayables());
    return first == nullptr ? std::string() : first->GetLayerName(layer);
}

int32_t Animator::GetLayerIndex(const char* name) const
{
    AnimatorControllerPlayable* first = FirstController(GetControllerPlayables());
    return first == nullptr ? -1 : first->GetLayerIndex(name);
}

float Animator::GetLayerWeight(int32_t layer) const
{
    AnimatorControllerPlayable* first = FirstController(GetControllerPlayables());
    return first == nullptr ? -1.0f : first->GetLayerWeight(layer);
}

void Animator::SetLayerWeight(int32_t layer, float weight)
{
    CallEveryController(GetControllerPlayables(),
                        [&](AnimatorControllerPlayable& controller) { controller.SetLayerWeight(layer, weight); });
}

bool Animator::IsInTransition(int32_t layer) const
{
    AnimatorControllerPlayable* first = FirstController(GetControllerPlayables());
    return first != nullptr && first->IsInTransition(layer);
}

bool Animator::HasState(int32_t layer, uint32_t stateID) const
{
    AnimatorControllerPlayable* first = FirstController(GetControllerPlayables());
    return first != nullptr && first->HasState(layer, stateID);
}

std::vector<AnimatorControllerParameter> Animator::GetParameters() const
{
    AnimatorControllerPlayable* first = FirstController(GetControllerPlayables());
    return first == nullptr ? std::vector<AnimatorControllerParameter>() : first->GetParameters();
}

int32_t Animator::SetFloat(uint32_t id, float value)
{
    return WriteEveryController(m_PlayableHandle.IsValid(), GetControllerPlayables(),
                                [&](AnimatorControllerPlayable& controller) { return controller.SetFloat(id, value); });
}

int32_t Animator::SetInteger(uint32_t id, int32_t value)
{
    return WriteEveryController(m_PlayableHandle.IsValid(), GetControllerPlayables(),
                                [&](AnimatorControllerPlayable& controller) { return controller.SetInteger(id, value); });
}

int32_t Animator::SetBool(uint32_t id, bool value)
{
    const uint8_t stored = value ? 1 : 0;
    return WriteEveryController(m_PlayableHandle.IsValid(), GetControllerPlayables(),
                                [&](AnimatorControllerPlayable& controller) { return controller.SetBool(id, stored); });
}

int32_t Animator::SetTrigger(uint32_t id)
{
    return WriteEveryController(m_PlayableHandle.IsValid(), GetControllerPlayables(),
                                [&](AnimatorControllerPlayable& controller) { return controller.SetTrigger(id); });
}

int32_t Animator::ResetTrigger(uint32_t id)
{
    return WriteEveryController(m_PlayableHandle.IsValid(), GetControllerPlayables(),
                                [&](AnimatorControllerPlayable& controller) { return controller.ResetTrigger(id); });
}

int32_t Animator::GetFloat(uint32_t id, float& value) const
{
    value = 0.0f;
    AnimatorControllerPlayable* first = FirstController(GetControllerPlayables());
    return first == nullptr ? kParameterNoControllerPlayable : first->GetFloat(id, value);
}

int32_t Animator::GetInteger(uint32_t id, int32_t& value) const
{
    value = 0;
    AnimatorControllerPlayable* first = FirstController(GetControllerPlayables());
    return first == nullptr ? kParameterNoControllerPlayable : first->GetInteger(id, value);
}

int32_t Animator::GetBool(uint32_t id, bool& value) const
{
    value = false;
    AnimatorControllerPlayable* first = FirstController(GetControllerPlayables());
    if (first == nullptr)
        return kParameterNoControllerPlayable;
    uint8_t stored = 0;
    const int32_t result = first->GetBool(id, stored);
    value = stored != 0;
    return result;
}

int32_t Animator::IsParameterControlledByCurve(uint32_t id) const
{
    AnimatorControllerPlayable* first = FirstController(GetControllerPlayables());
    return first == nullptr ? kParameterNoControllerPlayable : first->IsParameterControlledByCurve(id);
}

void Animator::SetSpeed(float speed)
{
    // A NaN speed would poison every state time it multiplies, recording or not.
    if (std::isnan(speed) || (m_RecorderMode == kAnimatorRecorderOff && speed < 0.0f))
        speed = 0.0f;
    m_Speed = speed;
    AnimatorControllerPlayable* controller = m_Controller != 0 ? m_ControllerPlayable : nullptr;
    if (controller == nullptr || controller->GetInstanceState() == nullptr)
        return;
    controller->SetInPlayback(m_RecorderMode == kAnimatorRecorderRecording && speed < 0.0f);
    if (ControllerEvalInput* requests = controller->GetRequests())
        requests->m_Speed = speed;
}

dynamic_array<AnimationClip*> Animator::GetAnimationClips()
{
    // Filled on every call, not only when empty: a clip destroyed while the Animator is inside its
    // update stays in the list its binding filled (the bindings cannot be dropped then), and reading
    // it there would read freed memory. The tree and the controller name their clips by id.
    CollectClipsInUse();
    dynamic_array<AnimationClip*> clips(kMemDynamicArray);
    clips.reserve(m_ClipsInUse.size());
    for (Object* object : m_ClipsInUse)
        clips.push_back(object != nullptr && object->IsDerivedFrom(g_AnimationClipClassRecord)
                            ? static_cast<AnimationClip*>(object)
                            : nullptr);
    return clips;
}

const ControllerConstant* Animator::GetControllerConstant() const
{
    return m_Controller != 0 && m_ControllerPlayable != nullptr ? m_ControllerPlayable->GetControllerConstant() : nullptr;
}

const ControllerEvalMemory* Animator::GetControllerInstanceState() const
{
    return m_Controller != 0 && m_ControllerPlayable != nullptr ? m_ControllerPlayable->GetInstanceState() : nullptr;
}

ControllerEvalWorkspace* Animator::GetControllerScratch() const
{
    return m_Controller != 0 && m_ControllerPlayable != nullptr ? m_ControllerPlayable->GetScratch() : nullptr;
}

ControllerEvalInput* Animator::GetControllerRequests() const
{
    return m_Controller != 0 && m_ControllerPlayable != nullptr ? m_ControllerPlayable->GetRequests() : nullptr;
}

std::string Animator::GetStats()
{
    EnsureInitialized();
    if (!IsInitializedWithBindings())
        return "Not initialized";
    const dynamic_array<AnimationClip*> clips = GetAnimationClips();
    AnimationClipStats sum = {};
    for (const AnimationClip* clip : clips)
    {
        if (clip != nullptr)
            AddClipStats(sum, clip->GetClipStatistics());
    }
    return FormatAnimatorStats(clips.size(), sum);
}

std::string FormatAnimatorStats(size_t clipCount, const AnimationClipStats& sum)
{
    char line[256];
    std::string text;
    std::snprintf(line, sizeof(line), "Clip Count: %d\n", static_cast<int>(clipCount));
    text += line;
    std::snprintf(line, sizeof(line), "Curves Pos: %d Quat: %d Euler: %d Scale: %d Muscles: %d Generic: %d PPtr: %d\n",
                  sum.positionCurves, sum.rotationCurves, sum.eulerCurves, sum.scaleCurves, sum.muscleCurves,
                  sum.genericCurves, sum.pptrCurves);
    text += line;
    const int32_t total = sum.totalCurves;
    std::snprintf(line, sizeof(line), "Curves Count: %d Constant: %d (%.1f%%) Dense: %d (%.1f%%) Stream: %d (%.1f%%)\n", total,
                  sum.constantCurves, static_cast<double>(Percentage(sum.constantCurves, total)), sum.denseCurves,
                  static_cast<double>(Percentage(sum.denseCurves, total)), sum.streamedCurves,
                  static_cast<double>(Percentage(sum.streamedCurves, total)));
    text += line;
    return text;
}

int32_t Animator::SetFloatDamp(uint32_t id, float value, float dampTime, float deltaTime)
{
    if (!m_PlayableHandle.IsValid())
        return kParameterNoControllerPlayable;
    // The damping time gates, not the step: a step of 0 keeps the current value and a negative step
    // damps as its size does, so a script passing a reversed or paused clock's delta still moves.
    if (dampTime > 0.0f)
    {
        // Every controller playable is read and the last one's value is the one damped (a failed
        // read counts as 0); all of them then get the same value.
        ValueDamper damper = {dampTime, 0.0f};
        CallEveryController(GetControllerPlayables(),
                            [&](AnimatorControllerPlayable& controller) { controller.GetFloat(id, damper.m_Value); });
        DampFloat(damper, value, deltaTime);
        value = damper.m_Value;
    }
    return SetFloat(id, value);
}

bool Animator::GetAnimatorStateInfo(int32_t layer, AnimatorStateSlot slot, AnimatorStateInfo& info) const
{
    AnimatorControllerPlayable* first = FirstController(GetControllerPlayables());
    return first != nullptr && first->GetAnimatorStateInfo(layer, slot, info);
}

bool Animator::GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& info) const
{
    AnimatorControllerPlayable* first = FirstController(GetControllerPlayables());
    return first != nullptr && first->GetAnimatorTransitionInfo(layer, info);
}

int32_t Animator::GetAnimatorClipInfoCount(int32_t layer, bool current) const
{
    AnimatorControllerPlayable* first = FirstController(GetControllerPlayables());
    return first == nullptr ? 0 : first->GetAnimatorClipInfoCount(layer, current);
}

bool Animator::GetAnimatorClipInfo(int32_t layer, bool current, dynamic_array<AnimatorClipInfo>& clips) const
{
    AnimatorControllerPlayable* first = FirstController(GetControllerPlayables());
    return first != nullptr && first->GetAnimatorClipInfo(layer, current, clips);
}

void Animator::Play(uint32_t stateID, int32_t layer, float normalizedTime)
{
    CallEveryController(GetControllerPlayables(),
                        [&](AnimatorControllerPlayable& controller) { controller.Play(stateID, layer, normalizedTime); });
}

void Animator::CrossFade(uint32_t stateID, float transitionDuration, int32_t layer, float normalizedTime)
{
    CallEveryController(GetControllerPlayables(),
                        [&](AnimatorControllerPlayable& controller) { controller.CrossFade(stateID, transitionDuration, layer, normalizedTime); });
}

void Animator::PlayInFixedTime(uint32_t stateID, int32_t layer, float fixedTime)
{
    CallEveryController(GetControllerPlayables(),
                        [&](AnimatorControllerPlayable& controller) { controller.PlayInFixedTime(stateID, layer, fixedTime); });
}

void Animator::CrossFadeInFixedTime(uint32_t stateID, float transitionDuration, int32_t layer, float fixedTime)
{
    CallEveryController(GetControllerPlayables(),
                        [&](AnimatorControllerPlayable& controller) { controller.CrossFadeInFixedTime(stateID, transitionDuration, layer, fixedTime); });
}

void Animator::CrossFade(int32_t layer, uint32_t stateID, float normalizedTime, float transitionDuration, float transitionTime)
{
    CallEveryController(GetControllerPlayables(), [&](AnimatorControllerPlayable& controller) {
        controller.GotoState(layer, stateID, normalizedTime, transitionDuration, transitionTime, false);
    });
}

void Animator::CrossFadeInFixedTime(int32_t layer, uint32_t stateID, float fixedTime, float transitionDuration,
                                    float transitionTime)
{
    CallEveryController(GetControllerPlayables(), [&](AnimatorControllerPlayable& controller) {
        controller.GotoState(layer, stateID, fixedTime, transitionDuration, transitionTime, true);
    });
}

Object* Animator::GetBehaviour(ScriptingClassPtr klass) const
{
    const dynamic_array<Playable*>& controllers = GetControllerPlayables();
    for (size_t i = 0; i < controllers.size(); ++i)
    {
        if (Object* behaviour = ControllerAt(controllers, i)->GetBehaviour(klass))
            return behaviour;
    }
    return nullptr;
}

dynamic_array<int32_t> Animator::GetBehaviours(ScriptingClassPtr klass) const
{
    dynamic_array<int32_t> behaviours(kMemDynamicArray);
    CallEveryController(GetControllerPlayables(), [&](AnimatorControllerPlayable& controller) {
        const dynamic_array<int32_t> found = controller.GetBehaviours(klass);
        for (int32_t id : found)
            behaviours.push_back(id);
    });
    return behaviours;
}

std::string Animator::ResolveHash(uint32_t id) const
{
    if (!m_PlayableHandle.IsValid() || m_Controller == 0 || m_ControllerPlayable == nullptr)
        return std::string();
    return m_ControllerPlayable->ResolveHash(id);
}

void Animator::SetUpdateMode(int32_t mode)
{
    if (mode == m_UpdateMode)
        return;
    m_UpdateMode = mode;
    RefreshUpdateStages();
}

void Animator::RefreshUpdateStages()
{
    Playable* driving = GetDrivingPlayable();
    if (!IsAddedToManager() || driving == nullptr)
        return;
    // Playing again registers the playback at the stages and clock of the mode.
    const PlayableRef handle = driving->GetRef();
    DirectorPlayer::Stop();
    Play(handle.node, handle.version, nullptr);
}

std::string Animator::ReportParameterError(int32_t result, const char* name) const
{
    const char* text = name != nullptr ? name : "";
    switch (result)
    {
        case kParameterTypeMismatch: return FormatString(AnimatorComponentMessages::kParameterTypeMismatchFormat, text);
        case kParameterDoesNotExist: return FormatString(AnimatorComponentMessages::kParameterDoesNotExistFormat, text);
        case kParameterIsControlledByCurve:
            return FormatString(AnimatorComponentMessages::kParameterControlledByCurveFormat, text);
        default: return std::string();
    }
}

std::string Animator::ReportParameterHashError(int32_t result, uint32_t id) const
{
    if (result != kParameterTypeMismatch && result != kParameterDoesNotExist && result != kParameterIsControlledByCurve)
        return std::string();
    return ReportParameterError(result, FormatString("Hash %d", int32_t(id)).c_str());
}
