#pragma once
// The task the kit runs once a simulation step is done: it only raises a flag, and the stepping
// thread waits for that flag while it runs queued engine jobs itself, so that a player with few
// workers does not idle during the step. Two process-wide instances, one for the physics scene
// and one for the cloth scene, made and freed by the runtime initialisation table. Not an engine
// object: no class, no instance id.
//
// Run executes on whichever thread finishes the step's last kit task (a job worker, or the waiting
// thread inside Wait); done is released there and acquired by the waiter. One step at a time uses
// an instance; the stepping thread owns everything else.

#include "Platform/PhysicsKit/PhysicsKit.h"

#include <atomic>
#include <cstdint>

namespace PhysicsKit
{
class KitClothScene;
}

class CompletionTask final : public PhysicsKit::LightCpuTask
{
public:
    CompletionTask();
    ~CompletionTask() override;
    void run() override;
    const char* getName() const override;
    void addReference() override;
    void removeReference() override;
    int32_t getReference() const override;
    void release() override;

    // Usable for one step: one reference (the caller's, dropped once the step has started), no
    // continuation, not done.
    void Prepare(PhysicsKit::KitScene& scene);
    // The same for a step of the cloth scene, which counts its tasks itself.
    void Prepare(PhysicsKit::KitClothScene& scene);
    // Runs one pending engine job per turn until the task has run; without a job system it keeps
    // testing the flag. Returns true.
    bool Wait();
    bool IsDone() const;
    PhysicsKit::KitScene* GetScene() const { return m_Scene; }

private:
    // The kit's own counting stands in for a task manager; the scene being stepped owns it.
    PhysicsKit::KitScene* m_TaskManager;
    std::atomic<bool> m_Done;
    PhysicsKit::KitScene* m_Scene;
};

// Null before the runtime initialisation and after the clean-up.
CompletionTask* GetPhysicsSceneCompletionTask();
CompletionTask* GetClothSceneCompletionTask();
// The runtime initialisation and clean-up entries; tests call them directly.
void CreateCompletionTasks();
void DestroyCompletionTasks();
// What a wait does per turn while the task has not run: run one pending job, false when none ran.
// Tests replace it to see the waiter's turns; null restores the job system's.
typedef bool (*CompletionWaitTurn)();
void SetCompletionWaitTurn(CompletionWaitTurn turn);
