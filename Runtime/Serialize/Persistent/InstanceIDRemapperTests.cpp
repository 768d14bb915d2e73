#include "Runtime/Serialize/Persistent/InstanceIDRemapper.h"

#include "Runtime/Serialize/Persistent/Testing/SerializedFileTestSupport.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

namespace
{
using SerializedFileTestSupport::QuietConsole;
using SerializedFileTestSupport::g_TestItemClassRecord;

// The largest even 32-bit value, the last id the remapper may hand out, written out.
const int32_t kRemapperTestLargestEvenID = 2147483646;

bool RemapperLogHasError(const LogCapture& capture)
{
    for (const CapturedLogEntry& entry : capture.Entries())
    {
        if ((entry.mode & kLogModeError) != 0)
            return true;
    }
    return false;
}

void ExpectRemapperUnknownID(const InstanceIdRemapper& remapper, int32_t instanceID)
{
    SerializedObjectKey key(7, 7);
    EXPECT_FALSE(remapper.InstanceIDToLocalID(instanceID, key)) << instanceID;
    EXPECT_EQ(SerializedObjectKey(-1, 0), key) << instanceID;
}

void ExpectRemapperMapsBothWays(InstanceIdRemapper& remapper, const SerializedObjectKey& key, int32_t instanceID)
{
    EXPECT_EQ(instanceID, remapper.GetOrCreateInstanceID(key));
    SerializedObjectKey found;
    ASSERT_TRUE(remapper.InstanceIDToLocalID(instanceID, found)) << instanceID;
    EXPECT_EQ(key, found) << instanceID;
}

// Records insertions in order, to show the order CollectLoadedInstanceIDs visits entries in.
struct RemapperInsertionRecorder
{
    std::vector<int32_t> inserted;
    void insert(int32_t instanceID) { inserted.push_back(instanceID); }
};
}

// Keys equal only when both halves are: pairs sharing one half are told apart in either order.
TEST(InstanceIdRemapperTests, KeysOrderByFileIndexThenSignedLocalID)
{
    struct Case
    {
        SerializedObjectKey a;
        SerializedObjectKey b;
        bool aBeforeB;
        bool equal;
    };
    const Case cases[] = {
        {{-1, 100}, {0, -100}, true, false},
        {{0, 100}, {1, -100}, true, false},
        {{1, -5}, {1, 5}, true, false},
        {{1, 5}, {1, -5}, false, false},
        {{1, std::numeric_limits<int64_t>::min()}, {1, std::numeric_limits<int64_t>::max()}, true, false},
        {{2, 0}, {2, 0}, false, true},
        {{3, 0}, {-1, 0}, false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.aBeforeB, c.a < c.b) << c.a.serializedFileIndex << "," << c.a.localID;
        EXPECT_EQ(c.equal, c.a == c.b) << c.a.serializedFileIndex << "," << c.a.localID;
        EXPECT_EQ(c.equal, c.b == c.a) << c.a.serializedFileIndex << "," << c.a.localID;
        EXPECT_EQ(!c.equal, c.a != c.b) << c.a.serializedFileIndex << "," << c.a.localID;
    }
}

TEST(InstanceIdRemapperTests, CounterHandsOutEvenIdsAndAnswersKnownKeysAgain)
{
    InstanceIdRemapper remapper;
    EXPECT_EQ(2, remapper.GetOrCreateInstanceID({0, 1}));
    EXPECT_EQ(4, remapper.GetOrCreateInstanceID({0, 2}));
    EXPECT_EQ(6, remapper.GetOrCreateInstanceID({1, 1}));
    EXPECT_EQ(4, remapper.GetOrCreateInstanceID({0, 2}));
    EXPECT_EQ(6, remapper.GetIDCounter());
    EXPECT_EQ(3u, remapper.GetMappingCount());

    ExpectRemapperMapsBothWays(remapper, {0, 1}, 2);
    ExpectRemapperMapsBothWays(remapper, {0, 2}, 4);
    ExpectRemapperMapsBothWays(remapper, {1, 1}, 6);
    ExpectRemapperUnknownID(remapper, 8);
    ExpectRemapperUnknownID(remapper, -2);
}

