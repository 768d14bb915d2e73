#include "Runtime/Allocator/MemoryManager.h"

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/DualThreadAllocator.h"
#include "Runtime/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Threads/Primitives/ThreadSanitizer.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include "Tools/Testing/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Allocated during static initialisation, before the test program activates the manager.
bool g_ManagerWasActiveAtStaticInit = true;
void* g_BlockFromBeforeActivation = nullptr;
void* g_TempBlockFromBeforeActivation = nullptr;
[[maybe_unused]] const bool g_StaticInitAllocationsMade = [] {
    g_ManagerWasActiveAtStaticInit = GetMemoryManager().IsActive();
    g_BlockFromBeforeActivation = MallocWithLabel(200, 16, kMemDefault, 0, "static", 1);
    g_TempBlockFromBeforeActivation = MallocWithLabel(64, 16, kMemTempAlloc, 0, "static", 2);
    return true;
}();

void RunOnEngineThread(size_t tempAllocatorSize, const std::function<void()>& body)
{
    std::thread thread([&] {
        GetMemoryManager().ThreadInitialize(tempAllocatorSize);
        body();
        GetMemoryManager().ThreadCleanup();
    });
    thread.join();
}

bool IsAligned(const void* p, size_t alignment)
{
    return reinterpret_cast<uintptr_t>(p) % alignment == 0;
}

#if ZANTH_SYSTEM_ALLOCATOR
constexpr bool kSystemAllocatorServesEveryLabel = true;
#define SKIP_WITH_SYSTEM_ALLOCATOR() GTEST_SKIP() << "every label is served by the system allocator in this build"
#else
constexpr bool kSystemAllocatorServesEveryLabel = false;
#define SKIP_WITH_SYSTEM_ALLOCATOR() (void)0
#endif
// The thread sanitizer's runtime brings every form of the global new of its own, which take the
// link's place of the engine's: the engine's forms are not what a program of that build calls.
#if ZANTH_THREAD_SANITIZER
#define SKIP_WHERE_THE_SANITIZER_SERVES_GLOBAL_NEW() \
    GTEST_SKIP() << "the thread sanitizer's runtime serves the global new"
#else
#define SKIP_WHERE_THE_SANITIZER_SERVES_GLOBAL_NEW() (void)0
#endif
}

TEST(MemoryManager, ZeroSizeRequestsGiveDistinctUsableBlocks)
{
    SKIP_WHERE_THE_SANITIZER_SERVES_GLOBAL_NEW();
    char* first = new char[0];
    char* second = static_cast<char*>(operator new(0));
    void* third = MallocWithLabel(0, 16, kMemDefault, 0, __FILE__, __LINE__);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_NE(static_cast<void*>(first), static_cast<void*>(second));
    memset(first, 1, 4);
    memset(second, 2, 4);
    EXPECT_EQ(first[3], 1);
    delete[] first;
    operator delete(second);
    FreeWithLabel(third, kMemDefault);
}

// Small blocks come back from a heap's front cache without touching its pools, and large ones from
// blocks of their own: each is counted, a freed one too, and the temporary allocators are not.
TEST(MemoryManager, MainThreadHeapBlocksAreCountedWhereverTheyComeFrom)
{
    SKIP_WITH_SYSTEM_ALLOCATOR();
    MemoryManager& manager = GetMemoryManager();
    const struct
    {
        MemoryLabel label;
        size_t size;
        uint64_t counted;
    } cases[] = {
        {kMemDefault, 32, 1}, {kMemDefault, 32, 1}, {kMemTexture, 4 << 20, 1}, {kMemTempAlloc, 32, 0},
        {kMemTempJobAlloc, 32, 0},
    };
    for (const auto& c : cases)
    {
        const uint64_t before = manager.GetMainThreadHeapAllocationsMade();
        void* block = MallocWithLabel(c.size, 16, c.label, 0, __FILE__, __LINE__);
        ASSERT_NE(block, nullptr);
        FreeWithLabel(block, c.label);
        EXPECT_EQ(before + c.counted, manager.GetMainThreadHeapAllocationsMade()) << c.size;
    }
}

TEST(MemoryManager, AlignmentIsRoundedUpToSixteenAndHonouredForEveryLabel)
{
    const MemoryLabel labels[] = {kMemTempAlloc, kMemTempJobAlloc, kMemDefault, kMemNewDelete, kMemThread,
                                  kMemTexture, kMemFile, kMemTypeTree, kMemProfiler};
    const size_t alignments[] = {1, 4, 8, 16, 32, 64, 128};
    EXPECT_EQ(AlignmentForAllocator(1), 16u);
    EXPECT_EQ(AlignmentForAllocator(16), 16u);
    EXPECT_EQ(AlignmentForAllocator(17), 32u);
    EXPECT_EQ(AlignmentForAllocator(64), 64u);
    for (MemoryLabel label : labels)
    {
        std::vector<void*> blocks;
        for (size_t alignment : alignments)
        {
            void* p = MallocWithLabel(24, alignment, label, 0, __FILE__, __LINE__);
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(IsAligned(p, alignment < 16 ? 16 : alignment))
                << "label " << ToIndex(label) << " alignment " << alignment;
            blocks.push_back(p);
        }
        // Temporary blocks are freed in reverse order of allocation.
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
            FreeWithLabel(*it, label);
    }
}

