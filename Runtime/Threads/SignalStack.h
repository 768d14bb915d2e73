#pragma once
// Each engine thread's alternate signal stack, and the bounds of its own stack. A thread that has
// used up its stack faults on the guard below it, and a handler on that stack could not run: the
// crash report runs on this one instead. The main thread gets one when the crash handlers are
// installed, every `Thread` when it starts; the scripting runtime puts its own in place on the
// threads it attaches and takes it away when it detaches them, after which the engine's goes back.

#include <cstddef>
#include <cstdint>

// The room the crash report has on a signal stack: its walk, the symbol reads and the demangler's
// work room, with the signal frame the kernel writes below them. A guard page lies below it.
constexpr size_t kThreadSignalStackBytes = 64 * 1024;
// How far below the lowest address of its stack a thread that runs out of it faults: a frame of up
// to this size steps over the guard in one go. The runtime also counts this far as its own stack's
// end.
constexpr size_t kThreadStackOverflowReach = 64 * 1024;

// Gives the calling thread its signal stack (once; again later does nothing) and notes its stack's
// bounds. False when the memory or the stack was refused: the thread then runs without, as before.
bool InstallThreadSignalStack();
// Puts the calling thread's own signal stack back in place, when it has one.
void RestoreThreadSignalStack();
// Takes the calling thread's own signal stack down and gives its memory back; a signal stack that
// another installed is left as it is.
void ReleaseThreadSignalStack();
// Whether the calling thread has a signal stack of the engine's, and whether it is the one in place.
bool HasThreadSignalStack();
bool ThreadSignalStackIsInPlace();

// Whether a fault at the address is the calling thread's overflow: it lies below its stack's lowest
// address by at most kThreadStackOverflowReach, or in the stack's lowest page. False on a thread
// whose stack bounds are unknown (one the engine did not start). Safe in a signal handler.
bool IsThreadStackOverflowAddress(uintptr_t address);
// The calling thread's stack's lowest address, 0 when unknown.
uintptr_t ThreadStackLowestAddress();