TEST(InstanceIdRemapperTests, KeyOfNoFileYieldsZeroAndChangesNothing)
{
    LogCapture capture;
    InstanceIdRemapper remapper;
    EXPECT_EQ(0, remapper.GetOrCreateInstanceID({-1, 5}));
    EXPECT_EQ(0, remapper.GetOrCreateInstanceID({-1, 0}));
    EXPECT_EQ(0, remapper.GetIDCounter());
    EXPECT_EQ(0u, remapper.GetMappingCount());
    ExpectRemapperUnknownID(remapper, 0);
    EXPECT_TRUE(capture.Entries().empty());
    EXPECT_EQ(2, remapper.GetOrCreateInstanceID({0, 5}));
}

TEST(InstanceIdRemapperTests, RemoveFileEntriesDropsOnlyThatFileInLocalIDOrder)
{
    InstanceIdRemapper remapper;
    ASSERT_EQ(2, remapper.GetOrCreateInstanceID({1, 5}));
    ASSERT_EQ(4, remapper.GetOrCreateInstanceID({1, -5}));
    ASSERT_EQ(6, remapper.GetOrCreateInstanceID({0, 7}));
    ASSERT_EQ(8, remapper.GetOrCreateInstanceID({2, -7}));

    dynamic_array<int32_t> removed(kMemTempAlloc);
    removed.push_back(99);
    remapper.RemoveFileEntries(1, removed);
    ASSERT_EQ(3u, removed.size());
    EXPECT_EQ(99, removed[0]);
    EXPECT_EQ(4, removed[1]);
    EXPECT_EQ(2, removed[2]);

    ExpectRemapperUnknownID(remapper, 2);
    ExpectRemapperUnknownID(remapper, 4);
    ExpectRemapperMapsBothWays(remapper, {0, 7}, 6);
    ExpectRemapperMapsBothWays(remapper, {2, -7}, 8);
    EXPECT_EQ(2u, remapper.GetMappingCount());
    // Ids are never reused: the removed keys get fresh ones.
    EXPECT_EQ(10, remapper.GetOrCreateInstanceID({1, 5}));
}

// Reserving room is invisible: it maps nothing, and a remapper emptied by removing its only file and
// reserved again for the next one keeps answering and handing out ids as before.
TEST(InstanceIdRemapperTests, ReserveMapsNothingAndEmptiedRemapperKeepsWorking)
{
    InstanceIdRemapper remapper;
    remapper.Reserve(-1, 10);
    remapper.Reserve(3, 0);
    remapper.Reserve(3, 1000);
    EXPECT_EQ(0u, remapper.GetMappingCount());
    EXPECT_EQ(0, remapper.GetIDCounter());
    dynamic_array<int32_t> removed(kMemTempAlloc);
    remapper.RemoveFileEntries(3, removed);
    EXPECT_TRUE(removed.empty());

    remapper.Reserve(3, 1000);
    for (int64_t localID = 1; localID <= 1000; ++localID)
        ASSERT_EQ(static_cast<int32_t>(2 * localID), remapper.GetOrCreateInstanceID({3, localID}));
    remapper.RemoveFileEntries(3, removed);
    ASSERT_EQ(1000u, removed.size());
    EXPECT_EQ(0u, remapper.GetMappingCount());
    ExpectRemapperUnknownID(remapper, 2);
    ExpectRemapperUnknownID(remapper, 2000);

    remapper.Reserve(4, 2);
    EXPECT_EQ(2002, remapper.GetOrCreateInstanceID({4, 1}));
    EXPECT_EQ(2004, remapper.GetOrCreateInstanceID({3, 1}));
    EXPECT_EQ(2002, remapper.GetOrCreateInstanceID({4, 1}));
    ExpectRemapperMapsBothWays(remapper, {4, 1}, 2002);
    ExpectRemapperMapsBothWays(remapper, {3, 1}, 2004);
    ExpectRemapperUnknownID(remapper, 2);
    EXPECT_EQ(2u, remapper.GetMappingCount());
}

