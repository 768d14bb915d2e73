// The event queue on a real worker: blocks close when full, flagged, grouped apart, timed out
// (not while paused) and stopped; closed blocks are saved to the archive and offered to the
// listener only while the queue runs. Also the scheduler's order and its start and stop.

#include "Runtime/Web/Services/Cloud/CloudEventQueue.h"
#include "Runtime/Web/Services/Cloud/CloudJobScheduler.h"
#include "Runtime/Web/Services/Testing/CloudTestSupport.h"
#include "Tools/Testing/AnswerWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <dirent.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
using namespace cloudtest;

struct OfferedBlock
{
    std::string name;
    std::string groupKey;
    std::vector<std::string> texts;
};

// Records what the queue offers and takes nothing, so every closed block waits in the archive.
class RecordingBlockListener : public CloudBlockListener
{
public:
    void OnBlockSaved(EventDataBlock& block) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        saved.push_back(block.name);
    }
    void OnBlockReady(EventDataBlock& block) override
    {
        OfferedBlock offered{block.name, block.groupKey, {}};
        for (size_t i = 0; i < block.events.Size(); ++i)
            offered.texts.push_back(block.events.At(i)->text);
        std::lock_guard<std::mutex> lock(mutex);
        ready.push_back(offered);
    }
    std::vector<OfferedBlock> Ready()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return ready;
    }
    std::mutex mutex;
    std::vector<std::string> saved;
    std::vector<OfferedBlock> ready;
};

class CloudEventQueueTest : public CloudTest
{
protected:
    void SetUp() override
    {
        CloudTest::SetUp();
        m_Archive = m_Folder / "ArchivedEvents";
        ASSERT_EQ(0, mkdir(m_Archive.c_str(), 0755));
        ASSERT_EQ(1, m_Scheduler.Start());
        ASSERT_EQ(1, m_Queue.Initialize(m_Archive, &m_Scheduler));
        m_Queue.SetListener(&m_Listener);
    }
    void TearDown() override
    {
        m_Queue.Shutdown();
        m_Scheduler.Stop();
        CloudTest::TearDown();
    }
    void Queue(const std::string& text, int32_t flags = 0, int32_t kind = 0, const std::string& extra = "")
    {
        QueuedCloudEvent* event = QueuedCloudEvent::Create(text, flags, kind, extra);
        EXPECT_EQ(1, m_Queue.QueueEvent(event));
        event->Release();
    }
    std::string StoredEvents(const std::string& name) { return filetest::ReadFileForTest(m_Archive + "/" + name + "/e"); }

    std::string m_Archive;
    CloudJobScheduler m_Scheduler;
    CloudEventQueue m_Queue;
    RecordingBlockListener m_Listener;
};

TEST_F(CloudEventQueueTest, TheThirdEventClosesABlockOfThree)
{
    ASSERT_EQ(1, m_Queue.Start("{\"h\":1}", 3, 1000));
    for (const char* text : {"a", "b", "c", "d"})
        Queue(text);
    WaitForWorker(m_Scheduler);
    const std::vector<OfferedBlock> ready = m_Listener.Ready();
    ASSERT_EQ(1u, ready.size());
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), ready[0].texts);
    EXPECT_EQ("a\nb\nc\n", StoredEvents(ready[0].name));
    EXPECT_EQ("{\"h\":1}", filetest::ReadFileForTest(m_Archive + "/" + ready[0].name + "/s"));
    EXPECT_NE(CloudEventQueue::kNoOpenBlock, m_Queue.GetOpenSlot());
}

TEST_F(CloudEventQueueTest, ALimitOfZeroClosesEveryEventsBlock)
{
    ASSERT_EQ(1, m_Queue.Start("{}", 0, 1000));
    Queue("a");
    Queue("b");
    WaitForWorker(m_Scheduler);
    ASSERT_EQ(2u, m_Listener.Ready().size());
}

