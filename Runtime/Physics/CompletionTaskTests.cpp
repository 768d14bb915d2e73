// The step's completion task: its two instances and name, the waits that run no job or keep
// testing without a job system, and real steps on the engine's job workers that the waiting
// thread finishes.

#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Physics/CompletionTask.h"
#include "Runtime/Physics/PhysicsSimulation.h"
#include "Runtime/Physics/Testing/PhysicsWorldTest.h"

#include <gtest/gtest.h>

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

class CompletionTaskTest : public PhysicsWorldTest
{
protected:
    void TearDown() override
    {
        SetCompletionWaitTurn(nullptr);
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
} // namespace
