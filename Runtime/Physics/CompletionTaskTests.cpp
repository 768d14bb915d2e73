// The step's completion task: its two instances and name, the waits that run no job or keep
// testing without a job system, real steps on the engine's job workers that the waiting
// thread finishes, and a big step whose jobs the workers and the waiting main thread share.

#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Physics/CompletionTask.h"
#include "Runtime/Physics/PhysicsSimulation.h"
#include "Runtime/Physics/Testing/PhysicsWorldTest.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

namespace
{
int g_Turns = 0;
CompletionTask* g_DroppedOnThirdTurn = nullptr;

bool CountingTurn()
{
    ++g_Turns;
    return false;
}

// Stands in for the kit thread that finishes the step while the waiter has no jobs to run.
bool DropOnThirdTurn()
{
    if (++g_Turns == 3)
        g_DroppedOnThirdTurn->removeReference();
    return false;
}

std::atomic<bool> g_MainThreadRanStepJob{false};
std::atomic<bool> g_WorkerRanStepJob{false};

void NoteStepJobThread(const PhysicsKit::LightCpuTask& task)
{
    if (std::strncmp(task.getName(), "PhysicsKit.Step", 15) != 0)
        return;
    (CurrentThreadIsMainThread() ? g_MainThreadRanStepJob : g_WorkerRanStepJob).store(true);
}

class CompletionTaskTest : public PhysicsWorldTest
{
protected:
    void TearDown() override
    {
        SetCompletionWaitTurn(nullptr);
        SetPhysicsKitTaskObserver(nullptr);
        PhysicsWorldTest::TearDown();
    }
};

TEST_F(CompletionTaskTest, TwoNamedInstancesLiveBetweenTheInitialisationEntries)
{
    CompletionTask* physics = GetPhysicsSceneCompletionTask();
    CompletionTask* cloth = GetClothSceneCompletionTask();
    ASSERT_NE(nullptr, physics);
    ASSERT_NE(nullptr, cloth);
    EXPECT_NE(physics, cloth);
    EXPECT_STREQ("Completion Task", physics->getName());
    EXPECT_STREQ("Completion Task", cloth->getName());
    EXPECT_FALSE(physics->IsDone());
    EXPECT_EQ(0, physics->getReference());
    // A second creation keeps the instances.
    CreateCompletionTasks();
    EXPECT_EQ(physics, GetPhysicsSceneCompletionTask());
}

TEST_F(CompletionTaskTest, AWaitOnATaskThatHasRunRunsNoJob)
{
    CompletionTask& task = *GetPhysicsSceneCompletionTask();
    task.Prepare(*GetPhysicsScene());
    EXPECT_EQ(1, task.getReference());
    EXPECT_EQ(GetPhysicsScene(), task.GetScene());
    task.removeReference();
    ASSERT_TRUE(task.IsDone());
    g_Turns = 0;
    SetCompletionWaitTurn(&CountingTurn);
    EXPECT_TRUE(task.Wait());
    EXPECT_EQ(0, g_Turns);
    // Prepared again, it is not done until it runs again.
    task.Prepare(*GetPhysicsScene());
    EXPECT_FALSE(task.IsDone());
    task.removeReference();
}

TEST_F(CompletionTaskTest, WithoutJobsTheWaitKeepsTestingUntilTheTaskRuns)
{
    CompletionTask& task = *GetPhysicsSceneCompletionTask();
    task.Prepare(*GetPhysicsScene());
    g_Turns = 0;
    g_DroppedOnThirdTurn = &task;
    SetCompletionWaitTurn(&DropOnThirdTurn);
    EXPECT_TRUE(task.Wait());
    EXPECT_EQ(3, g_Turns);
    EXPECT_TRUE(task.IsDone());
}

TEST_F(CompletionTaskTest, StepsOnTheJobWorkersEndWithTheTaskRunAndItsReferencesGone)
{
    const bool ownPool = !HasJobWorkerPool();
    if (ownPool)
        CreateMainJobWorkerPool("Zanth Job System", "Worker", 4);
    GameObject* gameObject = Keep(CreateGameObjectWithComponents("Falling", "Transform", "BoxCollider", "Rigidbody", nullptr));
    for (const int32_t workers : {4, 0})
    {
        SCOPED_TRACE(workers);
        SetPhysicsDispatcherWorkerCountOverride(workers);
        const float before = TransformOf(*gameObject)->GetPosition().y;
        for (int step = 0; step < 5; ++step)
        {
            PhysicsFixedStep(0.02f);
            ASSERT_TRUE(GetPhysicsSceneCompletionTask()->IsDone());
            EXPECT_EQ(0, GetPhysicsSceneCompletionTask()->getReference());
        }
        EXPECT_LT(TransformOf(*gameObject)->GetPosition().y, before);
    }
    SetPhysicsDispatcherWorkerCountOverride(-1);
    if (ownPool)
        DestroyMainJobWorkerPool();
}
TEST_F(CompletionTaskTest, WithFourWorkersTheWorkersAndTheWaitingMainThreadShareOneStepsJobs)
{
    const bool ownPool = !HasJobWorkerPool();
    if (ownPool)
        CreateMainJobWorkerPool("Zanth Job System", "Worker", 4);
    ASSERT_EQ(4u, GetJobWorkerCount());
    // Enough bodies that the step hands its per-body stages to helper jobs.
    for (int i = 0; i < 600; ++i)
    {
        GameObject* gameObject = Keep(CreateGameObjectWithComponents("Falling", "Transform", "BoxCollider", "Rigidbody", nullptr));
        TransformOf(*gameObject)->SetPosition(Vector3f(static_cast<float>(i % 25) * 2.0f, 0.0f, static_cast<float>(i / 25) * 2.0f));
    }
    SetPhysicsKitTaskObserver(&NoteStepJobThread);
    // Which thread takes which job is the job system's choice; within one step both kinds of
    // thread must take part, and some step among these shows it.
    bool shared = false;
    for (int step = 0; step < 100 && !shared; ++step)
    {
        g_MainThreadRanStepJob.store(false);
        g_WorkerRanStepJob.store(false);
        PhysicsFixedStep(0.02f);
        ASSERT_TRUE(GetPhysicsSceneCompletionTask()->IsDone());
        shared = g_MainThreadRanStepJob.load() && g_WorkerRanStepJob.load();
    }
    EXPECT_TRUE(shared);
    SetPhysicsKitTaskObserver(nullptr);
    if (ownPool)
        DestroyMainJobWorkerPool();
}
} // namespace
