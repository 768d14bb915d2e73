#include "Runtime/Director/Bindings/PlayableBindings.h"

#include "Runtime/Director/DirectorMessages.h"
#include "Runtime/Director/DirectorPlayer.h"
#include "Runtime/Director/ScriptPlayable.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"

#include <cstdint>

namespace
{
// The playable of a handle that passed CheckPlayableValidOrRaise.
Playable& ValidPlayableOrRaise(const PlayableRef* handle)
{
    CheckPlayableValidOrRaise(*handle);
    return *ReturnIfNotNullElseRaise(handle->node->owner);
}

bool HasCapability(const Playable& playable, int32_t lockFlag)
{
    return (playable.GetLockFlags() & lockFlag) == 0;
}

void LogRefusal(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
}

PlayableRef NullHandle()
{
    return PlayableRef{nullptr, kPlayableNodeOnDemandVersion};
}

// The handle of the playable on a port; the null handle for a port out of range or empty.
PlayableRef PortHandle(Playable* connected)
{
    return connected != nullptr ? connected->GetRef() : NullHandle();
}
} // namespace

bool Playable_CUSTOM_INTERNAL_CALL_IsValidInternal(const PlayableRef* playable)
{
    return playable->IsValid();
}

ScriptingObject* Playable_CUSTOM_InternalCreate(ScriptingObject* type)
{
    RaiseNullReferenceIfNull(type);
    return CreateScriptPlayable(ScriptingClassFromReflectionType(type));
}

bool Playable_CUSTOM_INTERNAL_CALL_CanChangeInputsInternal(const PlayableRef* playable)
{
    return HasCapability(ValidPlayableOrRaise(playable), kPlayableLockInputs);
}

bool Playable_CUSTOM_INTERNAL_CALL_CanSetWeightsInternal(const PlayableRef* playable)
{
    return HasCapability(ValidPlayableOrRaise(playable), kPlayableLockWeights);
}

bool Playable_CUSTOM_INTERNAL_CALL_CanDestroyInternal(const PlayableRef* playable)
{
    return HasCapability(ValidPlayableOrRaise(playable), kPlayableLockDestroy);
}

int32_t Playable_CUSTOM_INTERNAL_CALL_GetPlayStateInternal(const PlayableRef* playable)
{
    return ValidPlayableOrRaise(playable).GetPlayState();
}

void Playable_CUSTOM_INTERNAL_CALL_SetPlayStateInternal(const PlayableRef* playable, int32_t playState)
{
    ValidPlayableOrRaise(playable).SetPlayState(playState);
}

double Playable_CUSTOM_INTERNAL_CALL_GetTimeInternal(const PlayableRef* playable)
{
    return ValidPlayableOrRaise(playable).GetTime();
}

void Playable_CUSTOM_INTERNAL_CALL_SetTimeInternal(const PlayableRef* playable, double time)
{
    ValidPlayableOrRaise(playable).SetTime(time);
}

double Playable_CUSTOM_INTERNAL_CALL_GetDurationInternal(const PlayableRef* playable)
{
    return ValidPlayableOrRaise(playable).GetDuration();
}

void Playable_CUSTOM_INTERNAL_CALL_SetDurationInternal(const PlayableRef* playable, double duration)
{
    ValidPlayableOrRaise(playable).SetDuration(duration);
}

int32_t Playable_CUSTOM_INTERNAL_CALL_GetInputCountInternal(const PlayableRef* playable)
{
    return ValidPlayableOrRaise(playable).GetInputCount();
}

int32_t Playable_CUSTOM_INTERNAL_CALL_GetOutputCountInternal(const PlayableRef* playable)
{
    return int32_t(ValidPlayableOrRaise(playable).GetConnections().outputs.size());
}

void Playable_CUSTOM_INTERNAL_CALL_GetInputInternal(const PlayableRef* playable, int32_t index, PlayableRef* value)
{
    *value = PortHandle(ValidPlayableOrRaise(playable).GetInput(index));
}

void Playable_CUSTOM_INTERNAL_CALL_GetOutputInternal(const PlayableRef* playable, int32_t index, PlayableRef* value)
{
    *value = PortHandle(ValidPlayableOrRaise(playable).GetOutput(index));
}

float Playable_CUSTOM_INTERNAL_CALL_GetInputWeightInternal(const PlayableRef* playable, int32_t index)
{
    Playable& target = ValidPlayableOrRaise(playable);
    if (index < 0 || index >= target.GetInputCount())
        return 0.0f;
    return PlayableGetInputWeight(&target, index);
}

void Playable_CUSTOM_INTERNAL_CALL_SetInputWeightFromIndexInternal(const PlayableRef* playable, int32_t index,
                                                                   float weight)
{
    Playable& target = ValidPlayableOrRaise(playable);
    if (!HasCapability(target, kPlayableLockWeights))
    {
        LogRefusal(DirectorMessages::kCannotSetWeights);
        return;
    }
    PlayableSetInputWeight(&target, index, weight);
}

