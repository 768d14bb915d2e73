#include "Runtime/SceneManager/PreloadManager.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/SceneManager/AsyncOperation.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Threads/Thread.h"
#include "Tools/Testing/AnswerWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
// What the test operations saw, in the order it happened; shared by the loading and the main thread.
struct OperationJournal
{
    std::mutex lock;
    std::vector<int> executed;
    std::vector<int> completed;
    std::vector<int> callbacks;
    std::vector<int> cleanups;

    std::vector<int> Executed()
    {
        std::lock_guard<std::mutex> guard(lock);
        return executed;
    }
};

class JournalOperation : public AsyncOperation
{
public:
    JournalOperation(OperationJournal& journal, int tag) : AsyncOperation(kMemTest), m_Journal(journal), m_Tag(tag) {}

    void Execute() override
    {
        std::lock_guard<std::mutex> guard(m_Journal.lock);
        m_Journal.executed.push_back(m_Tag);
    }
    void Complete() override
    {
        std::lock_guard<std::mutex> guard(m_Journal.lock);
        m_Journal.completed.push_back(m_Tag);
    }
    bool GetAllowSceneActivation() const override { return allowActivation.load(); }
    void SetAllowSceneActivation(bool allow) override { allowActivation = allow; }
    bool NeedsImmediateCompletion() const override { return needsImmediateCompletion; }
    bool ThreadMayContinue() const override { return threadMayContinue; }

    std::atomic<bool> allowActivation{true};
    bool needsImmediateCompletion = false;
    bool threadMayContinue = true;

private:
    OperationJournal& m_Journal;
    int m_Tag;
};

class PreloadManagerTest : public testing::Test
{
protected:
    void SetUp() override { m_Manager = std::make_unique<PreloadManager>(); }
    void TearDown() override
    {
        m_Manager.reset();
        for (AsyncOperation* operation : m_Made)
            operation->Release();
    }

    JournalOperation* Make(int tag, int32_t priority = 0)
    {
        JournalOperation* operation = ZANTH_NEW(JournalOperation, kMemTest)(m_Journal, tag);
        operation->SetPriority(priority);
        m_Made.push_back(operation);
        return operation;
    }

    // Frames of UpdateLoading until the condition holds; false when it never did.
    bool PumpUntil(const std::function<bool()>& condition)
    {
        return testwait::Until([&] {
            if (condition())
                return true;
            m_Manager->UpdateLoading();
            return false;
        });
    }
    // Without integrating: the loading thread alone moves the state.
    static bool WaitForState(AsyncOperation& operation, int32_t state)
    {
        testwait::Until([&] { return operation.GetState() == state; });
        return operation.GetState() == state;
    }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            m_Manager->UpdateLoading();
            ThreadSleep(0.0005);
        }
    }

    std::unique_ptr<PreloadManager> m_Manager;
    OperationJournal m_Journal;
    std::vector<AsyncOperation*> m_Made;
};

TEST_F(PreloadManagerTest, TheThreadTakesTheHighestPriorityFirstAndTheEarliestAmongEquals)
{
    struct Case
    {
        std::vector<int32_t> priorities;
        std::vector<int> expectedOrder;
    };
    const Case cases[] = {
        {{0, 5, 5}, {1, 2, 0}},
        {{3, 7, 7, 1, 9}, {4, 1, 2, 0, 3}},
        {{-2, -1, -2}, {1, 0, 2}},
        {{4, 4, 4}, {0, 1, 2}},
    };
    for (const Case& c : cases)
    {
        m_Journal.executed.clear();
        m_Journal.completed.clear();
        // A running thread would take the first operation as soon as it is queued.
        m_Manager->StopLoadingThread();
        std::vector<JournalOperation*> operations;
        for (size_t i = 0; i < c.priorities.size(); ++i)
        {
            operations.push_back(Make(static_cast<int>(i), c.priorities[i]));
            m_Manager->QueueOperation(operations.back());
        }
        ASSERT_TRUE(PumpUntil([&] { return !m_Manager->IsLoadingAnything(); }));
        EXPECT_EQ(c.expectedOrder, m_Journal.Executed());
        // Completed in the order taken.
        EXPECT_EQ(c.expectedOrder, m_Journal.completed);
        for (JournalOperation* operation : operations)
        {
            EXPECT_TRUE(operation->IsDone());
            // Only the creator's reference is left.
            EXPECT_EQ(1, operation->GetReferenceCount());
        }
    }
}

