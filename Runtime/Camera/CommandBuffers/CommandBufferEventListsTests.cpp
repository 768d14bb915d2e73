// The command-buffer event lists: references per entry, removal of every occurrence, clearing that
// destroys the buffers nobody else holds, the copy that hands the source fresh buffers, and events
// outside the lists, which change nothing and are reported.
#include "Runtime/Camera/CommandBuffers/CommandBufferEventLists.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// A buffer that counts its destruction.
class CountedBuffer : public RenderingCommandBuffer
{
public:
    static CountedBuffer* Make(const char* name, int* destroyed)
    {
        CountedBuffer* buffer = ZANTH_NEW(CountedBuffer, kMemTest)(destroyed);
        buffer->SetName(name);
        return buffer;
    }
    explicit CountedBuffer(int* destroyed) : RenderingCommandBuffer(kMemTest), m_Destroyed(destroyed) {}
    ~CountedBuffer() override { ++*m_Destroyed; }

private:
    int* m_Destroyed;
};

std::vector<RenderingCommandBuffer*> Entries(const CommandBufferEventLists& lists, int event)
{
    const CommandBufferEventLists::List* list = lists.GetList(event);
    return list != nullptr ? std::vector<RenderingCommandBuffer*>(list->begin(), list->end())
                           : std::vector<RenderingCommandBuffer*>();
}

class CommandBufferEventListsTest : public testing::Test
{
protected:
    void SetUp() override { m_Lists.Init(kCameraCommandBufferEventCount); }
    CommandBufferEventLists m_Lists;
    int m_Destroyed = 0;
};

TEST_F(CommandBufferEventListsTest, AddingTwiceAndRemovingOnceReleasesBothReferences)
{
    CountedBuffer* a = CountedBuffer::Make("a", &m_Destroyed);
    CountedBuffer* b = CountedBuffer::Make("b", &m_Destroyed);
    m_Lists.Add(3, a);
    m_Lists.Add(3, b);
    m_Lists.Add(3, a);
    m_Lists.Add(4, a);
    EXPECT_EQ(4, a->GetRefCount()) << "one reference an entry, and the creator's";
    EXPECT_EQ((std::vector<RenderingCommandBuffer*>{a, b, a}), Entries(m_Lists, 3));

    m_Lists.Remove(3, a);

    EXPECT_EQ((std::vector<RenderingCommandBuffer*>{b}), Entries(m_Lists, 3));
    EXPECT_EQ((std::vector<RenderingCommandBuffer*>{a}), Entries(m_Lists, 4)) << "other events keep theirs";
    EXPECT_EQ(2, a->GetRefCount());
    EXPECT_EQ(0, m_Destroyed);

    m_Lists.Remove(3, a);
    m_Lists.Remove(5, b);
    m_Lists.Remove(3, nullptr);
    EXPECT_EQ((std::vector<RenderingCommandBuffer*>{b}), Entries(m_Lists, 3)) << "what is not listed changes nothing";
    EXPECT_EQ(2, b->GetRefCount());
    a->Release();
    b->Release();
    m_Lists.Destroy();
    EXPECT_EQ(2, m_Destroyed);
}

TEST_F(CommandBufferEventListsTest, ClearingDestroysTheBuffersOnlyTheListsHeld)
{
    CountedBuffer* listed = CountedBuffer::Make("listed", &m_Destroyed);
    CountedBuffer* scripted = CountedBuffer::Make("scripted", &m_Destroyed);
    m_Lists.Add(0, listed);
    m_Lists.Add(22, listed);
    m_Lists.Add(22, scripted);
    listed->Release(); // the creator lets go; the lists hold the rest

    m_Lists.ClearAll();

    EXPECT_EQ(1, m_Destroyed);
    EXPECT_EQ(1, scripted->GetRefCount()) << "the script's reference keeps its buffer";
    EXPECT_EQ(kCameraCommandBufferEventCount, m_Lists.GetCount()) << "the lists stay";
    EXPECT_TRUE(Entries(m_Lists, 22).empty());
    m_Lists.Add(22, scripted);
    m_Lists.ClearEvent(22);
    EXPECT_EQ(1, scripted->GetRefCount());
    scripted->Release();
    EXPECT_EQ(2, m_Destroyed);
}

