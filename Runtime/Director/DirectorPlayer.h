#pragma once
// DirectorPlayer (class 320): the abstract behaviour that plays one playable tree on a game object.
// Playing makes a playback (DirectorPlayback.h) that the scheduler prepares, clocks and processes;
// derived components (the Animator) override the operations below to pick their stages, clocks and
// process callbacks. It stores only the behaviour's fields and joins no behaviour update list: the
// scheduler drives it. Main thread.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Director/DirectorPlayback.h"

#include <cstdint>

struct PlayableNode;

// Called at the end of a scheduler stage with every entry it serves there.
typedef void (*DirectorProcessFunction)(const DirectorProcessEntry* entries, size_t count);

struct DirectorProcessRegistration
{
    DirectorProcessFunction callback;
    int32_t stage;
};

class DirectorPlayer : public Behaviour
{
public:
    DirectorPlayer(MemoryLabel label, ObjectCreationMode mode);
    // A playback still held is stopped.
    ~DirectorPlayer() override;
    const ClassRecord* GetClassRecord() const override;
    // Drops this player from the scheduler's clocks at once, then stops.
    void PrepareForDestruction() override;

    // Appends the process callbacks this player wants and the stages they run at.
    virtual void CollectProcessCallbacks(dynamic_array<DirectorProcessRegistration>& callbacks);
    // The prepare pass found a different tree shape under root than last time.
    virtual void OnGraphTopologyChanged(const FrameInfo& info, Playable* root, int32_t outputPort);
    virtual void SetTimeUpdateMode(int32_t mode);
    virtual int32_t GetTimeUpdateMode() const;
    // Without a playback nothing happens, and the time reads 0.
    virtual void SetTime(double time);
    virtual double GetTime() const;
    // Discards the current playback and plays the node's playable (none for a stale handle, which
    // logs the null-playable error and still starts an empty playback).
    virtual void Play(PlayableNode* node, int32_t version, ScriptingObjectPtr playerData);
    virtual void Stop();
    virtual void ApplyUpdateStage();

    DirectorPlayback* GetPlayback() const { return m_Playback; }

protected:
    // The scheduler drives directors; they stay out of the behaviour update lists.
    void AddToManager() override {}
    void RemoveFromManager() override {}

    DirectorPlayback* m_Playback;
};
