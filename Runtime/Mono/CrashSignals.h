#pragma once
// When native code faults, the player says so on the console, prints a symbolised trace of the
// faulting thread's stack and ends itself with SIGABRT. The handlers are installed while the
// runtime starts, before the runtime installs its own, and the runtime is told to pass on the
// signals it does not handle itself. The report inside the handler needs neither the heap nor a
// lock (CrashReport.h); the trace taken outside a handler (PrintNativeStackTrace) is the unwinder's,
// demangled, with frames of code the runtime generated named by the runtime.

#include <csignal>

// Reads the loaded modules for the report and gives the calling thread its signal stack, then
// SIGSEGV, SIGBUS, SIGFPE and SIGILL, in that order, then the runtime's signal chaining (when a
// runtime is loaded). A failed installation prints "Error setting signal handler for signal %d\n"
// and goes on. The handler runs on the thread's signal stack (SA_SIGINFO and SA_ONSTACK), so that a
// thread that has used up its stack is reported too.
void InstallCrashSignalHandlers();
void InstallCrashSignalHandler(int signalNumber);
// Once the runtime has started, an abort of native code comes to the same handler: the runtime's own
// SIGABRT handler writes a crash report of its own, suspends every thread for it and waits for a
// debugger it starts, and can stall there for good.
void InstallAbortSignalHandler();
// Once the runtime has started, the engine's handlers stand in front of the runtime's, whose
// actions are read back here; each keeps the runtime's mask and flags (SIGSEGV and SIGILL on the
// signal stack too). Again later does nothing.
// - SIGSEGV comes to HandleStackOverflowOrPassOn: the runtime takes an overflow of native code on a
//   thread it knows for its own, prints "Stack overflow in unmanaged" and ends the process with
//   status 1, without a core, where the engine's report ends it by SIGABRT.
// - SIGILL comes to HandleIllegalInstructionOrPassOn: the runtime takes every illegal instruction
//   for a crash report of its own (it runs the system's debugger over the process, writes files
//   into the working folder and, on a thread it does not know, ends the process with status 0).
// - SIGBUS and SIGFPE come to PassFaultOnToRuntime: the runtime passes those of native code back
//   to HandleCrashSignal, and makes a managed exception of the others.
// The runtime's answer to whether an address is code it compiled
// ("mono_zanth_address_in_compiled_code") is looked up here, outside the function table.
void InstallHandlersInFrontOfRuntime();
// A fault at the calling thread's stack end (IsThreadStackOverflowAddress) is reported
// (HandleCrashSignal); any other is passed on (PassFaultOnToRuntime).
void HandleStackOverflowOrPassOn(int signalNumber, siginfo_t* information, void* context);
// An illegal instruction in code the runtime compiled (FaultIsInCompiledCode) is passed on as
// PassFaultOnToRuntime does; any other is reported (HandleCrashSignal). The runtime is asked under
// the time limit too.
void HandleIllegalInstructionOrPassOn(int signalNumber, siginfo_t* information, void* context);
// The fault goes to the runtime's action as read back, or to the report when the runtime has none.
// The runtime's handler may print before it returns, and block for good on a standard error nobody
// reads: while it runs, the crash report's time limit does (SIGALRM and the real-time timer are the
// engine's), counted from the start of the earliest fault still in there, and a fault still in
// there at the limit is reported from its context and ends the process by SIGABRT. Once the last
// such fault is back, the program's own SIGALRM action and timer are back, less the time they
// waited (a timer that came due meanwhile fires at once).
void PassFaultOnToRuntime(int signalNumber, siginfo_t* information, void* context);
// Whether the instruction a signal's context stopped at lies in code the runtime compiled, by the
// runtime's table of it, as the runtime's own fault handlers decide. False without a running
// runtime, without the runtime's answer, and on a thread the runtime does not know (answered
// without looking). Safe in a signal handler.
bool FaultIsInCompiledCode(const void* context);
// The clock the time limit of faults in the runtime's handler reads (CLOCK_MONOTONIC unless set;
// null sets it back), for a test that shows what a time passed does without waiting for it. It is
// read inside signal handlers.
typedef void (*PassedOnFaultClock)(struct timespec* now);
void SetPassedOnFaultClock(PassedOnFaultClock clock);
// The default action, an empty mask and no flags.
void ResetSignalToDefaultAction(int signalNumber);
// The seconds a crash report may take (30 unless set, at least 1), and the runtime's fault handler.
void SetCrashReportTimeLimit(unsigned seconds);
// Puts SIGABRT back to its default action, writes "Receiving unhandled NULL exception\n" and the
// frames of the interrupted stack from the faulting instruction on (WriteCrashStackFrames) to the
// standard output descriptor, and ends the process by SIGABRT. A report that has not ended within
// the time limit ends it by SIGABRT too. A fault on another thread during a report waits for it to
// end the process.
[[noreturn]] void HandleCrashSignal(int signalNumber, siginfo_t* information, void* context);
// One line per frame, "#%-3d%016p in %s\n", leaving out this routine's frame and the three above it.
void PrintNativeStackTrace();
