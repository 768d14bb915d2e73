#include "Runtime/Player/Linux/NativeStackTrace.h"

#include <gtest/gtest.h>

#include <cstdio>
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