TEST(MemoryManager, RequestsPastTheSizeLimitAreRefusedWithTheOverflowMessage)
{
    QuietConsole silence;
    // The request plus 64 KiB of headroom and the alignment must fit the host's size type.
    const size_t largestAccepted = SIZE_MAX - (15 + 0x10001);
    struct Case
    {
        size_t size;
        uint32_t options;
        bool overflows;
        uint32_t mode;
    } cases[] = {
        {SIZE_MAX - 0xFFFF, 0, true, 0x11},
        {SIZE_MAX - 0xFFFF, 1, true, 0x200},
        {largestAccepted + 1, 1, true, 0x200},
        {largestAccepted, 1, false, 0},
    };
    for (const Case& c : cases)
    {
        LogCapture capture;
        EXPECT_EQ(MallocWithLabel(c.size, 16, kMemDefault, c.options, __FILE__, __LINE__), nullptr);
        std::vector<CapturedLogEntry> entries = capture.Entries();
        if (c.overflows)
        {
            ASSERT_EQ(entries.size(), 1u) << c.size;
            EXPECT_EQ(entries[0].message, "Overflow in memory allocator.");
            EXPECT_EQ(entries[0].mode, c.mode);
        }
        else
        {
            EXPECT_EQ(capture.Count("Overflow in memory allocator."), 0) << c.size;
        }
    }

    LogCapture capture;
    void* block = MallocWithLabel(16, 16, kMemDefault, 0, __FILE__, __LINE__);
    EXPECT_EQ(ReallocWithLabel(block, SIZE_MAX - 0xFFFF, 16, kMemDefault, 0, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(CallocWithLabel(SIZE_MAX / 2, 3, 16, kMemDefault, 0, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(capture.Count("Overflow in memory allocator."), 2);
    FreeWithLabel(block, kMemDefault);
}

// The blocks exist once per process: each run frees them in a child, which starts from them as
// the program's start left them.
TEST(MemoryManager, BlocksFromBeforeActivationAreFreedWithAnyLabel)
{
    EXPECT_FALSE(g_ManagerWasActiveAtStaticInit);
    ASSERT_TRUE(GetMemoryManager().IsActive());
    ASSERT_NE(g_BlockFromBeforeActivation, nullptr);
    ASSERT_NE(g_TempBlockFromBeforeActivation, nullptr);
#if !ZANTH_SYSTEM_ALLOCATOR
    EXPECT_FALSE(GetMemoryManager().GetAllocatorForLabel(kMemFile)->Contains(g_BlockFromBeforeActivation));
#endif
    const ChildProcessResult child = RunInChildProcess([] {
        FreeWithLabel(g_BlockFromBeforeActivation, kMemFile);
        FreeWithLabel(g_TempBlockFromBeforeActivation, kMemNewDelete);
        printf("freed");
    });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(0, child.exitStatus) << child.standardError;
    EXPECT_EQ("freed", child.standardOutput) << child.standardError;
}

TEST(MemoryManager, AllocatorListAndLabelMapMatchTheDefaultSetUp)
{
    SKIP_WITH_SYSTEM_ALLOCATOR();
    MemoryManager& manager = GetMemoryManager();
    const char* expectedList[] = {"ALLOC_DEFAULT",  "ALLOC_TEMP_JOB", "ALLOC_GFX",        "ALLOC_CACHEOBJECTS",
                                  "ALLOC_TYPETREE", "ALLOC_PROFILER", "ALLOC_TEMP_THREAD"};
    ASSERT_EQ(manager.GetAllocatorCount(), 7);
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_STREQ(manager.GetAllocatorName(i), expectedList[i]);
        EXPECT_EQ(manager.GetAllocatorIndex(manager.GetAllocator(i)), i);
    }
    EXPECT_STREQ(manager.GetAllocatorName(7), "Custom");
    EXPECT_STREQ(manager.GetAllocatorName(99), "Custom");
    EXPECT_EQ(manager.GetAllocatorIndex(nullptr), 7);

    struct LabelRoute
    {
        MemoryLabel label;
        const char* allocator;
    } routes[] = {
        {kMemTempLabels, "ALLOC_DEFAULT"}, {kMemTempAlloc, "ALLOC_TEMP_THREAD"}, {kMemTempJobAlloc, "ALLOC_TEMP_JOB"},
        {kMemTempOverflow, "ALLOC_DEFAULT"}, {kMemDefault, "ALLOC_DEFAULT"}, {kMemNewDelete, "ALLOC_DEFAULT"},
        {kMemThread, "ALLOC_DEFAULT_THREAD"}, {kMemDynamicGeometry, "ALLOC_GFX"}, {kMemVertexData, "ALLOC_GFX"},
        {kMemImmediateGeometry, "ALLOC_GFX"}, {kMemGeometry, "ALLOC_GFX"}, {kMemBatchedGeometry, "ALLOC_GFX"},
        {kMemParticles, "ALLOC_DEFAULT"}, {kMemTexture, "ALLOC_GFX"}, {kMemTextureCache, "ALLOC_CACHEOBJECTS"},
        {kMemGfxDevice, "ALLOC_DEFAULT"}, {kMemGfxThread, "ALLOC_GFX_THREAD"}, {kMemSerialization, "ALLOC_CACHEOBJECTS"},
        {kMemFile, "ALLOC_CACHEOBJECTS"}, {kMemProfiler, "ALLOC_PROFILER"}, {kMemMemoryProfiler, "ALLOC_PROFILER"},
        {kMemMemoryProfilerString, "ALLOC_PROFILER"}, {kMemString, "ALLOC_DEFAULT"}, {kMemTypeTree, "ALLOC_TYPETREE"},
        {kMemAssetReference, "ALLOC_DEFAULT"},
    };
    for (const LabelRoute& route : routes)
        EXPECT_STREQ(manager.GetAllocatorForLabel(route.label)->GetName(), route.allocator)
            << "label " << ToIndex(route.label);
}

// Only the main thread's first initialisation makes the default allocators: a later one, as a
// second start-up step would make, keeps every label on the allocator it had and the main thread's
// stack as it was, so that blocks made before it are still owned and freed where they came from.
TEST(MemoryManager, LaterMainThreadInitializationKeepsTheAllocatorsAndTheStack)
{
    SKIP_WITH_SYSTEM_ALLOCATOR();
    MemoryManager& manager = GetMemoryManager();
    const MemoryLabel labels[] = {kMemDefault, kMemTempAlloc, kMemTempJobAlloc, kMemThread, kMemGeometry,
                                  kMemFile, kMemTypeTree, kMemProfiler};
    std::vector<BaseAllocator*> before;
    for (MemoryLabel label : labels)
        before.push_back(manager.GetAllocatorForLabel(label));
    void* block = MallocWithLabel(300, 16, kMemDefault, 0, __FILE__, __LINE__);
    void* temp = MallocWithLabel(64, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
    const size_t stackBytes = manager.GetAllocatorForLabel(kMemTempAlloc)->GetAllocatedMemorySize();

    manager.ThreadInitialize(2 * 1024 * 1024);

    EXPECT_EQ(manager.GetAllocatorCount(), 7);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(manager.GetAllocatorForLabel(labels[i]), before[i]) << "label " << ToIndex(labels[i]);
    EXPECT_EQ(manager.GetTempAllocatorSize(), 1024u * 1024u);
    EXPECT_EQ(manager.GetAllocatorForLabel(kMemTempAlloc)->GetAllocatedMemorySize(), stackBytes);
    EXPECT_TRUE(manager.GetAllocatorForLabel(kMemDefault)->Contains(block));
    EXPECT_TRUE(manager.GetAllocatorForLabel(kMemTempAlloc)->Contains(temp));
    FreeWithLabel(temp, kMemTempAlloc);
    FreeWithLabel(block, kMemDefault);
}

TEST(MemoryManager, LabelNamesComeFromTheTableAndCustomAboveIt)
{
    struct Row
    {
        int32_t label;
        const char* name;
    } rows[] = {{0, "TempLabels"}, {1, "TempAlloc"}, {8, "NewDelete"}, {12, "Manager"}, {54, "File"},
                {66, "String"},    {72, "PoolAlloc"}, {109, "ZanthConnect"}, {127, "AssetReference"},
                {128, "Custom"},   {200, "Custom"},   {-1, "Custom"}};
    for (const Row& row : rows)
        EXPECT_STREQ(MemoryManager::GetMemoryLabelName(MemoryLabelFromIndex(row.label)), row.name);
}

TEST(MemoryManager, FreeingWithAWrongRegularLabelFindsTheOwner)
{
    SKIP_WITH_SYSTEM_ALLOCATOR();
    BaseAllocator* defaultAllocator = GetMemoryManager().GetAllocatorForLabel(kMemNewDelete);
    BaseAllocator* cacheAllocator = GetMemoryManager().GetAllocatorForLabel(kMemFile);
    size_t before = defaultAllocator->GetAllocatedMemorySize();
    // A block beyond every pool of the heap: once freed, no pool can still hold its address,
    // whatever else the heap holds at the time.
    const size_t kBeyondEveryPool = size_t(64) << 20;
    void* p = MallocWithLabel(kBeyondEveryPool, 16, kMemNewDelete, 0, __FILE__, __LINE__);
    ASSERT_GT(defaultAllocator->GetAllocatedMemorySize(), before);
    EXPECT_FALSE(cacheAllocator->Contains(p));
    FreeWithLabel(p, kMemFile);
    EXPECT_EQ(defaultAllocator->GetAllocatedMemorySize(), before);
    EXPECT_FALSE(defaultAllocator->Contains(p));
}

TEST(MemoryManager, ReallocationOfNullAllocatesAndToZeroFrees)
{
    void* p = ReallocWithLabel(nullptr, 40, 16, kMemDefault, 0, __FILE__, __LINE__);
    ASSERT_NE(p, nullptr);
    memset(p, 7, 40);
    p = ReallocWithLabel(p, 4000, 16, kMemDefault, 0, __FILE__, __LINE__);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(p)[39], 7);
    EXPECT_EQ(ReallocWithLabel(p, 0, 16, kMemDefault, 0, __FILE__, __LINE__), nullptr);
}

TEST(MemoryManager, ReallocationUnderAnotherLabelMovesTheBlockAndKeepsItsBytes)
{
    SKIP_WITH_SYSTEM_ALLOCATOR();
    BaseAllocator* defaultAllocator = GetMemoryManager().GetAllocatorForLabel(kMemDefault);
    size_t before = defaultAllocator->GetAllocatedMemorySize();
    unsigned char* p = static_cast<unsigned char*>(MallocWithLabel(100, 16, kMemDefault, 0, __FILE__, __LINE__));
    for (int i = 0; i < 100; ++i)
        p[i] = static_cast<unsigned char>(i);
    unsigned char* q = static_cast<unsigned char*>(ReallocWithLabel(p, 300, 16, kMemTexture, 0, __FILE__, __LINE__));
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(GetMemoryManager().GetAllocatorForLabel(kMemTexture)->Contains(q));
    EXPECT_EQ(defaultAllocator->GetAllocatedMemorySize(), before);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(q[i], i);
    FreeWithLabel(q, kMemTexture);
}

TEST(MemoryManager, TemporaryBlockThatOutgrowsTheStackMovesToTheOverflowAllocator)
{
    SKIP_WITH_SYSTEM_ALLOCATOR();
    // The main thread spills into job memory.
    void* ballast = MallocWithLabel(700 * 1024, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
    void* small = MallocWithLabel(64, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
    memset(small, 5, 64);
    void* moved = ReallocWithLabel(small, 500 * 1024, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(moved)[63], 5);
    EXPECT_TRUE(GetMemoryManager().GetAllocatorForLabel(kMemTempJobAlloc)->Contains(moved));
    FreeWithLabel(moved, kMemTempAlloc);
    FreeWithLabel(ballast, kMemTempAlloc);

    // Other threads spill into the default heap.
    bool movedToDefaultHeap = false;
    bool bytesKept = false;
    RunOnEngineThread(64 * 1024, [&] {
        void* block = MallocWithLabel(32, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
        memset(block, 9, 32);
        void* grown = ReallocWithLabel(block, 128 * 1024, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
        movedToDefaultHeap = GetMemoryManager().GetAllocatorForLabel(kMemTempOverflow)->Contains(grown);
        bytesKept = static_cast<unsigned char*>(grown)[31] == 9;
        FreeWithLabel(grown, kMemTempAlloc);
    });
    EXPECT_TRUE(movedToDefaultHeap);
    EXPECT_TRUE(bytesKept);
}

TEST(MemoryManager, CustomLabelsReuseTheLowestFreedSlot)
{
    SKIP_WITH_SYSTEM_ALLOCATOR();
    MemoryManager& manager = GetMemoryManager();
    BaseAllocator* gfx = manager.GetAllocatorForLabel(kMemTexture);
    BaseAllocator* cache = manager.GetAllocatorForLabel(kMemFile);
    MemoryLabel first = manager.AddCustomAllocator(gfx);
    MemoryLabel second = manager.AddCustomAllocator(cache);
    EXPECT_EQ(ToIndex(first), 128);
    EXPECT_EQ(ToIndex(second), 129);
    EXPECT_EQ(manager.GetCustomAllocator(MemoryLabelFromIndex(129)), cache);
    EXPECT_EQ(manager.GetAllocatorForLabel(MemoryLabelFromIndex(128)), gfx);

    void* p = MallocWithLabel(48, 16, second, 0, __FILE__, __LINE__);
    EXPECT_TRUE(cache->Contains(p));
    FreeWithLabel(p, second);
    EXPECT_FALSE(cache->Contains(p));

    manager.RemoveCustomAllocator(first);
    EXPECT_EQ(manager.GetCustomAllocator(first), nullptr);
    EXPECT_EQ(ToIndex(manager.AddCustomAllocator(gfx)), 128);
    // Last bound first, so that the free list is as the test found it: 128 at its head.
    manager.RemoveCustomAllocator(second);
    manager.RemoveCustomAllocator(first);
}

TEST(MemoryManager, TemporaryAllocatorSizeRequestsBelowOneMebibyteAreRefused)
{
    SKIP_WITH_SYSTEM_ALLOCATOR();
    MemoryManager& manager = GetMemoryManager();
    EXPECT_EQ(manager.GetTempAllocatorSize(), 1024u * 1024u);
    EXPECT_FALSE(manager.SetTempAllocatorRequestedSize(0xFFFFF));
    EXPECT_TRUE(manager.SetTempAllocatorRequestedSize(0x100000));
    size_t threadSize = 1;
    RunOnEngineThread(64 * 1024, [&] { threadSize = GetMemoryManager().GetTempAllocatorSize(); });
    EXPECT_EQ(threadSize, 64u * 1024u);
}

TEST(MemoryManager, WorkerFreeOfAMainHeapBlockWaitsForTheMainThread)
{
    SKIP_WITH_SYSTEM_ALLOCATOR();
    auto* defaultAllocator = static_cast<DualThreadAllocator*>(GetMemoryManager().GetAllocatorForLabel(kMemDefault));
    ASSERT_STREQ(defaultAllocator->GetName(), "ALLOC_DEFAULT");
    BaseAllocator* mainHeap = defaultAllocator->GetMainHeap();
    void* p = MallocWithLabel(5000, 16, kMemDefault, 0, __FILE__, __LINE__);
    size_t withBlock = mainHeap->GetAllocatedMemorySize();
    // Starting the worker itself allocates a little on the main heap, so compare against the
    // size of the freed block rather than exact figures.
    RunOnEngineThread(64 * 1024, [&] { FreeWithLabel(p, kMemDefault); });
    EXPECT_GE(mainHeap->GetAllocatedMemorySize(), withBlock);
    void* next = MallocWithLabel(16, 16, kMemDefault, 0, __FILE__, __LINE__);
    EXPECT_LT(mainHeap->GetAllocatedMemorySize() + 4000, withBlock);
    FreeWithLabel(next, kMemDefault);
}

TEST(MemoryManager, OutOfMemoryReportListsEveryAllocatorInOrder)
{
    SKIP_WITH_SYSTEM_ALLOCATOR();
    QuietConsole silence;
    LogCapture capture;
    const size_t impossible = size_t(1) << 46;
    EXPECT_EQ(MallocWithLabel(impossible, 16, kMemNewDelete, 0, "Impossible.cpp", 321), nullptr);

    std::vector<CapturedLogEntry> entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].mode, 0x8011u);
    const std::string& report = entries[0].message;
    const std::string header = "Could not allocate memory: System out of memory!\nTrying to allocate: " +
                               std::to_string(impossible) +
                               "B with 16 alignment. MemoryLabel: NewDelete\nAllocation happend at: Line:321 in "
                               "Impossible.cpp\nMemory overview\n\n";
    ASSERT_EQ(report.compare(0, header.size(), header), 0) << report;

    size_t position = header.size();
    const char* names[] = {"ALLOC_DEFAULT",  "ALLOC_TEMP_JOB", "ALLOC_GFX",        "ALLOC_CACHEOBJECTS",
                           "ALLOC_TYPETREE", "ALLOC_PROFILER", "ALLOC_TEMP_THREAD"};
    for (const char* name : names)
    {
        std::string prefix = std::string("[ ") + name + " ] used: ";
        ASSERT_EQ(report.compare(position, prefix.size(), prefix), 0) << name << "\n" << report;
        size_t lineEnd = report.find(" \n", position);
        ASSERT_NE(lineEnd, std::string::npos);
        EXPECT_NE(report.find("B | peak: ", position), std::string::npos);
        position = lineEnd + 2;
    }
    EXPECT_EQ(position, report.size());
}

TEST(MemoryManager, CallocZeroFillsTheWholeBlock)
{
    unsigned char* dirty = static_cast<unsigned char*>(MallocWithLabel(256, 16, kMemDefault, 0, __FILE__, __LINE__));
    memset(dirty, 0xEE, 256);
    FreeWithLabel(dirty, kMemDefault);
    unsigned char* p = static_cast<unsigned char*>(CallocWithLabel(16, 16, 16, kMemDefault, 0, __FILE__, __LINE__));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(p[i], 0);
    FreeWithLabel(p, kMemDefault);
}

TEST(MemoryManager, EveryFormOfGlobalNewGoesThroughTheNewDeleteLabel)
{
    struct alignas(64) Wide
    {
        char bytes[64];
    };
    int* single = new int(3);
    int* array = new int[10];
    int* nothrowSingle = new (std::nothrow) int(4);
    int* nothrowArray = new (std::nothrow) int[10];
    Wide* wide = new Wide;
    Wide* wideArray = new Wide[3];
    EXPECT_TRUE(IsAligned(wide, 64));
    EXPECT_TRUE(IsAligned(wideArray, 64));
#if !ZANTH_SYSTEM_ALLOCATOR
    BaseAllocator* newDelete = GetMemoryManager().GetAllocatorForLabel(kMemNewDelete);
    for (const void* p : {static_cast<const void*>(single), static_cast<const void*>(array),
                          static_cast<const void*>(nothrowSingle), static_cast<const void*>(nothrowArray),
                          static_cast<const void*>(wide), static_cast<const void*>(wideArray)})
        EXPECT_TRUE(newDelete->Contains(p));
#endif
    delete single;
    delete[] array;
    delete nothrowSingle;
    delete[] nothrowArray;
    delete wide;
    delete[] wideArray;
}

namespace
{
// Past what any allocator here can give, yet inside the size limit, so that it is the out-of-memory
// report that answers and not the overflow message.
const size_t kImpossibleSize = size_t(1) << 46;

// The report's first lines for a request of kImpossibleSize from the named form of new.
std::string OutOfMemoryReportStart(size_t alignment, const char* form)
{
    return "Could not allocate memory: System out of memory!\nTrying to allocate: " + std::to_string(kImpossibleSize) +
           "B with " + std::to_string(alignment) + " alignment. MemoryLabel: NewDelete\nAllocation happend at: Line:0 in " +
           form + "\n";
}

// The pattern of a death test's standard error that matches the text literally.
std::string LiteralPattern(const std::string& text)
{
    std::string pattern;
    for (char c : text)
    {
        if (strchr(".[]()*+?{}|^$\\", c) != nullptr)
            pattern += '\\';
        pattern += c;
    }
    return pattern;
}

struct alignas(64) WideBlock
{
    char bytes[64];
};
}

// The language lets the plain forms of new return only usable memory, and nothing in the engine
// catches: a request they cannot serve ends the process, and its last words are the report. The
// child sends its console to standard error, where the death test reads it.
TEST(MemoryManagerDeathTest, PlainNewThatCannotBeServedEndsTheProcessWithTheReport)
{
    SKIP_WHERE_THE_SANITIZER_SERVES_GLOBAL_NEW();
    struct Case
    {
        const char* name;
        void* (*allocate)(size_t size);
        size_t alignment;
        const char* form;
    } cases[] = {
        {"new", [](size_t size) { return ::operator new(size); }, 16, "Overloaded New"},
        {"new[]", [](size_t size) { return ::operator new[](size); }, 16, "Overloaded New[]"},
        {"aligned new", [](size_t size) { return ::operator new(size, std::align_val_t(64)); }, 64, "Overloaded New"},
        {"aligned new[]", [](size_t size) { return ::operator new[](size, std::align_val_t(64)); }, 64,
         "Overloaded New[]"},
        // A container constructs into what its allocator gives (kept, so the pointer outlives the call).
        {"vector", [](size_t size) -> void* { return (new std::vector<WideBlock>(size / sizeof(WideBlock)))->data(); },
         64, "Overloaded New"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                dup2(STDERR_FILENO, STDOUT_FILENO);
                volatile size_t size = kImpossibleSize;
                void* p = c.allocate(size);
                fprintf(stderr, "returned %p\n", p);
                _exit(0);
            },
            testing::KilledBySignal(SIGABRT), LiteralPattern(OutOfMemoryReportStart(c.alignment, c.form)));
    }
}

// Callers of the nothrow forms and of the labelled calls check for null: they get it after the
// report, and the process goes on.
TEST(MemoryManager, NothrowNewAndLabelledCallsReturnNullAfterTheReport)
{
    QuietConsole silence;
    volatile size_t size = kImpossibleSize;
    struct Case
    {
        const char* name;
        std::function<void*()> allocate;
        const char* expectedStart;
        bool globalNew;
    } cases[] = {
        {"nothrow new", [&] { return ::operator new(size, std::nothrow); }, "Overloaded New", true},
        {"nothrow new[]", [&] { return ::operator new[](size, std::nothrow); }, "Overloaded New[]", true},
        {"aligned nothrow new", [&] { return ::operator new(size, std::align_val_t(64), std::nothrow); },
         "Overloaded New", true},
        {"MallocWithLabel", [&] { return MallocWithLabel(size, 16, kMemNewDelete, 0, "Labelled.cpp", 7); },
         "Labelled.cpp", false},
        {"NewWithLabel", [&] { return NewWithLabel(size, kMemNewDelete, 16, "Labelled.cpp", 8); }, "Labelled.cpp",
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The thread sanitizer's runtime serves every form of the global new, the nothrow ones too.
        if (ZANTH_THREAD_SANITIZER && c.globalNew)
            continue;
        LogCapture capture;
        EXPECT_EQ(c.allocate(), nullptr);
        std::vector<CapturedLogEntry> entries = capture.Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].message.rfind("Could not allocate memory: System out of memory!\n", 0), 0u);
        EXPECT_NE(entries[0].message.find(std::string("in ") + c.expectedStart + "\n"), std::string::npos)
            << entries[0].message;
    }
}

namespace
{
struct InjectionRecord
{
    size_t size = 0;
    MemoryLabel label = kMemDefault;
    int asked = 0;
    bool fail = false;
};
InjectionRecord g_Injection;

bool RecordAndAnswerInjection(size_t size, MemoryLabel label)
{
    g_Injection.size = size;
    g_Injection.label = label;
    ++g_Injection.asked;
    return g_Injection.fail;
}
}

// The failure seam is asked first on every path of an allocation: a small block the main heap's
// front cache holds, one from its most recent pool, a large block, a temporary block and a custom
// label's. A failure leaves the allocator as it was; a pass serves the request.
TEST(MemoryManager, FailureInjectionIsAskedBeforeEveryKindOfAllocation)
{
    QuietConsole silence;
    MemoryManager& manager = GetMemoryManager();
    // Held blocks of the small request's class: the pool keeps the anchor in use, so the freed one
    // stays in the front cache.
    void* anchor = MallocWithLabel(40, 16, kMemNewDelete, 0, __FILE__, __LINE__);
    FreeWithLabel(MallocWithLabel(40, 16, kMemNewDelete, 0, __FILE__, __LINE__), kMemNewDelete);
    const MemoryLabel custom = manager.AddCustomAllocator(manager.GetAllocatorForLabel(kMemDefault));
    ASSERT_NE(custom, static_cast<MemoryLabel>(-1));
    const struct
    {
        size_t size;
        size_t alignment;
        MemoryLabel label;
    } cases[] = {
        {40, 16, kMemNewDelete}, {40, 1, kMemDefault}, {600, 16, kMemNewDelete}, {3 << 20, 16, kMemDefault},
        {40, 64, kMemNewDelete}, {96, 16, kMemTempAlloc}, {72, 16, custom},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " alignment " << c.alignment << " label "
                                         << ToIndex(c.label));
        BaseAllocator* allocator = manager.GetAllocatorForLabel(c.label);
        const size_t allocatedBefore = allocator->GetAllocatedMemorySize();
        g_Injection = InjectionRecord{};
        g_Injection.fail = true;
        SetAllocationFailureInjection(&RecordAndAnswerInjection);
        void* refused = MallocWithLabel(c.size, c.alignment, c.label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__,
                                        __LINE__);
        g_Injection.fail = false;
        void* served = MallocWithLabel(c.size, c.alignment, c.label, 0, __FILE__, __LINE__);
        SetAllocationFailureInjection(nullptr);

        EXPECT_EQ(nullptr, refused);
        EXPECT_EQ(2, g_Injection.asked);
        EXPECT_EQ(c.size, g_Injection.size);
        EXPECT_EQ(c.label, g_Injection.label);
        ASSERT_NE(nullptr, served);
        EXPECT_TRUE(IsAligned(served, c.alignment < 16 ? 16 : c.alignment));
        memset(served, 0x5A, c.size);
        if (!kSystemAllocatorServesEveryLabel && c.label != kMemTempAlloc)
        {
            EXPECT_LT(allocatedBefore, allocator->GetAllocatedMemorySize());
        }
        FreeWithLabel(served, c.label);
        if (!kSystemAllocatorServesEveryLabel)
        {
            EXPECT_EQ(allocatedBefore, allocator->GetAllocatedMemorySize());
        }
    }
    manager.RemoveCustomAllocator(custom);
    FreeWithLabel(anchor, kMemNewDelete);

    // Without the seam nothing is asked.
    g_Injection = InjectionRecord{};
    FreeWithLabel(MallocWithLabel(40, 16, kMemNewDelete, 0, __FILE__, __LINE__), kMemNewDelete);
    EXPECT_EQ(0, g_Injection.asked);
}

TEST(MemoryManager, ManyThreadsAllocateAndFreeEveryKindOfLabelConcurrently)
{
    const MemoryLabel labels[] = {kMemTempAlloc, kMemTempJobAlloc, kMemDefault, kMemNewDelete,
                                  kMemThread,    kMemTexture,      kMemFile,    kMemTypeTree};
    std::vector<std::thread> threads;
    std::vector<int> corruptions(8, 0);
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back([&, t] {
            GetMemoryManager().ThreadInitialize(64 * 1024);
            uint32_t random = 12345u + t;
            for (int round = 0; round < 400; ++round)
            {
                struct Block
                {
                    unsigned char* p;
                    size_t size;
                    MemoryLabel label;
                };
                std::vector<Block> blocks;
                for (int i = 0; i < 24; ++i)
                {
                    random = random * 1664525u + 1013904223u;
                    size_t size = 1 + (random >> 8) % 3000;
                    MemoryLabel label = labels[(random >> 4) % 8];
                    auto* p = static_cast<unsigned char*>(MallocWithLabel(size, 16, label, 0, __FILE__, __LINE__));
                    memset(p, t + 1, size);
                    blocks.push_back({p, size, label});
                }
                // Temporary blocks go back in reverse order; the rest in any order they came.
                for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
                {
                    if (it->p[0] != t + 1 || it->p[it->size - 1] != t + 1)
                        ++corruptions[t];
                    FreeWithLabel(it->p, it->label);
                }
                GetMemoryManager().ThreadFrameMaintenance();
            }
            GetMemoryManager().ThreadCleanup();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(corruptions[t], 0) << "thread " << t;
    // Frees that the workers made of main-heap blocks are returned now.
    GetMemoryManager().FrameMaintenance(false);
}

// The main thread's small blocks go through the default heap's front cache; the label's figures
// still say what the callers hold after every kind of free: with the right label, with a wrong
// one that the owner search serves, with label 3 and through the global delete.
TEST(MemoryManager, SmallBlocksOfTheMainThreadKeepTheirAllocatorsFiguresExact)
{
    SKIP_WITH_SYSTEM_ALLOCATOR();
    BaseAllocator* defaultAllocator = GetMemoryManager().GetAllocatorForLabel(kMemNewDelete);
    ASSERT_STREQ("ALLOC_DEFAULT", defaultAllocator->GetName());
    const size_t before = defaultAllocator->GetAllocatedMemorySize();
    const uint32_t countBefore = defaultAllocator->GetNumberOfAllocations();

    void* p = MallocWithLabel(40, 16, kMemNewDelete, 0, __FILE__, __LINE__);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(before + 48, defaultAllocator->GetAllocatedMemorySize());
    EXPECT_EQ(countBefore + 1, defaultAllocator->GetNumberOfAllocations());
    FreeWithLabel(p, kMemNewDelete);
    EXPECT_EQ(before, defaultAllocator->GetAllocatedMemorySize());
    EXPECT_EQ(countBefore, defaultAllocator->GetNumberOfAllocations());

    // Another label of the same allocator gets the freed block back.
    void* q = MallocWithLabel(33, 4, kMemDefault, 0, __FILE__, __LINE__);
    EXPECT_EQ(p, q);
    EXPECT_EQ(before + 48, defaultAllocator->GetAllocatedMemorySize());
    // A wrong label whose allocator does not own it: the owner search frees it, once.
    EXPECT_FALSE(GetMemoryManager().GetAllocatorForLabel(kMemFile)->Contains(q));
    FreeWithLabel(q, kMemFile);
    EXPECT_EQ(before, defaultAllocator->GetAllocatedMemorySize());
    EXPECT_EQ(countBefore, defaultAllocator->GetNumberOfAllocations());

    void* overflow = MallocWithLabel(200, 16, kMemTempOverflow, 0, __FILE__, __LINE__);
    EXPECT_EQ(before + 208, defaultAllocator->GetAllocatedMemorySize());
    FreeWithLabel(overflow, kMemTempOverflow);
    EXPECT_EQ(before, defaultAllocator->GetAllocatedMemorySize());

    // Held in a volatile pointer, so that the compiler keeps the pair of new and delete.
    int* volatile numbers = new int[10];
    EXPECT_EQ(before + 48, defaultAllocator->GetAllocatedMemorySize());
    delete[] numbers;
    EXPECT_EQ(before, defaultAllocator->GetAllocatedMemorySize());
    EXPECT_EQ(countBefore, defaultAllocator->GetNumberOfAllocations());
}

// Through the entry points on the main thread, every kind of block the inline paths meet ends as
// the general path would leave it: pool blocks beyond the front cache's sizes, a large block, a
// block a worker took from the other-threads heap, and another allocator's block freed with a
// label whose allocator keeps a front cache (found by the owner search).
TEST(MemoryManager, MainThreadEntryPointsFreeEveryKindOfBlockWithExactFigures)
{
    SKIP_WITH_SYSTEM_ALLOCATOR();
    MemoryManager& manager = GetMemoryManager();
    DualThreadAllocator* defaultAllocator = static_cast<DualThreadAllocator*>(manager.GetAllocatorForLabel(kMemBaseObject));
    BaseAllocator* gfxAllocator = manager.GetAllocatorForLabel(kMemTexture);
    ASSERT_STREQ("ALLOC_DEFAULT", defaultAllocator->GetName());
    ASSERT_STREQ("ALLOC_GFX", gfxAllocator->GetName());

    // The worker's own blocks (its thread's records, the first cross-thread free's queue) come and
    // go with it; the main thread's next allocation frees what it queued.
    DynamicHeapAllocator* threadHeap = defaultAllocator->GetThreadHeap();
    void* workerBlock = nullptr;
    RunOnEngineThread(64 * 1024, [&] { workerBlock = MallocWithLabel(200, 16, kMemDefault, 0, __FILE__, __LINE__); });
    ASSERT_NE(nullptr, workerBlock);
    FreeWithLabel(MallocWithLabel(16, 16, kMemDefault, 0, __FILE__, __LINE__), kMemDefault);
    const size_t withWorkerBlock = threadHeap->GetAllocatedMemorySize();
    FreeWithLabel(workerBlock, kMemDefault);
    EXPECT_EQ(withWorkerBlock - 208, threadHeap->GetAllocatedMemorySize());

    const size_t defaultBefore = defaultAllocator->GetAllocatedMemorySize();
    const uint32_t countBefore = defaultAllocator->GetNumberOfAllocations();
    struct Case
    {
        size_t size;
        size_t counted;
    };
    const Case cases[] = {{56, 64}, {300, 304}, {1000, 1008}, {3000, 3008}, {5 * 1024 * 1024, 5 * 1024 * 1024}};
    for (const Case& request : cases)
    {
        void* p = MallocWithLabel(request.size, 16, kMemBaseObject, 0, __FILE__, __LINE__);
        ASSERT_NE(nullptr, p) << request.size;
        EXPECT_EQ(defaultBefore + request.counted, defaultAllocator->GetAllocatedMemorySize()) << request.size;
        EXPECT_EQ(countBefore + 1, defaultAllocator->GetNumberOfAllocations()) << request.size;
        memset(p, 0x6B, request.size);
        FreeWithLabel(p, kMemBaseObject);
        EXPECT_EQ(defaultBefore, defaultAllocator->GetAllocatedMemorySize()) << request.size;
        EXPECT_EQ(countBefore, defaultAllocator->GetNumberOfAllocations()) << request.size;
    }

    const size_t gfxBefore = gfxAllocator->GetAllocatedMemorySize();
    void* texture = MallocWithLabel(128, 16, kMemTexture, 0, __FILE__, __LINE__);
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(gfxBefore + 128, gfxAllocator->GetAllocatedMemorySize());
    FreeWithLabel(texture, kMemBaseObject);
    EXPECT_EQ(gfxBefore, gfxAllocator->GetAllocatedMemorySize());
    EXPECT_EQ(defaultBefore, defaultAllocator->GetAllocatedMemorySize());
    EXPECT_EQ(countBefore, defaultAllocator->GetNumberOfAllocations());
}
