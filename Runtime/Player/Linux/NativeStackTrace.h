#pragma once
// Native call stacks as text, for log entries whose type asks for a full stack trace. Any thread
// may call; the symbol formatting is serialised by one process-wide mutex.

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
