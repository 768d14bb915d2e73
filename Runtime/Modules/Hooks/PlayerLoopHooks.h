#pragma once
// The player loop's hook table: 108 function words, all empty at process start. PlayerLoop calls
// the 98 positions in order, each only when set; the ten sub-hooks are called only by default hooks
// and the screenshot capture (S6 and S7 with a display index). Modules store their functions here
// when they register and store null when they go away; an empty word is skipped.
//
// Written during registration on the main thread only; read by the player loop on the main thread.

class AsyncOperation;

typedef void (*PlayerLoopFunction)();
typedef void (*PlayerLoopDisplayFunction)(int displayIndex);

enum
{
    kPlayerLoopPositionCount = 98,
    kPlayerLoopSubHookCount = 10,
    kPlayerLoopHookWordCount = kPlayerLoopPositionCount + kPlayerLoopSubHookCount,
};

// Positions (1-based) that more than one unit names. The fixed-step block is 33 to 43.
enum PlayerLoopPosition
{
    kPlayerLoopFrameStart = 1,
    kPlayerLoopBeforeFixedSteps = 32,
    kPlayerLoopFirstFixedStep = 33,
    kPlayerLoopLastFixedStep = 43,
    kPlayerLoopDeviceFrameEnd = 61,
    kPlayerLoopRender = 82,
    kPlayerLoopPresent = 86,
};

struct PlayerLoopHookTable
{
    // Position p is positions[p - 1].
    PlayerLoopFunction positions[kPlayerLoopPositionCount];
    PlayerLoopFunction subHook1;
    PlayerLoopFunction subHook2;
    PlayerLoopFunction subHook3;
    PlayerLoopFunction subHook4;
    PlayerLoopFunction subHook5;
    PlayerLoopDisplayFunction subHook6;
    PlayerLoopDisplayFunction subHook7;
    PlayerLoopFunction subHook8;
    PlayerLoopFunction subHook9;
    PlayerLoopFunction subHook10;
};

// The one table; zero before any static initialiser runs.
extern PlayerLoopHookTable g_PlayerLoopHooks;

// Positions outside 1-98 are ignored (set) or answer null (get).
void SetPlayerLoopHook(int position, PlayerLoopFunction function);
PlayerLoopFunction GetPlayerLoopHook(int position);
// Empties all 108 words.
void ClearPlayerLoopHooks();

// The overlay passes the screenshot capture draws outside the loop; each word only when set.
void RunPlayerLoopSubHooks2Then3();
void RunPlayerLoopSubHooks5Then4();
void RunPlayerLoopSubHook6(int displayIndex);
void RunPlayerLoopSubHook7(int displayIndex);

// What the player shell answers module hooks about the current frame: whether the world plays in it,
// whether rendering is enabled, and the player's pause state (0 running). The shell installs its
// answers when it registers its default hooks; until then (and in programs without the shell) a
// module sees a playing, rendering, running player. Main thread.
struct PlayerFrameQueries
{
    bool (*worldPlayingThisFrame)();
    bool (*renderingEnabled)();
    int (*pauseState)();
};
void SetPlayerFrameQueries(const PlayerFrameQueries& queries);
bool QueryWorldPlayingThisFrame();
bool QueryRenderingEnabled();
int QueryPlayerPauseState();

// The shell's pause change with its notifications (state 1 requests a pause, 0 resumes), for a
// module that pauses the player itself. Installed with the shell's default hooks; before that a
// request changes nothing. Main thread.
void SetPlayerPauseHandler(void (*handler)(int state));
void RequestPlayerPause(int state);

// The shell's start of scene 0 of the build, for a module that holds the first scene back (the VR
// splash): synchronous when async is false (null result), else the background load with one
// reference for the caller. Installed with the shell's default hooks; before that nothing loads and
// the result is null. Main thread.
void SetFirstSceneLoader(AsyncOperation* (*loader)(bool async));
AsyncOperation* RequestFirstSceneLoad(bool async);
