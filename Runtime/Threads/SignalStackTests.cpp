#include "Runtime/Threads/SignalStack.h"

#include "Runtime/Threads/Thread.h"
#include "Tools/Testing/AnswerWait.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <pthread.h>
#include <sstream>
#include <string>
#include <thread>

namespace
{
stack_t SignalStackInPlace()
{
    stack_t current;
    memset(&current, 0, sizeof(current));
    sigaltstack(nullptr, &current);
    return current;
}

// The permissions of the mapping that holds the address, as /proc lists them ("rw-p"); empty when
// none does.
std::string MappingPermissions(uintptr_t address)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
    {
        std::istringstream fields(line);
        uintptr_t start = 0;
        uintptr_t end = 0;
        char dash = 0;
        std::string permissions;
        fields >> std::hex >> start >> dash >> end >> permissions;
        if (address >= start && address < end)
            return permissions;
    }
    return std::string();
}

uintptr_t LowestAddressOfThisThreadsStack()
{
    pthread_attr_t attributes;
    void* lowest = nullptr;
    size_t size = 0;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstack(&attributes, &lowest, &size);
    pthread_attr_destroy(&attributes);
    return reinterpret_cast<uintptr_t>(lowest);
}

struct SeenOnTheThread
{
    stack_t signalStack;
    bool ours = false;
    std::string guardPermissions;
    std::string stackPermissions;
    uintptr_t stackLowest = 0;
    uintptr_t here = 0;
};

void* LookAtTheSignalStack(void* data)
{
    SeenOnTheThread& seen = *static_cast<SeenOnTheThread*>(data);
    seen.signalStack = SignalStackInPlace();
    seen.ours = ThreadSignalStackIsInPlace();
    const uintptr_t bottom = reinterpret_cast<uintptr_t>(seen.signalStack.ss_sp);
    seen.guardPermissions = MappingPermissions(bottom - 1);
    seen.stackPermissions = MappingPermissions(bottom);
    seen.stackLowest = ThreadStackLowestAddress();
    int local = 0;
    seen.here = reinterpret_cast<uintptr_t>(&local);
    return nullptr;
}

// A `Thread` runs on a signal stack of the engine's from its start, with a page below it that
// nothing may touch: an overflow of the signal stack ends on it instead of writing over the heap.
TEST(SignalStack, AThreadRunsWithASignalStackOfItsOwnAboveAGuardPage)
{
    SeenOnTheThread seen;
    Thread thread;
    ASSERT_TRUE(thread.Start(&LookAtTheSignalStack, &seen));
    thread.StopAndJoin(false);
    EXPECT_TRUE(seen.ours);
    EXPECT_EQ(0, seen.signalStack.ss_flags & SS_DISABLE);
    EXPECT_EQ(kThreadSignalStackBytes, seen.signalStack.ss_size);
    EXPECT_EQ("---p", seen.guardPermissions);
    EXPECT_EQ('r', seen.stackPermissions.empty() ? ' ' : seen.stackPermissions[0]);
    EXPECT_NE(0u, seen.stackLowest);
    EXPECT_LT(seen.stackLowest, seen.here);
}

// The engine's signal stack goes back in place after another took its place (the runtime's, when it
// attaches a thread); taken down, it leaves one another put in place, and its own is disabled.
TEST(SignalStack, ItIsPutBackAfterAnotherAndTakenDownOnlyWhereItIsTheOneInPlace)
{
    std::thread([] {
        static char foreignRoom[64 * 1024];
        stack_t foreign;
        memset(&foreign, 0, sizeof(foreign));
        foreign.ss_sp = foreignRoom;
        foreign.ss_size = sizeof(foreignRoom);

        ASSERT_TRUE(InstallThreadSignalStack());
        EXPECT_TRUE(ThreadSignalStackIsInPlace());
        ASSERT_EQ(0, sigaltstack(&foreign, nullptr));
        EXPECT_FALSE(ThreadSignalStackIsInPlace());
        RestoreThreadSignalStack();
        EXPECT_TRUE(ThreadSignalStackIsInPlace());

        ASSERT_EQ(0, sigaltstack(&foreign, nullptr));
        ReleaseThreadSignalStack();
        EXPECT_FALSE(HasThreadSignalStack());
        EXPECT_EQ(static_cast<void*>(foreignRoom), SignalStackInPlace().ss_sp);
        EXPECT_EQ(0, SignalStackInPlace().ss_flags & SS_DISABLE);

        ASSERT_TRUE(InstallThreadSignalStack());
        EXPECT_TRUE(ThreadSignalStackIsInPlace());
        ReleaseThreadSignalStack();
        EXPECT_NE(0, SignalStackInPlace().ss_flags & SS_DISABLE);
        // Once released, nothing is put back.
        RestoreThreadSignalStack();
        EXPECT_NE(0, SignalStackInPlace().ss_flags & SS_DISABLE);
    }).join();
}

// An overflow faults at most kThreadStackOverflowReach below the stack's lowest address, or in its
// lowest page; an address past either end is no overflow, and a thread whose bounds were never
// noted has none.
TEST(SignalStack, AnOverflowLiesWithinTheReachBelowTheStackOrInItsLowestPage)
{
    std::thread([] {
        const uintptr_t lowest = LowestAddressOfThisThreadsStack();
        EXPECT_FALSE(IsThreadStackOverflowAddress(lowest - 1));
        EXPECT_EQ(0u, ThreadStackLowestAddress());
        ASSERT_TRUE(InstallThreadSignalStack());
        ASSERT_EQ(lowest, ThreadStackLowestAddress());
        const struct
        {
            uintptr_t address;
            bool overflow;
        } cases[] = {
            {lowest - kThreadStackOverflowReach - 1, false},
            {lowest - kThreadStackOverflowReach, true},
            {lowest - 1, true},
            {lowest + 4095, true},
            {lowest + 4096, false},
        };
        for (const auto& c : cases)
            EXPECT_EQ(c.overflow, IsThreadStackOverflowAddress(c.address)) << std::hex << lowest - c.address;
        ReleaseThreadSignalStack();
    }).join();
}

struct NamedThread
{
    const char* name;
    std::string kernelName;
};

void* ReadOwnKernelName(void* data)
{
    NamedThread& named = *static_cast<NamedThread*>(data);
    std::ifstream comm("/proc/thread-self/comm");
    std::getline(comm, named.kernelName);
    return nullptr;
}

// /proc, top, a debugger and a core name each engine thread by its `Thread` name, cut to the
// kernel's 15 bytes; a thread without a name keeps the program's.
TEST(Thread, TheKernelNamesTheThreadByItsNameCutToFifteenBytes)
{
    std::string program;
    std::getline(std::ifstream("/proc/self/comm"), program);
    const struct
    {
        const char* name;
        std::string expected;
    } cases[] = {
        {"SoundKit Mixer", "SoundKit Mixer"},
        {"Fifteen bytes!!", "Fifteen bytes!!"},
        {"Sixteen bytes!!!", "Sixteen bytes!!"},
        {"Twenty bytes of name", "Twenty bytes of"},
        {"", program},
        {nullptr, program},
    };
    for (const auto& c : cases)
    {
        NamedThread named = {c.name, std::string()};
        Thread thread;
        thread.SetName(c.name);
        ASSERT_TRUE(thread.Start(&ReadOwnKernelName, &named));
        thread.StopAndJoin(false);
        EXPECT_EQ(c.expected, named.kernelName) << (c.name != nullptr ? c.name : "(null)");
    }
}
} // namespace