// Holds the loading thread in its Execute until the test opens it, so that what is queued meanwhile
// waits in the pending list for one choice among all of it.
class GateOperation : public JournalOperation
{
public:
    GateOperation(OperationJournal& journal, int tag) : JournalOperation(journal, tag) {}
    void Execute() override
    {
        entered = true;
        testwait::Until([&] { return open.load(); });
        JournalOperation::Execute();
    }
    std::atomic<bool> entered{false};
    std::atomic<bool> open{false};
};

// A game sees the order in which its loads finish: the thread takes the highest priority among
// what is queued when it chooses, so a change made while an operation waits moves it, either way,
// and a game that sets the same priorities again every frame, while the thread takes one operation
// after another, keeps the order they give.
TEST_F(PreloadManagerTest, APriorityChangedWhileQueuedMovesTheOperationAndSettingItEveryFrameKeepsTheOrder)
{
    struct Case
    {
        const char* name;
        std::vector<int32_t> queued;
        // (operation, priority) set once all are queued and before the thread chooses.
        std::vector<std::pair<int, int32_t>> changes;
        std::vector<int> expectedOrder;
    };
    const Case cases[] = {
        {"raised to the front", {0, 0, 0}, {{2, 5}}, {2, 0, 1}},
        {"raised past a higher one", {4, 9, 2}, {{2, 10}}, {2, 1, 0}},
        {"lowered behind the rest", {5, 5, 1}, {{0, 0}}, {1, 2, 0}},
        {"lowered below zero", {0, 0, 0}, {{0, -3}}, {1, 2, 0}},
        {"set to what it was", {3, 3, 3}, {{1, 3}}, {0, 1, 2}},
        {"raised and lowered", {1, 1, 1, 1}, {{3, 8}, {0, 0}, {1, 8}}, {1, 3, 2, 0}},
    };
    int tag = 0;
    for (const Case& c : cases)
    {
        m_Journal.executed.clear();
        m_Journal.completed.clear();
        GateOperation* gate = ZANTH_NEW(GateOperation, kMemTest)(m_Journal, -1);
        m_Made.push_back(gate);
        m_Manager->QueueOperation(gate);
        ASSERT_TRUE(PumpUntil([&] { return gate->entered.load(); })) << c.name;

        std::vector<JournalOperation*> operations;
        for (size_t i = 0; i < c.queued.size(); ++i)
        {
            operations.push_back(Make(tag + static_cast<int>(i), c.queued[i]));
            m_Manager->QueueOperation(operations.back());
        }
        for (const auto& [index, priority] : c.changes)
            operations[index]->SetPriority(priority);
        gate->open = true;
        // Each frame the game sets every priority again, as a script that assigns it in Update does.
        ASSERT_TRUE(PumpUntil([&] {
            for (JournalOperation* operation : operations)
                operation->SetPriority(operation->GetPriority());
            return !m_Manager->IsLoadingAnything();
        })) << c.name;

        std::vector<int> expected = {-1};
        for (int index : c.expectedOrder)
            expected.push_back(tag + index);
        EXPECT_EQ(expected, m_Journal.Executed()) << c.name;
        EXPECT_EQ(expected, m_Journal.completed) << c.name;
        tag += 100;
    }
}

