#pragma once
// Native call stacks as text, for log entries whose type asks for a full stack trace, and raw
// captures with a hash for grouping identical stacks. Return addresses come from the unwinder
// library, their text from the system's symbol lookup. Any thread may call; the trace text of
// GetNativeStackTrace is serialised by one process-wide mutex, the other operations use only the
// caller's buffers.

#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The calling thread's stack, at most 128 frames, innermost first, one line per frame ending in a
// line break; the first `framesToSkip` frames are left out. Empty when nothing could be captured.
std::string GetNativeStackTrace(int framesToSkip);

// Appends one line per frame (the symbol text and a line break) to `text`, passing over the first
// `framesToSkip` frames and frames without a symbol.
void FormatBacktraceSymbols(void* const* frames, int frameCount, int framesToSkip, std::string& text);

// Names frames of code that the managed runtime compiled: answers the runtime's description of the
// code at the address (true), or false for an address that is not such code. The scripting runtime
// installs it while its domain runs and clears it (null) at shutdown; a frame the system cannot
// name is then shown as its first four characters, "[Mono JITed code]" padded to 35 characters,
// and the description.
typedef bool (*ManagedFrameDescriber)(void* address, std::string& description);
void SetManagedFrameDescriber(ManagedFrameDescriber describer);

// Captures at most maxFrames - 1 return addresses, passing over the innermost framesToSkip, into
// `frames` (room for maxFrames entries) and ends them with a null entry. Answers the 32-bit hash of
// the captured addresses (each folded to 32 bits, high half xor low); 0 when nothing was captured.
uint32_t CaptureStackFrames(void** frames, int maxFrames, int framesToSkip);

// A captured stack kept for later formatting: its addresses and their hash.
struct CapturedStackTrace
{
    dynamic_array<void*> frames;
    uint32_t hash = 0;
};
// Captures as CaptureStackFrames does and appends the addresses (without the null end) to the record.
void CaptureStackFramesToArray(CapturedStackTrace& captured, int maxFrames, int framesToSkip);
// One line per captured address.
std::string FormatCapturedStacktrace(const CapturedStackTrace& captured);

// The symbol lines of the frames, each followed by a line break, as one NUL-terminated text in a
// buffer of bufferSize bytes; text that does not fit is cut at the end of the buffer. Answers the
// length written (without the NUL).
size_t FormatBacktraceToBuffer(char* buffer, size_t bufferSize, void* const* frames, int frameCount);
// Captures up to 128 frames of the calling thread and writes at most maxLines of their symbol
// lines, each followed by a line break, stopping when the buffer is full. The text always ends in
// a NUL when bufferSize > 0.
void FormatBacktraceLinesToBuffer(char* buffer, size_t bufferSize, int maxLines);

// What the managed runtime knows of one address of code it compiled.
struct StackFrameInfo
{
    int32_t lineNumber = 0;
    std::string sourceFile;
    std::string methodName;
    std::string fullMethodName;
    std::string assemblyImageName;
};
// One record per address the managed runtime recognises as its compiled code, in the addresses'
// order; other addresses are left out (all of them while the runtime is not running).
dynamic_array<StackFrameInfo> ResolveStackFrameInfos(const dynamic_array<void*>& frames);

// Fills the record for an address of compiled managed code (true) or answers false. The scripting
// runtime installs it while its domain runs and clears it (null) at shutdown.
typedef bool (*ManagedFrameResolver)(void* address, StackFrameInfo& info);
void SetManagedFrameResolver(ManagedFrameResolver resolver);
