#pragma once
// A layer's clip records as scripts see them: the element form of ZanthEngine.AnimatorClipInfo
// (the clip's instance id, 0 once the clip is gone, and its weight), written into a new managed
// array or into a script's List<AnimatorClipInfo> in place. The Animator's and the controller
// playable's clip queries share these so both show a lost clip the same way. Main thread: it
// resolves objects and creates managed ones.

#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

struct AnimatorClipInfo;

// The id kept only while it names a live object or one that can still be loaded; the weight as is.
void ConvertAnimatorClipInfoToScripting(const AnimatorClipInfo& clip, AnimatorClipInfo& scripting);

// A managed array of one element per record, in order; empty (never null) for no records, null only
// when the engine assembly lacks the class.
ScriptingArrayPtr AnimatorClipInfosToManagedArray(const dynamic_array<AnimatorClipInfo>& clips);

// Fills the list in place: its item array kept when it holds enough elements (items past the
// records untouched), else replaced by one of exactly as many; the count set, the version raised
// (also for no records). False, with the list unchanged, for an object that is not such a list.
bool AnimatorClipInfosToManagedList(ScriptingObjectPtr list, const dynamic_array<AnimatorClipInfo>& clips);