// Stops the loading thread in the middle of its choice, the first time it asks this operation's
// priority, until the test lets it go on.
class ChoiceHoldingOperation : public JournalOperation
{
public:
    ChoiceHoldingOperation(OperationJournal& journal, int tag) : JournalOperation(journal, tag) {}
    int32_t GetPriority() const override
    {
        if (!m_Held.exchange(true))
        {
            choosing = true;
            testwait::Until([&] { return goOn.load(); });
        }
        return JournalOperation::GetPriority();
    }
    mutable std::atomic<bool> choosing{false};
    std::atomic<bool> goOn{false};

private:
    mutable std::atomic<bool> m_Held{false};
};

// Queued: first, held (where the choice stops), last, all at 0. While the thread's choice has read
// the first and stands at the held one, the game raises the first to 10 and then the last to 5: at
// no moment was the last above the first, so the first is taken first (by the tie, where the choice
// was made before both changes), then the last (5 over 0), then the held one. A choice that read
// the first before its change and the last after it would take the last first.
TEST_F(PreloadManagerTest, AChoiceUnderwaySeesEveryPriorityAsItStoodAtOneMoment)
{
    GateOperation* gate = ZANTH_NEW(GateOperation, kMemTest)(m_Journal, 0);
    m_Made.push_back(gate);
    m_Manager->QueueOperation(gate);
    ASSERT_TRUE(PumpUntil([&] { return gate->entered.load(); }));

    // The first waits in its Execute until both changes are made, so that the next choice comes
    // after them.
    GateOperation* first = ZANTH_NEW(GateOperation, kMemTest)(m_Journal, 1);
    m_Made.push_back(first);
    ChoiceHoldingOperation* held = ZANTH_NEW(ChoiceHoldingOperation, kMemTest)(m_Journal, 2);
    m_Made.push_back(held);
    JournalOperation* last = Make(3);
    m_Manager->QueueOperation(first);
    m_Manager->QueueOperation(held);
    m_Manager->QueueOperation(last);

    // The thread chooses once the gate opens; no UpdateLoading until the choice goes on, since the
    // choice holds the manager's lock.
    gate->open = true;
    ASSERT_TRUE(testwait::Until([&] { return held->choosing.load(); }));
    // The choice goes on once the game's change waits for it, or is made without waiting.
    const pid_t game = testwait::KernelThreadID();
    std::atomic<bool> changed{false};
    std::thread releaser([&] {
        testwait::Until([&] { return changed.load() || testwait::ThreadIsBlocked(game); });
        held->goOn = true;
    });
    first->SetPriority(10);
    last->SetPriority(5);
    changed = true;
    releaser.join();
    first->open = true;

    ASSERT_TRUE(PumpUntil([&] { return !m_Manager->IsLoadingAnything(); }));
    EXPECT_EQ((std::vector<int>{0, 1, 3, 2}), m_Journal.Executed());
    EXPECT_EQ(10, first->GetPriority());
    EXPECT_EQ(5, last->GetPriority());
}

TEST_F(PreloadManagerTest, AHeldActivationBlocksLaterCompletionsUntilForced)
{
    struct Case
    {
        const char* name;
        void (PreloadManager::*force)();
    };
    const Case cases[] = {
        {"synchronous completion", &PreloadManager::WaitForAllOperations},
        {"shutdown", &PreloadManager::StopLoadingThread},
    };
    for (const Case& c : cases)
    {
        m_Journal.completed.clear();
        JournalOperation* held = Make(1);
        held->allowActivation = false;
        m_Manager->QueueOperation(held);
        ASSERT_TRUE(PumpUntil([&] { return held->GetState() == AsyncOperation::kStateExecuted; })) << c.name;

        // Higher priority, taken and executed after the held one: it still waits behind it.
        JournalOperation* later = Make(2, 10);
        m_Manager->QueueOperation(later);
        ASSERT_TRUE(PumpUntil([&] { return later->GetState() == AsyncOperation::kStateExecuted; })) << c.name;
        Frames(20);
        EXPECT_FALSE(held->IsDone()) << c.name;
        EXPECT_FALSE(later->IsDone()) << c.name;
        EXPECT_TRUE(m_Journal.completed.empty()) << c.name;

        (m_Manager.get()->*c.force)();
        EXPECT_TRUE(held->IsDone()) << c.name;
        EXPECT_TRUE(later->IsDone()) << c.name;
        EXPECT_EQ((std::vector<int>{1, 2}), m_Journal.completed) << c.name;
        EXPECT_FALSE(m_Manager->IsLoadingAnything()) << c.name;
    }
}

