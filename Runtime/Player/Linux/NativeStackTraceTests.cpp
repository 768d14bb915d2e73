#include "Runtime/Player/Linux/NativeStackTrace.h"

#include <gtest/gtest.h>

#include <execinfo.h>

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
