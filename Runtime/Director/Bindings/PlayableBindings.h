#pragma once
// The natives of the director's script classes: ZanthEngine.Experimental.Director.Playable (a
// handle by reference), GenericMixerPlayable, the static Playables and the DirectorPlayer
// component, named and typed as the binding generator calls them. Each checks the handle or
// component it is given, raises the managed exception of the first failed check, and forwards to
// the playable graph and the director player, which hold all state.
//
// Main thread, called from scripts.

#include "Runtime/Director/Playable.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstddef>
#include <cstdint>

class DirectorPlayer;

// Registers areas 48 and 49 with the scripting runtime; start-up calls it beside the object bindings.
void InstallDirectorScriptingBindings();

// The managed handle is this record as it lies in memory: a node pointer, then the version.
static_assert(offsetof(PlayableRef, version) == sizeof(void*), "the managed handle's layout");

bool Playable_CUSTOM_INTERNAL_CALL_IsValidInternal(const PlayableRef* playable);
// A new managed object of the type with a new generic playable; its handle is given before its
// constructor runs.
ScriptingObject* Playable_CUSTOM_InternalCreate(ScriptingObject* type);
bool Playable_CUSTOM_INTERNAL_CALL_CanChangeInputsInternal(const PlayableRef* playable);
bool Playable_CUSTOM_INTERNAL_CALL_CanSetWeightsInternal(const PlayableRef* playable);
bool Playable_CUSTOM_INTERNAL_CALL_CanDestroyInternal(const PlayableRef* playable);
int32_t Playable_CUSTOM_INTERNAL_CALL_GetPlayStateInternal(const PlayableRef* playable);
void Playable_CUSTOM_INTERNAL_CALL_SetPlayStateInternal(const PlayableRef* playable, int32_t playState);
double Playable_CUSTOM_INTERNAL_CALL_GetTimeInternal(const PlayableRef* playable);
void Playable_CUSTOM_INTERNAL_CALL_SetTimeInternal(const PlayableRef* playable, double time);
double Playable_CUSTOM_INTERNAL_CALL_GetDurationInternal(const PlayableRef* playable);
void Playable_CUSTOM_INTERNAL_CALL_SetDurationInternal(const PlayableRef* playable, double duration);
int32_t Playable_CUSTOM_INTERNAL_CALL_GetInputCountInternal(const PlayableRef* playable);
int32_t Playable_CUSTOM_INTERNAL_CALL_GetOutputCountInternal(const PlayableRef* playable);
// The null handle for a port out of range or empty.
void Playable_CUSTOM_INTERNAL_CALL_GetInputInternal(const PlayableRef* playable, int32_t index, PlayableRef* value);
void Playable_CUSTOM_INTERNAL_CALL_GetOutputInternal(const PlayableRef* playable, int32_t index, PlayableRef* value);
// 0 for a port out of range.
float Playable_CUSTOM_INTERNAL_CALL_GetInputWeightInternal(const PlayableRef* playable, int32_t index);
void Playable_CUSTOM_INTERNAL_CALL_SetInputWeightFromIndexInternal(const PlayableRef* playable, int32_t index,
                                                                   float weight);
// Does not consult the weight capability: the graph's own code sets weights by input this way.
void Playable_CUSTOM_INTERNAL_CALL_SetInputWeightInternal(const PlayableRef* playable, const PlayableRef* input,
                                                          float weight);

void GenericMixerPlayable_CUSTOM_InternalCreate(PlayableRef* playable);

ScriptingObject* Playables_CUSTOM_CastToInternal(ScriptingObject* castType, void* handle, int32_t version);
ScriptingObject* Playables_CUSTOM_GetTypeOfInternal(void* handle, int32_t version);
// Makes every copy of the handle stale at once; the playable itself goes in the next deletion pass.
void Playables_CUSTOM_INTERNAL_CALL_InternalDestroy(const PlayableRef* playable);
bool Playables_CUSTOM_INTERNAL_CALL_ConnectInternal(const PlayableRef* source, const PlayableRef* target,
                                                    int32_t sourceOutputPort, int32_t targetInputPort);
void Playables_CUSTOM_INTERNAL_CALL_DisconnectInternal(const PlayableRef* target, int32_t inputPort);
// Raises nothing; a handle that no longer names its playable changes nothing.
void Playables_CUSTOM_INTERNAL_CALL_SetPlayableDeleteOnDisconnect(const PlayableRef* target, uint8_t value);
void Playables_CUSTOM_BeginIgnoreAllocationTracker();
void Playables_CUSTOM_EndIgnoreAllocationTracker();

// The handle is checked before the player.
void DirectorPlayer_CUSTOM_INTERNAL_CALL_PlayStructInternal(ScriptingObject* self, const PlayableRef* pStruct);
void DirectorPlayer_CUSTOM_Stop(DirectorPlayer& self);
void DirectorPlayer_CUSTOM_SetTime(DirectorPlayer& self, double time);
double DirectorPlayer_CUSTOM_GetTime(DirectorPlayer& self);
void DirectorPlayer_CUSTOM_SetTimeUpdateMode(DirectorPlayer& self, int32_t mode);
int32_t DirectorPlayer_CUSTOM_GetTimeUpdateMode(DirectorPlayer& self);
