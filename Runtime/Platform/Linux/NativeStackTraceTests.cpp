#include "Runtime/Platform/Linux/NativeStackTrace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <execinfo.h>
#include <sys/mman.h>

namespace
{
int CountTraceLines(const std::string& text)
{
    int lines = 0;
    for (char c : text)
        lines += c == '\n' ? 1 : 0;
    return lines;
}

struct TraceAtOneDepth
{
    std::string full;
    std::string skipOne;
    std::string skipAll;
};

__attribute__((noinline)) TraceAtOneDepth TakeTracesAtOneDepth()
{
    TraceAtOneDepth traces;
    traces.full = GetNativeStackTrace(0);
    traces.skipOne = GetNativeStackTrace(1);
    traces.skipAll = GetNativeStackTrace(1000);
    return traces;
}

TEST(NativeStackTrace, OneLinePerFrameAndSkippedFramesAreLeftOut)
{
    TraceAtOneDepth traces = TakeTracesAtOneDepth();
    ASSERT_FALSE(traces.full.empty());
    EXPECT_EQ('\n', traces.full.back());
    EXPECT_GE(CountTraceLines(traces.full), 3);
    EXPECT_LE(CountTraceLines(traces.full), 128);
    EXPECT_EQ(CountTraceLines(traces.full) - 1, CountTraceLines(traces.skipOne));
    EXPECT_EQ("", traces.skipAll);
}

TEST(NativeStackTrace, FormattingPassesOverSkippedFramesAndAppends)
{
    void* frames[16];
    int count = backtrace(frames, 16);
    ASSERT_GE(count, 2);
    std::string text = "head\n";
    FormatBacktraceSymbols(frames, count, 0, text);
    EXPECT_EQ(count + 1, CountTraceLines(text));
    EXPECT_EQ(0u, text.find("head\n"));

    std::string skipped;
    FormatBacktraceSymbols(frames, count, count - 1, skipped);
    EXPECT_EQ(1, CountTraceLines(skipped));
    std::string none;
    FormatBacktraceSymbols(nullptr, 4, 0, none);
    FormatBacktraceSymbols(frames, 0, 0, none);
    EXPECT_EQ("", none);
}
}

namespace
{
void* g_DescribedAddress = nullptr;

bool DescribeOneAddress(void* address, std::string& description)
{
    if (address != g_DescribedAddress)
        return false;
    description = "Game.Player:Jump ()";
    return true;
}

TEST(NativeStackTrace, FramesTheSystemCannotNameAreNamedByTheManagedRuntime)
{
    // Memory outside every loaded object stands for code the managed runtime compiled.
    void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(MAP_FAILED, page);
    void* frames[2] = {static_cast<char*>(page) + 16, reinterpret_cast<void*>(&DescribeOneAddress)};
    char expectedHead[64];
    snprintf(expectedHead, sizeof(expectedHead), "[%p]", frames[0]);

    std::string plain;
    FormatBacktraceSymbols(frames, 1, 0, plain);
    EXPECT_EQ(std::string(expectedHead) + "\n", plain);

    g_DescribedAddress = frames[0];
    SetManagedFrameDescriber(&DescribeOneAddress);
    std::string named;
    FormatBacktraceSymbols(frames, 2, 0, named);
    // A frame with a symbol is left alone.
    const std::string expected = std::string(expectedHead, 4) + "[Mono JITed code]                  Game.Player:Jump ()\n";
    EXPECT_EQ(0u, named.find(expected)) << named;
    EXPECT_EQ(std::string::npos, named.find("Mono JITed", expected.size())) << named;

    g_DescribedAddress = nullptr;
    std::string refused;
    FormatBacktraceSymbols(frames, 1, 0, refused);
    EXPECT_EQ(plain, refused);
    SetManagedFrameDescriber(nullptr);
    munmap(page, 4096);
}
} // namespace

