#pragma once
// One started tree: its roots with their owners and ports, the clock that advances each frame and
// the frame record handed to every playable. Made by a director player when it plays a tree and
// prepared, clocked and processed by the scheduler; main thread, except that a clock advance runs
// in a job item that touches only its own playback.

#include "Runtime/Director/FrameInfo.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Playable;
class DirectorPlayer;

enum : int32_t
{
    kDirectorTimeUpdateScaled = 0,
    kDirectorTimeUpdateScaledDefault = 1,
    kDirectorTimeUpdateUnscaled = 2,
    // Never clocked or prepared by the scheduler: only SetTime moves the time.
    kDirectorTimeUpdateManual = 3,
    kDirectorDefaultUpdateStage = 2,
};

// The scheduler's process entry: which root to process for which owner.
struct DirectorProcessEntry
{
    struct DirectorPlayback* playback;
    DirectorPlayer* owner;
    int32_t outputPort;
    Playable* root;
};

struct DirectorPlayback
{
    int32_t timeUpdateMode = kDirectorTimeUpdateScaled;
    dynamic_array<DirectorPlayer*> owners;
    dynamic_array<Playable*> roots;
    dynamic_array<uint64_t> signatures;
    dynamic_array<int32_t> outputPorts;
    FrameInfo frameInfo;
    int32_t updateStage = kDirectorDefaultUpdateStage;
    bool registered = false;
    bool destroyed = false;
    ScriptingGCHandle playerDataHandle = kScriptingGCHandleNone;

    // Adds a root for an owner and prepares the tree once with frame id 0. A negative port is the
    // root's last output port. A null root or owner logs and adds nothing.
    void Bind(Playable* root, DirectorPlayer* owner, int32_t outputPort, ScriptingObjectPtr playerData);
    // Resolves the player data and hands the playback to the scheduler unless it is manual. Once.
    void Start();
    // Flags the playback and asks the scheduler to unregister it; the scheduler frees it at its next
    // stage run. A playback the scheduler never took (or without a scheduler) is freed at once.
    void Destroy();
    // timeScale is the time manager's at this advance.
    void Advance(float deltaTime, float timeScale);
    void SetTime(double time) { frameInfo.time = time; }
    // A registered playback keeps its stage.
    void SetUpdateStage(int32_t stage);
    // Manual mode leaves the scheduler's lists first.
    void SetTimeUpdateMode(int32_t mode);
    // The prepare walk's shape signature of the tree under root, preparing it on the way.
    uint64_t ComputeSignature(Playable* root);
};

DirectorPlayback* CreateDirectorPlayback();
// Frees the playback, its arrays and its player data handle.
void FreeDirectorPlayback(DirectorPlayback* playback);

// Processes each entry's tree, in order: every node whose accumulated weight is above 0 gets
// ProcessFrame, before its inputs.
void DirectorProcessCallback(const DirectorProcessEntry* entries, size_t count);
