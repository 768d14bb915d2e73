#pragma once
// Delivery of one animation event to the script behaviours of a game object: every behaviour
// (enabled or not) whose script class has a method of the event's name is called with at most one
// argument chosen by the method's parameter type. Immediate destruction is refused while a handler
// runs. Main thread.

struct AnimationEvent;
class AnimationState;
class Component;

// False when the target's game object is not active in the hierarchy; else true after every
// behaviour with such a method was called.
bool SendAnimationEvent(AnimationEvent& event, Component& target, AnimationState* stateSender, const void* stateInfo,
                        const void* clipInfo);
