#pragma once
// Poses a game object's hierarchy with one clip at one time, outside any playing state: each curve
// is bound below the game object and its value written at once; the transforms' change notices go
// out once for the whole hierarchy at the end. Main thread only.

#include <cstdint>

class AnimationClip;
class GameObject;

// The time is wrapped by the mode over the clip's range first. Curves that are empty, end at an
// infinite time or do not bind are skipped; object-reference curves are not sampled.
void SampleAnimation(GameObject& gameObject, AnimationClip& clip, float time, int32_t wrapMode);
