#pragma once
// Every text the animation playables report, in one place; logs and tools match the wording.

namespace AnimationPlayableMessages
{
inline constexpr const char kClipDurationInherited[] =
    "Cannot set duration on AnimationClipPlayable, the duration is inherited from its AnimationClip";
} // namespace AnimationPlayableMessages
