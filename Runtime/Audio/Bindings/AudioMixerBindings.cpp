// The natives of the mixer assets' blocks of area 72: the mixer's output group, update mode,
// exposed parameters, group search, snapshot search and weighted transitions, and the mixer behind
// a snapshot or a group. Each converts its arguments, raises what a script's argument needs, and
// leaves every message of its own to the mixer.

#include "Runtime/Audio/Bindings/AudioBindingObjects.h"
#include "Runtime/Audio/Mixer/AudioMixer.h"
#include "Runtime/Audio/Mixer/AudioMixerGroup.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"

#include <string>

namespace audio_mixer_bindings
{
const char* const kNullSnapshot = "null Snapshot passed to AudioMixer.TransitionToSnapshots of AudioMixer '%s'";
const char* const kForeignSnapshot =
    "Snapshot '%s' passed to AudioMixer.TransitionToSnapshots is not a snapshot from AudioMixer '%s'";
const char* const kCountMismatch = "Number of items in name and weight lists don't match!";

AudioMixerSnapshot* ResolveSnapshot(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_AudioMixerSnapshotClassRecord)
               ? static_cast<AudioMixerSnapshot*>(object)
               : nullptr;
}

AudioMixer* ResolveMixer(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_AudioMixerClassRecord) ? static_cast<AudioMixer*>(object)
                                                                               : nullptr;
}
} // namespace audio_mixer_bindings

using namespace audio_mixer_bindings;

// ---- ZanthEngine.Audio.AudioMixer ----------------------------------------------------------------

ScriptingObject* AudioMixer_Get_Custom_PropOutputAudioMixerGroup(AudioMixer& self)
{
    return AudioWrapperOfInstanceID(self.GetOutputGroup().instanceID);
}

void AudioMixer_Set_Custom_PropOutputAudioMixerGroup(ScriptingObject* self, ScriptingObject* value)
{
    AudioMixer& mixer = NativeObjectOrRaise<AudioMixer>(self);
    AudioMixerGroupReference group;
    group.instanceID = GetInstanceIDOfManagedObject(value);
    mixer.SetOutputGroup(group);
}

ScriptingObject* AudioMixer_CUSTOM_FindSnapshot(ScriptingObject* self, ScriptingObject* name)
{
    const std::string converted = MonoStringToCpp(ScriptingObjectRef{name});
    AudioMixer& mixer = NativeObjectOrRaise<AudioMixer>(self);
    AudioMixerSnapshot* snapshot = mixer.FindSnapshot(converted.c_str());
    return snapshot != nullptr ? GetManagedWrapper(snapshot) : nullptr;
}

void AudioMixer_CUSTOM_TransitionToSnapshots(ScriptingObject* self, ScriptingObject* snapshots, ScriptingObject* weights,
                                             float timeToReach)
{
    // Every check runs before anything is allocated: a raise leaves the call at once.
    const uintptr_t count = snapshots != nullptr ? GetScriptingArraySize(snapshots) : 0;
    const int32_t mixerID = GetInstanceIDOfManagedObject(self);
    for (uintptr_t i = 0; i < count; ++i)
    {
        const int32_t id = GetInstanceIDOfManagedObject(GetScriptingArrayElementRef(snapshots, i));
        AudioMixerSnapshot* snapshot = ResolveSnapshot(id);
        if (snapshot == nullptr)
            RaiseArgumentException(kNullSnapshot, NativeObjectOrRaise<AudioMixer>(self).GetName());
        if (snapshot->m_AudioMixer.instanceID != mixerID)
            RaiseArgumentException(kForeignSnapshot, snapshot->GetName(), NativeObjectOrRaise<AudioMixer>(self).GetName());
    }
    const uintptr_t weightCount = weights != nullptr ? GetScriptingArraySize(weights) : 0;
    if (weightCount != count)
        RaiseArgumentException("%s", kCountMismatch);
    AudioMixer& mixer = NativeObjectOrRaise<AudioMixer>(self);
    dynamic_array<AudioMixerSnapshot*> list(kMemDynamicArray);
    list.resize_uninitialized(count);
    for (uintptr_t i = 0; i < count; ++i)
        list[i] = ResolveSnapshot(GetInstanceIDOfManagedObject(GetScriptingArrayElementRef(snapshots, i)));
    const float* first = count > 0 ? static_cast<const float*>(GetScriptingArrayFirstElementPtr(weights)) : nullptr;
    mixer.TransitionToSnapshots(list.data(), first, list.size(), timeToReach);
}

int32_t AudioMixer_Get_Custom_PropUpdateMode(AudioMixer& self)
{
    return self.GetUpdateMode();
}

void AudioMixer_Set_Custom_PropUpdateMode(AudioMixer& self, int32_t value)
{
    self.SetUpdateMode(value);
}

bool AudioMixer_CUSTOM_SetFloat(ScriptingObject* self, ScriptingObject* name, float value)
{
    const std::string converted = MonoStringToCpp(ScriptingObjectRef{name});
    return NativeObjectOrRaise<AudioMixer>(self).SetFloat(converted.c_str(), value);
}

bool AudioMixer_CUSTOM_ClearFloat(ScriptingObject* self, ScriptingObject* name)
{
    const std::string converted = MonoStringToCpp(ScriptingObjectRef{name});
    return NativeObjectOrRaise<AudioMixer>(self).ClearFloat(converted.c_str());
}

bool AudioMixer_CUSTOM_GetFloat(ScriptingObject* self, ScriptingObject* name, float* value)
{
    const std::string converted = MonoStringToCpp(ScriptingObjectRef{name});
    return NativeObjectOrRaise<AudioMixer>(self).GetFloat(converted.c_str(), value);
}

ScriptingObject* AudioMixer_CUSTOM_FindMatchingGroups(ScriptingObject* self, ScriptingObject* subPath)
{
    const std::string converted = MonoStringToCpp(ScriptingObjectRef{subPath});
    AudioMixer& mixer = NativeObjectOrRaise<AudioMixer>(self);
    dynamic_array<AudioMixerGroupReference> found(kMemDynamicArray);
    mixer.FindMatchingGroups(converted.c_str(), found);
    ScriptingClassPtr groupClass = ManagedClassForNativeType(FindClassByID(273));
    ScriptingArrayPtr array = CreateScriptingArray(groupClass, int32_t(sizeof(void*)), found.size());
    for (size_t i = 0; i < found.size(); ++i)
        SetScriptingArrayElementRef(array, i, AudioWrapperOfInstanceID(found[i].instanceID));
    return array;
}

// ---- ZanthEngine.Audio.AudioMixerSnapshot --------------------------------------------------------

ScriptingObject* AudioMixerSnapshot_Get_Custom_PropAudioMixer(AudioMixerSnapshot& self)
{
    return AudioWrapperOfInstanceID(self.m_AudioMixer.instanceID);
}

void AudioMixerSnapshot_CUSTOM_TransitionTo(AudioMixerSnapshot& self, float timeToReach)
{
    // A snapshot without a mixer has nothing to move.
    if (AudioMixer* mixer = ResolveMixer(self.m_AudioMixer.instanceID))
        mixer->TransitionToSnapshot(&self, timeToReach);
}

// ---- ZanthEngine.Audio.AudioMixerGroup -----------------------------------------------------------

ScriptingObject* AudioMixerGroup_Get_Custom_PropAudioMixer(AudioMixerGroup& self)
{
    return AudioWrapperOfInstanceID(self.m_AudioMixer.instanceID);
}
