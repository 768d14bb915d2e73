#include "Runtime/GfxDevice/PlayerLoopHooks.h"

namespace
{
// One word per hook: positions first (word p - 1), then the sub-hooks. A word holds either form;
// S6 and S7 are stored and read only in their display form.
union HookWord
{
    PlayerLoopHook plain;
    PlayerLoopDisplayHook display;
};

constinit HookWord g_HookWords[kPlayerLoopHookWordCount] = {};

HookWord* PositionWord(int position)
{
    if (position < 1 || position > kPlayerLoopPositionCount)
        return nullptr;
    return &g_HookWords[position - 1];
}

HookWord* SubHookWord(int index)
{
    if (index < 1 || index > kPlayerLoopSubHookCount)
        return nullptr;
    return &g_HookWords[kPlayerLoopPositionCount + index - 1];
}
} // namespace

PlayerLoopHook GetPlayerLoopHook(int position)
{
    const HookWord* word = PositionWord(position);
    return word != nullptr ? word->plain : nullptr;
}

void SetPlayerLoopHook(int position, PlayerLoopHook hook)
{
    if (HookWord* word = PositionWord(position))
        word->plain = hook;
}

PlayerLoopHook GetPlayerLoopSubHook(int index)
{
    const HookWord* word = SubHookWord(index);
    return word != nullptr ? word->plain : nullptr;
}

void SetPlayerLoopSubHook(int index, PlayerLoopHook hook)
{
    if (HookWord* word = SubHookWord(index))
        word->plain = hook;
}

PlayerLoopDisplayHook GetPlayerLoopDisplaySubHook(int index)
{
    const HookWord* word = SubHookWord(index);
    return word != nullptr ? word->display : nullptr;
}

void SetPlayerLoopDisplaySubHook(int index, PlayerLoopDisplayHook hook)
{
    if (HookWord* word = SubHookWord(index))
        word->display = hook;
}

void ClearPlayerLoopHooks()
{
    for (HookWord& word : g_HookWords)
        word.plain = nullptr;
}
