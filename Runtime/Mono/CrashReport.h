#pragma once
// The crash report's stack: walked and named inside a signal handler, where the faulting thread
// may hold the C heap's lock, the console's or the unwinder's. Nothing here allocates or takes a
// lock: frames are stepped with the call-frame tables of the modules read while no signal is
// handled (RefreshCrashReportModules), stack words are read through a pipe that answers a bad
// address with an error instead of a second fault, and names come from each module's symbol table
// read from its file with pread. Text goes out with write(2).

#include <cstddef>
#include <cstdint>
#include <ucontext.h>

// The most frames a report walks: a runaway recursion would otherwise print until the time limit.
constexpr int kCrashReportMaxFrames = 256;

// Reads the list of loaded modules (path, address range, call-frame table) again when a module was
// loaded or unloaded since the last read; also makes the pipe the stack reads go through. Not in a
// signal handler; any thread. Once a report has begun the list is left as the report reads it.
void RefreshCrashReportModules();
// From here on the list stays as it is; called by the first crash report before it reads the list.
void FreezeCrashReportModules();

// The code addresses of the stack whose registers the context holds: the instruction that was
// running first, then each caller's return address, at most maxFrames. Frames without a call-frame
// table are stepped through their frame pointer. Answers the count.
int CollectCrashStackFrames(const ucontext_t& context, uintptr_t* addresses, int maxFrames);

// The text a frame prints: the function's name from its module's symbol table; else the module's
// path and the address's offset from the module's load address, "PATH+0xOFFSET"; else
// "(Unknown)". A return address is named by the call before it (it may lie past a function that
// does not return). Written into text (NUL-terminated, cut at capacity); answers text.
const char* DescribeCrashFrameAddress(uintptr_t address, bool returnAddress, char* text, size_t capacity);

// The frames of CollectCrashStackFrames, one line each, "#%-3d%#016lx in %s\n" with the number
// from 0, the address and its text, written to the descriptor.
void WriteCrashStackFrames(int descriptor, const ucontext_t& context);

// All of the text, through write(2), again after a partial write or an interruption; gives up on
// an error.
void WriteCrashReportText(int descriptor, const char* text, size_t length);
