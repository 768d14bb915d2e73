#pragma once
// The player loop's hook table: 108 words, each a function without arguments or result, all empty
// at process start. Words 1 to 98 are the loop's positions, which PlayerLoop calls in order (each
// only when set); the ten sub-hooks S1 to S10 are called only by default hooks and the screenshot
// capture, S6 and S7 with the display index.
//
// The table lies in the device layer so that device creation can store its own frame-end word
// (position 61) below the player shell, which runs the loop. Modules store their words when they
// register and clear them (store null) when they go away. Main thread only.

typedef void (*PlayerLoopHook)();
typedef void (*PlayerLoopDisplayHook)(int display);

enum
{
    kPlayerLoopPositionCount = 98,
    kPlayerLoopSubHookCount = 10,
    kPlayerLoopHookWordCount = kPlayerLoopPositionCount + kPlayerLoopSubHookCount,

    // Positions whose owners live below the player shell.
    kPlayerLoopDeviceFrameEndPosition = 61,
};

// Positions 1 to 98; other positions read null and are not stored.
PlayerLoopHook GetPlayerLoopHook(int position);
void SetPlayerLoopHook(int position, PlayerLoopHook hook);

// Sub-hooks 1 to 10 (S1 to S10). S6 and S7 take the display index: store and read them with the
// display forms, which share the same words.
PlayerLoopHook GetPlayerLoopSubHook(int index);
void SetPlayerLoopSubHook(int index, PlayerLoopHook hook);
PlayerLoopDisplayHook GetPlayerLoopDisplaySubHook(int index);
void SetPlayerLoopDisplaySubHook(int index, PlayerLoopDisplayHook hook);

// Empties every word (the state at process start).
void ClearPlayerLoopHooks();
