#pragma once
// When native code faults, the player says so on the console, prints a symbolised trace of the
// faulting thread's stack and ends itself with SIGABRT. The handlers are installed while the
// runtime starts, before the runtime installs its own, and the runtime is told to pass on the
// signals it does not handle itself. The report inside the handler needs neither the heap nor a
// lock (CrashReport.h); the trace taken outside a handler (PrintNativeStackTrace) is the unwinder's,
// demangled, with frames of code the runtime generated named by the runtime.

#include <csignal>

// Reads the loaded modules for the report, then SIGSEGV, SIGBUS, SIGFPE and SIGILL, in that order,
// then the runtime's signal chaining (when a runtime is loaded). A failed installation prints
// "Error setting signal handler for signal %d\n" and goes on.
void InstallCrashSignalHandlers();
void InstallCrashSignalHandler(int signalNumber);
// Once the runtime has started, an abort of native code comes to the same handler: the runtime's own
// SIGABRT handler writes a crash report of its own, suspends every thread for it and waits for a
// debugger it starts, and can stall there for good.
void InstallAbortSignalHandler();
// The default action, an empty mask and no flags.
void ResetSignalToDefaultAction(int signalNumber);
// The seconds a crash report may take (30 unless set, at least 1).
void SetCrashReportTimeLimit(unsigned seconds);
// Puts SIGABRT back to its default action, writes "Receiving unhandled NULL exception\n" and the
// frames of the interrupted stack from the faulting instruction on (WriteCrashStackFrames) to the
// standard output descriptor, and ends the process by SIGABRT. A report that has not ended within
// the time limit ends it by SIGABRT too. A fault on another thread during a report waits for it to
// end the process.
[[noreturn]] void HandleCrashSignal(int signalNumber, siginfo_t* information, void* context);
// One line per frame, "#%-3d%016p in %s\n", leaving out this routine's frame and the three above it.
void PrintNativeStackTrace();