TEST_F(PreloadManagerTest, AllowingActivationLetsTheHeldOperationCompleteOnALaterFrame)
{
    JournalOperation* held = Make(1);
    held->allowActivation = false;
    m_Manager->QueueOperation(held);
    ASSERT_TRUE(PumpUntil([&] { return held->GetState() == AsyncOperation::kStateExecuted; }));
    Frames(5);
    EXPECT_FALSE(held->IsDone());
    held->SetAllowSceneActivation(true);
    m_Manager->UpdateLoading();
    EXPECT_TRUE(held->IsDone());
}

TEST_F(PreloadManagerTest, AnOperationNeedingImmediateCompletionEmptiesTheQueueInOneUpdate)
{
    m_Manager->SetLoadingPriority(0);
    JournalOperation* held = Make(1);
    held->allowActivation = false;
    JournalOperation* plain = Make(2);
    JournalOperation* urgent = Make(3);
    urgent->needsImmediateCompletion = true;
    m_Manager->QueueOperation(held);
    m_Manager->QueueOperation(plain);
    m_Manager->QueueOperation(urgent);

    m_Manager->UpdateLoading();
    EXPECT_FALSE(m_Manager->IsLoadingAnything());
    EXPECT_TRUE(held->IsDone());
    EXPECT_TRUE(plain->IsDone());
    EXPECT_TRUE(urgent->IsDone());
    EXPECT_EQ((std::vector<int>{1, 2, 3}), m_Journal.completed);
    // The raised priority of the wait is given back.
    EXPECT_EQ(0, m_Manager->GetLoadingPriority());
}

TEST_F(PreloadManagerTest, StoppingWithNothingQueuedReturnsAndQueuingStartsTheThreadAgain)
{
    m_Manager->StopLoadingThread();
    EXPECT_FALSE(m_Manager->IsLoadingThreadRunning());

    for (int round = 0; round < 2; ++round)
    {
        JournalOperation* operation = Make(round);
        m_Manager->QueueOperation(operation);
        EXPECT_TRUE(m_Manager->IsLoadingAnything());
        // The thread starts at the first integration step that finds work, not at the queuing.
        EXPECT_FALSE(m_Manager->IsLoadingThreadRunning());
        m_Manager->UpdateLoading();
        EXPECT_TRUE(m_Manager->IsLoadingThreadRunning());
        ASSERT_TRUE(PumpUntil([&] { return operation->IsDone(); }));
        m_Manager->StopLoadingThread();
        EXPECT_FALSE(m_Manager->IsLoadingThreadRunning());
    }
    EXPECT_EQ((std::vector<int>{0, 1}), m_Journal.completed);
}

// A coroutine's callback and cleanup; the test's journal is the user data.
void RecordCallback(Object*, void* userData)
{
    static_cast<OperationJournal*>(userData)->callbacks.push_back(1);
}
void RecordCleanup(void* userData)
{
    static_cast<OperationJournal*>(userData)->cleanups.push_back(1);
}