void Playable_CUSTOM_INTERNAL_CALL_SetInputWeightInternal(const PlayableRef* playable, const PlayableRef* input,
                                                          float weight)
{
    Playable& target = ValidPlayableOrRaise(playable);
    CheckPlayableArgumentOrRaise(*input, false);
    const int32_t port = PlayableFindInput(&target, input->Resolve());
    if (port < 0)
        return;
    PlayableSetInputWeight(&target, port, weight);
}

void GenericMixerPlayable_CUSTOM_InternalCreate(PlayableRef* playable)
{
    Playable* created = NewPlayable<Playable>(int32_t(kPlayableKindGeneric));
    *playable = created != nullptr ? created->GetRef() : NullHandle();
}

ScriptingObject* Playables_CUSTOM_CastToInternal(ScriptingObject* castType, void* node, int32_t version)
{
    PlayableNode* handleNode = ReturnIfNotNullElseRaise(static_cast<PlayableNode*>(node));
    if (handleNode->version != version)
        return nullptr;
    Playable* playable = ReturnIfNotNullElseRaise(handleNode->owner);
    ScriptingClassPtr klass = castType != nullptr ? ScriptingClassFromReflectionType(castType) : nullptr;
    ScriptingObjectPtr cast = CastPlayable(playable, klass);
    if (cast == nullptr)
        RaiseInvalidCastException("%s", DirectorMessages::kInvalidPlayableCast);
    return cast;
}

ScriptingObject* Playables_CUSTOM_GetTypeOfInternal(void* node, int32_t version)
{
    PlayableNode* handleNode = ReturnIfNotNullElseRaise(static_cast<PlayableNode*>(node));
    if (handleNode->version != version)
        return nullptr;
    return GetPlayableScriptType(ReturnIfNotNullElseRaise(handleNode->owner));
}

void Playables_CUSTOM_INTERNAL_CALL_InternalDestroy(const PlayableRef* playable)
{
    Playable& target = ValidPlayableOrRaise(playable);
    if (!HasCapability(target, kPlayableLockDestroy))
    {
        LogRefusal(DirectorMessages::kCannotDestroy);
        return;
    }
    PlayableNode* node = playable->node;
    DestroyPlayable(&target);
    // Version 0 stands for a handle no Create call made: a wrapped version skips it.
    const uint32_t next = uint32_t(node->version) + 1u;
    node->version = int32_t(next == 0 ? 1u : next);
}

bool Playables_CUSTOM_INTERNAL_CALL_ConnectInternal(const PlayableRef* source, const PlayableRef* target,
                                                    int32_t sourceOutputPort, int32_t targetInputPort)
{
    Playable& consumer = ValidPlayableOrRaise(target);
    CheckPlayableArgumentOrRaise(*source, true);
    if (!HasCapability(consumer, kPlayableLockInputs))
    {
        LogRefusal(DirectorMessages::kCannotChangeInputs);
        return false;
    }
    return PlayableConnect(source->Resolve(), &consumer, sourceOutputPort, targetInputPort);
}

void Playables_CUSTOM_INTERNAL_CALL_DisconnectInternal(const PlayableRef* target, int32_t inputPort)
{
    Playable& consumer = ValidPlayableOrRaise(target);
    if (!HasCapability(consumer, kPlayableLockInputs))
    {
        LogRefusal(DirectorMessages::kCannotChangeInputs);
        return;
    }
    PlayableDisconnectInput(&consumer, inputPort);
}

void Playables_CUSTOM_INTERNAL_CALL_SetPlayableDeleteOnDisconnect(const PlayableRef* target, uint8_t value)
{
    // A stale handle's node may already hold another playable from the pool.
    if (Playable* playable = target->Resolve())
        playable->SetDeleteWhenDisconnected(value != 0);
}

void Playables_CUSTOM_BeginIgnoreAllocationTracker()
{
}

void Playables_CUSTOM_EndIgnoreAllocationTracker()
{
}

void DirectorPlayer_CUSTOM_INTERNAL_CALL_PlayStructInternal(ScriptingObject* self, const PlayableRef* pStruct)
{
    if (!pStruct->IsValid())
        RaiseInvalidOperationException("%s", DirectorMessages::kPlayInvalidPlayable);
    NativeObjectOrRaise<DirectorPlayer>(self).Play(pStruct->node, pStruct->version, nullptr);
}

void DirectorPlayer_CUSTOM_Stop(DirectorPlayer& self)
{
    self.Stop();
}

void DirectorPlayer_CUSTOM_SetTime(DirectorPlayer& self, double time)
{
    self.SetTime(time);
}

double DirectorPlayer_CUSTOM_GetTime(DirectorPlayer& self)
{
    return self.GetTime();
}

void DirectorPlayer_CUSTOM_SetTimeUpdateMode(DirectorPlayer& self, int32_t mode)
{
    self.SetTimeUpdateMode(mode);
}

int32_t DirectorPlayer_CUSTOM_GetTimeUpdateMode(DirectorPlayer& self)
{
    return self.GetTimeUpdateMode();
}