TEST_F(CloudEventQueueTest, FlagsCloseOrSaveTheBlockAtOnce)
{
    ASSERT_EQ(1, m_Queue.Start("{}", 100, 1000));
    Queue("saved", kCloudEventFlagSave);
    WaitForWorker(m_Scheduler);
    ASSERT_EQ(1u, m_Listener.saved.size());
    EXPECT_EQ("(2)saved\n", StoredEvents(m_Listener.saved[0]));
    EXPECT_TRUE(m_Listener.Ready().empty());
    Queue("closing", kCloudEventFlagClose);
    WaitForWorker(m_Scheduler);
    const std::vector<OfferedBlock> ready = m_Listener.Ready();
    ASSERT_EQ(1u, ready.size());
    EXPECT_EQ(m_Listener.saved[0], ready[0].name);
    EXPECT_EQ("(2)saved\n(1)closing\n", StoredEvents(ready[0].name));
}

TEST_F(CloudEventQueueTest, GroupedEventsTravelApartFromOrdinaryOnes)
{
    ASSERT_EQ(1, m_Queue.Start("{}", 100, 1000));
    Queue("plain1");
    Queue("plain2");
    Queue("grouped1", 0, kCloudEventKindGrouped);
    Queue("grouped2", 0, kCloudEventKindGrouped);
    Queue("alone1", 0, kCloudEventKindAlone, "http://127.0.0.1/one");
    Queue("alone2", 0, kCloudEventKindAlone, "http://127.0.0.1/two");
    Queue("plain3");
    m_Queue.Flush();
    WaitForWorker(m_Scheduler);
    const std::vector<OfferedBlock> ready = m_Listener.Ready();
    ASSERT_EQ(5u, ready.size());
    EXPECT_EQ("", ready[0].groupKey);
    EXPECT_EQ((std::vector<std::string>{"plain1", "plain2"}), ready[0].texts);
    EXPECT_EQ("2", ready[1].groupKey);
    EXPECT_EQ((std::vector<std::string>{"grouped1", "grouped2"}), ready[1].texts);
    EXPECT_EQ("3|http://127.0.0.1/one", ready[2].groupKey);
    EXPECT_EQ((std::vector<std::string>{"alone1"}), ready[2].texts);
    EXPECT_EQ("3|http://127.0.0.1/two", ready[3].groupKey);
    EXPECT_EQ("", ready[4].groupKey);
    EXPECT_EQ((std::vector<std::string>{"plain3"}), ready[4].texts);
    EXPECT_EQ("2", filetest::ReadFileForTest(m_Archive + "/" + ready[1].name + "/g"));
}

TEST_F(CloudEventQueueTest, TheTimeOutCountsFromTheFirstFrameThatSawTheBlockButNotWhilePaused)
{
    SetClock(1000);
    ASSERT_EQ(1, m_Queue.Start("{}", 100, 5));
    Queue("waiting");
    WaitForWorker(m_Scheduler);
    AdvanceClock(50);
    m_Queue.Tick();
    AdvanceClock(4);
    m_Queue.Tick();
    WaitForWorker(m_Scheduler);
    EXPECT_TRUE(m_Listener.Ready().empty());
    AdvanceClock(1);
    m_Queue.Tick();
    WaitForWorker(m_Scheduler);
    std::vector<OfferedBlock> ready = m_Listener.Ready();
    ASSERT_EQ(1u, ready.size());
    EXPECT_EQ((std::vector<std::string>{"waiting"}), ready[0].texts);

    Queue("paused");
    WaitForWorker(m_Scheduler);
    m_Queue.Tick();
    ASSERT_EQ(1, m_Queue.Pause(false));
    AdvanceClock(100);
    m_Queue.Tick();
    WaitForWorker(m_Scheduler);
    EXPECT_EQ(1u, m_Listener.Ready().size());
    // Pausing with the flag closes the open block.
    ASSERT_EQ(1, m_Queue.Start("{}", 100, 5));
    ASSERT_EQ(1, m_Queue.Pause(true));
    WaitForWorker(m_Scheduler);
    ready = m_Listener.Ready();
    ASSERT_EQ(2u, ready.size());
    EXPECT_EQ((std::vector<std::string>{"paused"}), ready[1].texts);
}