TEST_F(PreloadManagerTest, AThreadThatMayNotContinueWaitsAndStopDropsWhatItNeverTook)
{
    JournalOperation* blocking = Make(1, 5);
    blocking->threadMayContinue = false;
    blocking->allowActivation = false;
    JournalOperation* behind = Make(2, 0);
    // Instance id 0: the callback is skipped, the cleanup runs.
    behind->SetCompletionCallback({&RecordCallback, &RecordCleanup, &m_Journal, 0});
    m_Manager->QueueOperation(blocking);
    m_Manager->QueueOperation(behind);

    ASSERT_TRUE(PumpUntil([&] { return blocking->GetState() == AsyncOperation::kStateExecuted; }));
    Frames(30);
    // The thread sleeps until the blocking operation is complete, so the one behind never ran.
    EXPECT_EQ((std::vector<int>{1}), m_Journal.Executed());
    EXPECT_EQ(AsyncOperation::kStateQueued, behind->GetState());

    m_Manager->StopLoadingThread();
    EXPECT_TRUE(blocking->IsDone());
    EXPECT_FALSE(behind->IsDone());
    EXPECT_EQ((std::vector<int>{1}), m_Journal.Executed());
    EXPECT_TRUE(m_Journal.callbacks.empty());
    EXPECT_EQ(1u, m_Journal.cleanups.size());
    EXPECT_EQ(1, behind->GetReferenceCount());
    EXPECT_FALSE(m_Manager->IsLoadingAnything());
}

TEST_F(PreloadManagerTest, AnOperationThatMayNotContinueReleasesTheThreadWhenItCompletes)
{
    JournalOperation* blocking = Make(1, 5);
    blocking->threadMayContinue = false;
    JournalOperation* behind = Make(2, 0);
    m_Manager->QueueOperation(blocking);
    m_Manager->QueueOperation(behind);
    ASSERT_TRUE(PumpUntil([&] { return behind->IsDone(); }));
    EXPECT_EQ((std::vector<int>{1, 2}), m_Journal.Executed());
    EXPECT_EQ((std::vector<int>{1, 2}), m_Journal.completed);
}

// The coroutine's callback, receiving the waiting behaviour.
std::vector<Object*> g_CallbackReceivers;
void RecordReceiver(Object* object, void* userData)
{
    g_CallbackReceivers.push_back(object);
    static_cast<OperationJournal*>(userData)->callbacks.push_back(1);
}

TEST_F(PreloadManagerTest, TheCompletionCallbackReachesALiveRunTimeObjectAndSkipsADestroyedOne)
{
    GameObject* waiter = CreateGameObjectWithComponents("Waiter", nullptr);
    GameObject* gone = CreateGameObjectWithComponents("Gone", nullptr);
    ASSERT_TRUE(waiter != nullptr && gone != nullptr);
    // Objects made at run time have negative ids.
    ASSERT_LT(waiter->GetInstanceID(), 0);
    const int32_t goneID = gone->GetInstanceID();
    DestroyObjectWithRules(gone, false);

    g_CallbackReceivers.clear();
    JournalOperation* live = Make(1);
    live->SetCompletionCallback({&RecordReceiver, &RecordCleanup, &m_Journal, waiter->GetInstanceID()});
    JournalOperation* dead = Make(2);
    dead->SetCompletionCallback({&RecordReceiver, &RecordCleanup, &m_Journal, goneID});
    m_Manager->QueueOperation(live);
    m_Manager->QueueOperation(dead);
    m_Manager->WaitForAllOperations();

    EXPECT_EQ((std::vector<Object*>{waiter}), g_CallbackReceivers);
    EXPECT_EQ(2u, m_Journal.cleanups.size());
    // The callback is cleared once it ran.
    EXPECT_EQ(nullptr, live->GetCompletionCallback().callback);
    DestroyObjectWithRules(waiter, false);
}

// Its slice lets Execute finish while the slice runs: the step that read state 0 before the slice
// must not complete it.
class SliceRacingOperation : public AsyncOperation
{
public:
    SliceRacingOperation() : AsyncOperation(kMemTest) {}
    void Execute() override
    {
        testwait::Until([&] { return release.load(); });
    }
    bool IntegrateSlice(int32_t) override
    {
        release = true;
        testwait::Until([&] { return GetState() == kStateExecuted; });
        ++slices;
        return true;
    }
    std::atomic<bool> release{false};
    int slices = 0;
};