TEST_F(CommandBufferEventListsTest, ACopyTakesOverTheBuffersAndTheSourceGetsCopiesInTheSameOrder)
{
    CommandBufferEventLists source;
    source.Init(kLightCommandBufferEventCount);
    CountedBuffer* first = CountedBuffer::Make("first", &m_Destroyed);
    CountedBuffer* second = CountedBuffer::Make("second", &m_Destroyed);
    source.Add(1, first);
    source.Add(1, second);
    source.Add(3, first);
    first->SetGlobalFloat(7, 0.5f);

    CommandBufferEventLists copy;
    copy.CopyFrom(source);

    EXPECT_EQ(kLightCommandBufferEventCount, copy.GetCount());
    EXPECT_EQ((std::vector<RenderingCommandBuffer*>{first, second}), Entries(copy, 1));
    EXPECT_EQ((std::vector<RenderingCommandBuffer*>{first}), Entries(copy, 3));
    EXPECT_EQ(3, first->GetRefCount()) << "no reference count changes";
    EXPECT_EQ(2, second->GetRefCount());
    const std::vector<RenderingCommandBuffer*> fresh = Entries(source, 1);
    ASSERT_EQ(2u, fresh.size());
    EXPECT_NE(first, fresh[0]);
    EXPECT_NE(second, fresh[1]);
    EXPECT_STREQ("first", fresh[0]->GetName().c_str());
    EXPECT_STREQ("second", fresh[1]->GetName().c_str());
    EXPECT_EQ(1, fresh[0]->GetRefCount());
    // The lights left with the old record keep what the scripts had recorded.
    ASSERT_EQ(first->GetSizeInBytes(), fresh[0]->GetSizeInBytes());
    EXPECT_NE(0u, fresh[0]->GetSizeInBytes());
    EXPECT_EQ(0, memcmp(first->GetStreamData(), fresh[0]->GetStreamData(), first->GetSizeInBytes()));
    EXPECT_TRUE(fresh[0]->HasGlobalState());
    ASSERT_EQ(1u, Entries(source, 3).size());
    EXPECT_NE(fresh[0], Entries(source, 3)[0]) << "each entry gets its own copy";

    source.Destroy();
    copy.Destroy();
    first->Release();
    second->Release();
    EXPECT_EQ(2, m_Destroyed);
}