TEST_F(CloudEventQueueTest, StartWhileRunningChangesNothing)
{
    ASSERT_EQ(1, m_Queue.Start("{\"first\":1}", 2, 1000));
    ASSERT_EQ(1, m_Queue.Start("{\"second\":2}", 1, 1000));
    Queue("a");
    WaitForWorker(m_Scheduler);
    EXPECT_TRUE(m_Listener.Ready().empty());
    Queue("b");
    WaitForWorker(m_Scheduler);
    const std::vector<OfferedBlock> ready = m_Listener.Ready();
    ASSERT_EQ(1u, ready.size());
    EXPECT_EQ("{\"first\":1}", filetest::ReadFileForTest(m_Archive + "/" + ready[0].name + "/s"));
}

TEST_F(CloudEventQueueTest, AfterStopPostedEventsAreSavedButNotOffered)
{
    ASSERT_EQ(1, m_Queue.Start("{}", 100, 1000));
    // The worker is held up, so the events are still posted when the queue stops.
    std::atomic<bool> release{false};
    m_Scheduler.PostJob(
        [](void* flag) {
            testwait::Until([&] { return static_cast<std::atomic<bool>*>(flag)->load(); });
        },
        &release);
    Queue("one");
    Queue("two");
    Queue("three");
    ASSERT_EQ(1, m_Queue.Stop());
    QueuedCloudEvent* refused = QueuedCloudEvent::Create("refused", 0);
    EXPECT_EQ(0, m_Queue.QueueEvent(refused));
    EXPECT_EQ(1, refused->refCount.load());
    refused->Release();
    release = true;
    WaitForWorker(m_Scheduler);
    EXPECT_TRUE(m_Listener.Ready().empty());
    DIR* folder = opendir(m_Archive.c_str());
    ASSERT_NE(nullptr, folder);
    std::vector<std::string> names;
    while (const dirent* entry = readdir(folder))
    {
        if (entry->d_name[0] != '.')
            names.push_back(entry->d_name);
    }
    closedir(folder);
    ASSERT_EQ(1u, names.size());
    EXPECT_EQ("one\ntwo\nthree\n", StoredEvents(names[0]));
}

TEST(CloudJobSchedulerTest, JobsRunInPostingOrderOneAtATimeAndStartAndStopPairUp)
{
    CloudJobScheduler scheduler;
    EXPECT_EQ(0, scheduler.Stop());
    ASSERT_EQ(1, scheduler.Start());
    JobWorkerPool* pool = scheduler.GetPool();
    EXPECT_EQ(0, scheduler.Start());
    EXPECT_EQ(pool, scheduler.GetPool());
    EXPECT_EQ(1u, pool->GetThreadCount());
    EXPECT_STREQ("CloudJobScheduler", pool->GetPoolName());
    EXPECT_STREQ("Worker Thread", pool->GetThreadName());

    struct Record
    {
        std::atomic<int> running{0};
        std::atomic<int> overlaps{0};
        std::mutex mutex;
        std::vector<int> order;
    } record;
    struct Job
    {
        Record* record;
        int index;
    };
    std::vector<Job> jobs;
    for (int i = 0; i < 200; ++i)
        jobs.push_back(Job{&record, i});
    for (Job& job : jobs)
    {
        scheduler.PostJob(
            [](void* data) {
                Job* job = static_cast<Job*>(data);
                if (job->record->running.fetch_add(1) != 0)
                    ++job->record->overlaps;
                {
                    std::lock_guard<std::mutex> lock(job->record->mutex);
                    job->record->order.push_back(job->index);
                }
                job->record->running.fetch_sub(1);
            },
            &job);
    }
    WaitForWorker(scheduler);
    EXPECT_EQ(0, record.overlaps.load());
    ASSERT_EQ(200u, record.order.size());
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(i, record.order[i]);
    EXPECT_EQ(1, scheduler.Stop());
    EXPECT_EQ(nullptr, scheduler.GetPool());
    EXPECT_EQ(0, scheduler.Stop());
}
} // namespace