namespace
{
// The stack hash written out: each address folded to 32 bits, then mixed in order.
uint32_t ExpectedStackHash(void* const* frames, int count)
{
    uint32_t hash = 0;
    for (int i = 0; i < count; ++i)
    {
        const uint64_t address = reinterpret_cast<uintptr_t>(frames[i]);
        const uint32_t folded = static_cast<uint32_t>(address >> 32) ^ static_cast<uint32_t>(address & 0xffffffffu);
        hash = hash ^ (hash << 7) ^ (hash >> 21) ^ folded;
    }
    return hash;
}

int CountUpToNull(void* const* frames, int limit)
{
    int count = 0;
    while (count < limit && frames[count] != nullptr)
        ++count;
    return count;
}

TEST(NativeStackTrace, CaptureSkipsInnermostFramesEndsWithNullAndHashesTheRest)
{
    void* frames[2][16];
    uint32_t hashes[2];
    // The frames outside this test are the same for both captures; the test's own return address
    // may differ when the compiler makes two call sites of the loop.
    for (int skip = 0; skip < 2; ++skip)
        hashes[skip] = CaptureStackFrames(frames[skip], 16, skip);
    const int counts[2] = {CountUpToNull(frames[0], 16), CountUpToNull(frames[1], 16)};
    ASSERT_GE(counts[0], 3);
    // At most max - 1 addresses, the null end inside the array.
    EXPECT_LE(counts[0], 15);
    EXPECT_LE(counts[1], 15);
    EXPECT_EQ(counts[0], counts[1] + 1);
    for (int k = 1; k + 1 < counts[0] && k < counts[1]; ++k)
        EXPECT_EQ(frames[0][k + 1], frames[1][k]) << k;
    EXPECT_EQ(ExpectedStackHash(frames[0], counts[0]), hashes[0]);
    EXPECT_EQ(ExpectedStackHash(frames[1], counts[1]), hashes[1]);
    EXPECT_NE(hashes[0], hashes[1]);

    // Deeper than the stack: only the null end, hash 0.
    void* none[8];
    for (void*& entry : none)
        entry = &none;
    EXPECT_EQ(0u, CaptureStackFrames(none, 8, 100000));
    EXPECT_EQ(nullptr, none[0]);
    EXPECT_EQ(&none, none[1]);

    // A buffer too large for the stack gives the same frames (those outside this test compared).
    void* wide[300];
    void* narrow[300];
    uint32_t wideHash = 0;
    uint32_t narrowHash = 0;
    for (int pass = 0; pass < 2; ++pass)
    {
        if (pass == 0)
            wideHash = CaptureStackFrames(wide, 300, 2);
        else
            narrowHash = CaptureStackFrames(narrow, 40, 2);
    }
    const int wideCount = CountUpToNull(wide, 300);
    EXPECT_EQ(wideCount, CountUpToNull(narrow, 40));
    EXPECT_GE(wideCount, 1);
    EXPECT_EQ(wideHash, narrowHash);
}

TEST(NativeStackTrace, CapturedRecordKeepsAddressesAndFormatsOneLineEach)
{
    CapturedStackTrace captured;
    CaptureStackFramesToArray(captured, 32, 0);
    ASSERT_GE(captured.frames.size(), 2u);
    EXPECT_LE(captured.frames.size(), 31u);
    for (void* address : captured.frames)
        EXPECT_NE(nullptr, address);
    EXPECT_EQ(ExpectedStackHash(captured.frames.data(), static_cast<int>(captured.frames.size())), captured.hash);
    // The innermost address is the caller's: the capture leaves out its own frame.
    void* direct[32];
    CaptureStackFrames(direct, 32, 0);
    const int directCount = CountUpToNull(direct, 32);
    EXPECT_EQ(static_cast<size_t>(directCount), captured.frames.size());
    EXPECT_EQ(direct[directCount - 1], captured.frames[captured.frames.size() - 1]);

    const std::string text = FormatCapturedStacktrace(captured);
    EXPECT_EQ(static_cast<int>(captured.frames.size()), CountTraceLines(text));
}

TEST(NativeStackTrace, BufferFormsCutAtTheBufferAndTheLineLimit)
{
    void* frames[8];
    const int count = backtrace(frames, 8);
    ASSERT_GE(count, 3);
    std::string expected;
    FormatBacktraceSymbols(frames, count, 0, expected);

    char buffer[8192];
    EXPECT_EQ(expected.size(), FormatBacktraceToBuffer(buffer, sizeof(buffer), frames, count));
    EXPECT_EQ(expected, std::string(buffer));
    char small[11];
    memset(small, 'x', sizeof(small));
    EXPECT_EQ(10u, FormatBacktraceToBuffer(small, sizeof(small), frames, count));
    EXPECT_EQ(expected.substr(0, 10), std::string(small));

    FormatBacktraceLinesToBuffer(buffer, sizeof(buffer), 2);
    EXPECT_EQ(2, CountTraceLines(buffer));
    EXPECT_EQ('\n', buffer[strlen(buffer) - 1]);
    memset(small, 'x', sizeof(small));
    FormatBacktraceLinesToBuffer(small, sizeof(small), 100);
    EXPECT_EQ(10u, strnlen(small, sizeof(small)));
}

void* g_ManagedAddress = nullptr;

bool ResolveOneAddress(void* address, StackFrameInfo& info)
{
    if (address != g_ManagedAddress)
        return false;
    info.lineNumber = 51;
    info.sourceFile = "Tools/SampleDataFolder/SampleGame.cs";
    info.methodName = "Update";
    info.fullMethodName = "SampleGame:Update ()";
    info.assemblyImageName = "SampleGame";
    return true;
}

TEST(NativeStackTrace, OnlyAddressesTheManagedRuntimeKnowsAreResolved)
{
    int markers[3];
    dynamic_array<void*> frames(kMemTest);
    for (int& marker : markers)
        frames.push_back(&marker);
    g_ManagedAddress = &markers[1];
    EXPECT_EQ(0u, ResolveStackFrameInfos(frames).size());

    SetManagedFrameResolver(&ResolveOneAddress);
    dynamic_array<StackFrameInfo> infos = ResolveStackFrameInfos(frames);
    SetManagedFrameResolver(nullptr);
    ASSERT_EQ(1u, infos.size());
    EXPECT_EQ(51, infos[0].lineNumber);
    EXPECT_EQ("Tools/SampleDataFolder/SampleGame.cs", infos[0].sourceFile);
    EXPECT_EQ("SampleGame:Update ()", infos[0].fullMethodName);
    EXPECT_EQ("SampleGame", infos[0].assemblyImageName);
}
} // namespace