// Emptiness is kept as a count, so that copying and freeing lists without buffers reads none of
// them: it must follow every change, and a destroy with entries must still release them.
TEST_F(CommandBufferEventListsTest, EmptinessFollowsEveryChangeAndDestroyingReleasesWhatIsListed)
{
    CountedBuffer* a = CountedBuffer::Make("a", &m_Destroyed);
    CountedBuffer* b = CountedBuffer::Make("b", &m_Destroyed);
    EXPECT_TRUE(m_Lists.IsEmpty());
    struct Step
    {
        const char* what;
        void (*change)(CommandBufferEventLists&, RenderingCommandBuffer*, RenderingCommandBuffer*);
        bool empty;
    };
    const Step steps[] = {
        {"two entries of a", [](CommandBufferEventLists& l, RenderingCommandBuffer* x, RenderingCommandBuffer*) {
             l.Add(2, x);
             l.Add(2, x);
         }, false},
        {"an event outside adds nothing", [](CommandBufferEventLists& l, RenderingCommandBuffer*, RenderingCommandBuffer* y) {
             l.Add(99, y);
         }, false},
        {"both entries of a removed", [](CommandBufferEventLists& l, RenderingCommandBuffer* x, RenderingCommandBuffer*) {
             l.Remove(2, x);
         }, true},
        {"b on two events", [](CommandBufferEventLists& l, RenderingCommandBuffer*, RenderingCommandBuffer* y) {
             l.Add(0, y);
             l.Add(5, y);
         }, false},
        {"one event cleared", [](CommandBufferEventLists& l, RenderingCommandBuffer*, RenderingCommandBuffer*) {
             l.ClearEvent(0);
         }, false},
        {"the other cleared", [](CommandBufferEventLists& l, RenderingCommandBuffer*, RenderingCommandBuffer*) {
             l.ClearEvent(5);
         }, true},
    };
    LogCapture log;
    for (const Step& step : steps)
    {
        step.change(m_Lists, a, b);
        EXPECT_EQ(step.empty, m_Lists.IsEmpty()) << step.what;
    }

    m_Lists.Add(7, a);
    CommandBufferEventLists copy;
    copy.CopyFrom(m_Lists);
    EXPECT_FALSE(copy.IsEmpty());
    EXPECT_FALSE(m_Lists.IsEmpty()) << "the source holds its fresh copies";
    copy.Destroy();
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(1, a->GetRefCount()) << "the destroyed copy released its entry";
    m_Lists.Destroy();
    EXPECT_EQ(0, m_Destroyed);
    a->Release();
    b->Release();
    EXPECT_EQ(2, m_Destroyed) << "b's entries were released by the clears";
}

TEST_F(CommandBufferEventListsTest, AnEventOutsideTheListsChangesNothingAndIsReported)
{
    CountedBuffer* buffer = CountedBuffer::Make("b", &m_Destroyed);
    m_Lists.Add(0, buffer);
    m_Lists.Add(22, buffer);
    for (int event : {23, -1, 100, static_cast<int>(0x80000000u)})
    {
        LogCapture log;
        m_Lists.Add(event, buffer);
        m_Lists.Remove(event, buffer);
        m_Lists.ClearEvent(event);
        const std::string expected = "Invalid command buffer event " + std::to_string(event);
        EXPECT_EQ(3, log.Count(expected)) << event;
        for (const CapturedLogEntry& entry : log.Entries())
            EXPECT_EQ(1u, entry.mode & 1u) << "an error";
        EXPECT_EQ(3, buffer->GetRefCount()) << "no reference taken or released for event " << event;
        EXPECT_EQ(1u, Entries(m_Lists, 0).size());
        EXPECT_EQ(1u, Entries(m_Lists, 22).size());
        EXPECT_EQ(nullptr, m_Lists.GetList(event));
    }
    m_Lists.Destroy();
    EXPECT_EQ(1, buffer->GetRefCount());
    buffer->Release();
    EXPECT_EQ(1, m_Destroyed);
}

// A set of one event holds buffers at that event like any other; once destroyed the set has no
// events, and a buffer added then is refused and reported.
TEST_F(CommandBufferEventListsTest, ASetOfOneEventHoldsItsBufferAndADestroyedSetHasNoEvents)
{
    CountedBuffer* buffer = CountedBuffer::Make("b", &m_Destroyed);
    CommandBufferEventLists single;
    single.Init(1);
    single.Add(0, buffer);
    EXPECT_EQ(1u, Entries(single, 0).size());
    EXPECT_EQ(2, buffer->GetRefCount());
    single.Destroy();
    EXPECT_EQ(0, single.GetCount());
    EXPECT_EQ(1, buffer->GetRefCount());
    {
        LogCapture log;
        single.Add(0, buffer);
        EXPECT_EQ(1, log.Count("Invalid command buffer event 0"));
    }
    EXPECT_EQ(1, buffer->GetRefCount()) << "no reference taken by the destroyed set";
    EXPECT_EQ(nullptr, single.GetList(0));
    buffer->Release();
    EXPECT_EQ(1, m_Destroyed);
}
} // namespace
