#pragma once
// Test support: the crash report's frame lines for the calling thread's stack, as the crash
// handler writes them, from a context taken here (this routine is the first frame), read back from
// the file they went to.
// Empty when no file could be made.

#include "Runtime/Mono/CrashReport.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <cstdlib>
#include <string>
#include <ucontext.h>
#include <unistd.h>

inline std::string CrashReportFramesOfThisStack()
{
    char path[] = "/tmp/zanth-crash-frames-XXXXXX";
    const int descriptor = mkstemp(path);
    if (descriptor < 0)
        return std::string();
    ucontext_t context;
    getcontext(&context);
    WriteCrashStackFrames(descriptor, context);
    close(descriptor);
    const std::string text = ReadWholeFileForTest(path);
    unlink(path);
    return text;
}
