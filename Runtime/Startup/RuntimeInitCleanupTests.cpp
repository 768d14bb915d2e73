#include "Runtime/Startup/RuntimeInitCleanup.h"

#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// What the entries of a test did, in order; printed by the child for the parent to check.
std::string& RuntimeEntryTrace()
{
    static std::string trace;
    return trace;
}

void TraceInit(void* userData)
{
    RuntimeEntryTrace() += "i" + std::string(static_cast<const char*>(userData)) + " ";
}

void TraceCleanup(void* userData)
{
    RuntimeEntryTrace() += "c" + std::string(static_cast<const char*>(userData)) + " ";
}

void RegisterLateEntry(void* userData)
{
    TraceInit(userData);
    RegisterRuntimeInitCleanup(&TraceInit, &TraceCleanup, -1, const_cast<char*>("late"));
}

// Only the traced entries are counted: the foundation's own entries run in the same table.
TEST(RuntimeInitCleanup, InitsRunByAscendingOrderAndCleanupsInReverse)
{
    ChildProcessResult child = RunInChildProcess([] {
        RegisterRuntimeInitCleanup(&TraceInit, &TraceCleanup, 1, const_cast<char*>("1"));
        RegisterRuntimeInitCleanup(&TraceInit, &TraceCleanup, -1, const_cast<char*>("-1"));
        RegisterRuntimeInitCleanup(&TraceInit, &TraceCleanup, 0, const_cast<char*>("0"));
        ExecuteRuntimeInitializations();
        ExecuteRuntimeCleanups();
        printf("%s", RuntimeEntryTrace().c_str());
    });
    EXPECT_EQ("i-1 i0 i1 c1 c0 c-1 ", child.standardOutput);
}

TEST(RuntimeInitCleanup, SecondRunOnlyRunsEntriesAddedSinceAndCleanupIgnoresDone)
{
    ChildProcessResult child = RunInChildProcess([] {
        RegisterRuntimeInitCleanup(&TraceInit, &TraceCleanup, 0, const_cast<char*>("a"));
        ExecuteRuntimeInitializations();
        RegisterRuntimeInitCleanup(&TraceInit, &TraceCleanup, -1, const_cast<char*>("b"));
        RegisterRuntimeInitCleanup(nullptr, &TraceCleanup, 0, const_cast<char*>("cleanupOnly"));
        RegisterRuntimeInitCleanup(&TraceInit, nullptr, 0, const_cast<char*>("initOnly"));
        ExecuteRuntimeInitializations();
        ExecuteRuntimeInitializations();
        RuntimeEntryTrace() += "| ";
        ExecuteRuntimeCleanups();
        printf("%s", RuntimeEntryTrace().c_str());
    });
    // After the second sort "b" (order -1) comes first; "a", "cleanupOnly" and "initOnly" share
    // order 0 and keep no defined order among themselves, so only "b"'s cleanup has a fixed place.
    const std::string& out = child.standardOutput;
    ASSERT_EQ(0u, out.find("ia ib "));
    size_t bar = out.find("| ");
    ASSERT_NE(std::string::npos, bar);
    EXPECT_EQ("ia ib iinitOnly ", out.substr(0, bar));
    std::string cleanups = out.substr(bar + 2);
    EXPECT_NE(std::string::npos, cleanups.find("ca "));
    EXPECT_NE(std::string::npos, cleanups.find("ccleanupOnly "));
    EXPECT_EQ(cleanups.size() - 3, cleanups.rfind("cb "));
}

TEST(RuntimeInitCleanup, EntryRegisteredByAnInitRunsInTheSameWalk)
{
    ChildProcessResult child = RunInChildProcess([] {
        RegisterRuntimeInitCleanup(&RegisterLateEntry, nullptr, 1, const_cast<char*>("first"));
        ExecuteRuntimeInitializations();
        printf("%s", RuntimeEntryTrace().c_str());
    });
    EXPECT_EQ("ifirst ilate ", child.standardOutput);
}

TEST(RuntimeInitCleanup, EntryKeepsItsFieldsAndDoneTurnsOnAfterInit)
{
    ChildProcessResult child = RunInChildProcess([] {
        static char marker[] = "m";
        RegisterRuntimeInitCleanup(&TraceInit, &TraceCleanup, 7, marker);
        const RuntimeInitCleanupTable& table = GetRuntimeInitCleanupTable();
        const RuntimeInitCleanupEntry& last = table.entries[table.count - 1];
        printf("%d %d %d %d %d|", last.order, last.userData == marker, last.init == &TraceInit,
               last.cleanup == &TraceCleanup, last.done);
        ExecuteRuntimeInitializations();
        for (int i = 0; i < table.count; ++i)
        {
            if (table.entries[i].userData == marker)
                printf("%d", table.entries[i].done);
        }
    });
    EXPECT_EQ("7 1 1 1 0|1", child.standardOutput);
}

TEST(RuntimeInitCleanupDeathTest, FourHundredFirstRegistrationEndsTheProcessWithMinusOne)
{
    EXPECT_EXIT(
        {
            while (GetRuntimeInitCleanupTable().count < kMaxRuntimeInitCleanupEntries)
                RegisterRuntimeInitCleanup(nullptr, nullptr, 0, nullptr);
            fprintf(stderr, "%d entries registered\n", GetRuntimeInitCleanupTable().count);
            RegisterRuntimeInitCleanup(nullptr, nullptr, 0, nullptr);
            fprintf(stderr, "still running\n");
            exit(0);
        },
        testing::ExitedWithCode(255), "^400 entries registered\n$");
}
}
