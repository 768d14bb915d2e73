#pragma once
// The Animator's answers to the state machines' hook table (AnimationPlayableHooks.h): the playable
// graph's inputs and weights, the animation connect and disconnect, the pose playable's capture, the
// clip playable's clip, the controller playable's message sender as the behaviour dispatcher (valid
// while its playable is bound), and the clips and objects behind instance ids. Installed once at
// start-up by the animation module, before any controller is evaluated.
//
// A playable handed to a slot that it does not belong to (a clip slot given a mixer, a capture
// given a clip) gets the inert answer. The clip playable's state, time and message fields and the
// message send are not reached through this table yet; those slots keep their inert answers.

struct AnimationPlayableHooks;

// The table as installed; every slot it leaves null takes the inert answer.
const AnimationPlayableHooks& GetAnimatorPlayableHooks();
void InstallAnimatorPlayableHooks();
