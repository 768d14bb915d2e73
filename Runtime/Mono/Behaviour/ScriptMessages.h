#pragma once
// Two services scripts reach through the bindings of GameObject, Component and MonoBehaviour:
// sending a named message to the script behaviours of a game object (alone, up through its
// ancestors, or down through all its descendants), and calling a named method of one behaviour
// later, once or repeatedly, through the DelayedCallManager (an invoke). Both find script methods by
// name at run time; neither involves the engine's message table.
//
// Main thread only: the operations walk component lists and hierarchies and call script methods.
// The invoke operations are called from bindings and may raise managed exceptions.

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

class GameObject;
class MonoBehaviour;
class Object;

// The script behaviours of the game object with a method of that name are called with the argument
// (object or null), in component order; true when a method was called. A receiver that destroys
// the game object ends the send (true).
bool SendMessageToGameObject(GameObject& gameObject, const char* name, ScriptingObjectPtr argument);
// The game object, only when it is active in the hierarchy. The options are accepted and not used.
bool GameObjectSendMessage(GameObject& gameObject, const char* name, ScriptingObjectPtr argument, int options);
// The game object, then each ancestor, each only when active in the hierarchy.
bool GameObjectSendMessageUpwards(GameObject& gameObject, const char* name, ScriptingObjectPtr argument, int options);
// The game object and recursively every descendant (inactive ones are descended into, not sent to).
bool GameObjectBroadcastMessage(GameObject& gameObject, const char* name, ScriptingObjectPtr argument, int options);

// Schedules the behaviour's method of that name `delay` seconds from now, repeating every
// `repeatRate` seconds unless it is 0. A rate that is neither 0 nor above 0.00001 (NaN included)
// raises ZanthException and schedules nothing; a null name raises NullReferenceException "(null)".
void InvokeDelayed(MonoBehaviour* behaviour, ScriptingStringPtr name, float delay, float repeatRate);
// Removes the behaviour's pending invokes of that name (a null name raises NullReferenceException).
void CancelInvoke(MonoBehaviour* behaviour, ScriptingStringPtr name);
void CancelAllInvokes(MonoBehaviour* behaviour);
bool IsInvoking(MonoBehaviour* behaviour, ScriptingStringPtr name);
bool IsInvokingAny(MonoBehaviour* behaviour);
// The delayed call of an invoke: the stored name's parameterless method while the behaviour still
// has its instance; always 1.
int InvokeCallback(Object* object, void* userData);

namespace ScriptMessagesText
{
constexpr const char* kSendMessageDuringAwake = "SendMessage cannot be called during Awake, CheckConsistency, or OnValidate.";
// The unbalanced parenthesis is kept: scripts' tests match this text.
constexpr const char* kInvokeRepeatRate = "Invoke repeat rate has to be larger than 0.00001F)";
}
