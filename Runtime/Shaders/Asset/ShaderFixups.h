#pragma once
// Repairs of parsed shaders found while drawing. Whether a program variant really runs is often
// known only when a pass is applied, possibly on a render job while other threads draw with the
// same parsed shader, which must not change then. Pass application queues the shader instead, and
// the main thread applies the queued changes after each camera render and once per frame: a shader
// either loses the sub-shaders that turned out unsupported or switches to the error parsed form.
//
// Queueing: any thread. Applying: main thread only. One mutex serialises both.

class Shader;

// Queue the shader (null queues id 0, which is skipped) for losing its unsupported sub-shaders, or
// for the error parsed form.
void QueueShaderForSubShaderRemoval(Shader* shader);
void QueueShaderForErrorShader(Shader* shader);
// Applies and empties both queues; with both empty nothing happens, materials included.
void ApplyQueuedShaderChanges();
// Both queues' lengths, for the apply step's callers to decide nothing is pending.
int GetQueuedShaderChangeCount();