TEST(InstanceIdRemapperTests, RemoveFileEntriesOfFileWithoutEntriesAppendsNothing)
{
    InstanceIdRemapper remapper;
    ASSERT_EQ(2, remapper.GetOrCreateInstanceID({0, 1}));
    dynamic_array<int32_t> removed(kMemTempAlloc);
    remapper.RemoveFileEntries(3, removed);
    remapper.RemoveFileEntries(-1, removed);
    EXPECT_TRUE(removed.empty());
    ExpectRemapperMapsBothWays(remapper, {0, 1}, 2);
}

TEST(InstanceIdRemapperTests, WindowComputesIdsOfItsFileWithoutStoringThem)
{
    const int32_t scene = 3;
    InstanceIdRemapper remapper;
    int32_t first = -1;
    int32_t last = -1;
    ASSERT_TRUE(remapper.PreallocateIDs(10, scene, first, last));
    EXPECT_EQ(2, first);
    EXPECT_EQ(22, last);
    EXPECT_EQ(22, remapper.GetIDCounter());

    EXPECT_EQ(8, remapper.GetOrCreateInstanceID({scene, 3}));
    EXPECT_EQ(2, remapper.GetOrCreateInstanceID({scene, 0}));
    EXPECT_EQ(22, remapper.GetOrCreateInstanceID({scene, 10}));
    EXPECT_EQ(0u, remapper.GetMappingCount());
    EXPECT_EQ(22, remapper.GetIDCounter());

    SerializedObjectKey key;
    ASSERT_TRUE(remapper.InstanceIDToLocalID(8, key));
    EXPECT_EQ(SerializedObjectKey(scene, 3), key);
    ASSERT_TRUE(remapper.InstanceIDToLocalID(22, key));
    EXPECT_EQ(SerializedObjectKey(scene, 10), key);

    // Another file's key takes the counter, which stands past the window.
    EXPECT_EQ(24, remapper.GetOrCreateInstanceID({4, 3}));

    struct Case
    {
        int32_t instanceID;
        bool inWindow;
    };
    const Case cases[] = {{0, false}, {1, false}, {2, true}, {8, true}, {22, true}, {23, false}, {24, false}, {-2, false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.inWindow, remapper.IsPreallocatedID(c.instanceID)) << c.instanceID;
}

TEST(InstanceIdRemapperTests, ClosedWindowForgetsItsIdsAndKeepsTheCounter)
{
    InstanceIdRemapper remapper;
    int32_t first = 0;
    int32_t last = 0;
    ASSERT_TRUE(remapper.PreallocateIDs(10, 3, first, last));
    remapper.ClearPreallocatedIDs();

    ExpectRemapperUnknownID(remapper, 8);
    EXPECT_FALSE(remapper.IsPreallocatedID(8));
    EXPECT_FALSE(remapper.IsPreallocatedID(0));
    EXPECT_EQ(-1, remapper.GetPreallocatedFileIndex());
    EXPECT_EQ(0, remapper.GetPreallocatedFirstID());
    EXPECT_EQ(0, remapper.GetPreallocatedLastID());
    EXPECT_EQ(24, remapper.GetOrCreateInstanceID({3, 3}));
}

TEST(InstanceIdRemapperTests, NewWindowReplacesTheOldOne)
{
    InstanceIdRemapper remapper;
    int32_t first = 0;
    int32_t last = 0;
    ASSERT_TRUE(remapper.PreallocateIDs(10, 3, first, last));
    ASSERT_TRUE(remapper.PreallocateIDs(4, 5, first, last));
    EXPECT_EQ(24, first);
    EXPECT_EQ(32, last);
    EXPECT_FALSE(remapper.IsPreallocatedID(8));
    EXPECT_EQ(28, remapper.GetOrCreateInstanceID({5, 2}));
    // The first window's file is an ordinary file again.
    EXPECT_EQ(34, remapper.GetOrCreateInstanceID({3, 3}));
}

TEST(InstanceIdRemapperTests, LocalIDsOfWindowFileOutsideTheWindowTakeDistinctCounterIds)
{
    const int32_t scene = 3;
    InstanceIdRemapper remapper;
    int32_t first = 0;
    int32_t last = 0;
    ASSERT_TRUE(remapper.PreallocateIDs(10, scene, first, last));

    // Without the range check these would be 24 (first + 2 * 11, the counter's next id), 0 and a
    // wrapped negative id.
    const SerializedObjectKey beyond(scene, 11);
    const SerializedObjectKey negative(scene, -1);
    const SerializedObjectKey huge(scene, int64_t(1) << 40);
    EXPECT_EQ(24, remapper.GetOrCreateInstanceID(beyond));
    EXPECT_EQ(26, remapper.GetOrCreateInstanceID(negative));
    EXPECT_EQ(28, remapper.GetOrCreateInstanceID(huge));
    EXPECT_EQ(30, remapper.GetOrCreateInstanceID({4, 0}));
    EXPECT_EQ(4u, remapper.GetMappingCount());
    ExpectRemapperMapsBothWays(remapper, beyond, 24);
    ExpectRemapperMapsBothWays(remapper, negative, 26);
    ExpectRemapperMapsBothWays(remapper, huge, 28);

    remapper.ClearPreallocatedIDs();
    ExpectRemapperMapsBothWays(remapper, beyond, 24);
}

TEST(InstanceIdRemapperTests, PreallocateRefusesWindowsOutsideTheIdSpace)
{
    struct Case
    {
        int64_t highestLocalID;
        int32_t fileIndex;
    };
    // On a new remapper the largest window that fits is (2147483646 - 2) / 2 local ids past 0.
    const Case refused[] = {
        {-1, 3},
        {std::numeric_limits<int64_t>::min(), 3},
        {1073741823, 3},
        {int64_t(1) << 32, 3},
        {std::numeric_limits<int64_t>::max(), 3},
        {0, -1},
        {0, -4},
    };
    for (const Case& c : refused)
    {
        QuietConsole quiet;
        LogCapture capture;
        InstanceIdRemapper remapper;
        ASSERT_EQ(2, remapper.GetOrCreateInstanceID({0, 0}));
        int32_t first = 5;
        int32_t last = 5;
        EXPECT_FALSE(remapper.PreallocateIDs(c.highestLocalID, c.fileIndex, first, last)) << c.highestLocalID;
        EXPECT_EQ(0, first);
        EXPECT_EQ(0, last);
        EXPECT_EQ(2, remapper.GetIDCounter());
        EXPECT_EQ(-1, remapper.GetPreallocatedFileIndex());
        EXPECT_TRUE(RemapperLogHasError(capture)) << c.highestLocalID;
        EXPECT_EQ(4, remapper.GetOrCreateInstanceID({c.fileIndex < 0 ? 0 : c.fileIndex, 1}));
    }
}

TEST(InstanceIdRemapperTests, LargestWindowEndsOnLargestEvenIdAndLeavesNoneToHandOut)
{
    QuietConsole quiet;
    LogCapture capture;
    InstanceIdRemapper remapper;
    int32_t first = 0;
    int32_t last = 0;
    ASSERT_TRUE(remapper.PreallocateIDs(1073741822, 3, first, last));
    EXPECT_EQ(2, first);
    EXPECT_EQ(kRemapperTestLargestEvenID, last);
    EXPECT_EQ(kRemapperTestLargestEvenID, remapper.GetOrCreateInstanceID({3, 1073741822}));
    EXPECT_TRUE(capture.Entries().empty());

    EXPECT_EQ(0, remapper.GetOrCreateInstanceID({4, 0}));
    EXPECT_TRUE(RemapperLogHasError(capture));
    EXPECT_EQ(0u, remapper.GetMappingCount());
    int32_t nextFirst = 0;
    int32_t nextLast = 0;
    EXPECT_FALSE(remapper.PreallocateIDs(0, 4, nextFirst, nextLast));
}

TEST(InstanceIdRemapperTests, ExhaustedCounterRefusesNewKeysAndStillAnswersKnownOnes)
{
    InstanceIdRemapper remapper;
    int32_t first = 0;
    int32_t last = 0;
    // Leaves the counter at 2147483644, one id short of the largest even value.
    ASSERT_TRUE(remapper.PreallocateIDs(1073741821, 3, first, last));
    ASSERT_EQ(2147483644, last);
    remapper.ClearPreallocatedIDs();

    QuietConsole quiet;
    LogCapture capture;
    EXPECT_EQ(kRemapperTestLargestEvenID, remapper.GetOrCreateInstanceID({0, 1}));
    EXPECT_TRUE(capture.Entries().empty());
    EXPECT_EQ(0, remapper.GetOrCreateInstanceID({0, 2}));
    EXPECT_EQ(0, remapper.GetOrCreateInstanceID({1, 2}));
    EXPECT_TRUE(RemapperLogHasError(capture));
    EXPECT_EQ(kRemapperTestLargestEvenID, remapper.GetIDCounter());
    ExpectRemapperMapsBothWays(remapper, {0, 1}, kRemapperTestLargestEvenID);
    EXPECT_EQ(1u, remapper.GetMappingCount());
}

TEST(InstanceIdRemapperTests, RefusedKeysLogAnErrorAndStoreNothing)
{
    const SerializedObjectKey refused[] = {
        {-2, 0},
        {std::numeric_limits<int32_t>::min(), 1},
        {0, std::numeric_limits<int64_t>::min()},
        {0, std::numeric_limits<int64_t>::min() + 1},
    };
    for (const SerializedObjectKey& key : refused)
    {
        QuietConsole quiet;
        LogCapture capture;
        InstanceIdRemapper remapper;
        EXPECT_EQ(0, remapper.GetOrCreateInstanceID(key)) << key.serializedFileIndex << "," << key.localID;
        EXPECT_TRUE(RemapperLogHasError(capture));
        EXPECT_EQ(0, remapper.GetIDCounter());
        EXPECT_EQ(0u, remapper.GetMappingCount());
    }

    // Extreme local ids that are no reserved value are ordinary keys.
    InstanceIdRemapper remapper;
    ExpectRemapperMapsBothWays(remapper, {0, std::numeric_limits<int64_t>::max()}, 2);
    ExpectRemapperMapsBothWays(remapper, {0, std::numeric_limits<int64_t>::min() + 2}, 4);
    ExpectRemapperMapsBothWays(remapper, {std::numeric_limits<int32_t>::max(), -1}, 6);
}

TEST(InstanceIdRemapperTests, RemoveInstanceIDForgetsBothDirectionsAndIgnoresUnknownIds)
{
    InstanceIdRemapper remapper;
    ASSERT_EQ(2, remapper.GetOrCreateInstanceID({0, 1}));
    ASSERT_EQ(4, remapper.GetOrCreateInstanceID({0, 2}));

    for (int32_t unknown : {0, -1, 6, 3, -12, std::numeric_limits<int32_t>::min()})
        remapper.RemoveInstanceID(unknown);
    EXPECT_EQ(2u, remapper.GetMappingCount());
    EXPECT_EQ(4, remapper.GetIDCounter());

    remapper.RemoveInstanceID(2);
    ExpectRemapperUnknownID(remapper, 2);
    ExpectRemapperMapsBothWays(remapper, {0, 2}, 4);
    EXPECT_EQ(6, remapper.GetOrCreateInstanceID({0, 1}));

    // A file whose entries were all removed one by one has nothing left to remove.
    remapper.RemoveInstanceID(4);
    remapper.RemoveInstanceID(6);
    dynamic_array<int32_t> removed(kMemTempAlloc);
    remapper.RemoveFileEntries(0, removed);
    EXPECT_TRUE(removed.empty());
    EXPECT_EQ(0u, remapper.GetMappingCount());
}

TEST(InstanceIdRemapperTests, SetInstanceIDMappingDropsTheOldMappingsOfIdAndKey)
{
    InstanceIdRemapper remapper;
    const SerializedObjectKey k(0, 2);
    const SerializedObjectKey oldKeyOf40(1, 9);
    ASSERT_EQ(2, remapper.GetOrCreateInstanceID({0, 1}));
    ASSERT_EQ(4, remapper.GetOrCreateInstanceID(k));
    ASSERT_TRUE(remapper.SetInstanceIDMapping(40, oldKeyOf40));
    ExpectRemapperMapsBothWays(remapper, oldKeyOf40, 40);

    ASSERT_TRUE(remapper.SetInstanceIDMapping(40, k));
    ExpectRemapperMapsBothWays(remapper, k, 40);
    ExpectRemapperUnknownID(remapper, 4);
    EXPECT_EQ(2u, remapper.GetMappingCount());
    EXPECT_EQ(4, remapper.GetIDCounter());
    // The old key of 40 has no entry left: asking for it makes a new one.
    EXPECT_EQ(6, remapper.GetOrCreateInstanceID(oldKeyOf40));
    ExpectRemapperMapsBothWays(remapper, {0, 1}, 2);

    // Mapping a pair that is already mapped to each other changes nothing.
    ASSERT_TRUE(remapper.SetInstanceIDMapping(40, k));
    ExpectRemapperMapsBothWays(remapper, k, 40);
    EXPECT_EQ(3u, remapper.GetMappingCount());
}

TEST(InstanceIdRemapperTests, SetInstanceIDMappingRefusesIdsAndKeysThatCannotBeStored)
{
    struct Case
    {
        int32_t instanceID;
        SerializedObjectKey key;
    };
    const Case refused[] = {
        {0, {0, 1}},
        {-1, {0, 1}},
        {10, {-1, 1}},
        {10, {-3, 1}},
        {10, {0, std::numeric_limits<int64_t>::min()}},
    };
    for (const Case& c : refused)
    {
        QuietConsole quiet;
        LogCapture capture;
        InstanceIdRemapper remapper;
        ASSERT_EQ(2, remapper.GetOrCreateInstanceID({0, 1}));
        EXPECT_FALSE(remapper.SetInstanceIDMapping(c.instanceID, c.key)) << c.instanceID;
        EXPECT_TRUE(RemapperLogHasError(capture));
        ExpectRemapperMapsBothWays(remapper, {0, 1}, 2);
        EXPECT_EQ(1u, remapper.GetMappingCount());
    }
}

TEST(InstanceIdRemapperTests, CollectLoadedInstanceIDsListsObjectsInMemoryInLocalIDOrder)
{
    const int32_t file = 1;
    InstanceIdRemapper remapper;
    ASSERT_EQ(2, remapper.GetOrCreateInstanceID({file, 30}));
    ASSERT_EQ(4, remapper.GetOrCreateInstanceID({file, 10}));
    ASSERT_EQ(6, remapper.GetOrCreateInstanceID({file, 20}));
    ASSERT_EQ(8, remapper.GetOrCreateInstanceID({file + 1, 1}));
    // Ids no other test program object uses.
    ASSERT_TRUE(remapper.SetInstanceIDMapping(900002, {file, 40}));
    ASSERT_TRUE(remapper.SetInstanceIDMapping(900004, {file, 5}));
    ASSERT_TRUE(remapper.SetInstanceIDMapping(900006, {file + 1, 2}));

    std::vector<Object*> objects;
    for (int32_t instanceID : {900002, 900004, 900006})
    {
        Object* object = Object::CreateByFactory(&g_TestItemClassRecord, instanceID, kMemBaseObject, kCreateAndRegister);
        ASSERT_NE(nullptr, object);
        objects.push_back(object);
    }

    RemapperInsertionRecorder recorder;
    remapper.CollectLoadedInstanceIDs(file, recorder);
    EXPECT_EQ((std::vector<int32_t>{900004, 900002}), recorder.inserted);

    std::set<int32_t> loaded = {77};
    remapper.CollectLoadedInstanceIDs(file + 1, loaded);
    EXPECT_EQ((std::set<int32_t>{77, 900006}), loaded);

    // Window ids are not entries, even while the window is open.
    int32_t first = 0;
    int32_t last = 0;
    ASSERT_TRUE(remapper.PreallocateIDs(3, 5, first, last));
    RemapperInsertionRecorder windowFile;
    remapper.CollectLoadedInstanceIDs(5, windowFile);
    EXPECT_TRUE(windowFile.inserted.empty());

    for (Object* object : objects)
        DestroyObjectNow(object);
    RemapperInsertionRecorder afterDestruction;
    remapper.CollectLoadedInstanceIDs(file, afterDestruction);
    EXPECT_TRUE(afterDestruction.inserted.empty());
}

namespace
{
struct RemapperCollectorThreadData
{
    const InstanceIdRemapper* remapper = nullptr;
    int32_t fileIndex = 0;
    std::atomic<bool> finished{false};
    std::atomic<pid_t> kernelThread{0};
    RemapperInsertionRecorder recorder;
};

void* CollectLoadedOnRemapperThread(void* userData)
{
    RemapperCollectorThreadData& data = *static_cast<RemapperCollectorThreadData*>(userData);
    data.kernelThread = testwait::KernelThreadID();
    data.remapper->CollectLoadedInstanceIDs(data.fileIndex, data.recorder);
    data.finished.store(true);
    return nullptr;
}
}

TEST(InstanceIdRemapperTests, CollectLoadedInstanceIDsOffTheMainThreadWaitsForTheObjectMutex)
{
    InstanceIdRemapper remapper;
    ASSERT_TRUE(remapper.SetInstanceIDMapping(900012, {6, 2}));
    ASSERT_TRUE(remapper.SetInstanceIDMapping(900014, {6, 1}));
    ASSERT_TRUE(remapper.SetInstanceIDMapping(900016, {6, 3}));
    std::vector<Object*> objects;
    for (int32_t instanceID : {900012, 900014})
    {
        Object* object = Object::CreateByFactory(&g_TestItemClassRecord, instanceID, kMemBaseObject, kCreateAndRegister);
        ASSERT_NE(nullptr, object);
        objects.push_back(object);
    }

    RemapperCollectorThreadData data;
    data.remapper = &remapper;
    data.fileIndex = 6;
    Thread thread;
    LockObjectMutex();
    ASSERT_TRUE(thread.Start(&CollectLoadedOnRemapperThread, &data));
    // Asleep on the mutex, or done: a thread that read the table without the mutex ends instead.
    ASSERT_TRUE(testwait::Until([&] { return data.kernelThread.load() != 0; }));
    testwait::Until([&] { return data.finished.load() || testwait::ThreadIsBlocked(data.kernelThread.load()); });
    const bool finishedWhileLocked = data.finished.load();
    UnlockObjectMutex();
    thread.StopAndJoin(false);

    EXPECT_FALSE(finishedWhileLocked);
    EXPECT_TRUE(data.finished.load());
    EXPECT_EQ((std::vector<int32_t>{900014, 900012}), data.recorder.inserted);
    for (Object* object : objects)
        DestroyObjectNow(object);
}
