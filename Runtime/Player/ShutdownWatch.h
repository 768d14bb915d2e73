#pragma once
// The player's quit after its orderly steps (the preferences written, every log line flushed as it
// was written): the teardown that follows only gives memory, threads and devices back, which the
// process's end gives back as well. Each of its steps is named as it begins; a teardown step that
// has not ended within its time limit is named on the console ("Shutdown step %s has not ended after
// %u seconds: the player ends without it\n") and the process ends at once with status 1. An orderly
// step has no limit, so that nothing cuts it short.
//
// The watch runs only in a process that enables it, the player program: a test program that runs
// the quit in its own process goes on with its next test afterwards.
//
// Injection points for tests, read when the watch is enabled: ZANTH_TEST_STALL_SHUTDOWN_STEP
// ("<step>" or "<step>:<seconds>") holds that step at its start for ever or for the seconds given,
// saying "Held at shutdown step <step> for a test" on standard output as it begins, and
// ZANTH_TEST_SHUTDOWN_STEP_SECONDS sets the time limit (300 seconds otherwise).

enum ShutdownStepKind
{
    kShutdownStepOrderly,
    kShutdownStepTeardown,
};

// The step names of the player's quit.
extern const char* const kShutdownStepSavePreferences;
extern const char* const kShutdownStepCleanupEngine;
extern const char* const kShutdownStepCleanupScriptingRuntime;
extern const char* const kShutdownStepStopJobWorkers;
extern const char* const kShutdownStepDestroyPersistentManager;
extern const char* const kShutdownStepEndMainLoop;
extern const char* const kShutdownStepShutdownCoreServices;
extern const char* const kShutdownStepProcessExit;

// Enables the watch for the rest of the process; its thread starts with the first teardown step.
void EnableShutdownWatch();
// The step now running, from here until the next one is entered. A disabled watch only keeps the name.
void EnterShutdownStep(const char* step, ShutdownStepKind kind);
// The teardown has ended: nothing is watched any more.
void EndShutdownWatch();