TEST_F(PreloadManagerTest, AnOperationExecutedDuringItsSliceCompletesOnALaterStep)
{
    SliceRacingOperation* operation = ZANTH_NEW(SliceRacingOperation, kMemTest)();
    m_Made.push_back(operation);
    m_Manager->QueueOperation(operation);
    // Starts the thread; the thread takes the operation and waits in Execute.
    EXPECT_FALSE(m_Manager->StepIntegration(0, 1000));
    // The slices run only once the operation is taken.
    testwait::Until([&] {
        if (operation->slices != 0)
            return true;
        return m_Manager->StepIntegration(0, 1000);
    });
    ASSERT_EQ(1, operation->slices);
    EXPECT_EQ(AsyncOperation::kStateExecuted, operation->GetState());
    EXPECT_FALSE(operation->IsDone());
    EXPECT_TRUE(m_Manager->StepIntegration(0, 1000));
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(2, operation->slices);
}

TEST_F(PreloadManagerTest, OneUpdateCompletesEveryExecutedOperationWithinTheBudget)
{
    m_Manager->SetLoadingPriority(4);
    std::vector<JournalOperation*> operations = {Make(1), Make(2), Make(3)};
    for (JournalOperation* operation : operations)
        m_Manager->QueueOperation(operation);
    // Starts the thread and completes nothing: nothing was executed yet.
    EXPECT_FALSE(m_Manager->StepIntegration(0, 50));
    for (JournalOperation* operation : operations)
        ASSERT_TRUE(WaitForState(*operation, AsyncOperation::kStateExecuted));
    m_Manager->UpdateLoading();
    for (JournalOperation* operation : operations)
        EXPECT_TRUE(operation->IsDone());
}

TEST(PreloadManager, TheBudgetFollowsTheLoadingPriority)
{
    const std::pair<int32_t, int32_t> cases[] = {{0, 2}, {1, 4}, {2, 10}, {3, 4}, {4, 50}, {-1, 4}, {5, 4}, {100, 4}};
    for (const auto& [priority, budget] : cases)
        EXPECT_EQ(budget, PreloadManager::GetIntegrationBudgetMs(priority)) << priority;
}

TEST(PreloadManager, TheGlobalManagerIsMadeOnFirstUseWithTheDefaultPriority)
{
    EXPECT_EQ(nullptr, GetPreloadManagerIfExists());
    // Nothing to stop yet.
    ShutdownLoadingThread();
    PreloadManager& manager = GetPreloadManager();
    EXPECT_EQ(&manager, GetPreloadManagerIfExists());
    EXPECT_EQ(&manager, &GetPreloadManager());
    EXPECT_EQ(1, manager.GetLoadingPriority());
    EXPECT_FALSE(manager.IsLoadingAnything());
    DestroyPreloadManager();
    EXPECT_EQ(nullptr, GetPreloadManagerIfExists());
}

struct ManagerAsker
{
    std::atomic<bool>* go;
    PreloadManager* answer;
};

void* AskForTheManager(void* data)
{
    ManagerAsker& asker = *static_cast<ManagerAsker*>(data);
    while (!asker.go->load(std::memory_order_acquire))
    {
    }
    asker.answer = &GetPreloadManager();
    return nullptr;
}

// Background jobs queue operations: the first use may come from several threads at once.
TEST(PreloadManager, ThreadsAskingForTheFirstTimeAtOnceShareOneManager)
{
    constexpr int kAskers = 8;
    for (int round = 0; round < 50; ++round)
    {
        ASSERT_EQ(nullptr, GetPreloadManagerIfExists());
        std::atomic<bool> go{false};
        ManagerAsker askers[kAskers];
        Thread threads[kAskers];
        for (int i = 0; i < kAskers; ++i)
        {
            askers[i] = {&go, nullptr};
            ASSERT_TRUE(threads[i].Start(&AskForTheManager, &askers[i]));
        }
        go.store(true, std::memory_order_release);
        for (Thread& thread : threads)
            thread.StopAndJoin(false);
        for (const ManagerAsker& asker : askers)
            EXPECT_EQ(GetPreloadManagerIfExists(), asker.answer) << round;
        DestroyPreloadManager();
    }
}
} // namespace
