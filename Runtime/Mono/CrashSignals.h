#pragma once
// When native code faults, the player says so on the console, prints a symbolised trace of the
// faulting thread's stack and ends itself with SIGABRT. The handlers are installed while the
// runtime starts, before the runtime installs its own, and the runtime is told to pass on the
// signals it does not handle itself. Frames of code the runtime generated are named by the runtime.

#include <csignal>

// SIGSEGV, SIGBUS, SIGFPE and SIGILL, in that order, then the runtime's signal chaining (when a
// runtime is loaded). A failed installation prints "Error setting signal handler for signal %d\n"
// and goes on.
void InstallCrashSignalHandlers();
void InstallCrashSignalHandler(int signalNumber);
// Prints "Receiving unhandled NULL exception\n" and the native stack, puts SIGABRT back to its
// default action and aborts. Allocates nothing of its own.
[[noreturn]] void HandleCrashSignal(int signalNumber, siginfo_t* information, void* context);
// One line per frame, "#%-3d%016p in %s\n", leaving out this routine's frame and the three above it.
void PrintNativeStackTrace();
